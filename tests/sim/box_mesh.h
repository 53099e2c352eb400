// A closed box mesh for the simulation tests: the physics bodies and the walls of the sight
// lines; and the physics world's one set-up for every test that traces or steps bodies.
#pragma once

#include "core/core.h"
#include "sim/physics_local.h"
#include "sim/sim.h"

namespace test {

// Sets the physics world up once for the whole test program.
inline void EnsurePhysics() {
    static bool initialised = false;
    if (!initialised) {
        InitPhysics(EngineMemory);
        initialised = true;
    }
}

// A closed box mesh with half sizes (hx, hy, hz), quads facing outward.
struct BoxMesh {
    Mesh mesh;
    explicit BoxMesh(float hx, float hy, float hz) {
        MeshInit(mesh);
        mesh.vertexCount = 8;
        mesh.faceCount = 6;
        mesh.edgeCount = 24;
        MeshAlloc(mesh, EngineMemory, MeshAllocBasic);
        MeshClearCounts(mesh);
        for (int i = 0; i < 8; ++i)
            MeshAddVertex(mesh, {(i & 1) ? hx : -hx, (i & 2) ? hy : -hy, (i & 4) ? hz : -hz});
        const uint32_t quads[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1},
                                      {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
        for (const auto& q : quads) {
            const Vec3 a = mesh.positions[q[0]], b = mesh.positions[q[1]], c = mesh.positions[q[2]];
            const Vec3 n = phys::Cross(phys::Sub(c, a), phys::Sub(b, a));
            const Vec3 centre = phys::Scale(phys::Add(a, c), 0.5f);
            const uint32_t f = phys::Dot(n, centre) > 0.0f ? MeshAddFace(mesh, q[0], q[1], q[2], q[3])
                                                           : MeshAddFace(mesh, q[3], q[2], q[1], q[0]);
            mesh.faceFlags[f] = MeshFaceQuad;
        }
        MeshCalcFaceNormals(mesh);
        MeshBuildEdges(mesh);
    }
    ~BoxMesh() { MeshFree(mesh); }
};

// A body of `mesh` at (x, y, z): a solid cube of half size 32 units (0.25 in lever-arm units)
// of the given mass, elasticity 0.2 and friction 0.5.
inline BodyDescription CubeBody(const Mesh& mesh, float x, float y, float z, float mass = 10.0f) {
    BodyDescription d{};
    d.position = {x, y, z};
    d.mass = mass;
    d.elasticity = 0.2f;
    d.friction = 0.5f;
    const float i = mass / 3.0f * (0.0625f + 0.0625f);
    d.inertia = Mat3{{i, 0, 0, 0, i, 0, 0, 0, i}};
    d.mesh = &mesh;
    return d;
}

}  // namespace test
