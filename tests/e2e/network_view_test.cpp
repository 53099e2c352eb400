#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <string>

#include "e2e_support.h"
#include "shot_regions.h"

namespace {

using e2e::Replaced;
using e2e::WaitWhileRunning;

// The host stands 500 units south of the area's birth place, where a joining player enters,
// and looks north at it; it takes a picture before anyone joined and another when the client
// asks for one (the host lets its joined players' console lines run).
constexpr const char* kHostSteps = R"(
procedure view_step
{
view_frame = view_frame + 1
if (view_frame = 2)
{
command "pl_health 100"
command "pl_pos_x 131584"
command "pl_pos_y 520"
command "pl_pos_z 130036"
command "pl_alpha 0"
}
if (view_frame = 20)
{
command "screenshot"
}
command "pre_command call view_step"
}
)";

// The client joins and, once the host's state shows the host's player where it stands, turns
// to look south at it, lets the picture settle, takes its own picture and asks the host for
// one; then it asks the host to quit (twice, a datagram may be lost) and quits.
constexpr const char* kClientSteps = R"(
procedure view_step
{
view_frame = view_frame + 1
if (view_frame = 2)
{
command "n.connect HOST"
}
get_objectdata cplayer
if (view_joined = 0)
{
if (obj_data17 > 130000)
{
view_joined = view_frame
command "pl_alpha 3.14159"
}
}
if (view_joined > 0)
{
view_wait = view_frame - view_joined
if (view_wait = 60)
{
command "screenshot"
command "n.remotecommand 'screenshot'-> HOST"
}
if (view_wait = 70)
{
command "n.remotecommand 'quit'-> HOST"
}
if (view_wait = 90)
{
command "n.remotecommand 'quit'-> HOST"
}
if (view_wait = 110)
{
command "quit"
}
}
command "pre_command call view_step"
}
)";

// The outdoor guard keeps to its beat instead of going for the players.
const std::string kQuiet = "d.dont_detect_pl 1\n";

// Loopback addresses of this test's own (127.49.x.n, x from the process id): the game port is
// fixed, so programs of tests running side by side must not share an address.
std::string Address(int n) { return "127.49." + std::to_string(2 + getpid() % 250) + "." + std::to_string(n); }

// A host and a client on the loopback interface: the host sees the joined player's body
// standing at the birth place, the client sees the host's.
TEST(NetworkView, TheHostAndAJoinedPlayerSeeEachOthersBodies) {
    e2e::DataTree host, client;
    const std::string hostAddress = Address(1), clientAddress = Address(2);
    for (const e2e::DataTree* tree : {&host, &client})
        tree->Append("data/areas/demo/scripts/vars.cfg", "\nfloat view_frame\nfloat view_joined\nfloat view_wait\n");
    host.Write("data/areas/demo/scripts/startup.cfg",
               kQuiet + "n.start " + hostAddress + "\nn.remoteconsole 1\npre_command call view_step\n");
    host.Append("data/areas/demo/scripts/demo.cfg", kHostSteps);
    client.Write("data/areas/demo/scripts/startup.cfg", kQuiet + "n.start " + clientAddress + "\npre_command call view_step\n");
    client.Append("data/areas/demo/scripts/demo.cfg", Replaced(kClientSteps, "HOST", hostAddress));

    const pid_t h = host.Start({"-map", "demo"});
    // The client starts once the host has taken its picture of the empty birth place.
    EXPECT_TRUE(WaitWhileRunning(h, [&] { return e2e::IsShot(host.Read("shot0001.BMP")); }));
    const pid_t c = client.Start({"-map", "demo"});
    const e2e::RunResult hostRun = host.Wait(h);
    const e2e::RunResult clientRun = client.Wait(c);
    EXPECT_FALSE(hostRun.timedOut);
    EXPECT_EQ(hostRun.status, 0) << hostRun.err;
    EXPECT_FALSE(clientRun.timedOut);
    EXPECT_EQ(clientRun.status, 0) << clientRun.err;

    const std::string before = host.Read("shot0001.BMP"), joined = host.Read("shot0002.BMP");
    const std::string seen = client.Read("shot0001.BMP");
    ASSERT_TRUE(e2e::IsShot(before) && e2e::IsShot(joined) && e2e::IsShot(seen));
    // The suit's yellow where the joined player stands (the middle of the host's view, 500
    // units ahead), on the grass that showed there before the join.
    const e2e::Mean body = e2e::MeanIn(joined, 500, 420, 524, 460);
    EXPECT_GT(body.r, body.b + 80) << "the suit's yellow";
    EXPECT_GT(body.g, body.b + 80) << "the suit's yellow";
    EXPECT_GT(e2e::Difference(body, e2e::MeanIn(before, 500, 420, 524, 460)), 150) << "the joined player's body";
    EXPECT_LT(e2e::Difference(e2e::MeanIn(joined, 784, 40, 984, 200), e2e::MeanIn(before, 784, 40, 984, 200)), 12) << "the sky";
    // The client, its camera behind its own player at the birth place, looking back south, sees
    // the host's body in its middle (the trunk), in front of the grass and the house.
    const e2e::Mean hostBody = e2e::MeanIn(seen, 496, 415, 528, 460);
    EXPECT_GT(hostBody.r, hostBody.b + 80) << "the host's suit";
    EXPECT_GT(hostBody.g, hostBody.b + 80) << "the host's suit";
    EXPECT_GT(hostBody.r, hostBody.g / 2 + 60) << "not the grass";
}

} // namespace
