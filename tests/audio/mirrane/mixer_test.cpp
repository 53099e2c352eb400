#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "audio/driver.h"
#include "audio/mirrane/mixer.h"

namespace {

// PCM whose sample i is `value(i)`, held in a buffer of exactly its size so that the
// sanitizers catch any read past it.
template <typename Fn>
std::vector<int16_t> Pcm(size_t count, Fn value) {
    std::vector<int16_t> pcm(count);
    for (size_t i = 0; i < count; ++i) pcm[i] = int16_t(value(i));
    return pcm;
}

Sample SampleOf(std::vector<int16_t>& pcm, uint32_t rate, int32_t loopStart = 0, int32_t loopEnd = -1) {
    Sample s;
    s.size = uint32_t(pcm.size() * 2);
    s.loopStart = loopStart;
    s.loopEnd = loopEnd < 0 ? int32_t(s.size) : loopEnd;
    s.playLength = s.loopEnd - s.loopStart;
    s.data = pcm.data();
    s.sampleRate = rate;
    return s;
}

struct Block {
    std::vector<int16_t> frames = std::vector<int16_t>(kMixBlockFrames * 2, 0);
    int16_t Left(int frame) const { return frames[size_t(frame) * 2]; }
    int16_t Right(int frame) const { return frames[size_t(frame) * 2 + 1]; }
};

Block Mix(Mixer& mixer) {
    Block block;
    MixBlock(mixer, block.frames.data());
    return block;
}

// floor(s * g / 65536), the mixer's constant-gain add.
int32_t Add(int32_t s, int32_t gain) { return int32_t((int64_t(s) * gain) >> 16); }

constexpr int32_t kCentre = 45900;  // a non-positional voice at volume 255

TEST(MirraneGains, PositionDistanceAndSide) {
    MixerListener listener;
    SetMixerListener(listener, 100.9f, 0.0f, 0.0f, 0.0f, 10240.0f);  // x truncates to 100
    struct Case {
        const char* what;
        int32_t x, y, z;
        float max;
        int32_t left, right;
    };
    const Case cases[] = {
        {"x 0 is not positional", 0, 5000, -7000, 10240, kCentre, kCentre},
        {"at the listener", 100, 0, 0, 10240, 35700, 35700},
        {"inside min distance", 100, 300, 0, 10240, 35700, 35700},
        {"straight ahead", 100, 0, 1024, 10240, 17850, 17850},
        {"90 degrees right", 1124, 0, 0, 10240, 2550, 25500},
        {"90 degrees left", -924, 0, 0, 10240, 25500, 2550},
        {"half way through the edge fade", 100, 0, 10240 - 128, 10240, 903, 903},
        {"at max distance", 100, 0, 10240, 10240, 0, 0},
        {"beyond max distance", 100, 0, 50000, 10240, 0, 0},
    };
    for (const Case& c : cases) {
        auto [left, right] = VoiceGains(listener, 255, c.x, c.y, c.z, 512.0f, c.max);
        EXPECT_NEAR(left, c.left, 2) << c.what;
        EXPECT_NEAR(right, c.right, 2) << c.what;
    }
    // A quarter turn of the listener brings +z to its right side.
    SetMixerListener(listener, 0.0f, 0.0f, 0.0f, 1.5707964f, 10240.0f);
    auto [left, right] = VoiceGains(listener, 255, 1, 0, 1024, 512.0f, 10240.0f);
    EXPECT_NEAR(left, 2550, 20);
    EXPECT_NEAR(right, 25500, 20);
}

TEST(MirraneMixing, AddsSaturateAndFloor) {
    EXPECT_EQ(SaturatingAdd(32000, 767), 32767);
    EXPECT_EQ(SaturatingAdd(32000, 768), 32767);
    EXPECT_EQ(SaturatingAdd(32000, 20000), 32767);
    EXPECT_EQ(SaturatingAdd(-32000, -768), -32768);
    EXPECT_EQ(SaturatingAdd(-32000, -769), -32767);  // not -32768
    EXPECT_EQ(SaturatingAdd(-5, 3), -2);

    std::vector<int16_t> source = {-1, 1000, 32767, -32768};
    std::vector<int16_t> frames(8, 0);
    MixMonoConstant(frames.data(), 1, reinterpret_cast<const uint8_t*>(source.data()), 4, 65536, 32768);
    EXPECT_EQ(frames, (std::vector<int16_t>{-1, -1, 1000, 500, 32767, 16383, -32768, -16384}));
    // Mixed a second time onto itself the loud frames clip.
    MixMonoConstant(frames.data(), 1, reinterpret_cast<const uint8_t*>(source.data()), 4, 65536, 32768);
    EXPECT_EQ(frames, (std::vector<int16_t>{-2, -2, 2000, 1000, 32767, 32766, -32767, -32768}));
}

TEST(MirraneMixing, RampReachesTheNewGainOnTheLastSample) {
    std::vector<int16_t> source(4, 16384);
    std::vector<int16_t> frames(16, 0);
    // Onto every other frame, as for a half-rate voice; the right side ramps down.
    MixMonoRamp(frames.data(), 2, reinterpret_cast<const uint8_t*>(source.data()), 4, 0, 65536, 65536, 0);
    const int16_t left[] = {4096, 8192, 12288, 16384}, right[] = {12288, 8192, 4096, 0};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(frames[size_t(i) * 4], left[i]) << i;
        EXPECT_EQ(frames[size_t(i) * 4 + 1], right[i]) << i;
        EXPECT_EQ(frames[size_t(i) * 4 + 2], 0) << i;
    }
}

