// Body shapes and what the step does with them: the node tree and the inertia, the world
// around the stepped body, the clamps to the first impact, the push-out of penetrations and
// the contact list. Runs inside the physics step for the current body.
#include "sim/physics_local.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>

#include "core/core.h"
#include "sim/clip_surfaces_local.h"
#include "sim/physics_world.h"

namespace phys {
namespace {

constexpr float kContactTolerance = 1.5f;
constexpr float kEdgeToleranceSq = 2.25f;
constexpr float kContactMergeSq = 0.25f;
constexpr float kCharacterHitMomentum = 60.0f;
constexpr float kColliderReach = 512.0f;
constexpr float kDeepest = 16384.0f;

// The swept sphere of the stepped body's motion over the frame.
struct SweptSphere {
    Vec3 c0, c1;
    float r;
    float reach;
} Sweep;

int32_t FaceCorners(const Mesh& mesh, uint32_t face) {
    return (mesh.faceFlags && (mesh.faceFlags[face] & MeshFaceQuad)) ? 4 : 3;
}

// The segment crosses the face from its front side (start in front or on it, end behind or
// on it) inside the outline.
bool SegmentEntersFace(HitRecord& r, const Vec3* corners, int32_t count, const Vec3& n) {
    // The face test's first step, the ends' signed distances from the plane, done here with
    // the same sums: most segments stay on one side, and then the test itself is not called.
    const float startDist = Dot(Sub(r.start, corners[0]), n);
    const float endDist = Dot(Sub(r.end, corners[0]), n);
    if (!(startDist >= 0.0f && endDist <= 0.0f)) return false;
    const int hit = count == 4 ? HitRecordTestQuadN(r, corners[0], corners[1], corners[2], corners[3], n)
                               : HitRecordTestTriangleN(r, corners[0], corners[1], corners[2], n);
    return hit && r.startDist >= 0.0f && r.endDist <= 0.0f;
}

void ScratchCorners(uint32_t face, Vec3 out[4], int32_t& count) {
    const Mesh& m = PhysicsScratchMesh;
    count = FaceCorners(m, face);
    for (int32_t k = 0; k < 4; ++k) out[k] = m.positions[m.faces[face].corner[k]];
}

// Each scratch face's first corner and normal side by side, written with the face: the tests
// that go over every scratch face for each body vertex or edge mostly need no more than its
// plane, and read it here from one place instead of through the face's corner index.
struct ScratchPlane {
    Vec3 first;
    Vec3 normal;
};
ScratchPlane ScratchPlanes[kShapeFrameElements];

// SegmentEntersFace on scratch face `face`: the sides of the plane come from the first corner
// alone, so the other corners are fetched only for a segment that crosses it.
bool SegmentEntersScratchFace(HitRecord& r, uint32_t face) {
    const Vec3& first = ScratchPlanes[face].first;
    const Vec3& n = ScratchPlanes[face].normal;
    if (!(Dot(Sub(r.start, first), n) >= 0.0f && Dot(Sub(r.end, first), n) <= 0.0f)) return false;
    Vec3 corners[4];
    int32_t count;
    ScratchCorners(face, corners, count);
    return SegmentEntersFace(r, corners, count, n);
}

// The largest distance of the body's turned vertices from its position.
float TurnedReach(const PhysicsBody& body, const Vec3* positions) {
    float farthestSq = 0.0f;
    for (uint32_t v = 0; v < body.shape->mesh.vertexCount; ++v) farthestSq = std::max(farthestSq, LengthSq(positions[v]));
    return std::sqrt(farthestSq);
}

// Whether segment a-b passes nearer than `reach` to `point`, with a margin for rounding; false
// only when it surely does not (a non-finite input is near).
bool SegmentNear(const Vec3& a, const Vec3& b, const Vec3& point, float reach) {
    const Vec3 ab = Sub(b, a);
    const Vec3 ap = Sub(point, a);
    const float lengthSq = LengthSq(ab);
    const float t = lengthSq > 0.0f ? std::clamp(Dot(ap, ab) / lengthSq, 0.0f, 1.0f) : 0.0f;
    const float distanceSq = LengthSq(Sub(ap, Scale(ab, t)));
    const float limit = reach * 1.001f + 1.0f;
    return !(distanceSq > limit * limit);
}

// The plane normal as the crossing test takes it: scaled to unit length unless its squared
// length is exactly 1; false for a zero normal.
bool UsePlaneNormal(Vec3& normal) {
    const float lengthSq = LengthSq(normal);
    if (lengthSq != 1.0f) {
        if (lengthSq <= 0.0f) return false;
        normal = Scale(normal, 1.0f / std::sqrt(lengthSq));
    }
    return true;
}

// Where segment a-b crosses the plane through `point` with a normal UsePlaneNormal accepted
// (false when both ends lie on one side).
bool SegmentCrossesUsedPlane(const Vec3& a, const Vec3& b, const Vec3& point, const Vec3& normal, Vec3& out) {
    const float da = Dot(Sub(a, point), normal);
    const float db = Dot(Sub(b, point), normal);
    if (da * db >= 0.0f) return false;
    out = Add(a, Scale(Sub(b, a), da / (da - db)));
    return true;
}

// Where segment a-b crosses the plane (false when both ends lie on one side).
bool SegmentCrossesPlane(const Vec3& a, const Vec3& b, const Vec3& point, Vec3 normal, Vec3& out) {
    return UsePlaneNormal(normal) && SegmentCrossesUsedPlane(a, b, point, normal, out);
}

bool SweptSphereTouchesPolygon(const Vec3* corners, int32_t count, const Vec3& normal) {
    const float d0 = Dot(Sub(Sweep.c0, corners[0]), normal);
    const float d1 = Dot(Sub(Sweep.c1, corners[0]), normal);
    if ((d0 >= Sweep.r && d1 >= Sweep.r) || (d0 <= -Sweep.r && d1 <= -Sweep.r)) return false;
    const float reachSq = Sweep.reach * Sweep.reach;
    for (int32_t k = 0; k < count; ++k)
        if (LengthSq(Sub(corners[k], Sweep.c0)) < reachSq) return true;
    if (PointInPolygon(count, corners, normal, Sweep.c0)) return true;
    for (int32_t k = 0; k < count; ++k) {
        const Vec3& s = corners[k];
        const Vec3& e = corners[(k + 1) % count];
        const Vec3 side = Sub(e, s);
        const float ds = Dot(Sub(Sweep.c0, s), side);
        const float de = Dot(Sub(Sweep.c0, e), side);
        if (!(ds * de <= 0.0f)) continue;
        Vec3 inward = Cross(normal, side);
        const float length = Length(inward);
        if (length <= 0.0f) continue;
        if (std::fabs(Dot(Scale(inward, 1.0f / length), Sub(Sweep.c0, s))) < Sweep.reach) return true;
    }
    return false;
}

// Appends one surface to the scratch mesh; false when the mesh is full.
bool AddScratchFace(const Vec3* corners, int32_t count, const Vec3& normal, PhysicsBody* owner) {
    Mesh& m = PhysicsScratchMesh;
    if (!m.positions || !m.faces || m.vertexCount + 4 > static_cast<uint32_t>(kShapeFrameElements) ||
        m.faceCount + 1 > static_cast<uint32_t>(kShapeFrameElements))
        return false;
    // The room was made for kShapeFrameElements of each at start-up and is checked above.
    // Surfaces have 3 or 4 corners; the zeros only keep the compiler from guessing otherwise.
    uint32_t index[4] = {0, 0, 0, 0};
    for (int32_t k = 0; k < count; ++k) {
        if (!Finite(corners[k])) ErrorBeep();
        ScratchVertexOwners[m.vertexCount] = owner;
        m.positions[m.vertexCount] = corners[k];
        index[k] = m.vertexCount++;
    }
    if (count == 3) index[3] = index[2];
    const uint32_t face = m.faceCount++;
    m.faces[face] = MeshFace{{index[0], index[1], index[2], index[3]}};
    m.faceNormals[face] = normal;
    m.faceFlags[face] = count == 4 ? MeshFaceQuad : 0;
    ScratchPlanes[face] = {m.positions[index[0]], normal};
    ScratchFaceOwners[face] = owner;
    return true;
}

// Each body's faces as the gathering of the bodies around it first looks at them: the first
// corner in the world and the normal, packed so that the look stays in cache. They are turned
// again only when the body's pose differs from the one they were turned for, right after the
// body's own step while its shape is still in cache, and kept from step to step while the set
// of bodies stays the same. The values are the very sums the gathering would make from the
// pose, so whether a face is taken does not change.
struct FacePlane {
    Vec3 first;
    Vec3 normal;
};
constexpr int32_t kFacePlaneRoom = 16384;
FacePlane FacePlanes[kFacePlaneRoom];
struct BodyFacePlanes {
    int32_t offset;  // into FacePlanes; -1 when the room did not hold the body's faces
    uint32_t faceCount;
    bool turned;     // the planes hold the pose below
    const BodyShape* shape;
    Vec3 position;
    Mat3 orientation;
    // The body's own shape turned by `shapeTurn` for its steps (TransformShape): positions,
    // edge normals and face normals from `shapeOffset` into TurnedShapes, -1 when the room did
    // not hold them; `shapeArrays` says which of them (TransformShape's mask bits 1, 4, 8).
    int32_t shapeOffset;
    uint32_t shapeArrays;
    Mat3 shapeTurn;
};
BodyFacePlanes BodyPlanes[kMaxBodies];
constexpr int32_t kTurnedShapeRoom = 32768;
Vec3 TurnedShapes[kTurnedShapeRoom];
// The body set the offsets were laid out for; -1: none yet.
int64_t PlanesGeneration = -1;
int32_t PlanesBodies = 0;
bool KeepFacePlanes = false;

// Whether the kept planes of body `index` were turned for its present pose.
bool PlanesHoldPose(const PhysicsBody& body, const BodyFacePlanes& kept) {
    const BodyState& s = body.states[body.currentSlot];
    return kept.turned && kept.shape == body.shape &&
           std::memcmp(&kept.position, &s.position, sizeof s.position) == 0 &&
           std::memcmp(&kept.orientation, &s.orientation, sizeof s.orientation) == 0;
}

// The planes of body `index` in its present pose, or null when they are not kept. While a
// step keeps them, a body's pose changes only in its own step, after which they are turned
// anew: their pose is checked when the step starts, not at every look.
const FacePlane* TurnedFacePlanes(const PhysicsBody& other, int32_t index) {
    if (!KeepFacePlanes || index < 0 || index >= PlanesBodies) return nullptr;
    BodyFacePlanes& kept = BodyPlanes[index];
    if (kept.offset < 0) return nullptr;
    FacePlane* planes = &FacePlanes[kept.offset];
    if (!kept.turned) {
        const BodyState& s = other.states[other.currentSlot];
        const Mesh& mesh = other.shape->mesh;
        for (uint32_t f = 0; f < mesh.faceCount; ++f) {
            planes[f].first = Add(s.position, MulT(s.orientation, mesh.positions[mesh.faces[f].corner[0]]));
            planes[f].normal = MulT(s.orientation, mesh.faceNormals[f]);
        }
        kept.turned = true;
        kept.position = s.position;
        kept.orientation = s.orientation;
    }
    return planes;
}

// The faces of body `other` (number `index`) in its current pose that face the stepped body,
// whose swept sphere starts at `towards`. An inactive body is held still, so its faces count as
// static world: a contact with it moves only the stepped body and never wakes or pushes it.
// The first corner of face f of `other` in the world and its normal, turned from its shape.
// Kept out of line, as the next one, so that the loop below reads the body's record and shape
// only on the paths that call them.
[[gnu::noinline]] void TurnFirstCorner(const PhysicsBody* other, uint32_t f, Vec3& first, Vec3& normal) {
    const BodyState& s = other->states[other->currentSlot];
    const Mesh& mesh = other->shape->mesh;
    first = Add(s.position, MulT(s.orientation, mesh.positions[mesh.faces[f].corner[0]]));
    normal = MulT(s.orientation, mesh.faceNormals[f]);
}

// The other corners of face f of `other` in the world (corners[1..]); the corner count.
[[gnu::noinline]] int32_t TurnOtherCorners(const PhysicsBody* other, uint32_t f, Vec3* corners) {
    const BodyState& s = other->states[other->currentSlot];
    const Mesh& mesh = other->shape->mesh;
    const int32_t count = FaceCorners(mesh, f);
    for (int32_t k = 1; k < count; ++k)
        corners[k] = Add(s.position, MulT(s.orientation, mesh.positions[mesh.faces[f].corner[k]]));
    return count;
}

void AddOtherBodyFaces(const PhysicsBody& other, int32_t index, const Vec3& towards) {
    // With the planes kept, the other body's record and shape are read only for a face that
    // passes the plane tests.
    const FacePlane* planes = TurnedFacePlanes(other, index);
    const uint32_t faceCount = planes ? BodyPlanes[index].faceCount : other.shape->mesh.faceCount;
    PhysicsBody* owner = (StepBodyReach[index].fixedFlags & kBodyInactive) ? nullptr : const_cast<PhysicsBody*>(&other);
    for (uint32_t f = 0; f < faceCount; ++f) {
        Vec3 corners[4];
        Vec3 n;
        // A face turned away is known from its first corner: the others are turned after.
        if (planes) {
            corners[0] = planes[f].first;
            n = planes[f].normal;
        } else {
            TurnFirstCorner(&other, f, corners[0], n);
        }
        const float facing = Dot(Sub(towards, corners[0]), n);
        if (facing < 0.0f) continue;
        // The sphere test's first step needs the first corner alone: a face whose plane both
        // ends of the sweep stay clear of in front is left before its other corners are turned.
        if (facing >= Sweep.r && Dot(Sub(Sweep.c1, corners[0]), n) >= Sweep.r) continue;
        const int32_t count = TurnOtherCorners(&other, f, corners);
        if (SweptSphereTouchesPolygon(corners, count, n) && !AddScratchFace(corners, count, n, owner))
            return;
    }
}

void RebuildCharacterColliders(const Vec3& position) {
    CharacterColliders.count = 0;
    for (int32_t i = 0; i < StepColliderInputs.count; ++i) {
        if (CharacterColliders.count >= kMaxCharacterColliders) break;
        const ColliderInput& in = StepColliderInputs.inputs[i];
        if (LengthSq(Sub(in.position, position)) > kColliderReach * kColliderReach) continue;
        CharacterCollider& c = CharacterColliders.colliders[CharacterColliders.count++];
        c.base = {in.position.x, in.position.y - 8.0f, in.position.z};
        c.axis = {0.0f, in.height + 8.0f, 0.0f};
        c.radius = in.radius;
        c.radiusSq = in.radius * in.radius;
        c.hit = 0;
        c.character = in.character;
        c.hitBy = nullptr;
    }
}

// Calls visit(node) for every node without children, refreshing its world centre.
template <typename Visit>
void ForEachLeaf(PhysicsBody& body, Visit&& visit) {
    const BodyState& s = body.states[body.currentSlot];
    ShapeNode& root = body.shape->root;
    if (root.childCount == 0) {
        root.worldCentre = MulT(s.orientation, root.centre);
        visit(root);
        return;
    }
    for (int32_t c = 0; c < root.childCount; ++c) {
        ShapeNode& node = root.children[c];
        node.worldCentre = MulT(s.orientation, node.centre);
        visit(node);
    }
}

// Moves a vertex against the character colliders: the push and the contact share the test.
void MarkColliderHit(PhysicsBody& body, CharacterCollider& c) {
    const BodyState& s = body.states[body.currentSlot];
    if (Dot(s.velocity, Sub(c.base, s.position)) > 0.0f &&
        Length(s.velocity) * body.shape->mass >= kCharacterHitMomentum) {
        c.hit = 1;
        c.hitBy = &body;
    }
}

// The body edge a-b and a character's cylinder: the closest point of the edge to the axis
// (over the horizontal plane) within the cylinder's height, its horizontal distance from the
// axis and the outward unit direction there. False when the closest point is off the height
// range or on the axis.
bool EdgeNearestToAxis(const Vec3& a, const Vec3& b, const CharacterCollider& col, Vec3& point, float& distance,
                       Vec3& outward) {
    const float dx = b.x - a.x, dz = b.z - a.z;
    const float lengthSq = dx * dx + dz * dz;
    float t = 0.0f;
    if (lengthSq > 0.0f) t = std::clamp(-((a.x - col.base.x) * dx + (a.z - col.base.z) * dz) / lengthSq, 0.0f, 1.0f);
    point = Add(a, Scale(Sub(b, a), t));
    if (point.y < col.base.y || point.y > col.base.y + col.axis.y) return false;
    const Vec3 flat{point.x - col.base.x, 0.0f, point.z - col.base.z};
    distance = Length(flat);
    if (!(distance > 0.0f)) return false;
    outward = Scale(flat, 1.0f / distance);
    return true;
}

float HorizontalDistanceSq(const Vec3& p, const CharacterCollider& col) {
    const float x = p.x - col.base.x, z = p.z - col.base.z;
    return x * x + z * z;
}

// Where the edge a-b passes through the side of the cylinder of radius `radius` around the
// collider's axis, within the collider's height: up to two points.
int32_t EdgeCrossesCylinder(const Vec3& a, const Vec3& b, const CharacterCollider& col, float radius, Vec3 out[2]) {
    const float dx = b.x - a.x, dz = b.z - a.z;
    const float ax = a.x - col.base.x, az = a.z - col.base.z;
    const float qa = dx * dx + dz * dz;
    if (!(qa > 0.0f)) return 0;
    const float qb = 2.0f * (ax * dx + az * dz);
    const float qc = ax * ax + az * az - radius * radius;
    const float disc = qb * qb - 4.0f * qa * qc;
    if (!(disc >= 0.0f)) return 0;
    const float root = std::sqrt(disc);
    int32_t count = 0;
    for (const float t : {(-qb - root) / (2.0f * qa), (-qb + root) / (2.0f * qa)}) {
        if (t < 0.0f || t > 1.0f) continue;
        const Vec3 p = Add(a, Scale(Sub(b, a), t));
        if (p.y < col.base.y || p.y > col.base.y + col.axis.y) continue;
        out[count++] = p;
        if (root == 0.0f) break;
    }
    return count;
}

// A root without children stands for the whole shape; a leaf only for its own group, group 0
// included.
bool WholeShape(const PhysicsBody& body, const ShapeNode& node) { return &node == &body.shape->root; }

bool EdgeInGroup(const Mesh& mesh, const MeshEdge& edge, const ShapeNode& node, bool whole) {
    if (!mesh.vertexGroups || whole) return true;
    const uint32_t g = static_cast<uint32_t>(node.group);
    return mesh.vertexGroups[edge.a] == g && mesh.vertexGroups[edge.b] == g;
}

bool VertexFacesMarked(const Mesh& mesh, uint32_t face, const ShapeNode& node, bool whole) {
    if (!mesh.vertexGroups || whole) return true;
    for (int32_t k = 0; k < FaceCorners(mesh, face); ++k)
        if (mesh.vertexGroups[mesh.faces[face].corner[k]] == static_cast<uint32_t>(node.group)) return true;
    return false;
}

}  // namespace

void FreeBodyShape(PhysicsBody& body) {
    if (!body.shape) return;
    MeshFree(body.shape->mesh);
    if (body.shape->root.children) MemFree(*PhysicsMemory, body.shape->root.children);
    MemFree(*PhysicsMemory, body.shape);
    body.shape = nullptr;
}

namespace {

// What each slot's frame buffers hold: whose shape, turned by which orientation, and which
// arrays. Kept only while a step runs (no shape changes then), so that a body whose
// orientation did not change from one pass to the next is not turned again.
struct TurnedFrame {
    const PhysicsBody* body;
    const BodyShape* shape;
    Mat3 orientation;
    uint32_t arrays;
};
TurnedFrame Turned[2] = {};
bool KeepTurned = false;

void KeepTurnedFrames(bool keep) {
    KeepTurned = keep;
    for (TurnedFrame& t : Turned) t = TurnedFrame{};
}

}  // namespace

void TransformShape(PhysicsBody& body, int32_t slot, uint32_t mask) {
    const Mat3& r = body.states[slot].orientation;
    const Mesh& m = body.shape->mesh;
    TurnedFrame& turned = Turned[slot & 1];
    if (KeepTurned) {
        // The same bits turn the same arrays into the same values.
        if (turned.body == &body && turned.shape == body.shape &&
            std::memcmp(&turned.orientation, &r, sizeof r) == 0) {
            mask &= ~turned.arrays;
        } else {
            turned = {&body, body.shape, r, 0u};
        }
        turned.arrays |= mask;
    }
    // A body that did not turn since its last step (a body at rest) finds its shape turned
    // by the same bits already: the arrays are copied, not turned again.
    Vec3* kept[3] = {nullptr, nullptr, nullptr};
    const auto at = reinterpret_cast<uintptr_t>(&body);
    const auto first = reinterpret_cast<uintptr_t>(&PhysicsWorldInstance.bodies[0]);
    const int32_t index = at >= first && at < first + sizeof(PhysicsBody) * kMaxBodies
                              ? static_cast<int32_t>((at - first) / sizeof(PhysicsBody))
                              : -1;
    if (KeepTurned && KeepFacePlanes && index >= 0 && index < PlanesBodies && BodyPlanes[index].shapeOffset >= 0 &&
        BodyPlanes[index].shape == body.shape) {
        BodyFacePlanes& entry = BodyPlanes[index];
        if (std::memcmp(&entry.shapeTurn, &r, sizeof r) != 0) {
            entry.shapeTurn = r;
            entry.shapeArrays = 0;
        }
        Vec3* base = &TurnedShapes[entry.shapeOffset];
        kept[0] = base;
        kept[1] = base + m.vertexCount;
        kept[2] = base + m.vertexCount + m.edgeCount;
        const uint32_t copied = mask & entry.shapeArrays & (1u | 4u | 8u);
        if (copied & 1) std::memcpy(ShapeFrameBuffers[kFramePositions][slot], kept[0], sizeof(Vec3) * m.vertexCount);
        if (copied & 4) std::memcpy(ShapeFrameBuffers[kFrameEdgeNormals][slot], kept[1], sizeof(Vec3) * m.edgeCount);
        if (copied & 8) std::memcpy(ShapeFrameBuffers[kFrameFaceNormals][slot], kept[2], sizeof(Vec3) * m.faceCount);
        mask &= ~copied;
        entry.shapeArrays |= mask & (1u | 4u | 8u);
    }
    if (mask & 1) {
        Vec3* out = ShapeFrameBuffers[kFramePositions][slot];
        for (uint32_t i = 0; i < m.vertexCount; ++i) out[i] = MulT(r, m.positions[i]);
        if (kept[0]) std::memcpy(kept[0], out, sizeof(Vec3) * m.vertexCount);
    }
    if ((mask & 2) && m.vertexNormals)
        for (uint32_t i = 0; i < m.vertexCount; ++i)
            ShapeFrameBuffers[kFrameVertexNormals][slot][i] = MulT(r, m.vertexNormals[i]);
    if (mask & 4) {
        Vec3* out = ShapeFrameBuffers[kFrameEdgeNormals][slot];
        for (uint32_t i = 0; i < m.edgeCount; ++i) out[i] = MulT(r, m.edges[i].normal);
        if (kept[1]) std::memcpy(kept[1], out, sizeof(Vec3) * m.edgeCount);
    }
    if (mask & 8) {
        Vec3* out = ShapeFrameBuffers[kFrameFaceNormals][slot];
        for (uint32_t i = 0; i < m.faceCount; ++i) out[i] = MulT(r, m.faceNormals[i]);
        if (kept[2]) std::memcpy(kept[2], out, sizeof(Vec3) * m.faceCount);
    }
}

void ClampStepToGroupImpact(PhysicsBody& body, float& dt) {
    const BodyState& s = body.states[body.currentSlot];
    const Vec3 d = Scale(s.velocity, 128.0f * dt);
    const float length = Length(Scale(d, 2.0f));
    if (length <= 0.0f) return;
    const float full = dt;
    ForEachLeaf(body, [&](ShapeNode& node) {
        HitRecord r;
        r.start = Add(s.position, node.worldCentre);
        r.end = Add(r.start, Scale(d, 2.0f));
        for (uint32_t f = 0; f < PhysicsScratchMesh.faceCount; ++f)
            if (SegmentEntersScratchFace(r, f)) dt = std::min(dt, HitRecordDistance(r) / length * full);
    });
}

void ClampStepToVertexImpact(PhysicsBody& body, float& dt) {
    const BodyState& s = body.states[body.currentSlot];
    const Vec3 d = Scale(s.velocity, 128.0f * dt);
    const float length = Length(d);
    if (length <= 0.0f) return;
    const float full = dt;
    const Mesh& mesh = body.shape->mesh;
    for (uint32_t v = 0; v < mesh.vertexCount; ++v) {
        HitRecord r;
        r.start = Add(s.position, ShapeFrameBuffers[kFramePositions][body.currentSlot][v]);
        r.end = Add(r.start, d);
        for (uint32_t f = 0; f < PhysicsScratchMesh.faceCount; ++f)
            if (SegmentEntersScratchFace(r, f)) dt = std::min(dt, HitRecordDistance(r) / length * full);
    }
}

BodyReach StepBodyReach[kMaxBodies];
int64_t BodySetGeneration = 0;

float ShapeGatherBound(const Mesh& mesh) {
    constexpr float kUnbounded = std::numeric_limits<float>::infinity();
    float farthestSq = 0.0f;
    for (uint32_t v = 0; v < mesh.vertexCount; ++v) {
        const float lengthSq = LengthSq(mesh.positions[v]);
        if (!std::isfinite(lengthSq)) return kUnbounded;
        farthestSq = std::max(farthestSq, lengthSq);
    }
    // The ruling-out counts on each face being flat, in the plane of its unit normal, and
    // strictly convex (so that "inside" is the face itself): the sphere test then accepts only
    // faces within sqrt(2) reaches of the sphere's start.
    for (uint32_t f = 0; f < mesh.faceCount; ++f) {
        const Vec3& n = mesh.faceNormals[f];
        const float normalSq = LengthSq(n);
        if (!(normalSq > 0.98f && normalSq < 1.02f)) return kUnbounded;
        const int32_t count = FaceCorners(mesh, f);
        auto corner = [&](int32_t k) { return mesh.positions[mesh.faces[f].corner[k % count]]; };
        float firstTurn = 0.0f;
        for (int32_t k = 0; k < count; ++k) {
            const Vec3 side = Sub(corner(k + 1), corner(k));
            const Vec3 next = Sub(corner(k + 2), corner(k + 1));
            const float along = Dot(side, n);
            if (!(along * along <= 1e-6f * LengthSq(side))) return kUnbounded;
            const float turn = Dot(Cross(side, next), n);
            if (!(turn * turn > 1e-6f * LengthSq(side) * LengthSq(next))) return kUnbounded;
            if (k == 0) firstTurn = turn;
            else if (turn * firstTurn < 0.0f) return kUnbounded;
        }
    }
    // A turned vertex may stray from its length by rounding; the margin covers it.
    return std::sqrt(farthestSq) * 1.001f + 0.1f;
}

namespace {

// The bodies filed by their position's cell on the ground plane (x, z), so that gathering
// looks only at the cells its reach covers. Cells hash into buckets, each a doubly linked list
// through the body indices; a body whose position or bound is not a usable number is filed in
// the extra bucket that every search walks.
constexpr float kGridCell = 256.0f;
constexpr int32_t kGridBuckets = 4096;
constexpr int32_t kUnfiled = kGridBuckets;
constexpr float kGridLimit = 1.0e9f;
constexpr int64_t kMaxSearchedCells = 64;
struct BodyGrid {
    int32_t heads[kGridBuckets + 1];
    int32_t next[kMaxBodies];
    int32_t previous[kMaxBodies];
    int32_t bucket[kMaxBodies];
    int32_t count;       // bodies filed; -1 while no step keeps the table
    float largestBound;  // of the filed bodies
} Grid = {{}, {}, {}, {}, -1, 0.0f};

int32_t GridCell(float v) { return static_cast<int32_t>(std::floor(v / kGridCell)); }

int32_t CellBucket(int32_t cx, int32_t cz) {
    const uint32_t h = static_cast<uint32_t>(cx) * 73856093u ^ static_cast<uint32_t>(cz) * 19349663u;
    return static_cast<int32_t>(h & (kGridBuckets - 1));
}

bool Fileable(const Vec3& p) { return std::fabs(p.x) < kGridLimit && std::fabs(p.z) < kGridLimit; }

int32_t BucketOf(const BodyReach& near) {
    if (!Fileable(near.position) || !std::isfinite(near.bound)) return kUnfiled;
    return CellBucket(GridCell(near.position.x), GridCell(near.position.z));
}

void File(int32_t index, int32_t bucket) {
    Grid.bucket[index] = bucket;
    Grid.previous[index] = -1;
    Grid.next[index] = Grid.heads[bucket];
    if (Grid.heads[bucket] >= 0) Grid.previous[Grid.heads[bucket]] = index;
    Grid.heads[bucket] = index;
}

void Unfile(int32_t index) {
    const int32_t before = Grid.previous[index], after = Grid.next[index];
    if (before >= 0) Grid.next[before] = after;
    else Grid.heads[Grid.bucket[index]] = after;
    if (after >= 0) Grid.previous[after] = before;
}

void FillBodyReach(int32_t index) {
    const PhysicsBody& body = PhysicsWorldInstance.bodies[index];
    BodyReach& near = StepBodyReach[index];
    near.position = body.states[body.currentSlot].position;
    near.bound = body.shape ? body.shape->gatherBound : 0.0f;
    near.fixedFlags = (body.flags & (kBodyFromEffect | kBodyInactive)) | (body.shape ? kReachHasShape : 0u);
}

// The bodies that may lie within `range` of `point` on the ground plane, in no set order:
// those filed in the cells the range covers and the unfiled ones. False when the range covers
// too many cells to be worth it (the caller then looks at every body).
bool NearbyBodies(const Vec3& point, float range, int32_t* out, int32_t& count) {
    count = 0;
    if (!Fileable(point) || !(range < kGridLimit)) return false;
    const int32_t x0 = GridCell(point.x - range), x1 = GridCell(point.x + range);
    const int32_t z0 = GridCell(point.z - range), z1 = GridCell(point.z + range);
    if ((int64_t{x1} - x0 + 1) * (int64_t{z1} - z0 + 1) > kMaxSearchedCells) return false;
    auto take = [&](int32_t bucket) {
        for (int32_t b = Grid.heads[bucket]; b >= 0; b = Grid.next[b]) out[count++] = b;
    };
    for (int32_t cz = z0; cz <= z1; ++cz)
        for (int32_t cx = x0; cx <= x1; ++cx) {
            // Two cells of the range may share a bucket: each bucket is taken once.
            const int32_t bucket = CellBucket(cx, cz);
            bool seen = false;
            for (int32_t pz = z0; pz <= cz && !seen; ++pz)
                for (int32_t px = x0; px <= (pz == cz ? cx - 1 : x1) && !seen; ++px) seen = CellBucket(px, pz) == bucket;
            if (!seen) take(bucket);
        }
    take(kUnfiled);
    return true;
}

}  // namespace

void PrepareBodyReach(int32_t count) {
    KeepTurnedFrames(true);
    KeepFacePlanes = true;
    if (PlanesGeneration != BodySetGeneration || PlanesBodies != count) {
        PlanesGeneration = BodySetGeneration;
        PlanesBodies = count;
        int32_t room = 0, shapeRoom = 0;
        for (int32_t b = 0; b < count; ++b) {
            const PhysicsBody& body = PhysicsWorldInstance.bodies[b];
            const int64_t faces = body.shape ? int64_t{body.shape->mesh.faceCount} : 0;
            const bool fits = body.shape && faces <= kFacePlaneRoom - room;
            BodyPlanes[b] = BodyFacePlanes{};
            BodyPlanes[b].offset = fits ? room : -1;
            BodyPlanes[b].faceCount = static_cast<uint32_t>(faces);
            BodyPlanes[b].shape = body.shape;
            if (fits) room += static_cast<int32_t>(faces);
            const int64_t turned =
                body.shape ? int64_t{body.shape->mesh.vertexCount} + body.shape->mesh.edgeCount + faces : 0;
            const bool shapeFits = body.shape && turned <= kTurnedShapeRoom - shapeRoom;
            BodyPlanes[b].shapeOffset = shapeFits ? shapeRoom : -1;
            if (shapeFits) shapeRoom += static_cast<int32_t>(turned);
        }
    }
    // A pose changed between steps (a loaded game, a moving group) is turned anew on use.
    for (int32_t b = 0; b < count; ++b)
        if (BodyPlanes[b].turned && !PlanesHoldPose(PhysicsWorldInstance.bodies[b], BodyPlanes[b]))
            BodyPlanes[b].turned = false;
    std::fill(std::begin(Grid.heads), std::end(Grid.heads), -1);
    Grid.count = count;
    Grid.largestBound = 0.0f;
    for (int32_t b = 0; b < count; ++b) {
        FillBodyReach(b);
        const int32_t bucket = BucketOf(StepBodyReach[b]);
        if (bucket != kUnfiled) Grid.largestBound = std::max(Grid.largestBound, StepBodyReach[b].bound);
        File(b, bucket);
    }
}

void ReleaseBodyReach() {
    Grid.count = -1;
    KeepFacePlanes = false;
    KeepTurnedFrames(false);
}

void RefreshBodyReach(int32_t index) {
    const PhysicsBody& body = PhysicsWorldInstance.bodies[index];
    BodyReach& near = StepBodyReach[index];
    near.position = body.states[body.currentSlot].position;
    if (index < PlanesBodies && !PlanesHoldPose(body, BodyPlanes[index])) BodyPlanes[index].turned = false;
    if (body.shape) TurnedFacePlanes(body, index);
    const int32_t bucket = BucketOf(near);
    if (bucket == Grid.bucket[index]) return;
    Unfile(index);
    // The bound does not change within a step; a body that became unfileable goes to the
    // extra bucket, so the largest bound of the filed bodies still holds.
    File(index, bucket);
}

// A body held still (asleep, or inactive while out of sight) is solid from every side: an
// inactive crate under a stepped one would otherwise let it fall through into its place.
bool BodiesCollideByReach(const PhysicsBody& stepped, int32_t steppedIndex, int32_t other) {
    const BodyReach& near = StepBodyReach[other];
    if (other == steppedIndex || !(near.fixedFlags & kReachHasShape)) return false;
    if (stepped.flags & kBodyFromEffect) return true;
    if (near.fixedFlags & kBodyFromEffect) return false;
    if ((near.fixedFlags & kBodyInactive) || near.position.y <= stepped.states[stepped.currentSlot].position.y)
        return true;
    return (PhysicsWorldInstance.bodies[other].flags & kBodyAsleep) != 0;
}


}  // namespace phys

