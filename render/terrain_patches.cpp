/*
 * Builds terrain and water geometry for each patch on demand from the terrain grids, and keeps the
 * list of 256-unit cells around the camera. SelectTerrainPatches fills TerrainPatchList ring by
 * ring from the outside in, and only when the camera's cell, r.view or the view mask has changed.
 * TerrainPatchAt and WaterPatchAt build a patch of the 64 x 64 grid the first time it is asked for
 * after a map reset, and PatchBuilt records which parts are done. ClearRenderCaches clears
 * TerrainSelection.built, so the next selection or patch access forgets every built patch. All of
 * this state lives in file-level globals.
 */
#include "render/terrain_patches_local.h"

#include <cstdlib>
#include <cstring>

#include "render/scene_local.h"
#include "render/terrain.h"
#include "render/terrain_local.h"
#include "render/water_surfaces_local.h"
#include "world/world.h"

TerrainPatch TerrainPatches[kTerrainPatchSide * kTerrainPatchSide];
TerrainPatchListRecord TerrainPatchList;
TerrainSelectionRecord TerrainSelection;
WaterPatch WaterPatches[kTerrainPatchSide * kTerrainPatchSide];

namespace {

// Per patch: bit 0 the terrain patch is built, bit 1 the water patch.
uint8_t PatchBuilt[kTerrainPatchSide * kTerrainPatchSide];
constexpr uint8_t kBuiltTerrain = 1, kBuiltWater = 2;

// A view-mask bit that makes PushTerrainPatch refuse every cell, so the list stays empty while the
// bit is set.
constexpr uint32_t kViewMaskNoTerrain = 0x40;
constexpr int32_t kLastCell = kTerrainGridSide - 1;
constexpr int32_t kLightWindowPatches = 16;  // one 512 x 512 light-map window serves 16 x 16 patches
constexpr int32_t kLightWindowSide = 512;

int32_t ClampCell(int32_t v) { return v < 0 ? 0 : (v > kLastCell ? kLastCell : v); }

// Every terrain read goes through here: coordinates off the grid are clamped onto it.
int32_t CellIndex(int32_t column, int32_t row) { return ClampCell(row) * kTerrainGridSide + ClampCell(column); }

// Fills patch (column, row) with 9 x 9 vertices over its 8 x 8 cells, its bounding box, corners
// and centre, the light-map window it samples and one entry per textured quad. Quads are packed,
// so quadFirst, stage0, stage1 and layer2 share a running index that is not the cell index.
void BuildPatch(int32_t column, int32_t row) {
    TerrainPatch& p = TerrainPatches[row * kTerrainPatchSide + column];
    // The box starts inverted so the first vertex sets every bound.
    p.minX = p.minY = p.minZ = 3.0e38f;
    p.maxX = p.maxY = p.maxZ = -3.0e38f;
    // Each light-map window spans 16 patches; e.g. column 37, row 5 gives window (2, 0), whose
    // top-left texel lies 2 * 512 texels into the light map's first row.
    const int32_t windowX = column / kLightWindowPatches, windowZ = row / kLightWindowPatches;
    p.textureKey = &LightMap[size_t(windowZ) * kLightWindowSide * kLightMapSide + size_t(windowX) * kLightWindowSide];
    p.imageId = 0;
    p.roughness20 = CalcTerrainSlope(column, row, 20);
    p.roughness40 = CalcTerrainSlope(column, row, 40);
    for (int32_t j = 0; j < kPatchVertexSide; ++j)
        for (int32_t i = 0; i < kPatchVertexSide; ++i) {
            // The ninth vertex row and column belong to the next patch; clamping makes patches on
            // the last grid edge repeat the final cell instead of reading past the grid.
            const int32_t cx = ClampCell(kTerrainPatchCells * column + i);
            const int32_t cz = ClampCell(kTerrainPatchCells * row + j);
            Vec3& v = p.vertices[j * kPatchVertexSide + i];
            v = {float(cx) * kTerrainCellSize, float(TerrainHeights[CellIndex(cx, cz)]), float(cz) * kTerrainCellSize};
            p.minX = v.x < p.minX ? v.x : p.minX;
            p.maxX = v.x > p.maxX ? v.x : p.maxX;
            p.minY = v.y < p.minY ? v.y : p.minY;
            p.maxY = v.y > p.maxY ? v.y : p.maxY;
            p.minZ = v.z < p.minZ ? v.z : p.minZ;
            p.maxZ = v.z > p.maxZ ? v.z : p.maxZ;
        }
    int32_t quads = 0;
    for (int32_t j = 0; j < kTerrainPatchCells; ++j)
        for (int32_t i = 0; i < kTerrainPatchCells; ++i) {
            const int32_t cx = kTerrainPatchCells * column + i, cz = kTerrainPatchCells * row + j;
            // Cells on the last row or column have no far corner on the grid, so they give no
            // quad.
            if (cx >= kLastCell || cz >= kLastCell) continue;
            const int32_t cell = cz * kTerrainGridSide + cx;
            if (TerrainTextureIndex[cell] == kNoTerrainTexture) continue;
            // The flags of the 512-unit cell, where the height queries and the collision
            // read its diagonal too, so the drawn split is the one walked on.
            const uint16_t flags = TerrainCellFlags[cz * kMarkerGridSide + cx];
            p.quadFirst[quads] = uint16_t(j * kPatchVertexSide + i) | ((flags & kCellDiagonal) ? kQuadOtherDiagonal : 0);
            // The low two flag bits turn both atlas tiles by the same number of quarter turns.
            const int32_t rotation = flags & 3;
            p.stage1[quads] = AtlasCellUVs(TerrainTextureIndex[cell], rotation);
            p.layer2[quads] = AtlasCellUVs(TerrainTypes[cell], rotation);
            // Light-map coordinates wrap every 128 cells, the width of one 16-patch window; e.g.
            // cx 130 gives u from 2/128 to 3/128 inside window 1.
            const float u0 = float(cx % 128) / 128.0f, u1 = float(cx % 128 + 1) / 128.0f;
            const float v0 = float(cz % 128) / 128.0f, v1 = float(cz % 128 + 1) / 128.0f;
            p.stage0[quads] = QuadUVs{{{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}}};
            ++quads;
        }
    // Corner k takes the max of X, Y and Z where bits 0, 1 and 2 of k are set; e.g. k 5 is (maxX,
    // minY, maxZ).
    for (int k = 0; k < 8; ++k)
        p.corners[k] = {(k & 1) ? p.maxX : p.minX, (k & 2) ? p.maxY : p.minY, (k & 4) ? p.maxZ : p.minZ};
    p.centre = {(p.minX + p.maxX) * 0.5f, (p.minY + p.maxY) * 0.5f, (p.minZ + p.maxZ) * 0.5f};
    p.vertexCount = kPatchVertices;
    p.quadCount = quads;
}

// A cell is wet when its flags mark water or shore (the marks the area load sets).
bool CellWet(int32_t cx, int32_t cz) {
    return (TerrainCellFlags[ClampCell(cz) * kMarkerGridSide + ClampCell(cx)] & (kCellWater | kCellShore)) != 0;
}

// Builds the water surface of patch (column, row). A vertex is wet when its cell is marked water
// or shore, and the last wet vertex in scan order picks the level and body for the whole patch.
// With no wet vertex or no level there, body stays -1, every point sits at kDryWaterPoint, no quad
// is made and the centre is zero.
void BuildWaterPatch(int32_t column, int32_t row) {
    WaterPatch& w = WaterPatches[row * kTerrainPatchSide + column];
    w.minX = w.minY = w.minZ = 3.0e38f;
    w.maxX = w.maxY = w.maxZ = -3.0e38f;
    w.body = -1;
    bool wet[kPatchVertices];
    int32_t lastX = -1, lastZ = -1;
    for (int32_t j = 0; j < kPatchVertexSide; ++j)
        for (int32_t i = 0; i < kPatchVertexSide; ++i) {
            const int32_t cx = ClampCell(kTerrainPatchCells * column + i), cz = ClampCell(kTerrainPatchCells * row + j);
            wet[j * kPatchVertexSide + i] = CellWet(cx, cz);
            if (wet[j * kPatchVertexSide + i]) lastX = cx, lastZ = cz;
        }
    // Wet cells without a loaded body hold no surface.
    const float level = lastX >= 0 ? GetWaterLevel(float(lastX) * kTerrainCellSize, float(lastZ) * kTerrainCellSize)
                                   : kNoWaterLevel;
    if (lastX >= 0 && level != kNoWaterLevel) w.body = WaterBodyAt(lastX, lastZ);
    for (int32_t j = 0; j < kPatchVertexSide; ++j)
        for (int32_t i = 0; i < kPatchVertexSide; ++i) {
            const int32_t k = j * kPatchVertexSide + i;
            const int32_t cx = ClampCell(kTerrainPatchCells * column + i), cz = ClampCell(kTerrainPatchCells * row + j);
            // Only the wet points of a patch with a body sit at the level and widen the box; the
            // other points stay at kDryWaterPoint and are left out of it.
            const bool surface = wet[k] && w.body >= 0;
            Vec3& p = w.points[k];
            p = {float(cx) * kTerrainCellSize, surface ? level : kDryWaterPoint, float(cz) * kTerrainCellSize};
            if (!surface) continue;
            w.minX = p.x < w.minX ? p.x : w.minX;
            w.maxX = p.x > w.maxX ? p.x : w.maxX;
            w.minY = p.y < w.minY ? p.y : w.minY;
            w.maxY = p.y > w.maxY ? p.y : w.maxY;
            w.minZ = p.z < w.minZ ? p.z : w.minZ;
            w.maxZ = p.z > w.maxZ ? p.z : w.maxZ;
        }
    int32_t quads = 0;
    for (int32_t j = 0; j < kTerrainPatchCells && w.body >= 0; ++j)
        for (int32_t i = 0; i < kTerrainPatchCells; ++i) {
            const int32_t k = j * kPatchVertexSide + i;
            // A quad needs all four of its corners wet; for j 0, i 0 those are points 0, 1, 9 and
            // 10.
            if (wet[k] && wet[k + 1] && wet[k + kPatchVertexSide] && wet[k + kPatchVertexSide + 1])
                w.quadFirst[quads++] = uint16_t(k);
        }
    w.quadCount = quads;
    w.pointCount = kPatchVertices;
    // Without a quad the centre is zero, even when some points were wet.
    w.centre = quads ? Vec3{(w.minX + w.maxX) * 0.5f, (w.minY + w.maxY) * 0.5f, (w.minZ + w.maxZ) * 0.5f}
                     : Vec3{0.0f, 0.0f, 0.0f};
}

// The square ring of 256-unit cells at distance r around c.
void PushRing(int32_t cx, int32_t cz, int32_t r) {
    // Each ring holds 8r cells. The first loop fills the top and bottom rows from both ends toward
    // the middle, the pair after it adds the middle cells, and the side columns follow the same
    // pattern. For r 1 the order is the four corners, then (cx, cz-1) and (cx, cz+1), then (cx-1,
    // cz) and (cx+1, cz).
    for (int32_t k = 0; k < r; ++k) {
        PushTerrainPatch(cx - r + k, cz + r);
        PushTerrainPatch(cx + r - k, cz + r);
        PushTerrainPatch(cx - r + k, cz - r);
        PushTerrainPatch(cx + r - k, cz - r);
    }
    PushTerrainPatch(cx, cz - r);
    PushTerrainPatch(cx, cz + r);
    for (int32_t k = 0; k + 1 < r; ++k) {
        PushTerrainPatch(cx + r, cz - r + 1 + k);
        PushTerrainPatch(cx + r, cz + r - 1 - k);
        PushTerrainPatch(cx - r, cz + r - 1 - k);
        PushTerrainPatch(cx - r, cz - r + 1 + k);
    }
    PushTerrainPatch(cx - r, cz);
    PushTerrainPatch(cx + r, cz);
}

// Division truncates toward zero, so -1 through -7 give 0; ClampPatch then keeps larger negatives
// off the grid.
int32_t TruncDiv8(int32_t v) { return v / 8; }
int32_t ClampPatch(int32_t v) { return v < 0 ? 0 : (v > kTerrainPatchSide - 1 ? kTerrainPatchSide - 1 : v); }

} // namespace