// The mixing loops against the arithmetic written out with 64-bit gains, one add at a time:
// random sounds, frames and gains, lengths around the widths the loops work in, and frames
// near both limits so that every kind of clipping happens.
TEST(MirraneMixing, TheFastLoopsMatchTheReferenceArithmetic) {
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    auto reference = [](std::vector<int16_t>& frames, int stride, const std::vector<int16_t>& source, int32_t n,
                        int32_t p0, int32_t p1, int32_t q0, int32_t q1, bool ramp) {
        const int64_t step0 = ramp ? (int64_t(q0 - p0) * 32768) / n : 0, step1 = ramp ? (int64_t(q1 - p1) * 32768) / n : 0;
        int64_t g0 = int64_t(ramp ? p0 : q0) * 32768, g1 = int64_t(ramp ? p1 : q1) * 32768;
        for (int32_t i = 0; i < n; ++i) {
            g0 += step0;
            g1 += step1;
            const size_t f = size_t(i) * stride * 2;
            frames[f] = SaturatingAdd(frames[f], int32_t((source[size_t(i)] * g0) >> 31));
            frames[f + 1] = SaturatingAdd(frames[f + 1], int32_t((source[size_t(i)] * g1) >> 31));
        }
    };
    const int32_t lengths[] = {1, 7, 8, 9, 15, 16, 17, 33, 1024, 2048};
    for (int round = 0; round < 40; ++round) {
        for (int32_t n : lengths) {
            for (int stride : {1, 2}) {
                std::vector<int16_t> source(size_t(n) + 1);
                for (int16_t& v : source) v = int16_t(next());
                std::vector<int16_t> frames(size_t(n) * stride * 2);
                for (int16_t& v : frames) v = round % 3 == 0 ? int16_t(next()) : int16_t(round % 2 ? 32000 : -32000);
                const int32_t p0 = int32_t(next() % 65536), p1 = int32_t(next() % 65536);
                const int32_t q0 = round % 5 == 0 ? 65535 : int32_t(next() % 65536), q1 = int32_t(next() % 65536);
                // Odd byte offsets as well: loop points may be odd.
                std::vector<uint8_t> bytes(source.size() * 2 + 1);
                const size_t offset = size_t(round % 2);
                std::memcpy(bytes.data() + offset, source.data(), source.size() * 2);
                for (bool ramp : {true, false}) {
                    std::vector<int16_t> want = frames, got = frames;
                    reference(want, stride, source, n, p0, p1, q0, q1, ramp);
                    if (ramp)
                        MixMonoRamp(got.data(), stride, bytes.data() + offset, n, p0, p1, q0, q1);
                    else
                        MixMonoConstant(got.data(), stride, bytes.data() + offset, n, q0, q1);
                    ASSERT_EQ(got, want) << "n " << n << " stride " << stride << " ramp " << ramp << " round " << round;
                }
            }
        }
    }
}

TEST(MirraneVoices, DamagedSamplesAreRefused) {
    std::vector<int16_t> pcm(1000, 1);
    struct Case {
        const char* what;
        Sample sample;
    };
    Sample good = SampleOf(pcm, 22050);
    Case cases[] = {{"no data", good}, {"zero length", good}, {"loop end past the data", good},
                    {"loop start at the loop end", good}, {"loop end 0", good}, {"negative loop start", good},
                    {"compressed (a music image)", good}};
    cases[0].sample.data = nullptr;
    cases[1].sample.size = 0;
    cases[2].sample.loopStart = 2;
    cases[2].sample.loopEnd = 2002;
    cases[3].sample.loopStart = 600;
    cases[3].sample.loopEnd = 600;
    cases[4].sample.loopEnd = 0;
    cases[5].sample.loopStart = -4;
    cases[6].sample.compressed = 1;
    Mixer mixer;
    for (const Case& c : cases)
        EXPECT_EQ(AddMixerVoice(mixer, c.sample, 0, 0, 0, 255, 0, 0, 0), AddVoiceResult::Refused) << c.what;
    EXPECT_EQ(ActiveMixerVoices(mixer), 0);
    EXPECT_EQ(AddMixerVoice(mixer, good, 0, 0, 0, 255, 0, 0, 0), AddVoiceResult::Started);
    EXPECT_EQ(mixer.voices[0].minDistance, 512.0f);
    EXPECT_EQ(mixer.voices[0].maxDistance, kDefaultHearingDistance);
}

