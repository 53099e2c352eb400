// What the resource loaders need of modules outside this folder, each behind one small
// function so that its owner can take it over in one place.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct Sample;
struct TextureImage;

// Gives a data file the hidden attribute while "d.checkfiles" is set; never stops an open.
void MarkDataFile(const char* path);

// Marks the data file (MarkDataFile) and reads it whole in one sized read. False, with `out`
// empty, when it cannot be opened or read.
bool ReadDataFile(const char* path, std::vector<uint8_t>& out);

// Little-endian words of a file read whole; the caller has checked that they lie inside it.
inline uint32_t ReadU16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
inline uint32_t ReadU32(const uint8_t* p) { return ReadU16(p) | ReadU16(p + 2) << 16; }

// A zero-filled block of at least `size` bytes counted in EngineMemory; an allocation
// failure stops the program with "Memory allocation error". Free with FreeCounted.
void* AllocCounted(size_t size);
void FreeCounted(void* block);  // null is ignored

// The script procedure called `name` (no report when missing); 0 when none.
uint32_t FindProcedureQuietly(const char* name);

// Stops every voice and the music that may still read the sound held by `sample`, so its
// bytes can be freed or replaced: the driver stops all sound (a voice is found only by key
// and data, so one sample's voices cannot be singled out). Does nothing while no audio
// driver is running.
void StopSampleUse(const Sample& sample);

// Tells the renderer that the image's pixels are about to be replaced, so that the device
// texture made from them is dropped and the new pixels are uploaded on next use.
void ForgetDeviceTexture(TextureImage& image);

// The area game library's export named `name`; null without a library or such an export.
// The program hands over its lookup when it loads an area's library.
void* AreaLibraryExport(const char* name);
void SetAreaLibraryLookup(void* (*lookup)(const char* name));
