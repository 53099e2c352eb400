#include "net/network.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/core.h"
#include "net/file_transfer.h"
#include "net/game_events.h"
#include "net/network_transport.h"
#include "net/players.h"
#include "net/wire_bytes_local.h"
#include "render/render.h"
#include "script/script.h"
#include "sim/sim.h"
#include "world/world.h"

NetSessionRecord NetSession;
uint8_t ServerStateBuffer[kServerStateBufferSize];
PlayerPacket LocalPlayerPacket;

namespace {

constexpr uint32_t kChatColour = 0xFFDDDDDDu;
constexpr int32_t kTimeoutMs = 4000;
constexpr uint16_t kEmptyPing = 999;
constexpr int32_t kEmptyId = -2;
constexpr int kMessageHeadBytes = 5;  // colour and length; the text and a NUL follow
constexpr int32_t kTimeDiffSlackMs = 10;  // how far above the latest lag a ping correction sets the time base
constexpr const char* kTimeDiffCorrected = "ServerTimeDiff corrected";
// The area's grid spans 0..262144 units in x and z; nothing of the world lies outside it.
constexpr float kWorldExtent = float(kTerrainGridSide) * kTerrainCellSize;

// Offsets of the state head within the datagram.
constexpr int kStateFresh = 1;
constexpr int kStateSequence = 4;
constexpr int kStateServerTime = 5;
constexpr int kStatePlayerCount = 9;
constexpr int kStateObjectCount = 11;
constexpr int kStateEventCount = 13;
constexpr int kStateMessageCount = 15;
constexpr int kStatePayloadLength = 17;

// A NUL-terminated text of at most size - 1 characters from a field that may lack its NUL.
void CopyText(char* out, int size, const char* in, int inSize) {
    int n = 0;
    while (n < size - 1 && n < inSize && in[n] != '\0') ++n;
    std::memcpy(out, in, static_cast<size_t>(n));
    std::memset(out + n, 0, static_cast<size_t>(size - n));
}

// The time base's lines ("ServerTimeDiff corrected", "Server ping: %d"): a new one takes the
// place of such a line that still shows (its text and its three seconds renewed) instead of
// stacking another under it, so they hold at most one row of the message area. Echoed on the
// console either way.
bool IsTimeBaseLine(const char* text) {
    return std::strcmp(text, kTimeDiffCorrected) == 0 || std::strncmp(text, "Server ping: ", 13) == 0;
}
void ShowTimeBaseLine(const char* text) {
    for (int32_t i = 0; i < HudMessages.count && i < kHudMessageSlots; ++i) {
        HudMessage& m = HudMessages.messages[i];
        const int32_t left = m.expiry - FrameTime.gameMs;  // as the message area counts it
        if (left < 0 || left > kHudMessageMs || !IsTimeBaseLine(m.text)) continue;
        std::snprintf(m.text, sizeof m.text, "%s", text);
        m.expiry = FrameTime.gameMs + kHudMessageMs;
        m.colour = kGreyMessageColour;
        ConsolePrint(text);
        return;
    }
    addmessage(text, kGreyMessageColour);
}

// ---- the clock ----

// a - b on the wrapping clock: positive when a is later.
int32_t Since(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b); }

// The rate gate of both senders: false while the next send time has not come. A rate of 0
// (not set yet) sends every tick like a rate of 100 or more.
bool PassRateGate(int32_t rate, uint32_t& nextSendTime) {
    const uint32_t now = TimeNow();
    if (rate <= 0 || rate >= 100) return true;
    if (Since(nextSendTime, now) > 0) return false;
    nextSendTime += static_cast<uint32_t>(1000 / rate);
    if (Since(nextSendTime, now) < 0) nextSendTime = now + 10;  // no burst of catch-up sends
    return true;
}

void SetCurPlayer(float value) { SetEngineFloat(EngineVarIndexes.curPlayer, value); }

void ClearSlot(Player& player) {
    player.used = 0;
    player.id = kEmptyId;
}

// ---- the server ----

int32_t FindSlotOf(uint32_t id) {
    for (int32_t i = 0; i < PlayerSlotCount; ++i)
        if (ServerPlayers[i].used && static_cast<uint32_t>(ServerPlayers[i].id) == id) return i;
    return -1;
}

int32_t FirstFreeSlot() {
    for (int32_t i = 0; i < PlayerSlotCount; ++i)
        if (!ServerPlayers[i].used) return i;
    return -1;
}

