// The hardware-path drawing by material: stage recording, stage kinds, the light variant
// ladder and the group drawer, on the recording device.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "render/mirrors_local.h"
#include "tnl_fixture.h"

namespace {

using test::AddFace;
using test::TnlPieceStore;

uint32_t StageState(uint32_t stage, uint32_t state) { return DeviceState.device->GetTextureStageState(stage, state); }

TEST_F(TnlTest, StageRecordingFollowsTheLightmapRule) {
    struct Step {
        char op;  // 't' texture, 'k' kind, 'n' next stage
        int32_t value;
    };
    struct Case {
        bool lightmap;
        std::vector<Step> steps;
        int32_t stage;
        std::vector<int32_t> kinds;
        std::vector<int32_t> textures;
    } cases[] = {
        {false, {{'t', 7}, {'n', 0}, {'t', 8}, {'k', 1149}, {'n', 0}}, 2, {1148, 1149}, {7, 8}},
        {true, {{'k', 1151}, {'t', 7}, {'n', 0}, {'t', 8}, {'k', 1149}, {'n', 0}}, 3, {1156, 1157, 1149}, {-1, 7, 8}},
        {false, {{'k', 1152}, {'k', 1150}, {'n', 0}}, 1, {1152, 1150}, {}},
    };
    for (const Case& c : cases) {
        ResetStageKinds(c.lightmap);
        TnlStages.lightmapFirst = c.lightmap;
        for (const Step& s : c.steps) {
            if (s.op == 't') SetStageTexture(s.value);
            if (s.op == 'k') SetStageKind(s.value);
            if (s.op == 'n') NextStage();
        }
        EXPECT_EQ(TnlStages.currentStage, c.stage);
        EXPECT_EQ(std::vector<int32_t>(TnlStages.kinds, TnlStages.kinds + TnlStages.kindCount), c.kinds);
        EXPECT_EQ(std::vector<int32_t>(TnlStages.textures, TnlStages.textures + TnlStages.textureCount), c.textures);
        EXPECT_EQ(TnlStages.texCoordSets[5], c.lightmap ? 1 : 0);
    }
    // Nothing is recorded from the stage "r.maxfxstages" names.
    RenderVars.maxfxstages = 1;
    ResetStageKinds(false);
    TnlStages.lightmapFirst = 0;
    SetStageTexture(3);
    NextStage();
    SetStageTexture(4);
    SetStageKind(1150);
    NextStage();
    EXPECT_EQ(TnlStages.currentStage, 1);
    EXPECT_EQ(TnlStages.textureCount, 1);
    EXPECT_EQ(TnlStages.kindCount, 1);
}

TEST_F(TnlTest, StageKindsSetTheirStatesAndAdvanceOnlyWhenTheyUseAStage) {
    struct Case {
        int32_t kind;
        int32_t stage;
        int32_t next;
        uint32_t colourOp, arg1, arg2, alphaOp;
    } cases[] = {
        {1148, 0, 1, gfx::kTopModulate2x, gfx::kTaDiffuse, gfx::kTaTexture, gfx::kTopModulate},
        {1148, 1, 2, gfx::kTopBlendTextureAlpha, gfx::kTaTexture, gfx::kTaCurrent, gfx::kTopSelectArg1},
        {1149, 2, 3, gfx::kTopAdd, gfx::kTaCurrent, gfx::kTaTexture, gfx::kTopSelectArg1},
        {1150, 1, 2, gfx::kTopModulate, gfx::kTaCurrent, gfx::kTaTexture, gfx::kTopSelectArg1},
        {1151, 1, 2, gfx::kTopModulate2x, gfx::kTaCurrent, gfx::kTaTexture, gfx::kTopModulate},
        {1155, 3, 3, gfx::kTopDisable, 0, 0, gfx::kTopDisable},
        {1156, 0, 1, gfx::kTopAddSigned, gfx::kTaCurrent, gfx::kTaTexture, gfx::kTopSelectArg1},
        {1157, 1, 2, gfx::kTopModulate2x, gfx::kTaTexture, gfx::kTaCurrent, gfx::kTopModulate},
        {1158, 2, 3, gfx::kTopBlendFactorAlpha, gfx::kTaTexture, gfx::kTaCurrent, gfx::kTopSelectArg1},
    };
    for (const Case& c : cases) {
        const uint32_t s = uint32_t(c.stage);
        EXPECT_EQ(SetupTextureStage(c.kind, c.stage), c.next) << c.kind;
        EXPECT_EQ(StageState(s, gfx::kTssColorOp), c.colourOp) << c.kind;
        if (c.arg1 || c.arg2) {
            EXPECT_EQ(StageState(s, gfx::kTssColorArg1), c.arg1) << c.kind;
            EXPECT_EQ(StageState(s, gfx::kTssColorArg2), c.arg2) << c.kind;
            EXPECT_EQ(StageState(s, gfx::kTssTexCoordIndex), s) << c.kind;
        }
        EXPECT_EQ(StageState(s, gfx::kTssAlphaOp), c.alphaOp) << c.kind;
    }
    // A light map is clamped; "blend_add" on stage 0 blends by the source colour instead.
    SetupTextureStage(1156, 0);
    EXPECT_EQ(DeviceState.device->GetSamplerState(0, gfx::kSampAddressU), gfx::kAddressClamp);
    SetupTextureStage(1149, 0);
    EXPECT_EQ(DeviceState.device->GetRenderState(gfx::kRsDestBlend), gfx::kBlendSrcColor);
    EXPECT_EQ(DeviceState.device->GetRenderState(gfx::kRsAlphaTestEnable), 0u);
    // "blend_none" and "blend_add1" use no stage and set nothing.
    gfx::Recording().calls.clear();
    EXPECT_EQ(SetupTextureStage(1152, 1), 1);
    EXPECT_EQ(SetupTextureStage(1153, 1), 1);
    EXPECT_TRUE(gfx::Recording().calls.empty());
}

TEST_F(TnlTest, LightVariantsClimbWithTheCountAndManyLightsKeepTheFirstSixteen) {
    const int counts[][2] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 3},  {5, 4},  {8, 4},
                             {9, 5}, {16, 5}, {17, 5}, {32, 5}};
    for (const auto& c : counts) EXPECT_EQ(LightVariantForCount(c[0]), c[1]) << c[0];

    Sector& s = Sectors[0];
    s.origin = {1000, 0, 0};
    s.box = {-100, 100, 0, 50, -10, 10};
    DynamicLights.count = 40;
    for (int i = 0; i < 40; ++i) {
        DynamicLights.lights[i] = DynamicLight{};
        DynamicLights.lights[i].position = {1000.0f + float(i), 25.0f, 0.0f};
        DynamicLights.lights[i].radius = 100.0f;
    }
    DynamicLights.lights[0].position = {900, 50, 10};   // on the box's corner: inside
    DynamicLights.lights[1].position = {1101, 0, 0};    // just outside
    CollectSectorLights(s);
    EXPECT_EQ(TnlStages.lightCount, 32);
    EXPECT_EQ(TnlStages.lightVariant, 5);
    EXPECT_EQ(TnlStages.lights[0], 0);
    EXPECT_EQ(TnlStages.lights[1], 2);
    ShaderCommands.vertexConstantCount = 0;
    SetLightShaderConstants();
    ASSERT_EQ(ShaderCommands.vertexConstantCount, 32);
    EXPECT_FLOAT_EQ(VsConstants[30][0], 1016.0f);  // slot 15: the sixteenth light, index 17
    DynamicLights.count = 0;
    CollectSectorLights(s);
    EXPECT_EQ(TnlStages.lightVariant, 0);
}

