// The ambient effects around the camera that the world logic spawns each frame.
#pragma once

// Nothing until the simulation's ambient effects exist.
void SpawnAmbientEffects();
