// Portal visibility: which sector pieces the frame's scene drew, for the world logic that
// only runs where the player can see (the view mask is the sector locator's, in world).
// Written by the scene's visibility walk every frame (render/scene_local.h). Main thread only.
#pragma once

#include <cstdint>

constexpr int kSectorDrawnFlagCount = 512;

// Not 0 when piece i was drawn (or culled by distance after its box test) in this frame's
// scene; cleared at the start of each walk.
extern uint8_t SectorDrawnFlags[kSectorDrawnFlagCount];
