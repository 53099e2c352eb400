/*
 * Keeps the world's placed content in a grid of map sector cells. Each cell lists slots
 * (sector-file markers and items, added by AddMapSectorObject) and numbers into the global
 * Entities array (added by AddEntity). The view functions copy slot or entity fields to and from
 * flat views, first checking bounds and clamping cell counts to the slot room. FindBodyEntity,
 * RelinkBodyEntity and RenumberEntityBodies keep physics bodies linked to entities and to their
 * cells. CreateTMap marks shores and reflection cells, turns the marker grid into heights and
 * sector-file slots, then places sector objects and water.
 */
#include "world/placed_content.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/core.h"
#include "world/placed_content_local.h"
#include "world/resource_list_local.h"
#include "world/resource_services.h"
#include "script/script.h"
#include "sim/sim.h"
#include "world/birth_places.h"
#include "world/model_file.h"
#include "world/resource_list.h"
#include "world/resource_tables.h"
#include "world/terrain_height.h"
#include "world/terrain_layers.h"

// Indexed column + kMapSectorGridSide * row everywhere in this file.
MapSectorCell MapSectorCells[kMapSectorCellCount];
Entity Entities[kMaxEntities];
// Entities below this count are live; each is listed in exactly one cell by AddEntity.
int32_t EntityCount = 0;

namespace {
MapSectorSlot* ItemSlot(int32_t item) {
    if (item < 0 || item >= MapItemList.count || item >= kMaxMapItems) return nullptr;
    const MapItemEntry& entry = MapItemList.entries[item];
    // The list entry names the cell by column and row and the slot within it; null is returned for
    // an index outside the list or its room.
    return &MapSectorCells[entry.column + kMapSectorGridSide * entry.row].slots[entry.slot];
}

// One of a cell's counts limited to its room; 0 off the grid.
int32_t CellCount(int32_t column, int32_t row, int32_t MapSectorCell::*count) {
    if (column < 0 || column >= kMapSectorGridSide || row < 0 || row >= kMapSectorGridSide) return 0;
    const int32_t n = MapSectorCells[column + kMapSectorGridSide * row].*count;
    // Example: a count of -3 reads as 0 and a count above kMapSectorSlotRoom reads as the room, so
    // the loops that use it never leave the slot arrays.
    return n < 0 ? 0 : n > kMapSectorSlotRoom ? kMapSectorSlotRoom : n;
}
} // namespace

int32_t MapSectorCellSlotCount(int32_t column, int32_t row) {
    return CellCount(column, row, &MapSectorCell::objectCount);
}

// Only item slots give a view. marker points into the slot, so the caller can change the item's
// state in place; the other fields are copies.
bool FindMapItemSlot(int32_t column, int32_t row, int32_t slot, MapItemSlotView& view) {
    if (slot < 0 || slot >= MapSectorCellSlotCount(column, row)) return false;
    MapSectorSlot& s = MapSectorCells[column + kMapSectorGridSide * row].slots[slot];
    if (s.kind != kSlotItem) return false;
    view.itemType = s.index;
    view.position = s.position;
    view.currentPosition = s.currentPosition;
    view.active = s.param1;
    view.marker = &s.state;
    view.sector = s.sector;
    view.yaw = s.yaw;
    view.afterActive = s.param2;
    return true;
}

// Writes back the three fields that FindMapItemSlot reports as active, afterActive and marker;
// slots of other kinds are left alone.
bool RestoreMapItemSlot(int32_t column, int32_t row, int32_t slot, uint16_t active, uint16_t afterActive,
                        uint16_t marker) {
    if (slot < 0 || slot >= MapSectorCellSlotCount(column, row)) return false;
    MapSectorSlot& s = MapSectorCells[column + kMapSectorGridSide * row].slots[slot];
    if (s.kind != kSlotItem) return false;
    s.param1 = active;
    s.param2 = afterActive;
    s.state = marker;
    return true;
}

int32_t MapSectorCellEntityCount(int32_t column, int32_t row) {
    return CellCount(column, row, &MapSectorCell::entityCount);
}

