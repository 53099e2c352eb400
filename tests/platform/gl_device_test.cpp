// Golden tests of the OpenGL backend on a small offscreen window: pixels read back from
// the back buffer with a tolerance of 2 per channel.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/gfx/device.h"
#include "platform/window.h"

namespace gfx = platform::gfx;

namespace {

constexpr uint32_t kW = 32, kH = 24;

struct Vertex {
    float x, y, z;
    uint32_t diffuse, specular;
    float u, v;
};

class GlDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
#if defined(__SANITIZE_ADDRESS__)
        // The sanitizer's slow unwinding on malloc deadlocks against the software
        // rasteriser's shader compiler registering its unwind tables.
        GTEST_SKIP() << "GL golden tests run in the normal build only";
#endif
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        ASSERT_TRUE(platform::CreateMainWindow("Kestrovar", kW, kH));
        Open(gfx::kFormatX8R8G8B8, gfx::kFormatD24S8);
    }
    void TearDown() override {
        if (!device_) return;
        device_.reset();
        platform::DestroyMainWindow();
    }
    void Open(uint32_t colour, uint32_t depth) {
        device_.reset();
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
        device_->SetRenderState(gfx::kRsLighting, 0);
        device_->SetFVF(gfx::kFvfTex1);
        // Pixels to clip space as the 2D mode does: y downwards.
        gfx::Matrix view{};
        view.m[0] = 2.0f / kW;
        view.m[5] = -2.0f / kH;
        view.m[10] = 1.0f;
        view.m[12] = -1.0f;
        view.m[13] = 1.0f;
        view.m[15] = 1.0f;
        device_->SetTransform(gfx::kTransformView, view);
    }
    // A screen rectangle in pixel coordinates as two triangles, clockwise on screen.
    void Rect(float x0, float y0, float x1, float y1, uint32_t argb, float z = 0.5f) {
        const Vertex v[6] = {{x0, y0, z, argb, 0, 0, 0}, {x1, y0, z, argb, 0, 1, 0}, {x1, y1, z, argb, 0, 1, 1},
                             {x0, y0, z, argb, 0, 0, 0}, {x1, y1, z, argb, 0, 1, 1}, {x0, y1, z, argb, 0, 0, 1}};
        ASSERT_EQ(device_->DrawPrimitiveUP(gfx::kPrimTriangleList, 2, v, sizeof(Vertex)), gfx::kOk);
    }
    // The back buffer as 0xAARRGGBB (16-bit formats widened), top row first.
    std::vector<uint32_t> Read() {
        gfx::Surface* surface = nullptr;
        EXPECT_EQ(device_->GetBackBuffer(&surface), gfx::kOk);
        gfx::LockedRect rect;
        EXPECT_EQ(device_->LockSurface(surface, rect), gfx::kOk);
        std::vector<uint32_t> out(kW * kH);
        const bool wide = device_->Parameters().backBufferFormat != gfx::kFormatR5G6B5;
        for (uint32_t y = 0; y < kH; ++y)
            for (uint32_t x = 0; x < kW; ++x) {
                const auto* row = static_cast<const uint8_t*>(rect.bits) + y * rect.pitch;
                if (wide) {
                    std::memcpy(&out[y * kW + x], row + x * 4, 4);
                } else {
                    uint16_t p;
                    std::memcpy(&p, row + x * 2, 2);
                    out[y * kW + x] = (uint32_t(p >> 11) << 19) | (uint32_t((p >> 5) & 63) << 10) | (uint32_t(p & 31) << 3);
                }
            }
        device_->UnlockSurface(surface);
        device_->ReleaseSurface(surface);
        return out;
    }
    static void ExpectRgb(uint32_t got, uint32_t want, const char* what) {
        for (int shift = 0; shift < 24; shift += 8) {
            const int a = int((got >> shift) & 0xFF), b = int((want >> shift) & 0xFF);
            EXPECT_LE(std::abs(a - b), 2) << what << std::hex << " got " << got << " want " << want;
        }
    }
    gfx::Texture* SolidTexture(uint32_t argb, uint32_t size = 4) {
        gfx::Texture* t = nullptr;
        EXPECT_EQ(device_->CreateTexture(size, size, 1, 0, gfx::kFormatA8R8G8B8, &t), gfx::kOk);
        gfx::LockedRect rect;
        EXPECT_EQ(device_->LockTexture(t, 0, rect), gfx::kOk);
        for (uint32_t y = 0; y < size; ++y)
            for (uint32_t x = 0; x < size; ++x) std::memcpy(static_cast<uint8_t*>(rect.bits) + y * rect.pitch + x * 4, &argb, 4);
        device_->UnlockTexture(t, 0);
        return t;
    }
    std::unique_ptr<gfx::Device> device_;
};

