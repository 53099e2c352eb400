// Sector group motion: the operations on a group's pose that actions use to move and turn
// doors, lifts and platforms, the rewrite of the group's vertices from its pose, and the
// carrying of what stands on a moving group.
//
// Pose rule: a vertex with rest position v (relative to the sector's origin) stands at
// Mᵀ·(B·(v − P0)) + P, with the group's base position P0, base matrix B, matrix M and
// position P. The rest pose is P = P0, M = B. Matrices are row-major and turn column vectors
// (core/matrix_math.h). Positions are relative to the sector's origin unless stated; angles
// are radians. Main thread only: RotateGroup overwrites this thread's lmatrix.
#pragma once

#include <cstdint>

#include "core/core.h"
#include "script/group_motion.h"
#include "script/actions.h"
#include "world/world.h"

// Sector flag: some group of the sector had its vertices rewritten.
constexpr uint32_t kSectorGroupMoved = 0x800;

// The motion part of an action thread: frame translation, frame rotation, the thread's points
// and its export entries (p, q, r) in the sector's frame. Its layout is that of the saved
// thread record from the frame translation on, so the thread record embeds it whole.
struct ThreadMotion {
    Vec3 frameTranslation;
    Mat3 frameRotation;
    Vec3 points[kActionPointSlots];
    uint8_t reserved[24];
    Vec3 exports[kActionPointSlots][3];
};
static_assert(sizeof(ThreadMotion) == 1512);

// The action and thread in hand: several operations move the thread's points and export
// entries along with the group (as many as the action's point and export counts).
struct MotionThread {
    const Action* action;  // counts and the export entries in the group's own frame
    uint32_t flags;        // the thread's flags (kActionNoReturn, kThreadLocalFrame, ...)
    ThreadMotion* motion;
};

// Moves the group, the thread's frame translation, points and export points by
// d = (from + (to − from)·f)·f.
void MoveGroup(MotionThread& thread, SectorGroup& group, const Vec3& from, const Vec3& to,
               float f);
// Turns the group, its matrix, the thread's points and export points about the axis through
// the pivot; with "-noreturn" the thread's frame motion takes the turn too. Leaves the
// rotation in lmatrix.
void RotateGroup(MotionThread& thread, SectorGroup& group, const Vec3& pivot, const Vec3& axis,
                 float angle);
void RotateGroupX(MotionThread& thread, SectorGroup& group, const Vec3& pivot, float angle);
void RotateGroupY(MotionThread& thread, SectorGroup& group, const Vec3& pivot, float angle);
void RotateGroupZ(MotionThread& thread, SectorGroup& group, const Vec3& pivot, float angle);
// The right-handed rotation by the angle about the axis (normalised here): for the axis
// (0, 0, 1) and π/2, R·(1, 0, 0) = (0, 1, 0). An axis of length 0 gives the identity.
void BuildGroupRotation(const Vec3& axis, float angle, Mat3& out);
// Turns the vector by minus the angle about the axis (Rodrigues' formula).
void BuildAxisRotation(const Vec3& axis, Vec3& vector, float angle);

// Places the group at `distance` along the path (key times × timeScale); with
// kThreadPathAngles the group takes the path's angles, with kThreadLocalFrame alone its
// basis. Does nothing for a path without keys or one that cannot be followed.
void MoveGroupAlongPath(const PathRecord& path, MotionThread& thread, SectorGroup& group,
                        float distance, float timeScale);
// matrix = previous matrix = m; position = p.
void SetGroupTransform(SectorGroup& group, const Vec3& p, const Mat3& m);
// Rebuilds the thread's export entries from the action's (group frame):
// x' = Bᵀ·(A·(x − V)) + T, or (x − V) + T without matrices; then q and r from p and the rows
// of B.
void TransformThreadPoints(MotionThread& thread, const Vec3& pivot, const Mat3& a,
                           const Vec3& offset, const Mat3& b, bool useMatrices);
// The sector's rest copy of its vertices, taken from the current positions on first use (a
// sector no group has moved yet stands at rest).
void EnsureSectorRestCopy(Sector& sector);
// Rewrites the group's vertices from its pose; nothing without the sector's rest copy. The
// vertices must stand at rest when it is called: the pose is applied to them.
void TransformGroupVertices(Sector& sector, SectorGroup& group);
// Face centres, normals (when turned) and the sector's raw box (when moved), then the bounds.
void RebuildGroupVertices(Sector* sector, const SectorGroup& group);
void AddThreadMotionToGroup(const ThreadMotion& motion, SectorGroup& group);
void StepGroupMotion(SectorGroup& group);
// A "-return" thread's group back to its rest pose: thread state, time and frame motion,
// the group's own motion and its vertices from the rest copy.
void ResetThreadGroup(Sector* sector, SectorGroup& group, uint32_t threadFlags,
                      int32_t& threadState, int32_t& threadTime, ThreadMotion& motion);

// A group's step from its previous pose to its pose, in world terms.
struct GroupStep {
    Vec3 origin;            // the sector's origin
    int32_t globalGroup;    // GGroups number
    Vec3 previousPosition;
    Vec3 position;
    Mat3 previousMatrix;
    Mat3 matrix;
};
// Carries a world point and a yaw from the group's previous pose to its pose.
void MovePointWithGroup(Vec3& point, float& yaw, const GroupStep& step);
// Moves what stands on the group (global number g): players, physics bodies. Only while this
// machine runs the server part.
void CarryObjectsOnGroup(const GroupStep& step);


// Writes the thread's saved variable values into the action's lines and recomputes the
// section times and the duration from their "time" lines.
void BindThreadVars(Action& action, const float* savedValues);

// m = m × n.
void MultiplyMatrix3(Mat3& m, const Mat3& n);
// out = n × mᵀ.
void Matrix3ProductTo(const Mat3& m, Mat3& out, const Mat3& n);
// Each row (x, y, z) becomes (x·c + z·s, y, z·c − x·s).
void RotateMatrixRows(Mat3& m, float s, float c);
