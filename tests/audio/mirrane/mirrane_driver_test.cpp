#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "audio/driver.h"
#include "platform/platform.h"
#include "support/signal_compare.h"
#include "support/temp_folder.h"
#include "tools/kdata/ogg_writer.h"

namespace {

using UseLoopbackFn = void (*)(uint32_t rate);
using RenderFn = bool (*)(int16_t* out, uint32_t frames);

constexpr uint32_t kRate = 44100;
constexpr double kPi = 3.14159265358979323846;
// The device's output dither: about half a step of noise where nothing plays.
constexpr double kSilence = 2.0;

// The driver library itself, started on a loopback device that the test renders; each
// rendered 30 ms run one driver pass, so what is heard does not depend on timing.
class MirraneDriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The driver's log lands in a folder of the test's own.
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(folder_.path());
        library_ = platform::LoadLibrary("mirrane.dll");
        ASSERT_NE(library_, nullptr) << platform::LibraryError();
        auto find = [&](const char* name) { return platform::FindSymbol(library_, name); };
        useLoopback_ = reinterpret_cast<UseLoopbackFn>(find("Mirrane_UseLoopback"));
        render_ = reinterpret_cast<RenderFn>(find("Mirrane_Render"));
        init_ = reinterpret_cast<AudioInitSystemFn>(find("Audio_InitSystem"));
        shutdown_ = reinterpret_cast<AudioShutdownFn>(find("Audio_Shutdown"));
        camera_ = reinterpret_cast<AudioSetCameraPosFn>(find("Audio_SetCameraPos"));
        addVoice_ = reinterpret_cast<AddVoice3dvFn>(find("AddVoice3dv"));
        channels_ = reinterpret_cast<AudioGetFreeChannelsFn>(find("Audio_GetFreeChannels"));
        version_ = reinterpret_cast<AudioGetVersionFn>(find("Audio_GetVersion"));
        stop_ = reinterpret_cast<AudioStopFn>(find("Audio_Stop"));
        restore_ = reinterpret_cast<AudioRestoreFn>(find("Audio_Restore"));
        ASSERT_TRUE(useLoopback_ && render_ && init_ && shutdown_ && camera_ && addVoice_ && channels_ && version_ && stop_ &&
                    restore_);
        EXPECT_EQ(version_(), 11);  // also before the start
        useLoopback_(kRate);
        ASSERT_EQ(init_(nullptr, 0, nullptr), 1);
        camera_(100.0f, 0.0f, 0.0f, 0.0f, 0.0f, 10240.0f, 255);
    }
    void TearDown() override {
        if (shutdown_) shutdown_();
        if (useLoopback_) useLoopback_(0);
        platform::FreeLibrary(library_);
        std::filesystem::current_path(previous_);
    }
    std::vector<int16_t> Listen(uint32_t frames) {
        std::vector<int16_t> out(size_t(frames) * 2);
        EXPECT_TRUE(render_(out.data(), frames));
        return out;
    }
    // Plays `sample` at (x, 0, z) and returns one second heard after the output's latency.
    std::vector<int16_t> Hear(Sample& sample, float x, float z, int32_t volume = 255) {
        addVoice_(&sample, x, 0.0f, z, volume, 0, 0, 0.0f, 0.0f, 0);
        Listen(16384);
        return Listen(kRate / 2);
    }

    test::TempFolder folder_;
    std::filesystem::path previous_;
    void* library_ = nullptr;
    UseLoopbackFn useLoopback_ = nullptr;
    RenderFn render_ = nullptr;
    AudioInitSystemFn init_ = nullptr;
    AudioShutdownFn shutdown_ = nullptr;
    AudioSetCameraPosFn camera_ = nullptr;
    AddVoice3dvFn addVoice_ = nullptr;
    AudioGetFreeChannelsFn channels_ = nullptr;
    AudioGetVersionFn version_ = nullptr;
    AudioStopFn stop_ = nullptr;
    AudioRestoreFn restore_ = nullptr;
};

// Two seconds of a sine of `hz` at `rate`, amplitude 16000.
struct Tone {
    std::vector<int16_t> pcm;
    Sample sample;
    Tone(double hz, uint32_t rate) : pcm(size_t(rate) * 2) {
        for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = int16_t(std::lround(16000.0 * std::sin(2 * kPi * hz * double(i) / rate)));
        sample.size = uint32_t(pcm.size() * 2);
        sample.loopEnd = int32_t(sample.size);
        sample.playLength = sample.loopEnd;
        sample.data = pcm.data();
        sample.sampleRate = rate;
    }
};

