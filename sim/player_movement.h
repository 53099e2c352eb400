// The local player's movement as the input step, the group carrying and the effect objects
// reach it.
//
// The keys (PlayerKeys) are net/players.h's; the state flags below are rebuilt by every
// authoritative move. Main thread only.
#pragma once

#include <cstdint>

#include "core/core.h"

struct Player;

// PlayerStateFlags: the stateFlags field.
constexpr uint16_t kStateOnGround = 0x1;
constexpr uint16_t kStateFeetInWater = 0x2;
constexpr uint16_t kStateEyesUnderWater = 0x4;
constexpr uint16_t kStateSwimming = 0x8;
constexpr uint16_t kStateObstacleNear = 0x10;
constexpr uint16_t kStateOnStairs = 0x20;

// The smoothed climb rate of recent moves, shared by every player; it scales the horizontal
// acceleration.
extern float SlopeState;

// Moves a player record through the world for `dt` seconds: authoritative on the server, a
// prediction on a client (which neither re-derives the state flags, applies fall damage nor
// changes physics bodies). A non-finite position or dt leaves the record as it is.
void MovePlayer(Player& player, float dt, int32_t authoritative);
// Runs the hook procedure "client_work_controls", which adds the player's controls to the
// client's player record 0.
void RunPlayerControls();
// The physics body a player record of ServerPlayers carries, -1 when it carries none.
int32_t PlayerBodyIndex(int32_t playerRecord);
// The direction vector of the host's own player record (record 0 of the server's players).
Vec3 HostPlayerDirection();