using namespace phys;

void BuildShapeTree(PhysicsBody& body, ShapeNode& root, const Mesh& mesh) {
    root = ShapeNode{};
    Vec3 extents;
    MeshMaxOffsets(mesh, extents, 0.0f, 0.0f, 0.0f);
    root.halfExtents = {std::fabs(extents.x), std::fabs(extents.y), std::fabs(extents.z)};
    root.radiusSq = LengthSq(root.halfExtents);
    root.radius = std::sqrt(root.radiusSq);
    root.firstVertex = 0;
    root.vertexCount = static_cast<int32_t>(mesh.vertexCount);
    if (mesh.groupCount < 2 || !mesh.vertexGroups || !mesh.groups) return;
    root.children = static_cast<ShapeNode*>(MemAlloc(*PhysicsMemory, sizeof(ShapeNode) * mesh.groupCount));
    if (!root.children) return;  // the root alone still covers every vertex
    root.childCapacity = static_cast<int32_t>(mesh.groupCount);
    for (uint32_t g = 0; g < mesh.groupCount; ++g) {
        ShapeNode& leaf = root.children[root.childCount++];
        leaf = ShapeNode{};
        const uint32_t* words = mesh.groups[g].words;
        leaf.centre = {std::bit_cast<float>(words[0]), std::bit_cast<float>(words[1]),
                       std::bit_cast<float>(words[2])};
        if (!Finite(leaf.centre)) leaf.centre = {0.0f, 0.0f, 0.0f};
        leaf.radiusSq = MeshMaxDistanceSq(mesh, leaf.centre.x, leaf.centre.y, leaf.centre.z, g);
        leaf.radius = std::sqrt(leaf.radiusSq);
        uint32_t first = 0, count = 0;
        MeshFindGroupRange(mesh, g, first, count);
        leaf.firstVertex = static_cast<int32_t>(first);
        leaf.vertexCount = static_cast<int32_t>(count);
        leaf.group = static_cast<int32_t>(g);
    }
    (void)body;
}

