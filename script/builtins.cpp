#include "script/builtins.h"

void CallBuiltin(ScriptInstruction&) {}
