// The generated assets of the demo area "demo": terrain and resource list, sector files,
// sounds, models, textures and the path file. The area's scripts, hand-written in
// demo/data/areas/demo/scripts/, name what these files hold and use world positions that
// follow from the placements below (the ground before the door, the waypoint, the tour's
// stops): change them together.
#pragma once

#include <string>

namespace mkdemo {

// World units. The terrain grid has 512-unit cells, the sector markers 256-unit cells.
constexpr float kGroundLevel = 512.0f;   // flat ground around the buildings
constexpr int kHouseMarkerX = 512;       // marker cell of the house: world (131072, 512, 131072)
constexpr int kHouseMarkerZ = 512;
constexpr int kTowerMarkerX = 560;       // marker cell of the tower: world (143360, 512, 131072)
constexpr int kTowerMarkerZ = 512;
constexpr int kLakeCellX = 240;          // centre of the lake, terrain cells
constexpr int kLakeCellZ = 270;
constexpr int kLakeRadius = 12;
constexpr int kLakeLevel = 384;
constexpr int kShoreZoneRadius = 14;     // terrain cells around the lake's centre in the shore's sound zone
// The area's ambients (sound zone bytes and the sectors' ambient names follow this order).
enum DemoAmbient : int { kAmbientOpenLand = 0, kAmbientHouse = 1, kAmbientTower = 2, kAmbientShore = 3 };
constexpr float kSteelBallRadius = 56.0f;  // the workshop's steel ball, centred on its origin

// Terrain texture tiles in the resource list.
enum DemoTile : int { kTileGrass = 0, kTileSand = 1, kTileRock = 2, kTileWater = 3 };

// Each writes its files under `root` (the data tree's top folder); false when a file cannot
// be written.
bool WriteDemoTerrain(const std::string& root);
bool WriteDemoSectors(const std::string& root);
bool WriteDemoSounds(const std::string& root);
bool WriteDemoModels(const std::string& root);
bool WriteDemoPaths(const std::string& root);
// The guard character's jointed model and its tracks, and the players' body.
bool WriteDemoGuard(const std::string& root);
// The workshop's steel ball and chrome vase.
bool WriteDemoShinyModels(const std::string& root);
// The mossy stone, its fur texture and its stone texture.
bool WriteDemoMossyStone(const std::string& root);

} // namespace mkdemo
