// What the physics topics share inside the simulation: small vector helpers, the step's work
// buffers and its view of the world around the stepped body.
#pragma once

#include <cmath>
#include <cstdint>

#include "core/core.h"
#include "sim/physics_world.h"

namespace phys {

using vec3::Add;
using vec3::Cross;
using vec3::Dot;
using vec3::Length;
using vec3::Scale;
using vec3::Sub;
// M·v and Mᵀ·v, the same sums in the same order as the core's out-of-line forms, inline: the
// step turns every vertex, edge and face normal of a body several times a frame.
inline Vec3 Mul(const Mat3& m, const Vec3& v) {
    const float* e = m.m;
    return {e[0] * v.x + e[1] * v.y + e[2] * v.z, e[3] * v.x + e[4] * v.y + e[5] * v.z,
            e[6] * v.x + e[7] * v.y + e[8] * v.z};
}
inline Vec3 MulT(const Mat3& m, const Vec3& v) {
    const float* e = m.m;
    return {e[0] * v.x + e[3] * v.y + e[6] * v.z, e[1] * v.x + e[4] * v.y + e[7] * v.z,
            e[2] * v.x + e[5] * v.y + e[8] * v.z};
}
inline float LengthSq(const Vec3& a) { return Dot(a, a); }
inline bool Finite(const Vec3& a) {
    return std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z);
}
// R * I^-1 * R^T
Mat3 WorldInverseInertia(const Mat3& r, const Mat3& inverseInertia);

// The shape in the world frame of each state slot, rotated but not moved: vertex positions,
// vertex normals, edge normals, face normals (one array each per slot).
enum FrameArray { kFramePositions, kFrameVertexNormals, kFrameEdgeNormals, kFrameFaceNormals,
                  kFrameSpare, kFrameArrays };
extern Vec3* ShapeFrameBuffers[kFrameArrays][2];
// The world surfaces around the stepped body, each with its own vertices, and per face and per
// vertex the body it belongs to (null for static geometry).
extern Mesh PhysicsScratchMesh;
// The room of the scratch mesh's edge arrays, measured once when they are made: the mesh's
// edges are rebuilt for every stepped body.
extern uint32_t ScratchEdgeRoom;
extern PhysicsBody** ScratchFaceOwners;
extern PhysicsBody** ScratchVertexOwners;
extern MemoryStats* PhysicsMemory;

// The characters as the step sees them: taken when the step was requested.
struct ColliderInput {
    int32_t character;
    Vec3 position;
    float radius;
    float height;
};
struct ColliderInputTable {
    ColliderInput inputs[kMaxCharacterColliders * 8];
    int32_t count;
};
extern ColliderInputTable StepColliderInputs;

// Rotates the shape's arrays selected by mask (1 positions, 2 vertex normals, 4 edge normals,
// 8 face normals) into the slot's frame buffers.
void TransformShape(PhysicsBody& body, int32_t slot, uint32_t mask);
// Clamps dt to the first impact of the shape's vertex groups, then of its vertices.
void ClampStepToGroupImpact(PhysicsBody& body, float& dt);
void ClampStepToVertexImpact(PhysicsBody& body, float& dt);
// Frees the body's shape (mesh, children, block).
void FreeBodyShape(PhysicsBody& body);
// Body index of a pointer into the world.
inline int32_t BodyIndex(const PhysicsBody* body) {
    return body ? static_cast<int32_t>(body - PhysicsWorldInstance.bodies) : -1;
}
// Whether the stepped body may collide with body number `other` (the stacking rule of clip
// gathering), while the step keeps its table (StepBodyReach): from the packed entry, reading
// the other body's record only when its being asleep decides.
bool BodiesCollideByReach(const PhysicsBody& stepped, int32_t steppedIndex, int32_t other);

// Each body's position as the step last left it and its shape's gather bound, packed so that
// the gathering's scan over the bodies stays in cache.
// StepPhysicsWorld fills it before the first body and refreshes a body's entry after its step.
struct BodyReach {
    Vec3 position;
    float bound;
    // The flags that no step changes (kBodyFromEffect, kBodyInactive) and kHasShape.
    uint32_t fixedFlags;
};
constexpr uint32_t kReachHasShape = 0x80000000u;
extern BodyReach StepBodyReach[kMaxBodies];
// Counts the changes to the set of bodies (added, removed, moved to another slot), after which
// what the step keeps of each body between steps is laid out anew.
extern int64_t BodySetGeneration;
// BodyShape::gatherBound of a shape's mesh.
float ShapeGatherBound(const Mesh& mesh);
// Fills the table for bodies 0..count-1 and files them in the gathering's grid; until the
// release, TransformShape skips arrays it already turned for the same body and orientation.
void PrepareBodyReach(int32_t count);
// Body `index` moved in its step: its entry and its grid cell follow.
void RefreshBodyReach(int32_t index);
// After the step's last body: the table is no longer kept.
void ReleaseBodyReach();

}  // namespace phys
