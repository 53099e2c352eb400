// Sector group motion as the other folders use it: effect objects that follow a path start
// in the path's frame. The operations on a group's pose are the folder's own
// (group_motion_local.h). Main thread only.
#pragma once

#include <cstdint>

#include "core/core.h"

// Moves an effect object's first position into the frame of the path it follows (path slot
// above 0, else nothing): x = K.basis·(x − (origin + K.position)) with K the path's first key.
// The object's second position, which carrying moves, is the caller's and not touched.
void ToPathLocal(int32_t pathIndex, Vec3& position);
// An orthonormal basis whose middle row is the axis (a unit vector).
void BasisFromAxis(Mat3& m, const Vec3& axis);
