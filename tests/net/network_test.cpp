#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/core.h"
#include "net/net.h"
#include "render/render.h"
#include "script/procedure_fixture.h"
#include "script/script.h"
#include "sim/sim.h"

namespace {

constexpr uint32_t kOwn = 0x7F000001u;
constexpr uint32_t kRemote = 0x0A000002u;  // 10.0.0.2
constexpr uint32_t kServer = 0x0A000001u;  // 10.0.0.1

// A state datagram as a server at another address would send it.
struct StateBuilder {
    std::vector<ServerStateEntry> entries;
    std::vector<GameEvent> events;
    std::vector<std::string> messages;
    uint8_t sequence = 1;
    uint32_t serverTime = 0;
    std::vector<uint8_t> Build() const {
        std::vector<uint8_t> d(kServerStateHeadBytes, 0);
        d[0] = kDatagramServerState;
        d[1] = 1;
        d[3] = 1;
        d[4] = sequence;
        std::memcpy(&d[5], &serverTime, 4);
        auto put16 = [&](int at, size_t v) {
            d[at] = static_cast<uint8_t>(v);
            d[at + 1] = static_cast<uint8_t>(v >> 8);
        };
        put16(9, entries.size());
        put16(13, events.size());
        put16(15, messages.size());
        for (const ServerStateEntry& e : entries) {
            uint8_t b[kServerStateEntryBytes];
            WriteServerStateEntry(e, b);
            d.insert(d.end(), b, b + sizeof b);
        }
        for (const GameEvent& e : events) {
            uint8_t b[kGameEventBytes];
            WriteGameEvent(e, b);
            d.insert(d.end(), b, b + sizeof b);
        }
        for (const std::string& m : messages) {
            d.insert(d.end(), {0xFF, 0xFF, 0xFF, 0xFF, static_cast<uint8_t>(m.size())});
            d.insert(d.end(), m.begin(), m.end());
            d.push_back(0);
        }
        put16(17, d.size() - kServerStateHeadBytes);
        return d;
    }
};

ServerStateEntry EntryFor(uint16_t slot, uint32_t id, float x) {
    ServerStateEntry e{};
    e.slot = slot;
    e.id = id;
    e.position[0] = x;
    e.health = 100;
    std::strcpy(e.name, "far");
    return e;
}

// The tick frame by frame on a clock the test moves: each Step is one frame of `ms`.
class NetTick : public test::ProcedureTest {
protected:
    void SetUp() override {
        ProcedureTest::SetUp();
        RunCfg("float inits\nfloat serverruns\nfloat clientruns\nfloat ran\n"
               "procedure server_init_new_player\n{\ninits = inits + 1\n" + initNewPlayer + "}\n"
               "procedure server_work_player\n{\nserverruns = serverruns + 1\n}\n"
               "procedure client_work_player\n{\nclientruns = clientruns + 1\n}\n"
               "procedure custom\n{\nran = ran + 1\n}\n");
        LookupHookProcedures();
        std::memset(ServerPlayers, 0, sizeof ServerPlayers);
        std::memset(ClientPlayers, 0, sizeof ClientPlayers);
        std::memset(ServerStateBuffer, 0, sizeof ServerStateBuffer);
        std::memset(&ServerMessageQueue, 0, sizeof ServerMessageQueue);
        std::memset(&ClientMessageQueue, 0, sizeof ClientMessageQueue);
        ClearGameEvents();
        NetSession = NetSessionRecord{};
        NetVars.srmaxoutrate = NetVars.clmaxoutrate = 0;
        GameVars.clientfilter = GameVars.clientspline = 0;
        FrameTime = FrameTimeRecord{};
        FrameTime.gameMs = 1000;
        SetNetTransport(&transport);
        StartMap();
    }
    void TearDown() override {
        SetNetTransport(nullptr);
        NetSession = NetSessionRecord{};
        RunFlags.gameRunning = 0;
        NetVars.srmaxoutrate = NetVars.clmaxoutrate = 0;
        ClearGameEvents();
        ProcedureTest::TearDown();
    }
    // What the "map" command does around the area load.
    void StartMap() {
        ReInitGame();
        NetSession.serverAddress = NetSession.ownAddress;
        RunFlags.gameRunning = 1;
    }
    void Step(uint32_t ms = 10) {
        FrameTime.gameMs = static_cast<int32_t>(static_cast<uint32_t>(FrameTime.gameMs) + ms);
        FrameTime.ms = static_cast<int32_t>(ms);
        FrameTime.dt = static_cast<float>(ms) / 1000.0f;
        ++FrameTime.frameCounter;
        UpdateNetwork(nullptr);
    }
    uint8_t Sequence() const { return ServerStateBuffer[4]; }
    bool Printed(const std::string& line) const {
        const auto lines = NewConsoleLines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    void Deliver(const PlayerPacket& packet, uint32_t from) {
        uint8_t bytes[kPlayerPacketBytes];
        WritePlayerPacket(packet, bytes);
        transport.Deliver(bytes, kPlayerPacketBytes, from);
    }
    static PlayerPacket Join() {
        PlayerPacket p;
        p.join = 1;
        return p;
    }
    // The last state sent to `to`, or empty.
    std::vector<uint8_t> LastStateTo(uint32_t to) const {
        for (auto it = transport.sent.rbegin(); it != transport.sent.rend(); ++it)
            if (it->address == to && it->bytes[0] == kDatagramServerState) return it->bytes;
        return {};
    }
    // This machine a client of the server at kServer.
    static void BecomeClient() {
        NetSession.serverMode = 0;
        NetSession.serverAddress = kServer;
    }
    void DeliverBytes(const std::vector<uint8_t>& bytes, uint32_t from = kServer) {
        transport.Deliver(bytes.data(), static_cast<int32_t>(bytes.size()), from);
    }
    void DeliverState(const StateBuilder& state, uint32_t from = kServer) { DeliverBytes(state.Build(), from); }
    // Joins as a client with an empty message area, its game clock at 5000 when the server's
    // first state says 1000; returns that state for the next ones.
    StateBuilder JoinWithClockAhead() {
        HudMessages = HudMessageList{};
        BecomeClient();
        FrameTime.gameMs = 5000;
        StateBuilder state;
        state.entries = {EntryFor(0, kOwn, 1.0f)};
        state.serverTime = 1000;
        DeliverState(state);
        Step();
        return state;
    }
    // An event that runs the procedure "custom".
    static GameEvent CustomEvent() {
        GameEvent e{};
        e.kind = kGameEventProcedure;
        e.words[8] = FindProcedure("custom", 0);
        return e;
    }
    InProcessTransport transport{kOwn};
    // More lines of "server_init_new_player".
    std::string initNewPlayer;
};

TEST_F(NetTick, TheFirstTickJoinsTheOwnServerAndLoadsTheWorld) {
    EXPECT_EQ(ServerPlayers[5].id, -2);
    EXPECT_EQ(ServerPlayers[5].ping, 999);
    EXPECT_EQ(FrameTime.frameCounter, 0);
    Step();
    EXPECT_EQ(NetSession.worldLoaded, 1);
    EXPECT_EQ(ServerPlayers[0].used, 1);
    EXPECT_EQ(static_cast<uint32_t>(ServerPlayers[0].id), kOwn);
    EXPECT_EQ(ClientPlayers[0].used, 1);
    EXPECT_EQ(LocalPlayerIndex, 0);
    EXPECT_EQ(Var("inits"), 1.0f);
    EXPECT_EQ(Var("serverruns"), 1.0f);
    EXPECT_EQ(Var("clientruns"), 1.0f);
    EXPECT_EQ(Var("cur_player"), -1.0f);
    EXPECT_EQ(Var("cur_char"), -1.0f);
    const auto lines = NewConsoleLines();
    const std::vector<std::string> expected = {"EXECUTE: t.cfg", "Local server started.", "SERVER: New player (127.0.0.1) added.",
                                               "CLIENT: Server connected."};
    EXPECT_EQ(lines, expected);
    const auto log = RenderLogLines();
    EXPECT_NE(std::find(log.begin(), log.end(), "ReInitGame();"), log.end());
    EXPECT_TRUE(transport.sent.empty());  // the own machine never touches the transport

    // Later ticks: the own player stays in slot 0, the server's copy reaches the client.
    ServerPlayers[0].position[1] = 55.0f;
    Step();
    EXPECT_EQ(ClientPlayers[0].position[1], 55.0f);
    EXPECT_EQ(Var("inits"), 1.0f);
}

// A joined player's remote "map" runs in the middle of the host's tick: after the state went
// out and before the own client took it. The new game must not take that state of the old
// area: the own player joins again and the game goes on.
TEST_F(NetTick, AMapStartInTheMiddleOfTheTickJoinsTheOwnPlayerAgain) {
    Step();
    ASSERT_EQ(NetSession.worldLoaded, 1);
    SendServerState();  // the tick's state, fresh
    StartMap();          // the remote console line
    UpdateClient(ServerStateBuffer, kServerStateBufferSize);  // the rest of that tick
    CheckServerTimeout();
    EXPECT_EQ(NetSession.worldLoaded, 0);
    NewConsoleLines();
    Step();
    Step();
    EXPECT_EQ(RunFlags.gameRunning, 1);
    EXPECT_EQ(NetSession.worldLoaded, 1);
    EXPECT_EQ(ServerPlayers[0].used, 1);
    EXPECT_TRUE(Printed("SERVER: New player (127.0.0.1) added."));
}

TEST_F(NetTick, StatesLeaveAtTheirRateAndAStallGivesNoBurst) {
    NetVars.srmaxoutrate = 20;  // every 50 ms
    std::vector<uint32_t> sentAt;
    for (int i = 0; i < 20; ++i) {
        const uint8_t before = Sequence();
        Step(10);
        if (Sequence() != before) sentAt.push_back(static_cast<uint32_t>(FrameTime.gameMs));
    }
    EXPECT_EQ(sentAt, (std::vector<uint32_t>{1010, 1050, 1100, 1150, 1200}));
    Step(500);  // a stall: one state, then the next 10 ms later
    EXPECT_EQ(NetSession.serverNextSendTime, static_cast<uint32_t>(FrameTime.gameMs) + 10);
    const uint8_t afterStall = Sequence();
    Step(5);
    EXPECT_EQ(Sequence(), afterStall);
    Step(5);
    EXPECT_EQ(Sequence(), static_cast<uint8_t>(afterStall + 1));

    for (int32_t rate : {100, 256, 0}) {  // 0 (never set) sends every tick like 100
        NetVars.srmaxoutrate = rate;
        const uint8_t before = Sequence();
        Step(1);
        Step(1);
        EXPECT_EQ(Sequence(), static_cast<uint8_t>(before + 2)) << rate;
    }
}

TEST_F(NetTick, TheSequenceWrapsAndTheClockMayWrap) {
    FrameTime.gameMs = static_cast<int32_t>(0xFFFFFF00u);  // 256 ms before the 32-bit clock wraps
    StartMap();
    NetVars.srmaxoutrate = 50;
    NetVars.clmaxoutrate = 50;
    for (int i = 0; i < 300; ++i) Step(20);  // 6 s across the wrap
    EXPECT_EQ(NetSession.worldLoaded, 1);
    EXPECT_EQ(RunFlags.gameRunning, 1);
    EXPECT_EQ(ServerPlayers[0].used, 1);
    EXPECT_EQ(Sequence(), static_cast<uint8_t>(300));  // 300 states, one per tick at 20 ms
    EXPECT_FALSE(Printed("SERVER: Player disconnected. (time out)"));
}

TEST_F(NetTick, RemotePlayersAreKnownByTheirAddressNeverByTheirPacket) {
    Step();
    ASSERT_EQ(ServerPlayers[0].used, 1);
    ServerPlayers[0].keys = 0;

    // Input from an unknown machine that claims to be the host: ignored.
    PlayerPacket forged;
    forged.playerId = kOwn;
    forged.keys = 0x8000;
    Deliver(forged, kRemote);
    Step();
    EXPECT_EQ(ServerPlayers[1].used, 0);
    EXPECT_EQ(ClientPlayers[0].keys & 0x8000, 0);

    // It joins: a slot of its own, keyed on where the datagrams come from.
    PlayerPacket join = Join();
    join.playerId = kOwn;
    Deliver(join, kRemote);
    Step();
    ASSERT_EQ(ServerPlayers[1].used, 1);
    EXPECT_EQ(static_cast<uint32_t>(ServerPlayers[1].id), kRemote);
    EXPECT_TRUE(Printed("SERVER: New player (10.0.0.2) added."));
    ServerPlayers[1].health = 100;  // a dead player's keys would be cleared
    Deliver(forged, kRemote);
    Step();
    EXPECT_EQ(ServerPlayers[1].keys, 0x8000);
    EXPECT_EQ(ServerPlayers[0].keys & 0x8000, 0);

    // The remote player gets the state through the transport, with both players in it.
    const std::vector<uint8_t> state = LastStateTo(kRemote);
    ServerStateLayout layout;
    ASSERT_TRUE(CheckServerState(state.data(), static_cast<int32_t>(state.size()), layout));
    EXPECT_EQ(layout.playerCount, 2);
    EXPECT_EQ(ReadServerStateEntry(&state[layout.entries + kServerStateEntryBytes]).id, kRemote);

    // Packets too short or with broken angles are dropped.
    uint8_t bytes[kPlayerPacketBytes];
    PlayerPacket turn;
    turn.yaw = std::numeric_limits<float>::quiet_NaN();
    WritePlayerPacket(turn, bytes);
    ServerPlayers[1].yaw = 1.0f;
    transport.Deliver(bytes, kPlayerPacketBytes, kRemote);
    transport.Deliver(bytes, kPlayerPacketBytes - 1, kRemote);
    Step();
    EXPECT_EQ(ServerPlayers[1].yaw, 1.0f);

    // Silence for more than 4 s frees the slot.
    for (int i = 0; i < 41; ++i) Step(100);
    EXPECT_EQ(ServerPlayers[1].used, 0);
    EXPECT_EQ(ServerPlayers[0].used, 1);
    EXPECT_TRUE(Printed("SERVER: Player disconnected. (time out)"));
}

TEST_F(NetTick, NamesAndChatLinesAreCutToTheirFields) {
    // A packet whose name and chat fields run to the end without a NUL and whose chat length
    // claims more than the packet holds.
    std::vector<uint8_t> bytes(kPlayerPacketBytes, 'A');
    bytes[0] = kDatagramPlayerPacket;
    bytes[2] = 1;  // join
    bytes[4] = 0;
    const int32_t chatFlag = 1;
    std::memcpy(&bytes[25], &chatFlag, 4);
    std::memset(&bytes[54], 'B', kPlayerPacketBytes - 54);
    bytes[53] = 255;
    PlayerPacket packet;
    ASSERT_TRUE(ReadPlayerPacket(bytes.data(), kPlayerPacketBytes, packet));
    EXPECT_EQ(std::string(packet.name), std::string(15, 'A'));
    EXPECT_EQ(std::string(packet.chatText), std::string(kChatTextMax, 'B'));

    Step();
    DeliverBytes(bytes, kRemote);
    Step();
    ASSERT_EQ(ServerPlayers[1].used, 1);
    EXPECT_EQ(std::string(ServerPlayers[1].name), std::string(15, 'A'));
    Step();  // the chat line leaves with the next state
    const std::string chat = std::string(15, 'A') + "> " + std::string(kChatTextMax, 'B');
    bool shown = false;
    for (int i = 0; i < HudMessages.count; ++i) shown |= chat == HudMessages.messages[i].text;
    EXPECT_TRUE(shown);

    // What the client writes reads back the same, the chat cut to the packet's room.
    PlayerPacket out;
    std::strcpy(out.name, "ann");
    out.chatFlag = 1;
    out.chatColour = 0xFF00FF00u;
    std::memset(out.chatText, 'C', kChatTextMax);
    uint8_t written[kPlayerPacketBytes];
    WritePlayerPacket(out, written);
    EXPECT_EQ(written[kPlayerPacketBytes - 1], 0);
    PlayerPacket back;
    ASSERT_TRUE(ReadPlayerPacket(written, kPlayerPacketBytes, back));
    EXPECT_STREQ(back.name, "ann");
    EXPECT_EQ(back.chatColour, 0xFF00FF00u);
    EXPECT_EQ(std::strlen(back.chatText), static_cast<size_t>(kChatTextMax));
}

TEST_F(NetTick, PingIsSampledOnEvenFramesFromTheEchoedSequence) {
    Step();
    Deliver(Join(), kRemote);
    Step();
    ASSERT_EQ(ServerPlayers[1].used, 1);
    const uint16_t startPing = ServerPlayers[1].ping;
    const uint8_t echoed = Sequence();
    const uint32_t sentAt = NetSession.stateSendTimes[echoed];
    PlayerPacket input;
    input.echoSequence = echoed;
    if (FrameTime.frameCounter % 2 == 0) Step(10);  // the next Step lands on an even frame
    Deliver(input, kRemote);
    Step(40);
    ASSERT_EQ(FrameTime.frameCounter % 2, 0);
    const int32_t sample = static_cast<int32_t>(static_cast<uint32_t>(FrameTime.gameMs) - sentAt) - 40;
    EXPECT_EQ(ServerPlayers[1].ping, (startPing + sample) / 2);
    const uint16_t evenPing = ServerPlayers[1].ping;
    Deliver(input, kRemote);
    Step(40);  // odd frame: the sample is dropped
    EXPECT_EQ(ServerPlayers[1].ping, evenPing);
    input.echoSequence = 0;  // nothing echoed yet: no sample
    Deliver(input, kRemote);
    Step(10);
    ASSERT_EQ(FrameTime.frameCounter % 2, 0);
    EXPECT_EQ(ServerPlayers[1].ping, evenPing);
}

TEST_F(NetTick, ADeadPlayerKeepsOnlyTheKeptKeyAndItsPitchReturns) {
    Step();
    ServerPlayers[0].health = 0;
    ServerPlayers[0].pitch = 1.0f;
    ClientPlayers[0].keys = 0x400 | 0x8000 | 0x1;
    Step(50);  // 0.05 s at 16 radians a second
    EXPECT_EQ(ServerPlayers[0].keys, 0x400);
    EXPECT_NEAR(ServerPlayers[0].pitch, 0.2f, 1e-5f);
    Step(50);
    EXPECT_EQ(ServerPlayers[0].pitch, 0.0f);
}

TEST_F(NetTick, EventsAndMessagesReachTheOwnClientOnceWithTheNextState) {
    NetVars.srmaxoutrate = 20;
    Step();
    QueueGameEvent(6, 1.0f, 2.0f, 3.0f, 0, 0, FindProcedure("custom", 0));
    std::strcpy(LocalPlayerName, "ann");
    QueueClientMessage("hello", 0xFFFFFFFFu);
    Step(10);  // held by the rate: the event waits, the chat reaches the server's queue
    EXPECT_EQ(Var("ran"), 0.0f);
    EXPECT_EQ(GameEvents.count, 1);
    for (int i = 0; i < 6; ++i) Step(10);
    EXPECT_EQ(Var("ran"), 1.0f);
    EXPECT_EQ(GameEvents.count, 0);
    const auto lines = NewConsoleLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "ann> hello"), 1);
    LocalPlayerName[0] = '\0';
}

