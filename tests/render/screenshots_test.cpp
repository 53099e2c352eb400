/*
 * Tests screenshot files: file naming and the counter they share, stereo shots, failure paths, the
 * 24-bit BMP layout with gamma, depth shots, 16-bit widening, and the standalone encoder and
 * depth-to-grey mapping. ScreenshotTest restarts the renderer in 32-bit mode, zeroes the counter
 * and pending flags, and loads a ramp that maps each level to itself, so each test starts from
 * file number 1 with unchanged colours. Written files are read back from the fixture's folder_,
 * and header fields are checked with U32At.
 */
#include "screen_2d_fixture.h"

#include <cmath>

#include "core/core.h"
#include "app/app.h"
#include "render/display.h"
#include "sim/sim.h"

namespace {

// Reads four bytes at `at` as a little-endian 32-bit value, the byte order of BMP headers; the
// caller must leave four bytes.
uint32_t U32At(const std::string& s, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | uint8_t(s[at + size_t(i)]);
    return v;
}

class ScreenshotTest : public Screen2DTest {
protected:
    void SetUp() override {
        Screen2DTest::SetUp();
        // Restarting lets bits32mode, set in between, take effect on the device that is captured.
        Shutdown3DHardware();
        RenderVars.bits32mode = 1;
        Start();
        Screenshots.screenshotCounter = 0;
        Screenshots.pendingScreenshot = Screenshots.pendingDepthShot = 0;
        // i * 256 puts i in each entry's high byte, so every level maps to itself.
        SetRamp([](int i) { return uint16_t(i * 256); });
    }
    template <typename F>
    static void SetRamp(F entry) {
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < 256; ++i) GammaRamp.channels[c][i] = entry(i);
    }
    static void ClearTo(uint32_t argb) {
        d3dSetClearColor(argb);
        d3dClear(gfx::kClearTarget);
    }
};

// Every kind of shot draws from one counter, and a name that already exists is skipped: "keep"
// survives, the new shot is 0002, the stereo shot 0003 and the pending one 0004.
TEST_F(ScreenshotTest, NamesCountUpAcrossKindsAndNeverReplaceAFile) {
    folder_.Write("shot0001.BMP", "keep");
    EXPECT_TRUE(TakeScreenshot("shot"));
    EXPECT_EQ(folder_.Read("shot0001.BMP"), "keep");
    EXPECT_EQ(folder_.Read("shot0002.BMP").substr(0, 2), "BM");
    EXPECT_STREQ(ConsoleLines[0], "Wrote shot0002.BMP");
    EXPECT_TRUE(SaveStereoShot(nullptr));
    EXPECT_EQ(folder_.Read("stereo0003.BMP").substr(0, 2), "BM");
    EXPECT_EQ(Screenshots.screenshotCounter, 3);
    // The pending form waits for the end of the frame.
    Screenshots.pendingScreenshot = 1;
    TakePendingScreenshot();
    EXPECT_EQ(Screenshots.pendingScreenshot, 0);
    EXPECT_EQ(folder_.Read("shot0004.BMP").substr(0, 2), "BM");
}

// Each eye's view moves the camera sideways by the separation; the shot puts it back, so a
// huge separation does not leave the next frame's camera far outside the world.
TEST_F(ScreenshotTest, AStereoShotLeavesTheCameraWhereItWas) {
    const auto kept = Camera;
    // A huge positive separation, a huge negative one, and none at all.
    for (const char* separation : {static_cast<const char*>("1e26"), "-3e9", static_cast<const char*>(nullptr)}) {
        Camera.position = {1000.0f, 200.0f, 3000.0f};
        Camera.yaw = 0.5f;
        EXPECT_TRUE(SaveStereoShot(separation));
        EXPECT_EQ(Camera.position.x, 1000.0f) << (separation ? separation : "");
        EXPECT_EQ(Camera.position.y, 200.0f);
        EXPECT_EQ(Camera.position.z, 3000.0f);
        EXPECT_EQ(Camera.yaw, 0.5f);
    }
    Camera = kept;
}

TEST_F(ScreenshotTest, FailuresWriteNothingAndSaySo) {
    struct Case {
        const char* prefix;
    } cases[] = {{"..\\up"}, {"a/b"}, {""}, {"sixteen_letters_"}};
    for (const Case& c : cases) {
        ConsolePrint("");
        EXPECT_FALSE(TakeScreenshot(c.prefix)) << c.prefix;
        EXPECT_STREQ(ConsoleLines[0], "Screenshot failed");
    }
    // A depth buffer that cannot be read leaves no all-black file in its place.
    gfx::Recording().failures.lockDepth = gfx::kErrInvalidCall;
    EXPECT_FALSE(TakeDepthShot("depth"));
    EXPECT_EQ(folder_.Read("depth0001.BMP"), "");
    gfx::Recording().failures.lockDepth = gfx::kOk;
    Shutdown3DHardware();
    EXPECT_FALSE(TakeScreenshot("shot"));
    EXPECT_EQ(folder_.Read("shot0001.BMP"), "");
    // A failed shot leaves the counter unchanged and no buffer allocated.
    EXPECT_EQ(Screenshots.screenshotCounter, 0);
    EXPECT_EQ(Screenshots.screenshotBuffer, nullptr);
}

