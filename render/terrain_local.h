// What the scene calls of the terrain drawing. Main thread only.
#pragma once

#include <cstdint>

// The terrain patches and decoration cells around the camera, rebuilt when the camera's
// cell, r.view or the view mask changed.
void SelectTerrainPatches();
// The patches within r.view of the camera: light-map window on stage 0, atlas tile on
// stage 1, the colour map as vertex colours, faded out towards the far end of the view.
void DrawTerrain();
// The decoration models of the listed cells, far to near.
void DrawSectorRegionPass();
// The decoration model placed on one 256-unit cell.
void DrawSectorRegion(int32_t column, int32_t row);
// The alpha reference of a decoration `distance` units away: 255 - distance / 40 within
// 96..160 (nearer plants cut their leaves harder).
float DecorationAlphaRef(float distance);
