/*
 * Reads an area's resource list into global tables: terrain textures, model records, sector files,
 * ambients, random sounds, water bodies, placed items and characters. OpenResourceList comes
 * first: it loads the whole file into memory, checks the version and reads the three counts used
 * by the texture, model and sector sections. Every later section reads its own count from the same
 * ByteSource, and each reader continues from where the previous one stopped, so they have to be
 * called in the file's section order. Sizes are checked against the remaining bytes before records
 * are read, and bad input halts through AbnormalHalt. BuildMapItemList indexes the item slots in
 * the map-sector grid, and the release and clear functions empty the tables for the next area.
 */
#include "world/resource_list.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/core.h"
#include "render/render.h"
#include "script/script.h"
#include "sim/sim.h"
#include "world/map_file.h"
#include "world/placed_content.h"
#include "world/placed_content_local.h"
#include "world/resource_list_local.h"
#include "world/resource_services.h"
#include "world/terrain_height.h"
#include "world/terrain_textures.h"

// Filled by ReadModelSection; RscModelRecordCount counts the records read so far.
RscModelRecord RscModelRecords[kMaxRscModels];
int32_t RscModelRecordCount = 0;
WaterBody WaterBodies[kWaterBodyRoom];
int32_t WaterBodyCount = 0;
// Rebuilt by BuildMapItemList from the map-sector grid; each entry names the column, row and slot
// of one item slot.
MapItemListRecord MapItemList;

namespace {

constexpr int kMaxRandomSounds = 256;
constexpr int kRscNameSize = 64;
constexpr uint32_t kRscItemRecordSize = 128;
constexpr uint32_t kRscCharacterRecordSize = 128;
// Only the 64-byte name and the params are read from each ambient record; the rest of its 1132
// bytes is skipped.
constexpr uint32_t kAmbientRecordSize = 1132;

// Ambients (world/sound_zones.h) holds the ambient records.
int32_t AmbientCount = 0;
Sample RandomSounds[kMaxRandomSounds];
int32_t RandomSoundCount = 0;

// Halts naming the file; every caller returns straight after it.
void ShortFile(const ResourceListFile& file) {
    AbnormalHalt("Error reading resource file %s.", file.path);
}

// A section's count: fatal when it is above `limit` or when its records cannot all be in
// the rest of the file.
bool ReadCount(ResourceListFile& file, uint32_t& count, uint32_t limit, uint32_t recordSize,
               const char* tooMany) {
    // A `limit` of 0xFFFFFFFF (items, characters) sets no cap, so only the size check applies and
    // the empty message is never shown.
    if (!file.source.U32(count)) {
        ShortFile(file);
        return false;
    }
    if (count > limit) {
        AbnormalHalt("%s", tooMany);
        return false;
    }
    // The product is taken in 64 bits so it cannot wrap: 0x02000000 records of 128 bytes is 2^32
    // bytes, which would wrap to 0 in 32 bits and pass.
    if (uint64_t(count) * recordSize > file.source.Remaining()) {
        ShortFile(file);
        return false;
    }
    return true;
}

// Reads 4 bytes at any offset with no alignment requirement, in the host's byte order.
uint32_t Word(const uint8_t* record, size_t offset) {
    uint32_t v;
    std::memcpy(&v, record + offset, 4);
    return v;
}
int32_t Int(const uint8_t* record, size_t offset) { return static_cast<int32_t>(Word(record, offset)); }
float Float(const uint8_t* record, size_t offset) {
    float v;
    std::memcpy(&v, record + offset, 4);
    return v;
}
// A name field of `size` bytes at `offset`: cut at the field's last byte.
void FieldName(const uint8_t* record, size_t offset, size_t size, char* out) {
    std::memcpy(out, record + offset, size);
    out[size - 1] = '\0';
}

void LoadSoundFile(const char* name, Sample& sample) {
    char path[128];
    // The %.63s bound keeps the path well inside the 128-byte buffer.
    std::snprintf(path, sizeof path, "data\\sounds\\%.63s", name);
    LoadWav(path, &sample);
}

// Measures only the set's first model, preferring rest positions. For example, a vertex (3, -5, 4)
// gives a horizontal radius of 5 and a vertical extent of 5. Both stay 0 when there is no model or
// no vertices.
void MeasureFirstModel(RscModelRecord& record) {
    record.scale512 = record.set.scale * 512.0f;
    record.horizontalRadius = 0.0f;
    record.verticalExtent = 0.0f;
    const Model* model = record.set.modelCount ? record.set.models[0] : nullptr;
    if (!model) return;
    const Vec3* vertices = model->restPositions ? model->restPositions : model->positions;
    if (!vertices) return;
    for (uint32_t v = 0; v < model->vertexCount; ++v) {
        float d = std::sqrt(vertices[v].x * vertices[v].x + vertices[v].z * vertices[v].z);
        if (d > record.horizontalRadius) record.horizontalRadius = d;
        float y = std::fabs(vertices[v].y);
        if (y > record.verticalExtent) record.verticalExtent = y;
    }
}

// Zeroes each of the four per-vertex word arrays that exists, over vertexCapacity words rather
// than vertexCount. ReadModelSection uses it instead of LightModelStatic for records flagged
// kRscModelUnlit.
void ClearStaticLight(Model& model) {
    uint32_t* arrays[4] = {model.vertexWordsA, model.vertexWordsB, model.vertexWordsC,
                           model.vertexWordsD};
    for (uint32_t* words : arrays)
        if (words) std::memset(words, 0, size_t(model.vertexCapacity) * sizeof(uint32_t));
}

} // namespace

