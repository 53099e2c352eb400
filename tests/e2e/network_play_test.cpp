#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <cstdint>
#include <string>
#include <unistd.h>
#include <vector>

#include "e2e_support.h"
#include "platform/platform.h"

namespace {

bool Logged(const std::vector<std::string>& log, const std::string& part) {
    for (const std::string& line : log)
        if (line.find(part) != std::string::npos) return true;
    return false;
}

using e2e::Replaced;
using e2e::WaitWhileRunning;

// Thousands of datagrams no peer of the program sends: every kind cut short of its fields, unknown
// kinds, garbage and a few oversized ones, from an address that never joined. Among them a
// well-formed file request, which a stranger must not get an answer to: `socket` is looked at
// once the server has ended, so whatever it answered has arrived however slow the machine.
void Flood(platform::UdpSocket& socket, uint32_t server) {
    ASSERT_TRUE(socket.Open());
    ASSERT_TRUE(socket.Bind(server + 8, 0));
    const int32_t shortOf[] = {248, 19, 4, 141, 141};  // kinds 11..15
    std::vector<uint8_t> d(40000);
    uint32_t noise = 12345;
    for (int i = 0; i < 4000; ++i) {
        const uint8_t kind = static_cast<uint8_t>(i % 20);
        int32_t size = 1 + (i * 37) % 300;
        if (kind >= 11 && kind <= 15) size = 1 + (i * 37) % (shortOf[kind - 11] - 1);
        if (i % 500 == 7) size = 40000;
        for (int32_t b = 0; b < size; ++b) d[static_cast<size_t>(b)] = static_cast<uint8_t>((noise = noise * 1103515245u + 12345u) >> 24);
        d[0] = kind;
        socket.SendTo(d.data(), size, server, 30825);
        if (i % 100 == 99) usleep(2000);  // the server drains its queue meanwhile
    }
    std::vector<uint8_t> request(200, 0);
    request[0] = 14;
    std::memcpy(request.data() + 1, "areas\\demo\\demo.rsc", 19);
    socket.SendTo(request.data(), 200, server, 30825);
}

// The client's steps, one a frame: connect; once the server's state shows its player (so the
// join went through, however slow the machine), fetch the area's resource list and ask the
// server to quit, again every 30 frames.
constexpr const char* kClientSteps = R"(
procedure net_step
{
net_frame = net_frame + 1
if (net_frame = 1)
{
strf "net.log"
_call io_deletefile
_call io_setfile
}
if (net_frame = 2)
{
command "n.connect SERVER"
}
if (quit_wait > 0)
{
quit_wait = quit_wait + 1
}
get_objectdata cplayer
seen_health = obj_data[13]
if (quit_wait > 0)
{
seen_health = 0
}
if (seen_health = 77)
{
strf "state: server player health 77"
_call io_printf
command "exec data/download.cfg"
quit_wait = 1
}
if (quit_wait > 30)
{
quit_wait = 1
command "n.remotecommand 'quit'-> SERVER"
}
if (net_frame < 100000)
{
command "pre_command call net_step"
}
}
)";

// The server's own player keeps a health no player of the client's own game has, so the
// client sees it only through the server's states.
constexpr const char* kServerSteps = R"(
procedure srv_step
{
command "pl_health 77"
command "pre_command call srv_step"
}
)";

// Two programs on one machine, each on a loopback address of its own (server .1, client .2),
// both on the fixed game port; nothing leaves the loopback. The server takes console lines
// only from joined players, so its quitting on the client's request shows the join too.
// Loopback addresses of a test's own (127.47.x.n and 127.48.x.n, x from the process id): the
// game port is fixed, so tests running side by side, in this tree or another, must never
// share an address.
std::string PairAddress(bool remoteConsole, int n) {
    return "127." + std::to_string(remoteConsole ? 47 : 48) + "." + std::to_string(2 + getpid() % 250) + "." +
           std::to_string(n);
}