void ComputeMeshInertia(PhysicsBody& body, const Mesh& mesh, float cellSize) {
    Mat3 inertia{};
    if (cellSize <= 0.0f) {
        const Vec3 e = body.shape->root.halfExtents;
        cellSize = std::max({e.x, e.y, e.z}) * 2.0f / 32.0f;
    }
    if (!(cellSize > 0.0f)) cellSize = 1.0f;
    float area = 0.0f;
    for (uint32_t f = 0; f < mesh.faceCount; ++f) {
        Vec3 c[4];
        const int32_t count = FaceCorners(mesh, f);
        for (int32_t k = 0; k < count; ++k) c[k] = mesh.positions[mesh.faces[f].corner[k]];
        area += PolygonArea(c, count);
    }
    if (area <= 0.0f) return;
    const float density = body.shape->mass / area;
    // Each triangle is sampled on a regular grid of barycentric cells of about cellSize.
    for (uint32_t f = 0; f < mesh.faceCount; ++f) {
        const MeshFace& face = mesh.faces[f];
        const int32_t count = FaceCorners(mesh, f);
        for (int32_t t = 0; t < count - 2; ++t) {
            const Vec3 a = mesh.positions[face.corner[0]];
            const Vec3 b = mesh.positions[face.corner[t + 1]];
            const Vec3 c = mesh.positions[face.corner[t + 2]];
            const float triangleArea = 0.5f * Length(Cross(Sub(b, a), Sub(c, a)));
            const float edge = std::max({Length(Sub(b, a)), Length(Sub(c, a)), Length(Sub(c, b))});
            const int32_t n = std::clamp(static_cast<int32_t>(edge / cellSize), 1, 256);
            const float cellMass = density * triangleArea / static_cast<float>(n * n);
            for (int32_t i = 0; i < n; ++i)
                for (int32_t j = 0; j < n - i; ++j)
                    for (int32_t up = 0; up < (j < n - i - 1 ? 2 : 1); ++up) {
                        // The two triangles of each barycentric cell, taken at their centroids.
                        const float u = (static_cast<float>(i) + (up ? 2.0f : 1.0f) / 3.0f) / n;
                        const float v = (static_cast<float>(j) + (up ? 2.0f : 1.0f) / 3.0f) / n;
                        const Vec3 p = Add(a, Add(Scale(Sub(b, a), u), Scale(Sub(c, a), v)));
                        const float xx = p.x * p.x, yy = p.y * p.y, zz = p.z * p.z;
                        inertia.m[0] += cellMass * (yy + zz);
                        inertia.m[4] += cellMass * (xx + zz);
                        inertia.m[8] += cellMass * (xx + yy);
                        inertia.m[1] -= cellMass * p.x * p.y;
                        inertia.m[2] -= cellMass * p.x * p.z;
                        inertia.m[5] -= cellMass * p.y * p.z;
                    }
        }
    }
    inertia.m[3] = inertia.m[1];
    inertia.m[6] = inertia.m[2];
    inertia.m[7] = inertia.m[5];
    for (float& x : inertia.m) x *= 0.6f / 16384.0f;
    Mat3Add(body.shape->inertia, inertia);
}

