// Radial damage: the explosion that hurts and pushes the player, the bodies and the
// characters within its radius and breaks the glass panes it reaches. Main thread only.
#pragma once

#include <cstdint>

#include "core/core.h"

// Host-player state flag: explosions leave the player alone.
constexpr uint16_t kPlayerStateNoDamage = 0x80;

// The damage at `distance` from an explosion of radius `radius` and power `power`: the full
// power within radius / 8, falling linearly to 0 at the radius, 0 beyond.
float RadialDamageAt(float distance, float radius, float power);

// An explosion at `centre`; the character pass runs only when `characterSwitch` is 0 or
// more, `playerValue` goes to the player's damage procedure. Started by the built-in
// "makeradialdamage" and the effect-object line "radial_damage". Glass panes within the
// radius are broken through the glass game event, body parts torn off through the body-part
// event. A centre or radius that is not finite does nothing.
void MakeRadialDamage(const Vec3& centre, float radius, float power, int32_t characterSwitch,
                      int32_t playerValue);

// Cuts a hole at each hit of the last multi-segment trace (SharedTrace) on a placed entity
// that rides a physics body (hit kinds 256 and 128; other hits are skipped), with the knife at
// the hit point in the body's frame. The first cut gives the entity its own copy of its
// model. A hit on an entity without a body ends the pass. Run by "trace_multivectors".
void CutTracedObjects();

// The explosion damage a character has collected on body part `part` (0..7) (the record's
// counter), and whether the part is lost (CharacterPartLost); 0 / false for indices outside
// the tables.
int32_t CharacterPartDamage(int32_t character, int32_t part);
bool CharacterPartTorn(int32_t character, int32_t part);
// Forgets every character record's part damage counters (area load and release).
void ClearCharacterPartDamage();
