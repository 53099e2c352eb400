// The sky sphere on the OpenGL device: its gradient colours fill the view above the horizon,
// read back through a screenshot file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/gl_model_fixture.h"
#include "render/sky.h"
#include "render/sky_gradients.h"
#include "sim/sim.h"

namespace {

constexpr uint32_t kSkyColour = 0x3060A0u;
constexpr uint32_t kClearColour = 0x000000u;

// The model scene's camera and black screen.
class SkyGlTest : public GlModelTest {
protected:
    void SetUp() override {
        GlModelTest::SetUp();
        saved_ = CommonResources.skySphereModels;
    }
    void TearDown() override {
        CommonResources.skySphereModels = saved_;
        SkySphereGradient.vertexCount = 0;
        GlModelTest::TearDown();
    }
    ModelSet saved_{};
};

// A dome reduced to one wall 4000 units ahead, from the horizon up: the upper half of the
// view shows the sky colour, the lower half the clear colour.
TEST_F(SkyGlTest, SphereFillsTheViewAboveTheHorizonInItsGradientColour) {
    std::vector<Vec3> positions = {{-40000, 0, -4000}, {40000, 0, -4000}, {40000, 40000, -4000}, {-40000, 40000, -4000}};
    ModelFace faces[2]{};
    const uint16_t corners[2][3] = {{0, 1, 2}, {0, 2, 3}};
    for (int f = 0; f < 2; ++f)
        for (int k = 0; k < 3; ++k) faces[f].corners[k] = corners[f][k];
    Model model{};
    model.vertexCount = 4;
    model.faceCount = 2;
    model.positions = positions.data();
    model.faces = faces;
    CommonResources.skySphereModels.modelCount = 1;
    CommonResources.skySphereModels.models[0] = &model;
    for (int i = 0; i < 4; ++i) SkySphereGradient.vertexColours[i] = kSkyColour;
    SkySphereGradient.vertexCount = 4;

    DrawSkySphere(255);
    const std::string bmp = Shot();
    ASSERT_EQ(bmp.size(), size_t(54 + kW * 3 * kH));
    ExpectPixels(bmp, {{2, 2, kSkyColour}, {32, 10, kSkyColour}, {61, 21, kSkyColour},
                       {2, 27, kClearColour}, {32, 40, kClearColour}, {61, 45, kClearColour}}, 2);
}

} // namespace