double Db(double ratio) { return 20.0 * std::log10(ratio); }

// Frequency of the left channel by its rising zero crossings.
double Frequency(const std::vector<int16_t>& heard) {
    int crossings = 0;
    for (size_t f = 1; f < heard.size() / 2; ++f) crossings += heard[(f - 1) * 2] < 0 && heard[f * 2] >= 0;
    return crossings * double(kRate) / double(heard.size() / 2);
}

TEST_F(MirraneDriverTest, AVoiceAtTheListenerPlaysAtItsLevelAndPitch) {
    Tone tone(440.0, 44100);
    const std::vector<int16_t> heard = Hear(tone.sample, 100.0f, 0.0f);
    // Gain 0.7 of full volume on each side: 35700 / 65536.
    const double want = 16000.0 / std::sqrt(2.0) * 35700.0 / 65536.0;
    EXPECT_NEAR(Db(test::Rms(heard.data(), kRate / 2) / want), 0.0, 1.0);
    EXPECT_NEAR(Db(test::Rms(heard.data() + 1, kRate / 2) / want), 0.0, 1.0);
    EXPECT_NEAR(Frequency(heard), 440.0, 4.0);
    EXPECT_EQ(channels_(), 1);
}

// The start-up log names each step the platform has: the device with its mixing context,
// the format a loopback device renders in, and the looping output stream.
TEST_F(MirraneDriverTest, TheStartUpLogsItsSteps) {
    const std::string log = folder_.Read("audio2d.log");
    size_t at = 0;
    for (const char* line : {"==Init Direct Sound==", "DirectSoundCreate: Ok", "CreateSoundBuffer: Ok (Primary)",
                             "SetFormat        : Ok", "CreateSoundBuffer: Ok (Secondary)",
                             "CreateSoundBuffer8: Ok (Secondary)", "Play : Ok", "AUDIO: Direct Sound activated."}) {
        at = log.find(std::string(line) + "\r\n", at);
        ASSERT_NE(at, std::string::npos) << line << "\n" << log;
    }
}

// A script may pass any volume: outside 0..255 it plays as the nearest end, as the hardware
// 3D driver plays it, never inverted or louder than 255.
TEST_F(MirraneDriverTest, VolumesOutsideTheRangeAreHeldToIt) {
    Tone tone(440.0, 44100);
    struct Case {
        int32_t volume;
        double ratio;  // of the level at 255
    };
    double full = 0;
    for (const Case& c : {Case{255, 1.0}, Case{1000, 1.0}, Case{128, 0.5}, Case{-200, 0.0}, Case{0, 0.0}}) {
        stop_();
        const std::vector<int16_t> heard = Hear(tone.sample, 100.0f, 0.0f, c.volume);
        const double level = test::Rms(heard.data(), kRate / 2);
        if (c.volume == 255) full = level;
        ASSERT_GT(full, 1000.0);
        if (c.ratio == 0.0)
            EXPECT_LT(level, kSilence) << c.volume;
        else
            EXPECT_NEAR(level / full, c.ratio, 0.02) << c.volume;
    }
}

TEST_F(MirraneDriverTest, AVoiceToTheRightIsLouderOnTheRight) {
    Tone tone(440.0, 44100);
    const std::vector<int16_t> heard = Hear(tone.sample, 1124.0f, 0.0f);
    const double left = test::Rms(heard.data(), kRate / 2), right = test::Rms(heard.data() + 1, kRate / 2);
    EXPECT_NEAR(Db(right / left), 20.0, 1.0);  // gains 1.0 and 0.1 of the distance gain
    EXPECT_NEAR(Db(right / (16000.0 / std::sqrt(2.0) * 25500.0 / 65536.0)), 0.0, 1.0);
}

TEST_F(MirraneDriverTest, AVoiceOutOfRangeIsSilent) {
    Tone tone(440.0, 44100);
    const std::vector<int16_t> heard = Hear(tone.sample, 100.0f, 12000.0f);
    EXPECT_LT(test::Rms(heard.data(), kRate / 2), kSilence);
    EXPECT_LT(test::Rms(heard.data() + 1, kRate / 2), kSilence);
    EXPECT_EQ(channels_(), 1);  // it plays on, unheard
}