ServerStateEntry EntryOf(int32_t slot, const Player& p) {
    ServerStateEntry e{};
    e.slot = static_cast<uint16_t>(slot);
    e.ping = p.ping;
    e.id = static_cast<uint32_t>(p.id);
    std::memcpy(e.position, p.position, sizeof e.position);
    e.keys = p.keys;
    e.stateFlags = p.stateFlags;
    e.weapon = static_cast<uint8_t>(p.weapon);
    e.weaponsAvailable = p.weaponsAvailable;
    e.health = static_cast<int16_t>(p.health);
    e.maxHealth = static_cast<int16_t>(p.maxHealth);
    std::memcpy(e.ammo, p.ammo, sizeof e.ammo);
    e.carriedBody = p.carriedBody;
    e.throwCharge = p.throwCharge;
    std::memcpy(e.velocity, p.velocity, sizeof e.velocity);
    e.eyeHeight = p.eyeHeight;
    e.eyeHeightSpeed = p.eyeHeightSpeed;
    e.yaw = p.yaw;
    e.pitch = p.pitch;
    CopyText(e.name, sizeof e.name, p.name, sizeof p.name);
    return e;
}

// ---- the client ----

// The game ends here, as the network has it; "n.connect" on the still loaded area starts a
// fresh join, which the player is told.
void LoseWorld() {
    NetSession.worldLoaded = 0;
    RunFlags.gameRunning = 0;
    if (NetSession.serverAddress == 0 || NetSession.serverAddress == NetSession.ownAddress) {
        ConsolePrint("CLIENT: Type \"n.connect\" to start the game again.");
        return;
    }
    char text[32];
    AddressToText(NetSession.serverAddress, text, sizeof text);
    ConsolePrintf("CLIENT: Type \"n.connect %s\" to join again (the server's area loaded).", text);
}

bool OwnRecordUsed() { return ClientPlayers[LocalPlayerIndex].used != 0; }

void PredictOwnPlayer(float seconds) {
    if (OwnRecordUsed()) MovePlayer(ClientPlayers[LocalPlayerIndex], seconds, 0);
}

Vec3 OwnPosition() {
    const Player& p = ClientPlayers[LocalPlayerIndex];
    return {p.position[0], p.position[1], p.position[2]};
}
void SetOwnPosition(const Vec3& v) {
    Player& p = ClientPlayers[LocalPlayerIndex];
    p.position[0] = v.x;
    p.position[1] = v.y;
    p.position[2] = v.z;
}

bool Filtering() { return !NetSession.serverMode && GameVars.clientfilter; }

// A server's entry may hold numbers its world never gives a player (a broken or hostile
// server): they are bounded here, the rest of the entry kept. A carried body the body table
// cannot hold is none. A position stays on the area's grid in x and z (cell, patch and zone
// numbers of the camera that follows it stay small) and within the same extent in height.
void BoundEntry(ServerStateEntry& e) {
    if (!CarriedBodyFits(e.carriedBody)) e.carriedBody = 0;
    e.position[0] = std::clamp(e.position[0], 0.0f, kWorldExtent);
    e.position[1] = std::clamp(e.position[1], -kWorldExtent, kWorldExtent);
    e.position[2] = std::clamp(e.position[2], 0.0f, kWorldExtent);
}

void TakeEntry(const ServerStateEntry& e) {
    Player& p = ClientPlayers[e.slot];
    p.ping = e.ping;
    p.id = static_cast<int32_t>(e.id);
    p.used = 1;
    std::memcpy(p.position, e.position, sizeof p.position);
    p.keys = e.keys;
    p.stateFlags = e.stateFlags;
    p.weaponsAvailable = e.weaponsAvailable;
    p.health = e.health;
    p.maxHealth = e.maxHealth;
    p.weapon = e.weapon;
    std::memcpy(p.ammo, e.ammo, sizeof p.ammo);
    p.yaw = e.yaw;
    p.pitch = e.pitch;
    p.throwCharge = e.throwCharge;
    p.carriedBody = e.carriedBody;
    p.eyeHeight = e.eyeHeight;
    p.eyeHeightSpeed = e.eyeHeightSpeed;
    std::memcpy(p.velocity, e.velocity, sizeof p.velocity);
    CopyText(p.name, sizeof p.name, e.name, sizeof e.name);
}

} // namespace