void OpenResourceList(ResourceListFile& file, const char* path) {
    // The path is cut to the size of file.path.
    std::snprintf(file.path, sizeof file.path, "%s", path);
    if (!ReadDataFile(path, file.bytes))
        return AbnormalHalt("Error opening resource file\n%s.", path);
    file.source = ByteSource{file.bytes.data(), file.bytes.size(), 0};
    uint32_t version = 0;
    if (!file.source.U32(version)) return ShortFile(file);
    // Only the top byte of the version word is checked; the low 24 bits are ignored.
    if ((version >> 24) != kAreaFileVersion) return AbnormalHalt("Incorrect file version.");
    if (!file.source.U32(file.terrainTextureCount) || !file.source.U32(file.modelCount) ||
        !file.source.U32(file.sectorCount))
        return ShortFile(file);
}

void ReadTerrainTextureSection(ResourceListFile& file) {
    printlog("Loading textures:");
    const uint32_t count = file.terrainTextureCount;
    if (count > kMaxTerrainTextures) return AbnormalHalt("Too many terrain textures!");
    // Each texture takes one tile of kTerrainTileFileBytes plus a 4-byte material word, and both
    // parts are checked together up front. All the tiles are read first, then all the material
    // words in a second pass.
    if (uint64_t(count) * (kTerrainTileFileBytes + 4) > file.source.Remaining())
        return ShortFile(file);
    ClearTerrainAtlas();
    for (uint32_t i = 0; i < count; ++i)
        if (!LoadTerrainTile(file.source, static_cast<int32_t>(i))) return ShortFile(file);
    TerrainTextureCount = static_cast<int32_t>(count);
    for (uint32_t i = 0; i < count; ++i)
        if (!file.source.U32(TerrainTextureMaterials[i])) return ShortFile(file);
    FinishTerrainAtlas();
    printlog(" Done.");
}

bool GetDecorationModel(int32_t index, DecorationModelInfo& info) {
    // Rejects indexes past the loaded count and records whose first model is missing.
    if (index < 0 || index >= RscModelRecordCount || index >= kMaxRscModels) return false;
    const RscModelRecord& record = RscModelRecords[index];
    if (record.set.modelCount == 0 || !record.set.models[0]) return false;
    int32_t lod = 0;
    // The LOD distance is the integer in the first 4 bytes of unused1, which are head bytes 12 to
    // 15 of the record.
    std::memcpy(&lod, record.unused1, sizeof lod);
    info.set = &record.set;
    info.flags = record.flags;
    // The grey value is clamped to 255.
    info.grey = record.grey > 255 ? 255 : record.grey;
    info.width = record.horizontalRadius;
    info.depth = record.verticalExtent;
    info.lodDistance = float(lod);
    info.collisionRadius = record.params[0];
    info.bottom = record.params[1];
    info.top = record.params[2];
    info.boundRadius = record.set.models[0]->radius;
    return true;
}

