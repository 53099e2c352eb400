/*
 * Holds the item, entity and physics-item type tables and the player resource set, which are
 * filled by console set-up blocks. A command such as "res.setupitem name" adds or reuses a table
 * entry and opens a definition block. Each following key/value line goes to that block's parser
 * until a "}" key closes it. Parsers find their record through DefinitionBlock.record,
 * bounds-checked against the table count. Slot 0 of every table is reserved: counts restart at 1
 * in ResetSetupTypes, and the accessors treat out-of-range types as absent, giving 0 or null.
 */
#include "script/setup_types.h"
#include "script/setup_types_local.h"

#include <algorithm>
#include <cstring>

#include "core/core.h"
#include "world/world.h"

ItemType ItemTypes[kItemTypeSlots];
int32_t ItemTypeCount = 1;
PlayerResourceSet PlayerResources;
EntityType EntityTypes[kEntityTypeSlots];
int32_t EntityTypeCount = 1;
PhysItemType PhysItemTypes[kPhysItemTypeSlots];
int32_t PhysItemTypeCount = 1;

namespace {

// A named type defined again (an area's scripts run on every load) takes its earlier entry
// back instead of filling the table; unnamed blocks always make a new entry.
template <typename Record>
int32_t FindRedefined(const Record* table, int32_t count, const char* lowered) {
    // An empty name never matches, so it always gets a new entry. The scan starts at 1 and skips
    // the reserved slot.
    if (!*lowered) return 0;
    for (int32_t i = 1; i < count; ++i)
        if (std::strcmp(table[i].name, lowered) == 0) return i;
    return 0;
}

bool BlockClosed(const char* key) {
    // The "}" key is handled before the value check, so a closing line needs no value.
    if (std::strcmp(key, "}") != 0) return false;
    CloseDefinitionBlock();
    return true;
}

void CommandSetupItem(const char*, const char* value) {
    // A full table gives index 0, and then no block is opened.
    if (int32_t index = AddItemType(value)) OpenDefinitionBlock(kBlockItem, index);
}

void CommandSetupPlayer(const char*, const char*) {
    // Only the counts are reset, so a repeated player block refills tracks and sounds from slot 0
    // while keeping its model set.
    PlayerResources.trackCount = 0;
    PlayerResources.soundCount = 0;
    OpenDefinitionBlock(kBlockPlayer, 0);
}

void CommandEntity(const char*, const char* value) {
    if (int32_t index = AddEntityType(value, nullptr)) OpenDefinitionBlock(kBlockEntity, index);
}

void CommandSetupPhysItem(const char*, const char* value) {
    if (int32_t index = AddPhysItemType(value)) OpenDefinitionBlock(kBlockPhysicsItem, index);
}

void CommandSetupCharacter(const char*, const char*) {
    // The block opens with whatever index AddCharacterType gives, including 0.
    OpenDefinitionBlock(kBlockCharacter, AddCharacterType(nullptr));
}

template <typename Record>
Record* BlockRecord(Record* table, int32_t count) {
    const int32_t index = DefinitionBlock.record;
    // A record index of 0, or one at or past the count, gives null, and the block's lines are then
    // ignored.
    return index > 0 && index < count ? &table[index] : nullptr;
}

} // namespace

void ResetSetupTypes() {
    // Plain tables are zeroed byte-wise. Character and player records are value-initialised
    // instead.
    std::memset(ItemTypes, 0, sizeof ItemTypes);
    std::memset(EntityTypes, 0, sizeof EntityTypes);
    std::memset(PhysItemTypes, 0, sizeof PhysItemTypes);
    for (CharacterType& type : CharacterTypeRecords) type = CharacterType{};
    PlayerResources = PlayerResourceSet{};
    // All four counts restart at 1 so that index 0 stays reserved as "none".
    ItemTypeCount = EntityTypeCount = PhysItemTypeCount = CharacterTypeCount = 1;
}

void RegisterSetupBlocks() {
    RegisterConsoleCommand("res.setupitem", CommandSetupItem);
    RegisterConsoleCommand("res.setupplayer", CommandSetupPlayer);
    RegisterConsoleCommand("entity", CommandEntity);
    RegisterConsoleCommand("res.setupphysitem", CommandSetupPhysItem);
    RegisterConsoleCommand("res.setupcharacter", CommandSetupCharacter);
    RegisterBlockParser(kBlockItem, ParseSetupItemLine);
    RegisterBlockParser(kBlockPlayer, ParseSetupPlayerLine);
    RegisterBlockParser(kBlockEntity, ParseEntityLine);
    RegisterBlockParser(kBlockPhysicsItem, ParseSetupPhysItemLine);
    RegisterBlockParser(kBlockCharacter, ParseSetupCharacterLine);
}

