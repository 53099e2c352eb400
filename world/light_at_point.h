// The light colour at a world point: outdoors from the terrain light map and the dynamic
// terrain colour map, inside a sector piece from the piece's light map or its corner
// colours. Characters, remote players and the renderer's shader commands light themselves
// with it. Main thread only.
#pragma once

#include <cstdint>

struct FloorProbe;

// The colour 0x00RRGGBB at (x, y, z) (a sector light-map texel is returned with all 32 bits
// as stored). `sectorOut` (may be null) gets the piece holding the point or -1;
// `faceKindOut` (may be null) the kind of its floor face when a piece was found. The sector
// search runs only where the terrain cell is marked as under a sector and uses `probe`
// (SectorLocator.cameraProbe for callers without their own). Sets SectorLocator.currentSector to the piece found.
uint32_t LightAtPoint(float x, float y, float z, int32_t* sectorOut, uint32_t* faceKindOut,
                      FloorProbe& probe);
// LightAtPoint with the shared camera probe, for callers that keep no probe of their own
// (the shader commands' object lighting).
uint32_t LightAtObject(float x, float y, float z, int32_t* sectorOut);
// The outdoor colour alone: the bilinear TerrainColorMap added to the light-map texel,
// where a colour-map channel of 128 leaves the light map unchanged. Points outside the
// terrain take the colour of its nearest edge.
uint32_t TerrainColorAt(float x, float z);
