#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace {

using e2e::Replaced;
using e2e::WaitWhileRunning;

// The host keeps a health of 77, which no set-up gives, and notes in "join.log" on every frame
// what its own record and slot 1's hold once a player has joined there: the player fields
// reach slot 1's record while "cur_player" names it.
constexpr const char* kHostSteps = R"(
procedure join_step
{
join_frame = join_frame + 1
if (join_frame = 1)
{
strf "join.log"
_call io_deletefile
_call io_setfile
}
if (join_frame = 2)
{
command "pl_health 77"
}
cur_player = 1
get_value pl_health
join_health = ax
get_value pl_pos_x
join_x = ax
get_value pl_pos_z
join_z = ax
cur_player = -1
if (join_health > 0)
{
ax = join_frame
strf "host %.0f"
_call io_printf
ax = join_health
strf "slot health %.0f"
_call io_printf
ax = join_x
strf "slot x %.1f"
_call io_printf
ax = join_z
strf "slot z %.1f"
_call io_printf
get_value pl_health
strf "host health %.0f"
_call io_printf
}
command "pre_command call join_step"
}
)";

// The client joins; once the host's state shows the host (its health 77) it notes the frame,
// and from then on, every frame, where its camera stands and where it looks. Near the end it
// asks the host to quit (twice, a datagram may be lost) and quits.
constexpr const char* kClientSteps = R"(
procedure join_step
{
join_frame = join_frame + 1
if (join_frame = 1)
{
strf "join.log"
_call io_deletefile
_call io_setfile
}
if (join_frame = 2)
{
command "n.connect HOST"
}
get_objectdata cplayer
if (join_seen = 0)
{
if (obj_data13 = 77)
{
join_seen = join_frame
ax = join_frame
strf "joined %.0f"
_call io_printf
}
}
if (join_seen > 0)
{
ax = join_frame
strf "client %.0f"
_call io_printf
get_objectdata camera
ax = obj_data0
strf "x %.1f"
_call io_printf
ax = obj_data2
strf "z %.1f"
_call io_printf
ax = obj_data3
strf "yaw %.4f"
_call io_printf
}
if (join_frame = 330)
{
command "n.remotecommand 'quit'-> HOST"
}
if (join_frame = 345)
{
command "n.remotecommand 'quit'-> HOST"
}
if (join_frame = 360)
{
command "quit"
}
command "pre_command call join_step"
}
)";

// What one side noted: for each frame it noted, its values by name.
using Notes = std::map<int, std::map<std::string, float>>;

Notes ReadNotes(const std::string& text, const std::string& frameWord) {
    Notes notes;
    std::istringstream in(text);
    std::string line;
    int frame = -1;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t blank = line.rfind(' ');
        if (blank == std::string::npos) continue;
        const std::string name = line.substr(0, blank);
        const float value = std::stof(line.substr(blank + 1));
        if (name == frameWord) frame = static_cast<int>(value);
        else if (frame >= 0) notes[frame][name] = value;
    }
    return notes;
}

// The value `name` noted at the first noted frame at or after `frame`, or NaN.
float At(const Notes& notes, int frame, const std::string& name) {
    const auto it = notes.lower_bound(frame);
    if (it == notes.end() || !it->second.count(name)) {
        ADD_FAILURE() << "nothing noted for " << name << " from frame " << frame;
        return std::nanf("");
    }
    return it->second.at(name);
}

// The loopback addresses of this test's own (127.50.x.n, x from the process id): the game port
// is fixed, so programs of tests running side by side must not share an address.
std::string Address(int n) { return "127.50." + std::to_string(2 + getpid() % 250) + "." + std::to_string(n); }

float Heading(float dx, float dz) { return std::atan2(dx, -dz); }

// The heading of a walk that starts at (x, z) by frame `from`: towards the first place noted
// from then on that lies 40 units away or more. Only the walk's start counts: the host moves
// the player as long as its own frames see the key held, which on a busy machine can be
// longer than the client's frames held it, and the rest of the walk may run along a wall.
float WalkHeading(const Notes& notes, int from, float x, float z) {
    for (auto it = notes.lower_bound(from); it != notes.end(); ++it) {
        const float dx = it->second.at("x") - x, dz = it->second.at("z") - z;
        if (std::hypot(dx, dz) >= 40.0f) return Heading(dx, dz);
    }
    ADD_FAILURE() << "no walk from frame " << from;
    return std::nanf("");
}

// Differences of two angles, into -pi .. pi.
float AngleBetween(float a, float b) { return std::remainder(a - b, 2.0f * static_cast<float>(M_PI)); }

