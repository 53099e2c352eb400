// Where players enter the area: the birth places of the placed content, and the choice of
// the one the next player takes. Main thread only.
#pragma once

#include <cstdint>

struct Player;

constexpr int kMaxBirthPlaces = 64;

struct BirthPlace {
    float position[3];
    float yaw;  // radians
};
struct BirthPlaceTable {
    int32_t count;
    BirthPlace places[kMaxBirthPlaces];
};
extern BirthPlaceTable BirthPlaces;

// Adds a birth place; a y within 1.0 of 0 stands on the ground 2 units above the terrain.
// The new place becomes "d.nextbirthplace". A full table skips it with an "errors.log" line.
void AddBirthPlace(float x, float y, float z, float yaw);
// The place where a player enters: the command line's start place when given, else birth
// place "d.nextbirthplace" (0 when that is not a birth place); without any, the middle of
// the map with "No birth place!" in "errors.log".
void ChooseBirthPlace(float position[3], float& yaw);
// A new player on the server: runs "server_init_new_player", then chooses its birth place.
void InitNewPlayer(Player& player);
// The game reset: no birth places, "d.nextbirthplace" 0.
void ClearBirthPlaces();
