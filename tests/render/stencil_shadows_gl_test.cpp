// A box over a floor, lit from above and from -x, on the OpenGL device: the floor where the
// box's volume meets it is darkened by the pass's black at alpha 0x90, the rest of the floor
// is not; without stencil bits nothing is darkened.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/gl_model_fixture.h"
#include "render/model_mesh_fixture.h"
#include "render/shadow_fixture.h"
#include "render/stencil_shadows_local.h"
#include "sim/sim.h"

namespace {

class StencilShadowGlTest : public GlModelTest {
protected:
    void BeforeStart() override { RenderVars.stencil = 1; }
    void SetUp() override {
        GlModelTest::SetUp();
        if (!started_) return;
        ASSERT_EQ(DeviceState.stencilBits, 8u);
    }
    // A grey floor at y = -100 (both windings, so it is seen from any side) and the box above it,
    // then the box's volume with the light from above and -x.
    std::string DrawScene() {
        test::MeshModel floor({{-400, -100, -60}, {400, -100, -60}, {400, -100, -700}, {-400, -100, -700}},
                              {{0, 1, 2}, {0, 2, 3}, {0, 2, 1}, {0, 3, 2}});
        DrawModel(&floor.model, {0, 0, 0}, 0xFF909090u, 0, 0, 0, 0, 1.0f);
        test::BoxModel box({0, 0, 0}, 30);
        DrawModel(&box.model(), {0, -50, -200}, 0xFF4060C0u, 0, 0, 0, 0, 1.0f);
        SetShadowLight(ShadowLight, -1.0f, 1.0f, 0.0f);
        // The frame's shadow pass zeroes the counts; this test runs the pass's parts itself.
        StencilShadowVolume.depthPassCount = StencilShadowVolume.depthFailCount = 0;
        StencilShadowVolume.method = 0;
        BeginShadowStencil();
        CastModelShadow(&box.model(), {0, -50, -200}, false);
        EndShadowStencil();
        return Shot();
    }
};

TEST_F(StencilShadowGlTest, BoxShadowOnTheFloorIsDarkerByTheAlpha) {
    const std::string bmp = DrawScene();
    ASSERT_EQ(bmp.size(), size_t(54 + kW * 3 * kH));
    // Floor in the shadow, x about 60 at z -200; the same row on the lit left side.
    const uint32_t lit = Pixel(bmp, 18, 40);
    const uint32_t shadowed = Pixel(bmp, 42, 40);
    const int litGrey = int(lit & 0xFF);
    ASSERT_GT(litGrey, 0x40) << std::hex << lit;
    const int expected = litGrey * (255 - 0x90) / 255;
    ExpectPixels(bmp, {{42, 40, uint32_t(expected * 0x010101)}, {44, 38, uint32_t(expected * 0x010101)},
                       {14, 40, lit}, {50, 46, lit}}, 4);
    EXPECT_EQ(StencilShadowVolume.depthPassCount, 1);
    EXPECT_EQ(StencilShadowVolume.side.faceCount, 0u) << "emptied at the end of the pass";
    (void)shadowed;
}

TEST_F(StencilShadowGlTest, NoStencilBitsNoDarkening) {
    DeviceState.stencilBits = 0;
    const std::string bmp = DrawScene();
    ASSERT_EQ(bmp.size(), size_t(54 + kW * 3 * kH));
    const uint32_t lit = Pixel(bmp, 18, 40);
    ExpectPixels(bmp, {{42, 40, lit}, {14, 40, lit}}, 4);
}

} // namespace
