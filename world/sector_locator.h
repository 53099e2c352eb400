// The sector locator: which sector piece holds a world point, decided by a downward floor
// probe through the pieces of the 5 x 5 map-sector cells around the point. Fills
// CameraLocation for the camera each frame. Main thread only.
#pragma once

#include <cstdint>

#include "core/core.h"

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
