/*
 * Each test builds a model file in memory with the kdata writer, writes it into the test folder
 * and loads it into a ModelSet with LoadModelFile. It then checks the fields read from the file
 * and the values worked out after loading: bounding radius, shared edges, normals and welded
 * texture coordinates. Other tests cover clamping of the file's scale, counts that overrun their
 * arrays, the halts for damaged or missing files and the .3DF name rule. The fixture's TearDown
 * zeroes every loaded model's useCount before releasing the set, because ReleaseModel halts on a
 * model still in use.
 */
#include <cmath>
#include <cstring>
#include <limits>

#include "tools/kdata/image_writer.h"
#include "tools/kdata/model_writer.h"
#include "world_test_support.h"
#include "world/model_file_local.h"

namespace {

using test::ResourceTest;

// A unit quad of two triangles sharing the side 0-2 in opposite directions.
kdata::ModelObjectDesc Quad() {
    // Face 0 is 0-1-2 and face 1 is 2-3-0, so the two triangles meet on the side 0-2. Each face's
    // texture coordinates are eight floats. The corners that share a vertex (vertex 2 at (1, 1)
    // and vertex 0 at (0, 0)) carry equal values, which the weld tests depend on.
    kdata::ModelObjectDesc o;
    o.positions = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}};
    o.faces = {{0, 1, 2}, {2, 3, 0}};
    o.uvs1 = {{0, 0, 1, 0, 1, 1, 0, 0}, {1, 1, 0, 1, 0, 0, 0, 0}};
    return o;
}

class ModelFileTest : public ResourceTest {
protected:
    ModelSet set_{};
    // Loaded models may still be marked in use, and ReleaseModel halts on any model with a nonzero
    // useCount. Clearing the counts first lets ReleaseModelSet free the whole set.
    void TearDown() override {
        for (Model* m : set_.models)
            if (m) m->useCount = 0;
        ReleaseModelSet(set_);
        ResourceTest::TearDown();
    }
    // The file is written under a forward-slash path but loaded by its backslash name, so the load
    // also goes through the loader's handling of backslash data paths.
    void Load(const kdata::ModelFileDesc& desc) {
        dir_.Write("data/models/m.cmf", kdata::ModelFile(desc));
        LoadModelFile(set_, "data\\models\\m.cmf");
    }
};

