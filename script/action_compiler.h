// The action language's line compiler, as the definition blocks call it.
//
// Until the action language is built a line keeps only its operand text (opcode 0) and
// collecting saved variables does nothing.
#pragma once

#include "script/actions.h"

// Compiles one line of an action or game-action section into `out`.
void CompileActionLine(const char* word, const char* rest, ScriptInstruction& out);
// Collects the numeric variables an action's lines use as operands (block end).
void CollectActionSavedVars(Action& action);
