#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/driver.h"
#include "platform/platform.h"
#include "support/signal_compare.h"
#include "support/temp_folder.h"

namespace {

constexpr uint32_t kRate = 44100;

// The driver library loaded by name, as the engine does, on a loopback device that the test
// renders; its log lands in a folder of the test's own.
class BrisolaTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(folder_.path());
        library_ = platform::LoadLibrary("brisola.dll");
        ASSERT_NE(library_, nullptr) << platform::LibraryError();
        Bind(init_, "Audio_InitSystem");
        Bind(shutdown_, "Audio_Shutdown");
        Bind(stop_, "Audio_Stop");
        Bind(addVoice_, "AddVoice3dv");
        Bind(stopVoice_, "StopVoice");
        Bind(camera_, "Audio_SetCameraPos");
        Bind(environment_, "Audio_SetEnvironment");
        Bind(extData_, "Audio_SetExtData");
        Bind(freeChannels_, "Audio_GetFreeChannels");
        Bind(version_, "Audio_GetVersion");
        Bind(useTestDevice_, "Brisola_UseTestDevice");
        Bind(render_, "Brisola_Render");
    }
    void TearDown() override {
        if (shutdown_) shutdown_();
        if (useTestDevice_) useTestDevice_(0, -1);
        platform::FreeLibrary(library_);
        std::filesystem::current_path(previous_);
    }
    template <typename Fn>
    void Bind(Fn& fn, const char* name) {
        fn = reinterpret_cast<Fn>(platform::FindSymbol(library_, name));
        ASSERT_NE(fn, nullptr) << name;
    }
    // Starts the driver on a loopback device; false where the system's OpenAL cannot loop back.
    bool Start(int32_t freeBuffers = -1) {
        useTestDevice_(kRate, freeBuffers);
        return init_(nullptr, 1, nullptr) != 0;
    }
    // The listener at the origin looking down -z (yaw 0, pitch 0), everything heard.
    void Camera(float hearing = 4000.0f) { camera_(0, 0, 0, 0, 0, hearing, 255); }
    std::vector<int16_t> Listen(double seconds) {
        std::vector<int16_t> out(size_t(seconds * kRate) * 2);
        EXPECT_TRUE(render_(out.data(), uint32_t(out.size() / 2)));
        return out;
    }
    std::string Log() const { return folder_.Read("audio3d.log"); }

    test::TempFolder folder_;
    std::filesystem::path previous_;
    void* library_ = nullptr;
    AudioInitSystemFn init_ = nullptr;
    AudioShutdownFn shutdown_ = nullptr;
    AudioStopFn stop_ = nullptr;
    AddVoice3dvFn addVoice_ = nullptr;
    StopVoiceFn stopVoice_ = nullptr;
    AudioSetCameraPosFn camera_ = nullptr;
    AudioSetEnvironmentFn environment_ = nullptr;
    AudioSetExtDataFn extData_ = nullptr;
    AudioGetFreeChannelsFn freeChannels_ = nullptr;
    AudioGetVersionFn version_ = nullptr;
    void (*useTestDevice_)(uint32_t, int32_t) = nullptr;
    bool (*render_)(int16_t*, uint32_t) = nullptr;
};

// A mono 16-bit sound held by the test, as the engine's sample records hold theirs.
struct TestSound {
    std::vector<int16_t> pcm;
    Sample sample;
    TestSound(std::vector<int16_t> samples, int32_t loopStart = 0) : pcm(std::move(samples)) {
        sample.size = uint32_t(pcm.size() * 2);
        sample.loopStart = loopStart;
        sample.loopEnd = int32_t(sample.size);
        sample.playLength = sample.loopEnd - loopStart;
        sample.data = pcm.data();
        sample.sampleRate = kRate;
    }
};

TestSound Sine(double seconds, double hz = 440.0, double amplitude = 12000.0) {
    std::vector<int16_t> pcm(size_t(seconds * kRate));
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = int16_t(amplitude * std::sin(2 * M_PI * hz * double(i) / kRate));
    return TestSound(pcm);
}

