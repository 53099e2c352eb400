// The character update of every frame and the animation slots it plays.
//
// Arrives with the character work; until then no character moves or changes slot. Main
// thread only.
#pragma once

#include <cstdint>

// Updates every character; once per frame with a world loaded.
void UpdateCharacters();
// Starts animation slot `slot` of the character ("setch_newphase"), or its damaged variant
// ("setch_newdmphase").
void SetCharacterPhase(int32_t character, int32_t slot);
void SetCharacterDamagedPhase(int32_t character, int32_t slot);
// Chooses the hit animation for a hit of `damage` ("select_hit_ani").
void SelectHitAnimation(int32_t character, int32_t damage);
