// The name-keyed tables of models, textures, animation tracks and sounds.
//
// The first request for a name loads the file into the first free slot; later requests find
// the slot again. Callers keep the slot they were given next to the name and pass it back,
// so the common lookup costs one comparison. Names are kept in their stored form: at most
// 63 characters (longer names are cut, and compared cut). Models and textures never use
// slot 0 (0 means none); tracks and sounds use slot 0 like any other slot and answer
// kNoResource for none.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "world/anim_track.h"
#include "world/model_file.h"
#include "world/sound_file.h"
#include "world/texture_image.h"

constexpr int kResourceNameSize = 64;
constexpr int kResourceSlots = 1024;
constexpr int32_t kNoResource = -1;  // tracks and sounds: no resource

// The slot layouts are also handed to an area's game library: the name, then the record.
struct ExtModelSlot {
    char name[kResourceNameSize];
    ModelSet set;  // in use while set.models[0] is set
    uint32_t flags;
};
struct ExtTextureSlot {
    char name[kResourceNameSize];
    TextureImage image;  // in use while image.pixels is set
};
struct WavSlot {
    char name[kResourceNameSize];
    Sample sample;  // in use while sample.data is set
};

extern ExtModelSlot ExtModels[kResourceSlots];
extern ExtTextureSlot ExtTextures[kResourceSlots];
extern WavSlot Wavs[kResourceSlots];

// What the last lookups found: written by them, read by the code that runs right after them.
struct ResourceLookupRecord {
    Model* currentModel = nullptr;          // CurrentModel: first model of the slot found, or null
    ModelSet* currentModelSet = nullptr;    // CurrentModelSet: the slot's set, or null
    int32_t currentTrack = kNoResource;     // CurrentTrack: slot index, or kNoResource
    AnimTrack* currentTrackData = nullptr;  // CurrentTrackData: the slot's track, or null
    int32_t currentWav = kNoResource;       // CurrentWav: slot index, or kNoResource
};
extern ResourceLookupRecord ResourceLookup;

// Called once at the end of start-up: textures loaded from then on are released with the
// area, those before stay for the run.
void KeepStartupTextures();

// The slot holding the name, loading it into the first free slot when it is not there.
int32_t LoadExtTexture(const char* name);  // 0 when none

// Lookups through a slot cached by the caller (updated on a miss).
void GetModel(char* name, int32_t* cachedSlot);
void GetTrack(const char* name, int32_t* cachedSlot);
void GetWav(const char* name, int32_t* cachedSlot);

// Reloads every loaded texture from its file.
void ReloadExtTextures();

// Release when an area ends: every model, track and sound, and the textures loaded after
// start-up. Names stay; a slot whose record is empty is free whatever its name.
void ReleaseExtModels();
void ReleaseAreaTextures();
void ReleaseTracks();
void ReleaseWavs();
// The tables as a fresh program has them: every slot released, the start-up textures too,
// every name cleared, no current model.
void ResetResourceTables();
