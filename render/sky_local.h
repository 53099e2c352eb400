// The sky pass of the scene ("render_sky"). Not built yet: the placeholder in
// render/pending.cpp draws nothing. Main thread only.
#pragma once

void DrawSky();
