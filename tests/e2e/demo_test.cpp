#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "e2e_support.h"
#include "shot_regions.h"

namespace {

using e2e::FindLine;

std::vector<std::string> Lines(const std::string& text, size_t stampWidth = 0) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        lines.push_back(line.size() >= stampWidth ? line.substr(stampWidth) : line);
    }
    return lines;
}

// The lines of "errors.log" without their time stamps.
std::vector<std::string> ErrorLines(const e2e::DataTree& tree) { return Lines(tree.Read("errors.log"), 10); }

// What the demo's scripts wrote through "io_printf".
std::vector<std::string> DemoLog(const e2e::DataTree& tree) { return Lines(tree.Read("demo.log")); }

void ExpectInOrder(const std::vector<std::string>& log, const std::vector<std::string>& expected) {
    int at = 0;
    for (const std::string& line : expected) {
        const int found = FindLine(log, line, at);
        ASSERT_GE(found, 0) << "missing or out of order: " << line;
        at = found + 1;
    }
}

// The numbers of the lines that begin with `prefix`.
std::vector<long> Numbers(const std::vector<std::string>& log, const std::string& prefix) {
    std::vector<long> numbers;
    for (const std::string& line : log)
        if (line.rfind(prefix, 0) == 0) numbers.push_back(std::stol(line.substr(prefix.size())));
    return numbers;
}

constexpr int kTourFrames = 121;  // the tour quits in its 121st frame

