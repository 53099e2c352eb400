// Models on the hardware path: the upload, the refresh of posed models and the drawing with
// the vegetation effect, on the recording device.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model_mesh_fixture.h"
#include "render/camera_transforms_local.h"
#include "render/effect_table_local.h"
#include "render/screen_overlay_local.h"
#include "render/software_models_local.h"
#include "tnl_fixture.h"

namespace {

// Each test starts with one compiled shader list with an empty body and a default camera. Both
// hardware-path switches are on, so models take the hardware path unless a test flags them for the
// processor.
class TnlModelTest : public TnlTest {
protected:
    void SetUp() override {
        TnlTest::SetUp();
        Lists({""});
        Camera = CameraRecord{};
        RenderVars.tnl = RenderVars.tnlmodels = 1;
    }
    void TearDown() override {
        // Tests move the camera and rebuild its matrices, so the camera goes back to its defaults
        // before the base teardown checks that no buffers are left alive.
        Camera = CameraRecord{};
        TnlTest::TearDown();
    }
};

TEST_F(TnlModelTest, ModelsWeldOneVertexPerCornerKeyAndSkipHiddenFaces) {
    test::MeshModel mesh = test::Octahedron(10.0f);
    mesh.faces[0].flags |= 0x1;  // two-sided: the reversed triangle too
    mesh.faces[1].flags |= 0x2;  // never drawn
    mesh.model.textureSlots[0] = 5;
    ASSERT_TRUE(UploadModelTNL(mesh.model));
    TnlModelSlot* slot = ModelTnlSlot(mesh.model);
    ASSERT_NE(slot, nullptr);
    TnlMesh& m = slot->mesh;
    // Expected counts: eight faces, less the hidden one, plus the reversed copy of the two-sided
    // one, give 8 triangles and 24 indices. Welding corners with equal keys leaves the
    // octahedron's 6 vertices.
    EXPECT_EQ(m.vertexCount, 6);
    EXPECT_EQ(m.indexCount, 24);
    ASSERT_EQ(m.groupCount, 1);
    EXPECT_EQ(m.groups[0].triangleCount, 8);
    EXPECT_EQ(m.groups[0].textures[0], 5);
    EXPECT_EQ(m.groups[0].material, 0);
    const std::vector<uint32_t> indices = test::Indices(m.streams.indices);
    // The reversed triangle follows its original directly. Its first corner is kept and the other
    // two are swapped, so (a, b, c) becomes (a, c, b).
    EXPECT_EQ(indices[3], indices[0]);
    EXPECT_EQ(indices[4], indices[2]);
    EXPECT_EQ(indices[5], indices[1]);
    EXPECT_EQ(test::Stream<uint32_t>(m.streams.colours)[3], 0xFFFFFFFFu);
    // Texture coordinates are packed as u, v pairs, so element 2 * 3 is vertex 3's u.
    // vertexOrigins maps a welded vertex back to the source corner it came from.
    const std::vector<float> uv = test::Stream<float>(m.streams.texCoords[0]);
    EXPECT_FLOAT_EQ(uv[2 * 3], mesh.uvs[m.vertexOrigins[3]].u);
    // One model, one slot; a single-object model gets static streams.
    EXPECT_EQ(gfx::Recording().Named("CreateVertexBuffer")[0]->args[1] & gfx::kUsageDynamic, 0u);
    // One model takes five registry entries. The slot test below sizes its model count from the
    // registry divided by five for the same reason.
    EXPECT_EQ(BufferRegistry.vertexBufferCount, 5);
}

// A model with two objects, flagged as posed this frame, gets dynamic streams. Its first draw
// builds and fills them with no discard lock and clears the flag. Later poses are written through
// a discard lock.
TEST_F(TnlModelTest, APosedModelIsBuiltBeforeItIsRefreshedAndRefreshedOnceAfter) {
    test::MeshModel mesh = test::Octahedron(10.0f);
    mesh.model.objectCount = 2;
    mesh.model.flags |= kModelPosedThisFrame;
    ASSERT_TRUE(DrawModelTNL(&mesh.model, 0xFF808080u, 0, 0, -100, 0, false, 0));
    const auto& calls = gfx::Recording().calls;
    // Both positions start at calls.size(), which stands for "not found".
    size_t firstCreate = calls.size(), firstDiscard = calls.size();
    for (size_t i = 0; i < calls.size(); ++i) {
        if (calls[i].name == "CreateVertexBuffer" && firstCreate == calls.size()) firstCreate = i;
        if (calls[i].name == "LockVertexBuffer" && (calls[i].args[2] & gfx::kLockDiscard) && firstDiscard == calls.size())
            firstDiscard = i;
    }
    EXPECT_LT(firstCreate, calls.size());
    EXPECT_EQ(firstDiscard, calls.size());  // the upload wrote the current pose already
    EXPECT_EQ(mesh.model.flags & kModelPosedThisFrame, 0u);
    // Two objects give dynamic usage, where the single-object model above got static streams.
    EXPECT_NE(gfx::Recording().Named("CreateVertexBuffer")[0]->args[1] & gfx::kUsageDynamic, 0u);

    mesh.positions[0] = {20, 0, 0};
    mesh.model.flags |= kModelPosedThisFrame;
    gfx::Recording().calls.clear();
    ASSERT_TRUE(DrawModelTNL(&mesh.model, 0xFF808080u, 0, 0, -100, 0, false, 0));
    const auto locks = gfx::Recording().Named("LockVertexBuffer");
    ASSERT_EQ(locks.size(), 2u);
    EXPECT_EQ(locks[0]->args[2], gfx::kLockDiscard);
    TnlMesh& m = ModelTnlSlot(mesh.model)->mesh;
    // Every welded vertex that came from source vertex 0 must carry the moved position, not the
    // one from the upload.
    const std::vector<Vec3> positions = test::Stream<Vec3>(m.streams.positions);
    for (int i = 0; i < m.vertexCount; ++i)
        if (m.vertexOrigins[i] == 0) {
            EXPECT_FLOAT_EQ(positions[size_t(i)].x, 20.0f);
        }
    EXPECT_EQ(mesh.model.flags & kModelPosedThisFrame, 0u);
}

TEST_F(TnlModelTest, ModelsDrawWithTheVegetationEffectAndTheModelColour) {
    test::MeshModel mesh = test::Octahedron(10.0f);
    Effects.floraEffect = LoadEffect("flora.fx");
    ASSERT_TRUE(EffectUsable(Effects.floraEffect));
    // Through DrawModel: a camera-space position, the hardware path in world space.
    Camera.position = {1000, 0, 0};
    CalcCameraMatrix(0.0f, 0.0f, 0.0f);
    CalcInvCameraMatrix();
    // The camera angles are zero, so the camera-space offset (0, 0, -100) adds straight onto the
    // camera at (1000, 0, 0). That gives world translation x = 1000 and z = -100, as checked
    // below.
    DrawModel(&mesh.model, Vec3{0, 0, -100}, 0x80FF0000u, 0, 0.0f, 0.0f, 0.0f, 1.0f);
    const auto draws = gfx::Recording().Named("DrawIndexedPrimitive");
    ASSERT_EQ(draws.size(), 1u);
    // In the indexed draw's arguments, the fourth is the vertex count and the sixth the primitive
    // count: the octahedron's 6 vertices and 8 triangles.
    EXPECT_EQ(draws[0]->args[3], 6u);
    EXPECT_EQ(draws[0]->args[5], 8u);
    EXPECT_STREQ(DeviceState.device->EffectTechniqueName(draws[0]->draw->effect), "flora");
    EXPECT_EQ(gfx::Recording().Count("DrawIndexedPrimitiveUP"), 0u);
    const gfx::StateBlock& st = draws[0]->draw->state;
    // Colour 0x80FF0000 is ARGB: red 0xFF gives 1.0 and alpha 0x80 gives 128/255 in constant
    // register 8.
    EXPECT_FLOAT_EQ(st.vsConstants[8][0], 1.0f);  // the model colour's red
    EXPECT_NEAR(st.vsConstants[8][3], 128.0f / 255.0f, 1e-6f);
    EXPECT_FLOAT_EQ(Transforms.modelWorldMatrix.m[12], 1000.0f);
    EXPECT_FLOAT_EQ(Transforms.modelWorldMatrix.m[14], -100.0f);
    EXPECT_EQ(gfx::Recording().Count("EndEffect"), 1u);

    // A model for the processor only stays there.
    mesh.model.flags |= 0x10000;
    // Only the calls of the second draw are counted.
    gfx::Recording().calls.clear();
    DrawModel(&mesh.model, Vec3{0, 0, -100}, 0x80FF0000u, 0, 0.0f, 0.0f, 0.0f, 1.0f);
    EXPECT_EQ(gfx::Recording().Count("DrawIndexedPrimitive"), 0u);
}

// The hardware path draws a model's mesh alone, even with the highlight, environment and fur
// settings on and faces flagged for them; a model kept on the processor (0x10000) gets its
// highlight and environment passes there. Both paths add their time to the model time.
TEST_F(TnlModelTest, TheHardwarePathDrawsTheMeshAloneWhereTheProcessorAddsThePasses) {
    test::MeshModel oct = test::Octahedron(2.0f);
    oct.Flip();
    oct.faces[0].flags |= 0x20;  // both face the camera
    oct.faces[2].flags |= 0x40;
    oct.model.flags |= 0x60;
    Camera.projScaleX = Camera.projScaleY = 32.0f;
    CalcCameraMatrix(0.0f, 0.0f, 0.0f);
    CalcInvCameraMatrix();
    RenderVars.phong = RenderVars.environmental = 1;
    struct Row {
        uint32_t extraFlags;
        int32_t fur;
        size_t meshDraws, batchDraws;  // pass 0, the highlight and the environment
    } rows[] = {{0, 1, 1, 0}, {0x10000, 0, 0, 3}};
    for (const Row& r : rows) {
        // Flags are added and never cleared, so the hardware row must come first. The second row's
        // 0x10000 would otherwise stay on.
        oct.model.flags |= r.extraFlags;
        oct.model.furTexture = r.fur ? 0 : -1;
        RenderVars.fur = r.fur;
        gfx::Recording().calls.clear();
        // Zeroed before each draw so the check below sees this draw's own time.
        FrameStepSeconds[kStepModelRender] = 0.0f;
        DrawModel(&oct.model, Vec3{0, 0, -20}, 0xFFFFFFFFu, 0, 0.0f, 0.0f, 0.0f, 1.0f);
        EXPECT_EQ(gfx::Recording().Count("DrawIndexedPrimitive"), r.meshDraws) << r.extraFlags;
        EXPECT_EQ(gfx::Recording().Count("DrawIndexedPrimitiveUP"), r.batchDraws) << r.extraFlags;
        // Whatever texture override a pass sets, it is back to -1 when the draw returns.
        EXPECT_EQ(TextureOverrideObject, -1);
        EXPECT_GT(FrameStepSeconds[kStepModelRender], 0.0f) << r.extraFlags;
    }
    // TnlTest's teardown does not reset these settings or the model time, so the test restores
    // them itself.
    RenderVars.phong = RenderVars.environmental = RenderVars.fur = 0;
    FrameStepSeconds[kStepModelRender] = 0.0f;
}

// With every face hidden there are no vertices. Each draw fails, but the error log gets the
// message only once.
TEST_F(TnlModelTest, AModelWithoutFacesIsUnloadableAndReleaseFreesItsTable) {
    test::MeshModel empty = test::Octahedron();
    for (ModelFace& f : empty.faces) f.flags |= 0x2;
    EXPECT_FALSE(DrawModelTNL(&empty.model, 0xFF808080u, 0, 0, 0, 0, false, 0));
    EXPECT_FALSE(DrawModelTNL(&empty.model, 0xFF808080u, 0, 0, 0, 0, false, 0));
    const std::string errors = Errors();
    EXPECT_NE(errors.find("TNL: Found unloadable model (vcnt = 0)"), std::string::npos);
    // The first and last "TNL:" are at the same position only when the message appears exactly
    // once.
    EXPECT_EQ(errors.find("TNL:"), errors.rfind("TNL:"));

    test::MeshModel mesh = test::Octahedron();
    const uint32_t before = MemoryInUse(EngineMemory);
    // With the seventh argument true, the draw turns culling off.
    ASSERT_TRUE(DrawModelTNL(&mesh.model, 0xFF808080u, 0, 0, 0, 0, true, 0));
    EXPECT_EQ(gfx::Recording().Named("DrawIndexedPrimitive").back()->draw->state.render[gfx::kRsCullMode],
              gfx::kCullNone);
    EXPECT_GT(MemoryInUse(EngineMemory), before);
    // Releasing the buffers gives back all the engine memory the slot took and drops the slot. The
    // next draw builds it again.
    ReleaseBuffers();
    EXPECT_EQ(MemoryInUse(EngineMemory), before);
    EXPECT_EQ(ModelTnlSlot(mesh.model), nullptr);
    ASSERT_TRUE(DrawModelTNL(&mesh.model, 0xFF808080u, 0, 0, 0, 0, false, 0));  // built again
}

} // namespace