uint32_t TimeNow() { return static_cast<uint32_t>(FrameTime.gameMs); }

// ---- the packet and state layouts ----

void WritePlayerPacket(const PlayerPacket& packet, uint8_t out[kPlayerPacketBytes]) {
    std::memset(out, 0, kPlayerPacketBytes);
    out[0] = kDatagramPlayerPacket;
    out[1] = packet.fresh;
    out[2] = packet.join;
    out[4] = packet.echoSequence;
    Put32(out + 5, packet.playerId);
    Put32(out + 9, static_cast<uint32_t>(packet.keys));
    Put32(out + 13, static_cast<uint32_t>(packet.weapon));
    PutFloat(out + 17, packet.yaw);
    PutFloat(out + 21, packet.pitch);
    Put32(out + 25, static_cast<uint32_t>(packet.chatFlag));
    CopyText(reinterpret_cast<char*>(out + 33), kPlayerNameSize, packet.name, kPlayerNameSize);
    if (packet.chatFlag) {
        char text[kChatTextMax + 1];
        CopyText(text, sizeof text, packet.chatText, sizeof packet.chatText);
        const size_t length = std::strlen(text);
        Put32(out + 49, packet.chatColour);
        out[53] = static_cast<uint8_t>(length);
        std::memcpy(out + 54, text, length + 1);
    }
}

bool ReadPlayerPacket(const uint8_t* data, int32_t size, PlayerPacket& out) {
    if (!data || size < kPlayerPacketBytes || data[0] != kDatagramPlayerPacket) return false;
    PlayerPacket p;
    p.fresh = data[1];
    p.join = data[2];
    p.echoSequence = data[4];
    p.playerId = Get32(data + 5);
    p.keys = static_cast<int32_t>(Get32(data + 9));
    p.weapon = static_cast<int32_t>(Get32(data + 13));
    p.yaw = GetFloat(data + 17);
    p.pitch = GetFloat(data + 21);
    if (!std::isfinite(p.yaw) || !std::isfinite(p.pitch)) return false;
    p.chatFlag = static_cast<int32_t>(Get32(data + 25)) == 1;
    CopyText(p.name, sizeof p.name, reinterpret_cast<const char*>(data + 33), kPlayerNameSize);
    if (p.chatFlag) {
        p.chatColour = Get32(data + 49);
        const int length = data[53] < kChatTextMax ? data[53] : kChatTextMax;
        CopyText(p.chatText, sizeof p.chatText, reinterpret_cast<const char*>(data + 54), length);
    }
    out = p;
    return true;
}

void WriteServerStateEntry(const ServerStateEntry& e, uint8_t out[kServerStateEntryBytes]) {
    std::memset(out, 0, kServerStateEntryBytes);
    Put16(out, e.slot);
    Put16(out + 2, e.ping);
    Put32(out + 4, e.id);
    for (int i = 0; i < 3; ++i) PutFloat(out + 8 + 4 * i, e.position[i]);
    Put32(out + 20, static_cast<uint32_t>(e.keys));
    Put16(out + 24, e.stateFlags);
    out[26] = e.weapon;
    Put16(out + 28, e.weaponsAvailable);
    Put16(out + 30, static_cast<uint16_t>(e.health));
    Put16(out + 32, static_cast<uint16_t>(e.maxHealth));
    std::memcpy(out + 34, e.ammo, sizeof e.ammo);
    Put32(out + 56, static_cast<uint32_t>(e.carriedBody));
    PutFloat(out + 60, e.throwCharge);
    for (int i = 0; i < 3; ++i) PutFloat(out + 64 + 4 * i, e.velocity[i]);
    PutFloat(out + 76, e.eyeHeight);
    PutFloat(out + 80, e.eyeHeightSpeed);
    PutFloat(out + 84, e.yaw);
    PutFloat(out + 88, e.pitch);
    CopyText(reinterpret_cast<char*>(out + 92), kPlayerNameSize, e.name, kPlayerNameSize);
}

