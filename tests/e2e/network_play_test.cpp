#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <unistd.h>
#include <vector>

#include "e2e_support.h"

namespace {

bool Logged(const std::vector<std::string>& log, const std::string& part) {
    for (const std::string& line : log)
        if (line.find(part) != std::string::npos) return true;
    return false;
}

// The client's steps, one a frame: connect, and a little later ask the server to quit.
constexpr const char* kClientSteps = R"(
procedure net_step
{
net_frame = net_frame + 1
if (net_frame = 2)
{
command "n.connect SERVER"
}
if (net_frame = 150)
{
command "n.remotecommand 'quit'-> SERVER"
}
if (net_frame < 100000)
{
command "pre_command call net_step"
}
}
)";

// Two programs on one machine: the server's sockets on 127.0.0.1, the client's on 127.0.0.2,
// both on the fixed game port; nothing leaves the loopback. The server takes console lines
// only from joined players, so its quitting on the client's request shows the join too.
std::string Replaced(std::string text, const std::string& what, const std::string& with) {
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) text.replace(at, what.size(), with);
    return text;
}

// `quitAlone`: whether the server ended by itself within 20 s (else it is stopped with
// Ctrl-C after 8 s).
// The two tests run side by side, so each pair takes its own addresses.
void RunServerAndClient(bool remoteConsole, bool& quitAlone, std::vector<std::string>& serverLog) {
    e2e::DataTree server, client;
    const std::string serverAddress = remoteConsole ? "127.0.0.1" : "127.0.0.3";
    const std::string clientAddress = remoteConsole ? "127.0.0.2" : "127.0.0.4";
    server.Write("data/areas/demo/scripts/startup.cfg",
                 "n.start " + serverAddress + "\nn.remoteconsole " + (remoteConsole ? "1" : "0") + "\n");
    client.Write("data/areas/demo/scripts/vars.cfg", client.Read("data/areas/demo/scripts/vars.cfg") + "\nfloat net_frame\n");
    client.Write("data/areas/demo/scripts/demo.cfg", client.Read("data/areas/demo/scripts/demo.cfg") + Replaced(kClientSteps, "SERVER", serverAddress));
    client.Write("data/areas/demo/scripts/startup.cfg", "n.start " + clientAddress + "\npre_command call net_step\n");
    const pid_t s = server.Start({"-map", "demo"});
    usleep(1500 * 1000);
    const pid_t c = client.Start({"-map", "demo"});
    e2e::RunResult serverRun;
    if (remoteConsole) {
        serverRun = server.Wait(s, 20000);
        quitAlone = !serverRun.timedOut;
    } else {
        usleep(8000 * 1000);
        kill(s, SIGINT);
        serverRun = server.Wait(s, 20000);
        quitAlone = false;
    }
    EXPECT_FALSE(serverRun.timedOut);
    EXPECT_EQ(serverRun.status, 0) << serverRun.err;
    kill(c, SIGINT);
    const e2e::RunResult clientRun = client.Wait(c, 20000);
    EXPECT_FALSE(clientRun.timedOut);
    EXPECT_EQ(clientRun.status, 0) << clientRun.err;
    serverLog = server.RenderLog();
    EXPECT_TRUE(Logged(serverLog, "Network: local IP: " + serverAddress));
    EXPECT_TRUE(Logged(client.RenderLog(), "Network: local IP: " + clientAddress));
}

TEST(NetworkPlay, AJoinedClientsConsoleLineRunsOnTheServerWhenAllowed) {
    bool quitAlone = false;
    std::vector<std::string> log;
    RunServerAndClient(true, quitAlone, log);
    EXPECT_TRUE(quitAlone);  // the client's "quit" ended it
    EXPECT_TRUE(Logged(log, "SERVER: New player (127.0.0.2) added."));  // keyed on its source address
    EXPECT_TRUE(Logged(log, "Network: remote command from 127.0.0.2: quit"));
}

TEST(NetworkPlay, RemoteConsoleLinesAreIgnoredByDefault) {
    bool quitAlone = true;
    std::vector<std::string> log;
    RunServerAndClient(false, quitAlone, log);
    EXPECT_TRUE(Logged(log, "SERVER: New player (127.0.0.4) added."));
    EXPECT_FALSE(Logged(log, "remote command"));
}

} // namespace
