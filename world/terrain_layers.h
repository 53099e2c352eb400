// The terrain layers of the ".map" file that the sector placement reads. Entry
// row * 1024 + column, the row counted along z; one entry per 256-unit cell.
#pragma once

#include <cstdint>

constexpr int kMarkerGridSide = 1024;
constexpr float kMarkerCellSize = 256.0f;

// 256 + f places sector file f; values below 256 name decoration models; 65535 is empty.
constexpr uint16_t kMarkerEmpty = 65535;
constexpr uint16_t kMarkerFirstSectorFile = 256;
extern uint16_t SectorMarkers[kMarkerGridSide * kMarkerGridSide];
// Height at which a marker places what it names, in world units.
extern uint16_t MarkerHeights[kMarkerGridSide * kMarkerGridSide];
