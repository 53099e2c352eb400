/*
 * Tests logging, the console history file, the stopwatch, CPU package counting and abnormal halts.
 * Log output goes to files in a test::TempFolder, and the tests read it back byte for byte. A fake
 * millisecond source fixes the time stamps, which count from when InitLogs ran. The halt tests
 * swap in their own hooks and then restore the ones returned by SetHaltHooks, because later halts
 * rely on those.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "core/console.h"
#include "core/halt.h"
#include "core/log.h"
#include "platform/platform.h"
#include "support/test_support.h"

namespace {

// Read by FakeClock at each call, so a test can move time forward simply by assigning to it.
uint32_t gFakeMs = 0;
uint32_t FakeClock() { return gFakeMs; }

// Installs FakeClock for the life of the object and passes nullptr to the platform when the scope
// ends.
struct FakeClockScope {
    FakeClockScope() { platform::SetMillisecondSource(FakeClock); }
    ~FakeClockScope() { platform::SetMillisecondSource(nullptr); }
};

// A stamp is ten characters: the minutes right-aligned in two places, a colon, two-digit seconds,
// a dot, two-digit hundredths and two spaces. For example, 125430 ms is 2 min, 5 s and 43
// hundredths, and the leftover 0 ms is dropped.
TEST(LogStamp, FormatsMinutesSecondsAndHundredths) {
    struct Case {
        int32_t ms;
        const char* stamp;
    } cases[] = {
        {0, " 0:00.00  "},
        {125430, " 2:05.43  "},
        {59999, " 0:59.99  "},
        {600000, "10:00.00  "},
    };
    for (const Case& c : cases) {
        char out[32];
        FormatLogStamp(c.ms, out);
        EXPECT_STREQ(out, c.stamp) << c.ms;
    }
}

TEST(Logs, LinesAreStampedAndEndInCrLf) {
    test::TempFolder dir;
    FakeClockScope clock;
    gFakeMs = 1000;
    dir.Write("errors.log", "old");
    // InitLogs deletes a stale errors.log and creates render.log empty.
    InitLogs();
    EXPECT_FALSE(dir.Exists("errors.log"));
    EXPECT_EQ(dir.Read("render.log"), "");

    // Exactly 125430 ms after InitLogs, so every stamp reads 2:05.43.
    gFakeMs = 1000 + 125430;
    // One trailing newline is replaced by CRLF while a newline inside the text stays as it is;
    // empty text and null text each still give a stamp-only line.
    printlog("loaded\n");
    printlog("a\nb");
    printlog("");
    printlog(nullptr);
    printlogf("n=%d", 7);
    EXPECT_EQ(dir.Read("render.log"),
              " 2:05.43  loaded\r\n 2:05.43  a\nb\r\n 2:05.43  \r\n 2:05.43  n=7\r\n");

    // printloge writes to errors.log, which InitLogs had removed, so this file holds only the new
    // line.
    printloge("bad");
    EXPECT_EQ(dir.Read("errors.log"), " 2:05.43  bad\r\n");

    // A deleted progress log stays gone; the error log comes back with the next line.
    platform::DeleteFile("render.log");
    platform::DeleteFile("errors.log");
    printlog("lost");
    printloge("again");
    EXPECT_FALSE(dir.Exists("render.log"));
    EXPECT_EQ(dir.Read("errors.log"), " 2:05.43  again\r\n");
}

// Four threads each write 200 lines, and every line holds 100 copies of that thread's letter; if
// two writers ever mixed their text inside one line, that line would hold two different letters.
TEST(Logs, ConcurrentWritersNeverInterleave) {
    test::TempFolder dir;
    InitLogs();
    constexpr int kThreads = 4, kLines = 200;
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t)
        writers.emplace_back([t] {
            std::string text(100, static_cast<char>('a' + t));
            for (int i = 0; i < kLines; ++i) printlog(text.c_str());
        });
    for (auto& w : writers) w.join();
    std::string log = dir.Read("render.log");
    size_t lines = 0, pos = 0;
    while ((pos = log.find("\r\n", pos)) != std::string::npos) {
        // Searches backwards from just before this CRLF to find where the current line starts; the
        // first line starts at offset 0.
        size_t start = log.rfind("\r\n", pos - 1);
        start = start == std::string::npos ? 0 : start + 2;
        // Skips the ten-character stamp, so the body must be 100 copies of its own first
        // character.
        std::string body = log.substr(start + 10, pos - start - 10);
        EXPECT_EQ(body, std::string(100, body[0]));
        ++lines;
        pos += 2;
    }
    // The line count also shows that no line was lost: 4 * 200 = 800.
    EXPECT_EQ(lines, size_t(kThreads * kLines));
}

// IoFile lines carry no stamp and keep any trailing newline before the added CRLF, so "x = 1\n"
// becomes "x = 1\n\r\n". A line appended before any name is set is written nowhere.
TEST(Logs, IoFileLinesHaveNoStamp) {
    test::TempFolder dir;
    AppendIoFileLine("ignored: no file named yet");
    SetIoFileName("out.txt");
    AppendIoFileLine("x = 1\n");
    AppendIoFileLine("y");
    EXPECT_EQ(dir.Read("out.txt"), "x = 1\n\r\ny\r\n");
    SetIoFileName("");
}

// The history file is a 4-byte cursor followed by 8192 bytes of fixed-size history lines.
TEST(HistoryFile, RoundTripsThroughEitherCase) {
    test::TempFolder dir;
    platform::MakeFolder("data");
    std::memset(ConsoleHistory, 0, sizeof ConsoleHistory);
    std::strcpy(ConsoleHistory[0], "map demo");
    std::strcpy(ConsoleHistory[1], "r.view 40");
    ConsoleState.historyCursor = 1;
    ASSERT_TRUE(SaveHistoryFile());
    EXPECT_EQ(dir.Read("data/history.bin").size(), 4u + 8192u);

    std::memset(ConsoleHistory, 0, sizeof ConsoleHistory);
    ConsoleState.historyCursor = 5;
    // Loading restores the lines but always sets the cursor to -1, whatever cursor was saved.
    LoadHistoryFile();
    EXPECT_STREQ(ConsoleHistory[0], "map demo");
    EXPECT_STREQ(ConsoleHistory[1], "r.view 40");
    // The lines survive; the session starts with no history line selected.
    EXPECT_EQ(ConsoleState.historyCursor, -1);
}

TEST(HistoryFile, DamagedFilesDoNotCorruptTheHistory) {
    test::TempFolder dir;
    // Cursor far out of range and lines with no terminator.
    std::string bytes(4 + 8192, 'x');
    // A little-endian 1000 (0xE8 + 0x03 * 256) in the cursor field.
    bytes[0] = char(0xE8), bytes[1] = 0x03, bytes[2] = 0, bytes[3] = 0;  // 1000
    dir.Write("data/history.bin", bytes);
    LoadHistoryFile();
    EXPECT_EQ(ConsoleState.historyCursor, -1);
    // Unterminated lines are cut to 127 characters, which leaves room for a terminator in each
    // line.
    for (auto& line : ConsoleHistory) EXPECT_EQ(std::strlen(line), 127u);

    // A short file reads as no history at all.
    dir.Write("data/history.bin", std::string(100, 'y'));
    // A file shorter than 4 + 8192 bytes loads nothing: the first line stays empty and the cursor
    // stays at -1.
    LoadHistoryFile();
    EXPECT_EQ(ConsoleHistory[0][0], '\0');
    EXPECT_EQ(ConsoleState.historyCursor, -1);
}

// The first lap returns exactly 0. After a 16 ms sleep, the second lap must be at least 0.015 s,
// which leaves room for timer granularity, and below 1 s. The laps field counts the calls.
TEST(Stopwatch, FirstLapIsZeroThenElapsedSeconds) {
    Stopwatch watch;
    EXPECT_EQ(StopwatchLap(watch), 0.0L);
    platform::SleepMs(16);
    long double lap = StopwatchLap(watch);
    EXPECT_GE(lap, 0.015L);
    EXPECT_LT(lap, 1.0L);
    EXPECT_EQ(watch.laps, 2u);
}

// For example, 3 per package over 8 processors gives 2 whole packages and 6 logical processors. A
// per-package count of 0 acts as 1, and 254 per package with only 8 processors gives 1 package and
// 1 logical processor. DetectCpu on the real machine must report at least one logical processor.
TEST(CpuDetection, PackagesFromProcessorCount) {
    struct Case {
        uint32_t perPackage, count, packages, logical;
    } cases[] = {
        {1, 1, 1, 1}, {1, 8, 8, 8}, {2, 8, 4, 8}, {0, 4, 4, 4}, {254, 8, 1, 1}, {3, 8, 2, 6},
    };
    for (const Case& c : cases) {
        CpuInfo info;
        ComputeCpuPackages(info, c.perPackage, c.count);
        EXPECT_EQ(info.packages, c.packages) << c.perPackage << "/" << c.count;
        EXPECT_EQ(info.logical, c.logical) << c.perPackage << "/" << c.count;
    }
    CpuInfo real;
    DetectCpu(real);
    EXPECT_GE(real.logical, 1u);
}

// The text is formatted printf-style, logged to render.log behind "ABNORMAL_HALT: ", and it is
// also the text the halt ends with.
TEST(AbnormalHalt, LogsAndEndsWithItsText) {
    test::TempFolder dir;
    InitLogs();
    EXPECT_HALT(AbnormalHalt("Too many %s.", "sectors"), "Too many sectors.");
    EXPECT_NE(dir.Read("render.log").find("ABNORMAL_HALT: Too many sectors.\r\n"), std::string::npos);
}

// A fault in the halt's own steps (here its tear-down) halts again: the halt does not run
// twice, it ends with the first text.
int TearDowns = 0;
int Silences = 0;
void FaultyTearDown() {
    ++TearDowns;
    AbnormalHalt("Fault while halting");
}
void CountSilence() { ++Silences; }

TEST(AbnormalHalt, AFaultDuringTheHaltEndsWithTheFirstText) {
    test::TempFolder dir;
    InitLogs();
    TearDowns = Silences = 0;
    // The hooks are in the order silence, an empty slot, then tear-down. SetHaltHooks returns the
    // hooks it replaces.
    const HaltHooks program = SetHaltHooks({CountSilence, nullptr, FaultyTearDown});
    EXPECT_HALT(AbnormalHalt("Too many sectors."), "Too many sectors.");
    EXPECT_EQ(TearDowns, 1);
    EXPECT_EQ(Silences, 1);
    const std::string log = dir.Read("render.log");
    EXPECT_NE(log.find("ABNORMAL_HALT: Too many sectors."), std::string::npos);
    EXPECT_EQ(log.find("Fault while halting"), std::string::npos);
    // Once that halt is over (intercepted here), the next one runs in full.
    EXPECT_HALT(AbnormalHalt("Again"), "Again");
    // The second halt ran the tear-down again, which shows the first halt's state did not stay
    // stuck.
    EXPECT_EQ(TearDowns, 2);
    SetHaltHooks(program);  // the program's own, which later tests' halts rely on
}

} // namespace