// As "./run.sh" runs it without a display: the area loads from the command line, the tour
// walks through it frame by frame, ends the map and quits.
TEST(DemoRun, TheTourLoadsTheAreaRunsItsFramesAndQuits) {
    e2e::DataTree tree;
    const e2e::RunResult run = tree.Run({"-map", "demo"});
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> log = tree.RenderLog();
    ExpectInOrder(log, {
        "ResetGame();",
        "Releasing resources... ok",
        "Loading level .dll's:",
        "level: registered data\\areas\\demo\\scripts\\bin\\level.dll (1)",
        "Loading .map:",
        " Done.",
        "EXECUTE: data\\scripts\\map_default.cfg",
        "EXECUTE: data\\scripts\\actions\\__list.cfg",
        "EXECUTE: data\\scripts\\gameactions\\__list.cfg",
        "EXECUTE: gameaction guard_idle",
        "EXECUTE: data\\areas\\demo\\scripts\\vars.cfg",
        "EXECUTE: data\\areas\\demo\\scripts\\shader.cfg",
        "EXECUTE: data\\areas\\demo\\scripts\\action.cfg",
        "EXECUTE: action door(hall:door)",
        "EXECUTE: trigger doorway",
        "EXECUTE: data\\areas\\demo\\scripts\\demo.cfg",
        "EXECUTE: waypoint",
        "Loading textures:",
        "Loading models:",
        "Creating subsectors in hall: 1",
        "Creating subsectors in workshop: 1",
        "Creating subsectors in tower: 1",
        "Finishing with .res...",
        "loading ambients...",
        "ambients cnt = 4...",
        "random sounds...",
        "loading water...",
        "Link sectors().",
        "Create GGruops().",
        "CreateTMap().",
        "Setup in sector entities.",
        "Setup in sector water.",
        "Add water in sector (tower), level 560",
        "Precash emitters().",
        "Setup items.",
        "Birth place added: alpha: 2.9, pos: 131584, 512, 129536",
        "Post load rendering:",
        "RefreshPortalLinks();",
        "Link_Actions();",
        "Link_SectorAmbients();",
        "LinkWaypoints();",
        "Create_GFX_VTL();",
        "EXECUTE: data\\areas\\demo\\scripts\\startup.cfg",
        "Window created.",
        "Entering messages loop.",
        "EXECUTE: call demo_begin",
        "EXECUTE: pl_pos_z 130972",
        "EXECUTE: map_end",
        "EXECUTE: quit",
        "Releasing resources...",
        "level: released",
        "Releasing resources... ok",
        "Game normal shutdown.",
    });
    EXPECT_EQ(std::count(log.begin(), log.end(), "EXECUTE: call tour_step"), kTourFrames);

    // The area holds its own blocks beyond what start-up took.
    const std::vector<long> startup = Numbers(log, "Startup memory allocated: ");
    const std::vector<long> loaded = Numbers(log, "Memory allocated: ");
    ASSERT_EQ(startup.size(), 1u);
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_GT(loaded[0], startup[0]);

    EXPECT_EQ(ErrorLines(tree), std::vector<std::string>{});
    // The player's controls hook runs every frame of play.
    ExpectInOrder(DemoLog(tree), {"demo: area loaded", "controls: step 10", "tour: frame 60, in the workshop"});
    ExpectInOrder(DemoLog(tree), {"demo: area loaded", "tour: frame 5, at the door", "tour: frame 8, in the hall",
                                  "tour: frame 60, in the workshop", "tour: frame 90, at the lake",
                                  "waypoint: lake", "tour: frame 120, done"});
    // The characters live: the guard handed a game action at the lake walks on and reports once.
    EXPECT_EQ(Numbers(DemoLog(tree), "walk: the guard arrived, frame ").size(), 1u);
    // The outdoor guard starts on its beat at its post and walks it (the tour keeps it from
    // noticing anyone).
    const std::vector<long> guardStates = Numbers(DemoLog(tree), "outdoor guard: state ");
    const std::vector<long> guardX = Numbers(DemoLog(tree), "outdoor guard: x ");
    const std::vector<long> guardZ = Numbers(DemoLog(tree), "outdoor guard: z ");
    ASSERT_EQ(guardStates.size(), 2u);
    ASSERT_EQ(guardX.size(), 2u);
    ASSERT_EQ(guardZ.size(), 2u);
    EXPECT_EQ(guardStates[0], 3);
    EXPECT_GE(guardStates[1], 3);
    EXPECT_EQ(guardX[0], 135680);
    EXPECT_EQ(guardZ[0], 128512);
    EXPECT_GT(std::abs(guardX[1] - guardX[0]) + std::abs(guardZ[1] - guardZ[0]), 30);
    // The waypoint's procedure runs every frame the player stands near it; it prints once.
    const std::vector<std::string> demo = DemoLog(tree);
    EXPECT_EQ(std::count(demo.begin(), demo.end(), "waypoint: lake"), 1);
    // The torch throws real sparks: they live half a second, so a script counting the live
    // effect objects finds some but never more than the emitter made in that time.
    const std::vector<long> sparks = Numbers(demo, "tour: frame 50, torch sparks ");
    ASSERT_EQ(sparks.size(), 1u);
    EXPECT_GT(sparks[0], 0);
    EXPECT_LT(sparks[0], 50);
    // A shot over the tower's pane frame: the trace hits the wall behind it, the explosion there
    // breaks the pane through the glass event, and its shards fly as effect objects.
    ExpectInOrder(demo, {"glass: shot hits z 132096", "glass: broken"});
    const std::vector<long> pieces = Numbers(demo, "tour: frame 80, glass pieces ");
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_GT(pieces[0], 8);
    EXPECT_LT(pieces[0], 4096);
    // Shots that cut: a trace through the first character meets it and the cut there bleeds
    // once; a trace of every kind straight down meets the workshop crate's body (and cuts it).
    EXPECT_EQ(Numbers(demo, "cut: blood drops "), std::vector<long>{1});
    ExpectInOrder(demo, {"cut: blood drops 1", "cut: crate shot hits kind 256", "glass: broken"});
    // The crates fall and come to rest. Traced from above at frames 100 and 118: the outdoor
    // stack's top crate stands three crates (128 units each) over the ground at 512, the
    // workshop crate one crate over its floor, and neither moved in between. The workshop
    // crate is traced through its own model, where the shot cut an 18-unit pit at the centre.
    for (const auto& [prefix, top] : {std::pair<std::string, long>{"crates: stack top ", 512 + 3 * 128},
                                      std::pair<std::string, long>{"crates: workshop crate top ", 512 + 128 - 18}}) {
        const std::vector<long> tops = Numbers(demo, prefix);
        ASSERT_EQ(tops.size(), 2u) << prefix;
        EXPECT_NEAR(tops[1], top, 6) << prefix;
        EXPECT_NEAR(tops[0], tops[1], 1) << prefix;
    }
}

