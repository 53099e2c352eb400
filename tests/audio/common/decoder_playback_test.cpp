/*
 * Exercises the bound decoder end to end. Each test opens streams on slots 0 and 1 from an
 * in-memory demo theme, plays them into a 44100 Hz loopback device, and renders the output while
 * calling the decoder's update. Rendered audio is compared with the source PCM by signal-to-noise
 * ratio and RMS. The driver log file is read back line by line to check what the decoder reported.
 * SetUp loads the decoder and opens the device; TearDown closes both slots, frees the decoder and
 * closes the device.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "audio/common/driver_common.h"
#include "platform/platform.h"
#include "support/signal_compare.h"
#include "support/temp_folder.h"
#include "tools/mkdemo/theme.h"

namespace {

// The decoder as a driver uses it: bound by name, playing on a loopback device.
class QuillonTest : public ::testing::Test {
protected:
    // The log name is set before LoadDecoder so the load message and the decoder's own reports go
    // to audio2d.log in the temporary folder.
    void SetUp() override {
        log_.fileName = "audio2d.log";
        ASSERT_TRUE(LoadDecoder(decoder_, log_));
        device_ = platform::OpenLoopbackSoundDevice(44100);
        ASSERT_NE(device_, nullptr);
        file_ = test::ReadDemoFile("data/sounds/demo/theme.ogg");
        ASSERT_FALSE(file_.empty());
        // image_ points into file_, so file_ must not be resized or freed while a stream may read
        // it.
        image_ = {uint32_t(file_.size()), 0, file_.data()};
    }
    void TearDown() override {
        // closeStream is null when loading failed, so slots are closed only for a bound decoder.
        // Both slots are closed whether or not the test opened them.
        if (decoder_.closeStream) {
            decoder_.closeStream(0);
            decoder_.closeStream(1);
        }
        FreeDecoder(decoder_);
        platform::CloseSoundDevice(device_);
    }
    // Renders `seconds` of output with a decoder update every 30 ms of it, as mirrane does.
    std::vector<int16_t> Render(double seconds) {
        // 1323 frames is 30 ms at 44100 Hz. out grows by two samples per frame, left and right
        // interleaved, and the length rounds up to whole steps: 5.0 s gives 167 steps, or 220941
        // frames.
        const uint32_t step = 1323;
        std::vector<int16_t> out;
        for (uint32_t done = 0; done < uint32_t(seconds * 44100); done += step) {
            decoder_.update();
            const size_t at = out.size();
            out.resize(at + 2 * step);
            platform::RenderSoundDevice(device_, out.data() + at, step);
        }
        return out;
    }
    std::vector<std::string> LogLines() {
        std::vector<std::string> lines;
        std::string text = folder_.Read("audio2d.log");
        // Lines are split on CRLF only, and any text after the last CRLF is dropped. Each erase
        // moves the remaining text to the front before the next find.
        for (size_t at; (at = text.find("\r\n")) != std::string::npos; text.erase(0, at + 2)) lines.push_back(text.substr(0, at));
        return lines;
    }

    test::TempFolder folder_;
    DriverLog log_;
    DecoderApi decoder_;
    platform::SoundDevice* device_ = nullptr;
    std::vector<uint8_t> file_;
    SoundFileImage image_;
};

TEST_F(QuillonTest, PlaysTheThemeIntoTheDeviceAndStartsItAgainAtTheEnd) {
    // Slot 1 plays at gain 0, which is 0 dB, so the output should match the source at full scale.
    decoder_.openStream(1, device_, &image_, 0);
    decoder_.setGain(1, 0);
    decoder_.play(1);
    const std::vector<int16_t> out = Render(5.0);
    const std::vector<int16_t> source = mkdemo::DemoThemePcm();
    // Both channels carry the mono music, matching the source over the first 3 seconds.
    double scale = 0;
    const std::vector<double> want = test::Samples(source.data(), 3 * 44100);
    // Even samples are the left channel and odd samples the right; both must track the first three
    // seconds of the source.
    EXPECT_GT(test::SnrDb(want, test::Samples(out.data(), out.size() / 2, 2), 64, &scale), 20.0);
    EXPECT_GT(scale, 0.5);
    EXPECT_GT(test::SnrDb(want, test::Samples(out.data() + 1, out.size() / 2, 2), 64), 20.0);
    // After four seconds the tune begins again.
    const std::vector<double> again = test::Samples(source.data(), 44100 / 2);
    // 2 * 4 * 44100 skips four seconds of stereo frames, and the half second from there must match
    // the start of the source.
    EXPECT_GT(test::SnrDb(again, test::Samples(out.data() + 2 * 4 * 44100, 44100, 2), 64), 20.0);
    EXPECT_TRUE(LogLines().empty() || LogLines().size() == 1);  // only "Decoder loaded"
}

TEST_F(QuillonTest, GainIsAppliedInHundredthsOfDecibel) {
    decoder_.openStream(0, device_, &image_, 0);
    decoder_.setGain(0, 0);
    decoder_.play(0);
    const std::vector<int16_t> loud = Render(0.9);
    decoder_.openStream(0, device_, &image_, 0);
    decoder_.setGain(0, -600);
    decoder_.play(0);
    const std::vector<int16_t> quiet = Render(0.9);
    // -600 hundredths of a decibel is -6 dB, an amplitude ratio of 10^(-600/2000) = 10^-0.3 ≈
    // 0.501, checked to within 0.02.
    EXPECT_NEAR(test::Rms(quiet.data(), quiet.size() / 2) / test::Rms(loud.data(), loud.size() / 2), std::pow(10.0, -0.3), 0.02);
    decoder_.setGain(0, -10000);
    // The first 0.1 s after the gain change is rendered unchecked; only the following 0.3 s must
    // be near silent.
    Render(0.1);
    const std::vector<int16_t> silent = Render(0.3);
    EXPECT_LT(test::Rms(silent.data(), silent.size() / 2), 2.0);
}

TEST_F(QuillonTest, CutOrDamagedMusicStopsWithOneLogLine) {
    // Keeps only the first three quarters of the file, so the stream runs out of data before its
    // end.
    const std::vector<uint8_t> cut(file_.begin(), file_.begin() + long(file_.size() * 3 / 4));
    SoundFileImage cutImage{uint32_t(cut.size()), 0, const_cast<uint8_t*>(cut.data())};
    decoder_.openStream(0, device_, &cutImage, 0);
    decoder_.play(0);
    const std::vector<int16_t> out = Render(6.0);
    EXPECT_GT(test::Rms(out.data(), 44100), 100.0);                       // it played
    // 2 * 5 * 44100 starts the check five seconds in, after the cut data has run out.
    EXPECT_LT(test::Rms(out.data() + 2 * 5 * 44100, 44100 / 2), 2.0);     // then stopped
    std::vector<std::string> lines = LogLines();
    // The first line is the load message, and the cut stream adds exactly one more.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "QUILLON: music stream 0 stopped: the data ends before the stream does");
    // Damaged data, then a file that is no stream at all, on the other slot.
    std::vector<uint8_t> damaged = file_;
    // XORs 64 bytes with 0x5A starting three fifths into the file, leaving the start intact.
    for (size_t i = damaged.size() * 3 / 5; i < damaged.size() * 3 / 5 + 64; ++i) damaged[i] ^= 0x5A;
    SoundFileImage damagedImage{uint32_t(damaged.size()), 0, damaged.data()};
    decoder_.openStream(1, device_, &damagedImage, 0);
    decoder_.play(1);
    Render(3.0);
    const uint8_t text[] = "not music";
    // sizeof text counts the terminating zero, so this image is ten bytes long.
    SoundFileImage textImage{sizeof text, 0, const_cast<uint8_t*>(text)};
    decoder_.openStream(1, device_, &textImage, 0);
    decoder_.play(1);
    Render(0.5);
    lines = LogLines();
    // Each failure adds exactly one line, and the whole log is printed if the count is wrong.
    ASSERT_EQ(lines.size(), 4u) << folder_.Read("audio2d.log");
    EXPECT_EQ(lines[2], "QUILLON: music stream 1 stopped: damaged data");
    EXPECT_EQ(lines[3], "QUILLON: music stream 1 stopped: not an Ogg Vorbis stream of one or two channels");
}

TEST_F(QuillonTest, ToleratesEveryOrderAndSlotTheDriversProduce) {
    // Slots other than 0 and 1 are refused: each call returns 0.
    for (int32_t slot : {-1, 2, 1000}) {
        EXPECT_EQ(decoder_.openStream(slot, device_, &image_, 0), 0);
        EXPECT_EQ(decoder_.play(slot), 0);
        EXPECT_EQ(decoder_.setGain(slot, 0), 0);
        EXPECT_EQ(decoder_.closeStream(slot), 0);
    }
    // Closing and playing a slot that was never opened must be harmless, even when repeated.
    decoder_.closeStream(0);  // never opened
    decoder_.closeStream(0);
    decoder_.play(0);
    decoder_.openStream(0, device_, nullptr, 0);  // silence
    decoder_.setGain(0, 0);
    decoder_.play(0);
    decoder_.openStream(1, nullptr, &image_, 0);  // no device: silent running
    decoder_.play(1);
    decoder_.setGain(1, 50);  // above 0 dB is held at 0 dB
    decoder_.update();
    const std::vector<int16_t> out = Render(0.3);
    // Neither stream reaches the device, since slot 0 has no data and slot 1 no device, so the
    // loopback output stays near silent.
    EXPECT_LT(test::Rms(out.data(), out.size() / 2), 2.0);
    // The device goes away under an open stream: the stream stays silent until closed.
    decoder_.openStream(0, device_, &image_, 0);
    decoder_.play(0);
    // device_ is cleared after closing, so TearDown is handed null instead of the closed device.
    // The update, setGain and closeStream that follow must cope with a stream whose device is
    // gone.
    platform::CloseSoundDevice(device_);
    device_ = nullptr;
    decoder_.update();
    decoder_.setGain(0, -100);
    decoder_.closeStream(0);
}

} // namespace