TEST_F(MirraneDriverTest, HalfRateVoicesKeepTheirPitchAndOtherRatesAreSilent) {
    Tone half(440.0, 22050);
    const std::vector<int16_t> heard = Hear(half.sample, 0.0f, 0.0f);
    EXPECT_NEAR(Frequency(heard), 440.0, 4.0);
    const double want = 16000.0 / std::sqrt(2.0) * 45900.0 / 65536.0;
    EXPECT_NEAR(Db(test::Rms(heard.data(), kRate / 2) / want), 0.0, 1.0);

    shutdown_();
    ASSERT_EQ(init_(nullptr, 0, nullptr), 1);
    Tone other(440.0, 32000);
    const std::vector<int16_t> silent = Hear(other.sample, 0.0f, 0.0f);
    EXPECT_LT(test::Rms(silent.data(), kRate / 2), kSilence);
    EXPECT_EQ(channels_(), 1);
}

TEST_F(MirraneDriverTest, StopSilencesAndTheOutputComesBack) {
    Tone tone(440.0, 44100);
    Hear(tone.sample, 0.0f, 0.0f);
    stop_();
    EXPECT_EQ(channels_(), 0);
    std::vector<int16_t> heard = Listen(kRate);
    EXPECT_LT(test::Rms(heard.data() + 2 * 16384, kRate - 16384), kSilence);
    // The restarted output plays what comes next, also after a restore.
    EXPECT_EQ(restore_(), 0);
    heard = Hear(tone.sample, 0.0f, 0.0f);
    EXPECT_GT(test::Rms(heard.data(), kRate / 2), 1000.0);

    // Shut down, the driver ignores voices and renders nothing, also when shut down twice.
    shutdown_();
    shutdown_();
    addVoice_(&tone.sample, 0.0f, 0.0f, 0.0f, 255, 0, 0, 0.0f, 0.0f, 0);
    EXPECT_EQ(channels_(), 0);
    int16_t frame[2];
    EXPECT_FALSE(render_(frame, 1));
}

// Amplitude of the `hz` component of the left channel, over a window of whole periods.
double Amplitude(const int16_t* frames, size_t count, double hz) {
    double re = 0, im = 0;
    for (size_t f = 0; f < count; ++f) {
        const double phase = 2 * kPi * hz * double(f) / kRate;
        re += frames[f * 2] * std::cos(phase);
        im += frames[f * 2] * std::sin(phase);
    }
    return 2.0 * std::hypot(re, im) / double(count);
}

// Music as the engine hands it over: a whole Ogg Vorbis file of a tone.
struct Music {
    std::vector<uint8_t> file;
    SoundFileImage image;
    explicit Music(double hz) {
        kdata::OggFileDesc desc;
        desc.samples.resize(kRate * 3);
        for (size_t i = 0; i < desc.samples.size(); ++i)
            desc.samples[i] = int16_t(std::lround(12000.0 * std::sin(2 * kPi * hz * double(i) / kRate)));
        desc.quality = 0.5f;
        file = kdata::OggVorbisFile(desc);
        image = {uint32_t(file.size()), 0, file.data()};
    }
};

TEST_F(MirraneDriverTest, NewMusicCrossfadesWithTheOld) {
    auto setMusic = reinterpret_cast<AudioSetMusicFn>(platform::FindSymbol(library_, "Audio_SetMusic"));
    ASSERT_NE(setMusic, nullptr);
    const Music first(500.0), second(1200.0);
    ASSERT_FALSE(first.file.empty());
    setMusic(&first.image, 255);
    Listen(kRate * 5 / 2);  // 83 passes: well past the 64 of a fade
    // Windows of 0.1 s hold whole periods of both tones, so each measure ignores the other.
    constexpr size_t kWindow = kRate / 10;
    const std::vector<int16_t> before = Listen(kWindow);
    const double full = Amplitude(before.data(), kWindow, 500.0);
    ASSERT_GT(full, 1000.0);
    EXPECT_LT(Amplitude(before.data(), kWindow, 1200.0), full / 100);

    setMusic(&second.image, 255);
    std::vector<double> outgoing, incoming;
    for (int w = 0; w < 25; ++w) {
        const std::vector<int16_t> heard = Listen(kWindow);
        outgoing.push_back(Amplitude(heard.data(), kWindow, 500.0));
        incoming.push_back(Amplitude(heard.data(), kWindow, 1200.0));
    }
    for (size_t w = 1; w < outgoing.size(); ++w) {
        EXPECT_LE(outgoing[w], outgoing[w - 1] + full * 0.02) << w;
        EXPECT_GE(incoming[w], incoming[w - 1] - full * 0.02) << w;
    }
    // Part way both are heard; at the end only the new music, at the level the old one had.
    EXPECT_GT(outgoing[8], full * 0.05);
    EXPECT_GT(incoming[8], full * 0.05);
    EXPECT_LT(outgoing[8], full * 0.95);
    EXPECT_LT(incoming[8], full * 0.95);
    EXPECT_LT(outgoing.back(), full / 100);
    EXPECT_NEAR(Db(incoming.back() / full), 0.0, 1.0);
}

