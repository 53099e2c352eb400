// HUD message lines.
#pragma once

#include <cstdint>

constexpr uint32_t kGreyMessageColour = 0xFF909090;  // console echoes, values, soft errors

// Adds a HUD message line (shown 3000 ms, at most 4 at a time) and prints it on the console.
// The HUD drawing belongs to the renderer; until it exists only the console line is made.
void addmessage(const char* text, uint32_t colour);
