#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <thread>
#include <utility>

#include "e2e_support.h"
#include "shot_regions.h"

namespace {

using e2e::Replaced;
using e2e::WaitUntil;
using e2e::WaitWhileRunning;

// The host stands 500 units south of the birth place, where a joining player enters, and
// looks north at it. Once a player has joined (slot 1 has health) it takes a picture, and
// later quits by itself.
constexpr const char* kHostSteps = R"(
procedure recipe_step
{
recipe_frame = recipe_frame + 1
if (recipe_frame = 2)
{
command "pl_health 100"
command "pl_pos_x 131584"
command "pl_pos_y 520"
command "pl_pos_z 130036"
command "pl_alpha 0"
}
cur_player = 1
get_value pl_health
cur_player = -1
if (recipe_joined = 0)
{
if (ax > 0)
{
recipe_joined = recipe_frame
}
}
if (recipe_joined > 0)
{
recipe_wait = recipe_frame - recipe_joined
if (recipe_wait = 40)
{
command "screenshot"
}
if (recipe_wait = 200)
{
command "quit"
}
}
command "pre_command call recipe_step"
}
)";

// The client, once the host's state shows the host's player where it stands, turns to look
// south at it, takes a picture and quits.
constexpr const char* kClientSteps = R"(
procedure recipe_step
{
recipe_frame = recipe_frame + 1
get_objectdata cplayer
if (recipe_joined = 0)
{
if (obj_data17 > 130000)
{
recipe_joined = recipe_frame
command "pl_alpha 3.14159"
}
}
if (recipe_joined > 0)
{
recipe_wait = recipe_frame - recipe_joined
if (recipe_wait = 40)
{
command "screenshot"
}
if (recipe_wait = 50)
{
command "quit"
}
}
command "pre_command call recipe_step"
}
)";

// What a player types: the console opened, the line, Enter, the console closed.
std::string Typed(const std::string& line) { return "key `\nwait 10\ntext " + line + "\nkey Return\nwait 5\nkey `\nwait 5\n"; }

// Loopback addresses of this test's own (127.51.x.n, x from the process id): the game port is
// fixed, so programs of tests running side by side must not share an address. The recipe's
// 127.0.0.1 differs only in that it is also the address a game keeps before "n.start".
std::string Address(int n) { return "127.51." + std::to_string(2 + getpid() % 250) + "." + std::to_string(n); }

bool Logged(const e2e::DataTree& tree, const std::string& line) { return e2e::FindLine(tree.RenderLog(), line) >= 0; }

// Two programs on one machine as the README says: each in a data folder of its own, with one
// temporary folder between them; each loads the area and then, at the console, the host types
// "n.start <its address>", the client "n.start <its address>" and "n.connect <the host's>".
// The host's window is in the background the whole time (another window has the focus): it
// goes on ticking and drawing. The client joins, and each sees the other.
TEST(NetworkRecipe, TwoProgramsOnOneMachineJoinAndSeeEachOther) {
    e2e::DataTree host, client;
    client.ShareTempFolderOf(host);
    const std::string hostAddress = Address(1), clientAddress = Address(2);
    for (e2e::DataTree* tree : {&host, &client}) {
        tree->Append("data/areas/demo/scripts/vars.cfg", "\nfloat recipe_frame\nfloat recipe_joined\nfloat recipe_wait\n");
        tree->Write("data/areas/demo/scripts/startup.cfg", "d.dont_detect_pl 1\nc.camdist 0\npre_command call recipe_step\n");
    }
    host.Append("data/areas/demo/scripts/demo.cfg", kHostSteps);
    client.Append("data/areas/demo/scripts/demo.cfg", kClientSteps);

    host.Write("input.txt", "wait 30\n" + Typed("n.start " + hostAddress) + "focus out\nwait 100000\n");
    const std::string hostInput = host.path() + "/input.txt";
    setenv("LD_PRELOAD", KESTRO_INPUT_INJECTOR, 1);
    setenv("KESTRO_TEST_INPUT", hostInput.c_str(), 1);
    setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 0);
    const pid_t h = host.Start({"-map", "demo"});
    unsetenv("LD_PRELOAD");
    unsetenv("KESTRO_TEST_INPUT");
    ASSERT_TRUE(WaitWhileRunning(h, [&] { return Logged(host, "Window in the background: network play goes on."); }))
        << "the host's window lost the focus after its network started";

    e2e::RunResult clientRun;
    std::thread clientThread([&] {
        clientRun = e2e::RunWithInput(client, "wait 30\n" + Typed("n.start " + clientAddress) +
                                                  Typed("n.connect " + hostAddress) + "wait 100000\n",
                                      {"-map", "demo"});
    });
    const bool connectTyped = WaitUntil([&] { return Logged(client, "EXECUTE: n.connect " + hostAddress); });
    const bool joined = connectTyped && WaitWhileRunning(h, [&] {
        return Logged(host, "SERVER: New player (" + clientAddress + ") added.");
    });
    clientThread.join();
    const e2e::RunResult hostRun = host.Wait(h);
    EXPECT_TRUE(connectTyped);
    EXPECT_TRUE(joined) << "the client joined after typing n.connect";
    EXPECT_FALSE(clientRun.timedOut);
    EXPECT_EQ(clientRun.status, 0) << clientRun.err;
    EXPECT_FALSE(hostRun.timedOut);
    EXPECT_EQ(hostRun.status, 0) << hostRun.err;
    const std::vector<std::string> log = host.RenderLog();
    int shutdowns = 0;
    for (int i = e2e::FindLine(log, "Window in the background: network play goes on."); i >= 0 && i < int(log.size()); ++i)
        shutdowns += log[i] == "Shutting down 3d hardware" ? 1 : 0;
    EXPECT_EQ(shutdowns, 1)
        << "only the quit shuts the device down: the host kept it in the background";

    const std::string hostShot = host.Read("shot0001.BMP"), clientShot = client.Read("shot0001.BMP");
    ASSERT_TRUE(e2e::IsShot(hostShot)) << "the host drew in the background";
    ASSERT_TRUE(e2e::IsShot(clientShot));
    // Each sees the other's yellow figure in the middle of its view, 500 units ahead.
    for (const auto& [who, shot] : {std::pair{"the host sees the client", &hostShot}, std::pair{"the client sees the host", &clientShot}}) {
        const e2e::Mean body = e2e::MeanIn(*shot, 500, 400, 524, 440);
        EXPECT_GT(body.r, body.b + 80) << who;
        EXPECT_GT(body.g, body.b + 80) << who;
        EXPECT_GT(body.r, body.g / 2 + 60) << who << ": not the grass";
    }
}

} // namespace
