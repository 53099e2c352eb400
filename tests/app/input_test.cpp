/*
 * Tests for turning window messages and mouse readings into key states, binding runs, the menu
 * pointer and the local player's controls. Keys and buttons are posted into the platform message
 * queue and drained, and a table of lambdas stands in for the mouse device, steered through
 * gMouse. The frame counter moves only through NextFrame, and whether a key reads as newly pressed
 * or held depends on it. Bindings run the "probe" console command, which records each call in gRan
 * so tests can count runs. The fixture clears the global key, binding and timer tables, sets an
 * 800x600 screen and 30 ms frames, and takes a keyboard snapshot so that nothing counts as held
 * from before the test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/core.h"
#include "app/console_commands.h"
#include "core/console_fixture.h"
#include "app/frame.h"
#include "app/input.h"
#include "app/window.h"
#include "render/render.h"
#include "net/net.h"
#include "platform/platform.h"
#include "script/script.h"
#include "sim/sim.h"

namespace {

using test::ConsoleTest;

// Holds "name value" for each probe run, or only the name when there is no value.
std::vector<std::string> gRan;
void Probe(const char* name, const char* value) { gRan.push_back(value ? std::string(name) + " " + value : name); }

// A mouse device the test steers.
struct FakeMouse {
    // The lambdas return these flags, so a test can make open, attach, acquire or read fail; opens
    // and releases count the calls.
    bool open = true, attach = true, acquire = true, readOk = true;
    int opens = 0, releases = 0;
    platform::MouseReading next;
    int cursorX = 0, cursorY = 0;
    // -1 until the code under test moves the cursor.
    int setX = -1, setY = -1;
};
FakeMouse gMouse;

// Aggregate initialization, so the lambdas must follow MouseSource's member order.
const MouseSource kFakeMouse = {
    [] { return ++gMouse.opens, gMouse.open; },
    [] { return gMouse.attach; },
    [] { return gMouse.acquire; },
    [] { ++gMouse.releases; },
    [](platform::MouseReading& r) {
        // The comma expression restores readOk before returning false, so only a single read
        // fails.
        if (!gMouse.readOk) return gMouse.readOk = true, false;
        r = gMouse.next;
        // Movement and wheel are cleared once read, so a delta is seen one time while buttons stay
        // as set.
        gMouse.next.dx = gMouse.next.dy = gMouse.next.wheel = 0;
        return true;
    },
    [](int& x, int& y) { x = gMouse.cursorX, y = gMouse.cursorY; },
    [](int x, int y) { gMouse.setX = x, gMouse.setY = y; },
};

// Polls until the queue is empty so the posted message is taken in before input is read; the
// polled messages themselves are discarded.
void PostAndDrain(const platform::WindowMessage& m) {
    platform::PostMessage(m);
    platform::WindowMessage out;
    while (platform::PollMessage(out)) {
    }
}

void SetKey(int vk, bool down) {
    platform::WindowMessage m;
    m.kind = down ? platform::MessageKind::KeyDown : platform::MessageKind::KeyUp;
    m.code = vk;
    PostAndDrain(m);
}

// Buttons are numbered from 1; the tests expect 1 to map to code 128 and 3 to 130.
void SetButton(int number, bool down) {
    platform::WindowMessage m;
    m.kind = platform::MessageKind::MouseButton;
    m.code = number;
    m.down = down;
    PostAndDrain(m);
}

class Input : public ConsoleTest {
protected:
    void SetUp() override {
        ConsoleTest::SetUp();
        RegisterInputVars();
        gRan.clear();
        gMouse = FakeMouse{};
        SetMouseSource(&kFakeMouse);
        platform::ClearKeyboardTable();
        std::memset(KeyState, 0, sizeof KeyState);
        std::memset(KeyBindings, 0, sizeof KeyBindings);
        std::memset(KeyBindingTimers, 0, sizeof KeyBindingTimers);
        MenuPointer = {};
        KeyCapture.flag = 0;
        // Taken after the tables are cleared, so no key in this test starts as held across focus.
        TakeKeyboardSnapshot();
        RegisterCoreCommands();
        RegisterConsoleCommand("probe", Probe);
        ListCommands({"probe", "bind", "bindlock"});
        // Sets the pointer's bounds: it stops at 800 wide, and the fallback cursor is re-centred
        // at (400, 300).
        ApplyScreenSize(800, 600);
        // Binding repeat timers advance by this many ms each frame.
        FrameTime.ms = 30;
        NextFrame();
    }
    void TearDown() override {
        ShutdownMouseDevice();
        SetMouseSource(nullptr);
        platform::ClearKeyboardTable();
        std::memset(KeyState, 0, sizeof KeyState);
        std::memset(KeyBindings, 0, sizeof KeyBindings);
        NetSession.worldLoaded = 0;
        ConsoleTest::TearDown();
    }
    // Only the counter moves; reads within one frame keep the same pressed or held state.
    void NextFrame() { ++FrameTime.frameCounter; }
    float Var(const char* name) const { return ScriptFloatVars.values[GetVarIndex(name)]; }
    void SetVar(const char* name, float value) { ScriptFloatVars.values[GetVarIndex(name)] = value; }
};

TEST_F(Input, KeyPressedThisFrameIsMarkedForTheWholeFrame) {
    SetKey('A', true);
    ReadKeyboard();
    EXPECT_EQ(KeyState['A'], kKeyPressed);
    ReadKeyboard();
    EXPECT_EQ(KeyState['A'], kKeyPressed);
    NextFrame();
    ReadKeyboard();
    EXPECT_EQ(KeyState['A'], kKeyHeld);
    SetKey('A', false);
    NextFrame();
    ReadKeyboard();
    EXPECT_EQ(KeyState['A'], 0);

    // Mouse buttons read through the engine's own codes.
    SetButton(1, true);
    SetButton(3, true);
    ReadKeyboard();
    // Button 2 (code 129) was never pressed, so it stays 0.
    EXPECT_EQ(KeyState[128], kKeyPressed);
    EXPECT_EQ(KeyState[130], kKeyPressed);
    EXPECT_EQ(KeyState[129], 0);
}

// A tap whose press and release both arrive before the frame reads the keys: pressed for that
// whole frame, up from the next; a bound key tapped so runs its binding once.
TEST_F(Input, TapBetweenTwoFramesIsAPressForOneFrame) {
    // F9 is code 120, the second key tapped below.
    ExecuteCommandLine("bind \"F9\"->\"probe f9\"", 0);
    for (int vk : {int('E'), 120}) {
        SetKey(vk, true);
        SetKey(vk, false);
    }
    NextFrame();
    RunKeyBindings();
    EXPECT_EQ(KeyState['E'], kKeyPressed);
    ReadKeyboard();
    EXPECT_EQ(KeyState['E'], kKeyPressed);
    for (int frame = 0; frame < 10; ++frame) {
        NextFrame();
        RunKeyBindings();
        EXPECT_EQ(KeyState['E'], 0) << frame;
        EXPECT_EQ(KeyState[120], 0) << frame;
    }
    EXPECT_EQ(gRan, std::vector<std::string>{"probe f9"});
}

// A key or button already down at the snapshot is ignored until it is released; the button never
// is, so 129 stays 0 even after W is pressed again.
TEST_F(Input, KeyHeldAcrossFocusWaitsForItsRelease) {
    SetKey('W', true);
    SetButton(2, true);
    TakeKeyboardSnapshot();
    for (int frame = 0; frame < 2; ++frame) {
        NextFrame();
        ReadKeyboard();
        EXPECT_EQ(KeyState['W'], 0);
        EXPECT_EQ(KeyState[129], 0);
    }
    SetKey('W', false);
    NextFrame();
    ReadKeyboard();
    SetKey('W', true);
    NextFrame();
    ReadKeyboard();
    EXPECT_EQ(KeyState['W'], kKeyPressed);
    EXPECT_EQ(KeyState[129], 0);  // still held since the snapshot
}

TEST_F(Input, BindingsRepeatByTheirTimer) {
    ExecuteCommandLine("bind \"F1\"->\"probe f1\"", 0);
    ExecuteCommandLine("bind \"Mouse1\" \"bindlock 0; probe m1\"", 0);
    SetKey(112, true);
    SetButton(1, true);
    for (int frame = 0; frame < 8; ++frame) {
        NextFrame();
        RunKeyBindings();
    }
    // 200 ms at 30 ms a frame: frames 1 and 8; the mouse binding clears its own delay.
    int f1 = 0, m1 = 0;
    // Every run that is not F1 is counted as a Mouse1 run.
    for (const std::string& ran : gRan) (ran == "probe f1" ? f1 : m1) += 1;
    EXPECT_EQ(f1, 2);
    EXPECT_EQ(m1, 8);
    EXPECT_EQ(BindLock, 0);

    // An open console keeps the bindings still but slides.
    gRan.clear();
    // Zeroed timers rule out the repeat delay as the reason nothing runs below.
    std::memset(KeyBindingTimers, 0, sizeof KeyBindingTimers);
    ConsoleState.open = 1;
    ConsoleState.slideDirection = -1;
    // The test expects a single step to lower the height by 60 to 540 and to clear open.
    ConsoleState.height = ConsoleState.fullHeight = 600;
    NextFrame();
    RunKeyBindings();
    EXPECT_TRUE(gRan.empty());
    EXPECT_EQ(ConsoleState.height, 540);
    EXPECT_EQ(ConsoleState.open, 0);
    NextFrame();
    RunKeyBindings();
    // With the console closed, both held keys run their bindings again.
    EXPECT_EQ(gRan.size(), 2u);
}

TEST_F(Input, BindParsesKeyAndCommand) {
    struct Case {
        const char* value;
        int code;
        const char* binding;
    } cases[] = {
        {"\"F1\"->\"probe\"", 112, "probe"},
        {"\"F2\" \"probe 2\"", 113, "probe 2"},
        {"\"F3\"->  junk \"probe 3\"", 114, "probe 3"},
        {"\"F4\" ->\"probe\"", 115, ""},  // the blank belongs to the name
        {"\"F5\"->", 116, ""},
        {"\"F6\"->\"", 117, ""},
        {"\"Nokey\"->\"probe\"", 0, ""},
        {"\"WhellUp\"->\"probe\"", 136, "probe"},
        {"\"Enter\"->\"probe\"", 13, "probe"},
    };
    for (const Case& c : cases) {
        BindKey(c.value);
        EXPECT_STREQ(KeyBindings[c.code], c.binding) << c.value;
    }
    // "Nokey" resolves to code 0, yet slot 0 still gets no binding.
    EXPECT_EQ(KeyBindings[0][0], '\0');
    // A 70-character command is kept to its first 63 characters.
    BindKey(("\"F1\"->\"" + std::string(70, 'x') + "\"").c_str());
    EXPECT_EQ(std::string(KeyBindings[112]), std::string(63, 'x'));
    BindKey("\"F1\"->\"\"");
    EXPECT_EQ(KeyBindings[112][0], '\0');
    // Null and empty input only have to return.
    BindKey(nullptr);
    BindKey("");
}

// Names must be quoted and match the table's spelling and case exactly, as "Midle" and "WhellDn"
// are written; lowercase "a", an unquoted A and an empty name all give 0.
TEST_F(Input, KeyNamesBothWays) {
    struct Case {
        const char* name;
        int code;
    } cases[] = {
        {"\"A\"", 'A'},       {"\"F12\"", 123},      {"\"Enter\"", 13},   {"\"Shift\"", 16},
        {"\"-\"", 189},       {"\"~\"", 192},        {"\"Midle\"", 12},   {"\"Mouse1\"", 128},
        {"\"Mouse4\"", 131},  {"\"WhellDn\"", 137},  {"\"a\"", 0},        {"\"_Mouse1\"", 0},
        {"\"Nope\"", 0},      {"\"\"", 0},           {"A", 0},            {"\"Esc\"", 27},
    };
    for (const Case& c : cases) EXPECT_EQ(KeyCodeFromName(c.name), c.code) << c.name;
    EXPECT_STREQ(KeyNames[VirtualKeyToScanCode(13)], "Enter");
    EXPECT_STREQ(KeyNames[VirtualKeyToScanCode('Q')], "Q");
    EXPECT_STREQ(KeyNames[VirtualKeyToScanCode(129)], "Mouse2");
    EXPECT_EQ(ScanCodeToVirtualKey(30), 'A');
    // An unmapped scan code comes back unchanged.
    EXPECT_EQ(ScanCodeToVirtualKey(200), 200);
    EXPECT_EQ(KeyNames[5][1], '\0');
    EXPECT_EQ(KeyNames[100][0], '\0');
}

// A working device sets mouseReady and logs exactly these six lines, checked at the end of the
// log.
TEST_F(Input, PointerFollowsTheMouseDevice) {
    InitMouseDevice();
    ASSERT_EQ(MenuPointer.mouseReady, 1);
    std::vector<std::string> log = RenderLogLines();
    std::vector<std::string> expected = {"== Init DirectInput ===", "DirectInputCreate: Ok.",
                                         "DirectInput->CreateDevice: Ok.", "lpdiMouse->SetDataFormat: Ok.",
                                         "lpdiMouse->SetCooperativeLevel: Ok.", "lpdiMouse->Acquire: Ok."};
    EXPECT_EQ(std::vector<std::string>(log.end() - 6, log.end()), expected);

    // Script positions are in 1024x768 space, the pointer in 800x600. With mousespeed 0.8, a delta
    // of 100 moves mouse_pos_x from 512 to 640 (1.28 per count), which scales to 640*800/1024 =
    // 500. Likewise, -50 gives 384-64 = 320, which scales to 250.
    CameraVars.mousespeed = 0.8f;
    SetVar("mouse_pos_x", 512.0f);
    SetVar("mouse_pos_y", 384.0f);
    gMouse.next.dx = 100, gMouse.next.dy = -50;
    gMouse.next.buttons[0] = 0x80;
    // A wheel step of 120 marks the wheel-up key as pressed.
    gMouse.next.wheel = 120;
    ReadMenuPointer();
    EXPECT_FLOAT_EQ(MenuPointer.x, 500.0f);
    EXPECT_FLOAT_EQ(MenuPointer.y, 250.0f);
    EXPECT_FLOAT_EQ(Var("mouse_pos_x"), 640.0f);
    EXPECT_FLOAT_EQ(Var("mouse_pos_y"), 320.0f);
    EXPECT_FLOAT_EQ(Var("mouse_keys"), 1.0f);
    EXPECT_EQ(KeyState[kWheelUpKey], kKeyPressed);

    // Held: 256; the wheel shows for the frame that saw it; far moves stop at the edge.
    NextFrame();
    gMouse.next.dx = 5000, gMouse.next.dy = 5000;
    ReadMenuPointer();
    EXPECT_FLOAT_EQ(Var("mouse_keys"), 256.0f);
    EXPECT_EQ(KeyState[kWheelUpKey], 0);
    EXPECT_FLOAT_EQ(MenuPointer.x, 800.0f);
    EXPECT_FLOAT_EQ(Var("mouse_pos_y"), 768.0f);

    // While a key is captured the pointer stands still.
    KeyCapture.flag = 1;
    gMouse.next.dx = -100;
    gMouse.next.buttons[0] = 0;
    ReadMenuPointer();
    EXPECT_FLOAT_EQ(MenuPointer.x, 800.0f);
    KeyCapture.flag = 0;

    // A failed read makes the device anew.
    gMouse.readOk = false;
    ReadMenuPointer();
    // The failed read releases the device once, opens it a second time and clears the buttons.
    EXPECT_EQ(gMouse.opens, 2);
    EXPECT_EQ(gMouse.releases, 1);
    EXPECT_EQ(MenuPointer.mouseReady, 1);
    EXPECT_EQ(MenuPointer.buttons, 0);
}

// When acquire fails, mouseReady stays 0 and the log stops after the cooperative-level line.
TEST_F(Input, CursorStandsInWithoutTheDevice) {
    gMouse.acquire = false;
    InitMouseDevice();
    EXPECT_EQ(MenuPointer.mouseReady, 0);
    std::vector<std::string> log = RenderLogLines();
    EXPECT_EQ(log.back(), "lpdiMouse->SetCooperativeLevel: Ok.");

    SetVar("mouse_pos_x", 512.0f);
    SetVar("mouse_pos_y", 384.0f);
    // The expected values fit a pointer equal to the scaled script position plus the cursor's
    // offset from centre: 512 becomes 400, plus 450-400, giving 450. The cursor is then set back
    // to the centre.
    gMouse.cursorX = 450, gMouse.cursorY = 320;  // centre is (400, 300)
    SetButton(1, true);
    ReadMenuPointer();
    EXPECT_FLOAT_EQ(MenuPointer.x, 450.0f);
    EXPECT_FLOAT_EQ(MenuPointer.y, 320.0f);
    EXPECT_EQ(gMouse.setX, 400);
    EXPECT_EQ(gMouse.setY, 300);
    EXPECT_FLOAT_EQ(Var("mouse_keys"), 1.0f);
    EXPECT_EQ(KeyState[128], kKeyPressed);
    NextFrame();
    gMouse.cursorX = 400, gMouse.cursorY = 300;
    ReadMenuPointer();
    EXPECT_FLOAT_EQ(Var("mouse_keys"), 256.0f);
    SetButton(1, false);
    NextFrame();
    ReadMenuPointer();
    EXPECT_FLOAT_EQ(Var("mouse_keys"), 0.0f);
}

// Yaw is wrapped by 2π and pitch is kept within -1.26 to 1.46; both are copied into the first
// client player.
TEST_F(Input, LocalInputStepWrapsTheViewAndSetsControls) {
    NetSession.worldLoaded = 1;
    struct Case {
        float yaw, pitch, wantYaw, wantPitch;
    } cases[] = {
        {7.0f, 2.0f, 7.0f - 6.2831855f, 1.46f},
        {-0.5f, -2.0f, -0.5f + 6.2831855f, -1.26f},
        {1.0f, 0.5f, 1.0f, 0.5f},
        {13.0f, 0.0f, 13.0f - 6.2831855f, 0.0f},  // wrapped once a step
    };
    for (const Case& c : cases) {
        Camera.viewYaw = c.yaw, Camera.viewPitch = c.pitch;
        ReadNetLocalInput();
        EXPECT_FLOAT_EQ(Camera.viewYaw, c.wantYaw) << c.yaw;
        EXPECT_FLOAT_EQ(Camera.viewPitch, c.wantPitch) << c.pitch;
        EXPECT_FLOAT_EQ(ClientPlayers[0].yaw, c.wantYaw);
        EXPECT_FLOAT_EQ(ClientPlayers[0].pitch, c.wantPitch);
    }

    DebugVars.debug = 1;
    SetKey(17, true);
    ReadNetLocalInput();
    // The test expects key 17 with debug on to set bit 0x200.
    EXPECT_EQ(ClientPlayers[0].keys, 0x200);

    // The console takes the keys away from the game.
    ConsoleState.open = 1;
    ReadNetLocalInput();
    // An open console clears the key's state as well as the player's control bits.
    EXPECT_EQ(KeyState[17], 0);
    EXPECT_EQ(ClientPlayers[0].keys, 0);
    ConsoleState.open = 0;

    // Locked controls: no control bits, the pointer instead.
    SetVar("lock_controls", 1.0f);
    SetVar("mouse_pos_x", 0.0f);
    gMouse.cursorX = 410;
    Camera.viewYaw = 9.0f;
    ReadNetLocalInput();
    EXPECT_EQ(ClientPlayers[0].keys, 0);
    EXPECT_FLOAT_EQ(Camera.viewYaw, 9.0f);
    // Without a ready device the cursor path is used: script x 0 becomes pointer 0, plus the
    // cursor's offset 410-400, giving 10.
    EXPECT_FLOAT_EQ(MenuPointer.x, 10.0f);
    DebugVars.debug = 0;
}

} // namespace
