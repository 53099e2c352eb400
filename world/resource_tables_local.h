// What only the world folder itself uses of the resource tables: the track table, the load
// operations behind the lookups and the start-up texture mark.
#pragma once

#include <cstdint>

#include "world/resource_tables.h"

// Model slot flag: a load into this slot is in progress further up the call chain.
constexpr uint32_t kModelSlotLoading = 1;

struct TrackSlot {
    char name[kResourceNameSize];
    AnimTrack track;  // in use while track.keys is set
};
extern TrackSlot Tracks[kResourceSlots];

// The first texture slot that was free when start-up ended: textures from there on are
// released with the area, those below stay for the run.
extern int32_t FirstAreaTextureSlot;

// Load operations: the slot holding the name, loading it into the first free slot when it
// is not there. `LoadExtModel` lower-cases the caller's text in place.
int32_t LoadExtModel(char* name);         // 0 when none
int32_t LoadExtTrack(const char* name);    // kNoResource when none; loads against CurrentModel
int32_t LoadExtWav(const char* name);      // kNoResource when none

// A model lookup through a slot cached by the caller that touches no globals.
void GetModelPtr(char* name, int32_t* cachedSlot, Model** out);  // no globals