class TnlDrawTest : public TnlTest {
protected:
    // Two first-pass groups of material 1 (two textures) and one of the labelled material 2.
    void BuildRoom() {
        Lists({"", "texture\nrender_effects\n", "$postrender\ntexture\nrender_effects\n", "effect flora.fx\n"});
        store_.positions = {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}, {4, 0, 0}, {4, 1, 0}, {5, 1, 0}};
        AddFace(store_, {0, 1, 2, 3}, 0, 1, {}, 0xFF406080u, 1);
        AddFace(store_, {4, 5, 6, 6}, 0, 1, {}, 0xFF406080u, 2);
        AddFace(store_, {0, 1, 2, 2}, 0, 2, {}, 0xFF406080u, 3);
        test::FillTnlPiece(0, store_, true);
        RenderVars.tnl = 1;
    }
    static void StartRendererAgain() {
        Shutdown3DHardware();
        StartRenderer();
    }
    TnlPieceStore store_;
};

TEST_F(TnlDrawTest, GroupsDrawTheirRangesWithOneEffectSwitchForEqualEffects) {
    BuildRoom();
    for (int32_t& map : store_.lightMaps) map = 1;  // each face with a light map of its own
    DrawSectorTNL(0, 0);  // uploads on the way
    ASSERT_TRUE(TnlMeshUploaded(TnlSectorMeshes[0]));
    const TnlMesh& mesh = TnlSectorMeshes[0];
    ASSERT_EQ(mesh.groupCount, 3);
    const auto draws = gfx::Recording().Named("DrawIndexedPrimitive");
    ASSERT_EQ(draws.size(), 2u);
    // {type, base vertex, min index, vertex count, first index, triangles}
    const std::array<uint32_t, 6> first = {gfx::kPrimTriangleList, 0, 0, 4, 0, 2};
    const std::array<uint32_t, 6> second = {gfx::kPrimTriangleList, 0, 4, 3, 6, 1};
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(draws[0]->args[k], first[size_t(k)]) << k;
        EXPECT_EQ(draws[1]->args[k], second[size_t(k)]) << k;
    }
    // Both groups use "default.fx" (no lights): begun once, constants sent once.
    EXPECT_EQ(gfx::Recording().Count("BeginEffect"), 1u);
    EXPECT_EQ(gfx::Recording().Count("SetVertexShaderConstantF"), 1u);
    EXPECT_EQ(gfx::Recording().Count("EndEffect"), 1u);
    ASSERT_NE(draws[0]->draw->effect, nullptr);
    EXPECT_STREQ(DeviceState.device->EffectTechniqueName(draws[0]->draw->effect), "default_0");
    // The light map in stage 0, the texture in stage 1, the stage after them off.
    const gfx::StateBlock& st = draws[0]->draw->state;
    EXPECT_EQ(st.stage[0][gfx::kTssColorOp], gfx::kTopAddSigned);
    EXPECT_EQ(st.stage[1][gfx::kTssColorOp], gfx::kTopModulate2x);
    EXPECT_EQ(st.stage[2][gfx::kTssColorOp], gfx::kTopDisable);
    EXPECT_EQ(st.render[gfx::kRsCullMode], gfx::kCullCcw);
    EXPECT_NE(st.declaration, nullptr);
    // Restored afterwards.
    EXPECT_EQ(DeviceState.device->GetRenderState(gfx::kRsCullMode), gfx::kCullNone);
    EXPECT_EQ(StageState(0, gfx::kTssColorOp), gfx::kTopModulate2x);
    EXPECT_EQ(StageState(1, gfx::kTssColorOp), gfx::kTopDisable);
    EXPECT_EQ(DeviceState.device->GetTexture(0), nullptr);

    // The deferred pass draws the labelled group only.
    gfx::Recording().calls.clear();
    DrawSectorTNL(0, 1);
    const auto deferred = gfx::Recording().Named("DrawIndexedPrimitive");
    ASSERT_EQ(deferred.size(), 1u);
    EXPECT_EQ(deferred[0]->args[4], 9u);
}

