/*
 * Keeps the console's scroll-back and history arrays and runs its line editor and slide animation.
 * Every writer shifts lines under one mutex, so a print from the physics worker cannot interleave
 * with one from the main thread. The editor searches the command-name whitelist for suggestions
 * and Tab completion, and passes Enter to ExecuteCommandLine with echo. StepConsoleSlide moves the
 * height toward full or zero each frame and derives the open flag that ConsoleKeyInput checks
 * first.
 */
#include "core/console_screen.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "core/console.h"
#include "core/console_command.h"
#include "core/console_vars.h"
#include "core/text.h"

namespace {

// The worker's physics step may print too; the shift and the copy happen under this lock.
std::mutex gConsoleLinesMutex;

constexpr int kLastShiftedLine = 60;

void ShiftAndCopy(char (*lines)[kConsoleLineSize], const char* text) {
    // Copying from the highest index down reads each line before it is overwritten.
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
    // Formatting happens outside the lock; the text is cut to the line size before ConsolePrint
    // takes it.
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    ConsolePrint(buffer);
}

void ConsoleSetLine(const char* text) {
    if (!text) return;
    std::lock_guard<std::mutex> lock(gConsoleLinesMutex);
    std::snprintf(ConsoleLines[0], kConsoleLineSize, "%s", text);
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
    // For "abc" in quotes: the end quote goes first (length 4), then memmove shifts the 4 bytes
    // after the start quote, NUL included, leaving abc.
    if (text[length - 1] == '"') text[--length] = '\0';
    if (text[0] == '"') std::memmove(text, text + 1, length);
}

void TrimSpaces(char* text) {
    if (!text) return;
    size_t length = std::strlen(text);
    while (length > 0 && text[length - 1] == ' ') --length;
    size_t start = 0;
    while (start < length && text[start] == ' ') ++start;
    // For two blanks, "ab" and a blank, length becomes 4 and start 2, so 2 bytes move and the NUL
    // lands at 2; an all-blank text becomes empty.
    std::memmove(text, text + start, length - start);
    text[length - start] = '\0';
}

namespace {

constexpr int kEditLineMax = kConsoleLineSize - 1;
constexpr int kSlideStep = 60;

// The command names the editor searches: entries 1 .. count - 1.
int32_t NameCount() {
    int32_t count = ConsoleCommandNames.count;
    // Capping at the capacity keeps every search loop inside the names array, even if count was
    // raised past it.
    return count > kCommandNameCapacity ? kCommandNameCapacity : count;
}

// First name from entry 1 on that begins with the text; 0 when none.
int32_t FirstNameBeginningWith(const char* text) {
    for (int32_t i = 1; i < NameCount(); ++i)
        if (StartsWith(ConsoleCommandNames.names[i], text)) return i;
    return 0;
}

// `exact` becomes true when a matching name ends right at the text's length, that is, when it
// equals the text.
int32_t CountNamesBeginningWith(const char* text, bool* exact) {
    size_t length = std::strlen(text);
    int32_t matches = 0;
    if (exact) *exact = false;
    for (int32_t i = 1; i < NameCount(); ++i) {
        const char* name = ConsoleCommandNames.names[i];
        if (!StartsWith(name, text)) continue;
        ++matches;
        if (exact && name[length] == '\0') *exact = true;
    }
    return matches;
}

// The suggestion index survives a shrinking name list (an area release gives names back),
// so it is checked before it is used.
bool HaveSuggestion() { return ConsoleState.suggestion > 0 && ConsoleState.suggestion < NameCount(); }

void SetEditLine(const char* text) { std::snprintf(ConsoleInputLine, sizeof ConsoleInputLine, "%s", text); }

void AppendToEditLine(char c) {
    size_t length = std::strlen(ConsoleInputLine);
    // The edit line holds at most 127 characters, and a NUL is ignored, so appending a name's
    // terminator during completion adds nothing.
    if (length >= static_cast<size_t>(kEditLineMax) || c == '\0') return;
    ConsoleInputLine[length] = c;
    ConsoleInputLine[length + 1] = '\0';
}

// Tab: grow the edit line while every name that begins with it shares the next character.
// An exact name among the matches stops the growth one character after it, with the first
// longer name's character kept; several matches are then listed.
void CompleteEditLine() {
    // Trace with names "map" and "map_loaded" and text "ma": two matches share 'p', so the line
    // becomes "map". Next, "map" is exact, so at most one more character is added before stopping,
    // and the names that still match are listed.
    char* line = ConsoleInputLine;
    int32_t matches = 0;
    for (;;) {
        bool exact = false;
        matches = CountNamesBeginningWith(line, &exact);
        if (matches <= 1) break;
        size_t length = std::strlen(line);
        if (length >= static_cast<size_t>(kEditLineMax)) break;
        char next = ConsoleCommandNames.names[FirstNameBeginningWith(line)][length];
        AppendToEditLine(next);
        int32_t again = CountNamesBeginningWith(line, nullptr);
        if (exact || next == '\0') break;
        // When the appended character narrows the matches, it is removed again and growth stops at
        // the common prefix.
        if (again != matches) {
            line[length] = '\0';
            break;
        }
    }
    // With no match the line is left as it is.
    if (matches == 1) {
        SetEditLine(ConsoleCommandNames.names[FirstNameBeginningWith(line)]);
    } else if (matches > 1) {
        ConsolePrint("===================");
        for (int32_t i = 1; i < NameCount(); ++i)
            if (StartsWith(ConsoleCommandNames.names[i], line))
                ConsolePrintf("    %s", ConsoleCommandNames.names[i]);
    }
}

void ExecuteEditLine() {
    char text[kConsoleLineSize];
    // The text is copied and the edit line cleared before execution, so the command it runs finds
    // an empty edit line.
    std::memcpy(text, ConsoleInputLine, sizeof text);
    text[kEditLineMax] = '\0';
    ConsoleInputLine[0] = '\0';
    ExecuteCommandLine(text, 1);
}

void ShowHistoryLine(int32_t cursor) {
    // A whole history line is copied, and the terminator is forced so the edit line never exceeds
    // 127 characters.
    std::memcpy(ConsoleInputLine, ConsoleHistory[cursor], kConsoleLineSize);
    ConsoleInputLine[kEditLineMax] = '\0';
}

} // namespace

void ConsoleKeyInput(int code) {
    ConsoleStateRecord& s = ConsoleState;
    if (!s.open) return;
    // This returns before the suggestion is recomputed, so the taken name stays suggested.
    if (code == 7 && HaveSuggestion()) {
        SetEditLine(ConsoleCommandNames.names[s.suggestion]);
        return;
    }
    if (code == 9 && HaveSuggestion()) {
        CompleteEditLine();
    } else {
        // Codes 9 and 10 also end up here when there is no suggestion; both fall to the default
        // case and add nothing.
        s.suggestion = 0;
        size_t length = std::strlen(ConsoleInputLine);
        switch (code) {
        case 8:
            if (length > 0) ConsoleInputLine[length - 1] = '\0';
            break;
        case 13:
            ExecuteEditLine();
            // Returning skips the recomputation below, so the suggestion stays 0 after a command
            // runs.
            return;
        case 11:
            // -1 means no history line shown: the first Up press moves to 0 and shows the newest
            // line.
            if (s.historyCursor < kHistoryCursorMax) ++s.historyCursor;
            if (s.historyCursor < 0) s.historyCursor = 0;
            ShowHistoryLine(s.historyCursor);
            break;
        case 12:
            if (s.historyCursor < 0) break;
            if (--s.historyCursor < 0) {
                s.historyCursor = -1;
                ConsoleInputLine[0] = '\0';
                return;
            }
            ShowHistoryLine(s.historyCursor);
            break;
        case '`':
        case '~':
            break;  // that key opens and closes the console
        default:
            if (code >= 32 && code <= 127) AppendToEditLine(static_cast<char>(code));
            break;
        }
    }
    // The suggestion is the first name that begins with the new text; an empty line keeps the 0
    // set above.
    if (ConsoleInputLine[0]) s.suggestion = FirstNameBeginningWith(ConsoleInputLine);
    if (code == 10 && HaveSuggestion()) {
        const char* name = ConsoleCommandNames.names[s.suggestion];
        size_t length = std::strlen(ConsoleInputLine);
        // With edit line "ma" and suggestion "map", one press appends 'p'.
        if (length < std::strlen(name)) AppendToEditLine(name[length]);
    }
}

void StepConsoleSlide(bool worldShown) {
    ConsoleStateRecord& s = ConsoleState;
    // Taken before the full height changes, so a fully open console follows a resize.
    bool wasFull = s.height == s.fullHeight;
    // For "v.sy" of 600 with a world shown, the full height is 450.
    s.fullHeight = worldShown ? VideoVars.sy * 3 / 4 : VideoVars.sy;
    if (s.fullHeight < 0) s.fullHeight = 0;
    // Only a visible console follows a change of the full height: a hidden one at a full
    // height of 0 (no video mode yet) would otherwise open by itself.
    if (wasFull && s.height > 0) s.height = s.fullHeight;
    else if (s.height > s.fullHeight) s.height = s.fullHeight;
    // A partly open console with no slide running snaps to full height.
    if (s.height > 0 && s.height < s.fullHeight && s.slideDirection == 0) s.height = s.fullHeight;
    if (s.slideDirection != 0) {
        // Sliding open to 450 goes 60, 120, up to 420, then 480, which is clamped to 450 on the
        // eighth step.
        s.height += s.slideDirection * kSlideStep;
        if (s.slideDirection > 0 && s.height >= s.fullHeight) {
            s.height = s.fullHeight;
            s.slideDirection = 0;
        } else if (s.slideDirection < 0 && s.height <= 0) {
            s.height = 0;
            s.slideDirection = 0;
        }
    }
    // The flag drops as soon as a close slide starts, so keys are ignored while the console slides
    // shut.
    s.open = (s.height != 0 && s.slideDirection != -1) ? 1 : 0;
}