// Loading the area a second time gives back all the first load took: both loads report the
// same memory in use.
TEST(DemoRun, ReloadingTheAreaKeepsTheMemoryBalance) {
    e2e::DataTree tree;
    tree.Append("autoexec.cfg", "map demo\nmap demo\n");
    const e2e::RunResult run = tree.Run({});
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> log = tree.RenderLog();
    ExpectInOrder(log, {"EXECUTE: map demo", "Create_GFX_VTL();", "EXECUTE: map demo", "level: released",
                        "level: registered data\\areas\\demo\\scripts\\bin\\level.dll (1)",
                        "Create_GFX_VTL();", "EXECUTE: map_end", "EXECUTE: quit", "Game normal shutdown."});
    const std::vector<long> loaded = Numbers(log, "Memory allocated: ");
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[0], loaded[1]);
    EXPECT_EQ(ErrorLines(tree), std::vector<std::string>{});
    const std::vector<std::string> demo = DemoLog(tree);
    EXPECT_EQ(std::count(demo.begin(), demo.end(), "demo: area loaded"), 1);  // the first frame comes after both loads
    EXPECT_GE(FindLine(demo, "tour: frame 120, done"), 0);
}

// Standing in front of the hall's doorway touches the trigger "doorway", whose command opens
// the door through "door_wanted" (which starts the action "door") once, although the player
// stays three frames: an opening door is left alone. The door's section calls "door_opening"
// once (behind its "ontime" gate), which writes to "demo.log". The player walks on into the
// hall and the tour ends before four seconds have passed since it left the door's way, so the
// door never shuts ("a.return door").
TEST(DemoRun, DoorOpensThroughItsTrigger) {
    e2e::DataTree tree;
    const e2e::RunResult run = tree.Run({"-map", "demo"});
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> demo = DemoLog(tree);
    ExpectInOrder(demo, {"tour: frame 5, at the door", "door: opening 1", "tour: frame 120, done"});
    EXPECT_EQ(FindLine(demo, "door: opening 2"), -1);
    const std::vector<std::string> log = tree.RenderLog();
    ExpectInOrder(log, {"EXECUTE: pl_pos_z 130972", "EXECUTE: a.start door", "EXECUTE: map_end"});
    EXPECT_EQ(std::count(log.begin(), log.end(), "EXECUTE: a.start door"), 1);
    EXPECT_EQ(FindLine(log, "EXECUTE: a.return door"), -1);
    EXPECT_EQ(ErrorLines(tree), std::vector<std::string>{});
}

// The yaw the tour logged at `frame` ("tour: frame N, view yaw Y").
float LoggedYaw(const std::vector<std::string>& demo, int frame) {
    const std::string prefix = "tour: frame " + std::to_string(frame) + ", view yaw ";
    for (const std::string& line : demo)
        if (line.rfind(prefix, 0) == 0) return std::stof(line.substr(prefix.size()));
    ADD_FAILURE() << "no yaw logged at frame " << frame;
    return 0.0f;
}

// The tour reads the camera's yaw back through the script object "camera" at frames 40 and
// 110. Left alone the view stays; mouse motion to the right injected between them turns it
// to the right (the yaw grows). Mouse look turns only a living host, so the host gets its
// health from "autoexec.cfg" (nothing else gives it any yet).
TEST(DemoRun, MouseMotionTurnsTheView) {
    e2e::DataTree still;
    const e2e::RunResult quiet = still.Run({"-map", "demo"});
    ASSERT_FALSE(quiet.timedOut);
    const std::vector<std::string> calm = DemoLog(still);
    EXPECT_FLOAT_EQ(LoggedYaw(calm, 40), LoggedYaw(calm, 110));

    e2e::DataTree tree;
    tree.Append("autoexec.cfg", "pl_health 100\n");
    const e2e::RunResult run = e2e::RunWithInput(tree, "wait 70\nmouse 150 0\nwait 400\n", {"-map", "demo"});
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> demo = DemoLog(tree);
    const float before = LoggedYaw(demo, 40), after = LoggedYaw(demo, 110);
    EXPECT_FLOAT_EQ(before, LoggedYaw(calm, 40));
    // The demo turns a full circle for 2,000 to 3,000 pixels of mouse travel.
    EXPECT_GT(after - before, 2.0f * 3.14159265f * 150.0f / 3000.0f);
    EXPECT_LT(after - before, 2.0f * 3.14159265f * 150.0f / 2000.0f);
}