int32_t AddItemType(const char* name) {
    char lowered[kItemTypeNameSize];
    CopyLower(lowered, sizeof lowered, name);
    int32_t index = FindRedefined(ItemTypes, ItemTypeCount, lowered);
    if (!index) {
        // The ">" test lets the count reach kMaxItemTypes + 1, so usable indices run from 1 to
        // kMaxItemTypes.
        if (ItemTypeCount > kMaxItemTypes) return 0;
        index = ItemTypeCount++;
    }
    // The model set is kept: its models belong to the resource tables.
    ItemType& type = ItemTypes[index];
    // Names are stored lower-cased and cut to the field size. A redefinition resets only the id
    // and respawn time.
    std::memcpy(type.name, lowered, sizeof lowered);
    type.id = 0;
    type.respawnTime = 0;
    return index;
}

int32_t AddEntityType(const char* name, const char* physItemName) {
    char lowered[kEntityTypeNameSize];
    CopyLower(lowered, sizeof lowered, name);
    int32_t index = FindRedefined(EntityTypes, EntityTypeCount, lowered);
    if (!index) {
        if (EntityTypeCount > kMaxEntityTypes) return 0;
        index = EntityTypeCount++;
    }
    EntityType& type = EntityTypes[index];
    // Unlike items, a redefined entity is cleared completely, so its model, flags and physics name
    // must be given again.
    type = EntityType{};
    std::memcpy(type.name, lowered, sizeof lowered);
    CopyCut(type.physItemName, sizeof type.physItemName, physItemName);
    return index;
}

int32_t AddPhysItemType(const char* name) {
    char lowered[kPhysItemNameSize];
    CopyLower(lowered, sizeof lowered, name);
    int32_t index = FindRedefined(PhysItemTypes, PhysItemTypeCount, lowered);
    if (!index) {
        if (PhysItemTypeCount > kMaxPhysItemTypes) return 0;
        index = PhysItemTypeCount++;
    }
    PhysItemType& type = PhysItemTypes[index];
    // A redefined physics item is cleared completely: mass, friction, elasticity, inertia and mesh
    // all return to their defaults.
    type = PhysItemType{};
    std::memcpy(type.name, lowered, sizeof lowered);
    return index;
}

void ParseSetupItemLine(const char* key, const char* value) {
    if (BlockClosed(key) || !value) return;
    ItemType* type = BlockRecord(ItemTypes, ItemTypeCount);
    if (!type) return;
    if (std::strcmp(key, "model") == 0)
        LoadModel(type->modelSet, value);
    else if (std::strcmp(key, "respawntime") == 0)
        type->respawnTime = ReadLeadingInt(value);
    else if (std::strcmp(key, "id") == 0)
        type->id = ReadLeadingInt(value);
}

void ParseSetupPlayerLine(const char* key, const char* value) {
    if (BlockClosed(key) || !value) return;
    PlayerResourceSet& set = PlayerResources;
    if (std::strcmp(key, "model") == 0) {
        // A "model" line loads into the player model set.
        LoadModel(set.modelSet, value);
    } else if (std::strcmp(key, "track") == 0) {
        // A "track" line beyond the slot count is dropped silently. Lines beyond the sound slots
        // are dropped the same way.
        if (set.trackCount >= kPlayerTrackSlots) return;
        // Each track binds to the set's first model as loaded so far, so a block lists "model"
        // before any "track" line.
        LoadTrack(set.tracks[set.trackCount], set.modelSet.models[0], value);
        ++set.trackCount;
    } else if (std::strcmp(key, "wav") == 0) {
        if (set.soundCount >= kPlayerSoundSlots) return;
        LoadWav(value, &set.sounds[set.soundCount]);
        ++set.soundCount;
    }
}

void ParseEntityLine(const char* key, const char* value) {
    if (BlockClosed(key) || !value) return;
    EntityType* type = BlockRecord(EntityTypes, EntityTypeCount);
    if (!type) return;
    if (std::strcmp(key, "model") == 0)
        CopyCut(type->modelName, sizeof type->modelName, value);
    else if (std::strcmp(key, "trace_shot") == 0)
        type->traceFlags |= kEntityTraceShot;
    else if (std::strcmp(key, "trace_walk") == 0)
        type->traceFlags |= kEntityTraceWalk;
    else if (std::strcmp(key, "phys_info") == 0)
        CopyCut(type->physItemName, sizeof type->physItemName, value);
}

void ParseSetupPhysItemLine(const char* key, const char* value) {
    if (BlockClosed(key) || !value) return;
    PhysItemType* type = BlockRecord(PhysItemTypes, PhysItemTypeCount);
    if (!type) return;
    if (std::strcmp(key, "coll_mesh") == 0)
        CopyCut(type->collisionMesh, sizeof type->collisionMesh, value);
    else if (std::strcmp(key, "mass") == 0)
        type->mass = ReadLeadingFloat(value);
    else if (std::strcmp(key, "elasticity") == 0)
        type->elasticity = ReadLeadingFloat(value);
    else if (std::strcmp(key, "friction") == 0)
        type->friction = ReadLeadingFloat(value);
    else if (std::strcmp(key, "inertia_i") == 0)
        ParseVec3Text(type->inertia[0], value);
    else if (std::strcmp(key, "inertia_j") == 0)
        ParseVec3Text(type->inertia[1], value);
    else if (std::strcmp(key, "inertia_k") == 0)
        ParseVec3Text(type->inertia[2], value);
}

