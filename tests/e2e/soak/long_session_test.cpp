// A long session of the demo played as a person would, for the sanitizer build: walking, the
// guard's chase and blows, a death and the return, glass, cuts, crates, the door and the lever,
// quick saves and loads in a row, recordings, "g.restart", area changes (scripted and typed),
// and a host changing area under a joined client, which joins again. Every program must end
// without a sanitizer report or a leak the suppressions do not name, and "Memory allocated"
// after the last load of the area must be back within 1 MB of the first load's. In the normal
// build the same session checks the program stays up, what the session did, and the memory
// figure.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace {

using e2e::Replaced;

constexpr long kMemorySlack = 1L << 20;

// The session, one line of it a frame (frames at 20 a second of game time). The frame counter
// is a start-up variable: neither an area change nor a load puts it back. Where a step needs a
// key, the player is held in place for a stretch of frames and the key comes in its middle.
constexpr const char* kSession = R"(
// Notes the player's death and return; a returned player is left alone by the guards again.
procedure soak_fate
{
get_objectdata splayer
if (obj_data13 = 0)
{
if (soak_dead = 0)
{
soak_dead = 1
strf "soak: dead"
_call io_printf
}
}
if (obj_data13 > 0)
{
if (soak_dead > 0)
{
soak_dead = 0
strf "soak: alive again"
_call io_printf
command "d.dont_detect_pl 1"
}
}
}

// The player 400 units ahead of the outdoor guard, which may now notice it.
procedure soak_face_guard
{
index = 1
get_objectdata character
soak_x = obj_data9 - sin(obj_data14) * 400
soak_z = obj_data11 - cos(obj_data14) * 400
ax = soak_x
set_value pl_pos_x
ax = soak_z
set_value pl_pos_z
ax = 520
set_value pl_pos_y
command "d.dont_detect_pl 0"
}

procedure soak_at_crate
{
command "pl_pos_y 520"
command "pl_pos_z 131692"
command "pl_alpha 3.14159"
command "pl_beta 0.75"
}

// The keys of the session as the game sees them, to place the input in the log.
procedure soak_keys
{
ax = soak_frame
param1 = 69
_call get_keystate
if (result > 0)
{
strf "soak: E at %.0f"
_call io_printf
}
param1 = 116
_call get_keystate
if (result > 0)
{
strf "soak: F5 at %.0f"
_call io_printf
}
param1 = 120
_call get_keystate
if (result > 0)
{
strf "soak: F9 at %.0f"
_call io_printf
}
}

