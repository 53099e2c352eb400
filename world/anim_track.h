// Animation tracks: for every frame and every object of one model a key of eleven words,
// placed by object name from the sparse keys of a track file, the missing keys filled by
// eased interpolation.
//
// Main thread only. Keys come from EngineMemory.
#pragma once

#include <cstdint>

struct Model;

struct TrackKey {
    int32_t set;       // non-zero: the key came from the file
    int32_t ease;      // 32 means 1.0
    float values[9];   // 0 to 2 angles (radians in memory, degrees in the file), then channels
};

constexpr int kTrackNameSize = 64;
// Frames beyond this are refused as a damaged file.
constexpr int32_t kMaxTrackFrames = 65536;

struct AnimTrack {
    int32_t fps;
    int32_t frameCount;   // at least 2
    int32_t lengthMs;     // frameCount * 1000 / fps
    int32_t objectCount;  // the model's object count
    TrackKey* keys;       // frame-major: key (f, o) is keys[f * objectCount + o]
    uint32_t trailer1;
    uint32_t serial;      // program-wide count of tracks loaded
    uint32_t trailer2;
    uint32_t procedure;   // script procedure named after the file, 0 none
    char name[kTrackNameSize];
    int32_t state;        // -1 after loading; the animation code's
};

// Reads "data\tracks\<name>" (or the name when its lower-cased form contains "data\") for
// `model`; nothing when model is null. Stops the program with "Error opening file\n%s." for
// a file that does not open, "Error loading Animation (LipSync)" for one with fewer than 2
// frames, no positive fps or damaged contents, and "Objects in track are not the same as in
// model.\n Track: %s" when the object counts differ.
void LoadTrack(AnimTrack& track, Model* model, const char* name);
void FillTrackKeys(AnimTrack& track);
void InterpolateTrackKeys(AnimTrack& track, int32_t object, int32_t frame);
void CopyTrackKey(TrackKey& destination, const TrackKey& source);
// Frees the keys LoadTrack loaded into this record, even when a copy has since been written
// over it; a record holding a copy of another's keys only lets go of them. Either way `keys`
// is null afterwards.
void ReleaseTrack(AnimTrack& track);
