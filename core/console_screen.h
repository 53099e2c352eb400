// The console's scroll-back and history writers and the two text cleaners the console
// language and the script compilers share.
#pragma once

// A new line at the bottom of the scroll-back (line 0), cut to 127 characters; lines
// 0..60 move to 1..61. A null text does nothing. Any thread.
void ConsolePrint(const char* text);
void ConsolePrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Adds an executed line to the history unless it equals history line 0. Null does nothing.
void PushHistory(const char* line);
// In place: one double quote at the end, then one at the start, each when present.
void StripQuotes(char* text);
// In place: every leading and trailing blank (character 32 only).
void TrimSpaces(char* text);
