/*
 * Builds the volume table and drives the two music records through the decoder: SwitchMusic opens
 * new music on the record not current, StepMusicFade moves both fades each pass and closes the
 * faded-out slot, StopMusicStreams closes and clears both. Gains come from volume times fade
 * through GainFromLinear, and each decoder call is skipped while its entry point is null.
 */
#include "audio/common/driver_common.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

std::array<int32_t, 256> BuildVolumeTable() {
    std::array<int32_t, 256> table{};
    table[0] = -10000;
    // For i = 128, 2000*log10(128/255) is about -598.7, stored as -598.
    for (int i = 1; i < 256; ++i) table[size_t(i)] = int32_t(std::trunc(2000.0 * std::log10(double(i) / 255.0)));
    return table;
}

void SetGain(const DecoderApi& decoder, const MusicStream& stream) {
    if (decoder.setGain) decoder.setGain(int32_t(stream.slot), GainFromLinear(stream.volume * stream.fade));
}

void CloseSlot(const DecoderApi& decoder, uint32_t slot) {
    if (decoder.closeStream) decoder.closeStream(int32_t(slot));
}

} // namespace

const int32_t* VolumeDbTable() {
    static const std::array<int32_t, 256> table = BuildVolumeTable();
    return table.data();
}

int32_t VolumeDb(int32_t level) { return VolumeDbTable()[std::clamp(level, 0, 255)]; }

int32_t GainFromLinear(uint32_t product) {
    // Volume 255 at fade 256: product 65280, h 32640, 833*ln(32640/65535) about -580.6, so -580.
    const uint32_t h = product >> 1;
    if (h == 0) return -10000;
    if (h >= 65535) return 0;
    return int32_t(std::trunc(833.0 * std::log(double(h) / 65535.0)));
}

void StartMusicStream(const MusicStream& stream, const DecoderApi& decoder, void* device) {
    const auto slot = int32_t(stream.slot);
    // Closed before opening, so reopening a record replaces what played in its slot.
    CloseSlot(decoder, stream.slot);
    if (decoder.openStream) decoder.openStream(slot, device, stream.handle, 0);
    if (stream.handle) SetGain(decoder, stream);
    if (decoder.play) decoder.play(slot);
}

void SwitchMusic(MusicState& music, const DecoderApi& decoder, void* device, const SoundFileImage* handle,
                 int32_t volume) {
    // Compared with the current record only: music still fading out on the other record starts
    // over at fade 0.
    if (handle == music.records[music.current].handle) return;
    music.current = 1 - music.current;
    MusicStream& next = music.records[music.current];
    next.handle = handle;
    next.fade = 0;
    next.volume = uint32_t(std::clamp(volume, 0, 255));
    next.slot = music.current;
    StartMusicStream(next, decoder, device);
}

void StepMusicFade(MusicState& music, const DecoderApi& decoder) {
    MusicStream& current = music.records[music.current];
    MusicStream& other = music.records[1 - music.current];
    if (current.fade < kFullFade) current.fade = std::min(kFullFade, current.fade + kFadeStep);
    if (current.handle) SetGain(decoder, current);
    // A fade of 2 goes to 0 instead of wrapping below it.
    if (other.fade > 0) other.fade = other.fade > kFadeStep ? other.fade - kFadeStep : 0;
    if (other.handle) SetGain(decoder, other);
    if (other.fade == 0 && other.handle) CloseSlot(decoder, other.slot);
}

void StopMusicStreams(MusicState& music, const DecoderApi& decoder) {
    if (DecoderBound(decoder)) {
        CloseSlot(decoder, 0);
        CloseSlot(decoder, 1);
    }
    // Slots go back to 0 and 1 to match the record indices.
    for (uint32_t i = 0; i < 2; ++i) music.records[i] = MusicStream{nullptr, 0, 0, i};
}
