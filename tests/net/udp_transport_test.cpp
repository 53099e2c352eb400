#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/console_fixture.h"
#include "core/core.h"
#include "net/net.h"
#include "platform/platform.h"

namespace {

int RemoteRuns = 0;
void RemoteProbe(const char*, const char*) { ++RemoteRuns; }

// Every test takes addresses of its own in 127/8 so that tests running side by side (and
// the end-to-end games on 127.0.0.1 and 127.0.0.2) never share the fixed game port. The test
// runner starts each test in a process of its own, so the fixture's pair comes from the
// process id.
constexpr uint32_t Loopback(uint32_t a, uint32_t b, uint32_t c) { return 0x7F000000u | a << 16 | b << 8 | c; }
uint32_t ProcessOctet() { return 2 + static_cast<uint32_t>(getpid()) % 250; }

std::vector<uint8_t> Bytes(std::initializer_list<uint8_t> head, size_t size) {
    std::vector<uint8_t> d(size, 0);
    std::copy(head.begin(), head.end(), d.begin());
    return d;
}

TEST(UdpSocket, CarriesDatagramsAndReportsCutOnesWithTheirLength) {
    const uint32_t a = Loopback(46, 1, 1), b = Loopback(46, 1, 2);
    platform::UdpSocket receiver, sender;
    ASSERT_TRUE(receiver.Open());
    ASSERT_TRUE(receiver.Bind(a, kGameWirePort));
    EXPECT_EQ(receiver.LocalPort(), 30825);
    ASSERT_TRUE(sender.Open());
    ASSERT_TRUE(sender.Bind(b, 0));
    EXPECT_FALSE(receiver.Readable());
    uint8_t buffer[16];
    uint32_t from = 0;
    uint16_t port = 0;
    EXPECT_EQ(receiver.ReceiveFrom(buffer, sizeof buffer, from, port), 0);  // nothing waits: no block

    const std::vector<uint8_t> small = Bytes({1, 2, 3}, 3), large = Bytes({9}, 40000);
    ASSERT_TRUE(sender.Writable());
    EXPECT_EQ(sender.SendTo(small.data(), 3, a, kGameWirePort), 3);
    EXPECT_EQ(sender.SendTo(large.data(), 40000, a, kGameWirePort), 40000);
    for (int i = 0; i < 100 && !receiver.Readable(); ++i) platform::SleepMs(1);
    ASSERT_EQ(receiver.ReceiveFrom(buffer, sizeof buffer, from, port), 3);
    EXPECT_EQ(from, b);
    EXPECT_EQ(port, sender.LocalPort());
    EXPECT_EQ(buffer[2], 3);
    EXPECT_EQ(receiver.ReceiveFrom(buffer, sizeof buffer, from, port), 40000);  // cut, but recognisable
    EXPECT_EQ(receiver.ReceiveFrom(buffer, sizeof buffer, from, port), 0);
}

TEST(UdpNames, ResolveDottedTextNamesAndUnknownHosts) {
    EXPECT_EQ(platform::ResolveIPv4("127.0.0.5"), 0x7F000005u);
    EXPECT_EQ(ResolveHostAddress("localhost"), 0x7F000001u);
    EXPECT_EQ(ResolveHostAddress("no-such-host.invalid"), 0u);
    EXPECT_EQ(ResolveHostAddress(""), 0u);
    EXPECT_EQ(ResolveHostAddress(nullptr), 0u);
    EXPECT_EQ(platform::IPv4Text(0x0A000102u), "10.0.1.2");
    EXPECT_FALSE(platform::LocalIPv4Addresses(8).empty());  // at least the loopback
}

// A started network on one loopback address with a plain socket on another standing in for
// the other machine.
class UdpNetwork : public test::ConsoleTest {
protected:
    const uint32_t own = Loopback(46, ProcessOctet(), 1), peer = Loopback(46, ProcessOctet(), 2);
    platform::UdpSocket other;

