// The ".rsc" resource list of an area and the tables it fills: terrain textures, decoration
// models, sector files, ambients, random sounds, water bodies, items and characters. The
// file is read whole and walked once from start to end by the section readers, in file
// order, between which the area load runs its other steps. Every count is checked against
// its table and every read against the file's end: a bad file halts with a clear message
// and nothing is written past a table. Main thread, during the area load.
#pragma once

#include <cstdint>
#include <vector>

#include "world/byte_source.h"
#include "world/model_file.h"
#include "world/sound_file.h"
#include "world/sound_zones.h"

constexpr int kMaxMapItems = 1024;

// Water bodies in use (their records are the folder's own).
extern int32_t WaterBodyCount;
// The colour (ARGB) of water body `body`; false, `colour` unchanged, for no such body.
bool WaterBodyColour(int32_t body, uint32_t& colour);
// What the water drawer needs of a body: its terrain tile, its level, how fast its alpha
// grows with depth and how high its waves run.
struct WaterSurfaceInfo {
    int32_t texture;
    float level;
    float depthFactor;
    float waveAmplitude;
};
// False, `info` unchanged, for no such body.
bool GetWaterSurface(int32_t body, WaterSurfaceInfo& info);

// What the renderer needs of a decoration model record (a marker value below 256): its
// levels of detail, how it is lit, whether it sways and how far it reaches from its foot.
constexpr uint32_t kDecorationGreyLight = 0x80;  // lit with `grey` instead of the light map
constexpr uint32_t kDecorationNoSway = 0x100;    // stands still in the wind
struct DecorationModelInfo {
    const ModelSet* set = nullptr;  // model 0 the near one, model 1 (when present) the far one
    uint32_t flags = 0;
    uint32_t grey = 0;              // 0..255
    float width = 0.0f;             // largest horizontal distance of a vertex of model 0
    float depth = 0.0f;             // largest |y| of a vertex of model 0
    float lodDistance = 0.0f;       // head bytes 12..15 (int32): where the far model takes over
    int32_t collisionRadius = 0;    // head words 0 and 2: what the obstacle tests stand against
    int32_t topOffset = 0;
};
// False, `info` unchanged, for an index outside the records in use or one without models.
bool GetDecorationModel(int32_t index, DecorationModelInfo& info);

// Every map-sector slot that holds an item: (cell column, cell row, slot index).
struct MapItemEntry {
    uint8_t column, row, slot;
};
struct MapItemListRecord {
    int32_t count;
    MapItemEntry entries[kMaxMapItems];
};
extern MapItemListRecord MapItemList;

// The open resource list: its bytes, the read position and its path for messages.
struct ResourceListFile {
    std::vector<uint8_t> bytes;
    ByteSource source;
    char path[256];
    uint32_t terrainTextureCount, modelCount, sectorCount;
};

// Reads the file whole and checks its header. Fatal: "Error opening resource file\n%s.",
// "Incorrect file version.", "Error reading resource file %s.".
void OpenResourceList(ResourceListFile& file, const char* path);
// The sections, in file order. Fatal for a short file ("Error reading resource file %s.")
// and for counts above their tables ("Too many terrain textures!", "Too many models in
// resource file.", "Too many ambients in resource file.", "Too many random sounds in resource
// file.", "Too many water bodies in resource file.").
void ReadTerrainTextureSection(ResourceListFile& file);
void ReadModelSection(ResourceListFile& file);
// Calls `loadSector` with each sector file's path ("<area>sectors\<name>.csf").
void ReadSectorSection(ResourceListFile& file, const char* areaFolder,
                       void (*loadSector)(const char* path));
void ReadAmbientSection(ResourceListFile& file);
void ReadRandomSoundSection(ResourceListFile& file);
void ReadWaterSection(ResourceListFile& file);
void ReadItemSection(ResourceListFile& file);
void ReadCharacterSection(ResourceListFile& file);

// Lists every item slot of the map-sector grid, row by row; more than 1024 are left out with
// an "errors.log" line.
void BuildMapItemList();

// Area release: the models of the records, the ambients' and random sounds' samples.
void ReleaseRscModels();
void ReleaseAmbientSounds();
// The game reset before a load: no water bodies, no records.
void ClearResourceListTables();
