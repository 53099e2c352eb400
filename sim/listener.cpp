/*
 * Each call works out what the audio driver should play for where the camera stands. Under water,
 * a fixed sample and environment win outright. Otherwise the camera's zone on the ground grid is
 * replaced indoors by the sector's ambient, then by a one-shot script override, and the result
 * indexes Ambients. ReadAmbientParams decodes that record's parameter bytes, and from them the
 * ambient loop or music, the reverb environment and the random sounds are set. The random-sound
 * timers in Listener are kept per ambient and per slot from call to call.
 */
#include "sim/listener.h"

#include <cmath>
#include <cstring>

#include "audio/audio.h"
#include "core/core.h"
#include "render/render.h"
#include "sim/camera.h"
#include "world/world.h"

int32_t ListenerAmbientOverride = -1;
ListenerRecord Listener;

namespace {

using namespace vec3;

constexpr int32_t kFirstListenerFrame = 4;
constexpr int32_t kUnderWaterVolume = 240;
constexpr int32_t kUnderWaterEnvironment = 8;
constexpr int32_t kExtDataTerrain = 100;
constexpr int32_t kExtDataOpening = 1000;
constexpr int32_t kTerrainPatchCells = 8;
constexpr float kZoneGridSize = float(kSoundZoneCells) * kSoundZoneCellSize;
constexpr uint32_t kAmbientMusic = 1;
constexpr int32_t kRandomKeyBase = 300;

// The word's bits are copied into the float with memcpy, so they are reinterpreted rather than
// converted as a number.
float ReadF32(const uint8_t* p) {
    const uint32_t bits = ReadU32(p);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// The ambient zone of the camera's 512-unit cell; -1 off the grid (no zone).
int32_t CameraZone() {
    const Vec3& p = Camera.position;
    // Written as a negated conjunction so that a NaN coordinate also counts as off the grid.
    if (!(p.x >= 0.0f && p.z >= 0.0f && p.x < kZoneGridSize && p.z < kZoneGridSize)) return -1;
    return SoundZoneAt(p.x, p.z);
}

void PlayRandomSounds(int32_t zone, const AmbientParams& a) {
    for (int32_t i = 0; i < a.randomCount; ++i) {
        const AmbientRandomSound& r = a.random[i];
        // A period that is not a positive number of seconds would restart the timer at 0 and
        // play the sound on every tick, filling every voice of the driver: such a sound is off.
        if (!(r.period > 0.0f) || !std::isfinite(r.period)) continue;
        float& timer = Listener.randomTimers[zone][i];
        // A timer of 0 has not started. It is seeded with a third of the period plus a random
        // offset drawn from the period.
        if (timer == 0.0f) timer = RandomFloatSigned(r.period) + r.period / 3.0f;
        timer -= FrameTime.dt;
        // The timer is rearmed before the sample lookup, so a sound whose sample is missing still
        // waits a whole new period.
        if (timer > 0.0f) continue;
        timer = (RandomFloatSigned(0.5f) + 0.75f) * r.period;
        const Sample* sample = MapRandomSound(r.sound);
        if (!sample) continue;
        const float length = Length(r.position);
        // The length of the position picks how it is read. For example, (3, 2, 5) has a length of
        // about 6.2, so it is a map cell and plays at x 3*512+256 = 1792, y 128, z 2816. Placed
        // sounds pass the sound number plus kRandomKeyBase as their key, and the sound around the
        // camera passes 0.
        if (length > 1024.0f) {
            PlayVoice3D(sample, r.position.x, r.position.y, r.position.z, r.volume, r.sound + kRandomKeyBase, 0, 0, 0, 0);
        } else if (length > 1.0f) {
            PlayVoice3D(sample, r.position.x * 512.0f + 256.0f, r.position.y * 64.0f, r.position.z * 512.0f + 256.0f,
                        r.volume, r.sound + kRandomKeyBase, 0, 0, 0, 0);
        } else {
            // The point is offset from the camera by RandomIntSigned draws of 4096 across and 256
            // up.
            const float x = Camera.position.x + float(RandomIntSigned(4096));
            const float y = Camera.position.y + float(RandomIntSigned(256));
            const float z = Camera.position.z + float(RandomIntSigned(4096));
            PlayVoice3D(sample, x, y, z, r.volume, 0, 0, 0, 0, 0);
        }
    }
}

// The drivers take volumes 0..255; a file's word beyond that range plays at the nearest end.
int32_t VolumeFrom(uint32_t word) {
    // The word is cast to signed first, so 0xFFFFFFFF becomes -1 and plays at 0, not 255; 300
    // plays at 255.
    const int32_t v = int32_t(word);
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

// The sector's own non-zero environment, else that of its ambient if it is loaded, else the
// fallback; an invalid sector also gives the fallback.
int32_t SectorEnvironment(int32_t sector, int32_t fallback) {
    if (sector < 0 || sector >= SectorCount) return fallback;
    if (Sectors[sector].soundEnvironment != 0) return int32_t(Sectors[sector].soundEnvironment);
    const int32_t ambient = Sectors[sector].ambientIndex;
    if (ambient >= 0 && ambient < LoadedAmbientCount()) return Ambients[ambient].environment;
    return fallback;
}

} // namespace

AmbientParams ReadAmbientParams(const Ambient& ambient) {
    const uint8_t* p = ambient.params;
    AmbientParams a;
    a.music = (ReadU32(p) & kAmbientMusic) != 0;
    a.volume = VolumeFrom(ReadU32(p + 4));
    const uint32_t count = ReadU32(p + 8);
    // The count is unsigned, so a huge word clamps to 8 as well.
    a.randomCount = int32_t(count < kAmbientRandomSounds ? count : kAmbientRandomSounds);
    for (int32_t i = 0; i < a.randomCount; ++i) {
        // Each record is 24 bytes from offset 12; random sound 2, for example, starts at byte 60.
        const uint8_t* r = p + 12 + i * 24;
        a.random[i].sound = int32_t(ReadU32(r));
        a.random[i].period = ReadF32(r + 4);
        a.random[i].position = Vec3{ReadF32(r + 8), ReadF32(r + 12), ReadF32(r + 16)};
        a.random[i].volume = VolumeFrom(ReadU32(r + 20));
    }
    return a;
}

void UpdateListener() {
    if (FrameTime.frameCounter < kFirstListenerFrame) return;
    int32_t zone = CameraZone();
    // This returns before the override is read, so a pending override waits until the camera
    // leaves the water, and no random sounds play meanwhile.
    if (Camera.underWater) {
        const Sample& s = CommonResources.underwaterSample;
        AudioSetAmbient(s.size, s.data, kUnderWaterVolume);
        AudioSetEnvironment(kUnderWaterEnvironment, kUnderWaterEnvironment, 0.0f);
        return;
    }
    const int32_t sector = CameraLocation.sector;
    const bool outdoors = sector < 0 || sector >= SectorCount;
    if (outdoors) {
        // Shifting by 9 gives the 512-unit cell and dividing by 8 gives the terrain patch: x 10000
        // is cell 19 and patch 2.
        const int32_t column = (TruncToInt(Camera.position.x) >> 9) / kTerrainPatchCells;
        const int32_t row = (TruncToInt(Camera.position.z) >> 9) / kTerrainPatchCells;
        int32_t within20 = 0, within40 = 0;
        TerrainPatchRoughness(column, row, within20, within40);
        // In floats: a camera far off the grid has patch numbers whose product no int holds.
        AudioSetExtData(kExtDataTerrain, float(within20), float(within40), float(column) * float(row));
    } else if (Sectors[sector].ambientIndex != -1) {
        // Indoors, a sector without an ambient (-1) keeps the grid zone found above.
        zone = Sectors[sector].ambientIndex;
    }
    // -1 is "none": record 0 is an ambient a script may force like any other.
    if (ListenerAmbientOverride != -1) {
        zone = ListenerAmbientOverride;
        ListenerAmbientOverride = -1;
    }
    // The zone is also checked against kMaxAmbients because Listener.randomTimers has only that
    // many rows.
    if (zone < 0 || zone >= LoadedAmbientCount() || zone >= kMaxAmbients) {
        AudioSetAmbient(0, nullptr, 0);  // no ambient; the environment stays as it is
        return;
    }
    const Ambient& ambient = Ambients[zone];
    const AmbientParams a = ReadAmbientParams(ambient);
    // A music ambient silences the ambient loop. The music changes only when it is not locked and
    // the sample is compressed.
    if (a.music) {
        AudioSetAmbient(0, nullptr, 0);
        if (!Listener.musicLocked && ambient.sample.compressed)
            AudioSetMusic(static_cast<const SoundFileImage*>(ambient.sample.data), a.volume);
    } else {
        AudioSetAmbient(ambient.sample.size, ambient.sample.data, a.volume);
    }
    if (outdoors) {
        AudioSetEnvironment(ambient.environment, ambient.environment, 0.0f);
    } else if (SceneOpening().sector < 0) {
        // A closed sector sounds as its own environment says, 0 included: the fallbacks are for
        // a sector that opens onto another place.
        const int32_t e = int32_t(Sectors[sector].soundEnvironment);
        AudioSetEnvironment(e, e, 1.0f);
    } else {
        const SceneOpeningRecord opening = SceneOpening();
        // The mix is (distance - 128) / 640. At a distance of 448 it is 0.5, at 768 it is 1 and at
        // 1408 it is 2; nearer than 128 it stays 0.
        float mix = (std::sqrt(opening.squaredDistance) - 128.0f) * 0.0015625f;
        if (mix < 0.0f) mix = 0.0f;
        // Only within 1408 units is the camera-space direction to the opening sent; farther away a
        // zero vector is sent.
        if (mix < 2.0f) {
            Vec3 d;
            transformtocamera(d, Normalised(Sub(opening.centre, Camera.position)));
            AudioSetExtData(kExtDataOpening, d.x, d.y, d.z);
        } else {
            AudioSetExtData(kExtDataOpening, 0.0f, 0.0f, 0.0f);
        }
        const int32_t e1 = Sectors[sector].soundEnvironment != 0 ? int32_t(Sectors[sector].soundEnvironment)
                                                                 : ambient.environment;
        const int32_t e2 = SectorEnvironment(opening.sector, ambient.environment);
        // Beyond 768 units (mix above 1) both environment slots get the sector's own environment.
        // Nearer, the opening's environment is passed with the mix.
        if (mix > 1.0f) AudioSetEnvironment(e1, e1, 1.0f);
        else AudioSetEnvironment(e1, e2, mix);
    }
    // Reached only with a zone already checked in range, which is what the timer row index needs.
    PlayRandomSounds(zone, a);
}
