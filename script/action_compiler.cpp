#include "script/action_compiler.h"

#include "script/script_vars.h"

void CompileActionLine(const char*, const char* rest, ScriptInstruction& out) {
    out = ScriptInstruction{};
    if (rest) out.text = out.sourceText = StoreScriptText(rest);
}

void CollectActionSavedVars(Action&) {}