bool FindMapEntityItem(int32_t column, int32_t row, int32_t k, MapEntityItemView& view) {
    if (k < 0 || k >= MapSectorCellEntityCount(column, row)) return false;
    const int32_t number = MapSectorCells[column + kMapSectorGridSide * row].entities[k];
    // Cell lists can hold numbers at or past EntityCount after a clear, so these give false, as do
    // entities without an item type.
    if (number >= EntityCount || number >= kMaxEntities) return false;
    Entity& e = Entities[number];
    if (e.itemType == 0) return false;
    view.itemType = e.itemType;
    view.position = e.position;
    view.state = &e.state;
    return true;
}

bool FindMapCellEntity(int32_t column, int32_t row, int32_t k, MapEntityView& view) {
    if (k < 0 || k >= MapSectorCellEntityCount(column, row)) return false;
    const int32_t number = MapSectorCells[column + kMapSectorGridSide * row].entities[k];
    if (number >= EntityCount || number >= kMaxEntities) return false;
    Entity& e = Entities[number];
    view.number = number;
    view.type = e.type;
    view.sector = e.sector;
    view.physicsObject = e.physicsObject;
    view.variable = e.variable;
    view.itemType = e.itemType;
    view.state = e.state;
    view.position = e.position;
    view.yaw = e.yaw;
    view.angle2 = e.angle2;
    view.angle3 = e.angle3;
    // A cut copy stands in for the type's model.
    view.model = e.ownModel ? &e.ownModel : &e.model;
    return true;
}

bool GetEntityCutView(int32_t entity, EntityCutView& view) {
    if (entity < 0 || entity >= EntityCount || entity >= kMaxEntities) return false;
    Entity& e = Entities[entity];
    view.type = e.type;
    view.position = e.position;
    view.physicsObject = e.physicsObject;
    // The view holds the address of ownModel, so the cutting code can set or replace the entity's
    // own copy.
    view.ownModel = &e.ownModel;
    return true;
}

namespace {
void ReleaseOwnModel(Entity& e) {
    Model* own = static_cast<Model*>(e.ownModel);
    ReleaseScratchModel(own);
    // ReleaseScratchModel cleared only the local pointer own, so the entity's field must be
    // cleared here too or it would keep the freed address.
    e.ownModel = nullptr;
}
Entity* LiveEntity(int32_t entity) {
    return entity >= 0 && entity < EntityCount && entity < kMaxEntities ? &Entities[entity] : nullptr;
}
float WordAsNumber(uint32_t word) {
    float value;
    // The word's bits are reinterpreted, not converted, so a float stored as a word comes back
    // unchanged.
    std::memcpy(&value, &word, sizeof value);
    return value;
}
uint32_t NumberAsWord(float value) {
    uint32_t word;
    std::memcpy(&word, &value, sizeof word);
    return word;
}
} // namespace

// Fills a 17-float view: position in 0 to 2, words1 as floats in 3 to 5, the three angles in 6 to
// 8, words2 in 9 to 13, the body number in 14, the colour in 15 and word3 in 16. The caller's
// buffer must hold 17 floats.
bool GetPlacedEntityView(int32_t entity, float* view) {
    const Entity* e = LiveEntity(entity);
    if (!e) return false;
    view[0] = e->position.x;
    view[1] = e->position.y;
    view[2] = e->position.z;
    for (int i = 0; i < 3; ++i) view[3 + i] = WordAsNumber(e->words1[i]);
    view[6] = e->yaw;
    view[7] = e->angle2;
    view[8] = e->angle3;
    for (int i = 0; i < 5; ++i) view[9 + i] = WordAsNumber(e->words2[i]);
    view[14] = float(e->physicsObject);
    view[15] = float(e->color);
    view[16] = WordAsNumber(e->word3);
    return true;
}