// The value the tour logged as "tour: frame N, player <axis> V".
float LoggedPosition(const std::vector<std::string>& demo, int frame, char axis) {
    const std::string prefix = "tour: frame " + std::to_string(frame) + ", player " + axis + " ";
    for (const std::string& line : demo)
        if (line.rfind(prefix, 0) == 0) return std::stof(line.substr(prefix.size()));
    ADD_FAILURE() << "no position logged at frame " << frame;
    return 0.0f;
}

// The tour leaves the player standing in the hall from frame 8 to 60 and logs where it stands
// at frames 12 and 55. Left alone it stays; the forward key held through the input path
// ("client_work_controls" makes it the movement bit) walks it toward the doorway, which the
// plate has opened; the walls keep it between them and it can only leave through the doorway.
// The tour sets it down 8 units over the floor (at 512): gravity brings it onto the floor and
// the floor holds it there while it walks.
TEST(DemoRun, HoldingForwardWalksThePlayerThroughTheHall) {
    e2e::DataTree tree;
    const e2e::RunResult run = e2e::RunWithInput(tree, "wait 20\nhold 25 Up\nwait 400\n", {"-map", "demo"});
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> demo = DemoLog(tree);
    const float x0 = LoggedPosition(demo, 12, 'x'), z0 = LoggedPosition(demo, 12, 'z');
    const float x1 = LoggedPosition(demo, 55, 'x'), z1 = LoggedPosition(demo, 55, 'z');
    EXPECT_NEAR(x0, 131584.0f, 1.0f);
    EXPECT_NEAR(z0, 131584.0f, 1.0f);
    EXPECT_GT(std::hypot(x1 - x0, z1 - z0), 50.0f);
    EXPECT_NEAR(LoggedPosition(demo, 55, 'y'), 512.0f, 2.0f);
    // The hall spans 131072 .. 132096 on both axes; its doorway 131456 .. 131712 in x at z 131072.
    EXPECT_GT(x1, 131072.0f);
    EXPECT_LT(x1, 132096.0f);
    EXPECT_LT(z1, 132096.0f);
    if (z1 < 131072.0f) {
        EXPECT_GT(x1, 131456.0f);
        EXPECT_LT(x1, 131712.0f);
    }
}

// The lever in the workshop is a use trigger that switches the lift: the tour sets the player
// down before it, looking at it, and the use key (E) held through the input path reaches it
// through the use probe and pauses the lift, once however long the key is held; the lever tips
// over, as pictures before and after show. The frame time is forced so that the probe's
// 0.2-second tick comes round while the key is down.
TEST(DemoRun, TheUseKeyPullsTheLeverThatPausesTheLift) {
    e2e::DataTree tree;
    tree.Append("autoexec.cfg", "\nr.forcedfps 20\n");
    ASSERT_TRUE(e2e::AddToTour(tree, "if (tour_frame = 70)\n",
                               "if (tour_frame = 61)\n{\ncommand \"pl_pos_x 132187\"\ncommand \"pl_pos_y 520\"\n"
                               "command \"pl_pos_z 131300\"\n}\n"
                               "if (tour_frame = 62)\n{\ncommand \"screenshot\"\n}\n"
                               "if (tour_frame = 95)\n{\ncommand \"screenshot\"\n}\n"));
    const e2e::RunResult run = e2e::RunWithInput(tree, "wait 63\nhold 20 E\nwait 400\n", {"-map", "demo"});
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> log = tree.RenderLog();
    ExpectInOrder(log, {"EXECUTE: pl_pos_z 131300", "EXECUTE: a.pause lift", "EXECUTE: map_end"});
    EXPECT_EQ(std::count(log.begin(), log.end(), "EXECUTE: a.pause lift"), 1);
    EXPECT_EQ(FindLine(log, "EXECUTE: a.continue lift"), -1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "EXECUTE: a.start lever"), 1);
    // The lever stands in the middle of the view, 113 units ahead: its post fills a strip down
    // the middle, which it leaves when it tips.
    const std::string before = tree.Read("shot0002.BMP"), after = tree.Read("shot0003.BMP");
    ASSERT_TRUE(e2e::IsShot(before) && e2e::IsShot(after));
    int moved = 0;
    for (int y = 150; y < 700; y += 50)
        moved = std::max(moved, e2e::Difference(e2e::MeanIn(before, 470, y, 554, y + 50),
                                                e2e::MeanIn(after, 470, y, 554, y + 50)));
    EXPECT_GT(moved, 60) << "the lever did not move";
}

} // namespace

