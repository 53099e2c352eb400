// The command-list runtime on the recording device: lists compiled from script text by the
// real "shader" blocks, run in the three modes, read back as device states, stage records,
// constants and the runtime's shared context.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/app.h"
#include "core/core.h"
#include "platform/gfx/recording_device.h"
#include "render/camera_transforms_local.h"
#include "render/device_lifecycle_local.h"
#include "render/device_state_local.h"
#include "render/effect_table_local.h"
#include "render/render.h"
#include "render/render_presets_local.h"
#include "render/shader_commands_local.h"
#include "render/texture_table_local.h"
#include "render_fixture.h"
#include "script/procedure_fixture.h"
#include "sim/sim.h"
#include "support/engine_state.h"
#include "tools/kdata/effect_writer.h"
#include "world/world.h"

namespace {

// Fixture that runs command lists on the recording device; SetUp and TearDown leave the resource
// tables, the renderer and every runtime global the lists touch at their defaults, so no test sees
// another's textures, modes or model.
class ShaderCommandsTest : public test::ProcedureTest {
protected:
    void SetUp() override {
        // The resource tables are emptied before the recording renderer starts, so the renderer's
        // start-up finds no textures left by an earlier test.
        ProcedureTest::SetUp();
        // Empty resource tables: textures an earlier test's drawing loaded by name would take
        // the slots these tests look at.
        test::ResetResourceState();
        // The driver factory in place before is kept in previous_ so TearDown can hand it back to
        // StopRecordingRenderer.
        previous_ = test::UseRecordingRenderer(folder);
        StartRenderer();
        // Runs after StartRenderer, so the runtime globals are at their defaults whatever the
        // renderer's start left in them.
        ResetRuntime();
    }
    void TearDown() override {
        // The reverse of SetUp: runtime and resources are reset while the recording renderer still
        // runs; ResetRecording then empties the recorded calls for the next test.
        ResetRuntime();
        test::ResetResourceState();
        test::StopRecordingRenderer(previous_);
        gfx::ResetRecording();
        ProcedureTest::TearDown();
    }
    // Tests change ModelScale, ShaderTime, ShaderRunMode, the current model and GfxObjects freely,
    // because this puts each back: immediate mode, time 0, unit scale, no model, an empty face
    // mask and no objects.
    static void ResetRuntime() {
        ShaderCommands = ShaderCommandsRecord{};
        ShaderRunMode = kShaderRunImmediate;
        ShaderTime = 0;
        ModelScale = Vec3{1.0f, 1.0f, 1.0f};
        TnlStages = TnlStageRecord{};
        SectorDrawState = SectorDrawStateRecord{};
        RenderPresets.keepTextures = 0;
        ResourceLookup.currentModel = nullptr;
        ModelFaceMask = 0;
        GfxObjects.count = 0;
    }
    // Compiles `lines` as the shader list `name` and gives its record.
    ScriptProcedure* Compile(const char* name, const std::string& lines) {
        // The lines go inside a "shader" block run as script text, so they are compiled by the
        // real parser; the search then takes the first record whose name matches.
        RunCfg(std::string("shader ") + name + "\n{\n" + lines + "}\n");
        for (int32_t i = 0; i < Shaders.count; ++i)
            if (std::strcmp(Shaders.records[i].name, name) == 0) return &Shaders.records[i];
        // With no record of that name the test fails here and the caller gets nullptr.
        ADD_FAILURE() << "no shader " << name;
        return nullptr;
    }
    // Runs with first argument 1 in the given mode and puts the mode back to immediate, so a later
    // direct RunShaderCommands call runs immediate unless a test sets the mode itself.
    void Run(const char* name, const std::string& lines, int32_t mode = kShaderRunImmediate) {
        ScriptProcedure* record = Compile(name, lines);
        ShaderRunMode = mode;
        RunShaderCommands(1, record);
        ShaderRunMode = kShaderRunImmediate;
    }
    // Reads the state back from the device, so a check sees what the list actually set there.
    static uint32_t State(uint32_t state) { return DeviceState.device->GetRenderState(state); }

