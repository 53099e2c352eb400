#include "audio/mirrane/mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <immintrin.h>

namespace {

// Gains sum below this to count as a candidate for replacement.
constexpr int32_t kQuietBound = 128000;
// Inside this distance before the max distance the gain fades to nothing.
constexpr float kEdgeFade = 256.0f;

[[gnu::always_inline]] inline int32_t ReadSample(const uint8_t* source, int32_t index) {
    int16_t s;
    std::memcpy(&s, source + size_t(index) * 2, sizeof s);  // loop points may be odd
    return s;
}

// floor(s * g / 65536) for a gain held in plain units.
int32_t Scaled(int32_t s, int64_t gain) { return int32_t((int64_t(s) * gain) >> 16); }

int32_t Truncated(float v) {
    if (!std::isfinite(v)) return 0;
    if (v >= 2147483647.0f) return 2147483647;
    if (v <= -2147483648.0f) return int32_t(-2147483647 - 1);
    return int32_t(v);
}

// Mixes the voice's n samples from its position; ramped from the previous gains when they
// differ, else constant.
void MixRun(const MixerVoice& voice, int16_t* frames, int stride, int32_t n, int32_t left, int32_t right) {
    if (n <= 0 || (left == 0 && right == 0)) return;
    const uint8_t* source = voice.data + voice.position;
    if (left == voice.previousLeft && right == voice.previousRight)
        MixMonoConstant(frames, stride, source, n, left, right);
    else
        MixMonoRamp(frames, stride, source, n, voice.previousLeft, voice.previousRight, left, right);
}

// Advances one voice of the given rate by a block. `samplesPerBlock` is 1024 at 22050 Hz
// (onto every other frame) and 2048 at 44100 Hz.
void MixVoice(const MixerListener& listener, MixerVoice& voice, int16_t* frames, int stride, int32_t samplesPerBlock) {
    const int32_t blockBytes = samplesPerBlock * 2;
    auto [left, right] =
        VoiceGains(listener, voice.volume, voice.x, voice.y, voice.z, voice.minDistance, voice.maxDistance);
    if (voice.previousLeft == -1) {
        voice.previousLeft = left;
        voice.previousRight = right;
    }
    const bool reachesEnd = int64_t(voice.position) + blockBytes > voice.loopEnd;
    if (reachesEnd && !voice.loopContinue) {
        // Not refreshed in time: play through the loop end to the end of the data, and
        // from now on neither a refresh nor a stop by key finds this voice.
        voice.loopEnd = voice.byteSize;
        voice.key = 0;
    }
    int32_t n = samplesPerBlock;
    if (int64_t(voice.position) + blockBytes > voice.loopEnd) n = (voice.loopEnd - voice.position) / 2;
    MixRun(voice, frames, stride, n, left, right);
    voice.previousLeft = left;
    voice.previousRight = right;

    voice.position += n * 2;
    if (n == samplesPerBlock && voice.position < voice.loopEnd) return;
    if (!voice.loopContinue || voice.loopStart <= 0) {
        voice.active = 0;  // the sound ended within this block
        return;
    }
    // A real wrap: the rest of the block comes from the loop start, wrapping again at the
    // loop end while the block lasts (a loop shorter than a block).
    voice.loopContinue = 0;
    voice.position = voice.loopStart;
    int32_t done = n;
    while (done < samplesPerBlock) {
        const int32_t run = std::min(samplesPerBlock - done, (voice.loopEnd - voice.position) / 2);
        if (run <= 0) {
            voice.active = 0;  // a loop too short to hold one sample
            return;
        }
        if (left != 0 || right != 0)
            MixMonoConstant(frames + size_t(done) * stride * 2, stride, voice.data + voice.position, run, left, right);
        done += run;
        voice.position += run * 2;
        if ((voice.loopEnd - voice.position) / 2 == 0) voice.position = voice.loopStart;
    }
}

bool DamagedLoop(const Sample& sample) {
    if (sample.loopEnd <= 0 || uint32_t(sample.loopEnd) > sample.size) return true;
    if (sample.loopStart == 0) return false;
    return sample.loopStart < 0 || sample.loopStart >= sample.loopEnd;
}

} // namespace


