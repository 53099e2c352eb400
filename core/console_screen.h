// The console's scroll-back and history writers and the two text cleaners the console
// language and the script compilers share.
#pragma once

// A new line at the bottom of the scroll-back (line 0), cut to 127 characters; lines
// 0..60 move to 1..61. A null text does nothing. Any thread.
void ConsolePrint(const char* text);
void ConsolePrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Overwrites the newest scroll-back line without scrolling (progress lines); cut to 127
// characters. A null text does nothing. Any thread.
void ConsoleSetLine(const char* text);
// Adds an executed line to the history unless it equals history line 0. Null does nothing.
void PushHistory(const char* line);
// In place: one double quote at the end, then one at the start, each when present.
void StripQuotes(char* text);
// In place: every leading and trailing blank (character 32 only).
void TrimSpaces(char* text);

// The line editor's input: characters 32..127 and the editor codes (7 take the suggestion,
// 8 delete, 9 complete, 10 take one character, 11/12 history, 13 execute). Ignored while the
// console is closed. Enter runs the edit line through the console language with echo, so a
// key can execute any command from inside the window procedure. Main thread only.
void ConsoleKeyInput(int code);

// One step of the console slide (60 pixels a frame) and the open flag; once per frame after
// the key bindings. The full height is three quarters of "v.sy" while a world is shown
// behind it, else all of it. Main thread only.
void StepConsoleSlide(bool worldShown);
