#include "script/script_objects.h"

#include <cstdio>

#include "script/script_vars.h"

void GetObjectData(ScriptInstruction&) {}
void SetObjectData(ScriptInstruction&) {}

void StringOperation(ScriptInstruction& line, int32_t target) {
    if (target < 1 || target >= ScriptStringVars.count) return;
    const char* text = LineText(line);
    if (!(line.flags & kLineTextLiteral)) {
        const int32_t source = GetStrVarIndex(text);
        if (source == 0) return;
        text = ScriptStringVars.values[source];
    }
    char copy[kScriptStringSize];
    std::snprintf(copy, sizeof copy, "%s", text);
    std::snprintf(ScriptStringVars.values[target], kScriptStringSize, "%s", copy);
}
