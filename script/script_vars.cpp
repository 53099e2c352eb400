/*
 * Keeps the numeric and string variable tables, the "#define" macros and the append-only text
 * store, and connects them to the console through hooks installed by ResetScriptVars. Declarations
 * arrive through the "float", "string" and "#define" commands. The array form expands into
 * numbered names, and each name goes to an add function that skips names already present. Name
 * lookups are linear scans, and index 0 stays reserved as "absent" because the reset starts both
 * counts at 1, so the reset must run before any declaration.
 */
#include "script/script_vars.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/core.h"
#include "script/expression_eval.h"
#include "script/script_vars_local.h"

ScriptFloatVarTable ScriptFloatVars;
ScriptStringVarTable ScriptStringVars;
ScriptDefineTable ScriptDefines;
ScriptStringStore ScriptStringBuffer;

namespace {

// "name[N]" declares N elements name0..name<N-1>; N of 0 or no number declares the bare
// name. `add` receives each name; `hasRoom` stops an array at a full table.
template <typename Add, typename HasRoom>
void DeclareWithArray(const char* text, Add add, HasRoom hasRoom) {
    // The declaration is cut to 63 characters and lower-cased before parsing. For example, "Pos
    // [3]" becomes "pos [3]".
    char copy[kScriptDeclarationSize];
    std::snprintf(copy, sizeof copy, "%s", text);
    LowerCase(copy);
    char* bracket = std::strchr(copy, '[');
    if (!bracket) {
        add(copy);
        return;
    }
    *bracket = '\0';
    char countText[kScriptDeclarationSize];
    std::snprintf(countText, sizeof countText, "%s", bracket + 1);
    size_t length = std::strlen(countText);
    // Whatever the last character is gets dropped, not only a "]". For "pos [3]" the count text
    // "3]" becomes "3", so the count is 3.
    if (length > 0) countText[length - 1] = '\0';  // the closing "]"
    const int32_t count = ReadLeadingInt(countText);
    char base[kScriptDeclarationSize];
    // Spaces before the bracket are trimmed, so "pos [3]" gives base "pos" and then the elements
    // pos0, pos1 and pos2.
    CopySpanTrimSpaces(base, sizeof base, copy, copy + std::strlen(copy));
    if (count <= 0) {
        add(base);
        return;
    }
    // No table holds more names than the float table: elements past that can only repeat
    // names cut to the same 31 characters, which would loop for up to 2^31 elements.
    for (int32_t i = 0; i < count && i < kScriptFloatVarCapacity && hasRoom(); ++i) {
        // The 16 extra bytes leave room for the decimal index after a full-length base.
        char element[kScriptDeclarationSize + 16];
        std::snprintf(element, sizeof element, "%s%d", base, i);
        add(element);
    }
}

// The console adapters ignore the command-name argument and pass only the value text.
void FloatCommand(const char*, const char* value) { DeclareFloatVar(value); }
void StringCommand(const char*, const char* value) { DeclareStringVar(value); }
void DefineCommand(const char*, const char* value) { AddDefine(value); }

const void* AppendToStore(const void* bytes, uint32_t size, const char* message) {
    // The sum is formed in 64 bits so a large size cannot wrap. The ">=" keeps one byte for the
    // NUL: with fill 1048570 and size 5, needed is 1048575, the data fits, and fill becomes
    // 1048576.
    const uint64_t needed = static_cast<uint64_t>(ScriptStringBuffer.fill) + size;
    if (needed >= kScriptStringBufferSize) {
        AbnormalHalt("%s", message);
        return nullptr;
    }
    char* copy = ScriptStringBuffer.bytes + ScriptStringBuffer.fill;
    std::memcpy(copy, bytes, size);
    copy[size] = '\0';
    ScriptStringBuffer.fill += size + 1;
    return copy;
}

// Defines may grow a line past 255 characters before the final cut; whole-word decisions
// near the cut look one name past it, so the work text keeps far more than it returns.
constexpr size_t kDefineWorkLimit = 32768;

bool IsWordChar(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    // ASCII letters, digits, underscore and backquote count as word characters. Anything else
    // bounds a whole-word match.
    return (u >= 0x5F && u <= 0x7A) || (u >= 0x30 && u <= 0x39) || (u >= 0x41 && u <= 0x5A);
}

// The console language's view of the script variables: a numeric or string variable by
// name, set from a value text or shown.
bool SetOrShowScriptVariable(const char* name, const char* value) {
    // The float table is tried first, so a name present in both tables resolves as a float.
    if (const int32_t index = GetVarIndex(name); index != 0) {
        SetScriptFloatVar(ScriptFloatVars.values[index], name, value);
        return true;
    }
    if (const int32_t index = GetStrVarIndex(name); index != 0) {
        SetStringVar(ScriptStringVars.values[index], name, value, kScriptStringSize);
        return true;
    }
    return false;
}

// A string shown on the console becomes the answer register "str_ax".
void KeepShownString(const char* text) {
    const int32_t registerIndex = GetStrVarIndex("str_ax");
    // The copy is skipped when the text is the register's own buffer, since snprintf from a buffer
    // into itself is undefined.
    if (registerIndex != 0 && ScriptStringVars.values[registerIndex] != text)
        std::snprintf(ScriptStringVars.values[registerIndex], kScriptStringSize, "%s", text);
}

} // namespace