procedure soak_step
{
soak_frame = soak_frame + 1
call soak_fate
call soak_keys
// The first frame of an area: the typed reload near the end is the last one.
if (soak_area = 0)
{
ax = soak_frame
strf "soak: area at %.0f"
_call io_printf
if (soak_frame > 2000)
{
soak_end = soak_frame + 40
}
}
soak_area = 1
if (soak_frame = 1)
{
call demo_begin
command "d.dont_detect_pl 1"
}
// Frames 10 to 55: W held, then the mouse turns. 60: on the door's plate, which opens it; 70:
// in the hall, where a shot cuts the hall's guard and another breaks the tower's pane.
if (soak_frame = 60)
{
command "pl_pos_x 131584"
command "pl_pos_y 520"
command "pl_pos_z 130972"
command "pl_alpha 3.14159"
}
if (soak_frame = 70)
{
command "pl_pos_z 131584"
}
if (soak_frame = 75)
{
call cut_character
}
if (soak_frame = 80)
{
call shoot_glass
}
// The workshop: a shot cuts the first crate; then the player stands before the third, picks
// it up (E about frame 125), turns and throws it (E held about 165 to 185).
if (soak_frame = 85)
{
command "pl_pos_x 132352"
}
if (soak_frame = 95)
{
call shoot_crate
}
if (soak_frame > 99)
{
if (soak_frame < 150)
{
command "pl_pos_x 132532"
call soak_at_crate
}
}
if (soak_frame = 150)
{
command "pl_alpha 0.75"
command "pl_beta -0.15"
}
// Before the lever (E about frame 230): the lift stops.
if (soak_frame > 199)
{
if (soak_frame < 260)
{
command "pl_pos_x 132187"
command "pl_pos_y 520"
command "pl_pos_z 131270"
command "pl_alpha 0"
command "pl_beta 0.3"
}
}
// A recording that picks up the cut crate (E about frame 300), played back for 60 frames.
if (soak_frame > 269)
{
if (soak_frame < 330)
{
command "pl_pos_x 132372"
call soak_at_crate
}
}
if (soak_frame = 280)
{
strf "soak: record soak"
_call io_printf
command "record soak"
}
if (soak_frame = 320)
{
command "stop"
strf "soak: play soak"
_call io_printf
command "play soak"
}
if (soak_frame = 380)
{
strf "soak: stop soak"
_call io_printf
command "stop"
}
// F5 about frame 395 and F9 about 410; then three loads in two frames.
if (soak_frame = 425)
{
call quickload
call quickload
}
if (soak_frame = 427)
{
call quickload
}
// A recording of one frame, played (it ends and starts again all the time); then one of no
// frames (record, stop and play in one frame), which is refused.
if (soak_frame = 440)
{
command "record one"
}
if (soak_frame = 441)
{
command "stop"
command "play one"
}
if (soak_frame = 455)
{
command "stop"
}
if (soak_frame = 456)
{
command "record empty"
command "stop"
strf "soak: play empty"
_call io_printf
command "play empty"
}
if (soak_frame = 466)
{
strf "soak: stop empty"
_call io_printf
command "stop"
}
// The area again; the pane and a cut again; then the outdoor guard chases the player, strikes
// it down and the player comes back at the birth place.
if (soak_frame = 470)
{
command "map demo"
}
if (soak_frame = 475)
{
call shoot_glass
call cut_character
}
if (soak_frame = 490)
{
call soak_face_guard
}
// The area again, a restart of the program's window and device, loads after a cut; a game
// action then an area change, a game action then loads, and the same with the area ended.
if (soak_frame = 800)
{
command "map demo"
}
if (soak_frame = 805)
{
call shoot_glass
command "pl_pos_x 131584"
command "pl_pos_y 520"
command "pl_pos_z 130972"
}
if (soak_frame = 815)
{
command "pl_pos_z 131584"
command "g.restart"
}
if (soak_frame = 830)
{
call cut_character
call quicksave
}
if (soak_frame = 832)
{
call quickload
}
if (soak_frame = 834)
{
call quickload
}
if (soak_frame = 840)
{
command "g.start guard_walk:1"
}
if (soak_frame = 841)
{
command "map demo"
}
if (soak_frame = 850)
{
command "g.start guard_walk:1"
}
if (soak_frame = 852)
{
call quicksave
}
if (soak_frame = 854)
{
call quickload
}
if (soak_frame = 856)
{
call quickload
}
if (soak_frame = 860)
{
command "map_end"
command "g.start guard_walk:1"
command "call quicksave"
command "call quickload"
command "map demo"
}
if (soak_frame = 870)
{
call shoot_glass
call cut_character
call quicksave
command "map demo"
}
// The outdoor guard may notice the player again, who walks, runs and jumps about with the
// keys from frame 890 to about 1800, stands on the lift for a round and walks on to about 2300.
if (soak_frame = 880)
{
call soak_face_guard
}
if (soak_frame = 1800)
{
command "pl_pos_x 132822"
command "pl_pos_y 560"
command "pl_pos_z 131822"
}
if (soak_frame > 1799)
{
if (soak_frame < 2000)
{
get_value pl_pos_y
strf "soak: lift y %.1f"
_call io_printf
}
}
// About frame 2385 "map demo" is typed at the console; 40 frames after it the session ends.
if (soak_frame = soak_end)
{
strf "soak: done"
_call io_printf
command "quit"
}
if (soak_frame = 3000)
{
strf "soak: no typed reload"
_call io_printf
command "quit"
}
command "pre_command call soak_step"
}
)";

// The input of the session (frames of the program, a few ahead of the session's own count).
constexpr const char* kInput =
    "wait 10\nhold 40 W\nmouse 200 0\n"
    "wait 68\ntap E\n"        // the pick-up
    "wait 40\nhold 20 E\n"    // the throw
    "wait 45\ntap E\n"        // the lever
    "wait 70\ntap E\n"        // the pick-up while recording
    "wait 95\nkey F5\n"
    "wait 12\nkey F9\n"
    "wait 470\n"  // the walk about
    "hold 120 W\nmouse 400 0\nhold 80 W\nkey Space\nhold 60 A\nmouse -250 30\nhold 150 W\nhold 60 S\n"
    "mouse 600 -30\nhold 200 LShift\nhold 100 W\nkey Space\nhold 60 D\nmouse -800 0\n"
    "wait 400\n"  // still on the lift
    "hold 60 W\nmouse 300 0\nhold 100 Up\n"
    "wait 10\nkey `\nwait 3\ntext map demo\nkey Return\n"
    "wait 400\n";

