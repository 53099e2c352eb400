/*
 * Tests the 2D text and image paths on the recording device: the bitmap font's glyph quads and
 * colour codes, the big-digit font, virtual-screen scaling, image quads, the HUD message list, and
 * the console's background, input line, scroll-back, suggestion and mouse pointer. Each test calls
 * one drawing function and then reads the recorded draw calls back through QuadsOf and TextOf, so
 * the expectations are in screen pixels, packed colours and font cells. Screen2DTest's SetUp
 * clears the shared HUD, console and frame-clock records and sets an 8 x 12 font before starting
 * the renderer, so every test begins with empty lists.
 */
#include "screen_2d_fixture.h"

namespace {

using BitmapFontTest = Screen2DTest;

// The font texture is 256 pixels of 16 x 16 cells, 16 pixels each; every corner is shifted half a
// texel in, which TextOf undoes by rounding (u * 256 - 0.5) / 16 back to a column.
TEST_F(BitmapFontTest, GlyphQuadsAdvanceByTheCellAndSampleHalfATexelIn) {
    DrawFontText(10.0f, 20.0f, "Ab", 0xFF112233u, FontSizeWord(8, 12), 1);
    const auto draws = Draws();
    ASSERT_EQ(draws.size(), 1u);
    const gfx::DrawSnapshot& d = *draws[0];
    // QuadsOf splits the vertex bytes by sizeof(BatchVertex), so this stride and that size must
    // agree for the corners to read back.
    EXPECT_EQ(d.stride, 28u);
    // Each glyph is two triangles sharing its corners 0 and 2, so n glyphs take 6n indices, offset
    // by 4 per glyph.
    EXPECT_EQ(d.indices, (std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
    EXPECT_EQ(d.state.render[gfx::kRsZFunc], uint32_t(gfx::kCmpAlways));
    const auto quads = QuadsOf(d);
    ASSERT_EQ(quads.size(), 2u);
    // 'A' is 65: column 1, row 4; 'b' is 98: column 2, row 6.
    EXPECT_FLOAT_EQ(quads[0].x0, 10.0f);
    EXPECT_FLOAT_EQ(quads[0].x1, 18.0f);
    EXPECT_FLOAT_EQ(quads[0].y1, 32.0f);
    EXPECT_FLOAT_EQ(quads[0].u0, 16.5f / 256.0f);
    EXPECT_FLOAT_EQ(quads[0].u1, 32.5f / 256.0f);
    EXPECT_FLOAT_EQ(quads[0].v0, 64.5f / 256.0f);
    EXPECT_FLOAT_EQ(quads[1].x0, 18.0f);
    EXPECT_EQ(TextOf(d), "Ab");
    EXPECT_EQ(quads[0].z, 0.0f);
    // Each text leaves 2D mode and depth testing as they were before 2D drawing.
    EXPECT_EQ(DeviceState.flags & kDeviceIn2D, 0u);
    EXPECT_EQ(DeviceState.device->GetRenderState(gfx::kRsZFunc), uint32_t(gfx::kCmpLessEqual));
}

// The cases pin these rules: with codes on, a caret and the character after it are not drawn; "^z"
// and a trailing lone caret leave the passed colour; the drawn alpha is the passed colour's in
// every case, as "^ax" with alpha 0x40 shows; with codes off the caret is drawn as a letter.
TEST_F(BitmapFontTest, ColourCodes) {
    struct Case {
        const char* text;
        uint32_t colour;
        int codes;
        const char* drawn;
        std::vector<uint32_t> colours;
    } cases[] = {
        {"^4abc^7defg", 0xFF202020u, 1, "abcdefg",
         {0xFF800000u, 0xFF800000u, 0xFF800000u, 0xFF808080u, 0xFF808080u, 0xFF808080u, 0xFF808080u}},
        // A black shadow pass keeps every letter black.
        {"^4abc^7defg", 0x80000000u, 1, "abcdefg", std::vector<uint32_t>(7, 0x80000000u)},
        {"^zq^", 0xFF202020u, 1, "q", {0xFF202020u}},
        {"^ax", 0x40FFFFFFu, 1, "x", {0x40050540u}},
        {"^4a", 0xFF202020u, 0, "^4a", std::vector<uint32_t>(3, 0xFF202020u)},
    };
    for (const Case& c : cases) {
        // Clearing per case leaves Draws() holding only this case's single draw.
        Clear();
        DrawFontText(0, 0, c.text, c.colour, FontSizeWord(8, 8), c.codes);
        const auto draws = Draws();
        ASSERT_EQ(draws.size(), 1u) << c.text;
        EXPECT_EQ(TextOf(*draws[0]), c.drawn) << c.text;
        std::vector<uint32_t> colours;
        for (const RecordedQuad& q : QuadsOf(*draws[0])) colours.push_back(q.colour);
        EXPECT_EQ(colours, c.colours) << c.text;
    }
}

TEST_F(BitmapFontTest, BigDigitsSkipWhatIsAboveNineAndStopBelowZero) {
    struct Case {
        const char* text;
        std::vector<float> xs;
    } cases[] = {{"12:5", {0, 20, 40}}, {"12 5", {0, 20}}};
    // ':' sorts above '9' and is skipped without advancing, so "12:5" puts '5' at 40 right after
    // '2'; the space sorts below '0' and ends the text, so "12 5" yields two quads.
    for (const Case& c : cases) {
        Clear();
        DrawBigDigits(0, 0, c.text, 0xFFFFFFFFu, FontSizeWord(20, 30));
        const auto draws = Draws();
        ASSERT_EQ(draws.size(), 1u);
        const auto quads = QuadsOf(*draws[0]);
        ASSERT_EQ(quads.size(), c.xs.size()) << c.text;
        for (size_t i = 0; i < quads.size(); ++i) EXPECT_FLOAT_EQ(quads[i].x0, c.xs[i]) << c.text;
        EXPECT_FLOAT_EQ(quads[0].y1, 30.0f);
    }
    // Digit 5: column 1, row 1 of the 64-pixel cells.
    const auto quads = QuadsOf(*Draws()[0]);
    // Both reads take the draw of the last case, "12 5": '1' is column 1, so u0 is (64 + 0.5) /
    // 256, and '2' ends at column 3's edge, (192 + 0.5) / 256.
    EXPECT_FLOAT_EQ(QuadsOf(*gfx::Recording().Draws()[0])[0].u0, 64.5f / 256.0f);  // '1'
    EXPECT_FLOAT_EQ(quads[1].u1, 192.5f / 256.0f);                                   // '2'
}

TEST_F(BitmapFontTest, VirtualScreenScalingAndPrintedLength) {
    VideoVars.sx = 800;
    VideoVars.sy = 600;
    // Coordinates are given on a 1024 x 768 virtual screen: 512 * 800 / 1024 is 400 and 768 * 600
    // / 768 is 600.
    EXPECT_FLOAT_EQ(ScaleX1024(512.0f), 400.0f);
    EXPECT_FLOAT_EQ(ScaleY768(768.0f), 600.0f);
    // Only drawn characters count, so the two-character code "^4" adds nothing.
    EXPECT_EQ(TextPrintedLength("^4ab"), 2);
    EXPECT_EQ(TextPrintedLength("plain"), 5);
}

// The half-texel shift uses the last bound texture's size, set here directly: u0 is 0 + 0.5 / 128
// and v1 is 1 + 0.5 / 64, while the corners run from (5, 6) to 5 + 100 and 6 + 50.
TEST_F(BitmapFontTest, ImageQuadOffsetsByHalfATexelOfTheBoundTexture) {
    TextureState.lastTextureWidth = 128;
    TextureState.lastTextureHeight = 64;
    DrawImage(5, 6, 100, 50, 0.0f, 0.0f, 1.0f, 1.0f, 0xFF808080u);
    const auto draws = Draws();
    ASSERT_EQ(draws.size(), 1u);
    const RecordedQuad q = QuadsOf(*draws[0]).at(0);
    EXPECT_FLOAT_EQ(q.x1, 105.0f);
    EXPECT_FLOAT_EQ(q.y1, 56.0f);
    EXPECT_FLOAT_EQ(q.z, 1.0f);
    EXPECT_FLOAT_EQ(q.u0, 0.5f / 128.0f);
    EXPECT_FLOAT_EQ(q.v1, 1.0f + 0.5f / 64.0f);
}

// With the device shut down both calls return without recording, so drawing with no renderer is
// allowed.
TEST_F(BitmapFontTest, NothingIsDrawnWithoutARenderer) {
    Shutdown3DHardware();
    DrawFontText(0, 0, "abc", 0xFFFFFFFFu, FontSizeWord(8, 8), 1);
    DrawImage(0, 0, 1, 1, 0, 0, 1, 1, 0xFFFFFFFFu);
    EXPECT_TRUE(Draws().empty());
}

using HudTest = Screen2DTest;

TEST_F(HudTest, AFifthMessagePushesOutTheOldestAndRowsAreSixteenPixelsApart) {
    const char* texts[] = {"one", "two", "three", "four", "five"};
    for (const char* t : texts) addmessage(t, 0xFF00FF00u);
    EXPECT_STREQ(ConsoleLines[0], "five");
    DrawHudMessages();
    const auto draws = Draws();
    ASSERT_EQ(draws.size(), 8u);
    const char* shown[] = {"two", "three", "four", "five"};
    for (int r = 0; r < 4; ++r) {
        const RecordedQuad shadow = QuadsOf(*draws[2 * r]).at(0), text = QuadsOf(*draws[2 * r + 1]).at(0);
        EXPECT_EQ(TextOf(*draws[2 * r + 1]), shown[r]);
        EXPECT_EQ(shadow.colour, 0xFF000000u);
        EXPECT_EQ(text.colour, 0xFF00FF00u);
        EXPECT_FLOAT_EQ(shadow.x0, 9.0f);
        EXPECT_FLOAT_EQ(text.x0, 8.0f);
        EXPECT_FLOAT_EQ(text.y0, float(16 * r + 4));
        EXPECT_FLOAT_EQ(text.x1 - text.x0, 8.0f);
        EXPECT_FLOAT_EQ(text.y1 - text.y0, 12.0f);
    }
}

TEST_F(HudTest, MessagesLastThreeSecondsOfTheFrameClockAndLongTextsAreCut) {
    FrameTime.gameMs = 10000;
    addmessage("old", 0xFFFFFFFFu);
    FrameTime.gameMs = 11000;
    addmessage(std::string(300, 'x').c_str(), 0xFFFFFFFFu);
    // A 300-character message is cut to 255 characters.
    EXPECT_EQ(std::strlen(HudMessages.messages[1].text), 255u);

    // "old" is exactly 3000 ms old here and still counted; one millisecond later it is dropped, so
    // only messages older than 3000 ms expire.
    FrameTime.gameMs = 13000;
    DrawHudMessages();
    EXPECT_EQ(HudMessages.count, 2);
    FrameTime.gameMs = 13001;
    Clear();
    DrawHudMessages();
    ASSERT_EQ(HudMessages.count, 1);
    // The survivor moves up to the top row.
    EXPECT_FLOAT_EQ(QuadsOf(*Draws().at(1)).at(0).y0, 4.0f);
    // A clock that restarted (the process's first frame) does not keep a message for ever.
    FrameTime.gameMs = 0;
    // A clock earlier than both stamps drops the messages rather than keeping them.
    DrawHudMessages();
    EXPECT_EQ(HudMessages.count, 0);
}

using ConsoleDrawTest = Screen2DTest;

// Alpha is consolealpha scaled by the slide: 255 * 192 / 384 is 127.5, kept as 0x7F; the texture
// repeats every 256 pixels, so u1 is 640 / 256 = 2.5, and v runs from -192 / 256 to 0 so the
// texture's v 0 stays on the console's bottom edge.
TEST_F(ConsoleDrawTest, BackgroundAlphaFollowsTheSlideAndTheWallStaysOnTheBottomEdge) {
    VideoVars.sx = 640;
    RenderVars.consolealpha = 255;
    ConsoleState.height = 192;
    ConsoleState.fullHeight = 384;
    DrawConsoleBackground();
    const auto draws = Draws();
    ASSERT_GE(draws.size(), 1u);
    const RecordedQuad q = QuadsOf(*draws[0]).at(0);
    EXPECT_EQ(q.colour, 0x7F808080u);
    EXPECT_FLOAT_EQ(q.x1, 640.0f);
    EXPECT_FLOAT_EQ(q.y1, 192.0f);
    EXPECT_FLOAT_EQ(q.u1, 2.5f);
    EXPECT_FLOAT_EQ(q.v0, -192.0f / 256.0f);
    EXPECT_FLOAT_EQ(q.v1, 0.0f);
    // The input line's text colour carries the same alpha.
    EXPECT_EQ(QuadsOf(*draws[2]).at(0).colour, 0x7F606060u);
}

TEST_F(ConsoleDrawTest, InputLineScrollBackAndCursorPositions) {
    ConsoleState.height = 576;
    ConsoleState.fullHeight = 576;
    std::strcpy(ConsoleInputLine, "ma");
    std::strcpy(ConsoleLines[0], "newest");
    std::strcpy(ConsoleLines[1], "older");
    struct Case {
        int32_t clock;
        const char* input;
    } cases[] = {{1200, ">ma"}, {1201, ">ma_"}};
    // The cursor "_" depends on the frame clock: absent at 1200 ms, present at 1201.
    for (const Case& c : cases) {
        FrameTime.gameMs = c.clock;
        Clear();
        DrawConsole(0xFF000000u);
        const auto draws = Draws();
        ASSERT_GE(draws.size(), 6u);
        EXPECT_EQ(TextOf(*draws[0]), c.input) << c.clock;
        EXPECT_FLOAT_EQ(QuadsOf(*draws[0]).at(0).y0, 562.0f);
        EXPECT_FLOAT_EQ(QuadsOf(*draws[1]).at(0).y0, 561.0f);
        EXPECT_FLOAT_EQ(QuadsOf(*draws[1]).at(0).x0, 4.0f);
        EXPECT_EQ(TextOf(*draws[3]), "newest");
        EXPECT_FLOAT_EQ(QuadsOf(*draws[3]).at(0).y0, 538.0f);
        EXPECT_FLOAT_EQ(QuadsOf(*draws[3]).at(0).x0, 8.0f);
        EXPECT_EQ(QuadsOf(*draws[2]).at(0).colour, 0xFE000000u);
        // Scroll-back line i sits at 576 - 16 * (i + 2) - 6, so "newest" is at 538 and "older" 16
        // higher at 522.
        EXPECT_FLOAT_EQ(QuadsOf(*draws[5]).at(0).y0, 522.0f);
    }
    // Lines stop where they would leave the top: y = 576 - 16 * (i + 2) - 6 is 10 for line 33.
    std::strcpy(ConsoleLines[33], "top");
    std::strcpy(ConsoleLines[34], "hidden");
    Clear();
    DrawConsole(0xFF000000u);
    const auto draws = Draws();
    ASSERT_EQ(draws.size(), 8u);
    EXPECT_EQ(TextOf(*draws[7]), "top");
    EXPECT_FLOAT_EQ(QuadsOf(*draws[7]).at(0).y0, 10.0f);
}

TEST_F(ConsoleDrawTest, ATransparentConsoleKeepsItsShadowsTransparent) {
    ConsoleState.height = 100;
    std::strcpy(ConsoleLines[0], "line");
    DrawConsole(0x00000000u);
    const auto draws = Draws();
    ASSERT_EQ(draws.size(), 4u);
    // The shadow of "line" takes the zero alpha of the colour passed in, and so does its text.
    EXPECT_EQ(QuadsOf(*draws[2]).at(0).colour, 0x00000000u);
    EXPECT_EQ(QuadsOf(*draws[3]).at(0).colour, 0x00505050u);
}

TEST_F(ConsoleDrawTest, TheSuggestionIsDrawnUnderTheInputLine) {
    ConsoleState.height = 300;
    std::strcpy(ConsoleCommandNames.names[1], "mapname");
    const int32_t count = ConsoleCommandNames.count;
    // The suggestion indexes the command names, so the count is raised to at least 2 for index 1
    // and restored after the draw.
    if (ConsoleCommandNames.count < 2) ConsoleCommandNames.count = 2;
    ConsoleState.suggestion = 1;
    DrawConsole(0xFF000000u);
    ConsoleCommandNames.count = count;
    const auto draws = Draws();
    ASSERT_GE(draws.size(), 3u);
    EXPECT_EQ(TextOf(*draws[0]), ">mapname");
    EXPECT_EQ(QuadsOf(*draws[0]).at(0).colour, 0xFF383838u);
    // The suggestion sits 3 pixels above the console's bottom edge, less the 12-pixel font height:
    // 300 - 3 - 12 is 285.
    EXPECT_FLOAT_EQ(QuadsOf(*draws[0]).at(0).y0, float(300 - 3 - 12));
}

// The pointer's position comes from script variables on the virtual screen, scaled by 2048 / 1024
// = 2, so 512 and 384 become 1024 and 768; its glyph is character 18 and its shadow lies 2 pixels
// to the right.
TEST_F(ConsoleDrawTest, MousePointerUsesTheVirtualScreen) {
    VideoVars.sx = 2048;
    VideoVars.sy = 1536;
    AddFloatVar("mouse_pos_x = 512");
    AddFloatVar("mouse_pos_y = 384");
    DrawMousePointer();
    const auto draws = Draws();
    ASSERT_EQ(draws.size(), 2u);
    const RecordedQuad shadow = QuadsOf(*draws[0]).at(0), pointer = QuadsOf(*draws[1]).at(0);
    EXPECT_EQ(TextOf(*draws[1]), std::string(1, char(18)));
    EXPECT_FLOAT_EQ(pointer.x0, 1024.0f);
    EXPECT_FLOAT_EQ(pointer.y0, 768.0f);
    EXPECT_FLOAT_EQ(pointer.x1 - pointer.x0, 36.0f);
    EXPECT_FLOAT_EQ(shadow.x0, 1026.0f);
    EXPECT_EQ(shadow.colour, 0xB0000000u);
}

} // namespace
