/*
 * Checks the shared driver helpers one at a time. These are loop points clamped by LoopOfSample,
 * the two DriverLog styles with their CRLF endings and buffer cut, and binding the decoder library
 * with its log messages. They also include the driver thread's start and shutdown under lock
 * contention. Logs are written into a temporary folder and read back as exact bytes. The thread
 * test runs a pass that holds DriverLock while the main thread keeps taking the same lock, then
 * checks that EndDriverThread clears the initialised flag and that no pass runs afterwards.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "audio/common/driver_common.h"
#include "support/temp_folder.h"

namespace {

// The table implies that end is loopEnd held to 0..size, and that looping needs a start above 0
// and below that end; when not looping, start reads 0. For example, 100..5000 on 1000 bytes gives
// a looping 100..1000, while 600..100 gives 0..100 without looping.
TEST(VoiceLoop, LoopPointsAreHeldInsideTheSample) {
    const struct {
        uint32_t size;
        int32_t loopStart, loopEnd;
        uint32_t start, end;
        bool looping;
    } cases[] = {
        {1000, 0, 1000, 0, 1000, false},       // no loop points
        {1000, 2, 1000, 2, 1000, true},        // whole sound
        {1000, 100, 600, 100, 600, true},      // inner loop
        {1000, 100, 5000, 100, 1000, true},    // end past the data: held to the size
        {1000, 600, 100, 0, 100, false},       // start after end
        {1000, 600, 600, 0, 600, false},       // empty loop
        {1000, 2000, 5000, 0, 1000, false},    // both past the data
        {1000, -50, 400, 0, 400, false},       // negative start
        {1000, 10, -400, 0, 0, false},         // negative end
        {0, 2, 10, 0, 0, false},               // no data
    };
    for (const auto& c : cases) {
        Sample sample;
        sample.size = c.size;
        sample.loopStart = c.loopStart;
        sample.loopEnd = c.loopEnd;
        const VoiceLoop loop = LoopOfSample(sample);
        EXPECT_EQ(loop.start, c.start) << c.loopStart << ".." << c.loopEnd;
        EXPECT_EQ(loop.end, c.end) << c.loopStart << ".." << c.loopEnd;
        EXPECT_EQ(loop.looping, c.looping) << c.loopStart << ".." << c.loopEnd;
    }
}

// KeepOpenLines writes each text as given, with \n widened to \r\n and no line ending added.
// EndEveryText ends every text, empty ones too, with \r\n, without doubling a text that already
// ends in \n. Null text writes nothing in either style.
TEST(DriverLog, BothStylesByteForByte) {
    test::TempFolder folder;
    DriverLog brisola{"audio3d.log", LogStyle::KeepOpenLines, 128, {}};
    DriverLog mirrane{"audio2d.log", LogStyle::EndEveryText, 1024, {}};
    for (const char* text : {"Create audio thread...", "ok\n", "", "line\n", "tail"}) {
        LogLine(brisola, text);
        LogLine(mirrane, text);
    }
    LogLine(brisola, nullptr);
    LogLine(mirrane, nullptr);
    EXPECT_EQ(folder.Read("audio3d.log"), "Create audio thread...ok\r\nline\r\ntail");
    EXPECT_EQ(folder.Read("audio2d.log"), "Create audio thread...\r\nok\r\n\r\nline\r\ntail\r\n");
    // DeleteLog removes the file itself, not just its contents.
    DeleteLog(brisola);
    EXPECT_FALSE(folder.Exists("audio3d.log"));
}

TEST(DriverLog, FormattedTextIsCutToTheDriversBuffer) {
    test::TempFolder folder;
    DriverLog log{"audio3d.log", LogStyle::KeepOpenLines, 128, {}};
    // The 300 x's exceed the 128-byte buffer, so only 127 characters survive, one byte going to
    // the terminator. The space, the number and the newline are lost.
    LogFormat(log, "%s %d\n", std::string(300, 'x').c_str(), 5);
    EXPECT_EQ(folder.Read("audio3d.log"), std::string(127, 'x'));
}

TEST(DecoderBinding, ReportsWhatFailedOrTheVersion) {
    test::TempFolder folder;
    DriverLog log{"audio2d.log", LogStyle::EndEveryText, 1024, {}};
    DecoderApi decoder;
    // A missing library and one lacking OGG_Update each fail with one log line, leaving the struct
    // unbound with null entry points.
    EXPECT_FALSE(LoadDecoder(decoder, log, "no_such_decoder.dll"));
    EXPECT_FALSE(LoadDecoder(decoder, log, "partial_decoder.dll"));
    EXPECT_FALSE(DecoderBound(decoder));
    EXPECT_EQ(decoder.openStream, nullptr);
    // Without a name, the default decoder library is loaded.
    ASSERT_TRUE(LoadDecoder(decoder, log));
    EXPECT_TRUE(DecoderBound(decoder));
    EXPECT_NE(decoder.update, nullptr);
    EXPECT_NE(decoder.setLog, nullptr);
    EXPECT_EQ(folder.Read("audio2d.log"),
              "AUDIO: Could not load decoder dll: no_such_decoder.dll\r\n"
              "AUDIO: Can't find procedure address: OGG_Update\r\n"
              "AUDIO: Decoder loaded (version 1)\r\n");
    // The decoder's reports land in the same log; freed, it reports nowhere.
    const SoundFileImage junk{4, 0, const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>("junk"))};
    // The junk image cannot play, so the decoder writes a stop report into the same log. The log
    // is read after FreeDecoder, which must also null library.
    decoder.openStream(0, nullptr, &junk, 0);
    FreeDecoder(decoder);
    EXPECT_EQ(decoder.library, nullptr);
    EXPECT_NE(folder.Read("audio2d.log").find("QUILLON: music stream 0 stopped:"), std::string::npos);
}

// A pass that holds the lock a while, as a driver's mixing pass does.
struct Contended {
    DriverLock lock;
    bool initialised = true;
    std::atomic<int> passes{0};
    std::atomic<int> passesAfterEnd{0};
    bool ended = false;
};

// Each pass takes the lock and, once initialised is false, returns at once, counting itself only
// if the test has already set ended. Otherwise it holds the lock for 2 ms.
void ContendedPass(void* context) {
    auto& c = *static_cast<Contended*>(context);
    DriverLockGuard guard(c.lock);
    if (!c.initialised) {
        if (c.ended) ++c.passesAfterEnd;
        return;
    }
    ++c.passes;
    platform::SleepMs(2);
}

TEST(DriverThread, ShutdownUnderContentionEndsTheThreadWithoutDeadlock) {
    for (int round = 0; round < 5; ++round) {
        Contended c;
        DriverThread thread;
        ASSERT_TRUE(StartDriverThread(thread, ContendedPass, &c, 1));
        EXPECT_FALSE(StartDriverThread(thread, ContendedPass, &c, 1));  // one thread per driver
        // The main thread grabs and drops the lock in a tight loop until three passes have run, so
        // shutdown begins under contention.
        while (c.passes.load() < 3) {
            DriverLockGuard guard(c.lock);  // the main thread's exports want the lock too
        }
        // EndDriverThread gets the lock and the flag, and the thread must have stopped by the time
        // it returns.
        EndDriverThread(c.lock, c.initialised, thread);
        EXPECT_FALSE(thread.thread.Running());
        {
            DriverLockGuard guard(c.lock);  // released objects: the thread is gone
            c.ended = true;
        }
        EXPECT_FALSE(c.initialised);
        EndDriverThread(c.lock, c.initialised, thread);  // a second shutdown
        // The 5 ms wait gives any surviving pass time to run and be counted, and the count must
        // stay 0.
        platform::SleepMs(5);
        EXPECT_EQ(c.passesAfterEnd.load(), 0);
    }
    // Never started: shutdown still returns.
    Contended c;
    DriverThread never;
    // A thread that was never started must not block shutdown, which still clears the flag.
    EndDriverThread(c.lock, c.initialised, never);
    EXPECT_FALSE(c.initialised);
}

} // namespace