// Turns atlas tile `cell` into coordinates in the 2048 x 1024 atlas. Tiles are numbered row by row
// in blocks of kTerrainAtlasBlock, and kTerrainAtlasBorder texels are skipped at the top-left.
// Each rotation step moves every corner's coordinates on by one corner: under 1, corner 0 gets
// (u0, v1), which corner 3 holds under 0. Rotation is masked, so 4 acts as 0.
QuadUVs AtlasCellUVs(int32_t cell, int32_t rotation) {
    const int32_t column = cell % kTerrainAtlasColumns, row = cell / kTerrainAtlasColumns;
    const float u0 = float(kTerrainAtlasBlock * column + kTerrainAtlasBorder) / 2048.0f;
    const float u1 = float(kTerrainAtlasBlock * column + kTerrainAtlasBorder + kTerrainTileSide) / 2048.0f;
    const float v0 = float(kTerrainAtlasBlock * row + kTerrainAtlasBorder) / 1024.0f;
    const float v1 = float(kTerrainAtlasBlock * row + kTerrainAtlasBorder + kTerrainTileSide) / 1024.0f;
    switch (rotation & 3) {
    case 1: return QuadUVs{{{u0, v1}, {u0, v0}, {u1, v0}, {u1, v1}}};
    case 2: return QuadUVs{{{u1, v1}, {u0, v1}, {u0, v0}, {u1, v0}}};
    case 3: return QuadUVs{{{u1, v0}, {u1, v1}, {u0, v1}, {u0, v0}}};
    default: return QuadUVs{{{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}}};
    }
}