ServerStateEntry ReadServerStateEntry(const uint8_t in[kServerStateEntryBytes]) {
    ServerStateEntry e{};
    e.slot = static_cast<uint16_t>(Get16(in));
    e.ping = static_cast<uint16_t>(Get16(in + 2));
    e.id = Get32(in + 4);
    for (int i = 0; i < 3; ++i) e.position[i] = GetFloat(in + 8 + 4 * i);
    e.keys = static_cast<int32_t>(Get32(in + 20));
    e.stateFlags = static_cast<uint16_t>(Get16(in + 24));
    e.weapon = in[26];
    e.weaponsAvailable = static_cast<uint16_t>(Get16(in + 28));
    e.health = static_cast<int16_t>(Get16(in + 30));
    e.maxHealth = static_cast<int16_t>(Get16(in + 32));
    std::memcpy(e.ammo, in + 34, sizeof e.ammo);
    e.carriedBody = static_cast<int32_t>(Get32(in + 56));
    e.throwCharge = GetFloat(in + 60);
    for (int i = 0; i < 3; ++i) e.velocity[i] = GetFloat(in + 64 + 4 * i);
    e.eyeHeight = GetFloat(in + 76);
    e.eyeHeightSpeed = GetFloat(in + 80);
    e.yaw = GetFloat(in + 84);
    e.pitch = GetFloat(in + 88);
    CopyText(e.name, sizeof e.name, reinterpret_cast<const char*>(in + 92), kPlayerNameSize);
    return e;
}

namespace {

bool EntryFloatsFinite(const ServerStateEntry& e) {
    const float values[] = {e.position[0], e.position[1], e.position[2], e.throwCharge, e.velocity[0],
                            e.velocity[1], e.velocity[2], e.eyeHeight,   e.eyeHeightSpeed, e.yaw, e.pitch};
    for (float v : values)
        if (!std::isfinite(v)) return false;
    return true;
}

} // namespace

bool CheckServerState(const uint8_t* data, int32_t size, ServerStateLayout& out) {
    if (!data || size < kServerStateHeadBytes || size > kServerStateBufferSize) return false;
    if (data[0] != kDatagramServerState) return false;
    ServerStateLayout l{};
    l.size = kServerStateHeadBytes + static_cast<int32_t>(Get16(data + kStatePayloadLength));
    l.playerCount = static_cast<int32_t>(Get16(data + kStatePlayerCount));
    l.objectCount = static_cast<int32_t>(Get16(data + kStateObjectCount));
    l.eventCount = static_cast<int32_t>(Get16(data + kStateEventCount));
    l.messageCount = static_cast<int32_t>(Get16(data + kStateMessageCount));
    if (l.size > size) return false;
    if (l.playerCount > kMaxPlayers || l.objectCount > kStateObjectLimit || l.eventCount > kGameEventLimit ||
        l.messageCount > kStateMessageLimit)
        return false;
    l.entries = kServerStateHeadBytes;
    l.objects = l.entries + l.playerCount * kServerStateEntryBytes;
    l.events = l.objects + l.objectCount * kStateObjectBytes;
    l.messages = l.events + l.eventCount * kGameEventBytes;
    if (l.messages > l.size) return false;
    int32_t at = l.messages;
    for (int32_t m = 0; m < l.messageCount; ++m) {
        if (at + kMessageHeadBytes > l.size) return false;
        const int32_t length = data[at + 4];
        if (at + kMessageHeadBytes + length + 1 > l.size || data[at + kMessageHeadBytes + length] != 0) return false;
        at += kMessageHeadBytes + length + 1;
    }
    for (int32_t i = 0; i < l.playerCount; ++i)
        if (!EntryFloatsFinite(ReadServerStateEntry(data + l.entries + i * kServerStateEntryBytes))) return false;
    out = l;
    return true;
}

// ---- the tick ----

void ReInitGame() {
    printlog("ReInitGame();");
    ServerStateBuffer[kStateSequence] = 0;
    // A state of the area before, built in this tick and not yet taken by the own client (a
    // "map" that a joined player's remote console line ran from the middle of the tick), must
    // not reach the new game: it would mark the world loaded before the own join, and the
    // own player, never added again, would be lost at the next state, ending the host's game.
    ServerStateBuffer[kStateFresh] = 0;
    for (int32_t i = 0; i < kMaxPlayers; ++i) {
        ClearSlot(ServerPlayers[i]);
        ServerPlayers[i].ping = kEmptyPing;
        ClearSlot(ClientPlayers[i]);
    }
    FrameTime.frameCounter = 0;
    NetSession.worldLoaded = 0;
    NetSession.serverMode = 1;
    NetSession.serverAddress = 0;
    LocalPlayerIndex = 0;
    NetSession.serverTimeDiff = NetSession.lowestTimeDiff = 0;
    NetSession.smoothActive = 0;
    NetSession.serverNextSendTime = NetSession.clientNextSendTime = TimeNow();
    ConsolePrint("Local server started.");
    ListenerAmbientOverride = -1;
    ModelFaceMask = 2;  // the face mask of the model and shadow passes back to hidden parts only
}