// The reverse of GetPlacedEntityView, except that view slots 14 and 15 are ignored: the body and
// the colour cannot be set this way.
bool SetPlacedEntityView(int32_t entity, const float* view) {
    Entity* e = LiveEntity(entity);
    if (!e) return false;
    e->position = Vec3{view[0], view[1], view[2]};
    for (int i = 0; i < 3; ++i) e->words1[i] = NumberAsWord(view[3 + i]);
    e->yaw = view[6];
    e->angle2 = view[7];
    e->angle3 = view[8];
    for (int i = 0; i < 5; ++i) e->words2[i] = NumberAsWord(view[9 + i]);
    e->word3 = NumberAsWord(view[16]);
    return true;
}

bool GetItemView(int32_t item, float* view) {
    const MapSectorSlot* slot = ItemSlot(item);
    if (!slot) return false;
    // Item views are five floats: param1, param2 and the stored position.
    view[0] = static_cast<float>(slot->param1);
    view[1] = static_cast<float>(slot->param2);
    view[2] = slot->position.x;
    view[3] = slot->position.y;
    view[4] = slot->position.z;
    return true;
}

bool SetItemView(int32_t item, const float* view) {
    MapSectorSlot* slot = ItemSlot(item);
    if (!slot) return false;
    // Only the low 16 bits of the integer are kept by the cast; for example, 65537 stores 1.
    slot->param1 = static_cast<uint16_t>(TruncToInt(view[0]));
    slot->param2 = static_cast<uint16_t>(TruncToInt(view[1]));
    // Only the stored position changes; currentPosition keeps its value.
    slot->position = Vec3{view[2], view[3], view[4]};
    return true;
}

// Keeps entity links valid after body removedBody is deleted and later bodies shift down by one.
// Example: when body 5 is removed, its entity gets -1 and an entity on body 7 moves to 6.
void RenumberEntityBodies(int32_t removedBody) {
    for (int32_t i = 0; i < EntityCount && i < kMaxEntities; ++i) {
        int32_t& body = Entities[i].physicsObject;
        if (body == removedBody) body = -1;
        else if (body > removedBody) body -= 1;
    }
}

// Searches the 5 by 5 cells around the camera for the entity whose physicsObject is body, and
// reports the cell that lists it. Returns -1, with listedCell -1, for a negative body, a camera
// position that is not finite, or no match.
int32_t FindBodyEntity(int32_t body, float cameraX, float cameraZ, int32_t& listedCell) {
    listedCell = -1;
    if (body < 0 || !(std::isfinite(cameraX) && std::isfinite(cameraZ))) return -1;
    // A camera far outside the world is held just outside the grid, where no cell is near,
    // so that the cell numbers and the walk around them stay in range.
    constexpr float kOutside = 4.0f * kMapSectorCellSize;
    constexpr float kFarSide = float(kMapSectorGridSide) * kMapSectorCellSize + kOutside;
    // Example: a camera at x = -1e9 is clamped to -kOutside, which gives column -4; the walk then
    // covers columns -6 to -2, and the bounds check skips all of them.
    const int32_t column = TruncToInt(std::floor(std::clamp(cameraX, -kOutside, kFarSide) / kMapSectorCellSize));
    const int32_t row = TruncToInt(std::floor(std::clamp(cameraZ, -kOutside, kFarSide) / kMapSectorCellSize));
    for (int32_t r = row - 2; r <= row + 2; ++r)
        for (int32_t c = column - 2; c <= column + 2; ++c) {
            if (r < 0 || c < 0 || r >= kMapSectorGridSide || c >= kMapSectorGridSide) continue;
            const MapSectorCell& cell = MapSectorCells[c + kMapSectorGridSide * r];
            // A negative count gives no loop; a count above the room is cut to it.
            const int32_t count = std::min(cell.entityCount, kMapSectorSlotRoom);
            for (int32_t k = 0; k < count; ++k) {
                const int32_t e = cell.entities[k];
                if (e < EntityCount && e < kMaxEntities && Entities[e].physicsObject == body) {
                    listedCell = c + kMapSectorGridSide * r;
                    return e;
                }
            }
        }
    return -1;
}