namespace {

TEST_F(TnlModelTest, SlotsGoToTheModelUsedLongestAgoAndNeverToAStranger) {
    // More models than the buffer registries hold: the oldest give their slots up.
    const int count = kMaxRegisteredBuffers / 5 + 2;
    std::vector<test::MeshModel> models;
    models.reserve(size_t(count));
    for (int i = 0; i < count; ++i) models.push_back(test::Octahedron(float(i + 1)));
    for (test::MeshModel& m : models) ASSERT_TRUE(DrawModelTNL(&m.model, 0xFF808080u, 0, 0, 0, 0, false, 0));
    EXPECT_EQ(ModelTnlSlot(models[0].model), nullptr);
    EXPECT_EQ(ModelTnlSlot(models[1].model), nullptr);
    EXPECT_NE(ModelTnlSlot(models[size_t(count - 1)].model), nullptr);
    EXPECT_LE(BufferRegistry.vertexBufferCount, kMaxRegisteredBuffers);
    // Drawing models[0] again needs a slot. The one taken is models[2]'s, now the least recently
    // drawn.
    ASSERT_TRUE(DrawModelTNL(&models[0].model, 0xFF808080u, 0, 0, 0, 0, false, 0));
    EXPECT_EQ(ModelTnlSlot(models[2].model), nullptr);

    // A model record whose arrays changed under it (a new model where an old one stood) is not
    // the slot's model.
    test::MeshModel& other = models[size_t(count - 1)];
    // Adding a face and rebinding points the model record at different arrays. The lookup then no
    // longer treats the slot as this model's.
    other.faces.push_back(other.faces[0]);
    other.Bind();
    EXPECT_EQ(ModelTnlSlot(other.model), nullptr);
}

} // namespace
