// The light map and the terrain colour map made from the terrain layers. Until the light-map
// work fills them each does the least. Main thread, during the area load.
#pragma once

// "RenderLightMap();": lights the terrain-lit sector pieces from the light map.
void RenderLightMap();
// Smooths LightMap.
void FilterLightMap();
// Colours TerrainColorMap from the terrain textures and the light map.
void BuildTerrainColorMap();