void UpdateNetwork(void (*readLocalInput)()) {
    SetEngineFloat(EngineVarIndexes.curChar, -1.0f);
    if (readLocalInput) readLocalInput();
    UpdateClientConnection();
    if (NetSession.serverMode) {
        UpdateServerPlayers();
        SetCurPlayer(0.0f);
        RunProcedure(HookProcedures.serverWorkPlayer);
        SetCurPlayer(-1.0f);
        SendServerState();
    }
    ReceiveDatagrams();
    RequestFileBlock();  // a running download's time-out and next request
    UpdateClient(ServerStateBuffer, kServerStateBufferSize);
    SetCurPlayer(0.0f);
    RunProcedure(HookProcedures.clientWorkPlayer);
    SetCurPlayer(-1.0f);
    CheckServerTimeout();
    UpdateRemoteAvatars();
    UpdateCamera();
}

void UpdateServerPlayers() {
    SetCurPlayer(-1.0f);
    const uint32_t now = TimeNow();
    for (int32_t i = 0; i < PlayerSlotCount; ++i) {
        Player& p = ServerPlayers[i];
        if (p.used && Since(now, p.lastHeard) > kTimeoutMs) {
            ClearSlot(p);
            ConsolePrint("SERVER: Player disconnected. (time out)");
        }
    }
    for (int32_t i = 0; i < PlayerSlotCount; ++i) {
        if (!ServerPlayers[i].used) continue;
        SetCurPlayer(static_cast<float>(i));
        MovePlayer(ServerPlayers[i], FrameTime.dt, 1);
        ClientPlayers[i].carriedBody = ServerPlayers[i].carriedBody;
        PickUpItems(i);
    }
}

void HandlePlayerPacket(const PlayerPacket& packet, uint32_t sender, int32_t socket) {
    int32_t slot = FindSlotOf(sender);
    if (slot < 0) {
        if (!packet.join) return;
        slot = FirstFreeSlot();
        if (slot < 0) return;
        char text[32];
        AddressToText(sender, text, sizeof text);
        ConsolePrintf("SERVER: New player (%s) added.", text);
        printlogf("SERVER: New player (%s) added.", text);
        InitNewPlayer(ServerPlayers[slot]);
    }
    Player& p = ServerPlayers[slot];
    p.socket = socket;
    p.used = 1;
    p.id = static_cast<int32_t>(sender);
    p.keys = packet.keys;
    p.weapon = packet.weapon;
    p.lastHeard = TimeNow();
    CopyText(p.name, sizeof p.name, packet.name, sizeof packet.name);
    if (p.health != 0 && !packet.join) {
        p.yaw = packet.yaw;
        p.pitch = packet.pitch;
    } else {
        p.keys &= kKeyKeptWhileDead;
        deltafunc(&p.pitch, 0.0f, FrameTime.dt * 16.0f);
    }
    if (packet.echoSequence != 0) {
        int32_t sample = Since(TimeNow(), NetSession.stateSendTimes[packet.echoSequence]) - FrameTime.ms;
        sample = sample < 0 ? 0 : sample > 999 ? 999 : sample;
        if (FrameTime.frameCounter % 2 == 0) p.ping = static_cast<uint16_t>((p.ping + sample) / 2);
    }
    if (packet.chatFlag) {
        char line[kPlayerNameSize + kChatTextMax + 4];
        std::snprintf(line, sizeof line, "%s> %s", packet.name, packet.chatText);
        QueueServerMessage(line, kChatColour);
    }
}

