// What the scene calls of the processor path of model drawing. Not built yet: the
// placeholder in render/pending.cpp draws nothing. Main thread only.
#pragma once

// The sprites and entities placed in the map-sector cells around the camera.
void DrawCellSprites();