namespace {

// The hot loops. Each output value is the 16-bit frame plus the scaled sample, clipped as
// SaturatingAdd does, written without branches so that the compiler vectorises them; the
// gains are held so that every product fits in 32 bits.
[[gnu::always_inline]] inline int16_t Clipped(int32_t sum) {
    const int32_t high = sum < 32767 ? sum : 32767;
    return int16_t(high < -32768 ? -32767 : high);
}

// Gains 0..65535: s * g stays within 32 bits for 16-bit samples.
template <int Stride>
[[gnu::always_inline]] inline void MixConstantLoop(int16_t* frames, const uint8_t* source, int32_t n, int32_t left, int32_t right) {
    for (int32_t i = 0; i < n; ++i) {
        const int32_t s = ReadSample(source, i);
        int16_t* frame = frames + size_t(i) * Stride * 2;
        frame[0] = Clipped(frame[0] + ((s * left) >> 16));
        frame[1] = Clipped(frame[1] + ((s * right) >> 16));
    }
}

// The ramped gain G (1/32768 units, at most 65535 * 32768 < 2^31) split as h * 32768 + l;
// floor(s * G / 2^31) = floor((s * h + floor(s * l / 32768)) / 65536) exactly, and both
// products stay within 32 bits.
[[gnu::always_inline]] inline int32_t RampScaled(int32_t s, int32_t gain) { return (s * (gain >> 15) + ((s * (gain & 32767)) >> 15)) >> 16; }

template <int Stride>
[[gnu::always_inline]] inline void MixRampLoop(int16_t* frames, const uint8_t* source, int32_t n, int32_t gainLeft, int32_t gainRight,
                 int32_t stepLeft, int32_t stepRight) {
    for (int32_t i = 0; i < n; ++i) {
        const int32_t s = ReadSample(source, i);
        const int32_t gl = gainLeft + stepLeft * (i + 1), gr = gainRight + stepRight * (i + 1);
        int16_t* frame = frames + size_t(i) * Stride * 2;
        frame[0] = Clipped(frame[0] + RampScaled(s, gl));
        frame[1] = Clipped(frame[1] + RampScaled(s, gr));
    }
}

// Left and right gains after a, b, c and d steps, interleaved.
[[gnu::target("avx2")]] __m256i RampGains(int32_t left, int32_t right, int32_t stepLeft, int32_t stepRight, int a,
                                          int b, int c, int d) {
    return _mm256_setr_epi32(left + stepLeft * a, right + stepRight * a, left + stepLeft * b, right + stepRight * b,
                             left + stepLeft * c, right + stepRight * c, left + stepLeft * d, right + stepRight * d);
}

// RampScaled lane by lane, for samples doubled (2s, 2s per left/right pair) and gains
// interleaved left/right: floor(s * G / 2^31) is the high half of the 64-bit 2s * G, and
// the widening multiply needs one instruction for four lanes where two 32-bit ones need two.
[[gnu::target("avx2")]] __m256i RampScaledWide(__m256i doubled, __m256i g) {
    const __m256i left = _mm256_mul_epi32(doubled, g);
    const __m256i right = _mm256_mul_epi32(doubled, _mm256_srli_epi64(g, 32));
    return _mm256_blend_epi32(_mm256_srli_epi64(left, 32), right, 0xAA);
}

// The ramp eight samples at a time, both channels in one pass over the interleaved frames:
// the same integer steps as RampScaled and Clipped, lane by lane.
[[gnu::target("avx2")]] void MixRamp1Wide(int16_t* frames, const uint8_t* source, int32_t n, int32_t gainLeft,
                                          int32_t gainRight, int32_t stepLeft, int32_t stepRight) {
    const int32_t blocks = n / 8;
    if (blocks == 0) {
        MixRampLoop<1>(frames, source, n, gainLeft, gainRight, stepLeft, stepRight);
        return;
    }
    // Gains of samples 1, 2, 5, 6 (low) and 3, 4, 7, 8 (high), in the order that the
    // unpacking of the samples and the packing of the results give.
    __m256i low = RampGains(gainLeft, gainRight, stepLeft, stepRight, 1, 2, 5, 6);
    __m256i high = RampGains(gainLeft, gainRight, stepLeft, stepRight, 3, 4, 7, 8);
    const __m256i advance = _mm256_setr_epi32(stepLeft * 8, stepRight * 8, stepLeft * 8, stepRight * 8, stepLeft * 8,
                                              stepRight * 8, stepLeft * 8, stepRight * 8);
    const __m256i lowest = _mm256_set1_epi16(-32768);
    for (int32_t b = 0; b < blocks; ++b) {
        const __m256i s = _mm256_slli_epi32(
            _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(source + b * 16))), 1);
        const __m256i r = _mm256_packs_epi32(RampScaledWide(_mm256_unpacklo_epi32(s, s), low),
                                             RampScaledWide(_mm256_unpackhi_epi32(s, s), high));
        __m256i* out = reinterpret_cast<__m256i*>(frames + b * 16);
        const __m256i frame = _mm256_loadu_si256(out);
        const __m256i saturated = _mm256_adds_epi16(frame, r);
        // Sums below -32768 saturate to it; they become -32767, an exact -32768 stays.
        const __m256i under = _mm256_andnot_si256(_mm256_cmpeq_epi16(_mm256_add_epi16(frame, r), lowest),
                                                  _mm256_cmpeq_epi16(saturated, lowest));
        _mm256_storeu_si256(out, _mm256_sub_epi16(saturated, under));
        low = _mm256_add_epi32(low, advance);
        high = _mm256_add_epi32(high, advance);
    }
    const int32_t done = blocks * 8;
    MixRampLoop<1>(frames + done * 2, source + done * 2, n - done, gainLeft + stepLeft * done,
                   gainRight + stepRight * done, stepLeft, stepRight);
}

