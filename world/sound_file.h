// Sound files and the Sample record the audio drivers play.
//
// A record is empty (data null) or holds one sound in one of two forms: the wave form (raw
// 16-bit mono PCM from a RIFF WAVE file, with optional loop points) or the compressed form
// (a file whose path contains ".ogg", kept whole and undecoded as a SoundFileImage for the
// music stream). PCM bytes and image bytes come from EngineMemory; the image record itself
// from the general heap, uncounted.
//
// Main thread only. A driver thread may read a record's bytes while a voice or the music
// plays: every release or replacement stops that use first (StopSampleUse).
#pragma once

#include <cstdint>

#include "audio/driver.h"  // Sample, SoundFileImage: the records the drivers read

constexpr uint32_t kDefaultSampleRate = 22050;

// Loads the file into the record, choosing the form by the path (".ogg", case-sensitive,
// anywhere in it). A null path does nothing. A missing file leaves the record empty and a
// line in "errors.log"; so does a wave file that is not 16-bit mono PCM (the line names its
// format) or holds no format or data chunk. The chunks are found by walking the RIFF chunk
// list, whatever else stands between them; an odd last byte of the data is dropped.
void LoadWav(const char* path, Sample* sample);
void LoadOgg(const char* path, Sample* sample);
// The whole file as a new image, or null when it cannot be opened.
SoundFileImage* ReadWholeFile(const char* path);
// Frees what the record holds, by its form; data becomes null and compressed 0.
void ReleaseSample(Sample& sample);
