// Drawing of the HUD message lines in the top-left corner, the console over the picture, and
// the script-controlled mouse pointer. The message queue, the console's text and its slide
// belong to the engine core; this only draws them. Drawing happens in the overlay's 2D pass; main thread only.
#pragma once

#include <cstdint>

#include "core/core.h"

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