void MixRamp1(int16_t* frames, const uint8_t* source, int32_t n, int32_t gainLeft, int32_t gainRight,
              int32_t stepLeft, int32_t stepRight) {
    static const bool wide = __builtin_cpu_supports("avx2");
    if (wide)
        MixRamp1Wide(frames, source, n, gainLeft, gainRight, stepLeft, stepRight);
    else
        MixRampLoop<1>(frames, source, n, gainLeft, gainRight, stepLeft, stepRight);
}

bool PlainGain(int32_t gain) { return gain >= 0 && gain <= 65535; }

// The half-rate block `half` (kMixBlockFrames / 2 stereo frames) spread over the whole
// block: even frames take it as it is, odd frames the average of their neighbours, rounded
// toward zero, the last one with the silence after the block.
void Widen(const int16_t* half, int16_t* frames) {
    constexpr int kHalfFrames = kMixBlockFrames / 2;
    for (int f = 0; f < kHalfFrames; ++f) {
        for (int c = 0; c < 2; ++c) {
            const int32_t before = half[f * 2 + c];
            const int32_t after = f + 1 < kHalfFrames ? half[(f + 1) * 2 + c] : 0;
            frames[f * 4 + c] = int16_t(before);
            frames[f * 4 + 2 + c] = int16_t((before + after) / 2);
        }
    }
}

} // namespace

void MixMonoConstant(int16_t* frames, int stride, const uint8_t* source, int32_t n, int32_t left, int32_t right) {
    if (!PlainGain(left) || !PlainGain(right)) {
        for (int32_t i = 0; i < n; ++i) {
            const int32_t s = ReadSample(source, i);
            int16_t* frame = frames + size_t(i) * stride * 2;
            frame[0] = SaturatingAdd(frame[0], Scaled(s, left));
            frame[1] = SaturatingAdd(frame[1], Scaled(s, right));
        }
    } else if (stride == 1) {
        // A ramp that does not move: floor(s * g * 32768 / 2^31) is floor(s * g / 65536).
        MixRamp1(frames, source, n, left * 32768, right * 32768, 0, 0);
    } else {
        MixConstantLoop<2>(frames, source, n, left, right);
    }
}

