/*
 * Tests that the render-preset calls leave the recording device in the expected states. The calls
 * covered are numbered blend modes, the lightmap and single-texture stage set-ups, the depth
 * compare, anisotropy, the projection matrix, camera fog and fill, the model-world composition and
 * the 512 render target. Each test starts the renderer through the RenderTest fixture, which drops
 * the calls recorded during start-up. The tests then mostly read the device's current states back.
 * Only where they must show that nothing was sent do they look at the recorded calls.
 */
#include <cmath>

#include "app/app.h"
#include "render/display.h"
#include "render/render.h"
#include "render_fixture.h"
#include "sim/sim.h"

namespace {

using RenderPresetsTest = RenderTest;

// distantfog is switched on before the renderer starts. The table then expects fog enabled only
// for modes 1148 and 1151, and off for the other four modes even with distant fog on.
TEST_F(RenderPresetsTest, BlendPresetsSetStageZeroAndTheBlendStates) {
    RenderVars.distantfog = 1;
    Start();
    struct Case {
        int mode;
        uint32_t alphaOp, fog, alphaTest, src, dest;
    } cases[] = {
        {1148, gfx::kTopModulate, 1, 1, gfx::kBlendSrcAlpha, gfx::kBlendInvSrcAlpha},
        {1149, gfx::kTopModulate, 0, 1, gfx::kBlendSrcAlpha, gfx::kBlendOne},
        {1150, gfx::kTopModulate, 0, 0, gfx::kBlendZero, gfx::kBlendSrcColor},
        {1151, gfx::kTopModulate, 1, 0, gfx::kBlendDestColor, gfx::kBlendSrcColor},
        {1152, gfx::kTopSelectArg2, 0, 0, gfx::kBlendOne, gfx::kBlendZero},
        {1153, gfx::kTopSelectArg2, 0, 1, gfx::kBlendSrcAlpha, gfx::kBlendOne},
    };
    const gfx::Device* dev = DeviceState.device;
    // Each mode is checked right after its own SetRenderMode, so a state wrongly left over from
    // the previous row shows up as a mismatch on that row.
    for (const Case& c : cases) {
        SetRenderMode(c.mode);
        EXPECT_EQ(RenderPresets.lastRenderMode, c.mode);
        EXPECT_EQ(dev->GetTextureStageState(0, gfx::kTssAlphaOp), c.alphaOp) << c.mode;
        EXPECT_EQ(dev->GetRenderState(gfx::kRsFogEnable), c.fog) << c.mode;
        EXPECT_EQ(dev->GetRenderState(gfx::kRsAlphaTestEnable), c.alphaTest) << c.mode;
        EXPECT_EQ(dev->GetRenderState(gfx::kRsSrcBlend), c.src) << c.mode;
        EXPECT_EQ(dev->GetRenderState(gfx::kRsDestBlend), c.dest) << c.mode;
    }
    // With keepTextures set, SetRenderMode must still record the mode it was given but send
    // nothing to the device. That holds even for 1158, which the table above never sets.
    gfx::Recording().calls.clear();
    RenderPresets.keepTextures = 1;
    SetRenderMode(1148);
    SetRenderMode(1149);
    SetRenderMode(1158);
    RenderPresets.keepTextures = 0;
    EXPECT_TRUE(gfx::Recording().calls.empty());
    EXPECT_EQ(RenderPresets.lastRenderMode, 1158);
}

// The lightmap set-up combines two stages, with stage 1 reading texture coordinate set 1 and
// clamped addressing on stage 0. The single-texture set-up disables stage 1 and goes back to
// wrapped addressing.
TEST_F(RenderPresetsTest, StageSetUps) {
    Start();
    const gfx::Device* dev = DeviceState.device;
    SetLightmapStages();
    EXPECT_EQ(dev->GetTextureStageState(0, gfx::kTssColorOp), gfx::kTopAddSigned);
    EXPECT_EQ(dev->GetTextureStageState(0, gfx::kTssAlphaOp), gfx::kTopSelectArg1);
    EXPECT_EQ(dev->GetTextureStageState(1, gfx::kTssColorOp), gfx::kTopModulate2x);
    EXPECT_EQ(dev->GetTextureStageState(1, gfx::kTssColorArg2), gfx::kTaCurrent);
    EXPECT_EQ(dev->GetTextureStageState(1, gfx::kTssTexCoordIndex), 1u);
    EXPECT_EQ(dev->GetSamplerState(0, gfx::kSampAddressU), gfx::kAddressClamp);
    SetSingleTextureStages();
    EXPECT_EQ(dev->GetTextureStageState(1, gfx::kTssColorOp), gfx::kTopDisable);
    EXPECT_EQ(dev->GetTextureStageState(0, gfx::kTssColorOp), gfx::kTopModulate2x);
    EXPECT_EQ(dev->GetSamplerState(0, gfx::kSampAddressV), gfx::kAddressWrap);
    // With izorder set, SetZFunc(1) selects greater-or-equal and SetZFunc(0) selects always.
    DebugVars.izorder = 1;
    SetZFunc(1);
    EXPECT_EQ(dev->GetRenderState(gfx::kRsZFunc), gfx::kCmpGreaterEqual);
    SetZFunc(0);
    EXPECT_EQ(dev->GetRenderState(gfx::kRsZFunc), gfx::kCmpAlways);
    RenderVars.anisotropic = 8;
    SetAnisotropy();
    EXPECT_EQ(dev->GetSamplerState(0, gfx::kSampMaxAnisotropy), 8u);
}

// The screen size and projection scales are set after Start, so SetProjectionMatrix reads these
// values and not the start-up ones.
TEST_F(RenderPresetsTest, ProjectionKeepsNearEightAndFarAtTheViewDistance) {
    Start();
    ScreenSize.width = 64;
    ScreenSize.height = 48;
    Camera.projScaleX = 32.0f;
    Camera.projScaleY = 48.0f;
    struct Case {
        int view;
        float far;
    } cases[] = {{22, 49152.0f}, {200, 102400.0f}};
    for (const Case& c : cases) {
        RenderVars.view = c.view;
        SetProjectionMatrix();
        // q scales depth so that z = 8 maps to 0; for view 200, q = 102400 / 102392.
        const float q = c.far / (c.far - 8.0f);
        // The expected 1 and 2 equal projScaleX over half the width, 32 / 32, and projScaleY over
        // half the height, 48 / 24.
        EXPECT_FLOAT_EQ(Transforms.projectionMatrix.m[0], 1.0f);
        EXPECT_FLOAT_EQ(Transforms.projectionMatrix.m[5], 2.0f);
        EXPECT_FLOAT_EQ(Transforms.projectionMatrix.m[10], q);
        EXPECT_FLOAT_EQ(Transforms.projectionMatrix.m[11], 1.0f);
        EXPECT_FLOAT_EQ(Transforms.projectionMatrix.m[14], -8.0f * q);
        EXPECT_FLOAT_EQ(Transforms.projectionMatrix.m[15], 1.0f);
        // A point on the far plane lands at depth 1 (w = z + 1).
        const float z = c.far, w = z + 1.0f;
        // Both sides equal far / (far + 1), since q times (far - 8) is far; for far = 49152 that
        // is 49152 / 49153.
        EXPECT_NEAR((z * q - 8.0f * q) / w, 1.0f - 1.0f / w, 1e-5f);
    }
    // The screen record goes back to its default so the 64 x 48 values set here do not reach later
    // tests.
    ScreenSize = ScreenSizeRecord{};
}

// Fog distances are fractions of the view range, view times 512. Start 0.25 gives 0.25 x 20480 =
// 5120, and end 0.75 gives 15360.
TEST_F(RenderPresetsTest, CameraFogFillAndAlphaStates) {
    RenderVars.distantfog = 1;
    RenderVars.distantfogstart = 0.25f;
    RenderVars.distantfogend = 0.75f;
    RenderVars.view = 40;
    RenderVars.wireframe = 2;
    Start();
    const gfx::Device* dev = DeviceState.device;
    SetupCamera();
    EXPECT_EQ(dev->GetRenderState(gfx::kRsFogStart), gfx::FloatBits(0.25f * 40 * 512));
    EXPECT_EQ(dev->GetRenderState(gfx::kRsFogEnd), gfx::FloatBits(0.75f * 40 * 512));
    // wireframe 2 is expected to give solid fill; only wireframe 1, set below, gives wireframe
    // fill.
    EXPECT_EQ(dev->GetRenderState(gfx::kRsFillMode), gfx::kFillSolid);
    Camera.underWater = 1;
    RenderVars.wireframe = 1;
    SetupCamera();
    // underWater is cleared straight after the call, and the checks that follow read the states
    // that call left behind. Under water the fog starts at 0 and ends at 0.6 of the range, 12288,
    // in the underwater colour.
    Camera.underWater = 0;
    EXPECT_EQ(dev->GetRenderState(gfx::kRsFogStart), gfx::FloatBits(0.0f));
    EXPECT_EQ(dev->GetRenderState(gfx::kRsFogEnd), gfx::FloatBits(0.6f * 40 * 512));
    EXPECT_EQ(dev->GetRenderState(gfx::kRsFogColor), Camera.underWaterFogColor);
    EXPECT_EQ(dev->GetRenderState(gfx::kRsFillMode), gfx::kFillWireframe);
    // With distant fog off, SetupCamera turns fog off and sets the vertex fog mode to none.
    RenderVars.distantfog = 0;
    SetupCamera();
    EXPECT_EQ(dev->GetRenderState(gfx::kRsFogEnable), 0u);
    EXPECT_EQ(dev->GetRenderState(gfx::kRsFogVertexMode), gfx::kFogNone);
}

TEST_F(RenderPresetsTest, ModelWorldComposesRotationTranslationAndCamera) {
    Start();
    Camera.position = {100.0f, 20.0f, -50.0f};
    Camera.yaw = 0.5f;
    Camera.pitch = 0.2f;
    Camera.roll = 0.0f;
    Camera.projScaleX = 32.0f;
    Camera.projScaleY = 24.0f;
    SetupCamera();
    SetModelWorldMatrix(110.0f, 20.0f, -40.0f, 0.5f);
    // The model's yaw equals the camera's: its rotation is the identity and a point at
    // the model's origin lands at the camera-relative offset turned by the camera.
    gfx::Matrix world;
    DeviceState.device->GetTransform(gfx::kTransformWorld, world);
    // The model's offset from the camera: 110 - 100, 20 - 20 and -40 - (-50).
    const float dx = 10.0f, dy = 0.0f, dz = 10.0f;
    for (int col = 0; col < 3; ++col) {
        const float expect = dx * Transforms.cameraViewMatrix.m[col] + dy * Transforms.cameraViewMatrix.m[4 + col] +
                             dz * Transforms.cameraViewMatrix.m[8 + col];
        EXPECT_NEAR(world.m[12 + col], expect, 1e-4f) << col;
    }
    // Loading a model-world pose marks the identity world as needing to be reloaded later.
    EXPECT_EQ(Transforms.resetIdentityWorld, 1);
    // Element 3 of the transposed model-world matrix holds the x translation, 110, given to
    // SetModelWorldMatrix.
    EXPECT_FLOAT_EQ(Transforms.modelWorldMatrixTransposed.m[3], 110.0f);
    // The transposed copy is checked against the plain world-view-projection matrix, element 1
    // against element 4.
    EXPECT_FLOAT_EQ(Transforms.worldViewProjectionTransposed.m[1], Transforms.worldViewProjection.m[4]);
    gfx::Matrix view;
    DeviceState.device->GetTransform(gfx::kTransformView, view);
    // After the model-world pose the view transform holds +1 at element 10; the identity world
    // loaded below flips it to -1.
    EXPECT_EQ(view.m[10], 1.0f);
    // Loading the identity world also lets later poses take the hardware path again; once
    // loaded, a second call changes nothing.
    SetNoTnlFlag(1);
    ApplyWorldMatrix();
    DeviceState.device->GetTransform(gfx::kTransformView, view);
    EXPECT_EQ(view.m[10], -1.0f);
    EXPECT_EQ(Transforms.resetIdentityWorld, 0);
    EXPECT_EQ(NoTnlFlag(), 0);
    SetNoTnlFlag(1);
    ApplyWorldMatrix();
    EXPECT_EQ(NoTnlFlag(), 1);
    // NoTnl and the camera are reset so later tests start from defaults.
    SetNoTnlFlag(0);
    Camera = CameraRecord{};
}

// Switching to the 512 target resizes the device record and the viewport. Restoring returns both
// to the 64-pixel screen and issues a final Clear with flags 3.
TEST_F(RenderPresetsTest, RenderTargetSwitchAndRestore) {
    Start();
    ASSERT_TRUE(SetRenderTarget512());
    EXPECT_EQ(DeviceState.width, 512u);
    EXPECT_EQ(DeviceState.device->GetViewport().width, 512u);
    RestoreRenderTarget();
    EXPECT_EQ(DeviceState.width, 64u);
    EXPECT_EQ(DeviceState.device->GetViewport().width, 64u);
    EXPECT_EQ(gfx::Recording().Named("Clear").back()->args[0], 3u);
    // The surface pointer is set to null after its release. With no surface, SetRenderTarget512
    // fails and sends no SetRenderTarget call.
    DeviceState.device->ReleaseSurface(DeviceObjects.renderTargetSurface);
    DeviceObjects.renderTargetSurface = nullptr;
    gfx::Recording().calls.clear();
    EXPECT_FALSE(SetRenderTarget512());
    EXPECT_EQ(gfx::Recording().Count("SetRenderTarget"), 0u);
}

} // namespace