// A capture named before the start (and no loopback chosen by the caller): the driver plays
// nothing but renders its output itself, in step with the clock, into that WAV file; a new
// name starts a new file at once, and both files are whole after the shutdown.
TEST(MirraneCapture, TheMixGoesIntoWavFilesInStepWithTheClock) {
    using CaptureFn = void (*)(const char* fileName);
    using Clock = std::chrono::steady_clock;
    test::TempFolder folder;
    void* library = platform::LoadLibrary("mirrane.dll");
    ASSERT_NE(library, nullptr) << platform::LibraryError();
    auto find = [&](const char* name) { return platform::FindSymbol(library, name); };
    auto capture = reinterpret_cast<CaptureFn>(find("Mirrane_Capture"));
    auto init = reinterpret_cast<AudioInitSystemFn>(find("Audio_InitSystem"));
    auto shutdown = reinterpret_cast<AudioShutdownFn>(find("Audio_Shutdown"));
    auto camera = reinterpret_cast<AudioSetCameraPosFn>(find("Audio_SetCameraPos"));
    auto addVoice = reinterpret_cast<AddVoice3dvFn>(find("AddVoice3dv"));
    ASSERT_TRUE(capture && init && shutdown && camera && addVoice);

    const std::string first = folder.path() + "/first.wav", second = folder.path() + "/second.wav";
    capture(first.c_str());
    const Clock::time_point start = Clock::now();
    ASSERT_EQ(init(nullptr, 0, nullptr), 1);
    camera(100.0f, 0.0f, 0.0f, 0.0f, 0.0f, 10240.0f, 255);
    Tone tone(440.0, 44100);  // two seconds, to the right
    addVoice(&tone.sample, 1124.0f, 0.0f, 0.0f, 255, 0, 0, 0.0f, 0.0f, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    capture(second.c_str());
    const double firstSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    shutdown();
    capture(nullptr);
    platform::FreeLibrary(library);

    const std::vector<int16_t> a = test::ReadStereoWav(first), b = test::ReadStereoWav(second);
    const size_t aFrames = a.size() / 2, bFrames = b.size() / 2;
    // The clock's share, give or take the 30 ms passes and a busy machine.
    EXPECT_LE(double(aFrames), (firstSeconds + 0.05) * kRate);
    EXPECT_GE(double(aFrames), 0.3 * kRate);
    ASSERT_GE(bFrames, size_t(kRate / 10));
    // The tone, once through the output's four blocks, on the right at its level (gains 1.0
    // and 0.1 of 25500 / 65536), and on into the second file.
    constexpr size_t kLatency = 4 * 2048 + 1323;
    ASSERT_GT(aFrames, kLatency + kRate / 20);
    const double want = 16000.0 / std::sqrt(2.0) * 25500.0 / 65536.0;
    const size_t heard = aFrames - kLatency;
    EXPECT_NEAR(Db(test::Rms(a.data() + 2 * kLatency + 1, heard) / want), 0.0, 1.0);
    EXPECT_NEAR(Db(test::Rms(a.data() + 2 * kLatency, heard) / want), -20.0, 1.0);
    EXPECT_NEAR(Db(test::Rms(b.data() + 1, bFrames) / want), 0.0, 1.0);
    EXPECT_NEAR(Db(test::Rms(b.data(), bFrames) / want), -20.0, 1.0);
}

} // namespace