void MixMonoRamp(int16_t* frames, int stride, const uint8_t* source, int32_t n, int32_t previousLeft,
                 int32_t previousRight, int32_t left, int32_t right) {
    if (n <= 0) return;
    // Gains in 1/32768 units; each grows before its sample, so the last sample uses the new gain.
    const int64_t stepLeft = (int64_t(left - previousLeft) * 32768) / n;
    const int64_t stepRight = (int64_t(right - previousRight) * 32768) / n;
    if (PlainGain(previousLeft) && PlainGain(previousRight) && PlainGain(left) && PlainGain(right)) {
        // Every gain on the way lies between the two ends, so all of it fits in 32 bits.
        const int32_t gainLeft = previousLeft * 32768, gainRight = previousRight * 32768;
        if (stride == 1)
            MixRamp1(frames, source, n, gainLeft, gainRight, int32_t(stepLeft), int32_t(stepRight));
        else
            MixRampLoop<2>(frames, source, n, gainLeft, gainRight, int32_t(stepLeft), int32_t(stepRight));
        return;
    }
    int64_t gainLeft = int64_t(previousLeft) * 32768, gainRight = int64_t(previousRight) * 32768;
    for (int32_t i = 0; i < n; ++i) {
        gainLeft += stepLeft;
        gainRight += stepRight;
        const int64_t s = ReadSample(source, i);
        int16_t* frame = frames + size_t(i) * stride * 2;
        frame[0] = SaturatingAdd(frame[0], int32_t((s * gainLeft) >> 31));
        frame[1] = SaturatingAdd(frame[1], int32_t((s * gainRight) >> 31));
    }
}

void SetMixerListener(MixerListener& listener, float x, float y, float z, float yaw, float hearingDistance) {
    listener.x = Truncated(x);
    listener.y = Truncated(y);
    listener.z = Truncated(z);
    listener.yaw = yaw;
    listener.cosYaw = std::cos(yaw);
    listener.sinYaw = std::sin(yaw);
    listener.hearingDistance = hearingDistance;
}

void ClearMixerVoices(Mixer& mixer) {
    for (MixerVoice& voice : mixer.voices) voice = MixerVoice{};
}

int32_t ActiveMixerVoices(const Mixer& mixer) {
    int32_t count = 0;
    for (const MixerVoice& voice : mixer.voices) count += voice.active ? 1 : 0;
    return count;
}

std::pair<int32_t, int32_t> VoiceGains(const MixerListener& listener, int32_t volume, int32_t x, int32_t y,
                                       int32_t z, float minDistance, float maxDistance) {
    if (x == 0) return {volume * 180, volume * 180};
    const double dx = double(x) - listener.x, dy = double(y) - listener.y, dz = double(z) - listener.z;
    const double cosA = listener.cosYaw, sinA = listener.sinYaw;
    const double lateral = sinA * dz + cosA * dx;
    const double forward = std::fabs(cosA * dz - sinA * dx);
    double distance = std::sqrt(forward * forward + dy * dy + lateral * lateral);
    if (distance < minDistance) distance = minDistance;
    if (distance > maxDistance) distance = maxDistance;
    const double attenuation = -20.0 * std::log10((distance - minDistance) / minDistance + 1.0);
    double gain = attenuation > -10000.0 ? std::pow(10.0, attenuation * 0.05) : 0.0;
    const double fadeStart = double(maxDistance) - kEdgeFade;
    if (distance > fadeStart && distance < maxDistance)
        gain *= 1.0 - (distance - fadeStart) / (double(maxDistance) - fadeStart);
    if (distance >= maxDistance) gain = 0.0;
    if (!std::isfinite(gain) || gain < 0.0) gain = 0.0;  // distances the caller got wrong

    const double side = std::atan2(std::fabs(lateral), forward);
    const float strong = float(0.7 + 0.19098592 * side);
    const float weak = float(0.7 - 0.38197184 * side);
    const double base = gain * volume * 200.0;
    const int32_t strongGain = Truncated(float(base * strong));
    const int32_t weakGain = Truncated(float(base * weak));
    if (lateral > 0.0) return {weakGain, strongGain};
    return {strongGain, weakGain};
}

