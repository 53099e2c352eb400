// Golden tests of the OpenGL backend on a small offscreen window: pixels read back from
// the back buffer with a tolerance of 2 per channel.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/gfx/device.h"
#include "platform/window.h"

namespace gfx = platform::gfx;

namespace {

// Back buffer size in pixels. Every pixel index below is y * kW + x, with row 0 at the top.
constexpr uint32_t kW = 32, kH = 24;

// The per-vertex layout drawn under kFvfTex1 here: position, diffuse and specular colours, then
// one texture coordinate pair.
struct Vertex {
    float x, y, z;
    uint32_t diffuse, specular;
    float u, v;
};

// Each test gets an offscreen 32 x 24 window and a GL device with an X8R8G8B8 back buffer and
// D24S8 depth. It draws rectangles in pixel coordinates through the view matrix Open sets. The
// back buffer or depth is then read back and compared per channel.
class GlDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
#if defined(__SANITIZE_ADDRESS__)
        // The sanitizer's slow unwinding on malloc deadlocks against the software
        // rasteriser's shader compiler registering its unwind tables.
        GTEST_SKIP() << "GL golden tests run in the normal build only";
#endif
        // The last argument 0 keeps any video driver already chosen in the environment.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        ASSERT_TRUE(platform::CreateMainWindow("Kestrovar", kW, kH));
        Open(gfx::kFormatX8R8G8B8, gfx::kFormatD24S8);
    }
    void TearDown() override {
        // With a skipped SetUp no device exists, and nothing is torn down.
        if (!device_) return;
        // The device goes before the window it renders into.
        device_.reset();
        platform::DestroyMainWindow();
    }
    void Open(uint32_t colour, uint32_t depth) {
        // The previous device is dropped first, so a test calling Open again replaces the one
        // SetUp made.
        device_.reset();
        // The driver is needed only to create the device, and it is freed when Open returns.
        std::unique_ptr<gfx::Driver> driver(gfx::CreateGlDriver());
        gfx::PresentParameters p;
        p.backBufferWidth = kW;
        p.backBufferHeight = kH;
        p.backBufferFormat = colour;
        p.depthStencilFormat = depth;
        p.windowed = true;
        gfx::Device* device = nullptr;
        ASSERT_EQ(driver->CreateDevice(platform::MainWindowHandle(), p, &device), gfx::kOk);
        device_.reset(device);
        // Lighting is off, so vertex diffuse colours reach the texture stages unchanged.
        device_->SetRenderState(gfx::kRsLighting, 0);
        device_->SetFVF(gfx::kFvfTex1);
        // Pixels to clip space as the 2D mode does: y downwards.
        gfx::Matrix view{};
        // With translation in m[12] and m[13], x maps to 2x/kW - 1 and y to 1 - 2y/kH: pixel (0,
        // 0) lands on clip (-1, 1), and (32, 24) lands on (1, -1).
        view.m[0] = 2.0f / kW;
        view.m[5] = -2.0f / kH;
        view.m[10] = 1.0f;
        view.m[12] = -1.0f;
        view.m[13] = 1.0f;
        view.m[15] = 1.0f;
        device_->SetTransform(gfx::kTransformView, view);
    }
    // A screen rectangle in pixel coordinates as two triangles, clockwise on screen.
    static void RectVertices(Vertex (&v)[6], float x0, float y0, float x1, float y1, uint32_t argb, float z,
                             uint32_t specular) {
        // Corners (x0,y0), (x1,y0), (x1,y1) go right, then down, which is clockwise with y
        // downwards. UVs run 0..1, so a texture spans the whole rectangle.
        const Vertex corners[6] = {{x0, y0, z, argb, specular, 0, 0}, {x1, y0, z, argb, specular, 1, 0},
                                   {x1, y1, z, argb, specular, 1, 1}, {x0, y0, z, argb, specular, 0, 0},
                                   {x1, y1, z, argb, specular, 1, 1}, {x0, y1, z, argb, specular, 0, 1}};
        std::memcpy(v, corners, sizeof v);
    }
    void Rect(float x0, float y0, float x1, float y1, uint32_t argb, float z = 0.5f, uint32_t specular = 0) {
        Vertex v[6];
        RectVertices(v, x0, y0, x1, y1, argb, z, specular);
        // An ASSERT in this void helper ends only the helper; the calling test continues.
        ASSERT_EQ(device_->DrawPrimitiveUP(gfx::kPrimTriangleList, 2, v, sizeof(Vertex)), gfx::kOk);
    }
    // The back buffer's depth, top row first.
    std::vector<float> ReadDepth() {
        gfx::LockedRect rect;
        EXPECT_EQ(device_->LockDepthBuffer(rect), gfx::kOk);
        // Checking the pitch as 4 bytes per pixel with no padding is what makes the single memcpy
        // below valid.
        EXPECT_EQ(rect.pitch, int32_t(kW * 4));
        std::vector<float> out(kW * kH);
        // A failed lock leaves bits null; the result then stays all zeros.
        if (rect.bits) std::memcpy(out.data(), rect.bits, out.size() * 4);
        EXPECT_EQ(device_->UnlockDepthBuffer(), gfx::kOk);
        return out;
    }
    // The back buffer as 0xAARRGGBB (16-bit formats widened), top row first.
    std::vector<uint32_t> Read() {
        gfx::Surface* surface = nullptr;
        EXPECT_EQ(device_->GetBackBuffer(&surface), gfx::kOk);
        gfx::LockedRect rect;
        EXPECT_EQ(device_->LockSurface(surface, rect), gfx::kOk);
        std::vector<uint32_t> out(kW * kH);
        // Among the formats these tests open, only R5G6B5 is 16-bit.
        const bool wide = device_->Parameters().backBufferFormat != gfx::kFormatR5G6B5;
        for (uint32_t y = 0; y < kH; ++y)
            for (uint32_t x = 0; x < kW; ++x) {
                // Rows are stepped by the lock's pitch, not by the width.
                const auto* row = static_cast<const uint8_t*>(rect.bits) + y * rect.pitch;
                if (wide) {
                    std::memcpy(&out[y * kW + x], row + x * 4, 4);
                } else {
                    uint16_t p;
                    std::memcpy(&p, row + x * 2, 2);
                    // Red's 5 bits go to bits 19-23, green's 6 bits to 10-15 and blue's 5 bits to
                    // 3-7, with the low bits left zero. A full-red 0xF800 reads as 0xF80000, not
                    // 0xFF0000.
                    out[y * kW + x] = (uint32_t(p >> 11) << 19) | (uint32_t((p >> 5) & 63) << 10) | (uint32_t(p & 31) << 3);
                }
            }
        // Unlocked before the surface reference from GetBackBuffer is released.
        device_->UnlockSurface(surface);
        device_->ReleaseSurface(surface);
        return out;
    }
    static void ExpectRgb(uint32_t got, uint32_t want, const char* what) {
        // Compares the blue, green and red bytes and ignores alpha. A difference of 2 passes, so
        // 0x7F against 0x80 is accepted.
        for (int shift = 0; shift < 24; shift += 8) {
            const int a = int((got >> shift) & 0xFF), b = int((want >> shift) & 0xFF);
            EXPECT_LE(std::abs(a - b), 2) << what << std::hex << " got " << got << " want " << want;
        }
    }
    gfx::Texture* SolidTexture(uint32_t argb, uint32_t size = 4) {
        gfx::Texture* t = nullptr;
        // One level, no usage flags, and every texel set to the same 32-bit value.
        EXPECT_EQ(device_->CreateTexture(size, size, 1, 0, gfx::kFormatA8R8G8B8, &t), gfx::kOk);
        gfx::LockedRect rect;
        EXPECT_EQ(device_->LockTexture(t, 0, rect), gfx::kOk);
        for (uint32_t y = 0; y < size; ++y)
            for (uint32_t x = 0; x < size; ++x) std::memcpy(static_cast<uint8_t*>(rect.bits) + y * rect.pitch + x * 4, &argb, 4);
        device_->UnlockTexture(t, 0);
        return t;
    }
    // A 2 x 1 texture: `left` then `right`.
    gfx::Texture* TwoTexelTexture(uint32_t left, uint32_t right) {
        gfx::Texture* t = nullptr;
        EXPECT_EQ(device_->CreateTexture(2, 1, 1, 0, gfx::kFormatA8R8G8B8, &t), gfx::kOk);
        gfx::LockedRect rect;
        EXPECT_EQ(device_->LockTexture(t, 0, rect), gfx::kOk);
        // The second texel starts 4 bytes in; with a single row, the pitch does not matter.
        std::memcpy(rect.bits, &left, 4);
        std::memcpy(static_cast<uint8_t*>(rect.bits) + 4, &right, 4);
        device_->UnlockTexture(t, 0);
        return t;
    }
    // Owned here and reset before the window is destroyed.
    std::unique_ptr<gfx::Device> device_;
};