// Scans the cells in [centre - radius, centre + radius) on both axes, where the centre is cell 4
// of the patch. It keeps the largest height difference to the right or lower neighbour, counted in
// whole 64-unit steps; e.g. heights 1000 and 1130 count 2. Near the grid edge the clamped window
// shrinks; for column 0 and radius 20 it covers x 0 to 23.
int32_t CalcTerrainSlope(int32_t column, int32_t row, int32_t radius) {
    const int32_t x0 = ClampCell(8 * column + 4 - radius), x1 = ClampCell(8 * column + 4 + radius);
    const int32_t z0 = ClampCell(8 * row + 4 - radius), z1 = ClampCell(8 * row + 4 + radius);
    int32_t largest = 0;
    for (int32_t z = z0; z < z1; ++z)
        for (int32_t x = x0; x < x1; ++x) {
            const int32_t h = TerrainHeights[CellIndex(x, z)];
            const int32_t right = std::abs(h - int32_t(TerrainHeights[CellIndex(x + 1, z)])) / 64;
            const int32_t below = std::abs(h - int32_t(TerrainHeights[CellIndex(x, z + 1)])) / 64;
            if (right > largest) largest = right;
            if (below > largest) largest = below;
        }
    return largest;
}

void PushTerrainPatch(int32_t column, int32_t row) {
    if (column < 0 || column >= kMarkerGridSide || row < 0 || row >= kMarkerGridSide) return;
    if (SectorMarkers[row * kMarkerGridSide + column] == kMarkerEmpty) return;
    if (TerrainPatchList.count >= kTerrainPatchListCapacity) return;
    if (SectorLocator.viewMask & kViewMaskNoTerrain) return;
    TerrainPatchList.cells[TerrainPatchList.count][0] = int16_t(column);
    TerrainPatchList.cells[TerrainPatchList.count][1] = int16_t(row);
    ++TerrainPatchList.count;
}

