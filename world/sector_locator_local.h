// What only the world folder itself uses of the sector locator: the state the camera search
// and the light lookups share.
#pragma once

#include <cstdint>

#include "world/sector.h"
#include "world/sector_locator.h"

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