TEST_F(GlDeviceTest, ClearIgnoresWriteMasksAndRowZeroIsTheTop) {
    // Colour writes are masked off and a draw pushes that mask to GL. The clear that follows must
    // fill the target anyway.
    device_->SetRenderState(gfx::kRsColorWriteEnable, 0);
    Rect(0, 0, 1, 1, 0xFFFFFFFF);  // the masks reach GL before the clear
    ASSERT_EQ(device_->Clear(7, 0xFF336699, 1.0f, 128), gfx::kOk);
    device_->SetRenderState(gfx::kRsColorWriteEnable, 15);
    device_->SetRenderState(gfx::kRsCullMode, gfx::kCullNone);
    // Only the top 4 rows are red, so a red row 1 shows that row 0 of Read is the top. The bottom
    // row keeps the clear colour.
    Rect(0, 0, kW, 4, 0xFFFF0000);
    const auto px = Read();
    ExpectRgb(px[1 * kW], 0xFF0000, "rows at the top");
    ExpectRgb(px[(kH - 1) * kW], 0x336699, "bottom row");
    // Present still succeeds after a read-back.
    EXPECT_EQ(device_->Present(), gfx::kOk);
}

TEST_F(GlDeviceTest, HalfPixelRuleHitsPixelCentresOnIntegers) {
    device_->Clear(3, 0xFF000000, 1.0f, 0);
    device_->SetRenderState(gfx::kRsCullMode, gfx::kCullNone);
    // Centres 2 and 3 lie inside 1.25 .. 3.25; without the rule pixels 1 and 2 would be hit.
    Rect(1.25f, 1.25f, 3.25f, 3.25f, 0xFFFFFFFF);
    const auto px = Read();
    ExpectRgb(px[2 * kW + 2], 0xFFFFFF, "2,2");
    ExpectRgb(px[3 * kW + 3], 0xFFFFFF, "3,3");
    ExpectRgb(px[1 * kW + 1], 0x000000, "1,1");
}

