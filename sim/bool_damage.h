// Boolean damage: holes cut into characters' models with a knife model.
//
// The cutting arrives with the damage work; until then no cut is made. Main thread only.
#pragma once

#include <cstdint>

// The three work meshes of the cut; made at the area load, freed at its release.
void PrepareDamageMeshes();
void FreeDamageMeshes();
// Cuts character `character` at the hit point of trace segment `segment`; with `addEvent`
// the cut is queued as a game event, otherwise blood is spawned. True when a cut was made.
bool MakeBoolDamage(int32_t character, int32_t segment, bool addEvent);
// Cuts the character's model at a point of its own frame (`turn`: the point is first turned
// by the inverse of the character's yaw).
bool MakeBoolDamageAt(int32_t character, int32_t x, int32_t y, int32_t z, bool turn);