void GatherBodyWorldSurfaces(PhysicsBody& body, float dt) {
    Mesh& scratch = PhysicsScratchMesh;
    MeshClearCounts(scratch);
    const BodyState& s = body.states[body.currentSlot];
    Sweep.c0 = s.position;
    const Vec3 d = Scale(s.velocity, 128.0f * dt);
    Sweep.c1 = Add(s.position, d);
    Sweep.r = body.shape->root.radius;
    Sweep.reach = Length(d) + Sweep.r;

    ClipContext& clip = ClipContextPhysics;
    clip.ownBody = BodyIndex(&body);
    // Only surfaces the swept sphere touches are kept below, and those come within sqrt(2)
    // reaches of the sphere's start (within the reach across their plane and along it): the
    // gathering may leave out terrain and decorations beyond 1.5 reaches on the ground plane,
    // with a margin for rounding.
    CollectClipSurfacesWithin(clip, s.position.x, s.position.y - 168.0f, s.position.z,
                              kClipTerrain | kClipDecorations | kClipSectors, Sweep.r * 2.0f / 3.0f,
                              0x40000004u, Sweep.c0.x, Sweep.c0.z, 1.5f * Sweep.reach + 16.0f);
    bool full = false;
    for (int32_t i = 0; i < clip.surfaceCount && !full; ++i) {
        const ClipSurface& surface = clip.surfaces[i];
        if (surface.flags & kClipSurfaceTouchOnly) continue;
        const int32_t count = (surface.flags & kClipSurfaceTriangle) ? 3 : 4;
        const Vec3* corners = &clip.points[i * kClipPointsPerSurface];
        if (SweptSphereTouchesPolygon(corners, count, surface.normal))
            full = !AddScratchFace(corners, count, surface.normal, nullptr);
    }
    // Other bodies, from their state in this step (the clip gathering reads published poses).
    // A body whose bounding sphere lies beyond the distance below cannot have a face that the
    // swept sphere touches, so its faces are not turned into the world frame at all. A face
    // passes only with a point within the reach of the sphere's start along its plane and
    // within reach / |n| across it. A bounded body's normals have |n|^2 > 0.98 (so at most
    // 1.0102 reaches across) and its faces are flat to 1e-3 of a side (a corner strays from
    // the plane by well under 0.006 bounds): within 1.4214 reaches plus 0.006 bounds of the
    // start, and rounding.
    const float reachSq = (Sweep.reach + 512.0f) * (Sweep.reach + 512.0f);
    const float touch = 1.4215f * Sweep.reach + 0.5f;
    constexpr float kBoundStray = 1.006f;
    // Only bodies filed near enough can pass the distance tests below (the grid's range has a
    // margin over both for rounding); they come in index order, as a scan of all would give.
    // Outside a step (the table is kept only while one runs) it is made for this gathering.
    const bool ownTable = Grid.count != PhysicsWorldInstance.bodyCount;
    if (ownTable) PrepareBodyReach(PhysicsWorldInstance.bodyCount);
    static int32_t nearby[kMaxBodies];
    int32_t nearbyCount = 0;
    const float range = std::min(Sweep.reach + 512.0f, touch + kBoundStray * Grid.largestBound);
    const bool filed = NearbyBodies(s.position, range * 1.001f + 1.0f, nearby, nearbyCount);
    const int32_t scanned = filed ? nearbyCount : PhysicsWorldInstance.bodyCount;
    // Those near enough, put in index order (the order their faces join the scratch mesh).
    int32_t nearCount = 0;
    for (int32_t k = 0; k < scanned; ++k) {
        const int32_t b = filed ? nearby[k] : k;
        const BodyReach& near = StepBodyReach[b];
        const float distanceSq = LengthSq(Sub(near.position, s.position));
        const float limit = touch + kBoundStray * near.bound;
        if (distanceSq > reachSq || distanceSq > limit * limit) continue;
        nearby[nearCount++] = b;
    }
    if (filed) std::sort(nearby, nearby + nearCount);
    const int32_t own = BodyIndex(&body);
    for (int32_t k = 0; k < nearCount && !full; ++k) {
        const int32_t b = nearby[k];
        const PhysicsBody& other = PhysicsWorldInstance.bodies[b];
        if (!BodiesCollideByReach(body, own, b)) continue;
        AddOtherBodyFaces(other, b, Sweep.c0);
    }
    if (ownTable) ReleaseBodyReach();
    MeshBuildEdgesWithin(scratch, ScratchEdgeRoom);
    RebuildCharacterColliders(s.position);
}

