#include "app/input.h"

#include <cmath>
#include <cstring>

#include "core/core.h"
#include "app/frame.h"
#include "app/run_state.h"
#include "app/window.h"
#include "render/render.h"
#include "net/net.h"
#include "platform/platform.h"
#include "script/script.h"
#include "sim/sim.h"

MenuPointerRecord MenuPointer;

namespace {

constexpr float kPitchMin = -1.26f;
constexpr float kPitchMax = 1.46f;
constexpr int32_t kDebugControlBit = 0x200;
constexpr int kCtrlKey = 17;

uint8_t PreviousKeyState[256];
int32_t PreviousKeyFrame = 0;
bool PreviousKeyStateTaken = false;
// 1 for a key that was down when the device came back; it reads 0 until released once.
uint8_t KeyResync[256];
// The platform's keys that went down since the previous frame: a key pressed and released
// again before the frame reads as pressed for that whole frame.
uint8_t FramePresses[256];

bool MouseDeviceOpen = false;
platform::MouseReading MouseDeviceState;

struct InputVarIndexes {
    int32_t mousePosX, mousePosY, mouseKeys, lockControls;
};
InputVarIndexes Vars;

float ReadFloatVar(int32_t index) { return index > 0 ? ScriptFloatVars.values[index] : 0.0f; }
void WriteFloatVar(int32_t index, float value) {
    if (index > 0) ScriptFloatVars.values[index] = value;
}

bool PlatformMouseOpen() { return true; }
bool PlatformMouseAttach() { return platform::MainWindowExists(); }

const MouseSource kPlatformMouse = {
    PlatformMouseOpen,        PlatformMouseAttach,   platform::AcquireRelativeMouse,
    platform::ReleaseRelativeMouse, platform::ReadRelativeMouse, platform::GetCursorPos,
    platform::SetCursorPos,
};
const MouseSource* Mouse = &kPlatformMouse;

bool IsWheelKey(int code) { return code == kWheelUpKey || code == kWheelDownKey; }

// The platform's key behind an engine key code: its table keeps the mouse buttons 1..4 on
// the virtual keys 1, 2, 4 and 5, where the engine's codes are 128..131.
int PlatformKeyCode(int code) {
    static const int kButtonKeys[4] = {1, 2, 4, 5};
    return code >= kMouseButtonKey && code < kMouseButtonKey + 4 ? kButtonKeys[code - kMouseButtonKey] : code;
}
bool PlatformKeyDown(int code) { return (platform::KeyboardTable()[PlatformKeyCode(code)] & 0x80) != 0; }

uint8_t DownValue(int code) { return PreviousKeyState[code] == 0 ? kKeyPressed : kKeyHeld; }

// A pointer read reports a key down; a key held across a focus change stays silent.
void PressFromPointer(int code) {
    if (KeyState[code] == 0 && KeyResync[code] == 0) KeyState[code] = DownValue(code);
}

void ClampPointer() {
    float maxX = static_cast<float>(VideoVars.sx), maxY = static_cast<float>(VideoVars.sy);
    MenuPointer.x = MenuPointer.x < 0.0f ? 0.0f : MenuPointer.x > maxX ? maxX : MenuPointer.x;
    MenuPointer.y = MenuPointer.y < 0.0f ? 0.0f : MenuPointer.y > maxY ? maxY : MenuPointer.y;
}

// One read of the mouse device, its buttons and wheel marked as keys. False when the read
// failed: the device was made anew and this read ends.
bool ReadMouseDevice(platform::MouseReading& reading) {
    if (!Mouse->read(reading)) {
        ShutdownMouseDevice();
        InitMouseDevice();
        MouseDeviceState = platform::MouseReading{};
        return false;
    }
    MouseDeviceState = reading;
    for (int b = 0; b < 4; ++b)
        if (reading.buttons[b] & 0x80) PressFromPointer(kMouseButtonKey + b);
    if (reading.wheel < 0) PressFromPointer(kWheelDownKey);
    else if (reading.wheel > 0) PressFromPointer(kWheelUpKey);
    return true;
}

bool ReadPointerFromDevice(int32_t& word) {
    platform::MouseReading reading;
    if (!ReadMouseDevice(reading)) return false;
    if (!KeyCapture.flag) {
        float speed = CameraVars.mousespeed + 0.2f;
        MenuPointer.x += static_cast<float>(reading.dx) * speed;
        MenuPointer.y += static_cast<float>(reading.dy) * speed;
    }
    ClampPointer();
    if (reading.buttons[0] & 0x80) word |= 1;
    if (reading.buttons[1] & 0x80) word |= 2;
    return true;
}

void ReadPointerFromCursor(int32_t& word) {
    // A window in the background leaves the system's cursor to the window in front.
    if (AppRun.runsInBackground) return;
    int x = 0, y = 0;
    Mouse->getCursor(x, y);
    if (!KeyCapture.flag) {
        MenuPointer.x += static_cast<float>(x - ScreenSize.centreX);
        MenuPointer.y += static_cast<float>(y - ScreenSize.centreY);
    }
    ClampPointer();
    if (KeyState[1]) word |= 1, PressFromPointer(kMouseButtonKey);
    if (KeyState[2]) word |= 2, PressFromPointer(kMouseButtonKey + 1);
    if (KeyState[4]) PressFromPointer(kMouseButtonKey + 2);
    Mouse->setCursor(ScreenSize.centreX, ScreenSize.centreY);
}

// Mouse look's motion of this frame (see CameraMouseReader).
bool ReadLookMotion(float& x, float& y) {
    if (AppRun.runsInBackground) {
        x = y = 0.0f;  // the mouse belongs to the window in front
        return true;
    }
    if (MenuPointer.mouseReady) {
        platform::MouseReading reading;
        if (!ReadMouseDevice(reading)) return false;
        x = static_cast<float>(reading.dx);
        y = static_cast<float>(reading.dy);
        if (CameraVars.mousereverse) y = -y;
        if (CameraVars.mouseaccel) {
            if (std::fabs(x) > 1.5f) x *= 2.0f;
            if (std::fabs(y) > 1.5f) y *= 2.0f;
        }
        return true;
    }
    int cx = 0, cy = 0;
    Mouse->getCursor(cx, cy);
    if (CameraVars.mousereverse) cy = 2 * ScreenSize.centreY - cy;
    x = static_cast<float>(cx - ScreenSize.centreX);
    y = static_cast<float>(cy - ScreenSize.centreY);
    Mouse->setCursor(ScreenSize.centreX, ScreenSize.centreY);
    if (KeyState[1]) PressFromPointer(kMouseButtonKey);
    if (KeyState[2]) PressFromPointer(kMouseButtonKey + 1);
    if (KeyState[4]) PressFromPointer(kMouseButtonKey + 2);
    return true;
}

} // namespace