TEST_F(GlDeviceTest, CullModesJudgeWindingOnTheScreen) {
    device_->Clear(3, 0xFF000000, 1.0f, 0);
    // Rect emits clockwise triangles, so CCW culling keeps them and CW culling drops the second
    // one.
    device_->SetRenderState(gfx::kRsCullMode, gfx::kCullCcw);  // the default: clockwise is kept
    Rect(0, 0, 8, 8, 0xFF00FF00);
    device_->SetRenderState(gfx::kRsCullMode, gfx::kCullCw);
    Rect(10, 0, 18, 8, 0xFF00FF00);
    const auto px = Read();
    ExpectRgb(px[4 * kW + 4], 0x00FF00, "clockwise kept under CCW culling");
    ExpectRgb(px[4 * kW + 14], 0x000000, "clockwise culled under CW culling");
}

TEST_F(GlDeviceTest, StageOperationsAndTheUnboundStage) {
    device_->Clear(3, 0xFF000000, 1.0f, 0);
    device_->SetRenderState(gfx::kRsCullMode, gfx::kCullNone);
    gfx::Texture* dark = SolidTexture(0xFF404040);
    gfx::Texture* grey = SolidTexture(0xFF808080);
    device_->SetTexture(0, dark);
    device_->SetTextureStageState(0, gfx::kTssColorOp, gfx::kTopModulate2x);
    device_->SetTextureStageState(0, gfx::kTssColorArg2, gfx::kTaDiffuse);
    // Texture 0x40 times diffuse, doubled: 0x80 * 0x40 / 0xFF * 2 is about 0x40, so each channel
    // halves to 0x402010.
    Rect(0, 0, 8, 8, 0xFF804020);
    device_->SetTexture(0, grey);
    device_->SetTextureStageState(0, gfx::kTssColorOp, gfx::kTopAddSigned);
    // Grey plus diffuse minus the signed bias: 0x80 + 0x40 - 0x7F gives 0x41, hence 0x412111.
    Rect(8, 0, 16, 8, 0xFF402010);
    // Factor alpha 0x80 is about one half. Half of grey 0x80 plus half of the black diffuse gives
    // 0x40.
    device_->SetRenderState(gfx::kRsTextureFactor, 0x80000000);
    device_->SetTextureStageState(0, gfx::kTssColorOp, gfx::kTopBlendFactorAlpha);
    device_->SetTextureStageState(0, gfx::kTssColorArg2, gfx::kTaDiffuse);
    Rect(16, 0, 24, 8, 0xFF000000);
    // No texture: the stage reads opaque white, so MODULATE gives the diffuse colour.
    device_->SetTexture(0, nullptr);
    device_->SetTextureStageState(0, gfx::kTssColorOp, gfx::kTopModulate);
    Rect(24, 0, 32, 8, 0xFF204060);
    const auto px = Read();
    ExpectRgb(px[4 * kW + 4], 0x402010, "modulate2x");
    ExpectRgb(px[4 * kW + 12], 0x412111, "addsigned");
    ExpectRgb(px[4 * kW + 20], 0x404040, "blendfactoralpha");
    ExpectRgb(px[4 * kW + 28], 0x204060, "unbound stage");
    device_->ReleaseTexture(grey);
    device_->ReleaseTexture(dark);
}