    void SetUp() override {
        ConsoleTest::SetUp();
        SetNetworkDefaults();
        NetSession = NetSessionRecord{};
        std::memset(ServerPlayers, 0, sizeof ServerPlayers);
        SetNetworkBindAddress(own);
        ASSERT_TRUE(StartNetworkPlay());
        ASSERT_TRUE(other.Open());
        ASSERT_TRUE(other.Bind(peer, kGameWirePort));
        ListCommands({"remote_probe"});
        RegisterConsoleCommand("remote_probe", RemoteProbe);
        RemoteRuns = 0;
    }
    void TearDown() override {
        ShutdownNetwork();
        SetNetworkBindAddress(0);
        SetNetworkDefaults();
        NetSession = NetSessionRecord{};
        NetVars = NetVarsRecord{};
        std::memset(ServerPlayers, 0, sizeof ServerPlayers);
        ConsoleTest::TearDown();
    }
    void FromPeer(const std::vector<uint8_t>& d) {
        ASSERT_EQ(other.SendTo(d.data(), static_cast<int32_t>(d.size()), own, kGameWirePort), static_cast<int32_t>(d.size()));
    }
    // Waits until the kernel has the datagrams queued on the own receive socket.
    static void Settle() { platform::SleepMs(20); }
    static std::vector<uint8_t> Command(const std::string& text) {
        std::vector<uint8_t> d(126, 0);
        d[0] = kDatagramRemoteCommand;
        std::memcpy(d.data() + 1, text.data(), std::min<size_t>(text.size(), 124));
        return d;
    }
};

TEST_F(UdpNetwork, StartsOnTheGivenAddressAndSendsFromIt) {
    EXPECT_EQ(NetInterfaces.started, 1);
    EXPECT_EQ(NetInterfaces.addressCount, 1);
    EXPECT_EQ(std::string(NetInterfaces.addressTexts[0]), platform::IPv4Text(own));
    EXPECT_EQ(ActiveNetTransport().InterfaceAddress(0), own);
    const std::vector<uint8_t> d = Bytes({99, 1, 2}, 300);
    EXPECT_EQ(SendDatagram(d.data(), 300, peer, -1), 1);
    EXPECT_EQ(SendDatagram(d.data(), 300, 0, -1), 0);  // no one
    Settle();
    uint8_t buffer[512];
    uint32_t from = 0;
    uint16_t port = 0;
    ASSERT_EQ(other.ReceiveFrom(buffer, sizeof buffer, from, port), 300);
    EXPECT_EQ(from, own);  // the source address tells peers who this machine is
    EXPECT_EQ(other.ReceiveFrom(buffer, sizeof buffer, from, port), 0);

    ShutdownNetwork();
    EXPECT_EQ(NetInterfaces.started, 0);
    EXPECT_EQ(SendDatagram(d.data(), 300, peer, -1), 0);  // alone again
}

// The network started from the console while the own game runs: the own player, kept under
// the loopback sentinel until then, moves to the started address; a joined player stays.
TEST_F(UdpNetwork, AGameRunningBeforeTheStartMovesToTheStartedAddress) {
    ShutdownNetwork();
    SetNetworkDefaults();
    const uint32_t sentinel = NetSession.ownAddress;
    NetSession.serverMode = 1;
    NetSession.serverAddress = sentinel;
    for (Player* p : {&ServerPlayers[0], &ClientPlayers[0]}) p->used = 1, p->id = static_cast<int32_t>(sentinel);
    ServerPlayers[1].used = 1;
    ServerPlayers[1].id = static_cast<int32_t>(peer);
    ASSERT_TRUE(StartNetworkPlay());
    EXPECT_EQ(NetSession.ownAddress, own);
    EXPECT_EQ(NetSession.serverAddress, own);
    EXPECT_EQ(static_cast<uint32_t>(ServerPlayers[0].id), own);
    EXPECT_EQ(static_cast<uint32_t>(ClientPlayers[0].id), own);
    EXPECT_EQ(static_cast<uint32_t>(ServerPlayers[1].id), peer);
    std::memset(ClientPlayers, 0, sizeof ClientPlayers);
}

TEST_F(UdpNetwork, LargeDatagramsArriveWholeAndATickTakesAtMost256) {
    FromPeer(Bytes({77}, 40000));
    Settle();
    ReceivedDatagram d;
    ASSERT_TRUE(ActiveNetTransport().Receive(d));
    EXPECT_EQ(d.size, 40000);  // far beyond the old 8192-byte limit
    EXPECT_EQ(d.sender, peer);
    EXPECT_EQ(d.iface, 0);
    EXPECT_FALSE(ActiveNetTransport().Receive(d));

    // The kernel's queue on a loopback socket holds fewer small datagrams than one tick
    // takes, so the per-tick cap is shown on the in-process side.
    InProcessTransport queue(own);
    SetNetTransport(&queue);
    constexpr int kSent = kDatagramsPerTick + 10;
    for (int i = 0; i < kSent; ++i) queue.Deliver(Bytes({77}, 8).data(), 8, peer);
    ReceiveDatagrams();
    int left = 0;
    while (queue.Receive(d)) ++left;
    EXPECT_EQ(left, kSent - kDatagramsPerTick);
    SetNetTransport(nullptr);
}

// Bytes of a record, to show it unchanged.
template <typename T>
std::vector<uint8_t> Snapshot(const T& record) {
    std::vector<uint8_t> bytes(sizeof record);
    std::memcpy(bytes.data(), &record, sizeof record);
    return bytes;
}

TEST_F(UdpNetwork, AFloodOfMalformedDatagramsChangesNothing) {
    NetSession.serverMode = 1;
    NetSession.serverAddress = own;
    NetVars.remoteconsole = 1;
    ServerPlayers[1].used = 1;
    ServerPlayers[1].id = static_cast<int32_t>(peer);
    const auto players = Snapshot(ServerPlayers), clients = Snapshot(ClientPlayers), session = Snapshot(NetSession);
    const auto state = Snapshot(ServerStateBuffer);
    // Every kind cut short of its fields (from the joined player, who may send each kind),
    // unknown kinds and garbage; a batch at a time so that the kernel's queue keeps them all.
    const int32_t shortOf[] = {248, 19, 4, 141, 141};
    uint32_t noise = 46;
    int sent = 0;
    for (int batch = 0; batch < 20; ++batch) {
        for (int i = 0; i < 100; ++i, ++sent) {
            const uint8_t kind = static_cast<uint8_t>(sent % 20);
            int32_t size = 1 + (sent * 37) % 300;
            if (kind >= 11 && kind <= 15) size = 1 + (sent * 7) % (shortOf[kind - 11] - 1);
            std::vector<uint8_t> d(static_cast<size_t>(size));
            for (uint8_t& b : d) b = static_cast<uint8_t>((noise = noise * 1103515245u + 12345u) >> 24);
            d[0] = kind;
            if (kind == kDatagramRemoteCommand && size >= 2) d[1] = 'r';  // never NUL-terminated below 4 bytes
            FromPeer(d);
        }
        Settle();
        ReceiveDatagrams();
    }
    EXPECT_EQ(Snapshot(ServerPlayers), players);
    EXPECT_EQ(Snapshot(ClientPlayers), clients);
    EXPECT_EQ(Snapshot(NetSession), session);
    EXPECT_EQ(Snapshot(ServerStateBuffer), state);
    EXPECT_EQ(RemoteRuns, 0);
    uint8_t buffer[16];
    uint32_t from = 0;
    uint16_t port = 0;
    EXPECT_EQ(other.ReceiveFrom(buffer, sizeof buffer, from, port), 0);  // nothing answered
    ReceivedDatagram d;
    EXPECT_FALSE(ActiveNetTransport().Receive(d));  // all taken
}

TEST_F(UdpNetwork, RemoteConsoleLinesRunOnlyWhenAllowedAndFromTheServer) {
    struct Case {
        const char* what;
        int32_t allowed;
        uint32_t server;
        std::vector<uint8_t> datagram;
        bool runs;
    };
    std::vector<uint8_t> unterminated(126, 'x');
    unterminated[0] = kDatagramRemoteCommand;
    const Case cases[] = {
        {"switched off", 0, peer, Command("remote_probe"), false},
        {"allowed, from the server", 1, peer, Command("remote_probe"), true},
        {"from a stranger", 1, Loopback(46, 2, 9), Command("remote_probe"), false},
        {"three bytes", 1, peer, Bytes({13, 'r', 0}, 3), false},
        {"no NUL", 1, peer, unterminated, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RemoteRuns = 0;
        NetVars.remoteconsole = c.allowed;
        NetSession.serverAddress = c.server;
        NetSession.serverMode = 0;
        FromPeer(c.datagram);
        Settle();
        ReceiveDatagrams();
        EXPECT_EQ(RemoteRuns, c.runs ? 1 : 0);
    }
    // A server takes lines from its joined players only, and logs every line it runs.
    NetVars.remoteconsole = 1;
    NetSession.serverMode = 1;
    NetSession.serverAddress = own;
    ServerPlayers[1].used = 1;
    ServerPlayers[1].id = static_cast<int32_t>(peer);
    RemoteRuns = 0;
    FromPeer(Command("remote_probe 78"));
    Settle();
    ReceiveDatagrams();
    EXPECT_EQ(RemoteRuns, 1);
    const auto log = RenderLogLines();
    const std::string expected = "remote command from " + platform::IPv4Text(peer) + ": remote_probe 78";
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const std::string& l) {
        return l.find(expected) != std::string::npos;
    }));
}

