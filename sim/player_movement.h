// The local player's movement as the input step, the group carrying and the effect objects
// reach it.
//
// Player movement arrives with the simulation work; until then the scripts' controls are all
// that moves the player's record, the player has no body and no view direction. Main thread
// only.
#pragma once

#include <cstdint>

#include "core/core.h"

struct Player;

// Moves a player record through the world for `dt` seconds: authoritative on the server, a
// prediction on a client.
void MovePlayer(Player& player, float dt, int32_t authoritative);
// Runs the hook procedure "client_work_controls", which adds the player's controls to the
// client's player record 0.
void RunPlayerControls();
// The physics body of a player record, -1 when it has none.
int32_t PlayerBodyIndex(int32_t playerRecord);
// The direction vector of the host's own player record (record 0 of the server's players).
Vec3 HostPlayerDirection();