// A second player joins a host over the loopback interface and plays with real input: it
// enters alive (the demo's set-up gives it 100 health and leaves the host's alone), walks
// forward, turns with the mouse and walks again, and the host moves its record the same way.
TEST(NetworkJoin, AJoinedPlayerEntersAliveAndWalksAndTurnsWithItsInput) {
    e2e::DataTree host, client;
    const std::string hostAddress = Address(1), clientAddress = Address(2);
    const std::string quiet = "d.dont_detect_pl 1\n";
    for (const e2e::DataTree* tree : {&host, &client})
        tree->Append("data/areas/demo/scripts/vars.cfg",
                     "\nfloat join_frame\nfloat join_seen\nfloat join_health\nfloat join_x\nfloat join_z\n");
    host.Write("data/areas/demo/scripts/startup.cfg",
               quiet + "n.start " + hostAddress + "\nn.remoteconsole 1\npre_command call join_step\n");
    host.Append("data/areas/demo/scripts/demo.cfg", kHostSteps);
    // The client's camera at its player's eyes (the demo's view stands 256 units behind), so
    // the camera's place is the player's.
    client.Write("data/areas/demo/scripts/startup.cfg",
                 quiet + "c.camdist 0\nn.start " + clientAddress + "\npre_command call join_step\n");
    client.Append("data/areas/demo/scripts/demo.cfg", Replaced(kClientSteps, "HOST", hostAddress));
    // A brisk mouse, so that one motion turns the view by about a radian.
    client.Append("autoexec.cfg", "c.mousespeed 1\n");

    const pid_t h = host.Start({"-map", "demo"});
    ASSERT_TRUE(WaitWhileRunning(h, [&] { return host.Exists("join.log"); }));
    // Frames 160..190 walk, 205 turns, 220..250 walk again.
    const e2e::RunResult clientRun =
        e2e::RunWithInput(client, "wait 160\nhold 30 Up\nwait 15\nmouse 300 0\nwait 15\nhold 30 Up\nwait 400\n", {"-map", "demo"});
    const e2e::RunResult hostRun = host.Wait(h);
    EXPECT_FALSE(clientRun.timedOut);
    EXPECT_EQ(clientRun.status, 0) << clientRun.err;
    EXPECT_FALSE(hostRun.timedOut);
    EXPECT_EQ(hostRun.status, 0) << hostRun.err;

    const std::string clientLog = client.Read("join.log"), hostLog = host.Read("join.log");
    const Notes seen = ReadNotes(clientLog, "client"), held = ReadNotes(hostLog, "host");
    ASSERT_FALSE(seen.empty()) << clientLog;
    ASSERT_FALSE(held.empty()) << hostLog;
    ASSERT_LT(seen.begin()->first, 150) << "joined too late for the input";

    // The joined player's record on the host: alive from its set-up; the host's health untouched.
    for (const auto& [frame, values] : held) {
        EXPECT_EQ(values.at("slot health"), 100.0f) << "host frame " << frame;
        EXPECT_EQ(values.at("host health"), 77.0f) << "host frame " << frame;
    }

    // The client: its camera rides its own player, which walks, then turns right, then walks on.
    // Where it stands before the first walk, at the corner (after the turn, before the second
    // walk; the host's state comes back a few frames after the keys), and at the end.
    const float x0 = At(seen, 155, "x"), z0 = At(seen, 155, "z"), x1 = At(seen, 218, "x"), z1 = At(seen, 218, "z");
    const float x2 = seen.rbegin()->second.at("x"), z2 = seen.rbegin()->second.at("z");
    const float yaw0 = At(seen, 155, "yaw"), yaw1 = At(seen, 200, "yaw"), yaw2 = At(seen, 215, "yaw");
    EXPECT_GT(std::hypot(x1 - x0, z1 - z0), 60.0f) << "the first walk";
    EXPECT_GT(std::hypot(x2 - x1, z2 - z1), 60.0f) << "the second walk";
    EXPECT_EQ(yaw0, yaw1) << "no turn before the mouse moved";
    const float turn = AngleBetween(yaw2, yaw1);
    EXPECT_GT(turn, 0.5f) << "turned right";
    EXPECT_LT(turn, 2.0f);
    EXPECT_NEAR(AngleBetween(WalkHeading(seen, 218, x1, z1), WalkHeading(seen, 155, x0, z0)), turn, 0.25f)
        << "walked where it looks";

    // The host moved slot 1 the same way: from where the client entered, through the corner
    // where it turned, to where it stands. The host's frames run beside the client's, so its
    // path is matched by place, not by frame.
    std::vector<std::pair<float, float>> path;
    for (const auto& [frame, values] : held) path.emplace_back(values.at("slot x"), values.at("slot z"));
    ASSERT_GE(path.size(), 3u);
    float nearest = 1e9f;
    for (const auto& [x, z] : path) nearest = std::min(nearest, std::hypot(x - x1, z - z1));
    EXPECT_LT(nearest, 8.0f) << "the corner where it turned";
    EXPECT_NEAR(path.back().first, x2, 16.0f) << "where the client stands";
    EXPECT_NEAR(path.back().second, z2, 16.0f) << "where the client stands";
    EXPECT_NEAR(path.front().first, x0, 16.0f) << "where the client entered";
    EXPECT_NEAR(path.front().second, z0, 16.0f) << "where the client entered";
}

} // namespace
