// The dynamic lights of the frame applied to the terrain and the sector pieces they reach
// (world logic, after the actions moved the groups). Main thread only.
#pragma once

void ApplyDynamicLights();