namespace {

// Every frame, around the tour's own step (one command waits for the next frame): the
// character count, the first character's view (type, id) and its posed box, logged at frames
// 100 and 118, while the tour is outdoors at the lake (indoors, the outdoors and what stands
// on it are out of play).
constexpr const char* kGuardWatch = R"(
procedure guard_log
{
get_objectdata characters_count
ax = obj_data0
strf "guard: count %.0f"
_call io_printf
index = 0
get_objectdata character
ax = obj_data0
strf "guard: type %.0f"
_call io_printf
ax = obj_data2
strf "guard: id %.0f"
_call io_printf
param1 = 0
_call calccharacterbox
ax = _box.x1
strf "guard: box %.3f"
_call io_printf
ax = _box.x2
strf "guard: box %.3f"
_call io_printf
ax = _box.z1
strf "guard: box %.3f"
_call io_printf
ax = _box.y2
strf "guard: box %.3f"
_call io_printf
}

procedure guard_watch
{
guard_frame = guard_frame + 1
if (guard_frame = 1)
{
call demo_begin
}
if (guard_frame > 1)
{
call tour_step
}
if (guard_frame = 100)
{
call guard_log
}
if (guard_frame = 118)
{
call guard_log
}
command "pre_command call guard_watch"
}
)";

} // namespace

// The area places two guards; with the character update on they play their idle track, so a
// guard's posed box differs between two frames, and the script views list them.
TEST(DemoRun, TheGuardIsPlacedAndAnimates) {
    e2e::DataTree tree;
    tree.Append("data/areas/demo/scripts/vars.cfg", "\nfloat guard_frame\n");
    tree.Append("data/areas/demo/scripts/demo.cfg", kGuardWatch);
    tree.Write("data/areas/demo/scripts/startup.cfg",
               "g.characters 1\npre_command call guard_watch\n");
    const e2e::RunResult run = tree.Run({"-map", "demo"});
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> demo = DemoLog(tree);
    std::vector<std::string> lines;
    for (const std::string& line : demo)
        if (line.rfind("guard: ", 0) == 0) lines.push_back(line);
    ASSERT_EQ(lines.size(), 14u) << (lines.empty() ? "" : lines[0]);
    // At the lake the tour hands the outdoor guard (id 1) a game action: it walks 150 units
    // on, and the action's last section reports from a script before the tour ends.
    const std::vector<long> walked = Numbers(demo, "walk: the guard arrived, frame ");
    ASSERT_EQ(walked.size(), 1u);
    EXPECT_GT(walked[0], 90);
    EXPECT_LT(walked[0], 120);
    EXPECT_EQ(lines[0], "guard: count 2");  // the hall's guard and the one outdoors
    EXPECT_EQ(lines[1], "guard: type 1");
    EXPECT_EQ(lines[2], "guard: id 0");     // the hall's, placed first
    const std::vector<std::string> first(lines.begin() + 3, lines.begin() + 7), second(lines.begin() + 10, lines.end());
    EXPECT_NE(first, second);  // the idle track moved the model
    EXPECT_NE(lines[6], "guard: box -1024000.000");
    EXPECT_EQ(ErrorLines(tree), std::vector<std::string>{});
}

