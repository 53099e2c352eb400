// The terrain patches built once per map from the terrain grids, the decoration-cell list
// around the camera and the atlas tile coordinates. Main thread only.
#pragma once

#include <cstdint>

#include "core/core.h"

constexpr int kTerrainPatchSide = 64;       // patches a side
constexpr int kTerrainPatchCells = 8;       // cells a patch side
constexpr int kPatchVertexSide = kTerrainPatchCells + 1;
constexpr int kPatchVertices = kPatchVertexSide * kPatchVertexSide;
constexpr int kPatchQuads = kTerrainPatchCells * kTerrainPatchCells;
constexpr uint16_t kQuadOtherDiagonal = 0x8000;
constexpr int kTerrainPatchListCapacity = 20001;

// Four corners of a cell quad, (u, v) each.
struct QuadUVs {
    float uv[4][2];
};

struct TerrainPatch {
    float minX, maxX, minY, maxY, minZ, maxZ;
    Vec3 corners[8];
    Vec3 centre;
    int32_t vertexCount;
    int32_t quadCount;
    int32_t imageId;             // the cached texture slot of its lightmap window
    const uint32_t* textureKey;  // the window's top-left light-map texel
    Vec3 vertices[kPatchVertices];
    uint16_t quadFirst[kPatchQuads];  // first vertex, kQuadOtherDiagonal for the other split
    QuadUVs stage0[kPatchQuads];
    QuadUVs stage1[kPatchQuads];
    QuadUVs layer2[kPatchQuads];
    int32_t roughness20, roughness40;
};
extern TerrainPatch TerrainPatches[kTerrainPatchSide * kTerrainPatchSide];
// The patch at (column, row), built from the grids on its first use after a map load (the
// caller keeps both in 0..63).
TerrainPatch& TerrainPatchAt(int32_t column, int32_t row);

struct TerrainPatchListRecord {
    int32_t count = 0;
    int16_t cells[kTerrainPatchListCapacity][2];  // (column, row) of the 256-unit grid
};
extern TerrainPatchListRecord TerrainPatchList;

// What the last selection was made for; `built` is cleared by the map reset.
struct TerrainSelectionRecord {
    bool built = false;
    int32_t cellX = -1, cellZ = -1;  // the camera's 1024-unit cell
    int32_t view = -1;
    uint32_t viewMask = 0;
};
extern TerrainSelectionRecord TerrainSelection;

void ForceTerrainPatchSelection();
// Appends a 256-unit cell to TerrainPatchList when it lies on the grid, holds a marker, the
// list has room and the outdoors is shown.
void PushTerrainPatch(int32_t column, int32_t row);
// The largest height step (per 64 units) within `radius` cells of the patch centre.
int32_t CalcTerrainSlope(int32_t column, int32_t row, int32_t radius);
// The four corner coordinates of atlas tile `cell` turned by `rotation` (0..3).
QuadUVs AtlasCellUVs(int32_t cell, int32_t rotation);
// The patch rows and columns DrawTerrain visits: [x0, x1] x [z0, z1].
struct PatchRange {
    int32_t x0, z0, x1, z1;
};
PatchRange TerrainPatchRange(int32_t cameraCellX, int32_t cameraCellZ, int32_t view);

// What the terrain drawer keeps between patches and frames: the cached texture slots and,
// for the patch being drawn, which of each quad's two triangles were drawn (bits 1 and 2).
struct TerrainDrawRecord {
    int32_t atlasSlot = 0;
    int32_t detailSlot = 0;
    uint8_t quadTriangles[kPatchQuads] = {};
};
extern TerrainDrawRecord TerrainDraw;
// One patch: tested against the view, its vertices coloured and faded, its quads drawn with
// the light-map window and the atlas, then the second layer and the close detail.
void DrawTerrainPatch(int32_t column, int32_t row);
// The tests a patch passes before its points are transformed: its centre near the view
// cone, its box (minX, maxX, minY, maxY, minZ, maxZ) in the frustum, some of its `corners`
// inside each terrain portal plane, and `distance` (set, the camera's to the centre) within
// r.view + 8 cells.
bool PatchBoxInView(const Vec3& centre, const float box[6], const Vec3 corners[8], float& distance);
// The screen-side codes of a camera-space point: right, left, bottom, top, or behind alone.
uint32_t ScreenOutcode(const Vec3& c);
