#include <gtest/gtest.h>

#include <string>

#include "e2e_support.h"

namespace {

// The demo's tour with the hardware 3D driver chosen: it starts on the system's (null)
// output, plays the tour's sounds and environments, and shuts down cleanly.
TEST(AudioDriverRun, TheDemoRunsWithTheHardware3dDriver) {
    e2e::DataTree tree;
    tree.Write("autoexec.cfg", "audio_driver 2\n");
    const e2e::RunResult run = tree.Run({"-map", "demo"}, 60000);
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

} // namespace
