// HUD message lines in the top-left corner, the console drawn over the picture, and the
// script-controlled mouse pointer. The console's text and slide belong to the engine core;
// this only draws them. Drawing happens in the overlay's 2D pass; main thread only.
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

// Removes the messages whose time is up and draws the rest, one 16-pixel row each, with a
// one-pixel black shadow.
void DrawHudMessages();
// The console: the tiled "wall" background, its alpha following the slide, then its text.
void DrawConsoleBackground();
// The console's suggestion, input line with the blinking cursor, and scroll-back, over a
// base colour whose alpha byte follows the slide.
void DrawConsole(uint32_t base);
// The pointer glyph (character 18) at "mouse_pos_x", "mouse_pos_y" of the virtual screen.
void DrawMousePointer();
