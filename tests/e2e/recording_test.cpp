#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e_support.h"

namespace {

// The tour records frames 20 to 40 of itself and plays them back with "play": the snapshot of
// the demo area is loaded whole and the recorded frames replayed (and replayed again from the
// start at the end of the file) until frame 50 stops the playback; the tour then runs to its
// end. The tour's frame counter is a start-up variable, which no saved game holds.
TEST(RecordingRun, TheTourRecordsItselfAndPlaysTheRecordingBack) {
    e2e::DataTree tree;
    ASSERT_TRUE(e2e::AddToTour(tree, "if (tour_frame = 60)\n",
                               "if (tour_frame = 20)\n{\ncommand \"record tour\"\n}\n"
                               "if (tour_frame = 40)\n{\ncommand \"play tour\"\n}\n"
                               "if (tour_frame = 50)\n{\nax = _play_mode\nstrf \"tour: play mode %.0f\"\n_call io_printf\n"
                               "command \"stop\"\n}\n"
                               "if (tour_frame = 52)\n{\nax = _play_mode\nstrf \"tour: play mode %.0f\"\n_call io_printf\n}\n"));
    const e2e::RunResult run = tree.Run({"-map", "demo"}, 90000);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 0) << run.err;
    ASSERT_TRUE(tree.Exists("data/save/tour.dat"));
    const std::string record = tree.Read("data/save/tour.rec");
    ASSERT_GT(record.size(), 128u + 20u * 76u);
    EXPECT_STREQ(record.c_str(), "demo");
    const std::string errors = tree.Read("errors.log");
    for (const char* refusal : {"Saved game does not fit", "Record file damaged", "Recording stopped", "Can't",
                                "Procedure not found"})
        EXPECT_EQ(errors.find(refusal), std::string::npos) << errors;
    // The area's own variables go with the recording and come back through "level_restore".
    EXPECT_NE(tree.Read("data/save/tour.cfg").find("door_openings 1"), std::string::npos);
    const std::vector<std::string> render = tree.RenderLog();
    EXPECT_EQ(e2e::FindLine(render, "Can't execute file: data\\save\\tour.cfg"), -1);
    EXPECT_GE(e2e::FindLine(tree.RenderLog(), "Game normal shutdown."), 0);
    const std::string log = tree.Read("demo.log");
    const size_t playing = log.find("tour: play mode 1");
    EXPECT_NE(playing, std::string::npos) << log;
    EXPECT_NE(log.find("tour: play mode 0", playing), std::string::npos) << log;
    EXPECT_NE(log.find("tour: frame 120, done"), std::string::npos) << log;
    EXPECT_NE(log.find("play: restored"), std::string::npos) << log;
}

} // namespace