TEST_F(NetTick, AClientTakesARemoteServersStateAndLosesItWhenTheStatesStop) {
    BecomeClient();
    Step();  // a join goes out on every interface
    ASSERT_FALSE(transport.sent.empty());
    EXPECT_EQ(transport.sent.back().address, kServer);
    EXPECT_EQ(transport.sent.back().bytes[2], 1);
    EXPECT_EQ(NetSession.worldLoaded, 0);

    StateBuilder state;
    state.entries = {EntryFor(3, kOwn, 100.0f), EntryFor(1, kServer, 50.0f)};
    state.serverTime = 400;
    DeliverState(state, kRemote);  // not the server
    Step();
    EXPECT_EQ(NetSession.worldLoaded, 0);
    DeliverState(state);
    Step();
    EXPECT_EQ(NetSession.worldLoaded, 1);
    EXPECT_EQ(LocalPlayerIndex, 3);
    EXPECT_EQ(ClientPlayers[3].position[0], 100.0f);
    EXPECT_EQ(ClientPlayers[1].used, 1);
    EXPECT_TRUE(Printed("CLIENT: Server connected."));
    EXPECT_TRUE(Printed("Local server disabled."));
    EXPECT_EQ(NetSession.lastStateSequence, 1);

    // Input now echoes the sequence and goes to the server alone.
    transport.sent.clear();
    Step();
    ASSERT_EQ(transport.sent.size(), 1u);
    PlayerPacket echoed;
    ASSERT_TRUE(ReadPlayerPacket(transport.sent[0].bytes.data(), kPlayerPacketBytes, echoed));
    EXPECT_EQ(echoed.join, 0);
    EXPECT_EQ(echoed.echoSequence, 1);

    for (int i = 0; i < 39; ++i) Step(100);
    EXPECT_EQ(NetSession.worldLoaded, 1);
    Step(100);
    EXPECT_EQ(NetSession.worldLoaded, 0);
    EXPECT_EQ(RunFlags.gameRunning, 0);
    EXPECT_TRUE(Printed("Server lost. (time out)"));
}

