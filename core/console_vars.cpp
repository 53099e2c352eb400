/*
 * Defines the settings records and the console globals, and two setters that do more than store:
 * one maps a mode index to a screen size, the other derives the sun's direction from its angle.
 */
#include "core/console_vars.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/console_command.h"
#include "core/console_screen.h"
#include "core/console_setters.h"
#include "core/integer_math.h"

DebugVarsRecord DebugVars;
GameVarsRecord GameVars;
NetVarsRecord NetVars;
AudioVarsRecord AudioVars;
RenderVarsRecord RenderVars;
VideoVarsRecord VideoVars;
CameraVarsRecord CameraVars;

char LocalPlayerName[kLocalPlayerNameSize];
int32_t BindLock = 0;
float ActionStartTime = 0.0f;
SunRecord Sun;
char ShotNamePrefix[kShotPrefixSize] = "v_";

namespace {

struct VideoMode {
    int32_t width, height;
};
constexpr VideoMode kVideoModes[] = {{640, 480}, {800, 600}, {1024, 768}, {1280, 1024}, {1600, 1200}};

} // namespace

void SetVideoMode(const char* value) {
    if (!value) {
        int32_t mode = 0;
        // Keeps the last mode whose width matches v.sx and ignores v.sy; a width with no match
        // shows 0, e.g. sx 1024 shows 2.
        for (int32_t m = 0; m < 5; ++m)
            if (kVideoModes[m].width == VideoVars.sx) mode = m;
        if (EchoFlag == 1) ConsolePrintf("Video mode: %d", mode);
        LastConsoleValue = static_cast<float>(mode);
        return;
    }
    // Truncated, so "2.9" picks 2; text that is not a number reads 0 and picks 640x480; an
    // out-of-range mode changes nothing.
    const int32_t mode = TruncToInt(ReadLeadingDouble(value));
    if (mode < 0 || mode > 4) return;
    VideoVars.sx = kVideoModes[mode].width;
    VideoVars.sy = kVideoModes[mode].height;
}

void SetSunBeta(const char* value) {
    if (!value) {
        ConsolePrintf("sun beta = %f", static_cast<double>(Sun.sunBeta));
        return;
    }
    Sun.sunBeta = ReadLeadingFloat(value);
    // Degrees to radians; 0 degrees gives the direction (-3000, 0, -3000).
    const float radians = Sun.sunBeta * 0.017453292f;
    Sun.sunDirection[0] = std::cos(radians) * -3000.0f;
    Sun.sunDirection[1] = std::sin(radians) * 4243.28125f;
    Sun.sunDirection[2] = std::cos(radians) * -3000.0f;
}
