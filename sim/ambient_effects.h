// The ambient effects around the camera that the world logic spawns each frame: air bubbles
// ("gfx_wbubble") around an under-water camera and from deep water ahead of it.
#pragma once

void SpawnAmbientEffects();