// `quitAlone`: whether the server ended by itself (else it is stopped with
// Ctrl-C once the client joined and fetched the area's resource list over the network).
// The two tests run side by side, so each pair takes its own addresses. Without the remote
// console the server is flooded before the client starts.
void RunServerAndClient(bool remoteConsole, bool& quitAlone, std::vector<std::string>& serverLog) {
    e2e::DataTree server, client;
    const std::string serverAddress = PairAddress(remoteConsole, 1), clientAddress = PairAddress(remoteConsole, 2);
    server.Write("data/areas/demo/scripts/startup.cfg", "n.start " + serverAddress + "\nn.remoteconsole " +
                                                            (remoteConsole ? "1" : "0") + "\npre_command call srv_step\n");
    server.Append("data/areas/demo/scripts/demo.cfg", kServerSteps);
    client.Append("data/areas/demo/scripts/vars.cfg", "\nfloat net_frame\nfloat quit_wait\nfloat seen_health\n");
    client.Append("data/areas/demo/scripts/demo.cfg", Replaced(kClientSteps, "SERVER", serverAddress));
    client.Write("data/areas/demo/scripts/startup.cfg", "n.start " + clientAddress + "\npre_command call net_step\n");
    client.Write("data/download.cfg", "n.download " + serverAddress + "\\\\areas\\demo\\demo.rsc\n");
    const pid_t s = server.Start({"-map", "demo"});
    EXPECT_TRUE(WaitWhileRunning(s, [&] { return Logged(server.RenderLog(), "Network: sockets binded"); }));
    platform::UdpSocket stranger;
    if (!remoteConsole) Flood(stranger, platform::ResolveIPv4(serverAddress.c_str()));
    const pid_t c = client.Start({"-map", "demo"});
    e2e::RunResult serverRun;
    if (remoteConsole) {
        serverRun = server.Wait(s);
        quitAlone = !serverRun.timedOut;
    } else {
        const std::string area = server.Read("data/areas/demo/demo.rsc");
        EXPECT_GT(area.size(), 7680u * 4);
        EXPECT_TRUE(WaitWhileRunning(c, [&] { return client.Read("data/$ftp.tmp") == area; }));
        EXPECT_FALSE(client.Exists("data/$ftp.part"));
        kill(s, SIGINT);
        serverRun = server.Wait(s);
        quitAlone = false;
    }
    EXPECT_FALSE(serverRun.timedOut);
    EXPECT_EQ(serverRun.status, 0) << serverRun.err;
    if (stranger.IsOpen()) {
        uint8_t reply[256];
        uint32_t from = 0;
        uint16_t port = 0;
        EXPECT_EQ(stranger.ReceiveFrom(reply, sizeof reply, from, port), 0);  // no answer to a stranger
    }
    kill(c, SIGINT);
    const e2e::RunResult clientRun = client.Wait(c);
    EXPECT_FALSE(clientRun.timedOut);
    EXPECT_EQ(clientRun.status, 0) << clientRun.err;
    serverLog = server.RenderLog();
    EXPECT_NE(client.Read("net.log").find("state: server player health 77"), std::string::npos) << client.Read("net.log");
    EXPECT_TRUE(Logged(serverLog, "Network: local IP: " + serverAddress));
    EXPECT_TRUE(Logged(client.RenderLog(), "Network: local IP: " + clientAddress));
}

TEST(NetworkPlay, AJoinedClientsConsoleLineRunsOnTheServerWhenAllowed) {
    bool quitAlone = false;
    std::vector<std::string> log;
    RunServerAndClient(true, quitAlone, log);
    EXPECT_TRUE(quitAlone);  // the client's "quit" ended it
    EXPECT_TRUE(Logged(log, "SERVER: New player (" + PairAddress(true, 2) + ") added."));  // keyed on its source address
    EXPECT_TRUE(Logged(log, "Network: remote command from " + PairAddress(true, 2) + ": quit"));
}

// Also: the server survives a flood and still serves the client's download byte for byte.
TEST(NetworkPlay, RemoteConsoleLinesAreIgnoredByDefault) {
    bool quitAlone = true;
    std::vector<std::string> log;
    RunServerAndClient(false, quitAlone, log);
    EXPECT_TRUE(Logged(log, "SERVER: New player (" + PairAddress(false, 2) + ") added."));
    EXPECT_FALSE(Logged(log, "remote command"));
}

} // namespace