// The environment of the programs a test starts: the input injector, which also keeps the
// graphics driver mapped to the end so that the leak check can name what it kept; sanitizer
// options that let the injector come first and unwind allocations by frame pointers (full
// unwinding deadlocks in the driver's code generator), and the project's leak suppressions.
class SanitizedRun {
public:
    SanitizedRun() {
        for (const char* name : {"LD_PRELOAD", "KESTRO_TEST_INPUT", "KESTRO_TEST_KEEP_DRIVERS", "ASAN_OPTIONS",
                                 "LSAN_OPTIONS", "UBSAN_OPTIONS"}) {
            const char* value = std::getenv(name);
            saved_.push_back({name, value ? value : "", value != nullptr});
        }
        const char* asan = std::getenv("ASAN_OPTIONS");
        setenv("ASAN_OPTIONS",
               (std::string(asan ? asan : "") + ":detect_leaks=1:verify_asan_link_order=0:fast_unwind_on_malloc=1").c_str(), 1);
        setenv("LSAN_OPTIONS", "suppressions=" KESTRO_LSAN_SUPPRESSIONS ":print_suppressions=0", 1);
        setenv("UBSAN_OPTIONS", "print_stacktrace=1", 1);
        setenv("LD_PRELOAD", KESTRO_INPUT_INJECTOR, 1);
        setenv("KESTRO_TEST_KEEP_DRIVERS", "1", 1);
    }
    ~SanitizedRun() {
        for (const Saved& s : saved_) {
            if (s.set) setenv(s.name, s.value.c_str(), 1);
            else unsetenv(s.name);
        }
    }
    SanitizedRun(const SanitizedRun&) = delete;
    SanitizedRun& operator=(const SanitizedRun&) = delete;

    // Starts the program in `tree` with `input` for the injector.
    static pid_t Start(const e2e::DataTree& tree, const std::string& input, const std::vector<std::string>& args) {
        tree.Write("input.txt", input);
        setenv("KESTRO_TEST_INPUT", (tree.path() + "/input.txt").c_str(), 1);
        return tree.Start(args);
    }

private:
    struct Saved {
        const char* name;
        std::string value;
        bool set;
    };
    std::vector<Saved> saved_;
};

// What a sanitizer printed, or "".
std::string SanitizerReport(const std::string& err) {
    for (const char* mark : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:",
                             "AddressSanitizer:DEADLYSIGNAL"}) {
        const size_t at = err.find(mark);
        if (at != std::string::npos) return err.substr(at > 200 ? at - 200 : 0, 6000);
    }
    return "";
}

std::vector<long> MemoryFigures(const std::vector<std::string>& log) {
    std::vector<long> figures;
    for (const std::string& line : log)
        if (line.rfind("Memory allocated: ", 0) == 0) figures.push_back(std::stol(line.substr(18)));
    return figures;
}

// The part of `text` after the first `from` and before the next `to`; "" without `from`.
std::string Between(const std::string& text, const std::string& from, const std::string& to) {
    const size_t begin = text.find(from);
    if (begin == std::string::npos) return "";
    const size_t end = text.find(to, begin + from.size());
    return text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

// The values of the lines of `text` that start with `prefix`, in order.
std::vector<float> Logged(const std::string& text, const std::string& prefix) {
    std::vector<float> values;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(prefix, 0) == 0) values.push_back(std::stof(line.substr(prefix.size())));
    return values;
}

