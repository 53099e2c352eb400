#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "shot_regions.h"

namespace {

using e2e::Replaced;
using e2e::WaitWhileRunning;

// The host stands 500 units south of the area's birth place, where a joining player enters,
// and looks north at it; it is put back there on every frame, also after the area has been
// loaded again. Its joined players' console lines run on it.
constexpr const char* kHostSteps = R"(
procedure rejoin_host
{
command "pl_health 100"
command "pl_pos_x 131584"
command "pl_pos_y 520"
command "pl_pos_z 130036"
command "pl_alpha 0"
command "pre_command call rejoin_host"
}
)";

// The client joins; once the host's state shows the host where it stands, it asks the host to
// load the area again, which ends the client's game. Some seconds later (the "progress" clock
// of the screen overlay counts them) it marks the host's record, which only a state can put
// back: still marked a while later, the game is lost, and the client types "n.connect" again.
// Back in (the host's record shows the host where it stands), it turns south to look at the
// host, plays 10 seconds and takes its picture; then it asks the host to quit (twice, a
// datagram may be lost) and quits. The phases are tested last to first, so that a frame
// takes one step.
constexpr const char* kClientSteps = R"(
procedure rejoin_step
{
rj_frame = rj_frame + 1
rj_wait = rj_wait + 1
if (rj_frame = 1)
{
strf "rejoin.log"
_call io_deletefile
_call io_setfile
}
if (rj_frame = 2)
{
command "n.connect HOST"
}
get_objectdata cplayer
rj_z = obj_data17
rj_there = 0
if (rj_z > 130000)
{
if (rj_z < 130100)
{
rj_there = 1
}
}
if (rj_phase = 5)
{
if (rj_wait = 10)
{
command "n.remotecommand 'quit'-> HOST"
}
if (rj_wait = 30)
{
command "n.remotecommand 'quit'-> HOST"
}
if (rj_wait = 50)
{
command "quit"
}
}
if (rj_phase = 4)
{
if (progress_curtime = 10)
{
rj_phase = 5
rj_wait = 0
command "screenshot"
}
}
if (rj_phase = 3)
{
if (rj_there = 1)
{
rj_phase = 4
strf "rejoin: joined again"
_call io_printf
command "pl_alpha 3.14159"
progress_curtime = 0
progress_time = 10
}
}
if (rj_phase = 2)
{
if (rj_there = 1)
{
rj_phase = 9
strf "rejoin: the game was still running"
_call io_printf
}
if (rj_wait = 30)
{
rj_phase = 3
strf "rejoin: lost, connecting again"
_call io_printf
command "n.connect HOST"
}
}
if (rj_phase = 1)
{
if (progress_curtime = 6)
{
rj_phase = 2
rj_wait = 0
obj_data17 = 0
set_objectdata cplayer
}
}
if (rj_phase = 0)
{
if (rj_there = 1)
{
rj_phase = 1
strf "rejoin: joined"
_call io_printf
command "n.remotecommand 'map demo'-> HOST"
progress_curtime = 0
progress_time = 6
}
}
command "pre_command call rejoin_step"
}
)";

// The outdoor guard keeps to its beat instead of going for the players.
const std::string kQuiet = "d.dont_detect_pl 1\n";

// Loopback addresses of this test's own (127.50.x.n, x from the process id): the game port is
// fixed, so programs of tests running side by side must not share an address.
std::string Address(int n) { return "127.50." + std::to_string(2 + getpid() % 250) + "." + std::to_string(n); }

// Whether the pixel at (x, y) (from the top) of a shot is text of the message area: its grey
// or its black shadow, where the picture behind has colour.
bool TextPixel(const std::string& bmp, int x, int y) {
    const size_t at = 54 + (size_t(e2e::kShotHeight - 1 - y) * e2e::kShotWidth + size_t(x)) * 3;
    const int b = uint8_t(bmp[at]), g = uint8_t(bmp[at + 1]), r = uint8_t(bmp[at + 2]);
    const int high = std::max({r, g, b}), low = std::min({r, g, b});
    return high - low < 12 && (high < 40 || (high > 120 && high < 170));
}