void PushOutPenetrations(PhysicsBody& body) {
    BodyState& s = body.states[body.currentSlot];
    const Mesh& mesh = body.shape->mesh;
    const Mesh& scratch = PhysicsScratchMesh;
    const Vec3* positions = ShapeFrameBuffers[kFramePositions][body.currentSlot];
    const Vec3* faceNormals = ShapeFrameBuffers[kFrameFaceNormals][body.currentSlot];
    const Vec3* edgeNormals = ShapeFrameBuffers[kFrameEdgeNormals][body.currentSlot];
    const float reach = TurnedReach(body, positions);
    ForEachLeaf(body, [&](ShapeNode& node) {
        const bool whole = WholeShape(body, node);
        // Group vertices that went through a world face come back out along its normal.
        Vec3 centre = Add(s.position, node.worldCentre);
        for (int32_t v = node.firstVertex; v < node.firstVertex + node.vertexCount; ++v) {
            for (uint32_t f = 0; f < scratch.faceCount; ++f) {
                HitRecord r;
                r.start = centre;
                r.end = Add(s.position, positions[v]);
                if (!SegmentEntersScratchFace(r, f)) continue;
                const Vec3& n = scratch.faceNormals[f];
                const float depth = std::fabs(Dot(Sub(r.hitPoint, r.end), n));
                s.position = Add(s.position, Scale(n, depth));
                centre = Add(centre, Scale(n, depth));
            }
        }
        // World vertices inside the group: out along the face they are least deep behind.
        for (uint32_t w = 0; w < scratch.vertexCount; ++w) {
            float best = kDeepest;
            int32_t bestFace = -1;
            bool outside = false;
            for (uint32_t f = 0; f < mesh.faceCount && !outside; ++f) {
                if (!VertexFacesMarked(mesh, f, node, whole)) continue;
                const Vec3 corner = Add(s.position, positions[mesh.faces[f].corner[0]]);
                const float depth = -Dot(Sub(scratch.positions[w], corner), faceNormals[f]);
                if (depth < 0.0f) outside = true;
                else if (depth < best) {
                    best = depth;
                    bestFace = static_cast<int32_t>(f);
                }
            }
            if (outside || bestFace < 0) continue;
            s.position = Sub(s.position, Scale(faceNormals[bestFace], best));
            centre = Sub(centre, Scale(faceNormals[bestFace], best));
        }
        // Group edges through world edges: for each world edge, the body edge that went
        // deepest behind it (measured along the world edge's normal at the two edges' crossing)
        // takes the body back out once.
        for (uint32_t we = 0; we < scratch.edgeCount; ++we) {
            const MeshEdge& e = scratch.edges[we];
            const Vec3 wa = scratch.positions[e.a], wb = scratch.positions[e.b];
            // A push needs a crossing on the world edge within the tolerance across and the
            // depth (less than the radius) along the edge normal of a point on a body edge.
            if (!SegmentNear(wa, wb, s.position, reach + body.shape->root.radius * Length(e.normal) + kContactTolerance))
                continue;
            // The world edge's plane is the same for every body edge: made unit once.
            Vec3 worldPlane = Cross(Sub(wb, wa), e.normal);
            if (!UsePlaneNormal(worldPlane)) continue;
            float deepest = -1.0f;
            for (uint32_t be = 0; be < mesh.edgeCount; ++be) {
                const MeshEdge& edge = mesh.edges[be];
                if (!EdgeInGroup(mesh, edge, node, whole)) continue;
                const Vec3& bn = edgeNormals[be];
                if (Dot(bn, e.normal) >= 0.0f) continue;
                const Vec3 ba = Add(s.position, positions[edge.a]);
                const Vec3 bb = Add(s.position, positions[edge.b]);
                Vec3 onBody, onWorld;
                if (!SegmentCrossesUsedPlane(ba, bb, wa, worldPlane, onBody)) continue;
                if (!SegmentCrossesPlane(wa, wb, ba, Cross(Sub(bb, ba), bn), onWorld)) continue;
                const Vec3 gap = Sub(onWorld, onBody);
                const float depth = Dot(gap, e.normal);
                // Only a crossing that lies along the normal counts: edges that merely pass each
                // other at a distance are the contacts' business, not a penetration.
                if (LengthSq(Sub(gap, Scale(e.normal, depth))) >= kEdgeToleranceSq) continue;
                if (depth > deepest && depth < body.shape->root.radius) deepest = depth;
            }
            if (deepest > 0.0f) {
                s.position = Add(s.position, Scale(e.normal, deepest));
                centre = Add(centre, Scale(e.normal, deepest));
            }
        }
    });
    // Body vertices inside a character's cylinder go out sideways.
    for (uint32_t v = 0; v < mesh.vertexCount; ++v) {
        for (int32_t c = 0; c < CharacterColliders.count; ++c) {
            const CharacterCollider& col = CharacterColliders.colliders[c];
            const Vec3 p = Add(s.position, positions[v]);
            if (p.y < col.base.y || p.y > col.base.y + col.axis.y) continue;
            const Vec3 flat{p.x - col.base.x, 0.0f, p.z - col.base.z};
            const float distSq = LengthSq(flat);
            if (distSq >= col.radiusSq || distSq <= 0.0f) continue;
            const float dist = std::sqrt(distSq);
            s.position = Add(s.position, Scale(flat, std::fabs(col.radius - dist) / dist));
        }
    }
    // Body edges through a character's cylinder (one end at least outside it): the deepest
    // goes back out sideways.
    for (int32_t c = 0; c < CharacterColliders.count; ++c) {
        const CharacterCollider& col = CharacterColliders.colliders[c];
        float deepest = -1.0f;
        Vec3 direction{0.0f, 0.0f, 0.0f};
        for (uint32_t be = 0; be < mesh.edgeCount; ++be) {
            const Vec3 a = Add(s.position, positions[mesh.edges[be].a]);
            const Vec3 b = Add(s.position, positions[mesh.edges[be].b]);
            if (HorizontalDistanceSq(a, col) < col.radiusSq && HorizontalDistanceSq(b, col) < col.radiusSq) continue;
            Vec3 point, outward;
            float distance;
            if (!EdgeNearestToAxis(a, b, col, point, distance, outward)) continue;
            const float depth = col.radius - distance;
            if (depth > deepest) {
                deepest = depth;
                direction = outward;
            }
        }
        if (deepest > 0.0f) s.position = Add(s.position, Scale(direction, deepest));
    }
}

