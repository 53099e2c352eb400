// Drawing of the sector pieces reached by the visibility walk: the sector being drawn, its
// material layer and the view outcodes of its vertices, which the command lists read, and
// the software-lit pass of one material's faces. Main thread only.
#pragma once

#include <cstdint>

struct Sector;

struct SectorDrawStateRecord {
    Sector* currentSector = nullptr;  // was the current sector: the piece being drawn, or null
    int32_t layer = 0;                // material layer: byte `layer` of a face's shader word
    // The view outcodes of the current sector's vertices (bits 0-4: outside the right, left,
    // bottom, top side, behind the near limit); null while none are computed.
    const uint32_t* vertexOutcodes = nullptr;
};
extern SectorDrawStateRecord SectorDrawState;

// The faces of `material` in the current sector marked visible this frame, lit in software
// with the colour scale.
void DrawSectorSoftwareLit(float colourScale, float x, float y, int32_t material);