void SelectTerrainPatches() {
    TerrainSelectionRecord& s = TerrainSelection;
    // The cache key halves the camera cell while the ring centre doubles it; e.g. camera cell 41
    // gives key 20 and centre 82, so moving between cells 40 and 41 keeps the current list.
    const int32_t cellX = SceneState.cameraCellX / 2, cellZ = SceneState.cameraCellZ / 2;
    if (s.built && s.cellX == cellX && s.cellZ == cellZ && s.view == RenderVars.view &&
        s.viewMask == SectorLocator.viewMask)
        return;
    TerrainPatchList.count = 0;
    if (!s.built) {
        // A new map: every patch is built again on its first use.
        std::memset(PatchBuilt, 0, sizeof PatchBuilt);
        s.built = true;
    }
    const int32_t cx = 2 * SceneState.cameraCellX, cz = 2 * SceneState.cameraCellZ;
    // r.view is capped at 120, which gives rings out to 240 cells, but the uncapped value is what
    // gets stored for the next comparison.
    const int32_t view = RenderVars.view < 120 ? RenderVars.view : 120;
    // Rings go from the outermost inward and the camera's own cell comes last, so the list runs
    // far to near.
    for (int32_t r = view * 2; r >= 1; --r) PushRing(cx, cz, r);
    PushTerrainPatch(cx, cz);
    s.cellX = cellX;
    s.cellZ = cellZ;
    s.view = RenderVars.view;
    s.viewMask = SectorLocator.viewMask;
}