void SetMouseSource(const MouseSource* source) { Mouse = source ? source : &kPlatformMouse; }

void RegisterInputVars() {
    CameraMouseReader = ReadLookMotion;
    for (const char* name : {"mouse_pos_x", "mouse_pos_y", "mouse_keys", "lock_controls"}) AddFloatVar(name);
    Vars.mousePosX = GetVarIndex("mouse_pos_x");
    Vars.mousePosY = GetVarIndex("mouse_pos_y");
    Vars.mouseKeys = GetVarIndex("mouse_keys");
    Vars.lockControls = GetVarIndex("lock_controls");
}

void ReadKeyboard() {
    if (!PreviousKeyStateTaken || FrameTime.frameCounter != PreviousKeyFrame) {
        std::memcpy(PreviousKeyState, KeyState, sizeof KeyState);
        PreviousKeyFrame = FrameTime.frameCounter;
        PreviousKeyStateTaken = true;
        // A wheel turn is an event, not a held key: it shows for the frame whose pointer
        // read saw it.
        KeyState[kWheelUpKey] = KeyState[kWheelDownKey] = 0;
        platform::TakeKeyPresses(FramePresses);
    }
    for (int code = 1; code <= 254; ++code) {
        if (IsWheelKey(code)) continue;  // the pointer reads own the wheel
        bool down = PlatformKeyDown(code) || FramePresses[PlatformKeyCode(code)] != 0;
        if (!down) KeyResync[code] = 0;
        if (KeyResync[code]) down = false;
        KeyState[code] = down ? DownValue(code) : 0;
    }
}

