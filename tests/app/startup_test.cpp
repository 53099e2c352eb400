/*
 * Checks that InitEngine builds the shadow scratch model with room for kShadowModelRoom faces and
 * vertices and none used, and that FreeEngine releases it and clears the pointer, even when
 * FreeEngine is called a second time.
 */
#include <gtest/gtest.h>

#include "app/startup.h"
#include "core/core.h"
#include "support/test_support.h"
#include "world/world.h"

namespace {

TEST(EngineStart, MakesAndReleasesTheShadowScratchModel) {
    test::TempFolder folder;
    folder.Write("render.log", "");
    InitEngine();
    ASSERT_NE(ShadowModel, nullptr);
    EXPECT_EQ(ShadowModel->faceCapacity, kShadowModelRoom);
    EXPECT_EQ(ShadowModel->vertexCapacity, kShadowModelRoom);
    EXPECT_EQ(ShadowModel->faceCount, 0u);
    EXPECT_NE(ShadowModel->faces, nullptr);
    EXPECT_NE(ShadowModel->positions, nullptr);
    // The last face's and vertex's room is there.
    ShadowModel->faces[kShadowModelRoom - 1].corners[2] = 7;
    ShadowModel->positions[kShadowModelRoom - 1] = {1.0f, 2.0f, 3.0f};

    FreeEngine();
    EXPECT_EQ(ShadowModel, nullptr);
    FreeEngine();  // twice is safe
}

} // namespace
