/*
 * Checks ReverbPreset's numbered presets and their conversion to the platform's SoundReverb. The
 * first test pins every field of a few numbers that have sets of their own. It also shows that
 * other numbers, negative and out of range ones included, all give one shared default set. The
 * second walks five families, numbered base plus 1 to 9 for bases 100 to 500, whose members share
 * references, air absorption and flags but differ in decay time. The third passes presets through
 * ToSoundReverb and GainOfDb and checks gains, density and the HF-limit flag.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "audio/brisola/brisola_local.h"

namespace {

using brisola::ReverbPreset;
using brisola::ReverbProperties;

// Numbers 0, 3, 100, 110, 255, -101 and 601 all expect the same default row (environment 26, size
// 50.3). So neither a family's base number nor its tenth number holds a set of its own.
TEST(ReverbPreset, TellingSetsAndTheDefault) {
    struct Case {
        int32_t number;
        uint32_t environment;
        float size;
        int32_t room, reflections, reverb;
        float decay, hfReference;
        uint32_t flags;
    };
    for (const Case& c : {Case{1, 26, 7.2f, -1300, -2400, -1100, 6.26f, 5000, 0x20},
                          Case{2, 21, 1.7f, -1000, 429, 1023, 2.81f, 5000, 0x3F},
                          Case{105, 26, 1.9f, -1000, -2400, -500, 7.43f, 3762.6f, 0x20},
                          Case{209, 26, 8.3f, -1100, -2300, -1500, 2.13f, 5000, 0x1F},
                          Case{509, 26, 7.5f, -1700, -700, -2300, 1.79f, 4705, 0x3F},
                          // numbers without a set of their own
                          Case{0, 26, 50.3f, -1000, -800, 0, 8.45f, 2854.4f, 0x3F},
                          Case{3, 26, 50.3f, -1000, -800, 0, 8.45f, 2854.4f, 0x3F},
                          Case{100, 26, 50.3f, -1000, -800, 0, 8.45f, 2854.4f, 0x3F},
                          Case{110, 26, 50.3f, -1000, -800, 0, 8.45f, 2854.4f, 0x3F},
                          Case{255, 26, 50.3f, -1000, -800, 0, 8.45f, 2854.4f, 0x3F},
                          Case{-101, 26, 50.3f, -1000, -800, 0, 8.45f, 2854.4f, 0x3F},
                          Case{601, 26, 50.3f, -1000, -800, 0, 8.45f, 2854.4f, 0x3F}}) {
        // Each number is converted afresh, and the number streamed after each expectation names
        // the failing case.
        const ReverbProperties p = ReverbPreset(c.number);
        EXPECT_EQ(p.environment, c.environment) << c.number;
        EXPECT_FLOAT_EQ(p.environmentSize, c.size) << c.number;
        EXPECT_EQ(p.room, c.room) << c.number;
        EXPECT_EQ(p.reflections, c.reflections) << c.number;
        EXPECT_EQ(p.reverb, c.reverb) << c.number;
        EXPECT_FLOAT_EQ(p.decayTime, c.decay) << c.number;
        EXPECT_FLOAT_EQ(p.hfReference, c.hfReference) << c.number;
        EXPECT_EQ(p.flags, c.flags) << c.number;
        // Modulation time and the first pan entry are the same constants for every number,
        // defaults included.
        EXPECT_FLOAT_EQ(p.modulationTime, 0.25f);
        EXPECT_EQ(p.reverbPan[0], 0.0f);
    }
}

TEST(ReverbPreset, FamiliesShareTheirValuesAndFollowTheirDecayTimes) {
    struct Family {
        int32_t base;
        float hfReference, lfReference, airAbsorption;
        uint32_t flags;
        float decay[9];
    };
    // Each family lists its shared values and the decay times of members 1 to 9 in order. Member
    // 105, for instance, reads decay[4] = 7.43, the same value the first test expects for it.
    const Family families[] = {
        {100, 3762.6f, 362.5f, 0, 0x20, {0.49f, 1.72f, 2.76f, 4.24f, 7.43f, 3.14f, 2.53f, 4.06f, 2.32f}},
        {200, 5168.6f, 139.5f, -5, 0x20, {0.67f, 1.22f, 2.04f, 2.53f, 3.14f, 1.64f, 2.32f, 3.42f, 2.13f}},
        {300, 3316.1f, 458.2f, -5, 0x20, {0.79f, 1.72f, 3.01f, 3.89f, 7.11f, 1.16f, 3.57f, 4.62f, 1.72f}},
        {400, 12428.5f, 99.6f, 0, 0x20, {0.76f, 1.51f, 2.22f, 3.14f, 5.49f, 2.76f, 1.79f, 3.01f, 2.04f}},
        {500, 4705, 99.6f, -5, 0x3F, {0.56f, 0.79f, 1.07f, 1.45f, 1.95f, 1.22f, 1.45f, 1.79f, 1.79f}},
    };
    for (const Family& f : families) {
        for (int member = 1; member <= 9; ++member) {
            const int32_t number = f.base + member;
            const ReverbProperties p = ReverbPreset(number);
            EXPECT_FLOAT_EQ(p.decayTime, f.decay[member - 1]) << number;
            // Preset 209 keeps its family decay of 2.13 but carries hfReference 5000 and flags
            // 0x1F, as the first test shows, so the shared checks are skipped for it.
            if (number == 209) continue;  // references and flags of its own
            EXPECT_FLOAT_EQ(p.hfReference, f.hfReference) << number;
            EXPECT_FLOAT_EQ(p.lfReference, f.lfReference) << number;
            EXPECT_FLOAT_EQ(p.airAbsorptionHF, f.airAbsorption) << number;
            EXPECT_EQ(p.flags, f.flags) << number;
            // Only families 200 and 500 also share a size, and family 500 adds a fixed echo time
            // and zero echo depth.
            if (f.base == 200) {
                EXPECT_FLOAT_EQ(p.environmentSize, 8.3f) << number;
            }
            if (f.base == 500) {
                EXPECT_FLOAT_EQ(p.environmentSize, 7.5f) << number;
                EXPECT_FLOAT_EQ(p.echoTime, 0.25f) << number;
                EXPECT_EQ(p.echoDepth, 0.0f) << number;
            }
        }
    }
    // Family 300 gives members 2 and 9 the same decay, 1.72. memcmp over the whole struct then
    // requires the two presets to be identical byte for byte.
    const ReverbProperties a = ReverbPreset(302), b = ReverbPreset(309);
    EXPECT_EQ(std::memcmp(&a, &b, sizeof(ReverbProperties)), 0);
}

// Gains are amplitudes of values in hundredths of a decibel. +429 gives 10^(429/2000) ≈ 1.638, and
// preset 2's reverb of 1023 gives 10^(1023/2000) ≈ 3.248.
TEST(ReverbPreset, ConvertsToTheDeviceUnitsWithinItsRanges) {
    const platform::SoundReverb loud = brisola::ToSoundReverb(ReverbPreset(2));
    EXPECT_NEAR(loud.reflectionsGain, 1.638f, 0.001f);  // +429 hundredths of a decibel
    EXPECT_NEAR(loud.lateReverbGain, 3.248f, 0.001f);
    EXPECT_NEAR(loud.airAbsorptionGainHF, 0.9943f, 0.0001f);
    const platform::SoundReverb small = brisola::ToSoundReverb(ReverbPreset(301));
    EXPECT_NEAR(small.density, 0.1715f, 0.0001f);  // size 1.4 cubed over 16
    EXPECT_TRUE(small.decayHFLimit);
    const platform::SoundReverb big = brisola::ToSoundReverb(ReverbPreset(0));
    // Preset 0 has size 50.3, and 50.3 cubed over 16 is far above 1, so density is held at 1.0.
    EXPECT_EQ(big.density, 1.0f);
    // Preset 209, with flags 0x1F, is expected to clear decayHFLimit, while 301, whose family has
    // 0x20, sets it.
    EXPECT_FALSE(brisola::ToSoundReverb(ReverbPreset(209)).decayHFLimit);
    // -10000 maps to exact silence rather than 10^-5, and 0 maps to unity gain.
    EXPECT_EQ(brisola::GainOfDb(-10000), 0.0f);
    EXPECT_EQ(brisola::GainOfDb(0), 1.0f);
}

} // namespace
