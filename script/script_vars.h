// Named script variables, the console's text macros and the append-only store of compiled
// script texts.
//
// Both variable tables are addressed by index at run time and by name only when a line is
// compiled or a console line names them. Index 0 means "no variable" everywhere: start-up
// sets both counts to 1 before anything is declared. Entries are only appended; releasing
// an area sets the counts back to the values saved after start-up. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int kScriptVarNameSize = 32;     // 31 characters and a NUL
constexpr int kScriptFloatVarCapacity = 2048;
constexpr int kScriptStringVarCapacity = 1024;
constexpr int kScriptStringSize = 80;      // 79 characters and a NUL
constexpr uint32_t kScriptStringBufferSize = 1u << 20;

struct ScriptFloatVarTable {
    char names[kScriptFloatVarCapacity][kScriptVarNameSize];  // lower case
    float values[kScriptFloatVarCapacity];
    int32_t count;  // next free slot
};
struct ScriptStringVarTable {
    char names[kScriptStringVarCapacity][kScriptVarNameSize];  // lower case
    char values[kScriptStringVarCapacity][kScriptStringSize];
    int32_t count;  // next free slot
};
// Texts of compiled script lines and their compiled expressions, appended NUL-terminated and
// never freed one by one; compiled lines keep pointers into it.
struct ScriptStringStore {
    char bytes[kScriptStringBufferSize];
    uint32_t fill;
};

extern ScriptFloatVarTable ScriptFloatVars;
extern ScriptStringVarTable ScriptStringVars;
extern ScriptStringStore ScriptStringBuffer;

// Program start: both variable counts 1, no defines, empty string store.
void ResetScriptVars();
// Registers the console commands "float", "string" and "#define".
void RegisterScriptVarCommands();

// "float": a name, "name = value" or "name[N]" (N variables name0..name<N-1>). Lower-cased.
// Ignored when the text is null or 2041 or more slots are counted.
void DeclareFloatVar(const char* text);
// One numeric variable from "name" or "name = value"; an existing name keeps its index and
// value. The name joins the console's command-name list.
void AddFloatVar(const char* text);
// "string": a name or "name[N]", lower-cased; no "=" form. Halts with "Too much strings"
// when a new name finds the table full.
void DeclareStringVar(const char* text);
// "#define": a name, blanks, a value (inner and trailing blanks kept). Redefining replaces
// the value. With the table full: "Too many defines." in "errors.log" and nothing changes.
void AddDefine(const char* text);

// Index of a variable by exact (case-sensitive) name, 0 when absent. Names are stored lower
// case, so callers lower-case first.
int32_t GetVarIndex(const char* name);
int32_t GetStrVarIndex(const char* name);

// Substitutes the "#define" macros in place, as whole words and in table order; a line that
// contains "#define" is left alone. `line` holds kCommandTextSize bytes; the result is cut
// to 255 characters.
void ApplyDefines(char* line);
