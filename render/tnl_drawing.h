// Hardware-path drawing of the sectors by material. Not built yet: the placeholder in
// render/pending.cpp does nothing while no sector has buffers. Main thread only.
#pragma once

#include <cstdint>

struct Sector;

// Sets the alpha of group `group`'s vertex colours to 0 (hide) or 255 in the piece's vertex
// buffer; nothing while the piece has none.
void ShowSectorGroupTNL(Sector& sector, int32_t group, bool hide);
