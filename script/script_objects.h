// Engine objects seen from scripts ("get_objectdata", "set_objectdata") and the string
// assignment lines.
#pragma once

#include <cstdint>

#include "script/procedure_compiler.h"

// Copy an engine object's fields into or out of the "obj_data" block. Not built yet: they
// do nothing.
void GetObjectData(ScriptInstruction& line);
void SetObjectData(ScriptInstruction& line);
// The string assignment line on string variable `target`. Until the string operations are
// built, a quoted text is copied into the variable and a string variable's name copies
// that variable; anything else changes nothing.
void StringOperation(ScriptInstruction& line, int32_t target);