int FindQuietestVoice(const Mixer& mixer) {
    int quietest = 0;
    int64_t lowest = kQuietBound;
    for (int i = 0; i < kMaxMixVoices; ++i) {
        const MixerVoice& voice = mixer.voices[i];
        auto [left, right] =
            VoiceGains(mixer.listener, voice.volume, voice.x, voice.y, voice.z, voice.minDistance, voice.maxDistance);
        const int64_t sum = int64_t(left) + right;
        if (sum < lowest) {
            lowest = sum;
            quietest = i;
        }
    }
    return quietest;
}

AddVoiceResult AddMixerVoice(Mixer& mixer, const Sample& sample, float x, float y, float z, int32_t volume,
                             int32_t key, float minDistance, float maxDistance) {
    if (!sample.data || sample.compressed || sample.size == 0 || sample.size > uint32_t(INT32_MAX) || DamagedLoop(sample))
        return AddVoiceResult::Refused;
    const auto* data = static_cast<const uint8_t*>(sample.data);
    if (minDistance == 0.0f) minDistance = kDefaultMinDistance;
    if (maxDistance == 0.0f) maxDistance = mixer.listener.hearingDistance;

    const bool looping = sample.loopStart != 0;
    if (looping && key != 0) {
        for (MixerVoice& voice : mixer.voices) {
            if (!voice.active || voice.key != key || voice.data != data) continue;
            voice.x = Truncated(x);
            voice.y = Truncated(y);
            voice.z = Truncated(z);
            if (voice.position > voice.loopEnd - kLoopContinueWindow) voice.loopContinue = 1;
            return AddVoiceResult::Refreshed;
        }
    }

    MixerVoice* target = nullptr;
    for (MixerVoice& voice : mixer.voices) {
        if (!voice.active) {
            target = &voice;
            break;
        }
    }
    if (!target) {
        if (key < 100 || key > 110) return AddVoiceResult::Dropped;
        target = &mixer.voices[FindQuietestVoice(mixer)];
    }
    MixerVoice& voice = *target;
    voice = MixerVoice{};
    voice.byteSize = int32_t(sample.size);
    voice.loopStart = sample.loopStart;
    voice.loopEnd = sample.loopEnd;
    voice.data = data;
    voice.sampleRate = int32_t(sample.sampleRate);
    voice.compressed = int32_t(sample.compressed);
    voice.position = 0;
    voice.x = Truncated(x);
    voice.y = Truncated(y);
    voice.z = Truncated(z);
    voice.minDistance = minDistance;
    voice.maxDistance = maxDistance;
    voice.key = key;
    voice.volume = HeldVoiceVolume(volume);
    voice.loopContinue = 0;
    voice.previousLeft = voice.previousRight = -1;
    voice.active = 1;
    return AddVoiceResult::Started;
}

void StopMixerVoice(Mixer& mixer, const Sample& sample, int32_t key) {
    if (key == 0 || !sample.data) return;
    for (MixerVoice& voice : mixer.voices) {
        if (voice.active && voice.key == key && voice.data == sample.data) {
            voice.active = 0;
            return;
        }
    }
}

void MixBlock(Mixer& mixer, int16_t* frames) {
    bool halfRate = false;
    for (const MixerVoice& voice : mixer.voices) halfRate |= voice.active && voice.sampleRate == 22050;
    if (!halfRate) {
        std::memset(frames, 0, size_t(kMixBlockBytes));
    } else {
        // The half-rate voices go onto a block of their own, frame after frame, which then
        // lands on the even frames: the same sums as mixing onto every other frame, with the
        // fast loops. Each odd frame becomes the average of its neighbours, the last one of
        // the even frame before it and the silence after the block.
        alignas(32) int16_t half[kMixBlockFrames];
        std::memset(half, 0, sizeof half);
        for (MixerVoice& voice : mixer.voices)
            if (voice.active && voice.sampleRate == 22050)
                MixVoice(mixer.listener, voice, half, 1, kMixBlockFrames / 2);
        Widen(half, frames);
    }
    for (MixerVoice& voice : mixer.voices)
        if (voice.active && voice.sampleRate == 44100) MixVoice(mixer.listener, voice, frames, 1, kMixBlockFrames);
}