void ReadModelSection(ResourceListFile& file) {
    printlog("Loading models:");
    const uint32_t count = file.modelCount;
    if (count > kMaxRscModels) return AbnormalHalt("Too many models in resource file.");
    // Each record is a 64-byte head followed by a 64-byte name, 128 bytes in all, which matches
    // the check here.
    if (uint64_t(count) * 128 > file.source.Remaining()) return ShortFile(file);
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t head[64];
        char name[kRscNameSize];
        if (!file.source.Take(head, sizeof head) || !file.source.Name(name, sizeof name))
            return ShortFile(file);
        RscModelRecord& record = RscModelRecords[i];
        record = RscModelRecord{};
        // Head layout: three params at bytes 0, 4 and 8, unused1 from byte 12, flags at 28, radius
        // at 32, grey at 36.
        for (int p = 0; p < 3; ++p) record.params[p] = Int(head, 4 * p);
        std::memcpy(record.unused1, head + 12, sizeof record.unused1);
        record.flags = Word(head, 28);
        record.radius = Int(head, 32);
        record.grey = Word(head, 36);
        // The count is raised before the model loads, so the record is listed even when its set
        // ends up empty; GetDecorationModel then rejects it by modelCount.
        RscModelRecordCount = static_cast<int32_t>(i + 1);
        LoadModel(record.set, name);
        // The index is bounded by both the set's count and kMaxSetModels.
        for (uint32_t m = 0; m < record.set.modelCount && m < kMaxSetModels; ++m) {
            Model* model = record.set.models[m];
            if (!model) continue;
            if (record.flags & kRscModelUnlit) ClearStaticLight(*model);
            else LightModelStatic(*model);
        }
        MeasureFirstModel(record);
    }
    printlog(" Done.");
}

void ReadSectorSection(ResourceListFile& file, const char* areaFolder,
                       void (*loadSector)(const char* path)) {
    const uint32_t count = file.sectorCount;
    // Each record is a 64-byte name followed by 32 skipped bytes, 96 bytes in all.
    if (uint64_t(count) * 96 > file.source.Remaining()) return ShortFile(file);
    for (uint32_t i = 0; i < count; ++i) {
        char name[kRscNameSize];
        if (!file.source.Name(name, sizeof name) || !file.source.Skip(32)) return ShortFile(file);
        char path[256];
        // The path is built ending in ".exp" and its last three characters are then replaced, so
        // "x" becomes "...sectors\x.csf". A truncated path is skipped. With a null `loadSector`
        // the records are still read but nothing is loaded.
        int length = std::snprintf(path, sizeof path, "%ssectors\\%s.exp", areaFolder, name);
        if (length < 3 || length >= static_cast<int>(sizeof path)) continue;
        std::memcpy(path + length - 3, "csf", 3);
        if (loadSector) loadSector(path);
    }
}

void ReadAmbientSection(ResourceListFile& file) {
    printlog("loading ambients...");
    uint32_t count = 0;
    if (!ReadCount(file, count, kMaxAmbients, kAmbientRecordSize,
                   "Too many ambients in resource file."))
        return;
    printlogf("ambients cnt = %d...", static_cast<int32_t>(count));
    for (uint32_t i = 0; i < count; ++i) {
        printlogf("loading ambient %d...", static_cast<int32_t>(i));
        Ambient& ambient = Ambients[i];
        // The previous sample in this slot is released before the record overwrites it.
        ReleaseSample(ambient.sample);
        if (!file.source.Name(ambient.name, sizeof ambient.name) ||
            !file.source.Take(ambient.params, sizeof ambient.params) ||
            !file.source.Skip(kAmbientRecordSize - kRscNameSize - kAmbientParamsSize))
            return ShortFile(file);
        LowerCase(ambient.name);
        ambient.sample = Sample{};
        ambient.environment = 0;
        AmbientCount = static_cast<int32_t>(i + 1);
        LoadSoundFile(ambient.name, ambient.sample);
    }
}

