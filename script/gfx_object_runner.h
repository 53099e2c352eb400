// The effect-object procedure interpreter: runs an effect object's hook procedure
// ("%s.init", "%s.run", ...) with the object as "self". Property lines read and write the
// object's fields and spawn further objects, lights and sounds at its position; the result
// says whether the object lives on. Main thread only.
#pragma once

#include <cstdint>

struct GfxObject;

// Runs procedure `index` on `self`: 1 when the object lives on, 0 when it must go. Index 0,
// a procedure without lines and a locked procedure give 0 without running.
int32_t RunGfxObjectProcedure(int32_t index, GfxObject* self);
