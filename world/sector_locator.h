// The sector locator: which sector piece holds a world point, decided by a downward floor
// probe through the pieces of the 5 x 5 map-sector cells around the point. Fills
// CameraLocation for the camera each frame. Main thread only.
#pragma once

#include <cstdint>

#include "core/core.h"

struct Sector;

struct CameraLocationRecord {
    int32_t inPortalSector = 0;  // 1 when the camera's piece has portal faces
    int32_t unused = 0;
    int32_t cellX = 0;           // column and row of the map-sector cell
    int32_t cellZ = 0;
    int32_t slot = 0;            // slot within that cell
    int32_t sectorFile = 0;
    int32_t piece = 0;           // piece within the sector file
    int32_t sector = -1;         // index into the sector table, -1 none
    int32_t floorFace = -1;
    Vec3 origin = {0.0f, 0.0f, 0.0f};  // the piece's origin
};

// Where the camera stands; the renderer resets sector and floorFace to -1 and
// inPortalSector to 0 before each search and reads it after.
extern CameraLocationRecord CameraLocation;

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

// Fills CameraLocation and SectorLocator.viewMask when a piece holds the camera
// (Camera.position); the renderer calls it once a frame while "r.hints" is set, after
// resetting CameraLocation.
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