TEST_F(NetTick, AMapStartShowsEveryModelFaceButTheHiddenParts) {
    ModelFaceMask = 0x50002;  // a body part cut away when the last frame ended
    StartMap();
    EXPECT_EQ(ModelFaceMask, 2u);
}

bool SteadyMouse(float& x, float& y) {
    x = 30.0f;
    y = 0.0f;
    return true;
}

// A join sets the view to the yaw the server gave the player; the mouse movement read at that
// moment must not come back halved in the next look.
TEST_F(NetTick, AJoinLeavesNoMouseMovementToAverage) {
    bool (*const reader)(float&, float&) = CameraMouseReader;
    const float mousespeed = CameraVars.mousespeed;
    CameraMouseReader = SteadyMouse;
    CameraVars.mousespeed = 0.8f;  // sensitivity 1.0
    ServerPlayers[0].health = 100;
    BecomeClient();
    FrameTime.frameCounter = 100;
    StateBuilder state;
    ServerStateEntry own = EntryFor(2, kOwn, 1.0f);
    own.yaw = 1.0f;
    state.entries = {own};
    state.serverTime = 1000;
    DeliverState(state);
    Step();
    ASSERT_EQ(NetSession.worldLoaded, 1);
    EXPECT_EQ(Camera.viewYaw, 1.0f);
    Camera.projScaleX = 320.0f;
    MouseLook();
    EXPECT_NEAR(Camera.viewYaw, 1.0f + 30.0f * 0.0033333334f / 2.0f, 1e-6f);
    CameraMouseReader = reader;
    CameraVars.mousespeed = mousespeed;
    ResetMouseLookSmoothing();
}

