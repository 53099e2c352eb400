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

// The first face of the run of `material` in material layer `layer` (the faces that follow
// it for as long as byte `layer` of their shader word is the material), or -1 for none.
int32_t MaterialRunFirstFace(const Sector& sector, int32_t material, int32_t layer);

// The faces of `material` in the current sector marked visible this frame, drawn as the
// command list running for them left things: the vertex colours from its colour source (the
// face's corner colours times colourScale / 128, the run colour (colourScale, x, y) limited
// to the model alpha, or the reflection greys), the texture coordinates the mapping lines
// computed, the faces beyond its depth cut-off left out, and each face's own texture when
// the list bound none.
void DrawSectorSoftwareLit(float colourScale, float x, float y, int32_t material);
