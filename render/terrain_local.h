// What the scene calls of the terrain drawing. Not built yet: the placeholders in
// render/pending.cpp draw nothing. Main thread only.
#pragma once

// The terrain patches and decoration cells around the camera, rebuilt when the camera's
// cell, r.view or the view mask changed.
void SelectTerrainPatches();
void DrawTerrain();
// The decoration models placed on the cells of the selected terrain patches.
void DrawSectorRegionPass();