TEST_F(GlDeviceTest, AlphaTestStencilWrapAndSixteenBitRead) {
    // Reopens with a 16-bit back buffer; Read widens it.
    Open(gfx::kFormatR5G6B5, gfx::kFormatD24S8);
    device_->Clear(7, 0xFF000000, 1.0f, 0);
    device_->SetRenderState(gfx::kRsCullMode, gfx::kCullNone);
    // The vertex alpha is routed to the stage output, so it is what the alpha test compares.
    device_->SetTextureStageState(0, gfx::kTssAlphaArg1, gfx::kTaDiffuse);
    device_->SetRenderState(gfx::kRsAlphaTestEnable, 1);
    device_->SetRenderState(gfx::kRsAlphaFunc, gfx::kCmpGreater);
    device_->SetRenderState(gfx::kRsAlphaRef, 0x80);
    Rect(0, 0, 8, 8, 0x80FF0000);  // alpha equal to the reference: rejected
    // 0x81 exceeds the reference and passes; red then reads back as 0xF8 after widening.
    Rect(8, 0, 16, 8, 0x81FF0000);
    device_->SetRenderState(gfx::kRsAlphaTestEnable, 0);
    // DECR wraps 0 to 255, which passes "128 < stored"; a saturating decrement would not.
    device_->SetRenderState(gfx::kRsStencilEnable, 1);
    // Colour writes are off, so this draw changes only the stencil, which was cleared to 0.
    device_->SetRenderState(gfx::kRsColorWriteEnable, 0);
    device_->SetRenderState(gfx::kRsStencilPass, gfx::kStencilDecr);
    Rect(16, 0, 24, 8, 0xFFFFFFFF);
    device_->SetRenderState(gfx::kRsColorWriteEnable, 15);
    device_->SetRenderState(gfx::kRsStencilPass, gfx::kStencilKeep);
    // 128 < stored passes only where the decrement wrapped 0 to 255 (x 16..23). The untouched 0 at
    // x 24..31 fails.
    device_->SetRenderState(gfx::kRsStencilRef, 128);
    device_->SetRenderState(gfx::kRsStencilFunc, gfx::kCmpLess);
    Rect(16, 0, 32, 8, 0xFF0000FF);
    const auto px = Read();
    ExpectRgb(px[4 * kW + 4], 0x000000, "alpha at the reference");
    ExpectRgb(px[4 * kW + 12], 0xF80000, "alpha above the reference (565)");
    ExpectRgb(px[4 * kW + 20], 0x0000F8, "wrapped stencil");
    ExpectRgb(px[4 * kW + 28], 0x000000, "untouched stencil");
}

TEST_F(GlDeviceTest, RenderTargetRowZeroIsTheTopWhenSampled) {
    gfx::Texture* target = nullptr;
    ASSERT_EQ(device_->CreateTexture(16, 16, 1, gfx::kUsageRenderTarget, gfx::kFormatA8R8G8B8, &target), gfx::kOk);
    gfx::Surface *surface = nullptr, *back = nullptr;
    ASSERT_EQ(device_->GetSurfaceLevel(target, 0, &surface), gfx::kOk);
    // The back buffer is kept to restore as the render target afterwards.
    ASSERT_EQ(device_->GetRenderTarget(&back), gfx::kOk);
    ASSERT_EQ(device_->SetRenderTarget(surface), gfx::kOk);
    // Binding the 16 x 16 target resizes the viewport to it.
    EXPECT_EQ(device_->GetViewport().width, 16u);
    device_->Clear(7, 0xFF0000FF, 1.0f, 0);
    device_->SetRenderState(gfx::kRsCullMode, gfx::kCullCcw);
    // The same pixel mapping as Open, but for a 16 x 16 target.
    gfx::Matrix view{};
    view.m[0] = 2.0f / 16;
    view.m[5] = -2.0f / 16;
    view.m[10] = view.m[15] = 1.0f;
    view.m[12] = -1.0f;
    view.m[13] = 1.0f;
    gfx::Matrix screen;
    // The screen mapping is saved so it can be put back before drawing to the back buffer.
    device_->GetTransform(gfx::kTransformView, screen);
    device_->SetTransform(gfx::kTransformView, view);
    Rect(0, 0, 16, 8, 0xFFFF0000);  // top half red, drawn clockwise under default culling
    device_->SetTransform(gfx::kTransformView, screen);
    ASSERT_EQ(device_->SetRenderTarget(back), gfx::kOk);
    device_->Clear(3, 0xFF000000, 1.0f, 0);
    device_->SetTexture(0, target);
    device_->SetTextureStageState(0, gfx::kTssColorOp, gfx::kTopSelectArg1);
    // The full-screen rectangle maps v 0..1 top to bottom, so row 2 samples the target's top and
    // row kH - 2 its bottom.
    Rect(0, 0, kW, kH, 0xFFFFFFFF);
    const auto px = Read();
    ExpectRgb(px[2 * kW + 16], 0xFF0000, "top of the target");
    ExpectRgb(px[(kH - 2) * kW + 16], 0x0000FF, "bottom of the target");
    device_->SetTexture(0, nullptr);
    device_->ReleaseSurface(surface);
    device_->ReleaseSurface(back);
    device_->ReleaseTexture(target);
}

TEST_F(GlDeviceTest, LinearFogBlendsTowardsTheFogColour) {
    device_->Clear(3, 0xFF000000, 1.0f, 0);
    device_->SetRenderState(gfx::kRsCullMode, gfx::kCullNone);
    device_->SetRenderState(gfx::kRsFogEnable, 1);
    device_->SetRenderState(gfx::kRsFogVertexMode, gfx::kFogLinear);
    device_->SetRenderState(gfx::kRsFogColor, 0xFF0000FF);
    // Float render states are passed as their bit patterns.
    device_->SetRenderState(gfx::kRsFogStart, gfx::FloatBits(0.0f));
    device_->SetRenderState(gfx::kRsFogEnd, gfx::FloatBits(1.0f));
    Rect(0, 0, 8, 8, 0xFFFF0000, 0.5f);  // view-space depth 0.5: half fog
    const auto px = Read();
    // Fog factor 0.5 mixes red 0xFF and blue 0xFF to about 0x80 each.
    ExpectRgb(px[4 * kW + 4], 0x800080, "half fog");
}

