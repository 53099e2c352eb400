// What stands in an area: the map-sector grid of sector files and items, the placed props
// (`Entities`), and the set-up that fills them once the sector files are placed
// (`CreateTMap`). Filled during the area load, emptied by the game reset before the next
// one. Main thread only.
#pragma once

#include <cstdint>

#include "core/core.h"

// The script object "item": the map-sector slot of entry k of MapItemList (world/
// resource_list.h), D0-D1 its two 16-bit parameters, D2-D4 its position. False (nothing read
// or written) for an entry outside the list.
constexpr int kItemViewSize = 5;
bool GetItemView(int32_t item, float view[kItemViewSize]);
bool SetItemView(int32_t item, const float view[kItemViewSize]);

// The colour word of placed entity `entity`; false (colour untouched) outside the table's
// live entries.
bool GetEntityColour(int32_t entity, uint32_t& colour);
// The type index of placed entity `entity`; false (type untouched) outside the live entries.
bool GetEntityType(int32_t entity, int32_t& type);

// The number of slots in use in map-sector cell (column, row); 0 outside the 16 x 16 grid.
int32_t MapSectorCellSlotCount(int32_t column, int32_t row);
// The item in slot `slot` of map-sector cell (column, row): its item type, position as placed
// and as the item logic sees it now, its active value (the placement's parameter 1; an item
// whose value is 0 is never picked up) and taken marker (0 shown, 255 taken and hidden,
// 1..254 on its way back). False when the cell is off the grid, the slot is not in use or it
// holds no item.
struct MapItemSlotView {
    int32_t itemType;
    Vec3 position;
    Vec3 currentPosition;
    uint16_t active;
    uint16_t* marker;
    int32_t sector;  // the sector piece under the item, -1 none
    float yaw;       // radians
    uint16_t afterActive;  // the 16-bit word stored after the active value (the script's D1)
};
bool FindMapItemSlot(int32_t column, int32_t row, int32_t slot, MapItemSlotView& view);
// The saved game's way back: sets the item's active value, the word after it and its taken
// marker. False, nothing written, where FindMapItemSlot finds no item.
bool RestoreMapItemSlot(int32_t column, int32_t row, int32_t slot, uint16_t active, uint16_t afterActive,
                        uint16_t marker);

// The placed entity listed `k`-th in map-sector cell (column, row) when it carries an item:
// the item type, the entity's position and its state word, whose bit kEntityItemHidden
// marks the item as taken. False off the grid, past the cell's list, for a number outside
// the entity table and for an entity without an item.
constexpr uint32_t kEntityItemHidden = 4;
struct MapEntityItemView {
    int32_t itemType;
    Vec3 position;
    uint32_t* state;
};
int32_t MapSectorCellEntityCount(int32_t column, int32_t row);
bool FindMapEntityItem(int32_t column, int32_t row, int32_t k, MapEntityItemView& view);
// The placed entity listed `k`-th in map-sector cell (column, row), as the renderer's cell
// pass draws it. `model` leads to the entity's model pointer (loaded on first use). False off
// the grid, past the cell's list and for a number outside the entity table.
struct MapEntityView {
    int32_t number;
    int32_t type;
    int32_t sector;         // -1 outside every sector
    int32_t physicsObject;  // -1 none
    int32_t variable;       // numeric script variable named by the placement, 0 none
    int32_t itemType;       // the item the entity carries, 0 none
    uint32_t state;
    Vec3 position;
    float yaw, angle2, angle3;  // radians
    void** model;
};
bool FindMapCellEntity(int32_t column, int32_t row, int32_t k, MapEntityView& view);

// What a cut along a trace needs of placed entity `entity`: its type, its position as placed,
// its bound physics body (-1 none) and the slot of its own model, a private copy made by the
// first cut (null until then; the slot's model is then drawn instead of the type's and freed
// with the entity's models). False outside the table's live entries.
struct EntityCutView {
    int32_t type;
    Vec3 position;
    int32_t physicsObject;
    void** ownModel;  // leads to a Model
};
bool GetEntityCutView(int32_t entity, EntityCutView& view);

