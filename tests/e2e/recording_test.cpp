#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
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
    const e2e::RunResult run = tree.Run({"-map", "demo"});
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

// What the outdoor guard does while the tour records and while it plays the recording back. In
// place of the tour: the player stands at the birth place while the guard walks its beat (it
// notices no one); frames 20 to 64 are recorded, then "play" replays them for 40 frames. Every
// frame logs the guard's place and how often its scripts ran: its handler and its walk track's
// procedure.
constexpr const char* kReplayVars = R"(
float replay_frame
float beat_runs
float walk_runs
procedure characters\demo\guard_walk.trk
{
walk_runs = walk_runs + 1
}
)";

constexpr const char* kReplayScene = R"(
procedure replay_log
{
index = 1
get_objectdata character
ax = obj_data9
strf "guard x %.0f"
_call io_printf
ax = obj_data11
strf "guard z %.0f"
_call io_printf
ax = beat_runs
strf "guard beats %.0f"
_call io_printf
ax = walk_runs
strf "guard walks %.0f"
_call io_printf
}

procedure replay_scene
{
replay_frame = replay_frame + 1
if (replay_frame = 1)
{
call demo_begin
command "d.dont_detect_pl 1"
}
if (replay_frame = 20)
{
command "record replay"
strf "phase: recording"
_call io_printf
}
if (replay_frame > 20)
{
call replay_log
}
if (replay_frame = 65)
{
command "play replay"
strf "phase: playing"
_call io_printf
}
if (replay_frame = 105)
{
ax = _play_mode
strf "play mode %.0f"
_call io_printf
command "stop"
command "quit"
}
command "pre_command call replay_scene"
}
)";

struct GuardLine {
    float x = 0.0f, z = 0.0f, beats = 0.0f, walks = 0.0f;
};

// The guard lines logged after `phase` and before the next phase line.
std::vector<GuardLine> GuardLines(const std::string& log, const std::string& phase) {
    std::vector<GuardLine> lines;
    std::istringstream in(log.substr(std::min(log.find(phase), log.size())));
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line) && line.rfind("phase:", 0) != 0) {
        float v = 0.0f;
        if (std::sscanf(line.c_str(), "guard x %f", &v) == 1) lines.push_back({v});
        else if (lines.empty()) continue;
        else if (std::sscanf(line.c_str(), "guard z %f", &v) == 1) lines.back().z = v;
        else if (std::sscanf(line.c_str(), "guard beats %f", &v) == 1) lines.back().beats = v;
        else if (std::sscanf(line.c_str(), "guard walks %f", &v) == 1) lines.back().walks = v;
    }
    return lines;
}

// The replay shows the guard where the recording had it, walking the same way, and nothing it
// does is done again: its handler and its walk track's procedure, which ran on every recorded
// frame, do not run while the recording plays.
TEST(RecordingRun, AReplayedGuardWalksWhereItWalkedWithoutRunningItsScriptsAgain) {
    e2e::DataTree tree;
    tree.Append("data/scripts/combat.cfg", kReplayVars);
    const std::string demo = tree.Read("data/areas/demo/scripts/demo.cfg");
    const std::string beat = "procedure sentry_beat\n{\n";
    ASSERT_NE(demo.find(beat), std::string::npos);
    tree.Write("data/areas/demo/scripts/demo.cfg",
               e2e::Replaced(demo, beat, beat + "beat_runs = beat_runs + 1\n") + kReplayScene);
    tree.Write("data/areas/demo/scripts/startup.cfg", "pre_command call replay_scene\n");
    const e2e::RunResult run = tree.Run({"-map", "demo"});
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string log = tree.Read("demo.log");
    EXPECT_NE(log.find("play mode 1"), std::string::npos) << log;
    const std::vector<GuardLine> recorded = GuardLines(log, "phase: recording");
    const std::vector<GuardLine> replayed = GuardLines(log, "phase: playing");
    ASSERT_GE(recorded.size(), 40u) << log;
    ASSERT_GE(replayed.size(), 35u) << log;
    // Recording, the guard walked and its scripts ran every frame.
    EXPECT_GT(std::hypot(recorded.back().x - recorded.front().x, recorded.back().z - recorded.front().z), 60.0f);
    EXPECT_GE(recorded.back().beats - recorded.front().beats, float(recorded.size() - 1));
    EXPECT_GT(recorded.back().walks, recorded.front().walks);
    // Replayed, it is on its recorded walk and goes along it; its scripts stay silent.
    float offTheWalk = 0.0f;
    for (const GuardLine& r : replayed) {
        float nearest = 1e9f;
        for (const GuardLine& k : recorded) nearest = std::min(nearest, std::hypot(r.x - k.x, r.z - k.z));
        offTheWalk = std::max(offTheWalk, nearest);
    }
    EXPECT_LT(offTheWalk, 12.0f);
    EXPECT_EQ(replayed.back().beats, replayed.front().beats) << "the handler ran during the replay";
    EXPECT_EQ(replayed.back().walks, replayed.front().walks) << "the walk track's procedure ran during the replay";
    EXPECT_GT(std::hypot(replayed.back().x - replayed.front().x, replayed.back().z - replayed.front().z), 60.0f);
}