bool RelinkBodyEntity(int32_t entity, int32_t listedCell, const Vec3& position, int32_t sector,
                      int32_t group) {
    // The sector and floor group are updated first, and they stay updated even when the move below
    // fails.
    if (entity < 0 || entity >= EntityCount || entity >= kMaxEntities) return false;
    Entities[entity].sector = sector;
    Entities[entity].floorGroup = group;
    const int32_t target = MapSectorCellIndex(position.x, position.z);
    // An unknown listedCell, or a position still in the same cell, needs no move and counts as
    // success.
    if (listedCell < 0 || listedCell >= kMapSectorCellCount || target == listedCell) return true;
    // False when the new position has no cell or the target cell is already at
    // kMapSectorSlotLimit.
    if (target < 0 || MapSectorCells[target].entityCount >= kMapSectorSlotLimit) return false;
    MapSectorCell& from = MapSectorCells[listedCell];
    const int32_t count = std::min(from.entityCount, kMapSectorSlotRoom);
    for (int32_t k = 0; k < count; ++k) {
        if (from.entities[k] != entity) continue;
        // Removes the entity by moving the last listed one into the gap, so the list order is not
        // kept.
        from.entities[k] = from.entities[count - 1];
        from.entityCount = count - 1;
        MapSectorCell& to = MapSectorCells[target];
        // The target had room, as checked above, so this append stays inside its list.
        to.entities[to.entityCount++] = static_cast<uint16_t>(entity);
        return true;
    }
    return false;
}

bool GetEntityColour(int32_t entity, uint32_t& colour) {
    if (entity < 0 || entity >= EntityCount || entity >= kMaxEntities) return false;
    colour = Entities[entity].color;
    return true;
}

bool GetEntityType(int32_t entity, int32_t& type) {
    if (entity < 0 || entity >= EntityCount || entity >= kMaxEntities) return false;
    type = Entities[entity].type;
    return true;
}

int32_t MapSectorCellIndex(float x, float z) {
    // Compared as floats first: NaN and far points have no cell.
    if (!(x >= 0.0f && z >= 0.0f && x < 262144.0f && z < 262144.0f)) return -1;
    int32_t column = TruncToInt(x / kMapSectorCellSize);
    int32_t row = TruncToInt(z / kMapSectorCellSize);
    return column + kMapSectorGridSide * row;
}

// Calls carry with the current position, yaw and context of each item and entity resting on floor
// group group in the 3 by 3 cells around column and row. Items must be in a sector, have non-zero
// param1 and a state other than 255; entities must have no physics body. A group of 0 or below
// carries nothing.
void CarryPlacedContentOnGroup(int32_t column, int32_t row, int32_t group, PlacementCarry carry,
                               const void* context) {
    if (group <= 0 || !carry) return;
    for (int32_t i = column - 1; i <= column + 1; ++i) {
        for (int32_t j = row - 1; j <= row + 1; ++j) {
            if (i < 0 || j < 0 || i >= kMapSectorGridSide || j >= kMapSectorGridSide) continue;
            MapSectorCell& cell = MapSectorCells[i + kMapSectorGridSide * j];
            const int32_t slots = std::clamp(cell.objectCount, 0, kMapSectorSlotRoom);
            for (int32_t k = 0; k < slots; ++k) {
                MapSectorSlot& slot = cell.slots[k];
                if (slot.kind != kSlotItem || slot.state == 255 || slot.param1 == 0 || slot.sector < 0 ||
                    slot.floorGroup != group)
                    continue;
                carry(slot.currentPosition, slot.yaw, context);
            }
            const int32_t entities = std::clamp(cell.entityCount, 0, kMapSectorSlotRoom);
            for (int32_t k = 0; k < entities; ++k) {
                const int32_t number = cell.entities[k];
                if (number >= EntityCount || number >= kMaxEntities) continue;
                Entity& e = Entities[number];
                if (e.physicsObject >= 0 || e.sector < 0 || e.floorGroup != group) continue;
                carry(e.position, e.yaw, context);
            }
        }
    }
}