void SendServerState() {
    if (!PassRateGate(NetVars.srmaxoutrate, NetSession.serverNextSendTime)) return;
    uint8_t* s = ServerStateBuffer;
    const uint8_t sequence = static_cast<uint8_t>(s[kStateSequence] + 1);
    const uint32_t now = TimeNow();
    std::memset(s, 0, kServerStateHeadBytes);
    s[0] = kDatagramServerState;
    s[kStateFresh] = 1;
    s[3] = 1;
    s[kStateSequence] = sequence;
    NetSession.stateSendTimes[sequence] = now;
    Put32(s + kStateServerTime, now);
    int32_t at = kServerStateHeadBytes;
    int32_t players = 0;
    for (int32_t i = 0; i < PlayerSlotCount; ++i) {
        if (!ServerPlayers[i].used) continue;
        WriteServerStateEntry(EntryOf(i, ServerPlayers[i]), s + at);
        at += kServerStateEntryBytes;
        ++players;
    }
    const int32_t objects = WriteServerGfxObjectsForState(s + at, kStateObjectLimit);
    at += objects * kStateObjectBytes;
    for (int32_t i = 0; i < GameEvents.count; ++i, at += kGameEventBytes) WriteGameEvent(GameEvents.events[i], s + at);
    const int32_t events = GameEvents.count;
    ClearGameEvents();
    int32_t messages = 0;
    for (QueuedMessage& m : ServerMessageQueue.slots) {
        if (m.length == 0) continue;
        Put32(s + at, m.colour);
        s[at + 4] = m.length;
        std::memcpy(s + at + kMessageHeadBytes, m.text, m.length);
        s[at + kMessageHeadBytes + m.length] = 0;
        at += kMessageHeadBytes + m.length + 1;
        m.length = 0;
        ++messages;
    }
    Put16(s + kStatePlayerCount, static_cast<uint32_t>(players));
    Put16(s + kStateObjectCount, static_cast<uint32_t>(objects));
    Put16(s + kStateEventCount, static_cast<uint32_t>(events));
    Put16(s + kStateMessageCount, static_cast<uint32_t>(messages));
    Put16(s + kStatePayloadLength, static_cast<uint32_t>(at - kServerStateHeadBytes));
    BroadcastServerState();
}

void BroadcastServerState() {
    const int32_t size = kServerStateHeadBytes + static_cast<int32_t>(Get16(ServerStateBuffer + kStatePayloadLength));
    for (int32_t i = 0; i < PlayerSlotCount; ++i) {
        const Player& p = ServerPlayers[i];
        if (!p.used) continue;
        const uint32_t id = static_cast<uint32_t>(p.id);
        if (id == NetSession.ownAddress) {
            ApplyServerState(ServerStateBuffer, size);
            continue;
        }
        if (DebugVars.network) {
            char text[32], line[96];
            AddressToText(id, text, sizeof text);
            std::snprintf(line, sizeof line, "^5[%d]^0 Send SvData to %s", FrameTime.frameCounter, text);
            addmessage(line, kGreyMessageColour);
        }
        SendDatagram(ServerStateBuffer, size, id, p.socket);
    }
}

void ApplyServerState(const uint8_t* data, int32_t size) {
    ServerStateLayout l;
    if (NetSession.serverAddress == 0 || !CheckServerState(data, size, l) || data[kStateFresh] == 0) return;
    ReceivedEvents.count = 0;
    for (int32_t i = 0; i < l.eventCount; ++i)
        ReceivedEvents.events[ReceivedEvents.count++] = ReadGameEvent(data + l.events + i * kGameEventBytes);
    for (int32_t i = 0; i < ReceivedEvents.count; ++i) ApplyGameEvent(ReceivedEvents.events[i]);
    int32_t at = l.messages;
    for (int32_t m = 0; m < l.messageCount; ++m) {
        const int32_t length = data[at + 4];
        addmessage(reinterpret_cast<const char*>(data + at + kMessageHeadBytes), Get32(data + at));
        at += kMessageHeadBytes + length + 1;
    }
}

void ReceiveServerState(const uint8_t* data, int32_t size, uint32_t sender, int32_t socket) {
    ServerStateLayout l;
    if (sender != NetSession.serverAddress || !CheckServerState(data, size, l)) return;
    NetTransport& transport = ActiveNetTransport();
    NetSession.receiveSocket = socket;
    if (socket >= 0 && socket < transport.InterfaceCount()) NetSession.ownAddress = transport.InterfaceAddress(socket);
    ApplyServerState(data, l.size);
    std::memcpy(ServerStateBuffer, data, static_cast<size_t>(l.size));
}