// The script object "entity": 17 values of placed entity `entity`: D0-D2 its position,
// D3-D5 three free words, D6-D8 yaw, angle 2 and angle 3 (radians), D9-D13 five more free
// words, D14 its physics body (-1 none), D15 its colour word and D16 one more free word. The
// free words keep exactly what a script writes; the body and the colour are read only (the
// body link is the physics world's, and a colour word does not pass through a float whole).
// False (nothing read or written) outside the table's live entries.
constexpr int kPlacedEntityViewSize = 17;
bool GetPlacedEntityView(int32_t entity, float view[kPlacedEntityViewSize]);
bool SetPlacedEntityView(int32_t entity, const float view[kPlacedEntityViewSize]);

// Carries what stands on a moving sector group (`group`: its global number) in the 3 x 3
// map-sector cells around cell (column, row), cells off the grid skipped: every item (slot of
// kind 2) not taken (state not 255), with a value (parameter 1 not 0), in a sector and on the
// group, by its current position and yaw; every listed entity without a physics body, in a
// sector and on the group, by its position and yaw. `carry` moves one point and its yaw.
using PlacementCarry = void (*)(Vec3& position, float& yaw, const void* context);
void CarryPlacedContentOnGroup(int32_t column, int32_t row, int32_t group, PlacementCarry carry,
                               const void* context);

// The sector files placed in map-sector cell (column, row) of the 16 x 16 grid, from the
// cell's first slot while the slots are sector files: their file indexes go to `files` (at
// most `room`). Returns how many; 0 for a cell off the grid.
int32_t SectorFilesInMapCell(int32_t column, int32_t row, int32_t* files, int32_t room);

// Adds a slot to the map-sector cell of (x, z). Kind 2 (an item of type `index`): type 0
// adds nothing, type 1 is a birth place and adds none. Kind 1 places sector file `index` at
// (x, y, z). A full cell halts with "Too many objects in map sector."; a point outside the
// grid is skipped with an "errors.log" line.
void AddMapSectorObject(uint16_t kind, uint16_t index, float x, float y, float z,
                        uint16_t sourceSector, float yaw, uint16_t param1, uint16_t param2);

// The fields of a placed object that an entity takes.
struct EntityPlacement {
    int32_t yaw;         // whole degrees
    float angle2;        // degrees; the whole part is used
    float angle3;
    int32_t param2;      // the id
    const char* text;    // "$name" links a numeric script variable; may be null
    const char* itemName;  // the item the entity carries; may be null
};
// Adds an entity of `type` at (x, y, z) and its number to the cell. A full cell halts with
// "Too many entities in map sector."; a point outside the grid or a full table is skipped
// with an "errors.log" line. Returns the entity's index, -1 when skipped.
int32_t AddEntity(const EntityPlacement& object, int32_t type, float x, float y, float z,
                  int32_t sector);

// Forgets the cached model of every placed entity (the model table owns it; it is looked up
// again on first use). The entities' own cut copies stay: they go with ClearPlacedContent.
void ReleaseEntityModels();
// A physics body was removed: entities bound to it lose it, those bound to a later body follow
// it down one index.
void RenumberEntityBodies(int32_t removedBody);
// Grid linking of physics body `body`: the placed entity bound to it, searched in the
// map-sector cells within two cells of (cameraX, cameraZ) (cells off the grid skipped). Its
// index and the cell it is listed in, or -1.
int32_t FindBodyEntity(int32_t body, float cameraX, float cameraZ, int32_t& listedCell);
// The entity found by FindBodyEntity stands on `sector` (-1 none) and global group `group`;
// when `position` lies in another map-sector cell than `listedCell` the entity moves to that
// cell's list (the old list's last entry takes its place). False, with the entity left where
// it was listed, when the new cell is off the grid or its list is full.
bool RelinkBodyEntity(int32_t entity, int32_t listedCell, const Vec3& position, int32_t sector,
                      int32_t group);
// The game reset: frees the entities' own cut copies, empties the grid and the entity table.
void ClearPlacedContent();

// A placed character's handler named `name`: the script procedure of that name first; when
// there is none, the area library's export of that name. Either result may be 0/null; returns
// false when neither exists (the area loader reports it).
bool FindCharacterHandler(const char* name, uint32_t& procedure, void*& libraryHandler);

// The whole set-up after the sector files are placed: shores, reflection marks, markers,
// the sector pieces' objects and water.
void CreateTMap();

// The sector-file side of the set-up. Places sector file `file` and its pieces at (x, y, z);
// false when there is no such file.
bool PlaceSectorFile(int32_t file, float x, float y, float z);