TEST_F(GlDeviceTest, ClearIgnoresWriteMasksAndRowZeroIsTheTop) {
    device_->SetRenderState(gfx::kRsColorWriteEnable, 0);
    Rect(0, 0, 1, 1, 0xFFFFFFFF);  // the masks reach GL before the clear
    ASSERT_EQ(device_->Clear(7, 0xFF336699, 1.0f, 128), gfx::kOk);
    device_->SetRenderState(gfx::kRsColorWriteEnable, 15);
    device_->SetRenderState(gfx::kRsCullMode, gfx::kCullNone);
    Rect(0, 0, kW, 4, 0xFFFF0000);
    const auto px = Read();
    ExpectRgb(px[1 * kW], 0xFF0000, "rows at the top");
    ExpectRgb(px[(kH - 1) * kW], 0x336699, "bottom row");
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
    Rect(0, 0, 8, 8, 0xFF804020);
    device_->SetTexture(0, grey);
    device_->SetTextureStageState(0, gfx::kTssColorOp, gfx::kTopAddSigned);
    Rect(8, 0, 16, 8, 0xFF402010);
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
    Open(gfx::kFormatR5G6B5, gfx::kFormatD24S8);
    device_->Clear(7, 0xFF000000, 1.0f, 0);
    device_->SetRenderState(gfx::kRsCullMode, gfx::kCullNone);
    device_->SetTextureStageState(0, gfx::kTssAlphaArg1, gfx::kTaDiffuse);
    device_->SetRenderState(gfx::kRsAlphaTestEnable, 1);
    device_->SetRenderState(gfx::kRsAlphaFunc, gfx::kCmpGreater);
    device_->SetRenderState(gfx::kRsAlphaRef, 0x80);
    Rect(0, 0, 8, 8, 0x80FF0000);  // alpha equal to the reference: rejected
    Rect(8, 0, 16, 8, 0x81FF0000);
    device_->SetRenderState(gfx::kRsAlphaTestEnable, 0);
    // DECR wraps 0 to 255, which passes "128 < stored"; a saturating decrement would not.
    device_->SetRenderState(gfx::kRsStencilEnable, 1);
    device_->SetRenderState(gfx::kRsColorWriteEnable, 0);
    device_->SetRenderState(gfx::kRsStencilPass, gfx::kStencilDecr);
    Rect(16, 0, 24, 8, 0xFFFFFFFF);
    device_->SetRenderState(gfx::kRsColorWriteEnable, 15);
    device_->SetRenderState(gfx::kRsStencilPass, gfx::kStencilKeep);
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
    ASSERT_EQ(device_->GetRenderTarget(&back), gfx::kOk);
    ASSERT_EQ(device_->SetRenderTarget(surface), gfx::kOk);
    EXPECT_EQ(device_->GetViewport().width, 16u);
    device_->Clear(7, 0xFF0000FF, 1.0f, 0);
    device_->SetRenderState(gfx::kRsCullMode, gfx::kCullCcw);
    gfx::Matrix view{};
    view.m[0] = 2.0f / 16;
    view.m[5] = -2.0f / 16;
    view.m[10] = view.m[15] = 1.0f;
    view.m[12] = -1.0f;
    view.m[13] = 1.0f;
    gfx::Matrix screen;
    device_->GetTransform(gfx::kTransformView, screen);
    device_->SetTransform(gfx::kTransformView, view);
    Rect(0, 0, 16, 8, 0xFFFF0000);  // top half red, drawn clockwise under default culling
    device_->SetTransform(gfx::kTransformView, screen);
    ASSERT_EQ(device_->SetRenderTarget(back), gfx::kOk);
    device_->Clear(3, 0xFF000000, 1.0f, 0);
    device_->SetTexture(0, target);
    device_->SetTextureStageState(0, gfx::kTssColorOp, gfx::kTopSelectArg1);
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
    device_->SetRenderState(gfx::kRsFogStart, gfx::FloatBits(0.0f));
    device_->SetRenderState(gfx::kRsFogEnd, gfx::FloatBits(1.0f));
    Rect(0, 0, 8, 8, 0xFFFF0000, 0.5f);  // view-space depth 0.5: half fog
    const auto px = Read();
    ExpectRgb(px[4 * kW + 4], 0x800080, "half fog");
}

} // namespace