void UpdateClientConnection() {
    if (NetSession.serverAddress == 0) return;
    if (!NetSession.worldLoaded && FrameTime.frameCounter % 128 == 0) {
        char text[32];
        AddressToText(NetSession.serverAddress, text, sizeof text);
        ConsolePrintf("CLIENT: Connecting to %s", text);
    }
    if (!PassRateGate(NetVars.clmaxoutrate, NetSession.clientNextSendTime)) return;
    PlayerPacket& packet = LocalPlayerPacket;
    packet = PlayerPacket{};
    packet.playerId = NetSession.ownAddress;
    if (!NetSession.worldLoaded) {
        packet.join = 1;
    } else {
        packet.echoSequence = NetSession.lastStateSequence;
        packet.keys = ClientPlayers[0].keys;
        packet.weapon = ClientPlayers[0].weapon;
        packet.yaw = Camera.viewYaw;
        packet.pitch = Camera.viewPitch;
        CopyText(packet.name, sizeof packet.name, LocalPlayerName, kLocalPlayerNameSize);
        for (QueuedMessage& m : ClientMessageQueue.slots) {
            if (m.length == 0) continue;
            packet.chatFlag = 1;
            packet.chatColour = m.colour;
            CopyText(packet.chatText, sizeof packet.chatText, m.text, m.length);
            m.length = 0;
            break;
        }
    }
    SendPlayerPacket();
}

void SendPlayerPacket() {
    if (NetSession.serverAddress == NetSession.ownAddress) {
        HandlePlayerPacket(LocalPlayerPacket, NetSession.ownAddress, 0);
        return;
    }
    NetTransport& transport = ActiveNetTransport();
    uint8_t datagram[kPlayerPacketBytes];
    if (NetSession.worldLoaded) {
        WritePlayerPacket(LocalPlayerPacket, datagram);
        SendDatagram(datagram, kPlayerPacketBytes, NetSession.serverAddress, NetSession.receiveSocket);
        return;
    }
    LocalPlayerPacket.playerId = transport.InterfaceAddress(0);
    WritePlayerPacket(LocalPlayerPacket, datagram);
    for (int32_t i = 0; i < transport.InterfaceCount(); ++i)
        SendDatagram(datagram, kPlayerPacketBytes, NetSession.serverAddress, i);
}