TEST_F(GlDeviceTest, LightingWithoutLightsIsEmissivePlusAmbientFromTheChosenSources) {
    device_->Clear(3, 0xFF000000, 1.0f, 0);
    device_->SetRenderState(gfx::kRsCullMode, gfx::kCullNone);
    device_->SetRenderState(gfx::kRsLighting, 1);
    // Ambient light 0x80 per channel scales whichever ambient source is chosen.
    device_->SetRenderState(gfx::kRsAmbient, 0xFF808080);
    const uint32_t diffuse = 0xFFFF0000, specular = 0x000040FF;
    // Defaults: ambient and emissive read the all-zero material.
    Rect(0, 0, 4, 8, diffuse, 0.5f, specular);
    device_->SetRenderState(gfx::kRsAmbientMaterialSource, gfx::kMcsColor1);
    // Ambient taken from the diffuse colour: 0xFF red times 0x80 gives 0x800000.
    Rect(4, 0, 8, 8, diffuse, 0.5f, specular);
    device_->SetRenderState(gfx::kRsEmissiveMaterialSource, gfx::kMcsColor2);
    // Emissive taken from the specular colour 0x0040FF is added: 0x800000 + 0x0040FF gives
    // 0x8040FF.
    Rect(8, 0, 12, 8, diffuse, 0.5f, specular);
    device_->SetRenderState(gfx::kRsColorVertex, 0);  // every source falls back to the material
    Rect(12, 0, 16, 8, diffuse, 0.5f, specular);
    device_->SetRenderState(gfx::kRsColorVertex, 1);
    // The lit alpha is the diffuse source's: the material's 0 fails an alpha test.
    device_->SetRenderState(gfx::kRsDiffuseMaterialSource, gfx::kMcsMaterial);
    device_->SetTextureStageState(0, gfx::kTssAlphaOp, gfx::kTopSelectArg1);
    device_->SetTextureStageState(0, gfx::kTssAlphaArg1, gfx::kTaDiffuse);
    device_->SetRenderState(gfx::kRsAlphaTestEnable, 1);
    device_->SetRenderState(gfx::kRsAlphaFunc, gfx::kCmpGreater);
    Rect(16, 0, 20, 8, diffuse, 0.5f, specular);
    device_->SetRenderState(gfx::kRsAlphaTestEnable, 0);
    device_->SetRenderState(gfx::kRsLighting, 0);
    // With lighting off, the diffuse colour passes through unchanged.
    Rect(20, 0, 24, 8, diffuse, 0.5f, specular);
    const auto px = Read();
    ExpectRgb(px[4 * kW + 2], 0x000000, "material ambient and emissive");
    ExpectRgb(px[4 * kW + 6], 0x800000, "ambient from the diffuse colour");
    ExpectRgb(px[4 * kW + 10], 0x8040FF, "plus emissive from the specular colour");
    ExpectRgb(px[4 * kW + 14], 0x000000, "colour vertex off");
    ExpectRgb(px[4 * kW + 18], 0x000000, "material alpha rejected");
    ExpectRgb(px[4 * kW + 22], 0xFF0000, "unlit");
}

TEST_F(GlDeviceTest, SpecularAddsAfterTheStagesWhenEnabled) {
    device_->Clear(3, 0xFF000000, 1.0f, 0);
    device_->SetRenderState(gfx::kRsCullMode, gfx::kCullNone);
    // The specular alpha 0x80 has no effect; only its green 0x40 can be added.
    Rect(0, 0, 8, 8, 0xFF400000, 0.5f, 0x80004000);
    device_->SetRenderState(gfx::kRsSpecularEnable, 1);
    Rect(8, 0, 16, 8, 0xFF400000, 0.5f, 0x80004000);
    // The texture halves the diffuse colour but not the specular one.
    gfx::Texture* grey = SolidTexture(0xFF808080);
    device_->SetTexture(0, grey);
    Rect(16, 0, 24, 8, 0xFF400000, 0.5f, 0x80004000);
    device_->SetTexture(0, nullptr);
    // Only positions, diffuse and texture coordinates are drawn from here on, matching Plain.
    device_->SetFVF(0x142);  // no specular in the vertices: nothing is added
    struct Plain {
        float x, y, z;
        uint32_t diffuse;
        float u, v;
    } plain[3] = {{24, 0, 0.5f, 0xFF400000, 0, 0}, {40, 0, 0.5f, 0xFF400000, 0, 0}, {24, 16, 0.5f, 0xFF400000, 0, 0}};
    // One triangle over x 24..40 and y 0..16, partly off the screen; pixel (26, 2) lies inside it.
    ASSERT_EQ(device_->DrawPrimitiveUP(gfx::kPrimTriangleList, 1, plain, sizeof(Plain)), gfx::kOk);
    const auto px = Read();
    ExpectRgb(px[4 * kW + 4], 0x400000, "specular off");
    ExpectRgb(px[4 * kW + 12], 0x404000, "specular added");
    ExpectRgb(px[4 * kW + 20], 0x204000, "added after the texture stage");
    ExpectRgb(px[2 * kW + 26], 0x400000, "format without specular");
    device_->ReleaseTexture(grey);
}

