#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "audio/audio.h"
#include "audio/common/driver_common.h"
#include "platform/platform.h"
#include "support/signal_compare.h"
#include "support/temp_folder.h"
#include "tools/mkdemo/theme.h"

namespace {

using RenderFn = bool (*)(int16_t* out, uint32_t frames);

// The engine's front end driving a minimal driver built on the shared module, heard through
// its loopback device.
class MusicDriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_.Write("render.log", "");
        AudioVars = {};
        library_ = platform::LoadLibrary("music_driver.dll");  // held, to reach its ear
        ASSERT_NE(library_, nullptr) << platform::LibraryError();
        render_ = reinterpret_cast<RenderFn>(platform::FindSymbol(library_, "MusicDriver_Render"));
        ASSERT_NE(render_, nullptr);
        theme_ = test::ReadDemoFile("data/sounds/demo/theme.ogg");
        ASSERT_FALSE(theme_.empty());
        image_ = {uint32_t(theme_.size()), 0, theme_.data()};
    }
    void TearDown() override {
        UnloadAudioDriver();
        platform::FreeLibrary(library_);
    }
    // About real time: the driver thread steps the fade every 10 ms while the test listens.
    std::vector<int16_t> Listen(double seconds) {
        const uint32_t step = 441;
        std::vector<int16_t> out;
        for (uint32_t done = 0; done < uint32_t(seconds * 44100); done += step) {
            const size_t at = out.size();
            out.resize(at + 2 * step);
            EXPECT_TRUE(render_(out.data() + at, step));
            platform::SleepMs(10);
        }
        return out;
    }

    test::TempFolder folder_;
    void* library_ = nullptr;
    RenderFn render_ = nullptr;
    std::vector<uint8_t> theme_;
    SoundFileImage image_;
};

TEST_F(MusicDriverTest, MusicFadesInAtItsGainAndOutAgain) {
    LoadAudioDriverLibrary(nullptr, "music_driver.dll", "cannot load");
    ASSERT_NE(AudioDriver.library, nullptr);
    AudioSetMusic(&image_, 255);
    std::vector<int16_t> heard = Listen(0.2);
    // The fade runs on the driver's clock while nothing is heard; the music waits in its
    // stream for the listener.
    platform::SleepMs(1200);
    const std::vector<int16_t> rest = Listen(1.8);
    heard.insert(heard.end(), rest.begin(), rest.end());
    // Faded in after 64 passes: the tune at -5.80 dB (and the stereo pan of a mono stream).
    const std::vector<int16_t> source = mkdemo::DemoThemePcm();
    const size_t from = 44100, frames = 44100 * 9 / 10;
    double scale = 0;
    const double snr = test::SnrDb(test::Samples(source.data() + from, frames),
                                   test::Samples(heard.data() + 2 * from, frames, 2), 64, &scale);
    EXPECT_GT(snr, 20.0);
    EXPECT_GT(scale, 0.3);
    EXPECT_LT(scale, std::pow(10.0, -580.0 / 2000.0) + 0.01);
    // The start was silent and rose.
    EXPECT_LT(test::Rms(heard.data(), 441), test::Rms(heard.data() + 2 * from, 44100 / 2) / 4);
    // Null music fades the tune out; the master volume scales everything.
    AudioSetCameraPos(0, 0, 0, 0, 0, 1000, 255);
    AudioSetMusic(nullptr, 0);
    Listen(1.5);
    const std::vector<int16_t> after = Listen(0.3);
    EXPECT_LT(test::Rms(after.data(), after.size() / 2), 2.0);
    // Shutdown with the thread running, then the exports of an unloaded driver do nothing.
    UnloadAudioDriver();
    AudioSetMusic(&image_, 255);
    AudioStop();
}

TEST_F(MusicDriverTest, ExportsAreHarmlessBeforeStartAndAfterShutdownInAnyOrder) {
    auto fn = [&](const char* name) { return platform::FindSymbol(library_, name); };
    auto shutdown = reinterpret_cast<AudioShutdownFn>(fn("Audio_Shutdown"));
    auto stop = reinterpret_cast<AudioStopFn>(fn("Audio_Stop"));
    auto setMusic = reinterpret_cast<AudioSetMusicFn>(fn("Audio_SetMusic"));
    auto camera = reinterpret_cast<AudioSetCameraPosFn>(fn("Audio_SetCameraPos"));
    auto init = reinterpret_cast<AudioInitSystemFn>(fn("Audio_InitSystem"));
    stop();
    setMusic(&image_, 300);
    camera(0, 0, 0, 0, 0, 0, -5);
    shutdown();
    shutdown();
    ASSERT_EQ(init(nullptr, 1, nullptr), 1);
    EXPECT_EQ(init(nullptr, 1, nullptr), 1);  // already running
    setMusic(&image_, -20);
    stop();
    stop();
    shutdown();
    shutdown();
    setMusic(&image_, 255);
    stop();
    int16_t frames[8];
    EXPECT_FALSE(render_(frames, 4));
}

} // namespace