void ParseVec3Text(float out[3], const char* text) {
    // Missing components stay 0. For example, "1 2" gives {1, 2, 0}.
    out[0] = out[1] = out[2] = 0.0f;
    const char* p = text ? text : "";
    for (int i = 0; i < 3; ++i) {
        while (*p == ' ' || *p == '\t') ++p;
        if (!*p) return;
        // The float is read at p, and the next loop then skips the rest of that token. Only spaces
        // and tabs separate components, so "1,2" reads as a single token.
        out[i] = ReadLeadingFloat(p);
        while (*p && *p != ' ' && *p != '\t') ++p;
    }
}

int32_t ItemTypeRespawnTime(int32_t type) {
    // The type must lie below both the table count and the slot count to be read. Anything else
    // gives 0.
    return type >= 1 && type < ItemTypeCount && type < kItemTypeSlots ? ItemTypes[type].respawnTime : 0;
}

int32_t ItemTypeId(int32_t type) {
    return type >= 1 && type < ItemTypeCount && type < kItemTypeSlots ? ItemTypes[type].id : 0;
}

ModelSet* ItemTypeModels(int32_t type) {
    return type >= 1 && type < ItemTypeCount && type < kItemTypeSlots ? &ItemTypes[type].modelSet : nullptr;
}

int32_t FindItemType(const char* name) {
    if (!name || !*name) return 0;
    for (int32_t i = 1; i < ItemTypeCount; ++i)
        if (EqualNoCase(ItemTypes[i].name, name)) return i;
    return 0;
}

int32_t FindEntityType(const char* name) {
    if (!name || !*name) return 0;
    for (int32_t i = 1; i < EntityTypeCount; ++i)
        if (std::strcmp(EntityTypes[i].name, name) == 0) return i;
    return 0;
}

int32_t FindPhysItemType(const char* name) {
    if (!name || !*name) return 0;
    for (int32_t i = 1; i < PhysItemTypeCount; ++i)
        if (std::strcmp(PhysItemTypes[i].name, name) == 0) return i;
    return 0;
}

bool GetPhysItemInfo(int32_t type, PhysItemInfo& out) {
    // A type outside 1 to count−1, or outside the slot count, leaves `out` untouched and returns
    // false.
    if (type <= 0 || type >= PhysItemTypeCount || type >= kPhysItemTypeSlots) return false;
    const PhysItemType& t = PhysItemTypes[type];
    out.collisionMesh = t.collisionMesh;
    std::memcpy(out.inertia, t.inertia, sizeof out.inertia);
    out.elasticity = t.elasticity;
    out.friction = t.friction;
    out.mass = t.mass;
    return true;
}

int32_t FindCharacterType(const char* name) {
    if (!name || !*name) return 0;
    for (int32_t i = 1; i < CharacterTypeCount; ++i)
        if (EqualNoCase(CharacterTypeRecords[i].name, name)) return i;
    return 0;
}

int32_t PlayerTrackLength(int32_t animation) {
    if (animation < 0 || animation >= PlayerResources.trackCount || animation >= kPlayerTrackSlots) return 0;
    // A negative track length is reported as 0.
    return std::max(PlayerResources.tracks[animation].lengthMs, 0);
}

const AnimTrack* PlayerTrack(int32_t animation) {
    if (animation < 0 || animation >= PlayerResources.trackCount || animation >= kPlayerTrackSlots) return nullptr;
    return &PlayerResources.tracks[animation];
}

Model* EntityTypeModel(int32_t type, void** cache) {
    if (!cache) return nullptr;
    // The caller's cache holds the model once it has been resolved. A null result leaves the cache
    // empty, so the next call tries the lookup again.
    if (!*cache) {
        if (type < 1 || type >= EntityTypeCount || type >= kEntityTypeSlots) return nullptr;
        EntityType& entry = EntityTypes[type];
        if (!entry.modelName[0]) return nullptr;
        // GetModel reports its result through ResourceLookup.currentModel. The previous value is
        // saved here and restored afterwards so the caller's current model is not disturbed.
        Model* current = ResourceLookup.currentModel;
        GetModel(entry.modelName, &entry.modelSlot);
        *cache = ResourceLookup.currentModel;
        ResourceLookup.currentModel = current;
    }
    return static_cast<Model*>(*cache);
}

Model* PlayerBodyModel() {
    const ModelSet& set = PlayerResources.modelSet;
    // The body is the set's first model, or null while no model has been loaded.
    return set.modelCount > 0 ? set.models[0] : nullptr;
}