TEST_F(ScreenshotTest, FileHoldsTheBackBufferThroughTheGammaRamp) {
    ClearTo(0xFF336699u);
    ASSERT_TRUE(TakeScreenshot("shot"));
    const std::string bmp = folder_.Read("shot0001.BMP");
    const uint32_t row = 64 * 3;
    // A 64 x 48 back buffer has rows of 192 bytes, already a multiple of four, so there is no
    // padding after the 54-byte header.
    ASSERT_EQ(bmp.size(), 54u + row * 48);
    EXPECT_EQ(U32At(bmp, 2), 54u + row * 48);
    EXPECT_EQ(U32At(bmp, 10), 54u);
    EXPECT_EQ(U32At(bmp, 14), 40u);
    EXPECT_EQ(U32At(bmp, 18), 64u);
    EXPECT_EQ(U32At(bmp, 22), 48u);
    EXPECT_EQ(U32At(bmp, 26), 1u | 24u << 16);
    EXPECT_EQ(U32At(bmp, 34), row * 48);
    // Pixels are stored blue, green, red, so the clear colour 0x336699 reads back as 99 66 33.
    EXPECT_EQ(bmp.substr(54, 3), "\x99\x66\x33");

    // The high byte 255 - i inverts each level: red 0x33 becomes 0xCC, green 0x66 becomes 0x99,
    // blue 0x99 becomes 0x66.
    SetRamp([](int i) { return uint16_t((255 - i) * 256 + 255); });
    ASSERT_TRUE(TakeScreenshot("shot"));
    EXPECT_EQ(folder_.Read("shot0002.BMP").substr(54, 3), "\x66\x99\xCC");
}

TEST_F(ScreenshotTest, DepthShotIsGreyDepthBottomRowFirstWithoutGamma) {
    SetRamp([](int i) { return uint16_t((255 - i) * 256); });  // must not apply
    d3dSetClearDepth(1.0f);
    d3dClear(gfx::kClearDepth);
    // Stand-ins for drawn depth: the top-left pixel and the bottom row's second pixel.
    std::vector<float>& depth = gfx::RecordedDepthBuffer();
    // The file stores the bottom row first, so row 47's pixels open the pixel data and depth[0]
    // opens the last stored row.
    depth[0] = 0.5f;
    depth[47 * 64 + 1] = 0.25f;
    depth[47 * 64 + 2] = 0.0f;
    ASSERT_TRUE(TakeDepthShot("depth"));
    const std::string bmp = folder_.Read("depth0001.BMP");
    ASSERT_EQ(bmp.size(), 54u + 64 * 3 * 48);
    EXPECT_EQ(bmp.substr(54, 9), std::string("\xFF\xFF\xFF\x40\x40\x40\x00\x00\x00", 9));
    EXPECT_EQ(bmp.substr(54 + 64 * 3 * 47, 6), "\x80\x80\x80\xFF\xFF\xFF");
    EXPECT_EQ(gfx::Recording().Count("LockDepthBuffer"), gfx::Recording().Count("UnlockDepthBuffer"));
}

// Depth in 0 to 1 maps to 0 to 255 with rounding (0.5 gives 127.5, stored as 128); values outside
// are clamped and NaN gives 0.
TEST(ScreenshotDepth, GreyLevelsRoundAndClamp) {
    struct Case {
        float depth;
        uint32_t grey;
    } cases[] = {{0.0f, 0}, {1.0f, 255}, {0.5f, 128}, {0.25f, 64}, {-0.5f, 0}, {2.0f, 255}, {NAN, 0}};
    for (const Case& c : cases) EXPECT_EQ(DepthGrey(c.depth), c.grey) << c.depth;
}

// A 16-bit white widens by shifting, leaving the low bits clear: 5-bit 31 becomes 0xF8 and 6-bit
// 63 becomes 0xFC.
TEST_F(ScreenshotTest, SixteenBitPixelsWidenWithLowBitsClear) {
    Shutdown3DHardware();
    RenderVars.bits32mode = 0;
    Start();
    ASSERT_EQ(DeviceState.colorBits, 16u);
    ClearTo(0xFFFFFFFFu);
    ASSERT_TRUE(TakeScreenshot("shot"));
    EXPECT_EQ(folder_.Read("shot0001.BMP").substr(54, 3), "\xF8\xFC\xF8");
}

// Each row is padded to four bytes: 1024 * 3 * 768 + 54 is 2359350, and 1366 * 3 = 4098 rounds up
// to 4100; bytes 54 and 56 show blue first, 3 then 1.
TEST(ScreenshotFile, RowsArePaddedToFourBytes) {
    struct Case {
        uint32_t width, height;
        size_t fileSize;
    } cases[] = {{1024, 768, 2359350}, {1366, 1, 54 + 4100}, {1, 2, 54 + 8}};
    for (const Case& c : cases) {
        std::vector<uint32_t> pixels(size_t(c.width) * c.height, 0x00010203u);
        const std::vector<uint8_t> bmp = EncodeBmp24(pixels.data(), c.width, c.height, nullptr);
        EXPECT_EQ(bmp.size(), c.fileSize) << c.width;
        EXPECT_EQ(bmp[54], 3);
        EXPECT_EQ(bmp[56], 1);
    }
    const std::vector<uint32_t> two = {0x00AABBCCu, 0x00112233u};
    const std::vector<uint8_t> bmp = EncodeBmp24(two.data(), 1, 2, nullptr);
    // Rows are written in the order given, each one pixel padded with a single zero byte.
    EXPECT_EQ(std::vector<uint8_t>(bmp.begin() + 54, bmp.end()),
              (std::vector<uint8_t>{0xCC, 0xBB, 0xAA, 0, 0x33, 0x22, 0x11, 0}));
}

} // namespace