// A face without a light map of its own reads the default map, a flat grey that leaves the
// colour as it is: its group draws the texture alone in stage 0, from the texture's own
// coordinate layer, over the vertex colour, as the processor path draws such a face. A face
// with its own map, or a material whose own effect may move the coordinates of a stage,
// keeps the pair.
TEST_F(TnlDrawTest, AFaceWithoutALightMapOfItsOwnDrawsItsTextureAloneOverTheVertexColour) {
    struct Case {
        const char* what;
        int32_t lightMap;
        uint32_t material;  // of the first face: 1 draws "default.fx", 3 "flora.fx" of its own
        int32_t fx;
        bool alone;
    } cases[] = {
        {"the default map, default effect", 0, 1, 1, true},
        {"the default map, effects off", 0, 3, 0, true},
        {"the default map, an effect of its own", 0, 3, 1, false},
        {"a light map of its own", 1, 1, 1, false},
    };
    BuildRoom();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        store_.faces[0].shaderWord = c.material;
        for (int32_t& map : store_.lightMaps) map = c.lightMap;
        RenderVars.fx = c.fx;
        ReleaseBuffers();
        gfx::Recording().calls.clear();
        DrawSectorTNL(0, 0);
        const auto draws = gfx::Recording().Named("DrawIndexedPrimitive");
        ASSERT_EQ(draws.size(), 2u);
        const gfx::StateBlock& st = draws[0]->draw->state;
        if (c.alone) {
            EXPECT_EQ(st.stage[0][gfx::kTssColorOp], gfx::kTopModulate2x);
            EXPECT_EQ(st.stage[0][gfx::kTssColorArg1], gfx::kTaTexture);
            EXPECT_EQ(st.stage[0][gfx::kTssColorArg2], gfx::kTaDiffuse);
            EXPECT_EQ(st.stage[0][gfx::kTssAlphaOp], gfx::kTopModulate);
            EXPECT_EQ(st.stage[0][gfx::kTssTexCoordIndex], 1u);  // the texture's layer
            EXPECT_EQ(st.stage[1][gfx::kTssColorOp], gfx::kTopDisable);
        } else {
            EXPECT_EQ(st.stage[0][gfx::kTssColorOp], gfx::kTopAddSigned);
            EXPECT_EQ(st.stage[0][gfx::kTssTexCoordIndex], 0u);
            EXPECT_EQ(st.stage[1][gfx::kTssColorOp], gfx::kTopModulate2x);
        }
        // What is drawn next reads its first coordinate set in stage 0 again.
        EXPECT_EQ(StageState(0, gfx::kTssTexCoordIndex), 0u);
    }
    RenderVars.fx = 1;
}