// A host is its own server: its client and server meet by direct calls, so a datagram that
// comes from the host's own address was sent by some other local process. Each kind from
// the own address must change nothing and get no answer; the same line from a joined player
// still runs.
TEST_F(UdpNetwork, AHostTakesNothingFromItsOwnAddress) {
    folder.Write("data/areas/x.bin", "secret");
    // Nothing received yet: a state an earlier test left in the buffer is not this one's.
    std::memset(ServerStateBuffer, 0, kServerStateBufferSize);
    NetVars.remoteconsole = 1;
    NetSession.serverMode = 1;
    NetSession.serverAddress = own;
    NetSession.worldLoaded = 1;
    const RunFlagsRecord runFlags = RunFlags;
    RunFlags.gameRunning = 1;
    for (Player* table : {ServerPlayers, ClientPlayers}) {
        table[0].used = 1;
        table[0].id = static_cast<int32_t>(own);
        table[0].position[1] = 33.0f;
        table[0].health = 100;
    }
    ServerPlayers[1].used = 1;
    ServerPlayers[1].id = static_cast<int32_t>(peer);
    const auto players = Snapshot(ServerPlayers), clients = Snapshot(ClientPlayers), session = Snapshot(NetSession);

    // A state without the host's player (a client would take it as "Server lost."), a
    // console line, a file request, and the own player's input moved and turned.
    const std::vector<uint8_t> state = {12, 1, 0, 1, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 6, 0,
                                        0xFF, 0xFF, 0xFF, 0xFF, 0, 0};
    FileBlockPacket request;
    request.kind = kDatagramFileRequest;
    std::strcpy(request.name, "areas\\x.bin");
    std::vector<uint8_t> fileRequest(200);
    WriteFileBlockPacket(request, fileRequest.data(), 200);
    PlayerPacket input;
    input.playerId = own;
    input.keys = 0x1;
    input.yaw = 2.5f;
    std::vector<uint8_t> playerPacket(kPlayerPacketBytes);
    WritePlayerPacket(input, playerPacket.data());

    platform::UdpSocket forger;
    ASSERT_TRUE(forger.Open());
    ASSERT_TRUE(forger.Bind(own, 0));
    for (const auto& d : {state, Command("remote_probe"), fileRequest, playerPacket})
        ASSERT_EQ(forger.SendTo(d.data(), static_cast<int32_t>(d.size()), own, kGameWirePort), static_cast<int32_t>(d.size()));
    Settle();
    ReceiveDatagrams();
    UpdateClient(ServerStateBuffer, kServerStateBufferSize);
    Settle();
    EXPECT_EQ(RemoteRuns, 0);
    EXPECT_EQ(Snapshot(ServerPlayers), players);
    EXPECT_EQ(Snapshot(ClientPlayers), clients);
    EXPECT_EQ(Snapshot(NetSession), session);
    EXPECT_EQ(RunFlags.gameRunning, 1);
    const auto lines = NewConsoleLines();
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "CLIENT: Server lost."), lines.end());
    ReceivedDatagram d;
    EXPECT_FALSE(ActiveNetTransport().Receive(d));  // no file block sent to the own address
    uint8_t buffer[16];
    uint32_t from = 0;
    uint16_t port = 0;
    EXPECT_EQ(forger.ReceiveFrom(buffer, sizeof buffer, from, port), 0);

    FromPeer(Command("remote_probe"));  // control: a joined player on another address
    Settle();
    ReceiveDatagrams();
    EXPECT_EQ(RemoteRuns, 1);
    RunFlags = runFlags;
}

