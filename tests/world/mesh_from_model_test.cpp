// Meshes from models made in code.

#include <gtest/gtest.h>

#include <memory>

#include "core/core.h"
#include "world/mesh_from_model.h"
#include "world/model_file.h"

namespace {

// Two triangles sharing a side, as a square split on its diagonal, in two objects.
struct TinyModel {
    std::unique_ptr<Model> model = std::make_unique<Model>();
    Vec3 positions[4] = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}};
    Vec3 normals[2] = {{0, 1, 0}, {0, 1, 0}};
    ModelFace faces[2] = {};
    MeshEdge edges[6] = {};
    TinyModel() {
        Model& m = *model;
        m.vertexCount = m.vertexCapacity = 4;
        m.faceCount = m.faceCapacity = 2;
        m.edgeCount = 1;
        m.objectCount = 2;
        m.positions = positions;
        m.faceNormals = normals;
        m.faces = faces;
        m.edges = edges;
        faces[0].corners[0] = 0, faces[0].corners[1] = 1, faces[0].corners[2] = 2;
        faces[1].corners[0] = 2, faces[1].corners[1] = 1, faces[1].corners[2] = 3;
        edges[0] = MeshEdge{{0, 1, 0}, 1, 2, 0, 1};
        m.vertexObjects[2] = m.vertexObjects[3] = 1;
        m.objects[1].groupWords[0] = 7;
        m.objects[1].groupWords[2] = 9;
    }
};

TEST(MeshFromModel, TakesGeometryEdgesAndGroups) {
    TinyModel tiny;
    Mesh mesh;
    MeshInit(mesh);
    MeshFromModelWithGroups(mesh, EngineMemory, *tiny.model);
    ASSERT_EQ(mesh.vertexCount, 4u);
    ASSERT_EQ(mesh.faceCount, 2u);
    ASSERT_EQ(mesh.edgeCount, 1u);
    EXPECT_EQ(mesh.faces[1].corner[0], 2u);
    EXPECT_EQ(mesh.faces[1].corner[3], 3u);
    EXPECT_EQ(mesh.faceFlags[1], 0u);
    EXPECT_EQ(mesh.edges[0].face2, 1);
    EXPECT_EQ(mesh.edgeFlags, nullptr);
    EXPECT_EQ(mesh.vertexGroups[1], 0u);
    EXPECT_EQ(mesh.vertexGroups[3], 1u);
    ASSERT_EQ(mesh.groupCount, 2u);
    EXPECT_EQ(mesh.groups[1].words[0], 7u);
    EXPECT_EQ(mesh.groups[1].words[2], 9u);

    // The collision mesh recipe: rebuild edges, then merge the square into one quad.
    MeshRebuildEdges(mesh);
    EXPECT_EQ(mesh.edgeCount, 5u);
    MeshMergeCoplanarTriangles(mesh);
    EXPECT_EQ(mesh.faceCount, 1u);
    EXPECT_TRUE(mesh.faceFlags[0] & MeshFaceQuad);

    // Building again releases what the first build allocated.
    const uint32_t inUse = MemoryInUse(EngineMemory);
    MeshFromModelWithGroups(mesh, EngineMemory, *tiny.model);
    MeshFree(mesh);
    EXPECT_LT(MemoryInUse(EngineMemory), inUse);
}

} // namespace
