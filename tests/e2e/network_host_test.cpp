#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "platform/platform.h"
#include "shot_regions.h"

namespace {

bool Logged(const std::vector<std::string>& log, const std::string& part) {
    for (const std::string& line : log)
        if (line.find(part) != std::string::npos) return true;
    return false;
}

// The tour's first picture (frame 30, the hall) shows the scene, not a stopped, black game.
void ExpectTheHallIsDrawn(const e2e::DataTree& tree) {
    const std::string shot = tree.Read("shot0001.BMP");
    ASSERT_TRUE(e2e::IsShot(shot));
    const e2e::Mean mean = e2e::MeanIn(shot, 0, 0, 1024, 768);
    EXPECT_GT(mean.r + mean.g + mean.b, 60) << "the picture is black";
}

// "n.connect" to a name that does not resolve says so and leaves the running game alone: the
// tour goes on drawing the area to its end.
TEST(NetworkHost, ConnectingToAnUnknownHostKeepsTheGame) {
    e2e::DataTree tree;
    ASSERT_TRUE(e2e::AddToTour(tree, "if (tour_frame = 60)\n",
                               "if (tour_frame = 20)\n{\ncommand \"n.connect nosuchhost.invalid\"\n}\n"));
    const e2e::RunResult run = tree.Run({"-map", "demo"});
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(tree.Read("demo.log").find("tour: frame 120, done"), std::string::npos) << tree.Read("demo.log");
    ExpectTheHallIsDrawn(tree);
}

// A host with its network started on an address of its own types "n.connect" to that very
// address: refused with a word, its server and the game go on and the tour draws to its end.
TEST(NetworkHost, ConnectingToItsOwnAddressKeepsTheGame) {
    e2e::DataTree tree;
    const std::string address = "127.66." + std::to_string(2 + getpid() % 250) + ".1";
    tree.Append("data/areas/demo/scripts/startup.cfg", "\nn.start " + address + "\n");
    ASSERT_TRUE(e2e::AddToTour(tree, "if (tour_frame = 60)\n",
                               "if (tour_frame = 20)\n{\ncommand \"n.connect " + address + "\"\n}\n"));
    const e2e::RunResult run = tree.Run({"-map", "demo"});
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(Logged(tree.RenderLog(), "Network: sockets binded")) << tree.Read("render.log");
    EXPECT_NE(tree.Read("demo.log").find("tour: frame 120, done"), std::string::npos) << tree.Read("demo.log");
    ExpectTheHallIsDrawn(tree);
}

// Another local process sends datagrams from the host's own address, where only the host's
// own server could be: a state without the host's player (it would stop the game), a console
// line asking it to quit (the host takes remote lines from its players) and a file request.
// The host takes none of them: the tour runs to its end and no remote line runs.
TEST(NetworkHost, AHostTakesNoDatagramFromItsOwnAddress) {
    e2e::DataTree tree;
    const std::string address = "127.65." + std::to_string(2 + getpid() % 250) + ".1";
    tree.Append("data/areas/demo/scripts/startup.cfg", "\nn.start " + address + "\nn.remoteconsole 1\n");
    const uint32_t host = platform::ResolveIPv4(address.c_str());
    const std::vector<uint8_t> state = {12, 1, 0, 1, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 6, 0,
                                        0xFF, 0xFF, 0xFF, 0xFF, 0, 0};
    std::vector<uint8_t> quit(126, 0), request(200, 0);
    quit[0] = 13;
    std::memcpy(quit.data() + 1, "quit", 4);
    request[0] = 14;
    std::memcpy(request.data() + 1, "areas\\demo\\demo.rsc", 19);

    const pid_t pid = tree.Start({"-map", "demo"});
    ASSERT_TRUE(e2e::WaitWhileRunning(pid, [&] { return Logged(tree.RenderLog(), "Network: sockets binded"); }));
    platform::UdpSocket forger;
    ASSERT_TRUE(forger.Open());
    ASSERT_TRUE(forger.Bind(host, 0));
    int rounds = 0;
    // Every 50 ms until the program shuts down.
    for (; !e2e::Ended(pid) && !e2e::PastDeadline() && !Logged(tree.RenderLog(), "Winsock closed."); ++rounds) {
        for (const auto& d : {state, quit, request}) forger.SendTo(d.data(), static_cast<int32_t>(d.size()), host, 30825);
        usleep(50 * 1000);
    }
    const e2e::RunResult run = tree.Wait(pid);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_GT(rounds, 10);
    const std::vector<std::string> log = tree.RenderLog();
    EXPECT_FALSE(Logged(log, "remote command from")) << tree.Read("render.log");
    EXPECT_NE(tree.Read("demo.log").find("tour: frame 120, done"), std::string::npos) << tree.Read("demo.log");
    ExpectTheHallIsDrawn(tree);
    uint8_t reply[256];
    uint32_t from = 0;
    uint16_t port = 0;
    EXPECT_EQ(forger.ReceiveFrom(reply, sizeof reply, from, port), 0);
}

} // namespace