// The text pixels of each row of the message area (16 pixels a row from y = 4), left part.
std::vector<std::vector<bool>> MessageRows(const std::string& bmp) {
    std::vector<std::vector<bool>> rows;
    for (int row = 0; row < 4; ++row) {
        std::vector<bool> mask;
        for (int y = 16 * row + 4; y < 16 * row + 18; ++y)
            for (int x = 8; x < 340; ++x) mask.push_back(TextPixel(bmp, x, y));
        rows.push_back(mask);
    }
    return rows;
}

int Count(const std::vector<bool>& mask) {
    int n = 0;
    for (bool b : mask) n += b;
    return n;
}

// A joined player whose game the host's area change ended joins again with "n.connect" and
// sees the host's body again; ten seconds later its message area holds no line twice.
TEST(NetworkRejoin, ALostClientJoinsAgainAndSeesTheHost) {
    e2e::DataTree host, client;
    const std::string hostAddress = Address(1), clientAddress = Address(2);
    host.Write("data/areas/demo/scripts/startup.cfg",
               kQuiet + "n.start " + hostAddress + "\nn.remoteconsole 1\npre_command call rejoin_host\n");
    host.Append("data/areas/demo/scripts/demo.cfg", kHostSteps);
    client.Append("data/areas/demo/scripts/vars.cfg",
                  "\nfloat rj_frame\nfloat rj_phase\nfloat rj_wait\nfloat rj_z\nfloat rj_there\n");
    client.Write("data/areas/demo/scripts/startup.cfg", kQuiet + "n.start " + clientAddress + "\npre_command call rejoin_step\n");
    client.Append("data/areas/demo/scripts/demo.cfg", Replaced(kClientSteps, "HOST", hostAddress));

    const pid_t h = host.Start({"-map", "demo"});
    EXPECT_TRUE(WaitWhileRunning(h, [&] { return e2e::FindLine(host.RenderLog(), "Network: sockets binded") >= 0; }));
    const pid_t c = client.Start({"-map", "demo"});
    const e2e::RunResult hostRun = host.Wait(h);
    const e2e::RunResult clientRun = client.Wait(c);
    EXPECT_FALSE(hostRun.timedOut);
    EXPECT_EQ(hostRun.status, 0) << hostRun.err;
    EXPECT_FALSE(clientRun.timedOut);
    EXPECT_EQ(clientRun.status, 0) << clientRun.err;

    const std::string log = client.Read("rejoin.log");
    EXPECT_NE(log.find("rejoin: joined"), std::string::npos) << log;
    EXPECT_NE(log.find("rejoin: lost, connecting again"), std::string::npos) << log;
    EXPECT_NE(log.find("rejoin: joined again"), std::string::npos) << log;
    EXPECT_EQ(log.find("rejoin: the game was still running"), std::string::npos) << log;
    // The host took the player in twice: before and after its area load.
    const std::vector<std::string> hostLog = host.RenderLog();
    const std::string added = "SERVER: New player (" + clientAddress + ") added.";
    const int first = e2e::FindLine(hostLog, added);
    EXPECT_GE(first, 0);
    EXPECT_GE(e2e::FindLine(hostLog, added, first + 1), 0);

    // The client, behind its own player at the birth place and looking back south, sees the
    // host's body in its middle, in front of the grass and the house.
    const std::string seen = client.Read("shot0001.BMP");
    ASSERT_TRUE(e2e::IsShot(seen));
    const e2e::Mean hostBody = e2e::MeanIn(seen, 496, 415, 528, 460);
    EXPECT_GT(hostBody.r, hostBody.b + 80) << "the host's suit";
    EXPECT_GT(hostBody.g, hostBody.b + 80) << "the host's suit";
    EXPECT_GT(hostBody.r, hostBody.g / 2 + 60) << "not the grass";
    // No line of the message area repeats another (the time-base line used to fill all four).
    const std::vector<std::vector<bool>> rows = MessageRows(seen);
    for (size_t a = 0; a < rows.size(); ++a)
        for (size_t b = a + 1; b < rows.size(); ++b) {
            if (Count(rows[a]) > 20) {
                EXPECT_NE(rows[a], rows[b]) << "rows " << a << " and " << b << " hold the same line";
            }
        }
}

} // namespace
