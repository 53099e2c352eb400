// The music decoder "quillon.so": its entry points, as the audio drivers bind them by name and
// as the decoder defines them. Every call comes under the calling driver's lock, so the
// decoder needs no lock of its own.
//
// Slots are 0 and 1. A slot is opened on the driver's sound device (a platform::SoundDevice)
// with a music handle, the whole compressed file in memory, or null for silence. The decoder
// reads nothing outside the image, keeps no pointer to it after the slot is closed, accepts
// a close of a slot that is not open and a play of a slot opened with null, and does all its
// streaming in OGG_Update. Results are informative only; the drivers ignore them.
#pragma once

#include <cstdint>

#include "audio/driver.h"

extern "C" {
using OggGetVersionFn = int32_t (*)();
using OggOpenStreamFn = int32_t (*)(int32_t slot, void* device, const SoundFileImage* music, int32_t reserved);
using OggCloseStreamFn = int32_t (*)(int32_t slot);
using OggPlayFn = int32_t (*)(int32_t slot);
// gain in hundredths of a decibel, -10000 (silent) .. 0.
using OggSetGainFn = int32_t (*)(int32_t slot, int32_t gain);
using OggUpdateFn = int32_t (*)();

// Optional: where the decoder reports, in one line, a music stream it stopped because its
// data is damaged or cut. Called under the driver's lock like every entry point; null turns
// the reports off. A driver that binds it hands null back before the decoder may outlive it.
using OggLogFn = void (*)(void* context, const char* text);
using OggSetLogFn = void (*)(OggLogFn log, void* context);

int32_t OGG_GetVersion();
int32_t OGG_OpenStream(int32_t slot, void* device, const SoundFileImage* music, int32_t reserved);
int32_t OGG_CloseStream(int32_t slot);
int32_t OGG_Play(int32_t slot);
int32_t OGG_SetGain(int32_t slot, int32_t gain);
int32_t OGG_Update();
void OGG_SetLog(OggLogFn log, void* context);
}