int32_t AddContact(PhysicsBody& body, PhysicsBody* partner, const Vec3& leverArm, const Vec3& normal) {
    if (partner == &body || body.contactCount >= kBodyContactSlots - 1) return 1;
    for (int32_t i = 0; i < body.contactCount; ++i)
        if (LengthSq(Sub(body.contacts[i].leverArm, leverArm)) < kContactMergeSq) return 1;
    const BodyState& s = body.states[body.currentSlot];
    BodyContact& c = body.contacts[body.contactCount++];
    c.leverArm = leverArm;
    c.normal = normal;
    c.worldPoint = Add(leverArm, s.position);
    c.partnerLeverArm = partner ? Sub(c.worldPoint, partner->states[partner->currentSlot].position)
                                : Vec3{0.0f, 0.0f, 0.0f};
    c.body = &body;
    c.partner = partner;
    if (partner) body.partnerContactCount += 1;
    c.elasticity = body.shape->elasticity;
    c.friction = body.shape->friction;
    return 1;
}

void GenerateContacts(PhysicsBody& body) {
    body.contactCount = 0;
    body.partnerContactCount = 0;
    const BodyState& s = body.states[body.currentSlot];
    const Mesh& mesh = body.shape->mesh;
    const Mesh& scratch = PhysicsScratchMesh;
    const Vec3* positions = ShapeFrameBuffers[kFramePositions][body.currentSlot];
    const Vec3* faceNormals = ShapeFrameBuffers[kFrameFaceNormals][body.currentSlot];
    const Vec3* edgeNormals = ShapeFrameBuffers[kFrameEdgeNormals][body.currentSlot];

    // Body vertices on world faces.
    for (uint32_t v = 0; v < mesh.vertexCount; ++v) {
        const Vec3 p = Add(s.position, positions[v]);
        for (uint32_t f = 0; f < scratch.faceCount; ++f) {
            const Vec3& n = ScratchPlanes[f].normal;
            const float d = Dot(Sub(p, ScratchPlanes[f].first), n);
            if (std::fabs(d) > kContactTolerance) continue;
            Vec3 corners[4];
            int32_t count;
            ScratchCorners(f, corners, count);
            if (PointInPolygon(count, corners, n, Sub(p, Scale(n, d))))
                AddContact(body, ScratchFaceOwners[f], positions[v], n);
        }
    }
    // World vertices on body faces. A body whose faces are flat, convex and of unit normals
    // (its gathering bound is finite) has all of them within that bound of its position, so
    // a world vertex farther than the bound and the tolerance (with a margin for rounding)
    // lies on none of them: only the others are tested, in the same order.
    static uint32_t nearVertices[kShapeFrameElements];
    uint32_t nearCount = 0;
    const float bound = body.shape->gatherBound;
    const bool bounded = std::isfinite(bound);
    const float nearLimit = bound + kContactTolerance * 1.02f + 1.0f;
    for (uint32_t w = 0; w < scratch.vertexCount && w < static_cast<uint32_t>(kShapeFrameElements); ++w)
        if (!bounded || !(LengthSq(Sub(scratch.positions[w], s.position)) > nearLimit * nearLimit))
            nearVertices[nearCount++] = w;
    for (uint32_t f = 0; f < mesh.faceCount && nearCount > 0; ++f) {
        const int32_t count = FaceCorners(mesh, f);
        Vec3 corners[4];
        for (int32_t k = 0; k < count; ++k) corners[k] = Add(s.position, positions[mesh.faces[f].corner[k]]);
        const Vec3& n = faceNormals[f];
        for (uint32_t k = 0; k < nearCount; ++k) {
            const uint32_t w = nearVertices[k];
            const Vec3& q = scratch.positions[w];
            const float d = Dot(Sub(q, corners[0]), n);
            if (std::fabs(d) > kContactTolerance) continue;
            if (PointInPolygon(count, corners, n, Sub(q, Scale(n, d))))
                AddContact(body, ScratchVertexOwners[w], Sub(q, s.position), Scale(n, -1.0f));
        }
    }
    // Edges against edges: each edge's crossing of the plane that holds the other edge and its
    // normal; close crossings away from the body edge's ends make a contact.
    const float reach = TurnedReach(body, positions);
    for (uint32_t we = 0; we < scratch.edgeCount; ++we) {
        const MeshEdge& e = scratch.edges[we];
        const Vec3 wa = scratch.positions[e.a], wb = scratch.positions[e.b];
        // A contact needs a crossing on the world edge within the tolerance of a body edge.
        if (!SegmentNear(wa, wb, s.position, reach + kContactTolerance)) continue;
        // The world edge's plane is the same for every body edge: made unit once.
        Vec3 worldPlane = Cross(Sub(wb, wa), e.normal);
        if (!UsePlaneNormal(worldPlane)) continue;
        for (uint32_t be = 0; be < mesh.edgeCount; ++be) {
            const Vec3& bn = edgeNormals[be];
            if (Dot(bn, e.normal) >= 0.0f) continue;
            const Vec3 ba = Add(s.position, positions[mesh.edges[be].a]);
            const Vec3 bb = Add(s.position, positions[mesh.edges[be].b]);
            Vec3 onBody, onWorld;
            if (!SegmentCrossesUsedPlane(ba, bb, wa, worldPlane, onBody)) continue;
            if (!SegmentCrossesPlane(wa, wb, ba, Cross(Sub(bb, ba), bn), onWorld)) continue;
            if (LengthSq(Sub(onBody, onWorld)) >= kEdgeToleranceSq) continue;
            if (Length(Sub(onBody, ba)) < kContactTolerance || Length(Sub(onBody, bb)) < kContactTolerance)
                continue;
            AddContact(body, ScratchVertexOwners[e.a], Sub(onBody, s.position), e.normal);
        }
    }
    // Body vertices on character cylinders.
    for (int32_t c = 0; c < CharacterColliders.count; ++c) {
        CharacterCollider& col = CharacterColliders.colliders[c];
        for (uint32_t v = 0; v < mesh.vertexCount; ++v) {
            const Vec3 p = Add(s.position, positions[v]);
            if (p.y < col.base.y || p.y > col.base.y + col.axis.y) continue;
            const Vec3 flat{p.x - col.base.x, 0.0f, p.z - col.base.z};
            const float dist = Length(flat);
            if (dist <= 0.0f || std::fabs(dist - col.radius) > kContactTolerance) continue;
            const Vec3 n = Scale(flat, 1.0f / dist);
            const Vec3 onCylinder{col.base.x + n.x * col.radius, p.y, col.base.z + n.z * col.radius};
            AddContact(body, nullptr, Sub(onCylinder, s.position), n);
            MarkColliderHit(body, col);
        }
        // Body edges through the cylinder's side (at least one end outside it). The push-out
        // leaves an edge just touching the side, so the side is widened by the contact
        // tolerance as for vertices, and the contact is taken back onto the real side.
        for (uint32_t be = 0; be < mesh.edgeCount; ++be) {
            const Vec3 a = Add(s.position, positions[mesh.edges[be].a]);
            const Vec3 b = Add(s.position, positions[mesh.edges[be].b]);
            if (HorizontalDistanceSq(a, col) < col.radiusSq && HorizontalDistanceSq(b, col) < col.radiusSq) continue;
            Vec3 crossings[2];
            const int32_t count = EdgeCrossesCylinder(a, b, col, col.radius + kContactTolerance, crossings);
            for (int32_t k = 0; k < count; ++k) {
                const Vec3 flat{crossings[k].x - col.base.x, 0.0f, crossings[k].z - col.base.z};
                const float dist = Length(flat);
                if (!(dist > 0.0f)) continue;
                const Vec3 n = Scale(flat, 1.0f / dist);
                const Vec3 onCylinder{col.base.x + n.x * col.radius, crossings[k].y, col.base.z + n.z * col.radius};
                AddContact(body, nullptr, Sub(onCylinder, s.position), n);
                MarkColliderHit(body, col);
            }
        }
    }
    // Resting: enough upward contacts around the centre.
    if (body.contactCount >= kBodyContactSlots - 1) {
        body.resting = 1;
        return;
    }
    Vec3 arms[kBodyContactSlots];
    int32_t up = 0;
    for (int32_t i = 0; i < body.contactCount; ++i)
        if (body.contacts[i].normal.y > 0.01f)
            arms[up++] = {body.contacts[i].leverArm.x, 0.0f, body.contacts[i].leverArm.z};
    body.resting = up >= 3 && PointInCoplanarSet({0.0f, 0.0f, 0.0f}, arms, 0.0f, 1.0f, 0.0f, up) ? 1u : 0u;
}
