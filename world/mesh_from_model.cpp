/*
 * Copies a loaded Model's geometry into a core Mesh, either on its own or followed by its groups
 * and the object index of each vertex. Counts are clamped to the model's array capacities, so only
 * the model's filled arrays are read.
 */
#include "world/mesh_from_model.h"

#include <cstring>

#include "core/core.h"
#include "world/model_file.h"

namespace {

uint32_t Smaller(uint32_t a, uint32_t b) { return a < b ? a : b; }

} // namespace

void MeshFromModel(Mesh& mesh, MemoryStats& stats, const Model& model) {
    // Counts past the model's own arrays are never read.
    const uint32_t v = Smaller(model.vertexCount, Smaller(model.vertexCapacity, kMaxModelVertices));
    const uint32_t f = Smaller(model.faceCount, model.faceCapacity);
    const uint32_t e = Smaller(model.edgeCount, model.faceCapacity * 3);
    MeshRenewGeometry(mesh, stats, v, f, e);
    if (v && model.positions) std::memcpy(mesh.positions, model.positions, size_t(v) * sizeof(Vec3));
    if (f && model.faceNormals) {
        std::memcpy(mesh.faceNormals, model.faceNormals, size_t(f) * sizeof(Vec3));
    }
    for (uint32_t i = 0; i < f && model.faces; ++i) {
        const uint16_t* c = model.faces[i].corners;
        // Mesh faces have four corners; a model triangle repeats its third corner.
        mesh.faces[i] = MeshFace{{c[0], c[1], c[2], c[2]}};
        mesh.faceFlags[i] = 0;
    }
    if (e && model.edges) std::memcpy(mesh.edges, model.edges, size_t(e) * sizeof(MeshEdge));
}

void MeshFromModelWithGroups(Mesh& mesh, MemoryStats& stats, const Model& model) {
    MeshFree(mesh);
    MeshFromModel(mesh, stats, model);
    mesh.groupCount = Smaller(model.objectCount, kMaxModelObjects);
    MeshAlloc(mesh, stats, MeshAllocGroups | MeshAllocFaceVec4 | MeshAllocVertexGroups);
    // The per-vertex object index of the model becomes the mesh's vertex group.
    for (uint32_t v = 0; v < mesh.vertexCount; ++v) mesh.vertexGroups[v] = model.vertexObjects[v];
    for (uint32_t g = 0; g < mesh.groupCount; ++g) {
        std::memcpy(mesh.groups[g].words, model.objects[g].groupWords, sizeof(mesh.groups[g].words));
    }
}
