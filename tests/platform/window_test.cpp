/*
 * Checks the translation between set-1 scan codes and virtual key codes, and the main window on
 * SDL's offscreen video driver: whether it counts as active, its refusal of gamma ramps, and the
 * message queue together with the keyboard table that posted key messages update.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/platform.h"

namespace {

TEST(KeyMap, ScanCodesAndVirtualKeysAgree) {
    struct Case {
        int scan, vk;
    } cases[] = {{1, 27}, {2, '1'}, {12, 189}, {16, 'Q'}, {28, 13}, {29, 17}, {41, 192}, {42, 16},
                 {54, 16}, {56, 18}, {57, 32}, {59, 112}, {71, 36}, {76, 12}, {83, 46}, {88, 123}};
    // Only the scan-code-to-key direction is checked for each pair; the reverse is tried for a few
    // keys below.
    for (const Case& c : cases) EXPECT_EQ(platform::VirtualKeyFromScanCode1(c.scan), c.vk) << c.scan;
    // A scan code with no mapping gives 0.
    EXPECT_EQ(platform::VirtualKeyFromScanCode1(124), 0);
    // Both 42 and 54 give key 16, but 16 maps back only to 42.
    EXPECT_EQ(platform::ScanCode1FromVirtualKey(16), 42);
    EXPECT_EQ(platform::ScanCode1FromVirtualKey('A'), 30);
    EXPECT_EQ(platform::ScanCode1FromVirtualKey(128), 0);
}

TEST(Window, OffscreenWindowCountsAsActiveAndQueuesMessages) {
    // Set before the window is created so that SDL chooses the offscreen driver; the final 1
    // overwrites any existing value.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ASSERT_TRUE(platform::CreateMainWindow("Kestrovar", 64, 48));
    EXPECT_TRUE(platform::MainWindowActive());
    uint16_t ramp[256];
    for (int i = 0; i < 256; ++i) ramp[i] = uint16_t(i * 256);
    EXPECT_FALSE(platform::SetGammaRamp(ramp, ramp, ramp));  // the offscreen display refuses ramps

    platform::WindowMessage key;
    key.kind = platform::MessageKind::KeyDown;
    key.code = 192;
    // The keyboard table is updated as the message is posted, before it is polled; 0x80 marks a
    // held key.
    platform::PostMessage(key);
    EXPECT_EQ(platform::KeyboardTable()[192], 0x80);
    platform::WindowMessage out;
    bool sawKey = false;
    // Drains the whole queue, because creating the window may have queued messages ahead of the
    // key.
    while (platform::PollMessage(out))
        if (out.kind == platform::MessageKind::KeyDown && out.code == 192) sawKey = true;
    EXPECT_TRUE(sawKey);

    platform::DestroyMainWindow();
    // Destroying the window queues a Destroy message.
    ASSERT_TRUE(platform::PollMessage(out));
    EXPECT_EQ(out.kind, platform::MessageKind::Destroy);
    // The quit code comes back in the message's code field.
    platform::PostQuitMessage(3);
    ASSERT_TRUE(platform::PollMessage(out));
    EXPECT_EQ(out.kind, platform::MessageKind::Quit);
    EXPECT_EQ(out.code, 3);
    // Clears the held key so that it cannot leak into later tests.
    platform::ClearKeyboardTable();
}

} // namespace