void UpdateClient(uint8_t* data, int32_t size) {
    ServerStateLayout l;
    if (NetSession.serverAddress == 0 || !CheckServerState(data, size, l) || data[kStateFresh] == 0) return;
    data[kStateFresh] = 0;
    const uint32_t now = TimeNow();
    const uint32_t serverTime = Get32(data + kStateServerTime);
    const int32_t wasLoaded = NetSession.worldLoaded;
    if (wasLoaded && Filtering()) PredictOwnPlayer(FrameTime.dt);
    const int32_t d = Since(now, serverTime);
    if (d < NetSession.serverTimeDiff) {
        NetSession.serverTimeDiff = d;
        // Only a new low by more than the ping correction's slack (10 ms) is news: the server's
        // clock found further ahead of this one than ever since the join (this program stalled,
        // its clock counting the stall as 4 ms). Two kinds of correction are not:
        // - each program's game clock sums its own frames' truncated milliseconds, so two
        //   programs' clocks creep apart by a few ms a second and d finds a new low on nearly
        //   every state, by a few ms;
        // - a state's d also holds the wait until this program's next frame began, up to a
        //   frame and more on a loaded machine (50 ms in the background). A late state raises
        //   the time base to 10 ms below its d (the ping correction, with its own line) and the
        //   next prompt one brings it back down: on a busy machine this happened every second
        //   or two, and the line stood in the message area most of the time, for nothing a
        //   player could see.
        if (wasLoaded && int64_t{d} < int64_t{NetSession.lowestTimeDiff} - kTimeDiffSlackMs)
            ShowTimeBaseLine(kTimeDiffCorrected);
    }
    if (d < NetSession.lowestTimeDiff) NetSession.lowestTimeDiff = d;
    for (Player& p : ClientPlayers) p.used = 0;
    bool ownSeen = false;
    for (int32_t i = 0; i < l.playerCount; ++i) {
        ServerStateEntry e = ReadServerStateEntry(data + l.entries + i * kServerStateEntryBytes);
        if (e.slot >= kMaxPlayers) continue;
        BoundEntry(e);
        const bool own = e.id == NetSession.ownAddress;
        if (own && !NetSession.worldLoaded) {
            ConsolePrint("CLIENT: Server connected.");
            if (NetSession.serverAddress != NetSession.ownAddress) {
                NetSession.serverTimeDiff = NetSession.lowestTimeDiff = Since(now, serverTime);
                NetSession.serverMode = 0;
                ConsolePrint("Local server disabled.");
            }
            NetSession.worldLoaded = 1;
        }
        if (own) {
            ownSeen = true;
            NetSession.smoothTarget = {e.position[0], e.position[1], e.position[2]};
            const Player& shown = ClientPlayers[e.slot];
            NetSession.smoothShown = {shown.position[0], shown.position[1], shown.position[2]};
            e.weapon = static_cast<uint8_t>(ClientPlayers[0].weapon);
            LocalPlayerIndex = e.slot;
            if (!wasLoaded) {
                MouseLook();
                ResetMouseLookSmoothing();
                Camera.viewYaw = e.yaw;
                Camera.viewPitch = 0.0f;
            }
            e.yaw = Camera.viewYaw;
            e.pitch = Camera.viewPitch;
        }
        TakeEntry(e);
    }
    ReplaceClientGfxObjectsFromState(data + l.objects, l.objectCount);
    if (NetSession.worldLoaded && !ownSeen) {
        ConsolePrint("CLIENT: Server lost.");
        LoseWorld();
    }
    NetSession.lastStateSequence = data[kStateSequence];
    NetSession.lastServerTime = serverTime + static_cast<uint32_t>(NetSession.serverTimeDiff);
    NetSession.predictionClock = NetSession.lastServerTime;
    const int32_t lag = Since(now, NetSession.lastServerTime);
    if (lag > 50) {
        char line[48];
        std::snprintf(line, sizeof line, "Server ping: %d", lag);
        ShowTimeBaseLine(line);
        // On the wrapping clock, as d is: a server's time far off must not overflow the sum.
        NetSession.serverTimeDiff = static_cast<int32_t>(static_cast<uint32_t>(NetSession.serverTimeDiff) +
                                                         static_cast<uint32_t>(lag - kTimeDiffSlackMs));
    }
    if (Filtering()) {
        const int32_t ahead = Since(now, NetSession.predictionClock);
        if (ahead > 0) PredictOwnPlayer(static_cast<float>(ahead) / 1000.0f);
        NetSession.smoothTarget = OwnPosition();
        NetSession.predictionClock = now;
    }
    NetSession.smoothActive = 0;
    if (Filtering()) {
        const Vec3 position = OwnPosition();
        const Vec3& shown = NetSession.smoothShown;
        const float dx = position.x - shown.x, dy = position.y - shown.y, dz = position.z - shown.z;
        if (dx * dx + dy * dy + dz * dz < 256.0f * 256.0f) {
            SetOwnPosition(shown);
            NetSession.smoothActive = 1;
        }
    }
}

void CheckServerTimeout() {
    if (!NetSession.worldLoaded) return;
    const uint32_t now = TimeNow();
    if (Since(now, NetSession.lastServerTime) > kTimeoutMs) {
        addmessage("Server lost. (time out)", kGreyMessageColour);
        LoseWorld();
        return;
    }
    if (Filtering() && NetSession.smoothActive) {
        Vec3& shown = NetSession.smoothShown;
        const Vec3& target = NetSession.smoothTarget;
        const float dx = target.x - shown.x, dy = target.y - shown.y, dz = target.z - shown.z;
        const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
        float step = (length + 2.0f) * FrameTime.dt * 16.0f;
        if (step > length) step = length;
        if (step > 0.1f) {
            const float k = step / length;
            shown = {shown.x + dx * k, shown.y + dy * k, shown.z + dz * k};
            const Vec3 own = OwnPosition();
            SetOwnPosition({own.x + dx * k, own.y + dy * k, own.z + dz * k});
        }
    }
    const int32_t elapsed = Since(now, NetSession.predictionClock);
    NetSession.predictionClock = now;
    if (elapsed < 0) {
        addmessage("Server syncro error!", kGreyMessageColour);
        LoseWorld();
        return;
    }
    if (GameVars.clientspline && elapsed > 0 && elapsed < 1000) PredictOwnPlayer(static_cast<float>(elapsed) / 1000.0f);
}

void AddressToText(uint32_t address, char* out, int size) {
    if (!out || size <= 0) return;
    std::snprintf(out, static_cast<size_t>(size), "%u.%u.%u.%u", (address >> 24) & 255u,
                  (address >> 16) & 255u, (address >> 8) & 255u, address & 255u);
}