// Only the leading run of sector-file slots is returned, because the loop stops at the first slot
// of another kind. CreateTMap adds these slots in PlaceMarkers before PlaceSectorObjects runs. At
// most room indexes are written.
int32_t SectorFilesInMapCell(int32_t column, int32_t row, int32_t* files, int32_t room) {
    if (column < 0 || row < 0 || column >= kMapSectorGridSide || row >= kMapSectorGridSide || !files) return 0;
    const MapSectorCell& cell = MapSectorCells[row * kMapSectorGridSide + column];
    const int32_t slots = cell.objectCount < kMapSectorSlotRoom ? cell.objectCount : kMapSectorSlotRoom;
    int32_t count = 0;
    for (int32_t slot = 0; slot < slots && count < room; ++slot) {
        const MapSectorSlot& s = cell.slots[slot];
        if (s.kind != kSlotSectorFile) break;
        files[count++] = s.index;
    }
    return count;
}

// A gameMode or skillMask of 0 means any. Otherwise gameMode must equal the script's game-mode
// variable plus one, and the skill variable that follows it must have its bit set in the mask.
// Example: skillMask 0b110 passes skills 1 and 2 only.
bool PassesPlacementFilters(int32_t gameMode, uint32_t skillMask) {
    const float* vars = ScriptFloatVars.values;
    int32_t mode = EngineVarIndexes.gameMode;
    if (gameMode != 0 && gameMode != TruncToInt(vars[mode]) + 1) return false;
    if (skillMask != 0) {
        int32_t skill = TruncToInt(vars[mode + 1]);
        // Skills outside 0 to 31 fail, because the mask has 32 bits and a larger shift would be
        // undefined.
        if (skill < 0 || skill > 31 || !(skillMask & (1u << skill))) return false;
    }
    return true;
}

void AddMapSectorObject(uint16_t kind, uint16_t index, float x, float y, float z,
                        uint16_t sourceSector, float yaw, uint16_t param1, uint16_t param2) {
    // Item index 0 places nothing, and item index 1 is a birth place kept outside the grid.
    if (kind == kSlotItem && index == 0) return;
    if (kind == kSlotItem && index == 1) {
        AddBirthPlace(x, y, z, yaw);
        return;
    }
    int32_t cellIndex = MapSectorCellIndex(x, z);
    if (cellIndex < 0) {
        printlogef("Object outside the map sectors skipped: kind %d, index %d at %1.0f, %1.0f\n",
                   kind, index, x, z);
        return;
    }
    // A sector-file marker is placed through PlaceSectorFile before it takes a slot; when that
    // fails, nothing is added.
    if (kind == kSlotSectorFile && !PlaceSectorFile(index, x, y, z)) {
        printlogef("Marker names no sector file: %d\n", index);
        return;
    }
    MapSectorCell& cell = MapSectorCells[cellIndex];
    if (cell.objectCount >= kMapSectorSlotLimit)
        return AbnormalHalt("Too many objects in map sector.");
    MapSectorSlot& slot = cell.slots[cell.objectCount++];
    // Reset first, so any field not set below, such as state and floorGroup, starts at 0.
    slot = MapSectorSlot{};
    slot.kind = kind;
    slot.index = index;
    slot.sourceSector = sourceSector;
    slot.param1 = param1;
    slot.param2 = param2;
    slot.yaw = yaw;
    slot.position = Vec3{x, y, z};
    slot.currentPosition = slot.position;
    slot.sector = -1;
    // Only items get a traced sector and floor group, found from 64 units above them. Other slots
    // keep sector -1, so CarryPlacedContentOnGroup never moves them.
    if (kind == kSlotItem) TraceFloor(Vec3{x, y + 64.0f, z}, slot.sector, slot.floorGroup);
}