namespace {

// Builds what `part` names of patch (column, row) once after a map load.
void EnsurePatchPart(int32_t column, int32_t row, uint8_t part, void (*build)(int32_t, int32_t)) {
    // This is the same reset as in SelectTerrainPatches, so a patch asked for after
    // ClearRenderCaches but before the next selection is rebuilt, not reused.
    if (!TerrainSelection.built) {
        std::memset(PatchBuilt, 0, sizeof PatchBuilt);
        TerrainSelection.built = true;
    }
    uint8_t& built = PatchBuilt[row * kTerrainPatchSide + column];
    // Terrain and water keep separate bits, so building one part never marks the other.
    if (built & part) return;
    build(column, row);
    built |= part;
}

} // namespace

// Column and row are not checked here; TerrainPatchRoughness checks them before it calls.
TerrainPatch& TerrainPatchAt(int32_t column, int32_t row) {
    EnsurePatchPart(column, row, kBuiltTerrain, BuildPatch);
    return TerrainPatches[row * kTerrainPatchSide + column];
}

WaterPatch& WaterPatchAt(int32_t column, int32_t row) {
    EnsurePatchPart(column, row, kBuiltWater, BuildWaterPatch);
    return WaterPatches[row * kTerrainPatchSide + column];
}

void ForceTerrainPatchSelection() { SelectTerrainPatches(); }

// Clearing `built` makes the next selection or patch access drop every built patch, and the list
// stays empty until SelectTerrainPatches runs again.
void ClearRenderCaches() {
    TerrainSelection = TerrainSelectionRecord{};
    TerrainPatchList.count = 0;
}

// Spans the camera cell plus view and one extra cell on each side, divided by the 8 cells of a
// patch, and the upper ends get one more patch. E.g. camera cell 100 and view 20 give 79 / 8 = 9
// and 121 / 8 + 1 = 16, both then clamped to 0..63.
PatchRange TerrainPatchRange(int32_t cameraCellX, int32_t cameraCellZ, int32_t view) {
    return PatchRange{ClampPatch(TruncDiv8(cameraCellX - view - 1)), ClampPatch(TruncDiv8(cameraCellZ - view - 1)),
                      ClampPatch(TruncDiv8(cameraCellX + view + 1) + 1),
                      ClampPatch(TruncDiv8(cameraCellZ + view + 1) + 1)};
}

// A patch off the grid reports zero roughness and returns false; otherwise the patch is built
// first if needed.
bool TerrainPatchRoughness(int32_t column, int32_t row, int32_t& within20, int32_t& within40) {
    within20 = within40 = 0;
    if (column < 0 || column >= kTerrainPatchSide || row < 0 || row >= kTerrainPatchSide) return false;
    const TerrainPatch& p = TerrainPatchAt(column, row);
    within20 = p.roughness20;
    within40 = p.roughness40;
    return true;
}
