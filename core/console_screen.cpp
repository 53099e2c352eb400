#include "core/console_screen.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "core/console.h"

namespace {

// The worker's physics step may print too; the shift and the copy happen under this lock.
std::mutex gConsoleLinesMutex;

constexpr int kLastShiftedLine = 60;

void ShiftAndCopy(char (*lines)[kConsoleLineSize], const char* text) {
    for (int k = kLastShiftedLine; k >= 0; --k) std::memcpy(lines[k + 1], lines[k], kConsoleLineSize);
    std::snprintf(lines[0], kConsoleLineSize, "%s", text);
}

} // namespace

void ConsolePrint(const char* text) {
    if (!text) return;
    std::lock_guard<std::mutex> lock(gConsoleLinesMutex);
    ShiftAndCopy(ConsoleLines, text);
}

void ConsolePrintf(const char* format, ...) {
    char buffer[kConsoleLineSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    ConsolePrint(buffer);
}

void PushHistory(const char* line) {
    if (!line) return;
    char cut[kConsoleLineSize];
    std::snprintf(cut, sizeof cut, "%s", line);
    std::lock_guard<std::mutex> lock(gConsoleLinesMutex);
    if (std::strcmp(ConsoleHistory[0], cut) == 0) return;
    ShiftAndCopy(ConsoleHistory, cut);
}

void StripQuotes(char* text) {
    if (!text || !text[0]) return;
    size_t length = std::strlen(text);
    if (text[length - 1] == '"') text[--length] = '\0';
    if (text[0] == '"') std::memmove(text, text + 1, length);
}

void TrimSpaces(char* text) {
    if (!text) return;
    size_t length = std::strlen(text);
    while (length > 0 && text[length - 1] == ' ') --length;
    size_t start = 0;
    while (start < length && text[start] == ' ') ++start;
    std::memmove(text, text + start, length - start);
    text[length - start] = '\0';
}
