// What only the world folder itself uses of the sector locator: the state the camera search
// and the light lookups share.
#pragma once

#include <cstdint>

#include "world/sector.h"
#include "world/sector_locator.h"

struct Sector;

// Sector flags read here.
constexpr uint32_t kSectorNoPortalHints = 0x04;  // the portal hints stay off in this piece

// Face word bit of the faces that the camera search does not stand on.
constexpr uint32_t kCameraFaceMask = 0x100000;
constexpr float kCameraProbeLength = 100000.0f;


// 1 when `sector` (standing at the origin) has a floor below the world point within
// probe.length, else 0; also left in probe.result. Only the first subsector whose box holds
// the point is searched. A floor under the terrain surface while the point stands above
// the terrain does not count where the cell has terrain.
int32_t PointInSector(const Sector& sector, float ox, float oy, float oz, float px, float py,
                      float pz, FloorProbe& probe);
// Tests the probe against one floor triangle or quad (corners relative to the piece); on a
// hit updates length, end, hitFace and result.
void ProbeFloorTriangle(FloorProbe& probe, const Vec3& c0, const Vec3& c1, const Vec3& c2,
                        const Vec3& normal);
void ProbeFloorQuad(FloorProbe& probe, const Vec3& c0, const Vec3& c1, const Vec3& c2,
                    const Vec3& c3, const Vec3& normal);

// Where a search found the point: the map-sector cell, slot, sector file and piece.
struct SectorAtPoint {
    int32_t cellX, cellZ, slot, sectorFile, piece;
    int32_t sector;     // index into Sectors, -1 none
    int32_t floorFace;  // the probe's hitFace
};
// Walks the pieces placed in the 5 x 5 map-sector cells around cell (mx, mz), skipping
// locked pieces and those whose moved raw box does not hold the point; the last piece for
// which PointInSector gives 1 stands. Returns false when none does.
bool FindSectorAtPoint(const Vec3& point, int32_t mx, int32_t mz, FloorProbe& probe,
                       SectorAtPoint& found);