TEST_F(NetTick, AStateWithoutTheOwnPlayerEndsTheWorld) {
    BecomeClient();
    StateBuilder state;
    state.entries = {EntryFor(0, kOwn, 1.0f)};
    state.serverTime = 1000;
    DeliverState(state);
    Step();
    ASSERT_EQ(NetSession.worldLoaded, 1);
    state.entries = {EntryFor(1, kServer, 1.0f)};
    state.sequence = 2;
    DeliverState(state);
    Step();
    EXPECT_EQ(NetSession.worldLoaded, 0);
    EXPECT_EQ(RunFlags.gameRunning, 0);
    EXPECT_EQ(ClientPlayers[0].used, 0);  // records absent from the state are free
    const auto lines = NewConsoleLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "CLIENT: Server lost."), lines.end());
    // The lost player is told how to come back.
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "CLIENT: Type \"n.connect 10.0.0.1\" to join again (the server's area loaded)."),
              lines.end());
}

// Two programs' game clocks creep apart (each sums its own frames' truncated milliseconds):
// the time base follows every new low, but the message area gets a line only for a
// correction beyond the ping correction's 10 ms slack, and the time base's lines (corrected,
// ping) hold one row at most: a new one takes the place of the one still showing.
TEST_F(NetTick, TheTimeBaseFollowsTheServerClockWithoutFillingTheMessageArea) {
    StateBuilder state = JoinWithClockAhead();
    ASSERT_EQ(NetSession.worldLoaded, 1);
    // The lines of it the message area shows now.
    const auto corrections = [] {
        int n = 0;
        for (int i = 0; i < HudMessages.count; ++i)
            n += HudMessages.messages[i].expiry >= FrameTime.gameMs &&
                 std::string(HudMessages.messages[i].text) == "ServerTimeDiff corrected";
        return n;
    };
    // The server's clock runs 2 ms a state faster than this one: a new low on every state.
    for (int i = 1; i <= 40; ++i) {
        state.sequence = static_cast<uint8_t>(i + 1);
        state.serverTime += 12;
        DeliverState(state);
        Step(10);
        EXPECT_EQ(NetSession.serverTimeDiff, 4010 - 2 * i) << i;
    }
    EXPECT_EQ(corrections(), 0);
    // A stall of this program counted as 4 ms puts its clock 300 ms behind: news, once.
    for (int i = 0; i < 3; ++i) {
        state.sequence = static_cast<uint8_t>(state.sequence + 1);
        state.serverTime += 300;
        DeliverState(state);
        Step(10);
    }
    EXPECT_EQ(NetSession.serverTimeDiff, 4010 - 80 - 3 * 290);
    EXPECT_EQ(corrections(), 1);
    // The server's state comes 90 ms late: the ping line takes the time base's row.
    state.sequence = static_cast<uint8_t>(state.sequence + 1);
    state.serverTime += 10;
    DeliverState(state);
    Step(100);
    EXPECT_EQ(NetSession.serverTimeDiff, 4010 - 80 - 3 * 290 + 80);
    EXPECT_EQ(corrections(), 0);
    int rows = 0;
    for (int i = 0; i < HudMessages.count; ++i) {
        EXPECT_STREQ(HudMessages.messages[i].text, "Server ping: 90");
        rows += HudMessages.messages[i].expiry >= FrameTime.gameMs;
    }
    EXPECT_EQ(rows, 1);
    // Once the line has gone, the next such jump shows again.
    for (int i = 0; i < 32; ++i) {
        state.sequence = static_cast<uint8_t>(state.sequence + 1);
        state.serverTime += 100;
        DeliverState(state);
        Step(100);
    }
    EXPECT_EQ(corrections(), 0);
    state.sequence = static_cast<uint8_t>(state.sequence + 1);
    state.serverTime += 300;
    DeliverState(state);
    Step(100);
    EXPECT_EQ(corrections(), 1);
    HudMessages = HudMessageList{};
}

