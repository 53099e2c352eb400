// What the effect-object files share among themselves.
#pragma once

#include <cstdint>

#include "core/core.h"
#include "script/script.h"

namespace gfx_local {

// "d.the_matrix_has_you": nothing is made, moved or aged.
inline bool WorldFrozen() { return DebugVars.theMatrixHasYou != 0; }

// Writes numeric script variable `index` when it exists.
inline void SetScriptVar(int32_t index, float value) {
    if (index > 0 && index < ScriptFloatVars.count && index < kScriptFloatVarCapacity)
        ScriptFloatVars.values[index] = value;
}

} // namespace gfx_local
