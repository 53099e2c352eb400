/*
 * Implements the console fixture. SetUp calls ResetConsoleState and TearDown calls
 * ResetConsoleCommands, so each test starts and ends with a clean console. ListCommands writes the
 * names one per line into the temporary folder and loads them. The log readers pass the file text
 * through StampedLines.
 */
#include "core/console_fixture.h"

#include <sstream>

#include "core/console.h"
#include "core/console_command.h"
#include "support/engine_state.h"

namespace test {

namespace {

std::vector<std::string> StampedLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Each log line begins with a 10-character stamp, which is cut off; shorter lines are kept
        // whole, and a trailing carriage return is dropped first.
        lines.push_back(line.size() >= 10 ? line.substr(10) : line);
    }
    return lines;
}

} // namespace

void ConsoleTest::SetUp() { ResetConsoleState(); }

void ConsoleTest::TearDown() { ResetConsoleCommands(); }

void ConsoleTest::ListCommands(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += name + "\n";
    folder.Write("data/scripts/commands.txt", text);
    LoadCommandList();
}

std::vector<std::string> ConsoleTest::RenderLogLines() const { return StampedLines(folder.Read("render.log")); }
std::vector<std::string> ConsoleTest::ErrorLogLines() const { return StampedLines(folder.Read("errors.log")); }

std::vector<std::string> ConsoleTest::NewConsoleLines() const {
    std::vector<std::string> lines;
    // Index 0 holds the newest line, so walking down from the top index gives oldest first; empty
    // slots are skipped.
    for (int k = kConsoleLineCount - 1; k >= 0; --k)
        if (ConsoleLines[k][0]) lines.push_back(ConsoleLines[k]);
    return lines;
}

} // namespace test
