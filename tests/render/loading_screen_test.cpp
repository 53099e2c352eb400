/*
 * Tests the loading screen, the screen fade and the logo sequence on the 2D screen fixture by
 * counting recorded draws and Present calls. The fixture saves the logo timing hooks and clears
 * the mode-change flag around each test, so a test that swaps in its own clock, sleep and button
 * hooks leaves nothing behind for the next.
 */
#include "screen_2d_fixture.h"

#include "tools/kdata/image_writer.h"

namespace {

class LoadingScreenTest : public Screen2DTest {
protected:
    void SetUp() override {
        Screen2DTest::SetUp();
        // TearDown restores these, since the logo tests replace the hooks with their own.
        saved_ = LogoTiming;
        RunFlags.needRVM = 0;
    }
    void TearDown() override {
        LogoTiming = saved_;
        RunFlags.needRVM = 0;
        RenderVars.showlogos = 0;
        Screen2DTest::TearDown();
    }
    // Writes all four logo pictures plus a white one, so that ShowLogos finds every file it needs.
    void WriteLogos() {
        const std::vector<uint32_t> texels(16 * 16, 0x00FFFFFF);
        for (int i = 1; i <= 4; ++i)
            folder_.Write("data/textures/gfx/logo" + std::to_string(i) + ".bmp", kdata::BmpFile24(16, 16, texels));
        folder_.Write("data/textures/gfx/white.bmp", kdata::BmpFile24(16, 16, texels));
    }
    LogoTimingHooks saved_{};
};

TEST_F(LoadingScreenTest, DotsCountTheCallsOfOneLoad) {
    BeginLoadingScreen("demo");
    EXPECT_STREQ(LoadingScreen.loadingImageName, "data\\areas\\demo\\preview.bmp");
    std::vector<std::string> texts;
    for (int i = 0; i < 9; ++i) {
        Clear();
        DrawLoadingScreen();
        const auto draws = Draws();
        ASSERT_EQ(draws.size(), 4u);
        EXPECT_EQ(gfx::Recording().Count("Present"), 1u);
        texts.push_back(TextOf(*draws[3]));
        EXPECT_FLOAT_EQ(QuadsOf(*draws[3]).at(0).y0, 48.0f - 60.0f);
        EXPECT_FLOAT_EQ(QuadsOf(*draws[2]).at(0).x0, 62.0f);
    }
    // Each draw adds one dot to the eight slots: draw 0 shows none, draw 8 shows all eight, and
    // nine draws leave the step at 9.
    EXPECT_EQ(texts[0], "Loading [        ]");
    EXPECT_EQ(texts[1], "Loading [.       ]");
    EXPECT_EQ(texts[8], "Loading [........]");
    EXPECT_EQ(LoadingScreen.loadingStep, 9);
    // The detail pattern is tiled over the picture.
    const RecordedQuad detail = QuadsOf(*Draws()[1]).at(0);
    EXPECT_GT(detail.u1, 5.12f);
    EXPECT_LT(detail.u1, 5.2f);
}

TEST_F(LoadingScreenTest, PresentsWithoutAPictureAndRefusesPathNames) {
    const std::string tooLong(100, 'a');
    // A name with "..", a slash, nothing at all, or 100 characters is refused, leaving no picture
    // name.
    const char* names[] = {"..\\x", "a/b", "", tooLong.c_str()};
    for (const char* name : names) {
        BeginLoadingScreen(name);
        EXPECT_STREQ(LoadingScreen.loadingImageName, "") << name;
    }
    Clear();
    DrawLoadingScreen();
    EXPECT_TRUE(Draws().empty());
    EXPECT_EQ(gfx::Recording().Count("Present"), 1u);
    // With this flag set, DrawLoadingScreen does not present.
    RunFlags.needRVM = 1;
    Clear();
    DrawLoadingScreen();
    EXPECT_EQ(gfx::Recording().Count("Present"), 0u);
}

TEST_F(LoadingScreenTest, FadeVeilAndNothingAtZero) {
    FrameTime.dt = 0.5f;
    // The fade moves by speed x dt: 0.4 - 1 x 0.5 = -0.1, and nothing is drawn at or below zero.
    // Then 0.2 + 0.5 = 0.7 gives a veil whose alpha byte is 0.7 x 255.
    ScreenFade = {0.4f, -1.0f};
    DrawScreenFade();
    EXPECT_FLOAT_EQ(ScreenFade.fade, -0.1f);
    EXPECT_TRUE(Draws().empty());
    ScreenFade = {0.2f, 1.0f};
    DrawScreenFade();
    ASSERT_EQ(Draws().size(), 1u);
    EXPECT_EQ(QuadsOf(*Draws()[0]).at(0).colour, uint32_t(0.7f * 255.0f) << 24);
}

TEST_F(LoadingScreenTest, LogosNeedAllFourFiles) {
    RenderVars.showlogos = 1;
    // Without the logo files ShowLogos draws nothing and leaves the fade as it was.
    ScreenFade = {0.25f, 0.5f};
    ShowLogos();
    EXPECT_TRUE(Draws().empty());
    EXPECT_EQ(ScreenFade.fade, 0.25f);
    EXPECT_EQ(ScreenFade.speed, 0.5f);
}

// Timing hooks for ShowLogos: each frame takes a tenth of a second, the button is either never or
// always pressed, and sleeping does nothing.
double TenthOfASecond() { return 0.1; }
bool ButtonUp() { return false; }
bool ButtonDown() { return true; }
void NoSleep(uint32_t) {}

TEST_F(LoadingScreenTest, LogosRunEightSecondsOrEndAfterTheFirstFadeOnAClick) {
    WriteLogos();
    RenderVars.showlogos = 1;
    LogoTiming = {NoSleep, TenthOfASecond, ButtonUp};
    ShowLogos();
    // 80 pictures of 0.1 s, one before the loop and one after it.
    const size_t full = gfx::Recording().Count("Present");
    EXPECT_GE(full, 82u);
    EXPECT_LE(full, 83u);
    // The logo textures are released again once the sequence ends.
    EXPECT_EQ(TextureState.textureCount, 0);

    Clear();
    LogoTiming = {NoSleep, TenthOfASecond, ButtonDown};
    ShowLogos();
    // Dark to clear in one second, back to dark in another, then it ends.
    const size_t skipped = gfx::Recording().Count("Present");
    // With the button held, the sequence ends after the first fade: ten frames to clear, ten back
    // to dark, plus a few around the loop.
    EXPECT_GE(skipped, 20u);
    EXPECT_LE(skipped, 24u);
}

} // namespace
