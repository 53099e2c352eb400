// The "procedure", "shader", "action" and "gameaction" definition blocks: their header
// commands, their line parsers and the storing of what they compiled.
//
// A header opens its block through the console; every later command goes to the block's
// parser until its closing brace or the end of the file that opened it. A block whose
// table is full is refused with a line in "errors.log" and its lines are swallowed up to
// the brace that balances its first "{", so nothing is written past a table. Main thread only.
#pragma once

#include <cstdint>

// The block kind that swallows the lines of a refused header.
constexpr int32_t kBlockDiscarded = 199;

// Refuses a header whose table is full: `format` (one %s, the header's text) goes to
// "errors.log" with a beep, and the block's lines are swallowed up to the brace that closes it.
void RefuseDefinitionBlock(const char* format, const char* name);

// Registers the four header commands and the block parsers with the console.
void RegisterDefinitionBlocks();

// Header commands (`value`: the rest of the console line, null when none).
void BeginProcedureBlock(const char* name, const char* value);
void BeginShaderBlock(const char* name, const char* value);
void BeginActionBlock(const char* argument);
void BeginGameActionBlock(const char* argument);

void ParseProcedureLine(const char* word, const char* rest);
void ParseShaderLine(const char* word, const char* rest);
void ParseActionLine(const char* word, const char* rest);
void ParseGameActionLine(const char* word, const char* rest);

// The closing brace of a procedure: copies the work buffer into the procedure's record
// (replacing and retiring its previous lines, clearing its flags) and closes the block.
// Halts with "Script is too long." above 500 lines.
void StoreProcedure();