    // Filled in SetUp and handed back in TearDown.
    gfx::DriverFactory previous_ = nullptr;
};

// Each case names one device state and the value the list must leave in it; "fog 1" turns fog on
// only while "r.distantfog" is set, and colour channels are clamped to 0..255, so 300 gives 0xFF
// and 0 - 5 gives 0.
TEST_F(ShaderCommandsTest, LinesSetTheDeviceStatesTheyName) {
    struct Case {
        const char* lines;
        int32_t mode;
        int32_t distantFog;
        uint32_t state;
        uint32_t expected;
    } cases[] = {
        {"depth_write 0\n", kShaderRunImmediate, 0, gfx::kRsZWriteEnable, 0},
        {"depth_write 0\ndepth_write 1\n", kShaderRunImmediate, 0, gfx::kRsZWriteEnable, 1},
        {"depth_test 0\n", kShaderRunImmediate, 0, gfx::kRsZFunc, gfx::kCmpAlways},
        {"depth_test 1\n", kShaderRunDraw, 0, gfx::kRsZFunc, gfx::kCmpLessEqual},
        {"fog 1\n", kShaderRunImmediate, 0, gfx::kRsFogEnable, 0},
        {"fog 1\n", kShaderRunImmediate, 1, gfx::kRsFogEnable, 1},
        {"fog 0\n", kShaderRunImmediate, 1, gfx::kRsFogEnable, 0},
        {"alpha_testvalue 100\n", kShaderRunImmediate, 0, gfx::kRsAlphaRef, 100},
        {"alpha_testvalue 50 + 20\n", kShaderRunUpload, 0, gfx::kRsAlphaRef, 70},
        {"blend_add\n", kShaderRunImmediate, 0, gfx::kRsDestBlend, gfx::kBlendOne},
        {"blend_none\n", kShaderRunImmediate, 0, gfx::kRsSrcBlend, gfx::kBlendOne},
        {"blend_lightmap\n", kShaderRunImmediate, 0, gfx::kRsDestBlend, gfx::kBlendSrcColor},
        {"blend_setfactor\n", kShaderRunDraw, 0, gfx::kRsTextureFactor, 0xFF808080u},
        {"color 255, 16, 1\nalpha 64\nblend_setfactor\n", kShaderRunDraw, 0, gfx::kRsTextureFactor, 0x40FF1001u},
        {"color_r 300\ncolor_g 0 - 5\ncolor_b 7\nblend_setfactor\n", kShaderRunDraw, 0, gfx::kRsTextureFactor,
         0xFFFF0007u},
        // "color_rgba" acts only on the processor path.
        {"color_rgba 1, 2, 3, 4\nblend_setfactor\n", kShaderRunDraw, 0, gfx::kRsTextureFactor, 0xFF808080u},
    };
    // Keeps the states the lists set after they finish, or the blend states would be restored
    // before the check.
    ShaderCommands.keepStates = 1;
    int n = 0;
    for (const Case& c : cases) {
        RenderVars.distantfog = c.distantFog;
        // A value no case expects, so a case passes only if its list wrote the state.
        DeviceState.device->SetRenderState(c.state, 0x5A5A5A5Au);
        // Each case compiles under a name of its own; because Compile returns the first record of
        // a name, a repeated name could give back an earlier case's list.
        const std::string name = "s" + std::to_string(n++);
        Run(name.c_str(), c.lines, c.mode);
        EXPECT_EQ(State(c.state), c.expected) << c.lines;
    }
}

// A "call" of a missing procedure is looked up and reported once per area, not on every run
// of the list; the next area looks again, and finds a procedure defined by then.
TEST_F(ShaderCommandsTest, ACallOfAMissingProcedureIsReportedOncePerArea) {
    // The report is counted as error-log lines naming the procedure.
    ScriptProcedure* record = Compile("calls", "call later_proc\n");
    auto reports = [this] {
        int n = 0;
        for (const std::string& line : ErrorLogLines()) n += line.find("later_proc") != std::string::npos;
        return n;
    };
    // Three runs in one area: the failed lookup is reported only on the first.
    for (int frame = 0; frame < 3; ++frame) RunShaderCommands(0, record);
    EXPECT_EQ(reports(), 1);
    // A scene reset stands for entering the next area; the lookup is then tried again and reported
    // again, once.
    ResetSceneState();  // the next area
    RunShaderCommands(0, record);
    RunShaderCommands(0, record);
    EXPECT_EQ(reports(), 2);
    // The procedure now exists; after the next reset both runs find and call it (later_hits counts
    // 2) and nothing more is reported.
    RunCfg("float later_hits\nprocedure later_proc\n{\nlater_hits = later_hits + 1\n}\n");
    ResetSceneState();
    RunShaderCommands(0, record);
    RunShaderCommands(0, record);
    EXPECT_EQ(reports(), 2);
    EXPECT_EQ(Var("later_hits"), 2.0f);
}

// In upload mode blend lines record stage kinds instead of states: "blend_add" fills stage 0,
// "render_effects" moves on to stage 1, where "blend_detail" and the coordinate set 2 of
// "dup_mapping 2" are recorded.
TEST_F(ShaderCommandsTest, BlendLinesRecordStageKindsOutsideTheProcessorPath) {
    ShaderCommands.keepStates = 1;
    Run("stages", "blend_add\nrender_effects\nblend_detail\ndup_mapping 2\n", kShaderRunUpload);
    EXPECT_EQ(TnlStages.kinds[0], kBlendAdd);
    EXPECT_EQ(TnlStages.kinds[1], kBlendDetail);
    EXPECT_EQ(TnlStages.currentStage, 1);
    EXPECT_EQ(TnlStages.texCoordSets[1], 2);
}

TEST_F(ShaderCommandsTest, AFinishedListRestoresTheBlendStatesUnlessKeptOrNotRun) {
    // Without keepStates a finished list restores depth writing and the blend, so depth write
    // reads 1 and the destination blend is back to inverse source alpha.
    Run("write", "depth_write 0\nblend_add\n");
    EXPECT_EQ(State(gfx::kRsZWriteEnable), 1u);
    EXPECT_EQ(State(gfx::kRsDestBlend), gfx::kBlendInvSrcAlpha);

    ScriptProcedure* locked = Compile("locked", "depth_write 0\n");
    locked->flags |= kProcedureLocked;
    ScriptProcedure* empty = Compile("empty", "");
    // The recording is emptied, so the check below proves that a locked list, an empty list and a
    // null record each reach the device not at all.
    gfx::Recording().calls.clear();
    RunShaderCommands(0, locked);
    RunShaderCommands(0, empty);
    RunShaderCommands(0, nullptr);
    EXPECT_TRUE(gfx::Recording().calls.empty());
}

// "tanimation 3, 10" takes the three texture lines after it as frames, about 100 ms each: 250 ms
// is frame 2, and 399 ms is frame 3, which wraps to frame 0 of 3.
TEST_F(ShaderCommandsTest, TextureAnimationPicksOneFrameAndSkipsTheFrameLines) {
    const std::string frames = "tanimation 3, 10\ntexture f0.tga\ntexture f1.tga\ntexture f2.tga\n";
    ScriptProcedure* record = Compile("anim", frames);
    struct Case {
        int32_t time;
        const char* texture;
    } cases[] = {{250, "f2.tga"}, {0, "f0.tga"}, {100, "f1.tga"}, {399, "f0.tga"}};
    for (const Case& c : cases) {
        ShaderTime = c.time;
        RunShaderCommands(0, record);
        EXPECT_STREQ(ScriptRenderState.texture, c.texture) << c.time;
        EXPECT_EQ(ShaderCommands.textureBound, 1);
    }

    // Draw mode finds the frame by name and records it as the stage texture, binding nothing.
    ShaderTime = 100;
    // The bound-texture count before the draw-mode run; it must not grow.
    const int32_t bound = TextureState.textureCount;
    ShaderRunMode = kShaderRunDraw;
    RunShaderCommands(0, record);
    ShaderRunMode = kShaderRunImmediate;
    // At 100 ms the frame is 1, the second texture line, which is lines[2] after the "tanimation"
    // line itself.
    EXPECT_EQ(TnlStages.textures[0], record->lines[2].cache);
    EXPECT_NE(TnlStages.textures[0], 0);
    EXPECT_EQ(TextureState.textureCount, bound);
}

TEST_F(ShaderCommandsTest, TextureAnimationWithoutFramesBindsNothingAndSkipsNothing) {
    // A count below 1: no frame and the next line runs as a command.
    Run("none", "texture a.tga\ntanimation 0, 10\ntexture b.tga\n");
    EXPECT_STREQ(ScriptRenderState.texture, "b.tga");
    Run("neg", "texture a.tga\ntanimation -2, 10\ndepth_write 0\n");
    EXPECT_EQ(ShaderCommands.textureBound, 0);
    // A count beyond the lines left is cut to them: frame 1 of the two that exist.
    ShaderTime = 300;
    Run("cut", "tanimation 5, 10\ntexture c0.tga\ntexture c1.tga\n");
    EXPECT_STREQ(ScriptRenderState.texture, "c1.tga");
    // "tanimation" as the last line has no frame to pick and binds nothing.
    Run("last", "tanimation 4, 10\n");
    EXPECT_EQ(ShaderCommands.textureBound, 0);
}

TEST_F(ShaderCommandsTest, TexturesFollowTheRunModeAndKeepTextures) {
    ScriptProcedure* record = Compile("tex", "texture brick.tga\n");
    // Draw mode neither loads the texture (its line cache stays 0) nor binds one, nor fills the
    // external texture's image.
    ShaderRunMode = kShaderRunDraw;
    RunShaderCommands(0, record);
    EXPECT_EQ(record->lines[0].cache, 0);  // never loaded in draw mode
    EXPECT_EQ(TextureState.textureCount, 0);
    EXPECT_EQ(ExtTextures[1].image.pixels, nullptr);

    // Upload mode loads the texture, caches its id in the line, records it as stage 0's texture
    // and binds it.
    ShaderRunMode = kShaderRunUpload;
    // The stage records are cleared before each run, so the stage 0 checks see only this list's
    // lines.
    ResetStageKinds(false);
    RunShaderCommands(0, record);
    EXPECT_NE(record->lines[0].cache, 0);
    EXPECT_EQ(TnlStages.textures[0], record->lines[0].cache);
    EXPECT_EQ(ShaderCommands.textureBound, 1);
    EXPECT_EQ(TextureState.textureCount, 1);

    ScriptProcedure* simple = Compile("simple", "simpletexture other.tga\n");
    ResetStageKinds(false);  // each material's stages are described afresh
    RunShaderCommands(0, simple);
    EXPECT_EQ(simple->lines[0].cache, 0);  // upload mode does not load it either
    EXPECT_EQ(TnlStages.textures[0], 0);
    ShaderRunMode = kShaderRunImmediate;

    RenderPresets.keepTextures = 1;
    ShaderCommands.keepStates = 1;
    // With keepTextures set the texture line binds nothing, and depth writing reads 1 afterwards
    // even though keepStates is set.
    Run("kept", "texture kept.tga\ndepth_write 0\n");
    EXPECT_EQ(ShaderCommands.textureBound, 0);
    EXPECT_EQ(State(gfx::kRsZWriteEnable), 1u);
    RenderPresets.keepTextures = 0;
    ResetStageKinds(false);
    // A "texture" line without a name records -1 as the stage texture.
    Run("noname", "texture\n", kShaderRunUpload);
    EXPECT_EQ(TnlStages.textures[0], -1);
}

TEST_F(ShaderCommandsTest, WaveOperandsConsumeOnlyTheLinesThatExist) {
    ShaderCommands.keepStates = 1;
    // One backslash: exactly one wave line; the line after it runs as a command.
    Run("wave", "color \\\nsin 50, 0, 0, 0\nblend_setfactor\n", kShaderRunDraw);
    EXPECT_EQ(State(gfx::kRsTextureFactor), 0xFF323232u);
    // Two waves announced, one present: the missing one gives 0.
    Run("short", "2dscale \\\\\nsin 3, 0, 0, 0\n");
    EXPECT_FLOAT_EQ(ModelScale.x, 3.0f);
    EXPECT_FLOAT_EQ(ModelScale.y, 0.0f);
    EXPECT_FLOAT_EQ(ModelScale.z, 1.0f);
    // The numeric form: z follows the new x, the run alpha stays.
    ModelScale = Vec3{1.0f, 1.0f, 1.0f};
    Run("numeric", "2dscale 2, 4\n");
    EXPECT_FLOAT_EQ(ModelScale.x, 2.0f);
    EXPECT_FLOAT_EQ(ModelScale.y, 4.0f);
    EXPECT_FLOAT_EQ(ModelScale.z, 2.0f);
    // A backslash on the last line has no wave line to read; the run must simply end.
    Run("colourend", "color \\\n", kShaderRunDraw);
}

TEST_F(ShaderCommandsTest, MaxZEndsTheRunBeyondItsDistanceAndDebugOnlyClearsIt) {
    ShaderCommands.keepStates = 1;
    // The run ends at "max_z" when "mdl_dist" is beyond the limit: at 150 over 100 depth writing
    // stays 1, and the cut-off is kept as -100.
    ScriptProcedure* record = Compile("far", "max_z 100\ndepth_write 0\n");
    SetVar("mdl_dist", 150.0f);
    RunShaderCommands(0, record);
    EXPECT_EQ(State(gfx::kRsZWriteEnable), 1u);
    EXPECT_FLOAT_EQ(ShaderCommands.depthCutoff, -100.0f);
    // At exactly the limit the run goes on, so the comparison is strictly beyond.
    SetVar("mdl_dist", 100.0f);
    RunShaderCommands(0, record);
    EXPECT_EQ(State(gfx::kRsZWriteEnable), 0u);

    // Depth writing is set to 1 first, so reading 0 at the end proves the line after "debug" ran.
    DeviceState.device->SetRenderState(gfx::kRsZWriteEnable, 1);
    SetVar("mdl_dist", 10.0f);
    Run("debug", "max_z 100\ndebug\ndepth_write 0\n");
    // "debug" clears the cut-off to 0 and leaves the device in place and the renderer ready.
    EXPECT_FLOAT_EQ(ShaderCommands.depthCutoff, 0.0f);
    ASSERT_NE(DeviceState.device, nullptr);
    EXPECT_EQ(RendererReady, 1);
    EXPECT_EQ(State(gfx::kRsZWriteEnable), 0u);
}

TEST_F(ShaderCommandsTest, IndexesFromScriptVariablesAreCheckedBeforeUse) {
    RunCfg("float target\nfloat pointer\n");
    // The assignment writes through the variable index held in "pointer"; -1, 99999 and 2048 are
    // each rejected without writing, so target stays 0.
    ScriptProcedure* assign = Compile("assign", "*pointer = 5\n");
    for (float bad : {-1.0f, 99999.0f, 2048.0f}) {
        SetVar("pointer", bad);
        RunShaderCommands(0, assign);
    }
    EXPECT_FLOAT_EQ(Var("target"), 0.0f);
    // A real index, from the variable table, lets the write land: target becomes 5.
    SetVar("pointer", float(GetVarIndex("target")));
    RunShaderCommands(0, assign);
    EXPECT_FLOAT_EQ(Var("target"), 5.0f);

    // One object in the table, so index 1 lies just past its end and, like -1 and 9000, leaves the
    // age at 7.
    GfxObjects.count = 1;
    GfxObjects.objects[0].age = 7;
    ScriptProcedure* track = Compile("tracktime", "tracktime 2.5\n");
    for (float bad : {-1.0f, 1.0f, 9000.0f}) {
        SetVar("index", bad);
        RunShaderCommands(0, track);
    }
    EXPECT_EQ(GfxObjects.objects[0].age, 7);
    SetVar("index", 0.0f);
    RunShaderCommands(0, track);
    // Index 0 takes the time: 2.5 becomes an age of 2500.
    EXPECT_EQ(GfxObjects.objects[0].age, 2500);

    // No entity at any index of an empty area: the run colour stays.
    ShaderCommands.keepStates = 1;
    // In an area with no entities, any index leaves the run colour at its default 0xFF808080.
    ScriptProcedure* ground = Compile("ground", "calc_ground_color\nblend_setfactor\n");
    ShaderRunMode = kShaderRunDraw;
    for (float index : {-5.0f, 0.0f, 100000.0f}) {
        SetVar("index", index);
        RunShaderCommands(0, ground);
        EXPECT_EQ(State(gfx::kRsTextureFactor), 0xFF808080u);
    }
    ShaderRunMode = kShaderRunImmediate;
    Model model{};
    ResourceLookup.currentModel = &model;
    // An index far out of range with a current model: the physics line sets no view rotation.
    SetVar("index", 12345.0f);
    Run("physics", "physic_apply\n");
    EXPECT_EQ(ShaderCommands.viewRotationSet, 0);
}

TEST_F(ShaderCommandsTest, ModelLinesNeedACurrentModel) {
    // Without a current model the line does nothing and the mask stays 0.
    Run("nomodel", "model_damage 0\n");
    EXPECT_EQ(ModelFaceMask, 0u);
    Model model{};
    ResourceLookup.currentModel = &model;
    Run("damage", "model_damage 0\n");
    // Damage level 0 and level 1 give different masks over the same model.
    EXPECT_EQ(ModelFaceMask, 0xAAAA0003u);
    Run("damage1", "model_damage 1\n");
    EXPECT_EQ(ModelFaceMask, 0xAAA90003u);
}

TEST_F(ShaderCommandsTest, SkyAndModelColoursPackTheirChannelsInOppositeOrders) {
    // The sky colour puts red in the lowest byte, the model colour puts it in the third; before
    // modelAlpha is set both have 0xFF on top.
    EXPECT_EQ(ShaderSkyColour(255.0f, 0.0f, 0.0f), 0xFF0000FFu);
    EXPECT_EQ(ShaderModelColour(255.0f, 0.0f, 0.0f), 0xFFFF0000u);
    // Both then take their top byte from modelAlpha, as the 0x40 in each result shows.
    ShaderCommands.modelAlpha = 0x40000000u;
    EXPECT_EQ(ShaderSkyColour(1.0f, 2.0f, 3.0f), 0x40030201u);
    EXPECT_EQ(ShaderModelColour(1.0f, 2.0f, 3.0f), 0x40010203u);
}

TEST_F(ShaderCommandsTest, EffectLinesCreateUpToEightEffectsInUploads) {
    kdata::WriteEngineEffects(folder.path() + "/data/scripts/shadersfx");
    std::string lines;
    for (int k = 0; k < 8; ++k) lines += "effect default.fx\n";
    ScriptProcedure* eight = Compile("eight", lines);
    // Immediate mode leaves the effect lines unrun: no effect is created.
    RunShaderCommands(0, eight);  // immediate mode creates nothing
    EXPECT_EQ(eight->effectCount, 0);
    ShaderRunMode = kShaderRunUpload;
    // Upload mode creates one effect per line, eight in all, filling the record.
    RunShaderCommands(0, eight);
    EXPECT_EQ(eight->effectCount, 8);
    EXPECT_NE(eight->effects[7], nullptr);
    // The record already holds eight, so a second upload run halts on the first new effect.
    EXPECT_HALT(RunShaderCommands(0, eight), "Too much effects in shader: eight");

    ScriptProcedure* missing = Compile("missing", "effect nothere.fx\n");
    // An effect file that does not exist halts instead of leaving an empty slot.
    EXPECT_HALT(RunShaderCommands(0, missing), "Effect 'nothere.fx' cannot be created");
    ShaderRunMode = kShaderRunImmediate;
}

TEST_F(ShaderCommandsTest, DefaultEffectsLoadInVariantOrderAndStoreOnlySuccesses) {
    ScriptProcedure* record = Compile("plain", "texture a.tga\n");
    folder.Write("data/scripts/shadersfx/default.fx", kdata::DefaultEffectText(0));
    // Only default.fx exists: one effect is stored, and the record gets flag 0x1000.
    LoadDefaultEffects(record);
    EXPECT_EQ(record->effectCount, 1);
    EXPECT_NE(record->flags & 0x1000u, 0u);

    ReleaseEffects();
    kdata::WriteEngineEffects(folder.path() + "/data/scripts/shadersfx");
    // With every engine effect written, six load in variant order (default, _1, _2, _4, _8, _16);
    // comparing with LoadEffect shows a later load of a name gives the same effect.
    LoadDefaultEffects(record);
    ASSERT_EQ(record->effectCount, 6);
    EXPECT_EQ(record->effects[0], LoadEffect("default.fx"));
    EXPECT_EQ(record->effects[3], LoadEffect("default_4.fx"));
    EXPECT_EQ(record->effects[5], LoadEffect("default_16.fx"));
}

TEST_F(ShaderCommandsTest, VertexShaderLinesAppendTheirConstantsInDrawMode) {
    // Transforms and light 3 are not reset by the fixture, so they are saved here and restored at
    // the end.
    const TransformsRecord savedTransforms = Transforms;
    const DynamicLight savedLight = DynamicLights.lights[3];
    // The matrix holds 0..15 in order, so row 1, column 2 reads 1 x 4 + 2 = 6.
    for (int i = 0; i < 16; ++i) Transforms.worldViewProjectionTransposed.m[i] = float(i);
    DynamicLights.lights[3].position = Vec3{1.0f, 2.0f, 3.0f};
    DynamicLights.lights[3].radius = 50.0f;
    DynamicLights.lights[3].colour[0] = 255.0f;
    DynamicLights.lights[3].colour[1] = 51.0f;
    DynamicLights.lights[3].colour[2] = 0.0f;
    TnlStages.lightVariant = 2;  // two slots
    TnlStages.lightCount = 1;
    TnlStages.lights[0] = 3;
    ScriptProcedure* record =
        Compile("vs", "vs_param_worldviewproj\nvs_param_float4\nvs_param_scroll 1, 0.5\nvs_param_enumlights\n");
    ShaderTime = 5000;
    ShaderCommands.vertexConstantCount = 0;
    // Outside draw mode the vertex lines append nothing.
    RunVertexShaderCommands(0, record);
    EXPECT_EQ(ShaderCommands.vertexConstantCount, 0);  // only in draw mode

    ShaderRunMode = kShaderRunDraw;
    RunVertexShaderCommands(0, record);
    ASSERT_EQ(ShaderCommands.vertexConstantCount, 9);
    EXPECT_FLOAT_EQ(VsConstants[1][2], 6.0f);
    // Row 4 is the scroll: 5000 ms x 1 = 5000, and 5000 & 4095 = 904 over 4096; at 0.5 the time is
    // 2500.
    EXPECT_FLOAT_EQ(VsConstants[4][0], 904.0f / 4096.0f);
    EXPECT_FLOAT_EQ(VsConstants[4][1], float(2500 & 4095) / 4096.0f);
    EXPECT_FLOAT_EQ(VsConstants[5][2], 3.0f);
    EXPECT_FLOAT_EQ(VsConstants[5][3], 1.0f);
    // The light's colour in 0..1 and its radius.
    EXPECT_FLOAT_EQ(VsConstants[6][0], 1.0f);
    EXPECT_FLOAT_EQ(VsConstants[6][1], 0.2f);
    EXPECT_FLOAT_EQ(VsConstants[6][2], 0.0f);
    EXPECT_FLOAT_EQ(VsConstants[6][3], 50.0f);
    for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(VsConstants[7][k], 0.0f);  // the unused slot
    EXPECT_FLOAT_EQ(VsConstants[8][3], 1.0f);

    ShaderCommands.vertexConstantCount = 0;
    // With flag 0x1000 on the record draw mode appends nothing either.
    record->flags |= 0x1000u;
    RunVertexShaderCommands(0, record);
    EXPECT_EQ(ShaderCommands.vertexConstantCount, 0);
    ShaderRunMode = kShaderRunImmediate;

    // From an empty block the transform constants take 12 rows; row 8 holds the colour 0x80FF0000
    // as red 1, green 0 and alpha 128/255.
    SetTransformShaderConstants(0x80FF0000u);
    EXPECT_EQ(ShaderCommands.vertexConstantCount, 12);
    EXPECT_FLOAT_EQ(VsConstants[8][0], 1.0f);
    EXPECT_FLOAT_EQ(VsConstants[8][1], 0.0f);
    EXPECT_NEAR(VsConstants[8][3], 128.0f / 255.0f, 1e-6f);
    // The constant block never overflows.
    ShaderCommands.vertexConstantCount = kVsConstantCapacity - 1;
    SetDefaultEffectConstants();
    EXPECT_EQ(ShaderCommands.vertexConstantCount, kVsConstantCapacity);
    Transforms = savedTransforms;
    DynamicLights.lights[3] = savedLight;
}

TEST_F(ShaderCommandsTest, ClassifyMarksFrontFacesOfTheMaterialInsideTheView) {
    // Four faces over four vertices: material 1 facing the camera, material 1 facing away,
    // material 1 outside the view, material 2.
    Vec3 positions[4] = {{0, 0, -10}, {10, 0, -10}, {10, 10, -10}, {0, 10, -10}};
    SectorFace faces[4] = {};
    for (SectorFace& face : faces) {
        for (int c = 0; c < 4; ++c) face.corners[c] = uint16_t(c);
        face.normal = Vec3{0.0f, 0.0f, 1.0f};
        face.shaderWord = 1;
        face.flags = 0x8000u;
    }
    faces[1].normal = Vec3{0.0f, 0.0f, -1.0f};
    faces[2].corners[3] = 2;
    faces[3].shaderWord = 2;
    // Bit 0x1 is right of the view; the four codes share it, so with all four corners of face 0 at
    // these codes the face lies wholly outside.
    uint32_t outcodes[4] = {0x1, 0x3, 0x1, 0x5};  // all outside the right side
    Sector sector{};
    sector.vertexCount = 4;
    sector.faceCount = 4;
    sector.positions = positions;
    sector.faces = faces;
    for (uint16_t& first : sector.firstFaceByShader) first = 65535;
    sector.firstFaceByShader[1] = 0;
    sector.firstFaceByShader[2] = 3;

    // With no current sector the call returns and face 0 keeps its mark.
    ClassifySectorFaces(0, 0, 0, 1);  // no current sector: nothing
    EXPECT_EQ(faces[0].flags, 0x8000u);
    SectorDrawState.currentSector = &sector;
    SectorDrawState.vertexOutcodes = outcodes;
    // Vertex 2 inside the view keeps face 0; face 1 loses the mark because its normal faces away;
    // face 3, material 2, is not looked at.
    outcodes[2] = 0;
    ClassifySectorFaces(0, 0, 0, 1);
    EXPECT_EQ(faces[0].flags & 0x8000u, 0x8000u);
    EXPECT_EQ(faces[1].flags & 0x8000u, 0u);  // faces away
    EXPECT_EQ(faces[3].flags & 0x8000u, 0x8000u);  // other material untouched
    // Every corner of face 0 now shares the right-side bit, and its mark, the 0x8000 bit, is
    // cleared.
    outcodes[2] = 0x1;
    ClassifySectorFaces(0, 0, 0, 1);
    EXPECT_EQ(faces[0].flags & 0x8000u, 0u);  // every corner right of the view
    // A two-sided face is marked even with its normal turned away, once a corner is inside the
    // view.
    faces[1].flags = kFaceFlag01;  // two-sided: never culled by facing
    outcodes[0] = 0;
    ClassifySectorFaces(0, 0, 0, 1);
    EXPECT_EQ(faces[1].flags & 0x8000u, 0x8000u);
    // A material beyond the table only has to return.
    ClassifySectorFaces(0, 0, 0, 300);  // a material outside the table
}

TEST_F(ShaderCommandsTest, TexturesBindByIdOnlyWhenTheIdNamesAnImage) {
    const int32_t id = LoadExtTexture("wall.tga");
    ASSERT_GT(id, 0);
    CreateDefaultSectorLightMap();
    // None of these ids names a loaded image, so none binds: -1, 0, ids of nothing loaded and ids
    // past the light-map range.
    for (int32_t bad : {-1, 0, 700, 1024 + 300, 5000}) BindTextureById(bad);
    EXPECT_EQ(TextureState.textureCount, 0);
    BindTextureById(id);
    EXPECT_EQ(TextureState.textureCount, 1);
    EXPECT_NE(DeviceState.device->GetTexture(0), nullptr);
    // The default light map's id binds its single level as a second texture.
    BindTextureById(kLightMapTextureIds);  // the default light map, one level
    EXPECT_EQ(TextureState.textureCount, 2);
    // Record 0 holds no image, so nothing more is bound.
    UploadTextureRecord(0);
    EXPECT_EQ(TextureState.textureCount, 2);

    int32_t cached = 0;
    // The name lookup returns the loaded id and writes it to the cache; an empty name gives 0 and
    // binds nothing.
    EXPECT_EQ(FindTextureByName("wall.tga", &cached), id);
    EXPECT_EQ(cached, id);
    EXPECT_EQ(FindTextureByName("", &cached), 0);
    EXPECT_EQ(TextureState.textureCount, 2);
    // The light map created by this test is released by it.
    ReleaseDefaultSectorLightMap();
}

} // namespace