namespace {

// In place of the tour: the player stays at the birth place, out of the outdoor guard's
// sight, while the guard walks its beat unable to notice anyone; at frame 80 the player stands
// 700 units ahead of the guard, and from then on it may notice. Every frame logs when the guard
// first attacks and first strikes; the program quits a few frames after the strike, or at
// frame 900.
constexpr const char* kGuardScene = R"(
procedure scene_guard
{
index = 1
get_objectdata character
scene_state = obj_data5
scene_slot = obj_data4
scene_x = obj_data9
scene_z = obj_data11
scene_yaw = obj_data14
}

procedure scene_log
{
ax = scene_frame
strf "scene: frame %.0f"
_call io_printf
ax = scene_state
strf "scene: state %.0f"
_call io_printf
ax = scene_x
strf "scene: x %.0f"
_call io_printf
ax = scene_z
strf "scene: z %.0f"
_call io_printf
get_objectdata splayer
ax = obj_data15
strf "scene: player x %.0f"
_call io_printf
ax = obj_data17
strf "scene: player z %.0f"
_call io_printf
}

procedure guard_scene
{
scene_frame = scene_frame + 1
if (scene_frame = 1)
{
call demo_begin
command "d.dont_detect_pl 1"
}
call scene_guard
if (scene_frame = 2)
{
call scene_log
}
if (scene_frame = 80)
{
ax = scene_x - sin(scene_yaw) * 700
set_value pl_pos_x
ax = scene_z - cos(scene_yaw) * 700
set_value pl_pos_z
command "pl_pos_y 520"
call scene_log
command "d.dont_detect_pl 0"
command "pl_health 20"
}
if (scene_frame > 80)
{
if (scene_attack = 0)
{
if (scene_state > 3.5)
{
scene_attack = scene_frame
call scene_log
}
}
if (scene_strike = 0)
{
if (scene_slot = 14)
{
scene_strike = scene_frame
call scene_log
}
}
}
if (scene_strike > 0)
{
get_objectdata splayer
if (obj_data13 = 0)
{
scene_dead = scene_frame
}
if (scene_dead > 0)
{
if (scene_back = 0)
{
if (obj_data13 > 99)
{
scene_back = scene_frame
ax = obj_data15
strf "scene: back at x %.0f"
_call io_printf
ax = obj_data17
strf "scene: back at z %.0f"
_call io_printf
}
}
}
if (scene_back > 0)
{
if (scene_frame = scene_back + 5)
{
command "quit"
}
}
}
if (scene_frame = 900)
{
command "quit"
}
command "pre_command call guard_scene"
}
)";

} // namespace

// The outdoor guard walks its beat while it sees nobody, notices the player in its sight, runs
// at the player and strikes.
TEST(DemoRun, TheOutdoorGuardPatrolsNoticesAndAttacks) {
    e2e::DataTree tree;
    tree.Append("data/areas/demo/scripts/vars.cfg",
                "\nfloat scene_frame\nfloat scene_state\nfloat scene_slot\nfloat scene_x\nfloat scene_z\n"
                "float scene_attack\nfloat scene_strike\nfloat scene_dead\nfloat scene_back\nfloat scene_yaw\n");
    tree.Append("data/areas/demo/scripts/demo.cfg", kGuardScene);
    tree.Write("data/areas/demo/scripts/startup.cfg", "pre_command call guard_scene\n");
    const e2e::RunResult run = tree.Run({"-map", "demo"});
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> demo = DemoLog(tree);
    const std::vector<long> frames = Numbers(demo, "scene: frame "), states = Numbers(demo, "scene: state ");
    const std::vector<long> xs = Numbers(demo, "scene: x "), zs = Numbers(demo, "scene: z ");
    ASSERT_EQ(frames.size(), 4u) << "the guard never attacked or never struck";
    ASSERT_EQ(states.size(), 4u);
    ASSERT_EQ(xs.size(), 4u);
    ASSERT_EQ(zs.size(), 4u);
    // Unseen, it walks: the same state at frames 2 and 80, and another place.
    EXPECT_EQ(states[0], 3);
    EXPECT_EQ(states[1], 3);
    EXPECT_GT(std::abs(xs[1] - xs[0]) + std::abs(zs[1] - zs[0]), 10);
    // Seen, it attacks, then strikes near the player.
    EXPECT_GE(states[2], 4);
    EXPECT_GE(states[3], 4);
    EXPECT_LE(frames[2], frames[3]);
    const std::vector<long> px = Numbers(demo, "scene: player x "), pz = Numbers(demo, "scene: player z ");
    ASSERT_EQ(px.size(), 4u);
    ASSERT_EQ(pz.size(), 4u);
    EXPECT_LT(std::hypot(double(xs[3] - px[3]), double(zs[3] - pz[3])), 600.0);
    // Each blow that lands costs 10 health (the scene leaves the player 20): two kill, and three
    // seconds later the player stands at the birth place with full health.
    EXPECT_EQ(Numbers(demo, "player: health "), (std::vector<long>{10, 0}));
    ExpectInOrder(demo, {"player: health 10", "player: health 0", "player: killed",
                         "player: back at the birth place"});
    const std::vector<long> backX = Numbers(demo, "scene: back at x "), backZ = Numbers(demo, "scene: back at z ");
    ASSERT_EQ(backX.size(), 1u) << "the player never came back";
    ASSERT_EQ(backZ.size(), 1u);
    EXPECT_EQ(backX[0], 131584);
    EXPECT_EQ(backZ[0], 129536);
    EXPECT_EQ(ErrorLines(tree), std::vector<std::string>{});
}