TestSound Noise(double seconds, double amplitude = 12000.0) {
    std::vector<int16_t> pcm(size_t(seconds * kRate));
    uint32_t state = 12345;
    for (int16_t& s : pcm) {
        state = state * 1664525u + 1013904223u;
        s = int16_t((double(state >> 8) / double(1 << 24) * 2 - 1) * amplitude);
    }
    return TestSound(pcm);
}

// Energy above roughly 4 kHz of one channel: the signal through a first difference, which
// passes high frequencies and cuts low ones.
double HighBand(const std::vector<int16_t>& out, int channel) {
    double sum = 0;
    for (size_t i = 2 + size_t(channel); i < out.size(); i += 2) {
        const double d = double(out[i]) - double(out[i - 2]);
        sum += d * d;
    }
    return std::sqrt(sum / double(out.size() / 2));
}

TEST_F(BrisolaTest, StartsOnlyWithEnoughBuffersAndLogsItsStart) {
    EXPECT_EQ(version_(), 11);
    EXPECT_FALSE(Start(30));
    EXPECT_NE(Log().find("brisola Init Failed\r\n"), std::string::npos) << Log();
    shutdown_();
    ASSERT_TRUE(Start(31)) << Log();
    const std::string log = Log();
    EXPECT_NE(log.find("Max Channels 30 (will use 31) \r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Create audio thread...ok\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("InitAudioSystem ok"), std::string::npos) << log;
    // The device's capabilities, each on a line of its own in the order of the record.
    const char* lines[] = {"dwFreeHw3DAllBuffers 31",  "dwFreeHw3DStaticBuffers 31", "dwFreeHw3DStreamingBuffers 31",
                           "dwMaxHw3DAllBuffers ",     "dwMaxHw3DStaticBuffers ",    "dwMaxHw3DStreamingBuffers ",
                           "dwMinSecondarySampleRate 1 \r\n", "dwMaxSecondarySampleRate 192000 \r\n"};
    size_t at = log.find(" DSCAPS:\r\n");
    ASSERT_NE(at, std::string::npos) << log;
    for (const char* line : lines) {
        at = log.find(std::string("\r\n  ") + line, at);
        ASSERT_NE(at, std::string::npos) << line << "\n" << log;
        if (std::string(line).back() == ' ') {
            EXPECT_GE(std::atoi(log.c_str() + at + 4 + std::strlen(line)), 31) << line;
        }
    }
}

TEST_F(BrisolaTest, VoiceAtTheListenerPlaysCentredAtItsLevel) {
    if (!Start()) GTEST_SKIP() << "no loopback rendering";
    Camera();
    const TestSound tone = Sine(1.0);
    struct Case {
        int32_t volume;
        double expectedRatio;  // against volume 255
    };
    // Each level on a fresh start, so no reverb of the one before lingers; everything after
    // the voice's gain is linear.
    double reference = 0;
    // Volumes outside 0..255 are held to the range, as the software mixer holds them.
    for (const Case& c : {Case{255, 1.0}, Case{128, 0.5}, Case{64, 0.25}, Case{1000, 1.0}, Case{-200, 0.0}}) {
        shutdown_();
        ASSERT_TRUE(Start());
        Camera();
        addVoice_(&tone.sample, 0, 0, 0, c.volume, 1, 0, 0, 0, 0);
        EXPECT_EQ(freeChannels_(), 1);
        std::vector<int16_t> out = Listen(0.3);
        // The first milliseconds hold the direct sound only, before the room answers.
        const double left = test::Rms(out.data() + 100 * 2, 200, 2);
        const double right = test::Rms(out.data() + 100 * 2 + 1, 200, 2);
        if (c.expectedRatio > 0) {
            EXPECT_NEAR(left / right, 1.0, 0.05) << "volume " << c.volume;
        }
        const double level = test::Rms(out.data() + 4410 * 2, 8820, 2);
        if (c.volume == 255) {
            ASSERT_GT(level, 1000.0);
            reference = level;
        }
        EXPECT_NEAR(level / reference, c.expectedRatio, 0.02) << "volume " << c.volume;
    }
}

TEST_F(BrisolaTest, VoiceToOneSidePansToThatSide) {
    if (!Start()) GTEST_SKIP() << "no loopback rendering";
    const TestSound tone = Sine(1.0);
    struct Case {
        float yaw;
        float x;
        bool rightLouder;
    };
    // Facing -z, +x is to the right; turned half round, it is to the left.
    for (const Case& c : {Case{0, 600, true}, Case{0, -600, false}, Case{float(M_PI), 600, false}}) {
        stop_();
        camera_(0, 0, 0, c.yaw, 0, 4000, 255);
        addVoice_(&tone.sample, c.x, 0, 0, 255, 1, 0, 0, 0, 0);
        std::vector<int16_t> out = Listen(0.3);
        const double left = test::Rms(out.data() + 4410 * 2, 8820, 2);
        const double right = test::Rms(out.data() + 4410 * 2 + 1, 8820, 2);
        ASSERT_GT(left + right, 500.0);
        if (c.rightLouder) EXPECT_GT(right, 2 * left) << c.yaw << " " << c.x;
        else EXPECT_GT(left, 2 * right) << c.yaw << " " << c.x;
    }
}

TEST_F(BrisolaTest, VoicesStopReplaceAndEnd) {
    if (!Start()) GTEST_SKIP() << "no loopback rendering";
    Camera();
    TestSound loop = Sine(2.0);
    loop.sample.loopStart = 2;
    const TestSound shortTone = Sine(0.05);
    // Thirty voices fill the driver; the 31st takes voice 0's place.
    for (int key = 1; key <= 31; ++key) addVoice_(&shortTone.sample, 0, 0, 0, 10, key, 0, 0, 0, 0);
    EXPECT_EQ(freeChannels_(), 30);
    stop_();
    EXPECT_EQ(freeChannels_(), 0);
    EXPECT_LT(test::Rms(Listen(0.1).data(), 4410, 2), 1.0);

    // A re-trigger of a looping voice with its key keeps one voice; StopVoice ends it.
    addVoice_(&loop.sample, 100, 0, 0, 255, 7, 0, 0, 0, 0);
    addVoice_(&loop.sample, 200, 0, 0, 255, 7, 0, 0, 0, 0);
    EXPECT_EQ(freeChannels_(), 1);
    stopVoice_(&loop.sample, 8);  // another key: nothing
    EXPECT_EQ(freeChannels_(), 1);
    stopVoice_(&loop.sample, 7);
    EXPECT_EQ(freeChannels_(), 0);
    EXPECT_LT(test::Rms(Listen(0.1).data(), 4410, 2), 1.0);

    // A voice that has played out is released by the driver's own pass.
    addVoice_(&shortTone.sample, 0, 0, 0, 255, 0, 0, 0, 0, 0);
    Listen(0.1);
    for (int i = 0; i < 100 && freeChannels_() != 0; ++i) platform::SleepMs(10);
    EXPECT_EQ(freeChannels_(), 0);

    // Hostile records change nothing.
    Sample empty;
    addVoice_(nullptr, 0, 0, 0, 255, 1, 0, 0, 0, 0);
    addVoice_(&empty, 0, 0, 0, 255, 1, 0, 0, 0, 0);
    // A compressed record: its data is a 16-byte image record, not size bytes of sound.
    SoundFileImage image;
    Sample music;
    music.data = &image;
    music.compressed = 1;
    music.size = 100000;
    music.loopEnd = int32_t(music.size);
    addVoice_(&music, 0, 0, 0, 255, 1, 0, 0, 0, 0);
    stopVoice_(nullptr, 1);
    EXPECT_EQ(freeChannels_(), 0);
}

TEST_F(BrisolaTest, ShutdownAndRestartWithVoicesPlaying) {
    if (!Start()) GTEST_SKIP() << "no loopback rendering";
    Camera();
    const TestSound tone = Sine(1.0);
    for (int key = 1; key <= 5; ++key) addVoice_(&tone.sample, float(key * 50), 0, 0, 255, key, 0, 0, 0, 0);
    Listen(0.05);
    shutdown_();
    EXPECT_EQ(freeChannels_(), 0);
    addVoice_(&tone.sample, 0, 0, 0, 255, 1, 0, 0, 0, 0);  // no driver: nothing
    ASSERT_TRUE(Start());
    Camera();
    EXPECT_EQ(freeChannels_(), 0);
    addVoice_(&tone.sample, 0, 0, 0, 255, 1, 0, 0, 0, 0);
    std::vector<int16_t> out = Listen(0.2);
    EXPECT_GT(test::Rms(out.data() + 2205 * 2, 4410, 2), 1000.0);
}

TEST_F(BrisolaTest, ReverbPresetsLengthenTheDecay) {
    if (!Start()) GTEST_SKIP() << "no loopback rendering";
    if (Log().find(" - Detect: EAX Advanced HD") == std::string::npos) GTEST_SKIP() << "no effects in this OpenAL";
    Camera();
    const TestSound burst = Noise(0.1);
    // 105 decays over 7.43 s, 501 over 0.56 s.
    double tail[2] = {};
    const int32_t environments[2] = {501, 105};
    for (int i = 0; i < 2; ++i) {
        stop_();
        environment_(environments[i], environments[i], 1.0f);
        Listen(1.0);  // the new reverb settles, the last one's tail dies
        addVoice_(&burst.sample, 0, 0, 0, 255, 1, 0, 0, 0, 0);
        std::vector<int16_t> out = Listen(1.0);
        tail[i] = test::Rms(out.data() + size_t(0.5 * kRate) * 2, size_t(0.4 * kRate), 2);
    }
    EXPECT_LT(tail[0], 40.0);
    EXPECT_GT(tail[1], 5 * tail[0] + 20);
}

// The mix moves the sound between the two environments: +1 (and a mix that is no number)
// is all of the first, -1 all of the second.
TEST_F(BrisolaTest, EnvironmentMixChoosesBetweenTheTwoReverbs) {
    if (!Start()) GTEST_SKIP() << "no loopback rendering";
    if (Log().find(" - Detect: EAX Advanced HD") == std::string::npos) GTEST_SKIP() << "no effects in this OpenAL";
    Camera();
    const TestSound burst = Noise(0.1);
    struct Case {
        float mix;
        bool longTail;  // 105 (7.43 s) heard rather than 501 (0.56 s)
    };
    for (const Case& c : {Case{NAN, false}, Case{5.0f, false}, Case{1.0f, false}, Case{-1.0f, true},
                          Case{-INFINITY, true}}) {
        stop_();
        environment_(501, 105, c.mix);
        Listen(1.0);
        addVoice_(&burst.sample, 0, 0, 0, 255, 1, 0, 0, 0, 0);
        std::vector<int16_t> out = Listen(1.0);
        const double tail = test::Rms(out.data() + size_t(0.5 * kRate) * 2, size_t(0.4 * kRate), 2);
        if (c.longTail) EXPECT_GT(tail, 60.0) << c.mix;
        else EXPECT_LT(tail, 40.0) << c.mix;
        Listen(c.longTail ? 3.0 : 0.1);  // a long tail dies before the next case
    }
}

TEST_F(BrisolaTest, OcclusionTakesTheHighBand) {
    if (!Start()) GTEST_SKIP() << "no loopback rendering";
    Camera();
    const TestSound noise = Noise(1.0);
    double high[2] = {};
    for (int occluded = 0; occluded < 2; ++occluded) {
        stop_();
        addVoice_(&noise.sample, 0, 0, 0, 255, 1, 42, 0, 0, occluded);
        std::vector<int16_t> out = Listen(0.3);
        std::vector<int16_t> middle(out.begin() + 4410 * 2, out.begin() + 13230 * 2);
        high[occluded] = HighBand(middle, 0);
    }
    ASSERT_GT(high[0], 1000.0);
    // With effects the wall filters the high band to a few percent; without, the voice
    // drops to a third of its level.
    EXPECT_LT(high[1], 0.4 * high[0]);
}

} // namespace
