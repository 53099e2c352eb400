// The dynamic lights of the frame applied to the terrain and the sector pieces they reach
// (world logic, after the actions moved the groups). Not built yet: the placeholder in
// render/pending.cpp lights nothing. Main thread only.
#pragma once

void ApplyDynamicLights();