void ApplyDefines(char* line) {
    if (!line || std::strstr(line, "#define")) return;
    std::string work(line);
    for (int32_t d = 0; d < ScriptDefines.count; ++d) {
        const char* name = ScriptDefines.names[d];
        const size_t nameLength = std::strlen(name);
        if (nameLength == 0) continue;
        const std::string value = ScriptDefines.values[d];
        size_t position = 0;
        // After a replacement the search resumes past the inserted value, so a define never
        // re-expands its own output. Later defines do see earlier results: with "a"→"b" and then
        // "b"→"c", the line "a" ends as "c".
        while ((position = work.find(name, position)) != std::string::npos) {
            const size_t after = position + nameLength;
            const bool wholeWord = (position == 0 || !IsWordChar(work[position - 1])) &&
                                   (after >= work.size() || !IsWordChar(work[after]));
            if (!wholeWord) {
                // A match inside a longer word is skipped. For example, "hp" is not replaced in
                // "hpmax".
                position = after;
                continue;
            }
            work.replace(position, nameLength, value);
            position += value.size();
        }
        // The cut is applied after every define, not only at the end, so growth across many
        // defines stays bounded.
        if (work.size() > kDefineWorkLimit) work.resize(kDefineWorkLimit);
    }
    CopyCut(line, kCommandTextSize, work.c_str());
}


// The zeroed tables leave slot 0 with an empty name, and the counts of 1 keep it unused. Only the
// store's fill is reset; its bytes are not cleared.
void ResetScriptVars() {
    ConsoleHooks.scriptVariable = SetOrShowScriptVariable;
    ConsoleHooks.evaluate = EvaluateConsoleExpression;
    ConsoleHooks.applyDefines = ApplyDefines;
    ConsoleHooks.stringShown = KeepShownString;
    std::memset(&ScriptFloatVars, 0, sizeof ScriptFloatVars);
    std::memset(&ScriptStringVars, 0, sizeof ScriptStringVars);
    std::memset(&ScriptDefines, 0, sizeof ScriptDefines);
    ScriptFloatVars.count = 1;
    ScriptStringVars.count = 1;
    ScriptStringBuffer.fill = 0;
}

void RegisterScriptVarCommands() {
    RegisterConsoleCommand("float", FloatCommand);
    RegisterConsoleCommand("string", StringCommand);
    RegisterConsoleCommand("#define", DefineCommand);
}

void DeclareFloatVar(const char* text) {
    // The limit is checked once on entry. An array then keeps adding up to the full capacity: at
    // count 2040, "v[100]" stops at count 2048.
    if (!text || ScriptFloatVars.count >= kScriptFloatDeclareLimit) return;
    DeclareWithArray(text, AddFloatVar,
                     [] { return ScriptFloatVars.count < kScriptFloatVarCapacity; });
}

void AddFloatVar(const char* text) {
    if (!text) return;
    char name[kScriptVarNameSize];
    const char* equals = std::strchr(text, '=');
    const char* nameEnd = equals ? equals : text + std::strlen(text);
    // The name is the text before "=", trimmed. Lower-casing happens in DeclareWithArray, not
    // here.
    CopySpanTrimSpaces(name, sizeof name, text, nameEnd);
    // An existing name returns early, keeping its index and value, even when the declaration gives
    // an "=" value.
    if (GetVarIndex(name) != 0 || ScriptFloatVars.count >= kScriptFloatVarCapacity) return;
    const int32_t index = ScriptFloatVars.count;
    std::memcpy(ScriptFloatVars.names[index], name, sizeof name);
    ScriptFloatVars.values[index] = equals ? ReadLeadingFloat(equals + 1) : 0.0f;
    AddCommandName(name);
    // The count is raised only after the slot is complete.
    ScriptFloatVars.count = index + 1;
}