void TakeKeyboardSnapshot() {
    // Presses from before the snapshot belong to the time without focus; the next read starts
    // a frame of its own, whatever frame number the last one had.
    platform::TakeKeyPresses(FramePresses);
    std::memset(FramePresses, 0, sizeof FramePresses);
    PreviousKeyStateTaken = false;
    for (int code = 1; code <= 254; ++code) KeyResync[code] = !IsWheelKey(code) && PlatformKeyDown(code) ? 1 : 0;
}

void InitMouseDevice() {
    if (MouseDeviceOpen) ShutdownMouseDevice();
    MenuPointer.mouseReady = 0;
    printlog("== Init DirectInput ===");
    if (!Mouse->open()) return;
    MouseDeviceOpen = true;
    printlog("DirectInputCreate: Ok.");
    printlog("DirectInput->CreateDevice: Ok.");
    printlog("lpdiMouse->SetDataFormat: Ok.");
    // From here a failure keeps the device; the cursor stands in until the next attempt.
    if (!Mouse->attach()) return;
    printlog("lpdiMouse->SetCooperativeLevel: Ok.");
    if (!Mouse->acquire()) return;
    printlog("lpdiMouse->Acquire: Ok.");
    MenuPointer.mouseReady = 1;
}

void ShutdownMouseDevice() {
    if (MouseDeviceOpen) Mouse->release();
    MouseDeviceOpen = false;
    MenuPointer.mouseReady = 0;
}

void ReadMenuPointer() {
    int32_t previous = MenuPointer.buttons;
    int32_t word = 0;
    MenuPointer.buttons = 0;
    ReadKeyboard();
    // Scripts may move the pointer through the variables.
    MenuPointer.x = static_cast<float>(VideoVars.sx) * ReadFloatVar(Vars.mousePosX) / 1024.0f;
    MenuPointer.y = static_cast<float>(VideoVars.sy) * ReadFloatVar(Vars.mousePosY) / 768.0f;
    if (MenuPointer.mouseReady) {
        if (!ReadPointerFromDevice(word)) return;
    } else {
        ReadPointerFromCursor(word);
    }
    for (int bit = 0; bit < 2; ++bit) {
        int32_t pressed = 1 << bit, held = 1 << (bit + 8);
        if ((word & pressed) && (previous & (pressed | held))) word = (word & ~pressed) | held;
    }
    MenuPointer.buttons = word;
    if (KeyCapture.flag && (word & 0xF00) == 0 && CaptureKey()) word = 0xF00;
    MenuPointer.buttons = word;
    WriteFloatVar(Vars.mouseKeys, static_cast<float>(word));
    if (VideoVars.sx > 0) WriteFloatVar(Vars.mousePosX, MenuPointer.x * 1024.0f / static_cast<float>(VideoVars.sx));
    if (VideoVars.sy > 0) WriteFloatVar(Vars.mousePosY, MenuPointer.y * 768.0f / static_cast<float>(VideoVars.sy));
}

void ReadNetLocalInput() {
    ReadKeyboard();
    if (ConsoleState.open) std::memset(KeyState, 0, sizeof KeyState);
    if (!NetSession.worldLoaded || RecordState.playback) return;
    Player& self = ClientPlayers[0];
    if (ReadFloatVar(Vars.lockControls) > 0.1f) {
        self.keys = 0;
        ReadMenuPointer();
        return;
    }
    MouseLook();
    self.keys = (DebugVars.debug && KeyState[kCtrlKey]) ? kDebugControlBit : 0;
    RunPlayerControls();
    float& yaw = Camera.viewYaw;
    float& pitch = Camera.viewPitch;
    if (yaw > kTwoPi) yaw -= kTwoPi;
    else if (yaw < 0.0f) yaw += kTwoPi;
    pitch = pitch < kPitchMin ? kPitchMin : pitch > kPitchMax ? kPitchMax : pitch;
    self.yaw = yaw;
    self.pitch = pitch;
}
