// What only the world folder itself uses of the placed content: the map-sector grid, the
// entity table and the set-up steps.
#pragma once

#include <cstdint>

#include "core/core.h"
#include "world/placed_content.h"

constexpr int kMapSectorGridSide = 16;
constexpr int kMapSectorCellCount = kMapSectorGridSide * kMapSectorGridSide;
constexpr float kMapSectorCellSize = 16384.0f;
constexpr int kMapSectorSlotRoom = 256;
constexpr int kMapSectorSlotLimit = 251;  // slots and entity numbers used per cell
constexpr int kMaxEntities = 1024;
constexpr uint16_t kSlotSectorFile = 1;
constexpr uint16_t kSlotItem = 2;
constexpr uint16_t kNoSourceSector = 65535;
constexpr float kPlacementDegreeRadians = 0.0174533f;

struct MapSectorSlot {
    uint16_t kind;          // kSlotSectorFile or kSlotItem
    uint16_t index;         // the sector file, or the item type
    uint16_t sourceSector;  // the piece that placed an item; kNoSourceSector otherwise
    uint16_t state;         // 0 at placement; the item logic and the save file own it
    uint16_t param1;
    uint16_t param2;
    float yaw;              // radians
    Vec3 position;
    Vec3 currentPosition;   // the item logic and the network rewrite this copy
    int32_t sector;         // an item's floor sector, -1 none
    int32_t floorGroup;     // global group number under an item, 0 none
};
static_assert(sizeof(MapSectorSlot) == 48);

struct MapSectorCell {
    int32_t objectCount;
    int32_t entityCount;
    MapSectorSlot slots[kMapSectorSlotRoom];
    uint16_t entities[kMapSectorSlotRoom];  // indices into Entities
};
extern MapSectorCell MapSectorCells[kMapSectorCellCount];

struct Entity {
    int32_t type;
    int32_t id;           // the object's parameter 2
    uint32_t state;       // the entity logic's
    int32_t sector;
    int32_t variable;     // numeric script variable named by "$name", 0 none
    Vec3 position;
    uint32_t words1[3];
    float yaw, angle2, angle3;  // radians
    uint32_t words2[5];
    int32_t physicsObject;  // -1 none
    uint32_t color;
    uint32_t word3;
    int32_t floorGroup;
    int32_t itemType;       // the item the entity carries, 0 none
    void* model;            // loaded on first use, released with ReleaseEntityModels
    void* ownModel;         // a Model: a private copy cut by damage, null normally; freed with the entity
};
extern Entity Entities[kMaxEntities];
extern int32_t EntityCount;

// The cell index of (x, z), or -1 outside the grid (x or z below 0 or at 262144 or more).
int32_t MapSectorCellIndex(float x, float z);

// The placement filters of items and objects: a game mode other than 0 must equal
// "gamemode" + 1; a skill mask other than 0 must hold the bit numbered by "skillmode".
bool PassesPlacementFilters(int32_t gameMode, uint32_t skillMask);

// A placed character's handler: the script procedure of that name, else the game library's
// export; neither gives "Error: Procedure not found in dll: %s" and a beep. The name, cut
// to 31 characters, is copied in every case. An empty name does nothing.
void BindCharacterHandler(int32_t character, const char* name);

// The terrain set-up steps of CreateTMap, in its order.
void MarkShores();
void MarkReflectionCells();
void PlaceMarkers();
// True when a terrain cell within the reflection reach of (row, column) is not water.
bool IsCellFree(int32_t row, int32_t column);

// The average colour 0x00RRGGBB of an EXT texture slot: its last mip level's texel;
// 0x707070 for an empty slot or another format.
uint32_t TextureAverageColor(int32_t slot);

// Turns the placed objects of the pieces of every placed sector file into items, entities and
// characters.
void PlaceSectorObjects();
// Adds the water surfaces of the pieces to WaterBodies (at most 8 new levels a piece, never
// more than 250 bodies) and marks WaterIndex under their corners.
void AddSectorWaterBodies();

struct Sector;
struct SectorObject;
// Sets the under-sector flag of the terrain cells under the piece's widened box.
void MarkCellsUnderObject(const Sector& piece);
void CopyPlacedObject(SectorObject& to, const SectorObject& from);
