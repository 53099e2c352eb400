// Portal visibility: which sector pieces the frame's scene drew, for the world logic that
// only runs where the player can see (the view mask is the sector locator's, in world).
// Not built yet: nothing is marked drawn (render/pending.cpp). Main thread only.
#pragma once

#include <cstdint>

// Not 0 when piece i was drawn in this frame's scene.
extern uint8_t SectorDrawnFlags[255];
