/*
 * Drives the renderer's start-up, fallback, frame and shut-down paths against the gfx recording
 * layer. In that layer, failures scripts the result of each device creation in turn, and
 * creations, calls and live-object counts are read back afterwards. Each test sets RenderVars and
 * VideoVars before StartRenderer or the fixture's Start, so the settings are in place when the
 * device is made. Log() gives the text written during the test.
 */
#include "app/app.h"
#include "render/display.h"
#include "render_fixture.h"

namespace {

using RenderLifecycleTest = RenderTest;

// The search resumes one character past each hit, so overlapping matches are counted too; an
// absent text or an empty log gives 0.
size_t CountLines(const std::string& log, const std::string& text) {
    size_t n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
}

// The first creation asks for 32-bit X8R8G8B8 with D24S8 and a lockable back buffer. After one
// scripted kErrNotAvailable, the retry keeps the 1024 width but drops to R5G6B5 with D16. It also
// clears bits32mode and stencil, so later code sees the mode actually in use.
TEST_F(RenderLifecycleTest, FirstFallbackDropsToSixteenBitsWithoutStencil) {
    RenderVars.bits32mode = 1;
    RenderVars.stencil = 1;
    VideoVars.sx = 1024;
    VideoVars.sy = 768;
    gfx::Recording().failures.createDevice = {gfx::kErrNotAvailable};
    StartRenderer();
    const auto& made = gfx::Recording().creations;
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(made[0].backBufferFormat, gfx::kFormatX8R8G8B8);
    EXPECT_EQ(made[0].depthStencilFormat, gfx::kFormatD24S8);
    EXPECT_TRUE(made[0].lockableBackBuffer);
    EXPECT_EQ(made[1].backBufferWidth, 1024u);
    EXPECT_EQ(made[1].backBufferFormat, gfx::kFormatR5G6B5);
    EXPECT_EQ(made[1].depthStencilFormat, gfx::kFormatD16);
    EXPECT_EQ(RenderVars.bits32mode, 0);
    EXPECT_EQ(RenderVars.stencil, 0);
    EXPECT_EQ(RendererReady, 1);
    const std::string log = Log();
    // The failure's error text is logged before the retry, and the success line after it.
    EXPECT_NE(log.find("FAIL: This device does not support the queried technique. "), std::string::npos);
    EXPECT_NE(log.find("creating 3d hardware: ok"), std::string::npos);
    EXPECT_NE(DeviceObjects.renderTargetTexture, nullptr);
    EXPECT_NE(DeviceObjects.renderTargetSurface, nullptr);
    EXPECT_NE(DeviceObjects.meshDeclaration, nullptr);
}

// Two refusals lead to a third attempt at 640 by 480 with D16, and VideoVars is rewritten to
// match, so 800 by 600 becomes 640 by 480.
TEST_F(RenderLifecycleTest, ThirdAttemptUsesSixForty) {
    RenderVars.bits32mode = 1;
    VideoVars.sx = 800;
    VideoVars.sy = 600;
    gfx::Recording().failures.createDevice = {gfx::kErrNotAvailable, gfx::kErrNotAvailable};
    StartRenderer();
    const auto& made = gfx::Recording().creations;
    ASSERT_EQ(made.size(), 3u);
    EXPECT_EQ(made[2].backBufferWidth, 640u);
    EXPECT_EQ(made[2].backBufferHeight, 480u);
    EXPECT_EQ(made[2].depthStencilFormat, gfx::kFormatD16);
    EXPECT_EQ(VideoVars.sx, 640);
    EXPECT_EQ(VideoVars.sy, 480);
}

// With three refusals every attempt is used and the start halts with the video-mode message; sx
// already holds 640 from the third attempt.
TEST_F(RenderLifecycleTest, RefusedEverywhereEndsTheProgram) {
    gfx::Recording().failures.createDevice = {gfx::kErrNotAvailable, gfx::kErrNotAvailable, gfx::kErrNotAvailable};
    EXPECT_HALT(StartRenderer(), "Cant set video mode");
    EXPECT_EQ(VideoVars.sx, 640);
    EXPECT_EQ(gfx::Recording().creations.size(), 3u);
}

// A 640 by 480 request in 32 bits halts after a single creation, and the halt text is the error
// text for kErrOutOfVideoMemory.
TEST_F(RenderLifecycleTest, SixFortyInThirtyTwoBitsHaltsAtTheFirstFailure) {
    VideoVars.sx = 640;
    VideoVars.sy = 480;
    RenderVars.bits32mode = 1;
    gfx::Recording().failures.createDevice = {gfx::kErrOutOfVideoMemory};
    EXPECT_HALT(StartRenderer(), "Direct3D does not have enough display memory to perform the operation. ");
    EXPECT_EQ(gfx::Recording().creations.size(), 1u);
}

// Checks the render, texture-stage and sampler states left by start-up with alphablend, distant
// fog, anisotropy 4 and mip bias -0.5 switched on.
TEST_F(RenderLifecycleTest, DefaultStateAndCapabilityReport) {
    RenderVars.alphablend = 1;
    RenderVars.distantfog = 1;
    RenderVars.anisotropic = 4;
    RenderVars.mipmapbias = -0.5f;
    StartRenderer();
    const gfx::Device* dev = DeviceState.device;
    struct Expect {
        uint32_t state, value;
    } states[] = {
        {gfx::kRsZEnable, 1}, {gfx::kRsZWriteEnable, 1}, {gfx::kRsZFunc, gfx::kCmpLessEqual},
        {gfx::kRsCullMode, gfx::kCullNone}, {gfx::kRsLighting, 0}, {gfx::kRsStencilRef, 128},
        {gfx::kRsStencilFunc, gfx::kCmpAlways}, {gfx::kRsFogEnable, 1}, {gfx::kRsFogColor, 0x70708080},
        {gfx::kRsFogVertexMode, gfx::kFogLinear}, {gfx::kRsAlphaTestEnable, 1}, {gfx::kRsAlphaBlendEnable, 1},
        {gfx::kRsAlphaFunc, gfx::kCmpGreater}, {gfx::kRsSrcBlend, gfx::kBlendSrcAlpha},
        {gfx::kRsDestBlend, gfx::kBlendInvSrcAlpha}, {gfx::kRsDiffuseMaterialSource, gfx::kMcsColor2},
        {gfx::kRsTextureFactor, 0xFFFFFFFF}, {gfx::kRsSpecularEnable, 0},
    };
    for (const Expect& e : states) EXPECT_EQ(dev->GetRenderState(e.state), e.value) << e.state;
    EXPECT_EQ(dev->GetTextureStageState(0, gfx::kTssColorOp), gfx::kTopModulate2x);
    EXPECT_EQ(dev->GetTextureStageState(0, gfx::kTssAlphaArg2), gfx::kTaDiffuse);
    EXPECT_EQ(dev->GetTextureStageState(1, gfx::kTssColorOp), gfx::kTopDisable);
    // The mip bias is stored as raw float bits on samplers 0 to 3 alike.
    for (uint32_t stage = 0; stage < 4; ++stage) {
        EXPECT_EQ(dev->GetSamplerState(stage, gfx::kSampMinFilter), gfx::kFilterLinear);
        EXPECT_EQ(dev->GetSamplerState(stage, gfx::kSampMipFilter), gfx::kFilterPoint);
        EXPECT_EQ(dev->GetSamplerState(stage, gfx::kSampMipMapLodBias), gfx::FloatBits(-0.5f));
        EXPECT_EQ(dev->GetSamplerState(stage, gfx::kSampAddressU), gfx::kAddressWrap);
    }
    // Anisotropy 4 is expected on sampler 1 only; sampler 2 stays at 1.
    EXPECT_EQ(dev->GetSamplerState(1, gfx::kSampMaxAnisotropy), 4u);
    EXPECT_EQ(dev->GetSamplerState(2, gfx::kSampMaxAnisotropy), 1u);
    gfx::Matrix view;
    dev->GetTransform(gfx::kTransformView, view);
    EXPECT_EQ(view.m[10], -1.0f);
    EXPECT_EQ(RenderVars.maxfxstages, 8);
    EXPECT_EQ(RenderVars.vsversion, 2);
    const std::string log = Log();
    const char* lines[] = {"DirectX Information:", "D3D: MaxVertexShaderConst:      256",
                           "D3D: VertexShaderVersion:       2.0", "D3D: PixelShaderVesion:         2.0",
                           "D3D: MaxStagesSupported:        8", "D3D: StreamOffsetSupport:       1"};
    // Each line is searched from where the previous one was found, so the capability report must
    // appear in this order.
    size_t at = 0;
    for (const char* line : lines) {
        const size_t found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << line;
        at = found;
    }
    // The first frame is open and cleared with the frame's clear values.
    const auto clears = gfx::Recording().Named("Clear");
    ASSERT_FALSE(clears.empty());
    EXPECT_EQ(clears.back()->z, 1.0f);
    EXPECT_EQ(gfx::Recording().Count("BeginScene"), 1u);
}

// A second start while ready creates no new device, and each of the two shutdowns logs its success
// line.
TEST_F(RenderLifecycleTest, StartWhileReadyAndShutdownTwice) {
    StartRenderer();
    StartRenderer();
    EXPECT_EQ(gfx::Recording().creations.size(), 1u);
    Shutdown3DHardware();
    Shutdown3DHardware();
    EXPECT_EQ(RendererReady, 0);
    EXPECT_EQ(DeviceState.device, nullptr);
    EXPECT_EQ(DeviceObjects.renderTargetTexture, nullptr);
    EXPECT_EQ(CountLines(Log(), "Shutting down 3d hardware: ok"), 2u);
    EXPECT_EQ(gfx::Recording().liveSurfaces, 0);
}

// Sky colour 10, 20, 30 is packed with alpha FF as 0xFF0A141E. Gamma set between frames is taken
// up once, leaving GammaRamp.gamma at 40.
TEST_F(RenderLifecycleTest, PresentClearsToTheSkyColourAndAppliesGammaOnce) {
    RenderVars.skycolor[0] = 10;
    RenderVars.skycolor[1] = 20;
    RenderVars.skycolor[2] = 30;
    Start();
    VideoVars.gamma = 40;
    PresentFrame();
    PresentFrame();
    const auto clears = gfx::Recording().Named("Clear");
    ASSERT_EQ(clears.size(), 2u);
    EXPECT_EQ(clears[0]->args[1], 0xFF0A141Eu);
    EXPECT_EQ(clears[0]->args[0], 3u);  // no stencil buffer
    EXPECT_EQ(gfx::Recording().Count("Present"), 2u);
    EXPECT_EQ(gfx::Recording().Count("EndScene"), 2u);
    EXPECT_EQ(GammaRamp.gamma, 40);
    EXPECT_EQ(GammaRamp.channels[0][1], uint16_t(296));
    EXPECT_EQ(DeviceState.device->GetSamplerState(1, gfx::kSampMipMapLodBias), gfx::FloatBits(0.0f));
    Shutdown3DHardware();
    PresentFrame();  // not ready: nothing
    EXPECT_EQ(gfx::Recording().Count("Present"), 2u);
}

// Shutdown must release every texture, vertex buffer and effect made here, null the wrappers that
// held them and reset the texture count. A fresh StartRenderer must then make a second device on
// which both can be loaded again.
TEST_F(RenderLifecycleTest, DeactivationReleasesEveryTableAndRestartBuildsAgain) {
    Start();
    static uint8_t pixels[4 * 4 * 4];
    int32_t cached = 0;
    d3dAllocTexture(pixels, &cached, 4, 4, 1, 4, 0);
    BufferWrapper buffer{};
    ASSERT_TRUE(AllocVertexBuffer(buffer, DeviceState.device, 4, 12, 0, 0));
    // The effect is written under data/scripts/shadersfx and loaded by file name only.
    folder_.Write("data/scripts/shadersfx/flora.fx",
                  "technique flora\npass 0\nvertex_shader\nvoid main() { gl_Position = gl_Vertex; }\nend\n");
    Effects.floraEffect = LoadEffect("flora.fx");
    ASSERT_NE(Effects.floraEffect, nullptr);
    Shutdown3DHardware();
    EXPECT_EQ(gfx::Recording().liveTextures, 0);
    EXPECT_EQ(gfx::Recording().liveBuffers, 0);
    EXPECT_EQ(gfx::Recording().liveEffects, 0);
    EXPECT_EQ(buffer.buffer, nullptr);
    EXPECT_EQ(Effects.floraEffect, nullptr);
    EXPECT_EQ(TextureState.textureCount, 0);
    StartRenderer();
    EXPECT_EQ(RendererReady, 1);
    EXPECT_EQ(gfx::Recording().creations.size(), 2u);
    d3dAllocTexture(pixels, &cached, 4, 4, 1, 4, 0);
    EXPECT_EQ(TextureState.textureCount, 1);
    EXPECT_NE(LoadEffect("flora.fx"), nullptr);
}

} // namespace