long Count(const std::string& text, const std::string& what) {
    long n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

std::string SessionTree(const e2e::DataTree& tree) {
    // A small window keeps the frames quick; every frame is 0.05 s of game time.
    tree.Write("data/scripts/init.cfg", Replaced(Replaced(tree.Read("data/scripts/init.cfg"), "@v.sx 1024", "@v.sx 320"),
                                                 "@v.sy 768", "@v.sy 240"));
    tree.Append("autoexec.cfg", "\nr.forcedfps 20\nd.timescale 10\n");
    tree.Append("data/scripts/vars.cfg",
                "\nfloat soak_frame\nfloat soak_dead\nfloat soak_end\nfloat soak_x\nfloat soak_z\n");
    tree.Append("data/areas/demo/scripts/vars.cfg", "\nfloat soak_area\n");
    const std::string lever = "procedure lever_off\n{\n";
    std::string demo = tree.Read("data/areas/demo/scripts/demo.cfg");
    if (demo.find(lever) == std::string::npos) return "the demo has no lever_off";
    demo = Replaced(demo, lever, lever + "strf \"lever: off\"\n_call io_printf\n");
    tree.Write("data/areas/demo/scripts/demo.cfg", demo + kSession);
    tree.Write("data/areas/demo/scripts/startup.cfg", "pre_command call soak_step\n");
    return "";
}

TEST(LongSession, ThePlayedDemoStaysCleanAndGivesItsMemoryBackAtEveryLoad) {
    e2e::DataTree tree;
    ASSERT_EQ(SessionTree(tree), "");
    e2e::RunResult run;
    {
        SanitizedRun env;
        run = tree.Wait(SanitizedRun::Start(tree, kInput, {"-map", "demo"}));
    }
    ASSERT_FALSE(run.timedOut);
    const std::string report = SanitizerReport(run.err);
    EXPECT_TRUE(report.empty()) << report;
    EXPECT_EQ(run.status, 0) << run.err.substr(0, 4000);

    const std::string demo = tree.Read("demo.log");
    const std::vector<std::string> log = tree.RenderLog();
    const std::string render = [&] {
        std::string all;
        for (const std::string& line : log) all += line + "\n";
        return all;
    }();
    // The session did what it set out to do.
    EXPECT_NE(demo.find("soak: done"), std::string::npos) << demo;
    EXPECT_NE(demo.find("door: opening"), std::string::npos);
    EXPECT_GE(Count(demo, "glass: broken"), 3) << demo;
    EXPECT_NE(demo.find("cut: crate shot hits kind 256"), std::string::npos) << demo;
    EXPECT_NE(demo.find("throw: charge 1.00"), std::string::npos) << "the crate picked up and thrown\n" << demo;
    EXPECT_NE(demo.find("lever: off"), std::string::npos) << demo;
    EXPECT_NE(demo.find("player: killed"), std::string::npos) << demo;
    EXPECT_NE(demo.find("soak: alive again", demo.find("player: killed")), std::string::npos) << demo;
    EXPECT_GE(Count(demo, "play: restored"), 2) << demo;
    // The replay of the recorded pick-up throws nothing the live play did not: a pick-up is no
    // throw of charge 0.
    EXPECT_EQ(demo.find("throw: charge 0.00"), std::string::npos) << demo;
    EXPECT_EQ(Count(Between(demo, "soak: play soak", "soak: stop soak"), "throw: charge"),
              Count(Between(demo, "soak: record soak", "soak: play soak"), "throw: charge"))
        << demo;
    // A recording of no frames is refused, not restarted frame after frame.
    EXPECT_NE(tree.Read("errors.log").find("Record file holds no frames: data\\save\\empty.rec"), std::string::npos)
        << tree.Read("errors.log");
    EXPECT_NE(demo.find("soak: stop empty"), std::string::npos) << demo;
    EXPECT_EQ(Count(Between(demo, "soak: play empty", "soak: stop empty"), "play: restored"), 0) << demo;
    // Set down on the lift, the player rides it up (a whole ride is 384 units).
    const std::vector<float> lift = Logged(demo, "soak: lift y ");
    ASSERT_EQ(lift.size(), 200u) << demo;
    float low = lift.front(), rise = 0.0f;
    for (float y : lift) {
        low = std::min(low, y);
        rise = std::max(rise, y - low);
    }
    EXPECT_GT(rise, 360.0f) << demo.substr(demo.find("soak: lift y"), 4000);
    EXPECT_EQ(Count(render, "EXECUTE: call quicksave"), 2) << "F5 and the save after the area ended";
    EXPECT_EQ(Count(render, "EXECUTE: call quickload"), 2) << "F9 and the load after the area ended";
    EXPECT_EQ(Count(render, "Entering messages loop."), 2) << "g.restart";
    // The first load, six scripted reloads and the typed one; the last is back within 1 MB of
    // the first, whatever the session did in between.
    const std::vector<long> memory = MemoryFigures(log);
    ASSERT_EQ(memory.size(), 7u) << render;
    EXPECT_LE(memory.back() - memory.front(), kMemorySlack) << "first " << memory.front() << ", last " << memory.back();
}

// The loopback addresses of this test's own, as the network tests choose them.
std::string Address(int n) { return "127.51." + std::to_string(2 + getpid() % 250) + "." + std::to_string(n); }

// A host changes area twice under a joined client, which loses its game each time and joins
// again with "n.connect"; both end clean. The client watches the host's record (the first of
// its players' list), which only a state from the host rewrites: it marks it every frame, and a
// mark left for 100 frames (5 s, past the 4 s the client waits for a state) means the game
// ended. Back in twice, it asks the host to quit and quits.
TEST(LongSession, AHostChangesAreaUnderAJoinedClientThatJoinsAgainAndBothEndClean) {
    e2e::DataTree host, client;
    const std::string hostAddress = Address(1), clientAddress = Address(2);
    const std::string hostSteps = R"(
procedure net_step
{
net_frame = net_frame + 1
if (net_frame = 1)
{
command "d.dont_detect_pl 1"
}
if (net_frame = 150)
{
command "map demo"
}
if (net_frame = 350)
{
command "map demo"
}
if (net_frame = 1200)
{
command "quit"
}
command "pre_command call net_step"
}
)";
    const std::string clientSteps = R"(
procedure net_step
{
net_frame = net_frame + 1
net_wait = net_wait + 1
if (net_frame = 1)
{
command "d.dont_detect_pl 1"
}
if (net_frame = 2)
{
command "n.connect HOST"
}
get_objectdata cplayer
if (obj_data17 = 7)
{
net_stale = net_stale + 1
}
if (obj_data17 != 7)
{
net_stale = 0
if (net_lost = 1)
{
net_lost = 0
net_back = net_back + 1
net_wait = 0
}
}
obj_data17 = 7
set_objectdata cplayer
if (net_stale = 100)
{
net_stale = 0
net_lost = 1
command "n.connect HOST"
}
if (net_back = 2)
{
if (net_wait = 40)
{
command "n.remotecommand 'quit'-> HOST"
}
if (net_wait = 60)
{
command "n.remotecommand 'quit'-> HOST"
}
if (net_wait = 80)
{
command "quit"
}
}
if (net_frame = 1400)
{
command "quit"
}
command "pre_command call net_step"
}
)";
    for (const e2e::DataTree* tree : {&host, &client}) {
        tree->Append("data/scripts/vars.cfg",
                     "\nfloat net_frame\nfloat net_wait\nfloat net_stale\nfloat net_lost\nfloat net_back\n");
        tree->Append("autoexec.cfg", "\nr.forcedfps 20\n");
    }
    host.Append("data/areas/demo/scripts/demo.cfg", hostSteps);
    client.Append("data/areas/demo/scripts/demo.cfg", Replaced(clientSteps, "HOST", hostAddress));
    host.Write("data/areas/demo/scripts/startup.cfg",
               "n.start " + hostAddress + "\nn.remoteconsole 1\npre_command call net_step\n");
    client.Write("data/areas/demo/scripts/startup.cfg", "n.start " + clientAddress + "\npre_command call net_step\n");

    e2e::RunResult hostRun, clientRun;
    {
        SanitizedRun env;
        const pid_t h = SanitizedRun::Start(host, "wait 2000\n", {"-map", "demo"});
        EXPECT_TRUE(e2e::WaitWhileRunning(h, [&] { return e2e::FindLine(host.RenderLog(), "Entering messages loop.") >= 0; }));
        const pid_t c = SanitizedRun::Start(client, "hold 60 Up\nwait 2000\n", {"-map", "demo"});
        clientRun = client.Wait(c);
        hostRun = host.Wait(h);
    }
    for (const e2e::RunResult* run : {&hostRun, &clientRun}) {
        EXPECT_FALSE(run->timedOut);
        const std::string report = SanitizerReport(run->err);
        EXPECT_TRUE(report.empty()) << report;
        EXPECT_EQ(run->status, 0) << run->err.substr(0, 4000);
    }
    // The client joined before each of the host's area changes and again after each.
    const std::vector<std::string> log = host.RenderLog();
    const std::string joined = "SERVER: New player (" + clientAddress + ") added.";
    const int first = e2e::FindLine(log, "EXECUTE: map demo");
    const int second = e2e::FindLine(log, "EXECUTE: map demo", first + 1);
    ASSERT_GE(first, 0);
    ASSERT_GT(second, first);
    const int join = e2e::FindLine(log, joined);
    EXPECT_GE(join, 0);
    EXPECT_LT(join, first);
    const int rejoin = e2e::FindLine(log, joined, first);
    EXPECT_GT(rejoin, first);
    EXPECT_LT(rejoin, second);
    EXPECT_GT(e2e::FindLine(log, joined, second), second);
    // Once each: no join of the client was lost or made in vain.
    EXPECT_EQ(std::count(log.begin(), log.end(), joined), 3);
    const std::vector<long> memory = MemoryFigures(log);
    ASSERT_EQ(memory.size(), 3u);
    EXPECT_LE(memory.back() - memory.front(), kMemorySlack);
}

} // namespace
