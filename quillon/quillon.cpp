// quillon: the music decoder the audio drivers load by name. Two slots, each an Ogg Vorbis
// file image decoded block by block into a stream on the driver's sound device. Music that
// reaches the end of a whole file starts again from its beginning; music whose data turns out
// damaged or cut plays what decoded and then stops, reported in one line.
#include "quillon/quillon.h"

#include <cmath>
#include <cstdio>

#include "platform/platform.h"
#include "quillon/ogg_reader.h"

namespace {

constexpr int32_t kVersion = 1;
constexpr int kSlots = 2;
// Frames per stream block: four blocks hold about 0.37 s at 44100 Hz, far more than the
// 30 ms between two updates of the slower driver.
constexpr long kBlockFrames = 4096;

struct Slot {
    platform::SoundStream* stream = nullptr;
    quillon::OggReader reader;
    bool playing = false;
    bool stopped = false;  // damaged or cut data, or nothing left to play
    float gain = 1.0f;
};

Slot gSlots[kSlots];
OggLogFn gLog = nullptr;
void* gLogContext = nullptr;
int16_t gBlock[kBlockFrames * 2];  // one block of decoded frames, stereo at most

Slot* SlotAt(int32_t slot) { return slot >= 0 && slot < kSlots ? &gSlots[slot] : nullptr; }

void Report(int32_t slot, const char* what) {
    if (!gLog) return;
    char text[128];
    std::snprintf(text, sizeof text, "QUILLON: music stream %d stopped: %s", int(slot), what);
    gLog(gLogContext, text);
}

void Stop(int32_t index, const char* why) {
    Slot& slot = gSlots[index];
    if (!slot.stopped && why) Report(index, why);
    slot.stopped = true;
}

// Decodes the next block; at the end of a whole file it goes on from the start. Returns the
// frames decoded, 0 when the music has stopped.
long DecodeBlock(int32_t index) {
    Slot& slot = gSlots[index];
    const int channels = slot.reader.Channels();
    long got = 0;
    bool rewound = false;
    while (got < kBlockFrames && !slot.stopped) {
        const long n = slot.reader.Read(gBlock + got * channels, kBlockFrames - got);
        if (n > 0) {
            got += n;
            rewound = false;
        } else if (n < 0) {
            Stop(index, "damaged data");
        } else if (!slot.reader.Complete()) {
            Stop(index, "the data ends before the stream does");
        } else if (rewound || !slot.reader.Rewind()) {
            Stop(index, rewound ? nullptr : "cannot return to the start");  // a file of no samples
        } else {
            rewound = true;
        }
    }
    return got;
}

void Fill(int32_t index) {
    Slot& slot = gSlots[index];
    while (!slot.stopped && platform::FreeSoundStreamBlocks(slot.stream) > 0) {
        const long frames = DecodeBlock(index);
        if (frames <= 0 || !platform::QueueSoundStream(slot.stream, gBlock, uint32_t(frames))) break;
    }
}

float LinearGain(int32_t hundredthsDb) {
    if (hundredthsDb <= -10000) return 0.0f;
    if (hundredthsDb >= 0) return 1.0f;
    return float(std::pow(10.0, double(hundredthsDb) / 2000.0));
}

} // namespace

extern "C" {

int32_t OGG_GetVersion() { return kVersion; }

int32_t OGG_OpenStream(int32_t index, void* device, const SoundFileImage* music, int32_t) {
    Slot* slot = SlotAt(index);
    if (!slot) return 0;
    OGG_CloseStream(index);
    if (!music) return 1;  // silence: nothing to decode, nothing to play
    if (!music->bytes || !slot->reader.Open(music->bytes, music->size)) {
        Stop(index, "not an Ogg Vorbis stream of one or two channels");
        return 0;
    }
    slot->stream = platform::OpenSoundStream(static_cast<platform::SoundDevice*>(device), slot->reader.Rate(),
                                             slot->reader.Channels());
    if (!slot->stream) {
        slot->reader.Close();
        slot->stopped = true;  // no device to play on: the driver runs silent already
        return 0;
    }
    platform::SetSoundStreamGain(slot->stream, slot->gain);
    return 1;
}

int32_t OGG_CloseStream(int32_t index) {
    Slot* slot = SlotAt(index);
    if (!slot) return 0;
    platform::CloseSoundStream(slot->stream);
    slot->stream = nullptr;
    slot->reader.Close();
    slot->playing = false;
    slot->stopped = false;
    slot->gain = 1.0f;
    return 1;
}

int32_t OGG_Play(int32_t index) {
    Slot* slot = SlotAt(index);
    if (!slot) return 0;
    if (!slot->stream) return 1;
    slot->playing = true;
    Fill(index);
    platform::PlaySoundStream(slot->stream);
    return 1;
}

int32_t OGG_SetGain(int32_t index, int32_t gain) {
    Slot* slot = SlotAt(index);
    if (!slot) return 0;
    slot->gain = LinearGain(gain);
    platform::SetSoundStreamGain(slot->stream, slot->gain);
    return 1;
}

int32_t OGG_Update() {
    for (int32_t index = 0; index < kSlots; ++index) {
        Slot& slot = gSlots[index];
        if (!slot.stream || !slot.playing) continue;
        Fill(index);
        platform::PlaySoundStream(slot.stream);  // again after running dry
    }
    return 1;
}

void OGG_SetLog(OggLogFn log, void* context) {
    gLog = log;
    gLogContext = context;
}

} // extern "C"
