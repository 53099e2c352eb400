// Terrain drawing, whose patches are built once per map. Not built yet: the placeholder in
// render/pending.cpp has nothing to clear. Main thread only.
#pragma once

// The game reset: forgets the renderer caches built for the previous map.
void ClearRenderCaches();