TEST(MirraneVoices, AFullMixerReplacesTheQuietestOnlyForKeys100To110) {
    std::vector<int16_t> pcm(20000, 100);
    Sample sample = SampleOf(pcm, 44100);
    Mixer mixer;
    for (int i = 0; i < kMaxMixVoices; ++i) {
        const float z = i == 7 ? 9000.0f : 1000.0f + float(i);  // voice 7 is the farthest
        ASSERT_EQ(AddMixerVoice(mixer, sample, 1, 0, z, 200, 1, 0, 0), AddVoiceResult::Started);
    }
    EXPECT_EQ(FindQuietestVoice(mixer), 7);
    EXPECT_EQ(AddMixerVoice(mixer, sample, 5, 0, 0, 255, 99, 0, 0), AddVoiceResult::Dropped);
    EXPECT_EQ(AddMixerVoice(mixer, sample, 5, 0, 0, 255, 105, 0, 0), AddVoiceResult::Started);
    EXPECT_EQ(mixer.voices[7].key, 105);
    EXPECT_EQ(mixer.voices[7].x, 5);
    EXPECT_EQ(ActiveMixerVoices(mixer), kMaxMixVoices);
    // Two equally quiet voices: the lower index goes.
    mixer.voices[3].z = mixer.voices[7].z = 20000;
    EXPECT_EQ(FindQuietestVoice(mixer), 3);
}

TEST(MirraneVoices, ALoopingVoiceIsRefreshedByKeyAndStoppedByKey) {
    std::vector<int16_t> pcm(40000, 100);
    Sample sample = SampleOf(pcm, 44100, 2, 80000);
    Mixer mixer;
    ASSERT_EQ(AddMixerVoice(mixer, sample, 10, 20, 30, 200, 42, 0, 0), AddVoiceResult::Started);
    EXPECT_EQ(AddMixerVoice(mixer, sample, 11.7f, 21, 31, 90, 42, 0, 0), AddVoiceResult::Refreshed);
    MixerVoice& voice = mixer.voices[0];
    EXPECT_EQ(voice.x, 11);
    EXPECT_EQ(voice.volume, 200);  // kept
    EXPECT_EQ(voice.loopContinue, 0);
    voice.position = 80000 - 12288 + 2;  // close to the loop end
    AddMixerVoice(mixer, sample, 11, 21, 31, 90, 42, 0, 0);
    EXPECT_EQ(voice.loopContinue, 1);
    StopMixerVoice(mixer, sample, 41);
    EXPECT_EQ(voice.active, 1);
    StopMixerVoice(mixer, sample, 42);
    EXPECT_EQ(voice.active, 0);
}

TEST(MirraneBlocks, AHalfRateVoiceWrapsOntoEvenFramesAndIsInterpolated) {
    // Sample i has value 10 * i; the loop starts at sample 100.
    std::vector<int16_t> pcm = Pcm(2000, [](size_t i) { return 10 * int(i); });
    Sample sample = SampleOf(pcm, 22050, 200, 4000);
    Mixer mixer;
    AddMixerVoice(mixer, sample, 0, 0, 0, 255, 7, 0, 0);
    MixerVoice& voice = mixer.voices[0];
    voice.position = 4000 - 600;  // 300 samples before the loop end
    voice.loopContinue = 1;
    const Block block = Mix(mixer);
    // Samples 1700..1999 on frames 0..598, then 724 samples from the loop start.
    EXPECT_EQ(block.Left(0), Add(17000, kCentre));
    EXPECT_EQ(block.Left(598), Add(19990, kCentre));
    EXPECT_EQ(block.Right(600), Add(1000, kCentre));
    EXPECT_EQ(block.Left(2046), Add(10 * (100 + 723), kCentre));
    EXPECT_EQ(block.Left(1), (block.Left(0) + block.Left(2)) / 2);
    EXPECT_EQ(block.Left(599), (block.Left(598) + block.Left(600)) / 2);
    EXPECT_EQ(block.Left(2047), block.Left(2046) / 2);
    EXPECT_EQ(voice.position, 200 + 724 * 2);
    EXPECT_EQ(voice.loopContinue, 0);
    EXPECT_EQ(voice.active, 1);
}