TEST_F(GlDeviceTest, TextureTransformFlagsCountAndProject) {
    device_->Clear(3, 0xFF000000, 1.0f, 0);
    device_->SetRenderState(gfx::kRsCullMode, gfx::kCullNone);
    gfx::Texture* t = TwoTexelTexture(0xFFFF0000, 0xFF0000FF);
    device_->SetTexture(0, t);
    device_->SetTextureStageState(0, gfx::kTssColorOp, gfx::kTopSelectArg1);
    // A 2-component set enters as (u, v, 1, 0): the third row translates, the third
    // column is the projective divisor.
    gfx::Matrix shift = gfx::IdentityMatrix();
    // Row 2, column 0 adds the third input component, which is 1, to u: u moves by 0.5.
    shift.m[2 * 4 + 0] = 0.5f;
    gfx::Matrix half = gfx::IdentityMatrix();
    // Row 2, column 2 makes the third output 2, which only a projected transform divides by.
    half.m[2 * 4 + 2] = 2.0f;
    struct Case {
        const gfx::Matrix* matrix;
        uint32_t flags;
        uint32_t left, right;
        const char* what;
    } cases[] = {
        {&shift, gfx::kTtffDisable, 0xFF0000, 0x0000FF, "disabled ignores the matrix"},
        {&shift, gfx::kTtffCount2, 0x0000FF, 0xFF0000, "translated by half"},
        {&half, gfx::kTtffCount2, 0xFF0000, 0x0000FF, "divisor unused"},
        {&half, gfx::kTtffCount3 | gfx::kTtffProjected, 0xFF0000, 0xFF0000, "divided by two"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        device_->SetTransform(gfx::kTransformTexture0, *c.matrix);
        device_->SetTextureStageState(0, gfx::kTssTextureTransformFlags, c.flags);
        // Each case gets a 4-row band, 6 rows apart. The checks read row i * 6 + 2 at x 3 (u about
        // 0.2) and x 12 (u about 0.8).
        const float y = float(i * 6);
        Rect(0, y, 16, y + 4, 0xFFFFFFFF);
    }
    device_->SetTextureStageState(0, gfx::kTssTextureTransformFlags, gfx::kTtffDisable);
    const auto px = Read();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const uint32_t row = uint32_t(i * 6 + 2);
        ExpectRgb(px[row * kW + 3], cases[i].left, cases[i].what);
        ExpectRgb(px[row * kW + 12], cases[i].right, cases[i].what);
    }
    device_->SetTexture(0, nullptr);
    device_->ReleaseTexture(t);
}

TEST_F(GlDeviceTest, BlendOperationsBeyondAdd) {
    // Grey 0x80 is the destination. One/One factors apply each operation to the raw values: 0x40 +
    // 0x80 = 0xC0, 0xC0 - 0x80 = 0x40, 0x80 - 0x20 = 0x60, and per channel min or max against
    // 0x80.
    device_->Clear(3, 0xFF808080, 1.0f, 0);
    device_->SetRenderState(gfx::kRsCullMode, gfx::kCullNone);
    device_->SetRenderState(gfx::kRsAlphaBlendEnable, 1);
    device_->SetRenderState(gfx::kRsSrcBlend, gfx::kBlendOne);
    device_->SetRenderState(gfx::kRsDestBlend, gfx::kBlendOne);
    struct Case {
        uint32_t op, source, result;
    } cases[] = {
        {gfx::kBlendOpAdd, 0xFF404040, 0xC0C0C0},
        {gfx::kBlendOpSubtract, 0xFFC0C0C0, 0x404040},   // source - destination
        {gfx::kBlendOpRevSubtract, 0xFF202020, 0x606060},  // destination - source
        {gfx::kBlendOpMin, 0xFF40FF40, 0x408040},
        {gfx::kBlendOpMax, 0xFF40FF40, 0x80FF80},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        device_->SetRenderState(gfx::kRsBlendOp, cases[i].op);
        Rect(float(i * 6), 0, float(i * 6 + 4), 8, cases[i].source);
    }
    const auto px = Read();
    for (size_t i = 0; i < std::size(cases); ++i)
        ExpectRgb(px[4 * kW + i * 6 + 2], cases[i].result, "blend op");
}

