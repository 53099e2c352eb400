#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e_support.h"

namespace {

// The demo's tour with the software-mixer driver on whatever output the system has (the
// null output in the test environment): the driver starts, plays the tour's sounds and music
// and is shut down at the end without an error.
class AudioDriverRun : public ::testing::TestWithParam<const char*> {};

TEST_P(AudioDriverRun, TheTourRunsWithTheSoftwareMixer) {
    e2e::DataTree tree;
    tree.Append("autoexec.cfg", GetParam());
    const e2e::RunResult run = tree.Run({"-map", "demo"});
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> log = tree.RenderLog();
    const int init = e2e::FindLine(log, "AUDIO: Initializing");
    ASSERT_GE(init, 0);
    EXPECT_GE(e2e::FindLine(log, "AUDIO: Initializing ok", init), 0) << tree.Read("render.log");
    EXPECT_EQ(tree.Read("errors.log"), "");
    const std::string driverLog = tree.Read("audio2d.log");
    EXPECT_NE(driverLog.find("AUDIO: Direct Sound activated."), std::string::npos) << driverLog;
    EXPECT_NE(driverLog.find("AUDIO: Decoder loaded"), std::string::npos) << driverLog;
}

// Also when the driver was started and shut down again before the window opened.
INSTANTIATE_TEST_SUITE_P(Configs, AudioDriverRun,
                         ::testing::Values("audio_driver 1\n", "audio_driver 1\naudio_restart\n"));

// The demo's tour with the hardware 3D driver chosen: it starts on the system's (null)
// output, plays the tour's sounds and environments, and shuts down cleanly.
TEST(Hardware3dDriverRun, TheDemoRunsWithTheHardware3dDriver) {
    e2e::DataTree tree;
    tree.Append("autoexec.cfg", "audio_driver 2\n");
    const e2e::RunResult run = tree.Run({"-map", "demo"});
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(tree.Read("errors.log"), "");
    const std::string log = tree.Read("audio3d.log");
    EXPECT_NE(log.find("InitAudioSystem ok"), std::string::npos) << log;
    EXPECT_NE(log.find("AudioShutdown()\r\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("DirectSound ERROR"), std::string::npos) << log;
    const std::vector<std::string> render = tree.RenderLog();
    EXPECT_GE(e2e::FindLine(render, "Game normal shutdown."), 0);
}

// A change of "audio_driver" in the running program takes effect at "audio_restart": the
// tour switches from the software mixer to the hardware 3D driver and back while it plays.
TEST(AudioDriverSwitch, TheDriverChangesWhileTheTourRuns) {
    e2e::DataTree tree;
    tree.Append("autoexec.cfg", "audio_driver 1\n");
    ASSERT_TRUE(e2e::AddToTour(tree, "if (tour_frame = 60)\n",
                               "if (tour_frame = 20)\n{\ncommand \"audio_driver 2\"\ncommand \"audio_restart\"\n}\n"
                               "if (tour_frame = 45)\n{\ncommand \"audio_driver 1\"\ncommand \"audio_restart\"\n}\n"));
    const e2e::RunResult run = tree.Run({"-map", "demo"});
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(tree.Read("errors.log"), "");
    // Three starts, each of them good: mirrane, brisola, mirrane again.
    const std::vector<std::string> log = tree.RenderLog();
    int from = 0;
    for (int start = 0; start < 3; ++start) {
        from = e2e::FindLine(log, "AUDIO: Initializing ok", from);
        ASSERT_GE(from, 0) << "start " << start << "\n" << tree.Read("render.log");
        ++from;
    }
    EXPECT_EQ(e2e::FindLine(log, "AUDIO: Cannot initialize"), -1);
    EXPECT_GE(e2e::FindLine(log, "Game normal shutdown.", from), 0);
    const std::string hardware = tree.Read("audio3d.log");
    EXPECT_NE(hardware.find("InitAudioSystem ok"), std::string::npos) << hardware;
    EXPECT_NE(hardware.find("AudioShutdown()\r\n"), std::string::npos) << hardware;
    const std::string mixer = tree.Read("audio2d.log");
    EXPECT_NE(mixer.find("AUDIO: Direct Sound activated."), std::string::npos) << mixer;
    EXPECT_NE(tree.Read("demo.log").find("tour: frame 120, done"), std::string::npos);
}

} // namespace