// A busy machine: states leave every 100 ms, and every other one waits 70 ms longer before a
// frame of this program takes it (its frames are long). The late one earns the ping line and
// raises the time base to 10 ms below its own difference, the prompt one after it brings the
// base back where it stood: that is no news, and the time base's row shows only the pings.
TEST_F(NetTick, LateAndPromptStatesInTurnBringNoTimeBaseCorrectionLine) {
    StateBuilder state = JoinWithClockAhead();
    ASSERT_EQ(NetSession.worldLoaded, 1);
    ASSERT_EQ(NetSession.serverTimeDiff, 4010);
    const auto showing = [](const std::string& prefix) {
        for (int i = 0; i < HudMessages.count; ++i)
            if (HudMessages.messages[i].expiry >= FrameTime.gameMs &&
                std::string(HudMessages.messages[i].text).rfind(prefix, 0) == 0)
                return true;
        return false;
    };
    int correctedShown = 0, pingShown = 0;
    for (int k = 1; k <= 40; ++k) {
        const bool late = k % 2 == 1;
        state.sequence = static_cast<uint8_t>(k + 1);
        state.serverTime = static_cast<uint32_t>(1000 + 100 * k - (late ? 70 : 0));
        DeliverState(state);
        Step(100);
        // The time base as the network tick computes it: raised by a late state, back down
        // with the next prompt one.
        EXPECT_EQ(NetSession.serverTimeDiff, late ? 4070 : 4010) << k;
        correctedShown += showing("ServerTimeDiff corrected");
        pingShown += showing("Server ping: 70");
    }
    EXPECT_EQ(correctedShown, 0);
    EXPECT_EQ(pingShown, 40);
    HudMessages = HudMessageList{};
}