void ReadRandomSoundSection(ResourceListFile& file) {
    printlog("random sounds...");
    uint32_t count = 0;
    // Each record is only a 64-byte name.
    if (!ReadCount(file, count, kMaxRandomSounds, kRscNameSize,
                   "Too many random sounds in resource file."))
        return;
    for (uint32_t i = 0; i < count; ++i) {
        char name[kRscNameSize];
        if (!file.source.Name(name, sizeof name)) return ShortFile(file);
        ReleaseSample(RandomSounds[i]);
        RandomSounds[i] = Sample{};
        RandomSoundCount = static_cast<int32_t>(i + 1);
        LoadSoundFile(name, RandomSounds[i]);
    }
}

void ReadWaterSection(ResourceListFile& file) {
    printlog("loading water...");
    uint32_t count = 0;
    // Each record is 16 bytes: texture, level, and two surface floats.
    if (!ReadCount(file, count, kMaxWaterBodies, 16, "Too many water bodies in resource file."))
        return;
    // The count is reset here and raised per body, so it only ever covers bodies read in full.
    WaterBodyCount = 0;
    for (uint32_t i = 0; i < count; ++i) {
        WaterBody& body = WaterBodies[i];
        uint32_t texture = 0;
        if (!file.source.U32(texture) || !file.source.I32(body.level) ||
            !file.source.F32(body.surface1) || !file.source.F32(body.surface2))
            return ShortFile(file);
        body.texture = static_cast<int32_t>(texture);
        // levelF keeps a float copy of the integer level, and bottom starts far below any level.
        body.levelF = static_cast<float>(body.level);
        body.bottom = -1048576.0f;
        body.color = TerrainTextureAverageColor(body.texture);
        WaterBodyCount = static_cast<int32_t>(i + 1);
    }
    printlog("...Done.");
}

void ReadItemSection(ResourceListFile& file) {
    printlog("Setup items.");
    uint32_t count = 0;
    if (!ReadCount(file, count, 0xFFFFFFFFu, kRscItemRecordSize, "")) return;
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t r[kRscItemRecordSize];
        if (!file.source.Take(r, sizeof r)) return ShortFile(file);
        // Records that fail the game-mode or skill filters are skipped before their name is looked
        // up.
        if (!PassesPlacementFilters(Int(r, 64), Word(r, 68))) continue;
        char name[37];
        FieldName(r, 0, 36, name);
        // Item record layout: name at 0, x/y/z at 36/40/44, yaw in whole degrees at 52, param1 at
        // 56, param2 at 60, game mode at 64, skill mask at 68.
        name[36] = '\0';
        int32_t type = FindItemType(name);
        if (type == 0) {
            printlogef("Unknown item: %s\n", name);
            continue;
        }
        float x = Float(r, 36), y = Float(r, 40), z = Float(r, 44);
        // A height below 1 places the item on the ground at the land height under (x, z).
        if (y < 1.0f) y = GetLandHeight(x, z);
        // For example, a yaw of 90 becomes 90 * 0.0174533 = 1.5708 radians. Both params are cut to
        // 16 bits.
        AddMapSectorObject(kSlotItem, static_cast<uint16_t>(type), x, y, z, kNoSourceSector,
                           static_cast<float>(Int(r, 52)) * kPlacementDegreeRadians,
                           static_cast<uint16_t>(Word(r, 56)), static_cast<uint16_t>(Word(r, 60)));
    }
}