// In the mirrored view a face whose corners all lie behind the mirror plane is left out, as
// on the processor path, and the rest of its group is still drawn: a face across the plane
// stays whole.
TEST_F(TnlDrawTest, TheMirroredViewLeavesOutTheFacesWhollyBehindTheMirror) {
    Lists({"", "texture\nrender_effects\n"});
    store_.positions = {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {4, 0, 0}, {4, 1, 0},
                        {5, 1, 0}, {2, 0, 0}, {2, 1, 0}, {3, 1, 0}};
    AddFace(store_, {0, 1, 2, 2}, 0, 1, {}, 0xFF406080u, 1);  // in front
    AddFace(store_, {3, 4, 5, 5}, 0, 1, {}, 0xFF406080u, 1);  // behind
    AddFace(store_, {6, 7, 8, 8}, 0, 1, {}, 0xFF406080u, 1);  // across the plane
    test::FillTnlPiece(0, store_, false);
    RenderVars.tnl = 1;
    const Vec3 origin = Sectors[0].origin;
    MirrorState.planePoint = vec3::Add(origin, Vec3{2.5f, 0, 0});
    MirrorState.planeNormal = {-1, 0, 0};  // x beyond 2.5 lies behind
    MirrorState.mirrorActive = 1;
    DrawSectorTNL(0, 0);
    MirrorState.mirrorActive = 0;
    ASSERT_EQ(TnlSectorMeshes[0].groupCount, 1);
    const auto mirrored = gfx::Recording().Named("DrawIndexedPrimitive");
    ASSERT_EQ(mirrored.size(), 2u);
    EXPECT_EQ(mirrored[0]->args[4], 0u);  // first index
    EXPECT_EQ(mirrored[0]->args[5], 1u);  // triangles
    EXPECT_EQ(mirrored[1]->args[4], 6u);
    EXPECT_EQ(mirrored[1]->args[5], 1u);

    // Outside the mirrored view the group is one draw again.
    gfx::Recording().calls.clear();
    DrawSectorTNL(0, 0);
    const auto plain = gfx::Recording().Named("DrawIndexedPrimitive");
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(plain[0]->args[5], 3u);
}

TEST_F(TnlDrawTest, TheEffectEntryFollowsTheLightsAndEffectsCanBeOff) {
    BuildRoom();
    store_.faces[0].shaderWord = 3;  // a material with one effect of its own
    DynamicLights.count = 3;
    for (int i = 0; i < 3; ++i) {
        DynamicLights.lights[i] = DynamicLight{};
        DynamicLights.lights[i].position = {0.5f, 0.5f, 0.0f};
        DynamicLights.lights[i].radius = 64.0f;
    }
    DrawSectorTNL(0, 0);
    const auto draws = gfx::Recording().Named("DrawIndexedPrimitive");
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_STREQ(DeviceState.device->EffectTechniqueName(draws[0]->draw->effect), "flora");
    EXPECT_STREQ(DeviceState.device->EffectTechniqueName(draws[1]->draw->effect), "default_4");
    EXPECT_EQ(gfx::Recording().Count("BeginEffect"), 2u);
    // The own effect's list names no constants; the default one gets the two matrices and
    // four light slots.
    const auto sent = gfx::Recording().Named("SetVertexShaderConstantF");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]->args[1], 16u);

    RenderVars.fx = 0;
    gfx::Recording().calls.clear();
    DrawSectorTNL(0, 0);
    EXPECT_EQ(gfx::Recording().Count("BeginEffect"), 0u);
    EXPECT_EQ(gfx::Recording().Count("DrawIndexedPrimitive"), 2u);
}

