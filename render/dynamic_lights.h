// The dynamic lights of the frame applied to the sector pieces they reach (world logic, after
// the actions moved the groups).
#pragma once

// Nothing until the renderer lights sectors dynamically.
void ApplyDynamicLights();
