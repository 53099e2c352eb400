// Terrain drawing, whose patches are built once per map. Main thread only.
#pragma once

// The game reset: forgets the renderer caches built for the previous map, so the next
// selection builds the terrain patches anew.
void ClearRenderCaches();
