// What the scene's character and object passes call of the model drawing. Not built yet:
// the placeholders in render/pending.cpp draw nothing. Main thread only.
#pragma once

#include <cstdint>

// Character `character` of Characters.
void DrawCharacter(int32_t character);
// The avatar of remote player slot `player` of ClientPlayers.
void DrawObjectModel(int32_t player);
