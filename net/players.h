// The player tables of the server and of the client.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int kMaxPlayers = 64;
constexpr int kAmmoKinds = 20;

// One player. The same 252 bytes are stored in saved games, so the layout is fixed
// (all fields are 32-bit or smaller; offsets are pinned below).
struct Player {
    int32_t used;
    int32_t id;
    int32_t socket;
    int32_t keys;
    uint16_t stateFlags;
    uint16_t padding0;
    float velocity[3];
    float eyeHeight;
    float eyeHeightSpeed;
    float fallApex;
    int32_t weapon;
    uint32_t autorize;
    uint16_t weaponsAvailable;
    uint16_t padding1;
    int32_t health;
    int32_t maxHealth;
    uint8_t ammo[kAmmoKinds];
    float position[3];
    float yaw;
    float pitch;
    char name[16];
    uint32_t lastHeard;
    uint16_t ping;
    uint16_t padding2;
    int32_t lowerAnimation[5];
    int32_t upperAnimation[5];
    float legTwist;
    int32_t kept0;
    float avatarLight[3];
    int32_t lightValue;
    float scriptVector[3];
    int32_t ground;
    float fallReference;
    float viewDirection[3];
    int32_t carriedBody;
    float useCooldown;
    float throwCharge;
    uint8_t kept1[16];
};
static_assert(sizeof(Player) == 252);
static_assert(offsetof(Player, weapon) == 44 && offsetof(Player, weaponsAvailable) == 52);
static_assert(offsetof(Player, ammo) == 64 && offsetof(Player, position) == 84);
static_assert(offsetof(Player, name) == 104 && offsetof(Player, lowerAnimation) == 128);
static_assert(offsetof(Player, carriedBody) == 224);

// PlayerKeys: the keys field.
constexpr int32_t kKeyForward = 0x1;
constexpr int32_t kKeyBack = 0x2;
constexpr int32_t kKeyJump = 0x40;
constexpr int32_t kKeyRun = 0x100;
constexpr int32_t kKeyDebugFlight = 0x200;
constexpr int32_t kKeyKeptWhileDead = 0x400;
constexpr int32_t kKeyStrafeLeft = 0x1000;
constexpr int32_t kKeyStrafeRight = 0x2000;
constexpr int32_t kKeyUse = 0x8000;

// Record 0 of ServerPlayers is the host's own player. ClientPlayers is the client's view,
// rebuilt from each accepted state; its record 0 is also the local input record (its keys
// and weapon are what the client sends).
extern Player ServerPlayers[kMaxPlayers];
extern Player ClientPlayers[kMaxPlayers];
// Only slots below PlayerSlotCount (8) take part in lookups, server ticks and sending.
constexpr int32_t PlayerSlotCount = 8;
// The slot of the own player in ClientPlayers: the record the camera follows.
extern int32_t LocalPlayerIndex;

// Whether a carried-body number that comes from outside the program (a saved game, a
// recording, a server's state) can stand in a record: -1 up to the physics world's body
// limit. Anything beyond would overflow the record's index arithmetic (carriedBody - 1).
bool CarriedBodyFits(int32_t carriedBody);