// The driver hands MixBlock the buffer of the block before: every frame is written, with or
// without half-rate voices, and with none at all the block is silence.
TEST(MirraneBlocks, ABlockOverwritesWhatTheBufferHeld) {
    std::vector<int16_t> pcm = Pcm(6000, [](size_t i) { return int(i % 200) * 50 - 5000; });
    const uint32_t rates[] = {0, 22050, 44100};
    for (uint32_t rate : rates) {
        SCOPED_TRACE(rate);
        Sample sample = SampleOf(pcm, rate == 0 ? 44100 : rate);
        Mixer clean, dirty;
        if (rate != 0) {
            AddMixerVoice(clean, sample, 300, 0, 200, 255, 0, 0, 0);
            AddMixerVoice(dirty, sample, 300, 0, 200, 255, 0, 0, 0);
        }
        const Block want = Mix(clean);
        Block got;
        std::fill(got.frames.begin(), got.frames.end(), int16_t(12345));
        MixBlock(dirty, got.frames.data());
        EXPECT_EQ(got.frames, want.frames);
        if (rate == 0) {
            EXPECT_EQ(std::count(want.frames.begin(), want.frames.end(), 0), kMixBlockFrames * 2);
        }
    }
}

TEST(MirraneBlocks, AVoiceNotRefreshedPlaysItsTailAndEnds) {
    std::vector<int16_t> pcm(1500, 1000);
    Sample sample = SampleOf(pcm, 44100, 1000, 2000);
    Mixer mixer;
    AddMixerVoice(mixer, sample, 0, 0, 0, 255, 9, 0, 0);
    const Block block = Mix(mixer);
    EXPECT_EQ(block.Left(1499), Add(1000, kCentre));  // through the loop end to the data end
    EXPECT_EQ(block.Left(1500), 0);
    EXPECT_EQ(mixer.voices[0].active, 0);
    EXPECT_EQ(mixer.voices[0].key, 0);
}

TEST(MirraneBlocks, ShortLoopsAndEndingVoicesStayInsideTheirData) {
    // A loop of 3 samples (the odd byte of its end left out) repeats across the whole block.
    std::vector<int16_t> shortLoop = {500, 1000, 2000, 3000, 99};
    Sample looping = SampleOf(shortLoop, 44100, 2, 9);
    // An odd length that ends inside the first block.
    std::vector<int16_t> ending(101, 800);
    Sample once = SampleOf(ending, 44100);
    once.size = 201;
    once.loopEnd = 201;
    Mixer mixer;
    AddMixerVoice(mixer, looping, 0, 0, 0, 255, 3, 0, 0);
    AddMixerVoice(mixer, once, 0, 0, 0, 255, 0, 0, 0);
    mixer.voices[0].loopContinue = 1;
    const Block block = Mix(mixer);
    EXPECT_EQ(mixer.voices[0].active, 1);
    EXPECT_EQ(mixer.voices[1].active, 0);
    EXPECT_EQ(block.Left(0), SaturatingAdd(int16_t(Add(500, kCentre)), Add(800, kCentre)));
    auto loopValue = [](int frame) { return 1000 * (1 + (frame - 1) % 3); };
    EXPECT_EQ(block.Left(5), Add(loopValue(5), kCentre) + Add(800, kCentre));
    EXPECT_EQ(block.Left(99), Add(loopValue(99), kCentre) + Add(800, kCentre));
    EXPECT_EQ(block.Left(100), Add(loopValue(100), kCentre));  // the ended voice gave 100 samples
    EXPECT_EQ(block.Left(2047), Add(loopValue(2047), kCentre));
    // Without a new request the loop ends at its next end.
    Mix(mixer);
    EXPECT_EQ(mixer.voices[0].active, 0);
}

TEST(MirraneBlocks, OtherRatesAndSilentVoicesStillBehave) {
    std::vector<int16_t> pcm(8192, 3000);
    Sample odd = SampleOf(pcm, 32000);
    Sample far = SampleOf(pcm, 44100);
    Mixer mixer;
    AddMixerVoice(mixer, odd, 0, 0, 0, 255, 0, 0, 0);
    AddMixerVoice(mixer, far, 1, 0, 50000, 255, 0, 0, 0);  // beyond its max distance
    for (int i = 0; i < 3; ++i) {
        const Block block = Mix(mixer);
        for (int f = 0; f < kMixBlockFrames; f += 97) ASSERT_EQ(block.Left(f) | block.Right(f), 0) << f;
    }
    EXPECT_EQ(mixer.voices[0].position, 0);  // never mixed, still active
    EXPECT_EQ(mixer.voices[0].active, 1);
    // The silent voice advanced and ended on time: 16384 bytes are four blocks.
    EXPECT_EQ(mixer.voices[1].active, 1);
    Mix(mixer);
    EXPECT_EQ(mixer.voices[1].active, 0);
}

} // namespace