TEST_F(UdpNetwork, RemoteCommandsGoToResolvedHostsOnly) {
    SendRemoteCommand("say hi", "no-such-host.invalid");
    const auto lines = NewConsoleLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Host not found."), lines.end());
    SendRemoteCommand(std::string(200, 'a').c_str(), platform::IPv4Text(peer).c_str());
    Settle();
    uint8_t buffer[512];
    uint32_t from = 0;
    uint16_t port = 0;
    ASSERT_EQ(other.ReceiveFrom(buffer, sizeof buffer, from, port), 126);
    EXPECT_EQ(buffer[0], kDatagramRemoteCommand);
    EXPECT_EQ(buffer[124], 'a');
    EXPECT_EQ(buffer[125], 0);  // cut to 124 characters
    EXPECT_EQ(other.ReceiveFrom(buffer, sizeof buffer, from, port), 0);
}

TEST_F(UdpNetwork, InfoReportsTheStartedNetwork) {
    PrintNetworkInfo();
    auto lines = NewConsoleLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Local IP address: " + platform::IPv4Text(own)), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "SERVER type: Local."), lines.end());
    ShutdownNetwork();
    PrintNetworkInfo();
    lines = NewConsoleLines();
    EXPECT_EQ(lines.back(), "WinSock not started.");
}

} // namespace
