
/*
 * Moves sector groups, which are sets of a sector's vertices, by translation, by rotation about a
 * pivot and along paths. Each move keeps the motion thread's points and export points in step and
 * can record the frame's translation and rotation in the thread's motion. Those per-frame changes
 * are added into a group with AddThreadMotionToGroup and applied with StepGroupMotion. Group
 * vertices are then rewritten from the group's matrix and position, and RebuildGroupVertices
 * refreshes face centres, normals and bounds. After a step, CarryObjectsOnGroup moves players,
 * physics bodies, characters, placed content and effect objects standing on the group by the same
 * change.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "core/core.h"
#include "net/net.h"
#include "script/action_threads_local.h"
#include "script/actions_local.h"
#include "script/group_motion_local.h"
#include "sim/sim.h"
#include "world/world.h"

namespace {

using namespace vec3;

// A "time" line carries only one bound value, and its first operand sets the section length.
constexpr uint32_t kActionOpTime = 1200;  // "time": the section's length in seconds

Mat3 Identity() {
    Mat3 m;
    Mat3SetIdentity(m);
    return m;
}

// Every point the thread moves with its group: its points and its export points.
template <typename Fn>
void ForEachThreadPoint(MotionThread& thread, Fn fn) {
    if (!thread.motion || !thread.action) return;
    // Counts are clamped to the slot arrays, so a negative count does nothing and a large one
    // stops at the last slot.
    const int32_t points = std::clamp(thread.action->pointCount, 0, kActionPointSlots);
    const int32_t exports = std::clamp(thread.action->exportCount, 0, kActionPointSlots);
    for (int32_t k = 0; k < points; ++k) fn(thread.motion->points[k]);
    for (int32_t k = 0; k < exports; ++k)
        for (Vec3& x : thread.motion->exports[k]) fn(x);
}

bool ValidVertex(const Sector& sector, uint16_t index) { return index < sector.vertexCount; }

} // namespace

void MoveGroup(MotionThread& thread, SectorGroup& group, const Vec3& from, const Vec3& to,
               float f) {
    // The same offset d goes to the group, the motion's frame translation and every thread point,
    // so they stay together.
    const Vec3 d = Scale(Add(from, Scale(Sub(to, from), f)), f);
    group.position = Add(group.position, d);
    if (thread.motion)
        thread.motion->frameTranslation = Add(thread.motion->frameTranslation, d);
    ForEachThreadPoint(thread, [&](Vec3& x) { x = Add(x, d); });
}

// Turns v about the normalised axis by minus `angle`, using the Rodrigues formula: v·cos +
// (k×v)·sin + k(k·v)(1−cos).
void BuildAxisRotation(const Vec3& axis, Vec3& v, float angle) {
    const Vec3 k = Normalised(axis);
    const float s = std::sin(-angle);
    const float c = std::cos(-angle);
    const Vec3 kxv = Cross(k, v);
    const float kv = k.x * v.x + k.y * v.y + k.z * v.z;
    v = Add(Add(Scale(v, c), Scale(kxv, s)), Scale(k, kv * (1.0f - c)));
}

void BuildGroupRotation(const Vec3& axis, float angle, Mat3& out) {
    // A zero axis names no rotation: turning by nothing keeps the group whole.
    if (axis.x == 0.0f && axis.y == 0.0f && axis.z == 0.0f) {
        Mat3SetIdentity(out);
        return;
    }
    // Row r of R is unit vector r turned by minus the angle: the rows of Rᵀ turned backwards.
    for (int r = 0; r < 3; ++r) {
        Vec3 e = {r == 0 ? 1.0f : 0.0f, r == 1 ? 1.0f : 0.0f, r == 2 ? 1.0f : 0.0f};
        BuildAxisRotation(axis, e, angle);
        SetRow(out, r, e);
    }
}

void RotateGroup(MotionThread& thread, SectorGroup& group, const Vec3& pivot, const Vec3& axis,
                 float angle) {
    Mat3 r;
    BuildGroupRotation(axis, angle, r);
    // The rotation is also left in the global lmatrix for code that reads it after this call.
    lmatrix = r;
    // With the no-return flag, the motion records each turn as frame translation and rotation.
    // Without it, only the group and its points change.
    const bool noReturn = (thread.flags & kActionNoReturn) != 0;
    // Rotates a point about the pivot: shift to the pivot, rotate, shift back.
    auto turn = [&](const Vec3& x) { return Add(Mul(r, Sub(x, pivot)), pivot); };

    const Vec3 turned = turn(group.position);
    if (noReturn && thread.motion)
        thread.motion->frameTranslation =
            Add(thread.motion->frameTranslation, Sub(turned, group.position));
    group.position = turned;
    if (thread.motion && thread.action) {
        const int32_t points = std::clamp(thread.action->pointCount, 0, kActionPointSlots);
        for (int32_t k = 0; k < points; ++k) thread.motion->points[k] = turn(thread.motion->points[k]);
    }
    for (int row = 0; row < 3; ++row) {
        // Each row of the group's matrix is rotated, which turns its orientation without moving
        // it.
        SetRow(group.matrix, row, Mul(r, Row(group.matrix, row)));
        if (noReturn && thread.motion)
            SetRow(thread.motion->frameRotation, row, Mul(r, Row(thread.motion->frameRotation, row)));
    }
    if (thread.motion && thread.action) {
        const int32_t exports = std::clamp(thread.action->exportCount, 0, kActionPointSlots);
        for (int32_t k = 0; k < exports; ++k)
            for (Vec3& x : thread.motion->exports[k]) x = turn(x);
    }
}

void RotateGroupX(MotionThread& thread, SectorGroup& group, const Vec3& pivot, float angle) {
    RotateGroup(thread, group, pivot, Vec3{1.0f, 0.0f, 0.0f}, angle);
}
void RotateGroupY(MotionThread& thread, SectorGroup& group, const Vec3& pivot, float angle) {
    RotateGroup(thread, group, pivot, Vec3{0.0f, 1.0f, 0.0f}, angle);
}
void RotateGroupZ(MotionThread& thread, SectorGroup& group, const Vec3& pivot, float angle) {
    RotateGroup(thread, group, pivot, Vec3{0.0f, 0.0f, 1.0f}, angle);
}

void MoveGroupAlongPath(const PathRecord& path, MotionThread& thread, SectorGroup& group,
                        float distance, float timeScale) {
    // A path with no keys, or with no point at this distance, leaves the group where it is.
    if (path.keyCount == 0) return;
    // The path's keys are relative to the sector's origin, like the group: no base offset.
    PathPoint point{};
    if (!PathPointAtDistance(0.0f, 0.0f, 0.0f, path, distance, point, timeScale)) return;
    const Vec3 basePosition = group.basePosition;
    const Mat3 baseMatrix = group.baseMatrix;

    Mat3 n = group.matrix;
    // Path angles build the orientation from the point's two Euler angles, with rows reordered and
    // the third negated. A local frame takes the path point's basis. Otherwise the group keeps its
    // current orientation.
    if (thread.flags & kThreadPathAngles) {
        Mat3 e;
        Mat3FromEulerZXY(e, point.angleA, point.angleB, 0.0f);
        SetRow(n, 0, Row(e, 0));
        SetRow(n, 1, Scale(Row(e, 2), -1.0f));
        SetRow(n, 2, Row(e, 1));
    } else if (thread.flags & kThreadLocalFrame) {
        n = point.basis;
    }
    TransformThreadPoints(thread, basePosition, baseMatrix, point.position, n,
                          (thread.flags & kThreadLocalFrame) != 0);
    // Setting the previous matrix too means this jump is not seen as motion between frames.
    group.matrix = group.previousMatrix = n;
    group.position = point.position;
    if (thread.motion) {
        // The motion holds the offset from the base position as pure translation, with no
        // rotation.
        thread.motion->frameTranslation = Sub(point.position, basePosition);
        thread.motion->frameRotation = Identity();
    }
}

void SetGroupTransform(SectorGroup& group, const Vec3& p, const Mat3& m) {
    group.matrix = group.previousMatrix = m;
    group.position = p;
}

void TransformThreadPoints(MotionThread& thread, const Vec3& pivot, const Mat3& a,
                           const Vec3& offset, const Mat3& b, bool useMatrices) {
    if (!thread.motion || !thread.action) return;
    const int32_t exports = std::clamp(thread.action->exportCount, 0, kActionPointSlots);
    for (int32_t k = 0; k < exports; ++k) {
        Vec3* out = thread.motion->exports[k];
        for (int i = 0; i < 3; ++i) {
            const Vec3 local = Sub(thread.action->exports[k][i], pivot);
            // Each export point, taken relative to the pivot, is turned by a then back through b's
            // transpose when matrices are used, and then offset.
            out[i] = Add(useMatrices ? MulT(b, Mul(a, local)) : local, offset);
        }
        // Points 1 and 2 of each export are then replaced by markers 1000 units from point 0,
        // along minus b's third row and along b's first row.
        out[1] = Sub(out[0], Scale(Row(b, 2), 1000.0f));
        out[2] = Add(out[0], Scale(Row(b, 0), 1000.0f));
    }
}

void EnsureSectorRestCopy(Sector& sector) {
    // The copy is made once. A sector that already has one, or has no positions or vertices, is
    // left alone.
    if (sector.restPositions || !sector.positions || sector.vertexCount <= 0) return;
    const size_t bytes = sizeof(Vec3) * static_cast<size_t>(sector.vertexCount);
    sector.restPositions = static_cast<Vec3*>(MemAlloc(EngineMemory, bytes));
    if (!sector.restPositions) {
        // A failed allocation halts the engine instead of continuing without rest positions.
        AbnormalHalt("Memory allocation error");
        return;
    }
    std::copy(sector.positions, sector.positions + sector.vertexCount, sector.restPositions);
}

void TransformGroupVertices(Sector& sector, SectorGroup& group) {
    if (!sector.restPositions || !sector.positions) return;
    for (int32_t k = 0; k < group.vertexCount && group.vertices; ++k) {
        const uint16_t index = group.vertices[k];
        // Indexes outside the sector's vertex count are skipped.
        if (!ValidVertex(sector, index)) continue;
        Vec3& v = sector.positions[index];
        // Moves each vertex into the group's base frame, by subtracting the base position and
        // applying the base matrix, and then out through the current matrix's transpose plus the
        // current position.
        v = Add(MulT(group.matrix, Mul(group.baseMatrix, Sub(v, group.basePosition))),
                group.position);
    }
    CalcGroupBox(sector, group);
    // Both flags mark the change for later bound and vertex updates.
    sector.flags |= kSectorGroupMoved;
    group.flags |= kGroupVerticesMoved;
}

void RebuildGroupVertices(Sector* sector, const SectorGroup& group) {
    if (!sector) return;
    if ((sector->moved || sector->turned) && sector->positions) {
        for (int32_t k = 0; k < group.faceCount && group.faces && sector->faces; ++k) {
            const uint16_t f = group.faces[k];
            if (f >= sector->faceCount) continue;
            SectorFace& face = sector->faces[f];
            bool cornersValid = true;
            for (uint16_t c : face.corners) cornersValid = cornersValid && ValidVertex(*sector, c);
            if (!cornersValid) continue;
            const Vec3& c0 = sector->positions[face.corners[0]];
            const Vec3& c1 = sector->positions[face.corners[1]];
            const Vec3& c2 = sector->positions[face.corners[2]];
            const Vec3& c3 = sector->positions[face.corners[3]];
            // A face whose fourth corner repeats the third is a triangle, so its centre averages
            // three corners, not four.
            const bool triangle = face.corners[3] == face.corners[2];
            const Vec3 centre = triangle ? Scale(Add(Add(c0, c1), c2), 0.33333334f)
                                         : Scale(Add(Add(Add(c0, c1), c2), c3), 0.25f);
            if (sector->faceCenters) {
                sector->faceCenters[f][0] = centre.x;
                sector->faceCenters[f][1] = centre.y;
                sector->faceCenters[f][2] = centre.z;
            }
            // Normals are recomputed only when the sector turned. A pure translation leaves them
            // valid.
            if (sector->turned) face.normal = Normalised(Cross(Sub(c2, c0), Sub(c1, c0)));
        }
        if (sector->moved) {
            // The raw box is rebuilt from all of the sector's vertices, not just this group's,
            // since any of them may have moved.
            sector->rawBox = kEmptySectorBox;
            for (int32_t i = 0; i < sector->vertexCount; ++i)
                BoxAddPoint(sector->rawBox, sector->positions[i].x, sector->positions[i].y,
                            sector->positions[i].z);
        }
    }
    // Bounds are recalculated even when nothing moved.
    CalcSectorBounds(*sector);
}

void AddThreadMotionToGroup(const ThreadMotion& motion, SectorGroup& group) {
    group.motionOffset = Add(group.motionOffset, motion.frameTranslation);
    // The frame rotation is multiplied into the accumulated rotation in place.
    MultiplyMatrix3(group.motionRotation, motion.frameRotation);
}

void StepGroupMotion(SectorGroup& group) {
    group.position = Add(group.position, group.motionOffset);
    MultiplyMatrix3(group.matrix, group.motionRotation);
}

void ResetThreadGroup(Sector* sector, SectorGroup& group, uint32_t threadFlags,
                      int32_t& threadState, int32_t& threadTime, ThreadMotion& motion) {
    // Only threads with the return flag reset. State, time and all accumulated motion go back to
    // zero and identity.
    if (!(threadFlags & kActionReturn) || !sector) return;
    threadState = 0;
    threadTime = 0;
    motion.frameTranslation = Vec3{0.0f, 0.0f, 0.0f};
    motion.frameRotation = Identity();
    group.motionOffset = Vec3{0.0f, 0.0f, 0.0f};
    group.motionRotation = Identity();
    // Vertices are restored from the rest copy, so without one only the motion state is reset.
    if (!sector->restPositions || !sector->positions) return;
    for (int32_t k = 0; k < group.vertexCount && group.vertices; ++k) {
        const uint16_t index = group.vertices[k];
        if (ValidVertex(*sector, index)) sector->positions[index] = sector->restPositions[index];
    }
    CalcGroupBox(*sector, group);
}

void MovePointWithGroup(Vec3& point, float& yaw, const GroupStep& step) {
    const Vec3 local =
        Mul(step.previousMatrix, Sub(Sub(point, step.origin), step.previousPosition));
    point = Add(Add(MulT(step.matrix, local), step.position), step.origin);
    yaw += anglediff(std::atan2(step.matrix.m[2], step.matrix.m[0]),
                     std::atan2(step.previousMatrix.m[2], step.previousMatrix.m[0]));
}

namespace {

void CarryPlayersAndBodies(const GroupStep& step) {
    const int32_t hostBody = PlayerBodyIndex(0);

    for (int32_t i = 0; i < kMaxPlayers; ++i) {
        Player& player = ServerPlayers[i];
        if (!player.used || player.ground != step.globalGroup) continue;
        Vec3 position = {player.position[0], player.position[1], player.position[2]};
        // The view's yaw is the host's own: only its player turns it.
        float yaw = i == 0 ? Camera.viewYaw : player.yaw;
        MovePointWithGroup(position, yaw, step);
        if (i == 0)
            Camera.viewYaw = yaw;
        else
            player.yaw = yaw;
        ClipContextMain.ownBody = hostBody;
        CollectClipSurfaces(ClipContextMain, position.x, position.y, position.z, 0, 256.0f,
                            0x40000004u);
        // After being carried, the player is pushed out of geometry unless noclip is on.
        if (!DebugVars.noclip) MoveWithCollision(ClipContextMain, position, 64.0f, 240.0f, 74.0f);
        player.position[0] = position.x;
        player.position[1] = position.y;
        player.position[2] = position.z;
    }

    // The worker may be stepping the bodies.
    std::lock_guard<std::mutex> lock(PhysicsWorldLock());
    for (int32_t b = 0; b < PhysicsBodies.count; ++b) {
        PhysicsBodyState& body = PhysicsBodies.bodies[b];
        // The host's own body is skipped, since the host player was moved above.
        if (body.inactive || body.sector < 0 || body.floorGroup != step.globalGroup ||
            b == hostBody)
            continue;
        float delta = 0.0f;
        MovePointWithGroup(body.position, delta, step);
        // The body's orientation is turned by the same heading change about the vertical axis.
        RotateMatrixRows(body.orientation, -std::sin(delta), std::cos(delta));
    }
}

} // namespace

void CarryObjectsOnGroup(const GroupStep& step) {
    // Only in server mode 1. Otherwise nothing is carried.
    if (NetSession.serverMode != 1) return;
    CarryPlayersAndBodies(step);

    // Characters keep their facing.
    const int32_t characters = std::clamp(CharacterCount, 0, static_cast<int32_t>(kMaxCharacters));
    for (int32_t i = 0; i < characters; ++i) {
        Character& c = Characters[i];
        if (c.aiState == 0 || c.floorGroup != step.globalGroup) continue;
        // The heading change is written to a throwaway value, so characters keep their facing.
        float facing = 0.0f;
        MovePointWithGroup(c.position, facing, step);
    }

    // Items and entities in the map-sector cells around the camera's.
    const int32_t column = TruncToInt(Camera.position.x) / 512 / 32;
    const int32_t row = TruncToInt(Camera.position.z) / 512 / 32;
    CarryPlacedContentOnGroup(
        column, row, step.globalGroup,
        [](Vec3& position, float& yaw, const void* context) {
            MovePointWithGroup(position, yaw, *static_cast<const GroupStep*>(context));
        },
        &step);

    // Effect objects with a body ride with the bodies above.
    const int32_t objects = std::clamp(GfxObjects.count, 0, static_cast<int32_t>(kMaxGfxObjects));
    for (int32_t k = 0; k < objects; ++k) {
        GfxObject& o = GfxObjects.objects[k];
        // Skips free slots, objects with a physics body, objects without a hit sector and objects
        // on other groups.
        if (o.type == 0 || o.body != 0 || o.hitSector < 0 || o.hitGroup != step.globalGroup) continue;
        MovePointWithGroup(o.position, o.angle.y, step);
    }
}

void ToPathLocal(int32_t pathIndex, Vec3& position) {
    // Path 0 or less, or a missing or empty path, leaves the position unchanged.
    if (pathIndex <= 0) return;
    const PathRecord* path = PathInSlot(pathIndex);
    if (!path || path->keyCount == 0) return;
    const PathKey& first = path->keys[0];
    // Expresses the position in the frame of the path's first key, relative to the path origin
    // plus that key's position.
    position = Mul(first.basis, Sub(position, Add(path->origin, first.position)));
}

void BindThreadVars(Action& action, const float* savedValues) {
    const int32_t savedCount = std::clamp(action.savedVarCount, 0, kActionSavedVarSlots);
    // Finds the saved value of a script variable by a linear search of the action's saved-variable
    // list.
    auto savedValue = [&](uint16_t var, float& out) {
        for (int32_t k = 0; k < savedCount; ++k)
            if (action.savedVars[k] == var) {
                out = savedValues[k];
                return true;
            }
        return false;
    };
    action.duration = 0;
    ActionSectionArray& sections = action.sections;
    for (int32_t s = 0; s < sections.count && sections.data; ++s) {
        ActionSection& section = sections.data[s];
        section.timeMs = 0;
        const int32_t lines = std::clamp(section.lineCount, 0, kActionSectionLines);
        for (int32_t l = 0; l < lines; ++l) {
            ScriptInstruction& line = section.lines[l];
            const bool isTime = line.opcode == kActionOpTime;
            for (int i = 0; i < 4; ++i) {
                float value;
                if (line.varOperand[i] == 0 || !savedValue(line.varOperand[i], value)) continue;
                // Bit 4 + i of cache2 marks operand i as negated. For example, cache2 with bit 5
                // set makes operand 1 the negative of its saved value.
                line.operand[i] = (static_cast<uint32_t>(line.cache2) & (1u << (4 + i))) ? -value : value;
                if (isTime) break;
            }
            // Seconds become milliseconds. For example, 1.5 gives 1500, and the section lengths
            // add up to the action's duration.
            if (isTime) section.timeMs = TruncToInt(line.operand[0] * 1000.0f);
        }
        action.duration += section.timeMs;
    }
}

// Multiplies m by n and writes the result back into m.
void MultiplyMatrix3(Mat3& m, const Mat3& n) { Mat3Multiply(m, n, m); }

void Matrix3ProductTo(const Mat3& m, Mat3& out, const Mat3& n) { Mat3MulBATransposed(out, m, n); }

// Rotates the x and z components of each row by the angle whose sine and cosine are given, leaving
// y alone.
void RotateMatrixRows(Mat3& m, float s, float c) {
    for (int row = 0; row < 3; ++row) {
        const float x = m.m[row * 3], z = m.m[row * 3 + 2];
        m.m[row * 3] = x * c + z * s;
        m.m[row * 3 + 2] = z * c - x * s;
    }
}

// Builds a basis whose second row is the normalised axis. When the axis is far from vertical, the
// world up vector completes it. Otherwise a fallback vector chosen from the raw axis components is
// crossed with it.
void BasisFromAxis(Mat3& m, const Vec3& axis) {
    const Vec3 a = Normalised(axis);
    SetRow(m, 1, a);
    if (std::sqrt(a.x * a.x + a.z * a.z) > 0.1f) {
        const Vec3 row0 = Normalised(Cross(a, Vec3{0.0f, 1.0f, 0.0f}));
        SetRow(m, 0, row0);
        SetRow(m, 2, Normalised(Cross(row0, a)));
        return;
    }
    Vec3 h = {0.0f, 0.0f, 1.0f};
    if (std::fabs(axis.x) < 0.9f)
        h = {1.0f, 0.0f, 0.0f};
    else if (std::fabs(axis.y) < 0.9f)
        h = {0.0f, 1.0f, 0.0f};
    const Vec3 row2 = Normalised(Cross(h, a));
    SetRow(m, 2, row2);
    SetRow(m, 0, Normalised(Cross(a, row2)));
}