TEST_F(TnlDrawTest, EveryGroupOfAnAddedMaterialBlendsThoughItsListResetsTheBlend) {
    Lists({"", "blend_add\ntexture\nrender_effects\n"});
    store_.positions = {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}};
    AddFace(store_, {0, 1, 2, 2}, 0, 1, {}, 0xFF406080u, 1);
    AddFace(store_, {0, 2, 3, 3}, 0, 1, {}, 0xFF406080u, 2);
    test::FillTnlPiece(0, store_, false);
    DrawSectorTNL(0, 0);
    const auto draws = gfx::Recording().Named("DrawIndexedPrimitive");
    ASSERT_EQ(draws.size(), 2u);
    for (const auto* d : draws) EXPECT_EQ(d->draw->state.render[gfx::kRsDestBlend], gfx::kBlendSrcColor);
}

TEST_F(TnlDrawTest, MovedGroupsRewriteTheirRangeOnceDrawn) {
    BuildRoom();
    store_.faces[1].flags |= 1u << 24;  // the triangle is group 1
    Sectors[0].groupCount = 1;
    ASSERT_TRUE(UploadSectorTNL(Sectors[0]));
    TnlMesh& mesh = TnlSectorMeshes[0];
    ASSERT_EQ(mesh.groupFirst[1], 4);
    store_.positions[5] = {40, 10, 0};
    Sectors[0].groups[1].flags |= kGroupVerticesMoved;
    Sectors[0].flags |= 0x800;
    SectorDrawnFlags[0] = 1;

    RenderVars.lockfxupload = 1;
    UpdateMovingGroups();
    EXPECT_FLOAT_EQ(test::Stream<Vec3>(mesh.streams.positions)[5].x, 4.0f);
    RenderVars.lockfxupload = 0;
    gfx::Recording().calls.clear();
    UpdateMovingGroups();
    const auto locks = gfx::Recording().Named("LockVertexBuffer");
    ASSERT_EQ(locks.size(), 1u);
    EXPECT_EQ(locks[0]->args[0], 4u * 12u);  // offset: first vertex x stride
    EXPECT_EQ(locks[0]->args[1], 3u * 12u);
    EXPECT_FLOAT_EQ(test::Stream<Vec3>(mesh.streams.positions)[5].x, 40.0f);
    EXPECT_EQ(Sectors[0].flags & 0x800, 0u);
    EXPECT_EQ(Sectors[0].groups[1].flags & kGroupVerticesMoved, 0u);

    // Without buffers the move waits for the upload instead of writing anywhere.
    ReleaseBuffers();
    Sectors[0].groups[1].flags |= kGroupVerticesMoved;
    Sectors[0].flags |= 0x800;
    UpdateMovingGroups();
    EXPECT_NE(Sectors[0].flags & 0x800, 0u);
    EXPECT_NE(Sectors[0].groups[1].flags & kGroupVerticesMoved, 0u);
    SectorDrawnFlags[0] = 0;
}

TEST_F(TnlDrawTest, DeviceRecreationUploadsEverySectorAgainWithoutALeak) {
    BuildRoom();
    StartRendererAgain();
    const uint32_t inUse = MemoryInUse(EngineMemory);
    const int buffers = gfx::Recording().liveBuffers;
    EXPECT_TRUE(TnlMeshUploaded(TnlSectorMeshes[0]));
    EXPECT_EQ(buffers, 8);
    for (int k = 0; k < 2; ++k) {
        StartRendererAgain();
        EXPECT_TRUE(TnlMeshUploaded(TnlSectorMeshes[0]));
        EXPECT_EQ(MemoryInUse(EngineMemory), inUse);
        EXPECT_EQ(gfx::Recording().liveBuffers, buffers);
    }
    EXPECT_NE(folder.Read("render.log").find("res: Uploading sector piece0 ok"), std::string::npos);
}

} // namespace