int32_t AddEntity(const EntityPlacement& object, int32_t type, float x, float y, float z,
                  int32_t sector) {
    int32_t cellIndex = MapSectorCellIndex(x, z);
    // Points without a cell, a full Entities array, and types outside 1 to EntityTypeCount - 1 are
    // logged and give -1.
    if (cellIndex < 0 || EntityCount >= kMaxEntities || type <= 0 || type >= EntityTypeCount) {
        printlogef("Entity skipped: type %d at %1.0f, %1.0f\n", type, x, z);
        return -1;
    }
    MapSectorCell& cell = MapSectorCells[cellIndex];
    if (cell.entityCount >= kMapSectorSlotLimit) {
        AbnormalHalt("Too many entities in map sector.");
        return -1;
    }
    const int32_t number = EntityCount;
    // The cell lists the entity before it is filled; nothing between here and the count increment
    // at the end returns early.
    cell.entities[cell.entityCount++] = static_cast<uint16_t>(number);
    Entity& entity = Entities[number];
    entity = Entity{};
    EntityType& entityType = EntityTypes[type];
    // The type's physics item is looked up again from physItemName on each placement.
    entityType.physItemType = FindPhysItemType(entityType.physItemName);
    if (object.itemName && *object.itemName) entity.itemType = FindItemType(object.itemName);
    entity.yaw = static_cast<float>(object.yaw) * kPlacementDegreeRadians;
    // The two extra angles are cut to whole numbers before conversion; the yaw is already an
    // integer field.
    entity.angle2 = static_cast<float>(TruncToInt(object.angle2)) * kPlacementDegreeRadians;
    entity.angle3 = static_cast<float>(TruncToInt(object.angle3)) * kPlacementDegreeRadians;
    entity.physicsObject = -1;
    // A type with a physics item spawns a body, and the body is told its entity number; when the
    // spawn fails, physicsObject stays -1.
    if (entityType.physItemType > 0) {
        entity.physicsObject = SpawnPhysicsObject(entityType.physItemType, Vec3{x, y, z},
                                                  entity.yaw, entity.angle2, entity.angle3);
        if (entity.physicsObject >= 0) SetPhysicsObjectEntity(entity.physicsObject, number);
    }
    entity.type = type;
    entity.id = object.param2;
    entity.sector = sector;
    entity.position = Vec3{x, y, z};
    entity.color = 0x808080ffu;
    if (sector >= 0) {
        int32_t traced = -1, group = 0;
        TraceFloor(Vec3{x, y, z}, traced, group);
        // The floor group is kept only when the floor traced at the entity's own height lies in
        // the given sector; otherwise the group is 0.
        entity.floorGroup = traced == sector ? group : 0;
    }
    // Text starting with '$' binds the entity to the script variable named by the rest of the
    // text, lower-cased.
    if (object.text && object.text[0] == '$') {
        char name[kScriptVarNameSize * 2];
        CopyLower(name, sizeof name, object.text + 1);
        entity.variable = GetVarIndex(name);
    }
    // The count grows only after the entity is filled, so number is also the new last live index.
    ++EntityCount;
    return number;
}

void ReleaseEntityModels() {
    // Clears only the type model pointers; each entity's own cut copy is freed by
    // ClearPlacedContent.
    for (int32_t i = 0; i < EntityCount && i < kMaxEntities; ++i) Entities[i].model = nullptr;
}

void ClearPlacedContent() {
    // Own models are freed before EntityCount is reset, because afterwards these entities would no
    // longer be visited.
    for (int32_t i = 0; i < EntityCount && i < kMaxEntities; ++i) ReleaseOwnModel(Entities[i]);
    std::memset(MapSectorCells, 0, sizeof MapSectorCells);
    EntityCount = 0;
}

bool FindCharacterHandler(const char* name, uint32_t& procedure, void*& libraryHandler) {
    // A script procedure is tried first; the area library is asked only when no procedure is
    // found. The result is true when either one is found.
    procedure = FindProcedureQuietly(name);
    libraryHandler = nullptr;
    if (procedure == 0) libraryHandler = AreaLibraryExport(name);
    return procedure != 0 || libraryHandler != nullptr;
}

