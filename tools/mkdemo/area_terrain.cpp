// The demo area's ".map" terrain layers and ".rsc" resource list: rolling ground with a
// ridge to the north, a lake in a basin to the west, the house and the tower placed by sector
// markers, a few stones, items and a guard outdoors.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "tools/kdata/byte_writer.h"
#include "tools/kdata/map_writer.h"
#include "tools/mkdemo/demo_area.h"

namespace mkdemo {
namespace {

constexpr int kGrid = 512;         // terrain cells a side
constexpr int kMarkerGrid = 1024;  // marker cells a side
constexpr int kTile = 128;
constexpr uint16_t kCellWater = 0x80;  // cell flag: the cell is water

enum Layer : int {
    kHeights = 0, kTextures = 1, kMarkers = 3, kCellFlags = 4, kLight = 5, kWater = 6, kMarkerHeights = 7, kSoundZones = 8
};

float Smoothstep(float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// The ground under a building, whose floors lie at ground level, sinks below the floors, or
// the terrain, drawn while a doorway shows the outdoors, would fight with the floors for the
// same depth: the vertices inside the walls by `kUnderFloorDrop`, those on the walls by
// `kUnderWallDrop` (the ground under a wall line at floor height shows along the foot of the
// walls inside, and covers the floor where all three corners of a triangle lie on walls). The
// buildings' outside walls reach below the ground beside them (`kWallFooting` in the sector
// files). The vertex in the middle of each front doorway keeps ground level, so the sill meets
// the ground outside: no more than 4 units under it at the jambs.
constexpr float kUnderFloorDrop = 64.0f;
constexpr float kUnderWallDrop = 16.0f;
enum class Under { kNothing, kWall, kFloor };
Under UnderABuilding(int x, int z) {
    constexpr int kCell = 2;  // marker cells a terrain cell
    auto in = [x, z](int x0, int z0, int w, int d) {
        if (x < x0 || x > x0 + w || z < z0 || z > z0 + d) return Under::kNothing;
        if (x == x0 || x == x0 + w || z == z0 || z == z0 + d) return Under::kWall;
        return Under::kFloor;
    };
    const int hx = kHouseMarkerX / kCell, hz = kHouseMarkerZ / kCell;
    const int tx = kTowerMarkerX / kCell, tz = kTowerMarkerZ / kCell;
    // The doorways (512 units from each building's west corner, in its z = 0 wall).
    if (z == hz && x == hx + 1) return Under::kNothing;
    if (z == tz && x == tx + 1) return Under::kNothing;
    const Under house = in(hx, hz, 4, 2);  // 2048 x 1024 units
    return house != Under::kNothing ? house : in(tx, tz, 2, 2);  // 1024 x 1024 units
}

// A cell quad is cut into two triangles along the diagonal from its corner (x, z) to
// (x + 1, z + 1), or, with the cell's diagonal flag, along the other one. A cell outside a
// building with one corner sunk on its wall is cut along the diagonal away from that corner,
// so that only the triangle at the wall slopes and the rest of the cell stays level: the
// crate stack before the house stands on level ground.
bool CutAwayFromTheWall(int x, int z) {
    const bool a = UnderABuilding(x, z) != Under::kNothing, b = UnderABuilding(x + 1, z) != Under::kNothing;
    const bool c = UnderABuilding(x + 1, z + 1) != Under::kNothing, d = UnderABuilding(x, z + 1) != Under::kNothing;
    return int(a) + int(b) + int(c) + int(d) == 1 && (a || c);
}
constexpr uint16_t kCellOtherDiagonal = 0x10;  // cell flag: the quad is cut along its other diagonal

constexpr float kLakeDeepening = 150.0f;  // the lake bed 10 units up in the middle, 374 under the water

// Terrain height at a terrain vertex: flat ground, a ridge rising to the north and a bowl for
// the lake.
uint16_t HeightAt(int x, int z) {
    switch (UnderABuilding(x, z)) {
    case Under::kFloor: return uint16_t(kGroundLevel - kUnderFloorDrop);
    case Under::kWall: return uint16_t(kGroundLevel - kUnderWallDrop);
    case Under::kNothing: break;
    }
    float h = kGroundLevel;
    if (x >= 180 && x < 340) h += 1536.0f * Smoothstep(float(z - 285) / 40.0f) * Smoothstep(float(x - 180) / 20.0f) *
                                  Smoothstep(float(340 - x) / 20.0f);
    const float dx = float(x - kLakeCellX), dz = float(z - kLakeCellZ);
    const float d = std::sqrt(dx * dx + dz * dz) / float(kLakeRadius);
    if (d < 1.0f) h = 160.0f + (kGroundLevel - 160.0f) * d * d;
    // Deeper towards the middle, the shore line kept where it is: out there a player's eyes
    // go under and they swim.
    const float shore = (float(kLakeLevel) - 160.0f) / (kGroundLevel - 160.0f);  // d * d at the shore line
    if (d * d < shore) h -= kLakeDeepening * (1.0f - d * d / shore);
    return uint16_t(h);
}

// 128 x 128 A1R5G5B5 tile: a base colour with a little deterministic grain.
std::vector<uint16_t> Tile(int r, int g, int b, int grain) {
    std::vector<uint16_t> texels(size_t(kTile) * kTile);
    for (int y = 0; y < kTile; ++y)
        for (int x = 0; x < kTile; ++x) {
            const int n = ((x * 37 + y * 91) ^ (x * y * 13)) % (2 * grain + 1) - grain;
            auto c = [n](int v) { return uint16_t(std::clamp(v + n, 0, 31)); };
            texels[size_t(y) * kTile + x] = uint16_t(0x8000 | c(r) << 10 | c(g) << 5 | c(b));
        }
    return texels;
}

void PlaceSectorFile(kdata::MapFileSpec& map, int file, int markerX, int markerZ) {
    const uint32_t cell = uint32_t(markerZ) * kMarkerGrid + uint32_t(markerX);
    kdata::SetLayer16(map, kMarkers, cell, uint16_t(256 + file));
    kdata::SetLayer16(map, kMarkerHeights, cell, uint16_t(kGroundLevel));
}

kdata::MapFileSpec DemoMap() {
    kdata::MapFileSpec map = kdata::EmptyMap();
    map.colorA = 0xA0A090;
    map.colorB = 0x505868;
    std::vector<uint16_t> heights(size_t(kGrid) * kGrid);
    for (int z = 0; z < kGrid; ++z)
        for (int x = 0; x < kGrid; ++x) heights[size_t(z) * kGrid + x] = HeightAt(x, z);
    for (int z = 0; z < kGrid; ++z)
        for (int x = 0; x < kGrid; ++x) {
            const uint32_t i = uint32_t(z) * kGrid + uint32_t(x);
            const int h = heights[i];
            const int slope = std::abs(h - heights[size_t(z) * kGrid + std::min(x + 1, kGrid - 1)]) +
                              std::abs(h - heights[size_t(std::min(z + 1, kGrid - 1)) * kGrid + x]);
            // The lake's bed is the shore's sand; the water tile is its body's, drawn on the
            // water surface over it. The ground sunk under the buildings' walls keeps its grass
            // in the cells outside them.
            int tile = kTileGrass;
            if (h < int(kGroundLevel) - 8 && UnderABuilding(x, z) == Under::kNothing) tile = kTileSand;
            else if (slope > 48) tile = kTileRock;
            kdata::SetLayer16(map, kHeights, i, uint16_t(h));
            kdata::SetLayer16(map, kTextures, i, uint16_t(tile));
            // The flags of a 512-unit cell sit at row z, column x of their layer, whose rows
            // are 1024 entries long.
            const uint32_t flags = uint32_t(z) * kMarkerGrid + uint32_t(x);
            if (CutAwayFromTheWall(x, z)) kdata::SetLayer16(map, kCellFlags, flags, kCellOtherDiagonal);
            // The lake: the cells under its level are water of body 0 (the area load marks
            // their shores).
            if (h < kLakeLevel) {
                kdata::SetLayer8(map, kWater, i, 0);
                kdata::SetLayer16(map, kCellFlags, flags, kCellWater);
            }
            // Down in the lake's bowl, out of the wind (the ambient of the shore).
            const int dx = x - kLakeCellX, dz = z - kLakeCellZ;
            if (dx * dx + dz * dz < kShoreZoneRadius * kShoreZoneRadius)
                kdata::SetLayer8(map, kSoundZones, i, uint8_t(kAmbientShore));
        }
    for (uint32_t i = 0; i < 2048u * 2048u; ++i) {
        map.layers[kLight][4 * i + 0] = 0x80;
        map.layers[kLight][4 * i + 1] = 0x80;
        map.layers[kLight][4 * i + 2] = 0x80;
        map.layers[kLight][4 * i + 3] = 0xFF;
    }
    PlaceSectorFile(map, 0, kHouseMarkerX, kHouseMarkerZ);
    PlaceSectorFile(map, 1, kTowerMarkerX, kTowerMarkerZ);
    // Stones (model record 0) along the path from the house to the lake.
    for (int k = 0; k < 5; ++k) kdata::SetLayer16(map, kMarkers, uint32_t(520 + 6 * k) * kMarkerGrid + uint32_t(500 - 4 * k), 0);
    for (bool& packed : map.packed) packed = true;
    return map;
}

// The random sounds of the resource list, and where the tower's drops fall (its pool).
constexpr int32_t kRandomDrip = 0, kRandomGust = 2;
constexpr float kTowerPoolX = float(kTowerMarkerX) * 256.0f + 512.0f, kTowerPoolY = kGroundLevel + 48.0f,
                kTowerPoolZ = float(kTowerMarkerZ) * 256.0f + 512.0f;

kdata::RscFileSpec DemoResources() {
    kdata::RscFileSpec rsc;
    rsc.tiles = {Tile(6, 18, 5, 2), Tile(24, 21, 13, 2), Tile(14, 13, 12, 3), Tile(4, 10, 20, 1)};
    rsc.materials = {1, 2, 3, 4};
    kdata::RscModel stone;
    stone.flags = 0x102;  // sits on the lowest ground under it and stands still in the wind
    stone.radius = 128;
    stone.params[0] = 88;  // stands in the way as a square column 88 units out, 90 high
    stone.params[2] = 90;
    stone.file = "demo\\stone.cmf";
    rsc.models = {stone};
    rsc.sectors = {"house", "tower"};
    rsc.ambients = {"demo\\wind.wav", "demo\\room.wav", "demo\\drip.wav", "demo\\shore.wav"};
    rsc.randomSounds = {"demo\\drip.wav", "demo\\theme.ogg", "demo\\gust.wav"};
    // The drivers do not play an ambient's own sound; its random sounds are what is heard.
    // The open land (every sound zone but the shore's): gusts of wind all around, one every
    // 0.4 to 1.9 s. The tower: a drop falling into its pool about once a second. The house
    // and the shore: still.
    rsc.ambientParams = {
        kdata::AmbientParams(0, 160, {{kRandomGust, 1.5f, {0, 0, 0}, 255}}),
        kdata::AmbientParams(0, 96, {}),
        kdata::AmbientParams(0, 96, {{kRandomDrip, 1.0f, {kTowerPoolX, kTowerPoolY, kTowerPoolZ}, 220}}),
        kdata::AmbientParams(0, 128, {}),
    };
    rsc.water.push_back({kTileWater, kLakeLevel, 1.0f, 0.5f});
    const float houseX = float(kHouseMarkerX) * 256.0f, houseZ = float(kHouseMarkerZ) * 256.0f;
    kdata::RscItem birth;
    birth.type = "birthplace";
    birth.x = houseX + 512.0f;
    birth.z = houseZ - 1536.0f;
    // Facing the house, which stands south of the birth place (degrees; 0 looks north, away
    // from it): its door a little right of the middle of the view, the crate stack
    // beside the door.
    birth.yaw = 168;
    kdata::RscItem medkit;
    medkit.type = "medkit";
    medkit.x = houseX - 1024.0f;
    medkit.z = houseZ - 768.0f;
    medkit.param1 = 25;
    rsc.items = {birth, medkit};
    kdata::RscCharacter guard;
    guard.type = "sentry";
    // Its post lies well off the house, whose walls stop nobody coming from outside; its
    // handler keeps its beat within 1,280 units of the post. The post is east of the house, so
    // far from the birth place (some 4,200 units) that the guard, whose sight reaches about
    // 2,200 units, never sees a player who just came into the area: the player goes to it.
    guard.x = houseX + 4608.0f;
    guard.z = houseZ - 2560.0f;
    guard.yaw = 0;  // looks away from the house
    guard.id = 1;
    guard.aiState = 3;  // walks its beat
    guard.handler = "sentry_beat";
    rsc.characters = {guard};
    return rsc;
}

} // namespace

bool WriteDemoTerrain(const std::string& root) {
    const std::string area = root + "/data/areas/demo/";
    return kdata::WriteFile(area + "demo.map", kdata::MapFile(DemoMap())) &&
           kdata::WriteFile(area + "demo.rsc", kdata::RscFile(DemoResources()));
}

} // namespace mkdemo