TEST_F(ModelFileTest, RoundTripOfEveryField) {
    dir_.Write("data/textures/skin.tga", kdata::TgaFile16(2, 2, 0, {1, 2, 3, 4}));
    kdata::ModelFileDesc desc;
    desc.scale = 2.5f;
    for (uint32_t i = 0; i < 11; ++i) desc.headerWords[i] = 100 + i;
    desc.textures = {"textures\\skin.tga", "textures\\bigfur_coat.tga"};
    desc.extraChunk = {1, 2, 3};
    kdata::ModelObjectDesc a = Quad();
    a.faceFlags = {0x10, 0x3};
    a.faceFlagsHigh = {0xABCD, 0};
    a.faceTags = {7, 9};
    a.faceTextures = {0, 1};
    a.uvs2 = {{1, 2, 3, 4, 5, 6, 7, 8}, {}};
    a.objectNames = {"Body", "Arm"};
    a.objectGroups = {{{1, 2, 3}}, {{4, 5, 6}}};
    a.objectWords = {11, 12};
    a.vertexObjects = {0x101, 1, 0, 200};  // low bytes 1, 1, 0, 200 (beyond the objects)
    kdata::ModelObjectDesc b = Quad();
    b.positions[2] = {3, 4, 0};
    b.faceFlags = {0x20, 0x41};  // a highlight face and an environment face
    desc.objects = {a, b};
    Load(desc);

    ASSERT_EQ(set_.modelCount, 2u);
    EXPECT_EQ(set_.scale, 2.5f);
    const Model& m = *set_.models[0];
    EXPECT_EQ(m.faceCount, 2u);
    EXPECT_EQ(m.vertexCount, 4u);
    EXPECT_EQ(m.activeFaceCount, 2u);
    EXPECT_EQ(m.textureCount, 2u);
    // With header words 100 to 110, param1 comes from word 7 (107) and param4 from word 10 (110).
    EXPECT_EQ(m.param1, 107u);
    EXPECT_EQ(m.param4, 110u);
    EXPECT_EQ(m.furTexture, 1);
    EXPECT_EQ(m.textureFaceCounts[0], 1u);
    EXPECT_EQ(m.textureFaceCounts[1], 1u);
    EXPECT_GT(m.textureSlots[0], 0u);
    EXPECT_EQ(std::string(ExtTextures[m.textureSlots[0]].name), "data\\textures\\skin.tga");
    EXPECT_EQ(ExtTextures[m.textureSlots[0]].image.width, 2);
    EXPECT_GT(m.textureSlots[1], m.textureSlots[0]);
    // The high flag word fills the upper 16 bits: 0xABCD << 16 | 0x10 gives 0xABCD0010.
    EXPECT_EQ(m.faces[0].flags, 0xABCD0010u);
    EXPECT_EQ(m.faces[1].flags, 3u);
    EXPECT_EQ(m.faces[0].tag, 7);
    EXPECT_EQ(m.markedFaceCount, 1u);
    EXPECT_EQ(m.faces[1].corners[1], 3);
    // The file scale of 2.5 goes to set_.scale and does not change positions: vertex 2 keeps x =
    // 1. Rest positions keep their loaded values too.
    EXPECT_EQ(m.positions[2].x, 1.0f);
    EXPECT_EQ(m.restPositions[2].z, 1.0f);
    // Texture coordinates become (u, v) pairs.
    EXPECT_EQ(m.faceUvs1[2], 1.0f);
    EXPECT_EQ(m.faceUvs1[3], 0.0f);
    EXPECT_EQ(m.faceUvs2[0], 1.0f);
    EXPECT_EQ(m.faceUvs2[1], 2.0f);
    EXPECT_EQ(m.objectCount, 2u);
    EXPECT_STREQ(m.restObjects[1].name, "Arm");
    EXPECT_EQ(m.objects[1].groupWords[2], 6u);
    EXPECT_EQ(m.objects[1].objectWord, 12);
    // A vertex's object is the low byte of its entry (0x101 gives 1). The first vertex with low
    // byte 0 is vertex 2, and the first with low byte 1 is vertex 0.
    EXPECT_EQ(m.objectFirstVertex[0], 2u);
    EXPECT_EQ(m.objectFirstVertex[1], 0u);
    EXPECT_EQ(m.renderHandle, -1);
    // Geometry derived after loading.
    EXPECT_FLOAT_EQ(m.radiusSq, 2.0f);
    EXPECT_FLOAT_EQ(set_.models[1]->radius, 5.0f);
    // The model flags say which extra passes its faces ask for; the passes start at their
    // default strengths.
    EXPECT_EQ(m.flags, 0u);
    EXPECT_EQ(set_.models[1]->flags, 0x60u);
    EXPECT_EQ(set_.models[1]->specularLevel, kDefaultSpecularLevel);
    EXPECT_EQ(set_.models[1]->environmentLevel, kDefaultEnvironmentLevel);
    EXPECT_EQ(set_.models[1]->furShellFactor, 0.0f);
    // Two triangles give 3 + 3 sides. The side 0-2 of face 0 and 2-0 of face 1 make one edge, so
    // there are 5. An edge with only one face has face2 = -1.
    EXPECT_EQ(m.edgeCount, 5u);  // the shared side 0-2 / 2-0 is one edge
    EXPECT_EQ(m.faces[1].edges[2], m.faces[0].edges[2]);
    EXPECT_EQ(m.edges[m.faces[0].edges[2]].face2, 1);
    EXPECT_EQ(m.edges[m.faces[0].edges[0]].face2, -1);
    EXPECT_NEAR(std::fabs(m.faceNormals[0].y), 1.0f, 1e-6f);
    EXPECT_NEAR(std::fabs(m.vertexNormals[1].y), 1.0f, 1e-6f);
    // There are six corners. Vertex 2 has (1, 1) and vertex 0 has (0, 0) in both faces, so those
    // corners share entries and 6 - 2 = 4 remain.
    EXPECT_EQ(m.uvCount, 4u);  // corners of the shared vertices weld
    EXPECT_EQ(m.faces[1].uvIndex[0], m.faces[0].uvIndex[2]);

    // FindModelObject lowers the passed name in place ("ARM" becomes "arm") and returns the index
    // of the matching object, or -1 when no object matches.
    char name[] = "ARM";
    EXPECT_EQ(FindModelObject(*set_.models[0], name), 1);
    EXPECT_STREQ(name, "arm");
    char other[] = "leg";
    EXPECT_EQ(FindModelObject(*set_.models[0], other), -1);
}

