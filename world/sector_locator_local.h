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

// One downward search for a floor. The owner sets `length` and `faceMask` before a search;
// the rest carries over from one piece to the next, so `length` only shrinks and a search
// over several pieces ends at the nearest floor below the point (a floor at the same
// distance found later replaces the earlier one).
struct FloorProbe {
    Vec3 start;        // the point, relative to the origin of the piece under test
    Vec3 end;          // start moved down by length; its y rises to each floor found
    float length;      // world units below start a floor may lie
    int32_t face;      // the face under test
    int32_t hitFace;   // the last floor face found
    uint32_t unused;
    uint32_t faceMask; // faces whose face word shares a bit with it are no floors
    int32_t result;    // 1 when the last PointInSector found a floor
};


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

// Fills CameraLocation and SectorLocator.viewMask when a piece holds the camera (Camera.position).
void FindCameraSector();

constexpr uint32_t kViewMaskPortalHints = 192;

struct SectorLocatorRecord {
    // CameraProbe: the shared probe of the camera search and of the light callers without
    // a probe.
    FloorProbe cameraProbe{};
    // ViewMask: the renderer's view word; bits 0x40 and 0x80 ask for the portal hints.
    uint32_t viewMask = 0;
    // CurrentSector: the piece the renderer's sector routines work on; LightAtPoint sets it
    // to the piece it found last. Null until then.
    Sector* currentSector = nullptr;
};
extern SectorLocatorRecord SectorLocator;
