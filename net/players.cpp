/*
 * Defines the server's and client's player tables, the own player's slot and the carried-body
 * bound check.
 */
#include "net/players.h"

#include "sim/sim.h"

Player ServerPlayers[kMaxPlayers];
Player ClientPlayers[kMaxPlayers];
int32_t LocalPlayerIndex = 0;

bool CarriedBodyFits(int32_t carriedBody) { return carriedBody >= -1 && carriedBody < kMaxBodies; }
