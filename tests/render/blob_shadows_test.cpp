// The processor side of the ground shadows: blob alpha from the ground clearance, the shadow
// image's fade and strength, the oblique projection with its degenerate case, the span
// rasteriser, and the merge of two models.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/core.h"
#include "render/blob_shadows_local.h"
#include "render/model_drawing_local.h"
#include "render/model_mesh_fixture.h"
#include "world/world.h"

namespace {

TEST(BlobShadow, AlphaFollowsTheGroundClearance) {
    struct Case {
        float top;
        int32_t alpha;
    } cases[] = {{1.0f, 135}, {-60.0f, 135}, {-100.0f, 55}, {-128.0f, 0}, {-256.0f, 0}};
    for (const Case& c : cases) EXPECT_EQ(BlobShadowAlpha(c.top), c.alpha) << c.top;
}

TEST(ShadowImage, FadesBeyond5120) {
    EXPECT_EQ(ShadowTextureAlpha(100, 5120), 100);
    EXPECT_EQ(ShadowTextureAlpha(128, 8000), ((8192 - 2880) * 128) >> 13);
    EXPECT_EQ(ShadowTextureAlpha(128, 12800), ((8192 - 7680) * 128) >> 13);
}

// A triangle of texels on rows 10..20: rows filled between the stepped bounds, nothing on the
// other rows; the same triangle wound the other way (facing away) is skipped.
TEST(ShadowImage, RasteriserFillsFrontFacesOnly) {
    test::MeshModel tri({{-10, 0, -10}, {10, 0, -10}, {-10, 0, 10}}, {{0, 1, 2}});
    float cu, cv, half;
    ASSERT_TRUE(CalcShadowProjectionBounds(tri.model, cu, cv, half));
    EXPECT_FLOAT_EQ(cu, 0.0f);
    EXPECT_FLOAT_EQ(cv, 0.0f);
    EXPECT_FLOAT_EQ(half, 10.0f);
    std::vector<uint16_t> image(64 * 64, 0);
    ModelFaceMask = kDefaultModelFaceMask;
    RasterizeShadowModel(tri.model, image.data());
    const int filled = int(std::count(image.begin(), image.end(), uint16_t(0xFFFF)));
    std::vector<uint16_t> flipped(64 * 64, 0);
    tri.Flip();
    ASSERT_TRUE(CalcShadowProjectionBounds(tri.model, cu, cv, half));
    RasterizeShadowModel(tri.model, flipped.data());
    const int filledFlipped = int(std::count(flipped.begin(), flipped.end(), uint16_t(0xFFFF)));
    // Exactly one winding faces the rasteriser; it covers about half of the 60 x 60 square.
    EXPECT_EQ(std::min(filled, filledFlipped), 0);
    EXPECT_NEAR(std::max(filled, filledFlipped), 1800, 150);
    const std::vector<uint16_t>& img = filled ? image : flipped;
    for (int x = 0; x < 64; ++x) {
        EXPECT_EQ(img[size_t(0 * 64 + x)], 0) << x;
        EXPECT_EQ(img[size_t(63 * 64 + x)], 0) << x;
    }
}

// Edges into the spans: an upward edge writes right bounds from x0 + 0.5, a downward one left
// bounds from x0 - 0.5, stepping by dx / rows in 16.16.
TEST(ShadowImage, EdgesStepInFixedPoint) {
    std::memset(ShadowSpans, 0, sizeof ShadowSpans);
    StepShadowEdge(10, 5, 20, 9);  // down: left bounds of rows 5..9
    const int32_t step = (10 * 65536) / 5;
    for (int i = 0; i < 5; ++i) EXPECT_EQ(ShadowSpans[5 + i][0], (10 * 65536 - 32768 + step * i) >> 16) << i;
    StepShadowEdge(30, 9, 30, 5);  // up: right bounds of rows 9..5
    for (int row = 5; row <= 9; ++row) EXPECT_EQ(ShadowSpans[row][1], 30) << row;
}

TEST(ShadowImage, CoincidentVerticesGiveNoImage) {
    test::MeshModel dot({{5, 5, 5}, {5, 5, 5}, {5, 5, 5}}, {{0, 1, 2}});
    float cu, cv, half = 1.0f;
    EXPECT_FALSE(CalcShadowProjectionBounds(dot.model, cu, cv, half));
    EXPECT_EQ(half, 0.0f);
    // MakeShadowTexture makes no image for it (and divides by nothing).
    ShadowTextureCount = 0;
    MakeShadowTexture(0, 0, 0, 0, &dot.model, nullptr, 300);
    EXPECT_EQ(ShadowTextureCount, 0);
}

TEST(ShadowImage, MergeAppendsWithShiftedCornersAndRefusesOverflow) {
    Model* d = CreateScratchModel(4, 6);
    test::MeshModel a({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    test::MeshModel b({{5, 0, 0}, {6, 0, 0}, {5, 1, 0}}, {{2, 1, 0}});
    ASSERT_TRUE(MergeShadowMeshes(*d, a.model));
    ASSERT_TRUE(MergeShadowMeshes(*d, b.model));
    EXPECT_EQ(d->vertexCount, 6u);
    EXPECT_EQ(d->faceCount, 2u);
    EXPECT_EQ(d->faces[1].corners[0], 5);
    EXPECT_EQ(d->faces[1].corners[2], 3);
    EXPECT_EQ(d->positions[3].x, 5.0f);
    EXPECT_FALSE(MergeShadowMeshes(*d, a.model));  // no vertex room left
    EXPECT_EQ(d->vertexCount, 6u);
    ReleaseScratchModel(d);
}

// Strength is held within 0..128; the 128th image of a frame is not made.
TEST(ShadowImage, StrengthClampsAndTableLimit) {
    test::MeshModel tri({{-10, 0, -10}, {10, 0, -10}, {-10, 0, 10}}, {{0, 1, 2}});
    ShadowTextureCount = 0;
    MakeShadowTexture(0, 0, 0, 0, &tri.model, nullptr, -5);
    MakeShadowTexture(0, 0, 0, 0, &tri.model, nullptr, 300);
    ASSERT_EQ(ShadowTextureCount, 2);
    EXPECT_EQ(ShadowTextures[0].strength, 0);
    EXPECT_EQ(ShadowTextures[1].strength, 128);
    EXPECT_FLOAT_EQ(ShadowTextures[1].size, 10.0f * 0.96875f);
    ShadowTextureCount = kMaxShadowTextures;
    MakeShadowTexture(0, 0, 0, 0, &tri.model, nullptr, 50);
    EXPECT_EQ(ShadowTextureCount, kMaxShadowTextures);
    ShadowTextureCount = 0;
}

} // namespace
