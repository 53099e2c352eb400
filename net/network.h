// The network tick: every frame this machine runs the server part of the game (when it
// serves) and the client part, even alone: the single-player game is a server whose only
// client is the same machine, the two meeting by direct calls. The server keeps the players
// in ServerPlayers, moves them and sends its state; the client sends its input, takes the
// state into ClientPlayers and predicts its own player.
//
// Clocks are the frame's 32-bit millisecond game clock (TimeNow); every comparison of two
// times is made on their difference, so the clock may wrap. Main thread only.
#pragma once

#include <cstdint>

#include "core/core.h"

// The session of network play. Addresses are IPv4 in host byte order; 0 is none.
struct NetSessionRecord {
    // WorldLoaded: 1 while the client holds a loaded world (it has seen its own player).
    int32_t worldLoaded = 0;
    // ServerAddress: the server the client plays with; 0 none.
    uint32_t serverAddress = 0;
    // OwnAddress: this machine (127.0.0.1 until sockets exist; then the interface address
    // on which the server's state arrived).
    uint32_t ownAddress = 0x7F000001u;
    // ServerMode: 1 while this machine serves (the start value), 0 client.
    int32_t serverMode = 1;
    // The tick's clocks and the client's view of the server's clock, all in ms.
    uint32_t serverNextSendTime = 0;  // ServerNextSendTime
    uint32_t clientNextSendTime = 0;  // ClientNextSendTime
    int32_t serverTimeDiff = 0;       // ServerTimeDiff: local clock minus server clock
    // The lowest local-minus-server time any state has shown since the join: where the time
    // base would stand without the ping corrections, which raise it for a while.
    int32_t lowestTimeDiff = 0;
    uint32_t lastServerTime = 0;      // LastServerTime: the last accepted state, local clock
    uint8_t lastStateSequence = 0;    // LastStateSequence: 0 none yet
    uint32_t predictionClock = 0;     // PredictionClock
    // The smoothing of the own player's position toward the server's.
    int32_t smoothActive = 0;
    Vec3 smoothTarget = {0.0f, 0.0f, 0.0f};
    Vec3 smoothShown = {0.0f, 0.0f, 0.0f};
    int32_t receiveSocket = 0;  // ReceiveSocket: the interface the last state arrived on
    // StateSendTimes: TimeNow when each state sequence number was sent.
    uint32_t stateSendTimes[256] = {};
};
extern NetSessionRecord NetSession;

// The clock the tick runs on: the game clock at the start of the frame.
uint32_t TimeNow();

// ---- the player packet (client to server, 248 bytes with the kind byte) ------------------

constexpr int kPlayerPacketBytes = 248;
constexpr int kPlayerNameSize = 16;
constexpr int kChatTextMax = 193;

struct PlayerPacket {
    uint8_t fresh = 1;
    uint8_t join = 0;          // 1 a join request, 0 input
    uint8_t echoSequence = 0;  // the last state's sequence, 0 none
    uint32_t playerId = 0;     // the sender's own address; never used to find its slot
    int32_t keys = 0;
    int32_t weapon = 0;
    float yaw = 0.0f, pitch = 0.0f;
    int32_t chatFlag = 0;  // 1: a chat line follows
    char name[kPlayerNameSize] = {};
    uint32_t chatColour = 0;  // ARGB
    char chatText[kChatTextMax + 1] = {};
};
void WritePlayerPacket(const PlayerPacket& packet, uint8_t out[kPlayerPacketBytes]);
// False for a datagram that is short, not kind 11 or carries a non-finite angle. Name and
// chat text come back terminated and cut to their limits.
bool ReadPlayerPacket(const uint8_t* data, int32_t size, PlayerPacket& out);

// ---- the server state (server to clients) ------------------------------------------------

constexpr int kServerStateHeadBytes = 19;
constexpr int kServerStateEntryBytes = 108;
constexpr int kStateObjectBytes = 176;  // one effect object of the server's list
constexpr int kStateObjectLimit = 100;  // the client's list holds no more
constexpr int kStateMessageLimit = 8;
constexpr int kServerStateBufferSize = 32788;

// One used server slot as the state carries it.
struct ServerStateEntry {
    uint16_t slot;
    uint16_t ping;
    uint32_t id;
    float position[3];
    int32_t keys;
    uint16_t stateFlags;
    uint8_t weapon;
    uint16_t weaponsAvailable;
    int16_t health, maxHealth;
    uint8_t ammo[20];
    int32_t carriedBody;
    float throwCharge;
    float velocity[3];
    float eyeHeight, eyeHeightSpeed;
    float yaw, pitch;
    char name[kPlayerNameSize];
};
void WriteServerStateEntry(const ServerStateEntry& entry, uint8_t out[kServerStateEntryBytes]);
ServerStateEntry ReadServerStateEntry(const uint8_t in[kServerStateEntryBytes]);

// ServerStateBuffer: the state datagram being built on the server, or the copy of the last
// accepted one on a client, kind byte first.
extern uint8_t ServerStateBuffer[kServerStateBufferSize];

// Where the sections of a checked state lie (offsets from the datagram's start).
struct ServerStateLayout {
    int32_t size;  // head + payload
    int32_t playerCount, objectCount, eventCount, messageCount;
    int32_t entries, objects, events, messages;
};
// Checks a state datagram as a whole: the kind, the payload inside the datagram, every count
// within its bound (64 entries, 100 objects, 65 events, 8 messages), every section and
// message inside the payload, every message terminated, every float of the entries finite.
// False: the state must be ignored.
bool CheckServerState(const uint8_t* data, int32_t size, ServerStateLayout& out);

// ---- the tick ----------------------------------------------------------------------------

// The network tick of one frame. The program hands in its step that reads the local
// player's keyboard and mouse into the player record.
void UpdateNetwork(void (*readLocalInput)());
// A map start: both tables emptied, this machine the server, no world loaded yet.
void ReInitGame();

// The server part.
void UpdateServerPlayers();
// A player packet from the machine at `sender` (the own client: OwnAddress, by a direct
// call), arrived on interface `socket`. Its slot is the one whose id is the sender.
void HandlePlayerPacket(const PlayerPacket& packet, uint32_t sender, int32_t socket);
void SendServerState();
void BroadcastServerState();

// The client part.
void UpdateClientConnection();
void SendPlayerPacket();
// A state datagram from `sender` on interface `socket` (the receive loop).
void ReceiveServerState(const uint8_t* data, int32_t size, uint32_t sender, int32_t socket);
// The events and messages of a fresh state; nothing for a state that fails the checks.
void ApplyServerState(const uint8_t* data, int32_t size);
// The players and objects of a fresh state (marking it applied) and the prediction.
void UpdateClient(uint8_t* data, int32_t size);
void CheckServerTimeout();

// LocalPlayerPacket: the packet being built.
extern PlayerPacket LocalPlayerPacket;

// Dotted text "a.b.c.d" (at least 16 bytes).
void AddressToText(uint32_t address, char* out, int size);
