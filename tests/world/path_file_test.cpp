/*
 * These tests run LoadPathFile on text path files in the 11-number and the 25-number key layouts.
 * They check where each number lands in a key's 26 words, the conversion of degree angles to
 * radians, the 64-key limit, and the totals worked out after loading. They also cover files that
 * give no key, which make the loader return false, print a console line and leave keyCount at 0.
 * NewPath fills each record with 0x5A bytes, so any field the loader depends on but leaves unset
 * shows up as nonzero.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "core/core.h"
#include "support/test_support.h"
#include "tools/kdata/path_writer.h"
#include "world/path_file.h"

namespace {

std::unique_ptr<PathRecord> NewPath() {
    auto path = std::make_unique<PathRecord>();
    std::memset(path.get(), 0x5A, sizeof(PathRecord));  // the loader must set what it uses
    return path;
}

// The 26 words of a key in memory order.
const float* Words(const PathKey& key) { return reinterpret_cast<const float*>(&key); }

// Numbers gives count consecutive integers starting at first, with a newline after every fifth
// one. For example, Numbers(1, 25) writes 1 to 25 on five lines.
std::string Numbers(int first, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += std::to_string(first + i) + (i % 5 == 4 ? "\n" : " ");
    return text;
}

// The eleven numbers are time, x, y, z, angleA in degrees, angleB, and then five values for words
// 6 to 10. Words 11 to 25 are zeroed, and the layout is reported as keyFormat 1.
TEST(PathFile, ElevenNumberLayout) {
    test::TempFolder folder;
    folder.Write("fly.path", "0.5 100 0 200 90 0 1 2 3 4 5\n");
    auto path = NewPath();
    ASSERT_TRUE(LoadPathFile(*path, "fly.path"));
    EXPECT_EQ(path->keyCount, 1u);
    EXPECT_EQ(path->keyFormat, 1u);
    const PathKey& key = path->keys[0];
    EXPECT_EQ(key.time, 0.5f);
    EXPECT_EQ(key.position.x, 100.0f);
    EXPECT_EQ(key.position.y, 0.0f);
    EXPECT_EQ(key.position.z, 200.0f);
    EXPECT_EQ(key.angleA, 90 * kDegreesToRadians);
    EXPECT_NEAR(key.angleA, 1.5707964f, 1e-6f);
    EXPECT_EQ(key.angleB, 0.0f);
    for (int w = 6; w <= 10; ++w) EXPECT_EQ(Words(key)[w], float(w - 5)) << w;
    for (int w = 11; w < 26; ++w) EXPECT_EQ(Words(key)[w], 0.0f) << w;
    EXPECT_EQ(path->totalTime, 0.0f);  // one key: no piece
    EXPECT_EQ(path->totalLength, 0.0f);
}

// The marker line PATHFILE selects the 25-number layout, which is keyFormat 2.
TEST(PathFile, TwentyFiveNumberLayoutPermutation) {
    test::TempFolder folder;
    // Two complete keys, then one of 20 numbers: the incomplete key does not count.
    folder.Write("orbit.path",
                 "PATHFILE\n" + Numbers(1, 25) + "\n" + Numbers(101, 25) + "\n" + Numbers(201, 20));
    auto path = NewPath();
    ASSERT_TRUE(LoadPathFile(*path, "orbit.path"));
    EXPECT_EQ(path->keyCount, 2u);
    EXPECT_EQ(path->keyFormat, 2u);

    // The i-th number of a key goes to word order[i]. For example, the first number (1) goes to
    // word 5, which holds the time, and the third goes to word 0, position x. Words 3, 4 and 11
    // hold angles and are converted and wrapped.
    const int order[25] = {5, 6, 0, 1, 2, 15, 16, 17, 18, 19, 20, 21, 22,
                           23, 12, 13, 14, 3, 4, 11, 7, 9, 8, 10, 25};
    for (int k = 0; k < 2; ++k) {
        const float* words = Words(path->keys[k]);
        for (int i = 0; i < 25; ++i) {
            float expected = float(100 * k + 1 + i);
            const int w = order[i];
            if (w == 3 || w == 4 || w == 11) {
                expected *= kDegreesToRadians;
                WrapAngle2Pi(&expected);
            }
            EXPECT_EQ(words[w], expected) << "key " << k << " word " << w;
        }
    }
    EXPECT_EQ(path->keys[1].arcLength, 0.0f);  // computed, never read from the file
    EXPECT_EQ(path->keys[0].tension, 21.0f);
    EXPECT_EQ(path->keys[0].angleBlend, 22.0f);
    EXPECT_EQ(path->keys[0].ease, 23.0f);
    // The times of every key except the last are summed: here only key 0's time of 1. totalLength
    // likewise sums arc lengths, and the last key has none.
    EXPECT_EQ(path->totalTime, 1.0f);  // key 0's time only
    EXPECT_GT(path->keys[0].arcLength, 0.0f);
    EXPECT_EQ(path->totalLength, path->keys[0].arcLength);
}

// -90 degrees wraps to 270 degrees (3 pi / 2) and 450 wraps to 90 degrees. 360 may end at either
// end of the range, so both 0 and 2 pi are accepted.
TEST(PathFile, AnglesOfTheFullLayoutWrapIntoOneTurn) {
    test::TempFolder folder;
    kdata::PathFileKey key;
    key.angleA = -90;
    key.angleB = 450;
    key.angleC = 360;
    folder.Write("a.path", kdata::PathFileText25({key}));
    auto path = NewPath();
    ASSERT_TRUE(LoadPathFile(*path, "a.path"));
    EXPECT_NEAR(path->keys[0].angleA, 3 * 3.14159265f / 2, 1e-5f);
    EXPECT_NEAR(path->keys[0].angleB, 3.14159265f / 2, 1e-5f);
    EXPECT_GE(path->keys[0].angleC, 0.0f);
    EXPECT_LE(path->keys[0].angleC, kTwoPi);
}

TEST(PathFile, WriterRoundTripsBothLayouts) {
    test::TempFolder folder;
    std::vector<kdata::PathFileKey> keys(3);
    for (int i = 0; i < 3; ++i) {
        kdata::PathFileKey& k = keys[i];
        k.position[0] = 10.5f * i, k.position[1] = -3.25f, k.position[2] = 7.0f / 3 * i;
        k.time = 100.0f + i, k.hold = 0.125f * i, k.tension = 0.3f, k.ease = 2, k.angleBlend = 0.7f;
        k.value = 1.0f / 3, k.angleA = 30, k.angleB = 45.5f;
        k.vector[2] = 9, k.extra = -1;
        k.basis[3] = 0.6f, k.basis[4] = 0.8f, k.basis[5] = 0;
    }
    folder.Write("eleven.path", kdata::PathFileText11(keys));
    folder.Write("full.path", kdata::PathFileText25(keys));
    auto eleven = NewPath();
    auto full = NewPath();
    ASSERT_TRUE(LoadPathFile(*eleven, "eleven.path"));
    ASSERT_TRUE(LoadPathFile(*full, "full.path"));
    ASSERT_EQ(eleven->keyCount, 3u);
    ASSERT_EQ(full->keyCount, 3u);
    EXPECT_EQ(full->keyFormat, 2u);
    for (int i = 0; i < 3; ++i) {
        for (const PathRecord* p : {eleven.get(), full.get()}) {
            const PathKey& key = p->keys[i];
            EXPECT_EQ(key.position.x, keys[i].position[0]);
            EXPECT_EQ(key.position.z, keys[i].position[2]);
            EXPECT_EQ(key.time, keys[i].time);
            EXPECT_EQ(key.hold, keys[i].hold);
            EXPECT_EQ(key.tension, 0.3f);
            EXPECT_EQ(key.ease, 2.0f);
            EXPECT_EQ(key.angleBlend, 0.7f);
            EXPECT_EQ(key.value, 1.0f / 3);
            EXPECT_EQ(key.angleA, 30 * kDegreesToRadians);
        }
        // Basis, vector and extra exist only in the 25-number layout, so they are checked for the
        // full file only.
        EXPECT_EQ(full->keys[i].basis.m[3], 0.6f);
        EXPECT_EQ(full->keys[i].vector.z, 9.0f);
        EXPECT_EQ(full->keys[i].extra, -1.0f);
    }
    // Three keys, so the times of the first two are summed: 100 + 101.
    EXPECT_EQ(full->totalTime, 100.0f + 101.0f);
}

TEST(PathFile, AtMostSixtyFourKeys) {
    test::TempFolder folder;
    std::vector<kdata::PathFileKey> keys(70);
    for (size_t i = 0; i < keys.size(); ++i) keys[i].position[0] = float(i), keys[i].time = 1;
    folder.Write("long.path", kdata::PathFileText25(keys));
    auto path = NewPath();
    ASSERT_TRUE(LoadPathFile(*path, "long.path"));
    // Reading stops after 64 keys, so the total is 63 times 1. The entry after the last key has
    // its arcLength cleared, even though NewPath filled it with nonzero bytes.
    EXPECT_EQ(path->keyCount, 64u);
    EXPECT_EQ(path->keys[63].position.x, 63.0f);
    EXPECT_EQ(path->totalTime, 63.0f);
    EXPECT_EQ(path->keys[64].arcLength, 0.0f);
}

// CRLF line ends are read like plain newlines. A non-number ends reading and keeps the complete
// keys read before it. PATHFILE inside a longer word still selects the 25-number layout. Fewer
// than eleven numbers, or no numbers, give no key and the "Empty path file" line.
TEST(PathFile, MalformedAndMissingFiles) {
    test::TempFolder folder;
    struct Case {
        const char* name;
        const char* text;
        uint32_t keys;
        uint32_t format;
    } cases[] = {
        {"crlf.path", "1 2 3 4 0 0 0 0 0 0 0\r\n5 6 7 8 0 0 0 0 0 0 0\r\n", 2, 1},
        {"stray.path", "1 2 3 4 0 0 0 0 0 0 0\n5 6 x 8 0 0 0 0 0 0 0\n", 1, 1},
        {"marker.path",
         "my_PATHFILE_v2\n1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25", 1, 2},
        {"empty.path", "", 0, 0},
        {"short.path", "1 2 3 4 5 6 7 8 9 10", 0, 0},
        {"words.path", "PATHFILE\nnothing to see here\n", 0, 0},
        {"spaces.path", "   \n\t\n", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        folder.Write(c.name, c.text);
        auto path = NewPath();
        EXPECT_EQ(LoadPathFile(*path, c.name), c.keys > 0);
        EXPECT_EQ(path->keyCount, c.keys);
        if (c.keys) {
            EXPECT_EQ(path->keyFormat, c.format);
        } else {
            EXPECT_STREQ(ConsoleLines[0], (std::string("Empty path file: ") + c.name).c_str());
        }
    }

    auto path = NewPath();
    EXPECT_FALSE(LoadPathFile(*path, "data\\areas\\none\\path\\gone.path"));
    EXPECT_STREQ(ConsoleLines[0], "Can't open path file: data\\areas\\none\\path\\gone.path");
    EXPECT_EQ(path->keyCount, 0u);
    // A name that reaches outside through .., or a null name, is refused with false.
    EXPECT_FALSE(LoadPathFile(*path, "..\\outside.path"));
    EXPECT_FALSE(LoadPathFile(*path, nullptr));
}

} // namespace
