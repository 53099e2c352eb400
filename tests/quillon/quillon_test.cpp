/*
 * Tests the Quillon decoder in two ways. First, OggReader is tested directly, with local helpers
 * for reading the theme and for signal to noise ratio. Second, the decoder is used through the
 * DecoderApi that LoadDecoder binds, streaming into a 44100 Hz loopback device. There, Render
 * calls update before every 30 ms of output, and the tests check the mixed stereo result against
 * the source theme. Problems are written to audio2d.log, one CRLF-ended line each, and the tests
 * count and match those lines. Slots 0 and 1 hold streams; the decoder answers calls on other
 * slots with 0.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "audio/common/driver_common.h"
#include "platform/sound/sound.h"
#include "quillon/ogg_reader.h"
#include "support/temp_folder.h"
#include "tools/kdata/ogg_writer.h"
#include "tools/mkdemo/theme.h"

namespace {

std::vector<uint8_t> DemoTheme() {
    // If the file cannot be opened, the stream iterators yield nothing and the result is empty,
    // which the tests assert against.
    std::ifstream in(std::string(KESTRO_DEMO_DIR) + "/data/sounds/demo/theme.ogg", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<int16_t> DecodeAll(quillon::OggReader& reader, long* lastResult = nullptr) {
    std::vector<int16_t> out;
    int16_t block[2 * 1000];
    long n;
    while ((n = reader.Read(block, 1000)) > 0) out.insert(out.end(), block, block + n * reader.Channels());
    if (lastResult) *lastResult = n;
    return out;
}

// Signal to noise ratio in dB of `got` against `want` scaled by the best gain, searching a
// small shift of `got` (a device may start a few frames late).
double SnrDb(const std::vector<double>& want, const std::vector<double>& got, int maxShift, double* scale = nullptr) {
    double best = -1e9;
    for (int shift = 0; shift <= maxShift; ++shift) {
        // n is the overlap of want with got shifted left by shift frames.
        const size_t n = std::min(want.size(), got.size() - size_t(shift));
        double wg = 0, ww = 0;
        for (size_t i = 0; i < n; ++i) wg += want[i] * got[i + size_t(shift)], ww += want[i] * want[i];
        // Least-squares gain: for example, if got is exactly 2 * want, then wg / ww = 2 and the
        // noise is zero. An all-zero want gives a gain of 0.
        const double g = ww > 0 ? wg / ww : 0;
        double signal = 0, noise = 0;
        for (size_t i = 0; i < n; ++i) {
            const double e = got[i + size_t(shift)] - g * want[i];
            signal += g * want[i] * g * want[i];
            noise += e * e;
        }
        // The noise is floored at 1e-9, so identical signals give a large finite ratio instead of
        // a division by zero.
        const double snr = 10 * std::log10(signal / std::max(noise, 1e-9));
        if (snr > best) {
            best = snr;
            // The gain is reported for the shift that scored best.
            if (scale) *scale = g;
        }
    }
    return best;
}

// With stride 2, out.data() picks the left channel of interleaved stereo and out.data() + 1 picks
// the right.
std::vector<double> ToDouble(const int16_t* samples, size_t count, size_t stride = 1) {
    std::vector<double> out;
    for (size_t i = 0; i < count; ++i) out.push_back(samples[i * stride]);
    return out;
}

// By default it reads the left channel of stereo; zero frames gives 0, because the divisor is held
// at 1.
double Rms(const int16_t* samples, size_t frames, size_t stride = 2) {
    double sum = 0;
    for (size_t i = 0; i < frames; ++i) sum += double(samples[i * stride]) * samples[i * stride];
    return std::sqrt(sum / double(std::max<size_t>(frames, 1)));
}

TEST(OggReader, DecodesTheDemoThemeWithinTheCodecsError) {
    const std::vector<uint8_t> file = DemoTheme();
    ASSERT_FALSE(file.empty()) << "the demo data tree is built before the tests";
    quillon::OggReader reader;
    ASSERT_TRUE(reader.Open(file.data(), file.size()));
    EXPECT_EQ(reader.Rate(), mkdemo::kThemeRate);
    EXPECT_EQ(reader.Channels(), 1);
    EXPECT_TRUE(reader.Complete());
    const std::vector<int16_t> source = mkdemo::DemoThemePcm();
    const std::vector<int16_t> decoded = DecodeAll(reader);
    ASSERT_EQ(decoded.size(), source.size());
    double scale = 0;
    const double snr = SnrDb(ToDouble(source.data(), source.size()), ToDouble(decoded.data(), decoded.size()), 0, &scale);
    EXPECT_GT(snr, 20.0);
    EXPECT_NEAR(scale, 1.0, 0.05);
    // Rewound, it plays the same samples again.
    ASSERT_TRUE(reader.Rewind());
    EXPECT_EQ(DecodeAll(reader), decoded);
}

TEST(OggReader, RefusesWhatIsNotPlayableAndStopsAtDamage) {
    quillon::OggReader reader;
    const uint8_t junk[] = "OggS but nothing else of a stream";
    EXPECT_FALSE(reader.Open(nullptr, 10));
    EXPECT_FALSE(reader.Open(junk, sizeof junk));
    EXPECT_FALSE(reader.IsOpen());
    int16_t block[64];
    EXPECT_EQ(reader.Read(block, 32), -1);

    const std::vector<uint8_t> file = DemoTheme();
    ASSERT_FALSE(file.empty());
    // Cut: plays up to the cut, then reports the end; the file is known to be incomplete.
    const std::vector<uint8_t> cut(file.begin(), file.begin() + long(file.size() * 6 / 10));
    ASSERT_TRUE(reader.Open(cut.data(), cut.size()));
    EXPECT_FALSE(reader.Complete());
    long last = 1;
    const size_t frames = DecodeAll(reader, &last).size();
    EXPECT_GT(frames, 44100u);
    EXPECT_LT(frames, 4u * 44100u);
    EXPECT_EQ(last, 0);
    // Damaged in the middle: the page checksum fails and the reader stops there for good.
    std::vector<uint8_t> damaged = file;
    for (size_t i = damaged.size() / 2; i < damaged.size() / 2 + 64; ++i) damaged[i] ^= 0x5A;
    ASSERT_TRUE(reader.Open(damaged.data(), damaged.size()));
    DecodeAll(reader, &last);
    EXPECT_EQ(last, -1);
    EXPECT_EQ(reader.Read(block, 32), -1);
    // Bytes after the last page: not complete either.
    std::vector<uint8_t> trailing = file;
    trailing.push_back(0);
    EXPECT_FALSE(quillon::EndsWithLastPage(trailing.data(), trailing.size()));
    EXPECT_TRUE(quillon::EndsWithLastPage(file.data(), file.size()));
}

// The decoder as a driver uses it: bound by name, playing on a loopback device.
class QuillonTest : public ::testing::Test {
protected:
    void SetUp() override {
        log_.fileName = "audio2d.log";
        // The log's file name must be set before LoadDecoder, which is handed the log.
        ASSERT_TRUE(LoadDecoder(decoder_, log_));
        device_ = platform::OpenLoopbackSoundDevice(44100);
        ASSERT_NE(device_, nullptr);
        file_ = DemoTheme();
        ASSERT_FALSE(file_.empty());
        // image_ points into file_, which lives as long as the fixture.
        image_ = {uint32_t(file_.size()), 0, file_.data()};
    }
    void TearDown() override {
        // closeStream is checked because SetUp may stop before the decoder is bound; both slots
        // are closed before the decoder is freed and the device closed.
        if (decoder_.closeStream) {
            decoder_.closeStream(0);
            decoder_.closeStream(1);
        }
        FreeDecoder(decoder_);
        platform::CloseSoundDevice(device_);
    }
    // Renders `seconds` of output with a decoder update every 30 ms of it, as mirrane does.
    std::vector<int16_t> Render(double seconds) {
        // 1323 frames is 30 ms at 44100 Hz.
        const uint32_t step = 1323;
        std::vector<int16_t> out;
        // Whole steps only, so the output can run past the request: 5.0 s is 220500 frames, which
        // takes 167 steps, or 220941 frames.
        for (uint32_t done = 0; done < uint32_t(seconds * 44100); done += step) {
            decoder_.update();
            const size_t at = out.size();
            // Two samples per frame, because the device output is stereo.
            out.resize(at + 2 * step);
            platform::RenderSoundDevice(device_, out.data() + at, step);
        }
        return out;
    }
    std::vector<std::string> LogLines() {
        std::vector<std::string> lines;
        std::string text = folder_.Read("audio2d.log");
        // Splits the text on CRLF; a last line without CRLF would be dropped.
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
    decoder_.openStream(1, device_, &image_, 0);
    // Gain is in hundredths of a decibel, so 0 plays at full level.
    decoder_.setGain(1, 0);
    decoder_.play(1);
    const std::vector<int16_t> out = Render(5.0);
    const std::vector<int16_t> source = mkdemo::DemoThemePcm();
    // Both channels carry the mono music, matching the source over the first 3 seconds.
    double scale = 0;
    const std::vector<double> want = ToDouble(source.data(), 3 * 44100);
    // Up to 64 frames of shift allow for the device starting late; this call checks the left
    // channel.
    EXPECT_GT(SnrDb(want, ToDouble(out.data(), out.size() / 2, 2), 64, &scale), 20.0);
    EXPECT_GT(scale, 0.5);
    EXPECT_GT(SnrDb(want, ToDouble(out.data() + 1, out.size() / 2, 2), 64), 20.0);
    // After four seconds the tune begins again.
    const std::vector<double> again = ToDouble(source.data(), 44100 / 2);
    // The comparison starts at frame 4 * 44100 of the output and covers the first half second of
    // the source.
    EXPECT_GT(SnrDb(again, ToDouble(out.data() + 2 * 4 * 44100, 44100, 2), 64), 20.0);
    EXPECT_TRUE(LogLines().empty() || LogLines().size() == 1);  // only "Decoder loaded"
}

// -600 is -6 dB, an amplitude ratio of 10^(-6/20) = 10^-0.3, about 0.501, which is the value the
// RMS ratio is held to.
TEST_F(QuillonTest, GainIsAppliedInHundredthsOfDecibel) {
    decoder_.openStream(0, device_, &image_, 0);
    decoder_.setGain(0, 0);
    decoder_.play(0);
    const std::vector<int16_t> loud = Render(0.9);
    // Reopening slot 0 starts the theme again, so both renders cover the same stretch of music.
    decoder_.openStream(0, device_, &image_, 0);
    decoder_.setGain(0, -600);
    decoder_.play(0);
    const std::vector<int16_t> quiet = Render(0.9);
    EXPECT_NEAR(Rms(quiet.data(), quiet.size() / 2) / Rms(loud.data(), loud.size() / 2), std::pow(10.0, -0.3), 0.02);
    // -10000 is -100 dB; the first 0.1 s lets the gain glide down before silence is measured.
    decoder_.setGain(0, -10000);
    Render(0.1);
    const std::vector<int16_t> silent = Render(0.3);
    EXPECT_LT(Rms(silent.data(), silent.size() / 2), 2.0);
}

TEST_F(QuillonTest, CutOrDamagedMusicStopsWithOneLogLine) {
    // Keeps three quarters of the file.
    const std::vector<uint8_t> cut(file_.begin(), file_.begin() + long(file_.size() * 3 / 4));
    SoundFileImage cutImage{uint32_t(cut.size()), 0, const_cast<uint8_t*>(cut.data())};
    decoder_.openStream(0, device_, &cutImage, 0);
    decoder_.play(0);
    const std::vector<int16_t> out = Render(6.0);
    EXPECT_GT(Rms(out.data(), 44100), 100.0);                       // it played
    // Half a second from 5 s on must be near silent, once the cut data has run out.
    EXPECT_LT(Rms(out.data() + 2 * 5 * 44100, 44100 / 2), 2.0);     // then stopped
    std::vector<std::string> lines = LogLines();
    // The first line is the load message, so exactly one stop line is expected.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "QUILLON: music stream 0 stopped: the data ends before the stream does");
    // Damaged data, then a file that is no stream at all, on the other slot.
    std::vector<uint8_t> damaged = file_;
    // The damage lies at three fifths of the file, which 3 s of playing reaches.
    for (size_t i = damaged.size() * 3 / 5; i < damaged.size() * 3 / 5 + 64; ++i) damaged[i] ^= 0x5A;
    SoundFileImage damagedImage{uint32_t(damaged.size()), 0, damaged.data()};
    decoder_.openStream(1, device_, &damagedImage, 0);
    decoder_.play(1);
    Render(3.0);
    const uint8_t text[] = "not music";
    SoundFileImage textImage{sizeof text, 0, const_cast<uint8_t*>(text)};
    // Opening slot 1 again replaces the damaged stream with one that cannot be opened at all.
    decoder_.openStream(1, device_, &textImage, 0);
    decoder_.play(1);
    Render(0.5);
    lines = LogLines();
    // On failure, the whole log is printed.
    ASSERT_EQ(lines.size(), 4u) << folder_.Read("audio2d.log");
    EXPECT_EQ(lines[2], "QUILLON: music stream 1 stopped: damaged data");
    EXPECT_EQ(lines[3], "QUILLON: music stream 1 stopped: not an Ogg Vorbis stream of one or two channels");
}

TEST_F(QuillonTest, ToleratesEveryOrderAndSlotTheDriversProduce) {
    // Slots outside 0 and 1 are ignored, and every call on them returns 0.
    for (int32_t slot : {-1, 2, 1000}) {
        EXPECT_EQ(decoder_.openStream(slot, device_, &image_, 0), 0);
        EXPECT_EQ(decoder_.play(slot), 0);
        EXPECT_EQ(decoder_.setGain(slot, 0), 0);
        EXPECT_EQ(decoder_.closeStream(slot), 0);
    }
    decoder_.closeStream(0);  // never opened
    decoder_.closeStream(0);
    decoder_.play(0);
    // A null image opens a stream that stays silent.
    decoder_.openStream(0, device_, nullptr, 0);  // silence
    decoder_.setGain(0, 0);
    decoder_.play(0);
    decoder_.openStream(1, nullptr, &image_, 0);  // no device: silent running
    decoder_.play(1);
    // 50 is +0.5 dB, which is held at 0 dB.
    decoder_.setGain(1, 50);  // above 0 dB is held at 0 dB
    decoder_.update();
    const std::vector<int16_t> out = Render(0.3);
    // Neither stream reaches the device, so the output must stay near silent.
    EXPECT_LT(Rms(out.data(), out.size() / 2), 2.0);
    // The device goes away under an open stream: the stream stays silent until closed.
    decoder_.openStream(0, device_, &image_, 0);
    decoder_.play(0);
    platform::CloseSoundDevice(device_);
    // Nulled so that TearDown does not close the device a second time.
    device_ = nullptr;
    decoder_.update();
    decoder_.setGain(0, -100);
    decoder_.closeStream(0);
}

} // namespace
