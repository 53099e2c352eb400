// The built-in functions that "_call" lines run by name.
#pragma once

#include "script/procedure_compiler.h"

// Runs the built-in named by the line's text; arguments are in "param1".."param8" and the
// other engine variable blocks, results come back in "result" and those blocks. The
// built-in's number is cached in the line's `cache` on first use.
//
// The built-ins are not built yet: every call does nothing.
void CallBuiltin(ScriptInstruction& line);
