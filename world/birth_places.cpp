/*
 * Keeps a fixed table of up to kMaxBirthPlaces entry points. AddBirthPlace appends a place and
 * points DebugVars.nextBirthPlace at it. ChooseBirthPlace reads that index, or the external start
 * place, to place a player. InitNewPlayer runs the server script for the new player's slot before
 * choosing.
 */
#include "world/birth_places.h"

#include <cmath>

#include "core/core.h"
#include "net/net.h"
#include "script/script.h"
#include "world/terrain_height.h"

BirthPlaceTable BirthPlaces;

void AddBirthPlace(float x, float y, float z, float yaw) {
    if (BirthPlaces.count >= kMaxBirthPlaces) {
        printlogef("Birth place skipped: more than %d\n", kMaxBirthPlaces);
        return;
    }
    // A y of 0.5 over terrain at height 10 becomes 12.
    if (std::fabs(y) < 1.0f) y = GetLandHeight(x, z) + 2.0f;
    printlogf("Birth place added: alpha: %1.1f, pos: %1.0f, %1.0f, %1.0f\n", yaw, x, y, z);
    BirthPlace& place = BirthPlaces.places[BirthPlaces.count++];
    place.position[0] = x;
    place.position[1] = y;
    place.position[2] = z;
    place.yaw = yaw;
    // The most recently added place is the one chosen next unless the index is changed.
    DebugVars.nextBirthPlace = BirthPlaces.count - 1;
}

void ChooseBirthPlace(float position[3], float& yaw) {
    if (ExternalStartPlace.flag) {
        printloge("External place used!\n");
        position[0] = ExternalStartPlace.x;
        // Only x and z of the external place are used; the height always comes from the terrain.
        position[1] = GetLandHeight(ExternalStartPlace.x, ExternalStartPlace.z) + 2.0f;
        position[2] = ExternalStartPlace.z;
        yaw = 0.0f;
        return;
    }
    if (BirthPlaces.count == 0) {
        DebugVars.nextBirthPlace = 0;
        printloge("No birth place!\n");
        ErrorBeep();
        position[0] = 131072.0f;
        position[1] = GetLandHeight(131072.0f, 131072.0f) + 2.0f;
        position[2] = 131072.0f;
        yaw = 0.0f;
        return;
    }
    int32_t i = DebugVars.nextBirthPlace;
    // A stale index, for example 5 with only 3 places, falls back to place 0 and is corrected in
    // place.
    if (i < 0 || i >= BirthPlaces.count) {
        i = 0;
        DebugVars.nextBirthPlace = 0;
    }
    const BirthPlace& place = BirthPlaces.places[i];
    position[0] = place.position[0];
    position[1] = place.position[1];
    position[2] = place.position[2];
    yaw = place.yaw;
}

void InitNewPlayer(Player& player) {
    // The set-up runs for the new player ("cur_player" names its slot, -1 again afterwards), so
    // the player fields it sets are that player's, not the host's.
    int32_t slot = -1;
    // The slot is found by address in ServerPlayers, so a player outside that array runs the
    // script with slot -1.
    for (int32_t i = 0; i < kMaxPlayers; ++i)
        if (&ServerPlayers[i] == &player) slot = i;
    SetEngineFloat(EngineVarIndexes.curPlayer, static_cast<float>(slot));
    RunProcedure(FindProcedure("server_init_new_player", 1));
    SetEngineFloat(EngineVarIndexes.curPlayer, -1.0f);
    // Choosing after the procedure means any change it makes to DebugVars.nextBirthPlace decides
    // the place.
    ChooseBirthPlace(player.position, player.yaw);
}

void ClearBirthPlaces() {
    BirthPlaces.count = 0;
    DebugVars.nextBirthPlace = 0;
}