namespace {

constexpr int kCrowd = 12;

// A crowd of walking guards put down almost on one spot on open ground, out of the player's
// notice: at frame 3 and at frame 15 every guard of it logs where it stands; the program
// quits at frame 17.
std::string CrowdScene() {
    std::string s = "procedure crowd_log\n{\n";
    for (int k = 0; k < kCrowd; ++k)
        s += "index = " + std::to_string(2 + k) +
             "\nget_objectdata character\nax = obj_data9\nstrf \"crowd: x %.1f\"\n_call io_printf\n"
             "ax = obj_data11\nstrf \"crowd: z %.1f\"\n_call io_printf\n";
    s += "}\n\nprocedure crowd_scene\n{\ncrowd_frame = crowd_frame + 1\nif (crowd_frame = 1)\n{\n"
         "call demo_begin\ncommand \"d.dont_detect_pl 1\"\n";
    for (int k = 0; k < kCrowd; ++k)
        s += "crowd0 = " + std::to_string(133000 + 4 * k) + "\ncrowd1 = -1\ncrowd2 = 129536\n" +
             "_call addcharacter(&crowd0, 1, 3, 1, 0, " + std::to_string(100 + k) + ", 0)\n";
    s += "}\nif (crowd_frame = 3)\n{\ncall crowd_log\n}\nif (crowd_frame = 15)\n{\ncall crowd_log\n}\n"
         "if (crowd_frame = 17)\n{\ncommand \"quit\"\n}\ncommand \"pre_command call crowd_scene\"\n}\n";
    return s;
}

// The smallest distance between two guards of the crowd at a logged frame (0 or 1).
double ClosestPair(const std::vector<double>& xs, const std::vector<double>& zs, int frame) {
    double closest = 1e9;
    for (int a = 0; a < kCrowd; ++a)
        for (int b = a + 1; b < kCrowd; ++b) {
            const size_t i = size_t(frame * kCrowd + a), j = size_t(frame * kCrowd + b);
            closest = std::min(closest, std::hypot(xs[i] - xs[j], zs[i] - zs[j]));
        }
    return closest;
}

std::vector<double> Decimals(const std::vector<std::string>& log, const std::string& prefix) {
    std::vector<double> numbers;
    for (const std::string& line : log)
        if (line.rfind(prefix, 0) == 0) numbers.push_back(std::stod(line.substr(prefix.size())));
    return numbers;
}

} // namespace

// Guards standing in each other's way are columns to one another: a crowd put down 4 units
// apart spreads within a quarter of a second until no two stand closer than their width
// allows; with character collisions off ("g.nocharcoll") the same crowd stays bunched.
TEST(DemoRun, ACrowdOfGuardsKeepsApart) {
    for (int collide : {1, 0}) {
        SCOPED_TRACE(collide);
        e2e::DataTree tree;
        tree.Append("data/areas/demo/scripts/vars.cfg", "\nfloat crowd_frame\nfloat crowd0\nfloat crowd1\nfloat crowd2\n");
        tree.Append("data/areas/demo/scripts/demo.cfg", CrowdScene());
        tree.Write("data/areas/demo/scripts/startup.cfg",
                   std::string("g.characters 1\ng.nocharcoll ") + (collide ? "0" : "1") +
                       "\npre_command call crowd_scene\n");
        const e2e::RunResult run = tree.Run({"-map", "demo"});
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(run.status, 0) << run.err;
        const std::vector<std::string> demo = DemoLog(tree);
        const std::vector<double> xs = Decimals(demo, "crowd: x "), zs = Decimals(demo, "crowd: z ");
        ASSERT_EQ(xs.size(), size_t(2 * kCrowd));
        ASSERT_EQ(zs.size(), size_t(2 * kCrowd));
        EXPECT_LT(ClosestPair(xs, zs, 0), 10.0);  // just put down
        if (collide)
            EXPECT_GT(ClosestPair(xs, zs, 1), 30.0);  // the guards are 40 wide
        else
            EXPECT_LT(ClosestPair(xs, zs, 1), 10.0);
        EXPECT_EQ(ErrorLines(tree), std::vector<std::string>{});
    }
}