// Scales from 0.01 to 16 are kept as given. Zero, 16.5, NaN and negative values all become 1.
TEST_F(ModelFileTest, ScaleTexturesEdgesAndWelds) {
    struct ScaleCase {
        float file, scale;
    } scales[] = {{0, 1}, {2.5f, 2.5f}, {0.01f, 0.01f}, {16, 16}, {16.5f, 1},
                  {std::numeric_limits<float>::quiet_NaN(), 1}, {-3, 1}};
    for (const ScaleCase& c : scales) {
        kdata::ModelFileDesc desc;
        desc.scale = c.file;
        desc.objects = {Quad()};
        Load(desc);
        EXPECT_EQ(set_.scale, c.scale) << c.file;
    }
    // No texture count chunk: one texture holding every face.
    EXPECT_EQ(set_.models[0]->textureCount, 1u);
    EXPECT_EQ(set_.models[0]->textureFaceCounts[0], 2u);

    // The same side in the same direction twice gives two edges; a degenerate side edge 0.
    kdata::ModelFileDesc desc;
    kdata::ModelObjectDesc o = Quad();
    // The first two faces both run 0 to 1, so that side becomes two edges: six edges from these
    // faces. Face 2's side 0-0 gets edge 0 and it adds one more edge, giving 7.
    o.faces = {{0, 1, 2}, {0, 1, 3}, {0, 0, 3}};
    // Weld: (0.5, 0.5) and (0.5002, 0.5001) on vertex 0 are one entry, on vertex 3 a new one.
    o.uvs1 = {{0.5f, 0.5f, 0, 0, 0, 0, 0, 0}, {0.5002f, 0.5001f, 0, 0, 0.5f, 0.5f, 0, 0},
              {0.5f, 0.5f, 0.6f, 0.5f, 0.5002f, 0.5001f, 0, 0}};
    desc.objects = {o};
    Load(desc);
    const Model& m = *set_.models[0];
    EXPECT_EQ(m.edgeCount, 7u);
    EXPECT_NE(m.faces[0].edges[0], m.faces[1].edges[0]);
    EXPECT_EQ(m.faces[2].edges[0], 0);
    EXPECT_EQ(m.faces[1].uvIndex[0], m.faces[0].uvIndex[0]);
    EXPECT_EQ(m.faces[2].uvIndex[0], m.faces[0].uvIndex[0]);
    EXPECT_EQ(m.faces[2].uvIndex[2], m.faces[1].uvIndex[2]);
    EXPECT_NE(m.faces[2].uvIndex[1], m.faces[0].uvIndex[0]);  // vertex 0 with another u

    // The face table rebuilt from the welded coordinates: corners 0, 1, 2, 2.
    Model& mm = *set_.models[0];
    FreeCounted(mm.faceUvs1);
    mm.faceUvs1 = nullptr;
    BuildFaceUvTable(mm);
    EXPECT_EQ(mm.faceUvs1[2 * 8 + 2], 0.6f);
    EXPECT_EQ(mm.faceUvs1[2 * 8 + 6], mm.faceUvs1[2 * 8 + 4]);
}

TEST_F(ModelFileTest, LyingCountsAndOversizedChunksStayInsideTheArrays) {
    kdata::ModelFileDesc desc;
    kdata::ModelObjectDesc o = Quad();
    // The counts come after the face data, so the arrays are sized for zero. The 5000s must not be
    // used to fill them, and both counts end at zero.
    o.countsAfterFaces = true;  // the arrays are allocated for 0 faces and 0 vertices
    o.faceCount = 5000;
    o.vertexCount = 5000;
    desc.objects = {o};
    Load(desc);
    EXPECT_EQ(set_.models[0]->faceCount, 0u);
    EXPECT_EQ(set_.models[0]->vertexCount, 0u);

    // Arrays larger than their room are read in part and the rest skipped.
    o = Quad();
    o.faceFlags = {1, 2, 3, 4, 5, 6};
    o.vertexObjects = {0, 0, 0, 0, 0, 0, 0, 0, 0};
    o.objectNames = {"a"};
    o.objectGroups = {{{1, 1, 1}}, {{2, 2, 2}}, {{3, 3, 3}}};
    desc.objects = {o, Quad()};
    Load(desc);
    ASSERT_EQ(set_.modelCount, 2u);
    EXPECT_EQ(set_.models[0]->faces[1].flags, 2u);
    EXPECT_EQ(set_.models[0]->objects[1].groupWords[0], 0u);
    EXPECT_EQ(set_.models[1]->faceCount, 2u);

    // A file that does not start with the "UBFC" chunk gives an empty set.
    dir_.Write("data/models/m.cmf", std::string("not a model file at all"));
    LoadModelFile(set_, "data\\models\\m.cmf");
    EXPECT_EQ(set_.modelCount, 0u);
    EXPECT_EQ(set_.models[0], nullptr);
    EXPECT_EQ(dir_.Read("errors.log"), "");
}

