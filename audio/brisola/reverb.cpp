// The environment presets and the reverb wrapper of the hardware 3D driver.
#include <algorithm>
#include <cmath>

#include "audio/brisola/brisola_local.h"

namespace brisola {

namespace {

// One preset as a flat record: its number, then the values FromRow copies field for field into
// ReverbProperties; room, the HF and LF room levels, reflections and reverb are in hundredths of a
// decibel, as GainOfDb reads them.
struct Row {
    int32_t number;
    uint32_t environment;
    float size, diffusion;
    int32_t room, roomHF, roomLF;
    float decay, decayHF, decayLF;
    int32_t reflections;
    float reflectionsDelay;
    int32_t reverb;
    float reverbDelay, echoTime, echoDepth, airAbsorptionHF, hfReference, lfReference;
    uint32_t flags;
};

// The sets given in full; the others of each family start from the nearest of these.
constexpr Row kRows[] = {
    {1, 26, 7.2f, 1, -1300, -700, -200, 6.26f, 0.51f, 1.1f, -2400, 0.183f, -1100, 0.038f, 0.25f, 0, -5, 5000, 250, 0x20},
    {2, 21, 1.7f, 0.8f, -1000, -1000, 0, 2.81f, 0.14f, 1, 429, 0.014f, 1023, 0.021f, 0.25f, 0, -5, 5000, 250, 0x3F},
    {101, 26, 1.7f, 0.63f, -1200, -200, -600, 0.49f, 0.65f, 1.31f, 200, 0.01f, 200, 0.032f, 0.107f, 0.07f, 0, 3762.6f, 362.5f, 0x20},
    {105, 26, 1.9f, 0.75f, -1000, -300, -400, 7.43f, 0.51f, 1.31f, -2400, 0.073f, -500, 0.027f, 0.25f, 0.07f, 0, 3762.6f, 362.5f, 0x20},
    {109, 26, 1.7f, 0.57f, -1000, -1000, -400, 2.32f, 0.29f, 0.56f, -2400, 0.09f, -2000, 0.039f, 0.25f, 0.29f, 0, 3762.6f, 362.5f, 0x20},
    {201, 26, 8.3f, 0.89f, -1000, -1100, -2000, 0.67f, 0.87f, 0.31f, 300, 0.01f, 300, 0.007f, 0.138f, 0.08f, -5, 5168.6f, 139.5f, 0x20},
    {205, 26, 8.3f, 0.81f, -1000, -1100, -1500, 3.14f, 0.79f, 0.62f, -1300, 0.056f, -500, 0.024f, 0.25f, 0, -5, 5168.6f, 139.5f, 0x20},
    {209, 26, 8.3f, 0.42f, -1100, -700, -900, 2.13f, 0.61f, 0.23f, -2300, 0.112f, -1500, 0.036f, 0.25f, 0.37f, 0, 5000, 250, 0x1F},
    {301, 26, 1.4f, 0.56f, -1000, -300, -100, 0.79f, 0.81f, 0.55f, 200, 0.007f, 400, 0.018f, 0.181f, 0.31f, -5, 3316.1f, 458.2f, 0x20},
    {305, 26, 1.9f, 0.87f, -1000, -400, -100, 7.11f, 0.38f, 0.61f, -1500, 0.1f, -1000, 0.047f, 0.25f, 0.25f, -5, 3316.1f, 458.2f, 0x20},
    {401, 26, 2.7f, 0.83f, -1000, -600, -1300, 0.76f, 1.53f, 0.26f, 100, 0.012f, 100, 0.016f, 0.143f, 0.08f, 0, 12428.5f, 99.6f, 0x20},
    {405, 26, 2.9f, 0.76f, -1000, -700, -500, 5.49f, 1.53f, 0.38f, -1900, 0.054f, -1400, 0.052f, 0.226f, 0.11f, 0, 12428.5f, 99.6f, 0x20},
    {501, 26, 7.5f, 1, -1000, -1700, -1000, 0.56f, 0.46f, 0.91f, -100, 0.012f, -100, 0.028f, 0.25f, 0, -5, 4705, 99.6f, 0x3F},
    {505, 26, 7.5f, 1, -1200, -2200, -1100, 1.95f, 0.3f, 0.82f, -300, 0.068f, -500, 0.063f, 0.25f, 0, -5, 4705, 99.6f, 0x3F},
    {509, 26, 7.5f, 0.65f, -1700, -2200, -1000, 1.79f, 0.35f, 0.79f, -700, 0.063f, -2300, 0.032f, 0.25f, 0, -5, 4705, 99.6f, 0x3F},
};
// ReverbPreset returns these values for every number that is neither in kRows nor a member 1..9 of
// families 1..5, so 0, negatives, 100, 110 and 600 all land here.
constexpr Row kDefaultRow = {0, 26, 50.3f, 1, -1000, -900, -1300, 8.45f, 0.1f, 0.1f, -800, 0.046f, 0, 0.032f, 0.25f, 0, -5, 2854.4f, 20, 0x3F};

// Decay times of sets x01..x09 of the families 100..500.
constexpr float kDecay[5][9] = {
    {0.49f, 1.72f, 2.76f, 4.24f, 7.43f, 3.14f, 2.53f, 4.06f, 2.32f},
    {0.67f, 1.22f, 2.04f, 2.53f, 3.14f, 1.64f, 2.32f, 3.42f, 2.13f},
    {0.79f, 1.72f, 3.01f, 3.89f, 7.11f, 1.16f, 3.57f, 4.62f, 1.72f},
    {0.76f, 1.51f, 2.22f, 3.14f, 5.49f, 2.76f, 1.79f, 3.01f, 2.04f},
    {0.56f, 0.79f, 1.07f, 1.45f, 1.95f, 1.22f, 1.45f, 1.79f, 1.79f},
};

// Linear search over kRows by number, null when no row has it; ReverbPreset uses it both to take
// exact rows and to test whether a family has a full x09 row.
const Row* FindRow(int32_t number) {
    for (const Row& row : kRows) {
        if (row.number == number) return &row;
    }
    return nullptr;
}

// Copies every Row field into a default-constructed ReverbProperties; the members Row lacks (both
// pans, modulation, room rolloff factor) keep the values that default gives them.
ReverbProperties FromRow(const Row& row) {
    ReverbProperties p;
    p.environment = row.environment;
    p.environmentSize = row.size;
    p.environmentDiffusion = row.diffusion;
    p.room = row.room;
    p.roomHF = row.roomHF;
    p.roomLF = row.roomLF;
    p.decayTime = row.decay;
    p.decayHFRatio = row.decayHF;
    p.decayLFRatio = row.decayLF;
    p.reflections = row.reflections;
    p.reflectionsDelay = row.reflectionsDelay;
    p.reverb = row.reverb;
    p.reverbDelay = row.reverbDelay;
    p.echoTime = row.echoTime;
    p.echoDepth = row.echoDepth;
    p.airAbsorptionHF = row.airAbsorptionHF;
    p.hfReference = row.hfReference;
    p.lfReference = row.lfReference;
    p.flags = row.flags;
    return p;
}

} // namespace

ReverbProperties ReverbPreset(int32_t environment) {
    // Exact rows are taken first, which is how 1 and 2, outside any family, are reached.
    if (const Row* row = FindRow(environment)) return FromRow(*row);
    // For example 304 gives family 3 and member 4.
    const int32_t family = environment / 100;
    const int32_t member = environment % 100;
    // Only 101..599 with member 1..9 passes, and this also keeps the kDecay indices and the x01
    // lookup below in range.
    if (environment < 101 || family > 5 || member < 1 || member > 9) return FromRow(kDefaultRow);
    // 309 takes 302's values whole: template 301 with decay kDecay[2][1], 1.72.
    if (environment == 309) return ReverbPreset(302);
    // The nearest set given in full within the family, with the family's own decay time and
    // shared values.
    const int32_t base = member <= 3 ? 1 : (member == 8 && FindRow(family * 100 + 9) ? 9 : 5);
    // base is 1 for members 1..3, 9 for member 8 when the family has a full x09 row, else 5; so
    // 103 uses 101, 108 uses 109, 308 and 408 use their x05 rows, and 404 uses 405. Each base
    // chosen names a row in kRows, so template_ is set.
    const Row* template_ = FindRow(family * 100 + base);
    if (family == 2 && base == 9) template_ = FindRow(205);  // 209 has references of its own
    // Only decay time, the references, air absorption and flags are replaced below; levels,
    // delays, ratios and echo come from the template.
    ReverbProperties p = FromRow(*template_);
    // Row x01 exists for each of families 1..5, so this dereference holds once the check above
    // passed.
    const Row& shared = *FindRow(family * 100 + 1);
    // Trace for 302: template 301, decay 1.72 instead of 0.79, references 3316.1 and 458.2, air
    // absorption 0.31 and flags 0x20 all taken from 301.
    p.decayTime = kDecay[family - 1][member - 1];
    p.hfReference = shared.hfReference;
    p.lfReference = shared.lfReference;
    p.airAbsorptionHF = shared.airAbsorptionHF;
    p.flags = shared.flags;
    // These sizes and the family 5 echo values are set whatever the chosen template holds.
    if (family == 2) p.environmentSize = 8.3f;
    if (family == 5) {
        p.environmentSize = 7.5f;
        p.echoTime = 0.25f;
        p.echoDepth = 0;
    }
    return p;
}

// Hundredths of a decibel to linear gain as 10^(db/2000): -2000 gives 0.1, -1000 about 0.316, 0
// gives 1; -10000 and below give exactly 0 instead of 1e-5.
float GainOfDb(int32_t db) { return db <= -10000 ? 0.0f : float(std::pow(10.0, db / 2000.0)); }

platform::SoundReverb ToSoundReverb(const ReverbProperties& p) {
    platform::SoundReverb r;
    const float size = p.environmentSize;
    // Density grows with the cube of the size and is capped at 1: size 1.7 gives 4.913/16, about
    // 0.31, and any size above about 2.52 (cube 16) gives 1.
    r.density = std::min(1.0f, size * size * size / 16.0f);
    r.diffusion = p.environmentDiffusion;
    r.gain = GainOfDb(p.room);
    r.gainHF = GainOfDb(p.roomHF);
    r.gainLF = GainOfDb(p.roomLF);
    r.decayTime = p.decayTime;
    r.decayHFRatio = p.decayHFRatio;
    r.decayLFRatio = p.decayLFRatio;
    r.reflectionsGain = GainOfDb(p.reflections);
    r.reflectionsDelay = p.reflectionsDelay;
    r.lateReverbGain = GainOfDb(p.reverb);
    r.lateReverbDelay = p.reverbDelay;
    // Both pan vectors have three components, copied as they are.
    for (int i = 0; i < 3; ++i) {
        r.reflectionsPan[i] = p.reflectionsPan[i];
        r.lateReverbPan[i] = p.reverbPan[i];
    }
    r.echoTime = p.echoTime;
    r.echoDepth = p.echoDepth;
    r.modulationTime = p.modulationTime;
    r.modulationDepth = p.modulationDepth;
    // Computed as 10^(x/2000) without GainOfDb's floor, so -5 gives about 0.994 and 0 gives 1.
    r.airAbsorptionGainHF = float(std::pow(10.0, p.airAbsorptionHF / 2000.0));
    r.hfReference = p.hfReference;
    r.lfReference = p.lfReference;
    r.roomRolloffFactor = p.roomRolloffFactor;
    // Only bit 0x20 of the flags reaches the device, as the decay HF limit switch; no other bit is
    // read here.
    r.decayHFLimit = (p.flags & 0x20) != 0;
    return r;
}

// ---- wrapper --------------------------------------------------------------------------------

EaxHelper::EaxHelper(platform::SoundDevice* device, bool probe)
    : device_(device), enabled_(probe && platform::SoundReverbAvailable(device)) {}

// Slot 0 maps to output 0, slot 2 to output 1, every other slot to -1, which the setters below
// turn into a false result without a device call.
int EaxHelper::OutputSlot(int32_t slot) { return slot == 0 ? 0 : slot == 2 ? 1 : -1; }

bool EaxHelper::IsSlotLocked(int32_t slot) const {
    // Disabled, no slot reports locked; enabled, a slot outside 0..4 or a missing device counts as
    // locked.
    if (!enabled_) return false;
    return slot < 0 || slot > 4 || !device_;  // our slots are never locked
}

bool EaxHelper::LoadEffect(int32_t slot, int32_t type, bool verify) {
    // A disabled helper reports success without storing anything, as do the other setters here.
    if (!enabled_) return true;
    if (slot < 0 || slot > 3) return false;
    // Types outside 0..kEffectNull-1 are stored as kEffectNull, which GetSlotEffect reads back as
    // -1.
    slotEffect_[slot] = type < 0 || type >= kEffectNull ? kEffectNull : type;
    // With verify the slot is read back: type 3 expects 3, type kEffectNull or above expects -1.
    return !verify || GetSlotEffect(slot) == (type >= kEffectNull ? -1 : type);
}

int32_t EaxHelper::GetSlotEffect(int32_t slot) const {
    // Reads the stored table even while disabled; a slot outside 0..3 or an empty one gives -1.
    if (slot < 0 || slot > 3 || slotEffect_[slot] >= kEffectNull) return -1;
    return slotEffect_[slot];
}

bool EaxHelper::SetSlotVolume(int32_t slot, int32_t db) {
    if (!enabled_) return true;
    const int out = OutputSlot(slot);
    return out >= 0 && platform::SetSoundReverbGain(device_, out, GainOfDb(db));
}

bool EaxHelper::SetReverbPan(int32_t slot, const float pan[3]) {
    if (!enabled_) return true;
    const int out = OutputSlot(slot);
    return out >= 0 && platform::SetSoundReverbPan(device_, out, pan);
}

bool EaxHelper::ApplyPan(int32_t slot, float pan[3]) {
    const bool ok = SetReverbPan(slot, pan);
    // The caller's vector is zeroed whether or not the device took it, so each pan vector serves
    // one call.
    pan[0] = pan[1] = pan[2] = 0;
    return ok;
}

bool EaxHelper::SetReverb(int32_t slot, int32_t environment) {
    if (!enabled_) return true;
    const int out = OutputSlot(slot);
    // The environment goes through the preset table and the conversion on every call; 302, for
    // example, reaches the device with decay 1.72.
    return out >= 0 && platform::SetSoundReverb(device_, out, ToSoundReverb(ReverbPreset(environment)));
}

bool EaxHelper::RouteSource(platform::SoundVoice* voice) {
    // A null voice counts as success; the sends go back to 1.0 and 1.0, the two values
    // SetOcclusion lowers.
    if (!enabled_ || !voice) return true;
    return platform::RouteSoundVoice(voice, 1.0f, 1.0f);
}

// The wall takes the high band most: the direct path keeps the level of the low-frequency
// part of the cut and loses the full cut above; the room sends lose the cut scaled by the
// room ratio.
bool EaxHelper::SetOcclusion(platform::SoundVoice* voice) {
    if (!enabled_ || !voice) return true;
    // Trace: the direct path gets -750 (about 0.42) for the low band and -3000 (about 0.032)
    // above; the sends get -1125 (about 0.27) and -4500 (about 0.0056).
    constexpr int32_t kOcclusion = -3000;
    constexpr float kLFRatio = 0.25f, kRoomRatio = 1.5f, kDirectRatio = 1.0f;
    const bool direct = platform::SetSoundVoiceLowpass(voice, GainOfDb(int32_t(kOcclusion * kLFRatio)),
                                                       GainOfDb(int32_t(kOcclusion * kDirectRatio)));
    const float room = GainOfDb(int32_t(kOcclusion * kRoomRatio * kLFRatio));
    const bool sends = platform::RouteSoundVoice(voice, room, GainOfDb(int32_t(kOcclusion * kRoomRatio)));
    // Both calls always run; the result is false if either failed.
    return direct && sends;
}

// Something in the way within the same room: only the direct path is filtered.
bool EaxHelper::SetObstruction(platform::SoundVoice* voice) {
    if (!enabled_ || !voice) return true;
    constexpr int32_t kObstruction = -4500;
    constexpr float kLFRatio = 0.15f;
    // -4500 times 0.15 is -675, about 0.46 for the low band, and -4500, about 0.0056, above; the
    // room sends are not touched.
    return platform::SetSoundVoiceLowpass(voice, GainOfDb(int32_t(kObstruction * kLFRatio)), GainOfDb(kObstruction));
}

} // namespace brisola
