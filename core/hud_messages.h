// The HUD message queue: the engine's general notice lines, shown for three seconds in the
// top-left corner (the renderer draws them) and echoed on the console. Main thread only.
#pragma once

#include <cstdint>

constexpr uint32_t kGreyMessageColour = 0xFF909090;  // console echoes, values, soft errors
constexpr int kHudMessageSlots = 4;
constexpr int kHudMessageSize = 256;     // 255 characters and a NUL
constexpr int32_t kHudMessageMs = 3000;  // on the frame clock (FrameTime.gameMs)

struct HudMessage {
    int32_t expiry;  // frame clock, ms
    uint32_t colour; // ARGB
    char text[kHudMessageSize];
};
// Message 0 is the oldest and sits on the top row.
struct HudMessageList {
    int32_t count;
    HudMessage messages[kHudMessageSlots];
};
extern HudMessageList HudMessages;

// Adds a HUD message (a fifth pushes out the oldest at once) and prints the text on the
// console. The engine's general notice function.
void addmessage(const char* text, uint32_t colour);
void AddGreyMessage(const char* text);
// "addmessage <text>": the text (quotes stripped) as a white message.
void RegisterHudCommands();