TEST_F(ModelFileTest, DamagedFilesHalt) {
    auto withObject = [](const kdata::ModelObjectDesc& o) {
        kdata::ModelFileDesc desc;
        desc.objects = {o};
        return desc;
    };
    // Corner 4 is out of range for a model with four vertices.
    kdata::ModelObjectDesc badCorner = Quad();
    badCorner.faces[1] = {2, 4, 0};
    // Face texture indices must be within the texture count and sorted. Eight and nine with no
    // textures fail on the first face or on a later face.
    kdata::ModelObjectDesc firstTexture = Quad();
    firstTexture.faceTextures = {8, 8};
    kdata::ModelObjectDesc laterTexture = Quad();
    laterTexture.faceTextures = {0, 9};
    kdata::ModelObjectDesc tooManyObjects = Quad();
    tooManyObjects.objectCount = 96;
    kdata::ModelObjectDesc tooManyVertices = Quad();
    tooManyVertices.vertexCount = kMaxModelVertices + 1;
    kdata::ModelFileDesc fiveObjects;
    fiveObjects.objects = {Quad(), Quad(), Quad(), Quad(), Quad()};
    kdata::ModelFileDesc nineTextures;
    nineTextures.textures = std::vector<std::string>(9, "t.tga");

    struct Case {
        kdata::ModelFileDesc desc;
        const char* halt;
    } cases[] = {
        {withObject(badCorner), "Model file damaged: data\\models\\m.cmf"},
        {withObject(firstTexture), "Too many textures or faces not sorted"},
        {withObject(laterTexture), "Too many textures or faces not sorted"},
        {withObject(tooManyObjects), "Model file damaged: data\\models\\m.cmf"},
        {withObject(tooManyVertices), "Model file damaged: data\\models\\m.cmf"},
        {fiveObjects, "Model file damaged: data\\models\\m.cmf"},
        {nineTextures, "Model file damaged: data\\models\\m.cmf"},
    };
    // After each halt the set is released so that the next case starts empty.
    for (const Case& c : cases) {
        EXPECT_HALT(Load(c.desc), c.halt);
        ReleaseModelSet(set_);
    }
    // A file cut inside a chunk.
    std::vector<uint8_t> bytes = kdata::ModelFile(withObject(Quad()));
    // Dropping the last 30 bytes cuts the file inside a chunk.
    bytes.resize(bytes.size() - 30);
    dir_.Write("data/models/cut.cmf", bytes);
    EXPECT_HALT(LoadModelFile(set_, "data\\models\\cut.cmf"), "Model file damaged: data\\models\\cut.cmf");
    ReleaseModelSet(set_);
    EXPECT_HALT(LoadModelFile(set_, "data\\models\\none.cmf"), "Error opening file: data\\models\\none.cmf");

    Load(withObject(Quad()));
    // With the use count at 1, ReleaseModel halts. The count is reset so that TearDown can free
    // the model.
    set_.models[0]->useCount = 1;
    EXPECT_HALT(ReleaseModel(set_.models[0]), "DEBUG: Error releasing model!");
    set_.models[0]->useCount = 0;
}

// A name ending in .3DF, in any letter case and with or without the data\models folder, loads the
// .cmf file of the same base name from data\models.
TEST_F(ModelFileTest, CapitalThreeDfNamesReadTheCmfFile) {
    kdata::ModelFileDesc desc;
    desc.objects = {Quad()};
    dir_.Write("data/models/crate.cmf", kdata::ModelFile(desc));
    LoadModel(set_, "DATA\\MODELS\\CRATE.3DF");
    EXPECT_EQ(set_.modelCount, 1u);
    ReleaseModelSet(set_);
    LoadModel(set_, "crate.3df");
    EXPECT_EQ(set_.modelCount, 1u);
}

} // namespace
