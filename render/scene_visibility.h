// What the scene's visibility walk leaves for the world logic: which sector pieces the frame
// drew, the view mask, and the hiding of sector groups in hardware vertex buffers.
//
// The visibility walk is not built yet: nothing is marked drawn and hiding a group does
// nothing. Main thread only.
#pragma once

#include <cstdint>

#include "world/sector_locator.h"

struct Sector;

// Not 0 when piece i was drawn in this frame's scene.
extern uint8_t SectorDrawnFlags[255];
// ViewMask is the sector locator's (world/sector_locator.h).
// Sets the alpha of group `group`'s vertex colours to 0 (hide) or 255 in the piece's vertex
// buffer; nothing while the piece has none.
void ShowSectorGroupTNL(Sector& sector, int32_t group, bool hide);
