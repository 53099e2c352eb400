// The console's text and state: scroll-back, command history, edit line and slide.
#pragma once

#include <cstdint>

constexpr int kConsoleLineCount = 64;
constexpr int kConsoleLineSize = 128;  // 127 characters and a NUL
constexpr int kHistoryCursorMax = 60;

// Newest line at index 0; printing shifts lines 0..60 to 1..61.
extern char ConsoleLines[kConsoleLineCount][kConsoleLineSize];
// Executed command lines, newest first; saved and restored whole with the history cursor.
extern char ConsoleHistory[kConsoleLineCount][kConsoleLineSize];
extern char ConsoleInputLine[kConsoleLineSize];

struct ConsoleStateRecord {
    int32_t height = 0;          // current height in pixels, 0 = hidden
    int32_t slideDirection = 0;  // +1 opening, -1 closing, 0 still
    int32_t fullHeight = 0;      // the height it opens to
    int32_t suggestion = 0;      // first command-name entry that begins with the edit line
    int32_t historyCursor = -1;  // -1 (no line selected) .. kHistoryCursorMax
    int32_t open = 0;            // 1 while the console takes typed characters
};
extern ConsoleStateRecord ConsoleState;