TEST_F(GlDeviceTest, VertexBufferDrawsWithAFormatOrADeclaration) {
    device_->Clear(3, 0xFF000000, 1.0f, 0);
    device_->SetRenderState(gfx::kRsCullMode, gfx::kCullNone);
    gfx::VertexBuffer* vb = nullptr;
    // Room for 12 vertices: two rectangles of six.
    ASSERT_EQ(device_->CreateVertexBuffer(12 * sizeof(Vertex), 0, gfx::kFvfTex1, &vb), gfx::kOk);
    void* bytes = nullptr;
    ASSERT_EQ(device_->LockVertexBuffer(vb, 0, 0, &bytes, 0), gfx::kOk);
    Vertex v[6];
    RectVertices(v, 0, 0, 8, 8, 0xFF00FF00, 0.5f, 0);
    std::memcpy(bytes, v, sizeof v);
    RectVertices(v, 8, 0, 16, 8, 0xFF0000FF, 0.5f, 0);
    std::memcpy(static_cast<uint8_t*>(bytes) + sizeof v, v, sizeof v);
    device_->UnlockVertexBuffer(vb);
    device_->SetStreamSource(0, vb, 0, 0);  // stride 0: the format's own
    EXPECT_EQ(device_->DrawPrimitive(gfx::kPrimTriangleList, 0, 2), gfx::kOk);
    // Start 7 plus 2 triangles needs vertices 7..12, past the 12 stored.
    EXPECT_EQ(device_->DrawPrimitive(gfx::kPrimTriangleList, 7, 2), gfx::kErrInvalidCall);  // past the end
    // Indexed, through a base vertex, over the second rectangle.
    gfx::IndexBuffer* ib = nullptr;
    // 12 bytes hold the six 16-bit indices.
    ASSERT_EQ(device_->CreateIndexBuffer(12, 0, gfx::kFormatIndex16, &ib), gfx::kOk);
    ASSERT_EQ(device_->LockIndexBuffer(ib, 0, 0, &bytes, 0), gfx::kOk);
    const uint16_t indices[6] = {0, 1, 2, 3, 4, 5};
    std::memcpy(bytes, indices, sizeof indices);
    device_->UnlockIndexBuffer(ib);
    device_->SetIndices(ib);
    // Base vertex 6 moves indices 0..5 onto the second rectangle's vertices 6..11. With base 7 the
    // last index reaches 12 and the call is refused.
    EXPECT_EQ(device_->DrawIndexedPrimitive(gfx::kPrimTriangleList, 6, 0, 6, 0, 2), gfx::kOk);
    EXPECT_EQ(device_->DrawIndexedPrimitive(gfx::kPrimTriangleList, 7, 0, 6, 0, 2), gfx::kErrInvalidCall);
    // A declaration over separate streams, the specular colour in colour 1.
    struct Corner {
        float x, y, z;
    } corners[6] = {{16, 0, 0.5f}, {24, 0, 0.5f}, {24, 8, 0.5f}, {16, 0, 0.5f}, {24, 8, 0.5f}, {16, 8, 0.5f}};
    // The first six colours are red 0x40 for colour 0, and the last six are blue 0x40 for colour
    // 1.
    uint32_t colours[12];
    for (int i = 0; i < 6; ++i) {
        colours[i] = 0xFF400000;
        colours[6 + i] = 0xFF000040;
    }
    gfx::VertexBuffer *positions = nullptr, *colourBuffer = nullptr;
    ASSERT_EQ(device_->CreateVertexBuffer(sizeof corners, 0, 0, &positions), gfx::kOk);
    ASSERT_EQ(device_->CreateVertexBuffer(sizeof colours, 0, 0, &colourBuffer), gfx::kOk);
    ASSERT_EQ(device_->LockVertexBuffer(positions, 0, 0, &bytes, 0), gfx::kOk);
    std::memcpy(bytes, corners, sizeof corners);
    device_->UnlockVertexBuffer(positions);
    ASSERT_EQ(device_->LockVertexBuffer(colourBuffer, 0, 0, &bytes, 0), gfx::kOk);
    std::memcpy(bytes, colours, sizeof colours);
    device_->UnlockVertexBuffer(colourBuffer);
    // Stream 2 reads the same buffer from byte 24, six colours in, so colour 1 comes from the
    // second half.
    const gfx::VertexElement elements[3] = {{0, 0, gfx::kDeclFloat3, gfx::kUsagePosition, 0},
                                            {1, 0, gfx::kDeclColor, gfx::kUsageColor, 0},
                                            {2, 24, gfx::kDeclColor, gfx::kUsageColor, 1}};
    gfx::VertexDeclaration* declaration = nullptr;
    ASSERT_EQ(device_->CreateVertexDeclaration(elements, 3, &declaration), gfx::kOk);
    device_->SetVertexDeclaration(declaration);
    device_->SetStreamSource(0, positions, 0, 12);
    device_->SetStreamSource(1, colourBuffer, 0, 4);
    device_->SetStreamSource(2, colourBuffer, 0, 4);
    device_->SetRenderState(gfx::kRsSpecularEnable, 1);
    EXPECT_EQ(device_->DrawPrimitive(gfx::kPrimTriangleList, 0, 2), gfx::kOk);
    // Starting at vertex 1, vertex 6's colour 1 would sit at 24 + 6 * 4 = 48, the end of the
    // 48-byte buffer.
    EXPECT_EQ(device_->DrawPrimitive(gfx::kPrimTriangleList, 1, 2), gfx::kErrInvalidCall);  // colour 1 runs out
    const auto px = Read();
    ExpectRgb(px[4 * kW + 4], 0x00FF00, "format from stream 0");
    ExpectRgb(px[4 * kW + 12], 0x0000FF, "indexed from a base vertex");
    // Diffuse red 0x40 plus specular blue 0x40.
    ExpectRgb(px[4 * kW + 20], 0x400040, "declaration with specular");
    device_->ReleaseVertexDeclaration(declaration);
    device_->ReleaseVertexBuffer(positions);
    device_->ReleaseVertexBuffer(colourBuffer);
    device_->ReleaseIndexBuffer(ib);
    device_->ReleaseVertexBuffer(vb);
}