void BindCharacterHandler(int32_t character, const char* name) {
    if (character < 0 || character >= CharacterCount || !name || !*name) return;
    Character& c = Characters[character];
    uint32_t procedure = 0;
    void* handler = nullptr;
    // A missing handler is logged with a beep, but the name is still stored, with both handler
    // fields empty.
    if (!FindCharacterHandler(name, procedure, handler)) {
        printlogef("Error: Procedure not found in dll: %s\n", name);
        ErrorBeep();
    }
    c.handlerProcedure = procedure;
    c.libraryHandler = handler;
    // Names longer than kCharacterHandlerNameSize - 1 are cut, and the final byte is always a NUL.
    std::strncpy(c.handlerName, name, kCharacterHandlerNameSize - 1);
    c.handlerName[kCharacterHandlerNameSize - 1] = '\0';
}

// ---------------------------------------------------------------------------------------------
// Terrain set-up

namespace {

bool IsWaterCell(int32_t x, int32_t z) {
    return (TerrainCellFlags[z * kMarkerGridSide + x] & kCellWater) != 0;
}

} // namespace

// Marks each land cell with a water cell among its eight neighbours as shore, and gives it that
// water body. Rows and columns 1 to 510 are visited, so the neighbours stay within 0 to 511.
void MarkShores() {
    static constexpr int kNeighbours[8][2] = {{1, 0},  {0, 1},   {-1, 0}, {0, -1},
                                              {-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    for (int32_t z = 1; z <= 510; ++z) {
        for (int32_t x = 1; x <= 510; ++x) {
            if (IsWaterCell(x, z)) continue;
            uint16_t& flags = TerrainCellFlags[z * kMarkerGridSide + x];
            uint8_t& water = WaterIndex[z * kTerrainGridSide + x];
            for (const auto& n : kNeighbours) {
                int32_t nx = x + n[0], nz = z + n[1];
                if (!IsWaterCell(nx, nz)) continue;
                flags |= kCellShore;
                // Each water neighbour overwrites the index, so the last one in kNeighbours order
                // wins.
                water = WaterIndex[nz * kTerrainGridSide + nx];
            }
            if (flags & kCellShore) {
                uint16_t& height = TerrainHeights[z * kTerrainGridSide + x];
                // A shore cell exactly at its water body's level is raised one step above it. Land
                // that is not shore, including cells marked on an earlier pass, gets kNoWaterBody.
                if (water < WaterBodyCount && height == WaterBodies[water].level) ++height;
            } else {
                water = kNoWaterBody;
            }
        }
    }
}

// True as soon as any cell within r of (row, column) is land, where r is four fifths of
// waterreflectiontrace in integer division; for example, 5 gives r = 4, a 9 by 9 square.
// Coordinates wrap at the grid edges by masking, which relies on kTerrainGridSide being a power of
// two.
bool IsCellFree(int32_t row, int32_t column) {
    int32_t r = 4 * RenderVars.waterreflectiontrace / 5;
    for (int32_t i = -r; i <= r; ++i) {
        for (int32_t j = -r; j <= r; ++j) {
            int32_t z = (row + i) & (kTerrainGridSide - 1);
            int32_t x = (column + j) & (kTerrainGridSide - 1);
            if (!IsWaterCell(x, z)) return true;
        }
    }
    return false;
}

// Cells with land nearby get kCellReflects; open water far from any land does not.
void MarkReflectionCells() {
    for (int32_t z = 0; z <= 510; ++z)
        for (int32_t x = 0; x <= 510; ++x)
            if (IsCellFree(z, x)) TerrainCellFlags[z * kMarkerGridSide + x] |= kCellReflects;
}

void PlaceMarkers() {
    for (int32_t z = 0; z < kMarkerGridSide; ++z) {
        for (int32_t x = 0; x < kMarkerGridSide; ++x) {
            uint16_t& marker = SectorMarkers[z * kMarkerGridSide + x];
            uint16_t& height = MarkerHeights[z * kMarkerGridSide + x];
            // The terrain grid has half the marker grid's resolution, so marker (x, z) reads
            // terrain cell (x / 2, z / 2).
            const uint16_t terrain = TerrainHeights[(z / 2) * kTerrainGridSide + x / 2];
            // Values from 513 to 65533 name nothing and are cleared as empty.
            if (marker > 512 && marker < 65534) marker = kMarkerEmpty;
            if (marker == kMarkerEmpty) {
                height = terrain;
            } else if (marker >= 256 && marker <= 511) {
                // The sector file index is marker - 256; for example, marker 300 names file 44. It
                // is placed at the marker cell's corner, at the stored height.
                AddMapSectorObject(kSlotSectorFile, static_cast<uint16_t>(marker - 256),
                                   x * kMarkerCellSize, height, z * kMarkerCellSize,
                                   kNoSourceSector, 0.0f, 0, 0);
                marker = kMarkerEmpty;
            } else {
                if (height == 0) height = terrain;
                // Markers below 256 name resource model records. A record flagged
                // kRscModelLowestGround is set to the lowest of five land heights: the cell centre
                // and one radius along each axis.
                if (marker < 256 && marker < RscModelRecordCount &&
                    (RscModelRecords[marker].flags & kRscModelLowestGround)) {
                    const float cx = x * 256.0f + 128.0f, cz = z * 256.0f + 128.0f;
                    const float radius = static_cast<float>(RscModelRecords[marker].radius);
                    int32_t lowest = GetLandHeightInt(cx, cz);
                    const float offsets[4][2] = {{radius, 0}, {-radius, 0}, {0, radius}, {0, -radius}};
                    for (const auto& o : offsets) {
                        int32_t h = GetLandHeightInt(cx + o[0], cz + o[1]);
                        if (h < lowest) lowest = h;
                    }
                    height = static_cast<uint16_t>(lowest);
                }
            }
        }
    }
}

// MarkShores runs first because it can raise terrain heights that PlaceMarkers then copies into
// marker heights. The markers become sector-file slots before the sector objects and water are
// placed.
void CreateTMap() {
    MarkShores();
    MarkReflectionCells();
    PlaceMarkers();
    printlog("Setup in sector entities.");
    PlaceSectorObjects();
    printlog("Setup in sector water.");
    AddSectorWaterBodies();
}

// Uses one texel of the smallest mip level reached within ten steps as the average. Returns grey
// 0x707070 for slot 0, slots out of range, empty images and other formats.
uint32_t TextureAverageColor(int32_t slot) {
    if (slot <= 0 || slot >= kResourceSlots) return 0x707070;
    const TextureImage& image = ExtTextures[slot].image;
    if (!image.pixels || image.width <= 0 || image.height <= 0) return 0x707070;
    const uint8_t* texel = image.pixels;
    int32_t width = image.width, height = image.height;
    uint32_t levels = image.levelCount ? image.levelCount : 1;
    // Example: a 256 by 64 texture with 9 levels steps through 128x32, 64x16 and so on down to 1x1
    // after 8 steps; each step skips the bytes of the level it leaves.
    for (uint32_t step = 0; step < 10 && step + 1 < levels && (width > 1 || height > 1); ++step) {
        texel += size_t(width) * height * image.bytesPerPixel;
        if (width > 1) width /= 2;
        if (height > 1) height /= 2;
    }
    if (image.format == kFormatA8R8G8B8) {
        uint32_t value;
        std::memcpy(&value, texel, 4);
        // The A8R8G8B8 texel is returned as its whole 32-bit word, alpha included.
        return value;
    }
    if (image.format == kFormatA1R5G5B5) {
        uint16_t value;
        std::memcpy(&value, texel, 2);
        uint32_t r = (value >> 10) & 31, g = (value >> 5) & 31, b = value & 31;
        // Each 5-bit channel is placed in its byte and shifted up by three, and the alpha bit is
        // dropped. Example: red 31 becomes 248, that is 0xF8 in bits 16 to 23.
        return ((r << 16) | (g << 8) | b) << 3;
    }
    return 0x707070;
}
