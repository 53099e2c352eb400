// What only the script folder uses of the script variables: the declaration limits, the
// "#define" table and the appends to the store of compiled script texts. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "script/script_vars.h"

constexpr int kScriptFloatDeclareLimit = 2041;  // "float" is ignored from this count on
constexpr int kScriptDefineCapacity = 768;
constexpr int kScriptDefineSize = 32;
constexpr int kScriptDeclarationSize = 64;  // a declaration's text is cut to 63 characters

// Macros substituted into console lines as whole words, in table order. Case is kept.
// Defines live for the whole run; releasing an area keeps them.
struct ScriptDefineTable {
    char names[kScriptDefineCapacity][kScriptDefineSize];
    char values[kScriptDefineCapacity][kScriptDefineSize];
    int32_t count;  // entries in use from index 0
};
extern ScriptDefineTable ScriptDefines;

// One string variable by name, cut to its size; an existing name keeps its index. Halts with
// "Too much strings" when a new name finds the table full.
void AddStringVar(const char* name);

// Appends a copy of the text to ScriptStringBuffer and returns it; halts with
// "Script Buffer overflow" when it does not fit.
const char* StoreScriptText(const char* text);
// The set-up blocks' form of StoreScriptText.
char* StoreSetupString(const char* text);
// Appends `size` bytes and one zero byte; halts with
// "Script Buffer overflow (compilation error)" when they do not fit.
const void* StoreCompiledBytes(const void* bytes, uint32_t size);

// Appends at most `length` characters of `text` (it ends at its NUL) to the `used` characters
// in `out`, a string variable's kScriptStringSize bytes, cut to 79 characters and terminated.
// Returns the characters now in `out`. What "%s" formatting into the variable gives, without
// the formatter's cost on lines that run every frame.
size_t AppendScriptText(char* out, size_t used, const char* text, size_t length = kScriptStringSize);