void ReadCharacterSection(ResourceListFile& file) {
    uint32_t count = 0;
    // Character records pass through no placement filter.
    if (!ReadCount(file, count, 0xFFFFFFFFu, kRscCharacterRecordSize, "")) return;
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t r[kRscCharacterRecordSize];
        if (!file.source.Take(r, sizeof r)) return ShortFile(file);
        char name[37];
        FieldName(r, 0, 36, name);
        int32_t type = FindCharacterType(name);
        if (type == 0) {
            printlogef("Unknown item: %s\n", name);
            continue;
        }
        float x = Float(r, 36), y = Float(r, 40), z = Float(r, 44);
        if (y < 1.0f) y = GetLandHeight(x, z);
        const uint32_t flags = Word(r, 48);
        CharacterSpawn spawn{};
        spawn.position = Vec3{x, y, z};
        spawn.type = type;
        spawn.aiState = Int(r, 56);
        spawn.mode = 1;
        // A character's yaw is negated, unlike an item's.
        spawn.yaw = -(static_cast<float>(Int(r, 52)) * kPlacementDegreeRadians);
        spawn.id = Int(r, 60);
        spawn.variantBits = Word(r, 80);
        spawn.animationSlot = Int(r, 84);
        spawn.value = Int(r, 88);
        spawn.group = 0;
        // Only flag bit 0x1000 goes to the spawn. Bit 0x0800 is applied after spawning and sets
        // health to 65000.
        spawn.flags = flags & 0x1000;
        int32_t character = SpawnCharacter(spawn);
        if (character < 0) {
            // The failed position is reported in 512-unit steps.
            printlogef("Error: Can't place character at %d,%d\n", TruncToInt(x / 512.0f),
                       TruncToInt(z / 512.0f));
            ErrorBeep();
            continue;
        }
        char handler[33];
        // The handler field is 32 bytes at offset 96, so the name has at most 31 characters.
        FieldName(r, 96, 32, handler);
        BindCharacterHandler(character, handler);
        if (flags & 0x0800) Characters[character].health = 65000.0f;
    }
}

void BuildMapItemList() {
    MapItemList.count = 0;
    bool reported = false;
    // Cells are walked in index order with column = cell % 16 and row = cell / 16; for example,
    // cell 37 is column 5, row 2. Every slot index fits the uint8_t entry because a cell holds at
    // most 256 slots.
    for (int32_t cell = 0; cell < kMapSectorCellCount; ++cell) {
        const MapSectorCell& c = MapSectorCells[cell];
        for (int32_t slot = 0; slot < c.objectCount; ++slot) {
            if (c.slots[slot].kind != kSlotItem) continue;
            // Item slots past kMaxMapItems are dropped, with one log line for the whole build.
            if (MapItemList.count >= kMaxMapItems) {
                if (!reported) printloge("Too many items in the map item list; the rest are left out.\n");
                reported = true;
                continue;
            }
            MapItemEntry& entry = MapItemList.entries[MapItemList.count++];
            entry.column = static_cast<uint8_t>(cell % kMapSectorGridSide);
            entry.row = static_cast<uint8_t>(cell / kMapSectorGridSide);
            entry.slot = static_cast<uint8_t>(slot);
        }
    }
}

void ReleaseRscModels() {
    // Walks every record, not just the loaded count, and skips empty sets. Each released set is
    // reset to empty, so a second call releases nothing more.
    for (int32_t i = 0; i < kMaxRscModels; ++i) {
        if (RscModelRecords[i].set.modelCount == 0) continue;
        ReleaseModelSet(RscModelRecords[i].set);
        RscModelRecords[i].set = ModelSet{};
    }
    RscModelRecordCount = 0;
}

void ReleaseAmbientSounds() {
    for (Ambient& ambient : Ambients) {
        // Only samples that hold data are released; the counts are then zeroed.
        if (!ambient.sample.data) continue;
        ReleaseSample(ambient.sample);
    }
    for (Sample& sample : RandomSounds)
        if (sample.data) ReleaseSample(sample);
    AmbientCount = 0;
    RandomSoundCount = 0;
}

void ClearResourceListTables() {
    // Only the counts are cleared; the entries stay until the next load overwrites them.
    WaterBodyCount = 0;
    MapItemList.count = 0;
}

bool WaterBodyColour(int32_t body, uint32_t& colour) {
    // Checks the index against both the loaded count and the table's room.
    if (body < 0 || body >= WaterBodyCount || body >= kWaterBodyRoom) return false;
    colour = WaterBodies[body].color;
    return true;
}

bool GetWaterSurface(int32_t body, WaterSurfaceInfo& info) {
    if (body < 0 || body >= WaterBodyCount || body >= kWaterBodyRoom) return false;
    const WaterBody& w = WaterBodies[body];
    info = WaterSurfaceInfo{w.texture, w.levelF, w.surface1, w.surface2};
    return true;
}

int32_t LoadedAmbientCount() { return AmbientCount; }

const Sample* MapRandomSound(int32_t index) {
    // Returns a pointer into RandomSounds, or null outside the loaded range.
    if (index < 0 || index >= RandomSoundCount) return nullptr;
    return &RandomSounds[index];
}