TEST_F(GlDeviceTest, EffectsReadIntegerConstants) {
    // One technique with one pass whose vertex shader outputs ci[2] / 255 + c[0] as the colour,
    // after applying the half-pixel offset itself.
    const char text[] =
        "technique t\npass 0\nvertex_shader\n#version 120\nuniform vec4 c[256];\nuniform ivec4 ci[16];\n"
        "uniform vec2 d3d_halfpixel;\nvoid main() {\n  gl_Position = ftransform();\n"
        "  gl_Position.xy += d3d_halfpixel * gl_Position.w;\n  gl_FrontColor = vec4(ci[2]) / 255.0 + c[0];\n}\nend\n";
    gfx::Effect* effect = nullptr;
    char log[256] = {};
    ASSERT_EQ(device_->CreateEffect(text, sizeof text - 1, &effect, log, sizeof log), gfx::kOk) << log;
    device_->Clear(3, 0xFF000000, 1.0f, 0);
    device_->SetRenderState(gfx::kRsCullMode, gfx::kCullNone);
    // 255, 64, 0 divided by 255 give red 0xFF, green 0x40 and blue 0, hence 0xFF4000.
    const int32_t ints[4] = {255, 64, 0, 255};
    const float zero[4] = {0, 0, 0, 0};
    EXPECT_EQ(device_->SetVertexShaderConstantI(2, ints, 1), gfx::kOk);
    // The shader declares 16 integer registers (0..15), so register 16 is refused.
    EXPECT_EQ(device_->SetVertexShaderConstantI(16, ints, 1), gfx::kErrInvalidCall);
    // c[0] is zeroed so it adds nothing to the colour.
    EXPECT_EQ(device_->SetVertexShaderConstantF(0, zero, 1), gfx::kOk);
    uint32_t passes = 0;
    ASSERT_EQ(device_->BeginEffect(effect, &passes), gfx::kOk);
    ASSERT_EQ(device_->BeginEffectPass(effect, 0), gfx::kOk);
    Rect(0, 0, 8, 8, 0xFFFFFFFF);
    device_->EndEffect(effect);
    const auto px = Read();
    ExpectRgb(px[4 * kW + 4], 0xFF4000, "integer register 2");
    device_->ReleaseEffect(effect);
}

TEST_F(GlDeviceTest, DepthReadsBackAndTheBiasIsExact) {
    struct Case {
        uint32_t format;
        double step;
    } formats[] = {{gfx::kFormatD24S8, 1.0 / 16777215.0}, {gfx::kFormatD16, 1.0 / 65535.0}};
    for (const Case& f : formats) {
        Open(gfx::kFormatX8R8G8B8, f.format);
        device_->Clear(gfx::kClearTarget | gfx::kClearDepth, 0xFF000000, 1.0f, 0);
        device_->SetRenderState(gfx::kRsCullMode, gfx::kCullNone);
        Rect(0, 0, 8, 8, 0xFFFFFFFF, 0.5f);
        // Bias 0.125 added to z 0.5 gives 0.625; the next bias, -0.25, gives 0.25.
        device_->SetRenderState(gfx::kRsDepthBias, gfx::FloatBits(0.125f));
        Rect(8, 0, 16, 8, 0xFFFFFFFF, 0.5f);
        device_->SetRenderState(gfx::kRsDepthBias, gfx::FloatBits(-0.25f));
        Rect(16, 0, 24, 8, 0xFFFFFFFF, 0.5f);
        device_->SetRenderState(gfx::kRsDepthBias, 4);  // the bits 4: a denormal, no bias
        Rect(24, 0, 32, 8, 0xFFFFFFFF, 0.5f);
        // Reset so that later draws are not biased.
        device_->SetRenderState(gfx::kRsDepthBias, 0);
        const auto depth = ReadDepth();
        EXPECT_NEAR(depth[4 * kW + 4], 0.5, 2 * f.step) << f.format;
        EXPECT_NEAR(depth[4 * kW + 12], 0.625, 2 * f.step) << f.format;
        EXPECT_NEAR(depth[4 * kW + 20], 0.25, 2 * f.step) << f.format;
        EXPECT_NEAR(depth[4 * kW + 28], 0.5, 2 * f.step) << f.format;
        // The clear writes exactly 1.0, with no rounding tolerance.
        EXPECT_EQ(depth[(kH - 1) * kW], 1.0f) << "cleared";
    }
    gfx::LockedRect rect;
    ASSERT_EQ(device_->LockDepthBuffer(rect), gfx::kOk);
    // A second lock while one is held is refused, and so is an unlock with no lock held.
    EXPECT_EQ(device_->LockDepthBuffer(rect), gfx::kErrInvalidCall);
    EXPECT_EQ(device_->UnlockDepthBuffer(), gfx::kOk);
    EXPECT_EQ(device_->UnlockDepthBuffer(), gfx::kErrInvalidCall);
}

} // namespace