void DeclareStringVar(const char* text) {
    if (!text) return;
    // With no room check, an oversized array reaches AddStringVar's halt instead of stopping
    // quietly as floats do.
    DeclareWithArray(text, AddStringVar, [] { return true; });
}

void AddStringVar(const char* name) {
    if (!name) return;
    char cut[kScriptVarNameSize];
    // The name is cut to 31 characters before the lookup, so the lookup compares the same form
    // that is stored.
    std::snprintf(cut, sizeof cut, "%s", name);
    if (GetStrVarIndex(cut) != 0) return;
    if (ScriptStringVars.count >= kScriptStringVarCapacity) {
        AbnormalHalt("Too much strings");
        return;
    }
    const int32_t index = ScriptStringVars.count;
    std::memcpy(ScriptStringVars.names[index], cut, sizeof cut);
    AddCommandName(cut);
    ScriptStringVars.count = index + 1;
}

void AddDefine(const char* text) {
    // The capacity test comes before the name match, so once 768 defines exist even a redefinition
    // of an existing name is refused.
    if (ScriptDefines.count >= kScriptDefineCapacity) {
        printloge("Too many defines.\n");
        return;
    }
    if (!text) return;
    const char* blank = std::strchr(text, ' ');
    if (!blank) return;
    char name[kScriptDefineSize];
    char value[kScriptDefineSize];
    // The name is the text up to the first space, cut to 31 characters. For "MAXHP 100" the name
    // is "MAXHP" and the value is "100". A text without a space was already ignored.
    std::snprintf(name, sizeof name, "%.*s", static_cast<int>(blank - text), text);
    while (*blank == ' ') ++blank;
    std::snprintf(value, sizeof value, "%s", blank);
    for (int32_t i = 0; i < ScriptDefines.count; ++i) {
        if (std::strcmp(ScriptDefines.names[i], name) == 0) {
            std::memcpy(ScriptDefines.values[i], value, sizeof value);
            return;
        }
    }
    const int32_t index = ScriptDefines.count;
    std::memcpy(ScriptDefines.names[index], name, sizeof name);
    std::memcpy(ScriptDefines.values[index], value, sizeof value);
    ScriptDefines.count = index + 1;
}

int32_t GetVarIndex(const char* name) {
    if (!name) return 0;
    // The scan starts at the empty slot 0. An empty name can match there, which returns 0, the
    // same result as absent.
    for (int32_t i = 0; i < ScriptFloatVars.count; ++i)
        if (std::strcmp(ScriptFloatVars.names[i], name) == 0) return i;
    return 0;
}

int32_t GetStrVarIndex(const char* name) {
    if (!name) return 0;
    for (int32_t i = 0; i < ScriptStringVars.count; ++i)
        if (std::strcmp(ScriptStringVars.names[i], name) == 0) return i;
    return 0;
}

const char* StoreScriptText(const char* text) {
    // A null text is stored as an empty string, so the caller still gets a valid pointer.
    if (!text) text = "";
    return static_cast<const char*>(AppendToStore(text, static_cast<uint32_t>(std::strlen(text)),
                                                  "Script Buffer overflow"));
}

// Writing through the result is allowed because the bytes live in the non-const global store.
char* StoreSetupString(const char* text) { return const_cast<char*>(StoreScriptText(text)); }

const void* StoreCompiledBytes(const void* bytes, uint32_t size) {
    return AppendToStore(bytes, size, "Script Buffer overflow (compilation error)");
}

size_t AppendScriptText(char* out, size_t used, const char* text, size_t length) {
    // The room is 79 minus the characters used, or 0 once 79 are used. With used 75 and "hello",
    // only "hell" fits, and the function returns 79.
    const size_t room = used < kScriptStringSize - 1 ? kScriptStringSize - 1 - used : 0;
    const size_t n = text ? ::strnlen(text, length < room ? length : room) : 0;
    if (n > 0) std::memcpy(out + used, text, n);
    out[used + n] = '\0';
    return used + n;
}