TEST_F(NetTick, MalformedStatesAreIgnoredWhole) {
    BecomeClient();
    StateBuilder good;
    good.entries = {EntryFor(0, kOwn, 1.0f)};
    good.events = {CustomEvent()};
    good.messages = {"hi"};
    good.serverTime = 1000;
    const std::vector<uint8_t> base = good.Build();
    auto set16 = [](std::vector<uint8_t>& d, int at, uint32_t v) {
        d[at] = static_cast<uint8_t>(v);
        d[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    const int entry = kServerStateHeadBytes;
    const int message = entry + kServerStateEntryBytes + kGameEventBytes;
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    auto add = [&](const char* name, auto change) {
        std::vector<uint8_t> d = base;
        change(d);
        cases.push_back({name, d});
    };
    add("payload longer than the datagram", [&](auto& d) { set16(d, 17, static_cast<uint32_t>(d.size())); });
    add("cut short", [&](auto& d) { d.resize(d.size() - 1); });
    add("head only part", [&](auto& d) { d.resize(10); });
    add("65 players", [&](auto& d) { set16(d, 9, 65); });
    add("more players than the payload", [&](auto& d) { set16(d, 9, 2); });
    add("101 objects", [&](auto& d) { set16(d, 11, 101); });
    add("66 events", [&](auto& d) { set16(d, 13, 66); });
    add("9 messages", [&](auto& d) { set16(d, 15, 9); });
    add("message past the end", [&](auto& d) { d[message + 4] = 200; });
    add("message without its NUL", [&](auto& d) { d[message + 5 + 2] = 'x'; });
    add("NaN position", [&](auto& d) {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        std::memcpy(&d[entry + 8], &nan, 4);
    });
    add("infinite yaw", [&](auto& d) {
        const float inf = std::numeric_limits<float>::infinity();
        std::memcpy(&d[entry + 84], &inf, 4);
    });
    add("not a state", [&](auto& d) { d[0] = 11; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeliverBytes(c.bytes);
        Step();
        EXPECT_EQ(NetSession.worldLoaded, 0);
        EXPECT_EQ(ClientPlayers[0].used, 0);
        EXPECT_EQ(Var("ran"), 0.0f);
    }
    EXPECT_FALSE(Printed("hi"));

    // A slot number of 64 or more skips that entry only.
    StateBuilder farSlot = good;
    farSlot.entries.push_back(EntryFor(64, kRemote, 2.0f));
    DeliverState(farSlot);
    Step();
    EXPECT_EQ(NetSession.worldLoaded, 1);
    EXPECT_EQ(Var("ran"), 1.0f);
    EXPECT_TRUE(Printed("hi"));
}

// A server's entry for the own player with numbers its world never gives a player: a carried
// body of INT_MIN and positions far off the area's 262144-unit grid. The client takes the
// entry with those values bounded (no carried body, the position inside the grid) and the
// rest of it as sent, then predicts the player, follows it with the camera and places the
// listener outdoors (cell column times row) without any integer overflowing.
TEST_F(NetTick, AServersOwnEntryIsBoundedToTheWorldAndItsBodyTable) {
    struct Case {
        const char* name;
        int32_t carriedBody;
        float x, y, z;
        float wantX, wantY, wantZ;
    };
    const float big = 3e38f;
    const Case cases[] = {
        {"far east and south", INT32_MIN, 1e9f, 520.0f, 1e9f, 262144.0f, 520.0f, 262144.0f},
        {"largest floats", INT32_MIN, big, big, big, 262144.0f, 262144.0f, 262144.0f},
        {"lowest floats", INT32_MAX, -big, -big, -big, 0.0f, -262144.0f, 0.0f},
        {"inside the area", 3, 131000.0f, -40.0f, 200.0f, 131000.0f, -40.0f, 200.0f},
    };
    GameVars.clientfilter = 1;  // the own player is predicted on from the state
    const int32_t sector = CameraLocation.sector;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartMap();
        BecomeClient();
        FrameTime.frameCounter = 100;  // the listener runs from the 4th frame
        CameraLocation.sector = -1;    // outdoors
        StateBuilder state;
        ServerStateEntry own = EntryFor(2, kOwn, c.x);
        own.position[1] = c.y;
        own.position[2] = c.z;
        own.carriedBody = c.carriedBody;
        own.maxHealth = 120;
        own.ammo[3] = 7;
        state.entries = {own};
        state.serverTime = 1000;
        DeliverState(state);
        Step();
        ASSERT_EQ(NetSession.worldLoaded, 1);
        // The next state: the client predicts its player from the record the first one left.
        state.sequence = 2;
        state.serverTime += 10;
        DeliverState(state);
        Step();
        ASSERT_EQ(NetSession.worldLoaded, 1);
        const Player& p = ClientPlayers[2];
        EXPECT_EQ(p.carriedBody, c.carriedBody == 3 ? 3 : 0);
        EXPECT_NEAR(p.position[0], c.wantX, 1.0f);
        EXPECT_NEAR(p.position[2], c.wantZ, 1.0f);
        EXPECT_NEAR(p.position[1], c.wantY, 64.0f);  // the prediction may have moved it a little
        EXPECT_EQ(p.health, 100);
        EXPECT_EQ(p.maxHealth, 120);
        EXPECT_EQ(p.ammo[3], 7);
        EXPECT_STREQ(p.name, "far");
        EXPECT_LE(std::fabs(Camera.position.x), 262144.0f);
        EXPECT_LE(std::fabs(Camera.position.z), 262144.0f);
    }
    CameraLocation.sector = sector;
}

// The player fields of the console and the scripts, with the set-up of a new player that gives
// it its health through them, as a game's does.
class PlayerFields : public NetTick {
protected:
    PlayerFields() { initNewPlayer = "command \"pl_maxhealth 100\"\ncommand \"pl_health 100\"\n"; }
    void SetUp() override {
        NetTick::SetUp();
        ListCommands({"float", "procedure", "pl_health", "pl_maxhealth", "pl_ammo", "pl_weapon", "pl_autorize",
                      "pl_weaponavail", "pl_pos_x", "pl_pos_y", "pl_pos_z"});
    }
};

TEST_F(PlayerFields, AJoiningPlayersSetUpReachesItsOwnRecordNotTheHosts) {
    Step();  // the host's own player joins slot 0: its set-up is the host's
    ASSERT_EQ(ServerPlayers[0].used, 1);
    EXPECT_EQ(ServerPlayers[0].health, 100);
    ServerPlayers[0].health = 37;
    ServerPlayers[0].maxHealth = 50;

    Deliver(Join(), kRemote);
    Step();
    ASSERT_EQ(ServerPlayers[1].used, 1);
    EXPECT_EQ(Var("inits"), 2.0f);
    EXPECT_EQ(ServerPlayers[1].health, 100);
    EXPECT_EQ(ServerPlayers[1].maxHealth, 100);
    EXPECT_EQ(ServerPlayers[0].health, 37);
    EXPECT_EQ(ServerPlayers[0].maxHealth, 50);
    EXPECT_EQ(Var("cur_player"), -1.0f);

    // Alive, so its turns and keys count from its next packet on.
    PlayerPacket input;
    input.yaw = 1.25f;
    input.keys = kKeyForward;
    Deliver(input, kRemote);
    Step();
    EXPECT_EQ(ServerPlayers[1].yaw, 1.25f);
    EXPECT_EQ(ServerPlayers[1].keys & kKeyForward, kKeyForward);
    EXPECT_EQ(ServerPlayers[0].health, 37);
}

// The record fields reach the player "cur_player" names among the first 8 slots, else the
// host's; the name and the view stay the local client's whoever it is.
TEST_F(PlayerFields, TheRecordFieldsFollowTheCurrentPlayer) {
    RunCfg("float wp_ammoindex[32]\nwp_ammoindex0 3\n");
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float current;
        int record;
    } cases[] = {{-1.0f, 0}, {0.0f, 0}, {1.0f, 1}, {7.0f, 7}, {1.5f, 1}, {8.0f, 0}, {63.0f, 0}, {-0.5f, 0}, {nan, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.current);
        std::memset(ServerPlayers, 0, sizeof ServerPlayers);
        std::memset(ClientPlayers, 0, sizeof ClientPlayers);
        SetVar("cur_player", c.current);
        ExecuteCommandLine("pl_health 55; pl_maxhealth 66; pl_pos_x 12.5; pl_pos_z -3; pl_weaponavail 9; pl_autorize 3; "
                           "pl_ammo 8; pl_weapon 4",
                           0);
        const Player& p = ServerPlayers[c.record];
        EXPECT_EQ(p.health, 55);
        EXPECT_EQ(p.maxHealth, 66);
        EXPECT_EQ(p.position[0], 12.5f);
        EXPECT_EQ(p.position[2], -3.0f);
        EXPECT_EQ(p.weaponsAvailable, 9);
        EXPECT_EQ(p.autorize, 4u);
        EXPECT_EQ(p.ammo[3], 8);
        int32_t elsewhere = 0;
        for (int i = 0; i < kMaxPlayers; ++i)
            if (i != c.record) elsewhere += ServerPlayers[i].health + ServerPlayers[i].maxHealth + ServerPlayers[i].weapon;
        EXPECT_EQ(elsewhere, 0);
        EXPECT_EQ(ClientPlayers[0].weapon, 4);  // not a record field

        // Shown (and so read by "get_value") from the same record.
        ServerPlayers[c.record].health = 44;
        ExecuteCommand("pl_health", 0);
        EXPECT_EQ(LastConsoleValue, 44.0f);
    }
}

} // namespace