// The tour stops in the workshop as the crate-throw test does: the player stands south of the
// third crate, looking down at it. At the stop's 2nd frame a recording of no frames is made
// ("record" and "stop" in the same frame) and played; at the 3rd the real recording starts.
// The input picks the crate up (E at about the stop's 32nd frame) and throws it (E held from
// about the 72nd, let go about the 92nd). At the 140th the recording stops and plays from its
// start: the replay picks the crate up and throws it as the live play did; the 270th stops it
// before the replay's second round reaches the throw again. The stop's counter is a start-up
// variable, which the recording's saved game does not hold.
constexpr const char* kReplayedThrowStop = R"(if (tour_frame = 61)
{
command "pl_pos_x 132532"
command "pl_pos_y 520"
command "pl_pos_z 131692"
command "pl_alpha 3.14159"
command "pl_beta 0.75"
replay_hold = 1
}
if (replay_hold = 2)
{
strf "phase: empty"
_call io_printf
command "record empty"
command "stop"
command "play empty"
}
if (replay_hold = 3)
{
ax = _play_mode
strf "empty play mode %.0f"
_call io_printf
command "record throwing"
strf "phase: live"
_call io_printf
}
if (replay_hold = 140)
{
command "stop"
strf "phase: replay"
_call io_printf
command "play throwing"
}
if (replay_hold = 270)
{
command "stop"
strf "phase: done"
_call io_printf
tour_frame = 61
replay_hold = -1
}
if (replay_hold > 0)
{
replay_hold = replay_hold + 1
tour_frame = 60.5
}
)";

// The lines of `log` between the line `from` and the line `to`.
std::string Between(const std::string& log, const std::string& from, const std::string& to) {
    const size_t start = log.find(from);
    if (start == std::string::npos) return "";
    const size_t end = log.find(to, start);
    return log.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::vector<std::string> ThrowLines(const std::string& part) {
    std::vector<std::string> lines;
    for (size_t at = part.find("throw: charge "); at != std::string::npos; at = part.find("throw: charge ", at + 1))
        lines.push_back(part.substr(at, part.find_first_of("\r\n", at) - at));
    return lines;
}

// A replay runs the throw's sound procedure where the live play let the crate go, and only
// there: taking the crate up is no throw. A recording of no frames is refused at once instead
// of being restarted on every frame.
TEST(RecordingRun, AReplayedPickUpAndThrowSoundsOneThrowAsTheLivePlayDid) {
    e2e::DataTree tree;
    tree.Append("data/scripts/combat.cfg", "\nfloat replay_hold\n");
    ASSERT_TRUE(e2e::AddToTour(tree, "if (tour_frame = 120)\n", kReplayedThrowStop));
    const e2e::RunResult run = e2e::RunWithInput(tree, "wait 90\nkey E\nwait 40\nhold 20 E\nwait 400\n", {"-map", "demo"});
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string log = tree.Read("demo.log");

    const std::string empty = Between(log, "phase: empty", "phase: live");
    EXPECT_NE(empty.find("empty play mode 0"), std::string::npos) << log;
    EXPECT_EQ(empty.find("play: restored"), std::string::npos) << "the empty recording's save was loaded";
    EXPECT_NE(tree.Read("errors.log").find("Record file holds no frames: data\\save\\empty.rec"), std::string::npos);

    const std::vector<std::string> live = ThrowLines(Between(log, "phase: live", "phase: replay"));
    const std::string replayPart = Between(log, "phase: replay", "phase: done");
    const std::vector<std::string> replayed = ThrowLines(replayPart);
    ASSERT_EQ(live.size(), 1u) << log;
    EXPECT_NE(live[0], "throw: charge 0.00");
    EXPECT_NE(replayPart.find("play: restored"), std::string::npos) << log;
    EXPECT_EQ(replayed, live) << log;
}

} // namespace
