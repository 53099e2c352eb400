/*
 * Tests for the engine's per-thread random generator and the helpers built on it. StateBeforeDraw
 * inverts one step of the linear congruential update, so a test can force the next draw to any
 * value and check range ends exactly. RandomStateScope puts the calling thread's state back
 * afterwards. The tests also pin how many draws each helper consumes, and check that a separate
 * runtime generator never moves the engine state.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "core/random.h"

namespace {

// The state whose next draw is r (low 16 bits of the next state 0).
uint32_t StateBeforeDraw(int32_t r) {
    uint32_t inverse = 214013u;  // Newton's iteration for 1/214013 mod 2^32
    // An odd number is its own inverse modulo 8, and each step doubles the correct low bits. Five
    // steps therefore give 96 bits, more than the 32 needed.
    for (int i = 0; i < 5; ++i) inverse *= 2u - 214013u * inverse;
    // Subtracting the increment and multiplying by the inverse undoes state * 214013 + 2531011.
    // The next state is then r << 16, and the draw reads back r.
    return ((static_cast<uint32_t>(r) << 16) - 2531011u) * inverse;
}

// Restores the thread's generator, so tests don't depend on their order.
struct RandomStateScope {
    // Captured when the scope is built, before the test changes the state.
    uint32_t saved = RandomState();
    ~RandomStateScope() { SetRandomState(saved); }
};

TEST(Random, SequenceFromStateOne) {
    RandomStateScope scope;
    SetRandomState(1);
    // From state 1 the update gives 214013 + 2531011 = 2745024, and 2745024 >> 16 is 41.
    EXPECT_EQ(RandomDraw(), 41);
    EXPECT_EQ(RandomState(), 2745024u);
    const int32_t next[] = {18467, 6334, 26500, 19169};
    for (int32_t want : next) EXPECT_EQ(RandomDraw(), want);
    for (int i = 0; i < 100000; ++i) {
        const int32_t r = RandomDraw();
        ASSERT_TRUE(r >= 0 && r <= kRandomMax) << r;
    }
    for (int32_t r : {0, 1, 41, 16384, 32767}) {
        SetRandomState(StateBeforeDraw(r));
        EXPECT_EQ(RandomDraw(), r);
    }
}

TEST(Random, EachThreadStartsAtOneAndKeepsItsOwnState) {
    RandomStateScope scope;
    SetRandomState(12345);
    const int kThreads = 4;
    std::vector<std::vector<int32_t>> drawn(kThreads);
    std::vector<std::thread> threads;
    // Each new thread begins from state 1, whatever the creating thread holds, so all four lists
    // match and start 41, 18467.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&drawn, t] {
            for (int i = 0; i < 5000; ++i) drawn[t].push_back(RandomDraw());
        });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(RandomState(), 12345u);  // untouched by the other threads
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(drawn[t][0], 41);
        EXPECT_EQ(drawn[t][1], 18467);
        EXPECT_EQ(drawn[t], drawn[0]);
    }
}

TEST(Random, RangesAtTheExtremeDraws) {
    RandomStateScope scope;
    struct Case {
        const char* what;
        int32_t r;
        int32_t (*draw)(int32_t);
        int32_t n, want;
    } ints[] = {
        {"signed(1)", 0, RandomIntSigned, 1, -1},
        {"signed(1)", 1, RandomIntSigned, 1, 0},
        {"signed(1)", 16384, RandomIntSigned, 1, 0},
        {"signed(1)", 32766, RandomIntSigned, 1, 0},
        {"signed(1)", 32767, RandomIntSigned, 1, 1},
        {"signed(10)", 32767, RandomIntSigned, 10, 10},
        {"signed(10)", 0, RandomIntSigned, 10, -10},
        {"int(0)", 32767, RandomInt, 0, 0},
        {"int(0)", 0, RandomInt, 0, 0},
        {"int(-3)", 0, RandomInt, -3, -3},
        {"int(-3)", 32767, RandomInt, -3, -3},
        {"int(9)", 32767, RandomInt, 9, 9},
        {"int(9)", 0, RandomInt, 9, 0},
        {"int(max)", 32767, RandomInt, INT32_MAX, 32767 * 65536},  // n + 1 does not overflow
    };
    // For RandomInt(n), the top draw reaches n, draw 0 gives 0, and a negative n returns n. The
    // int(max) result fits r * (n + 1) / 32768 computed without 32-bit overflow: 32767 * 2^31 /
    // 2^15 = 32767 * 65536. RandomIntSigned reaches -n and n only at draws 0 and 32767.
    for (const Case& c : ints) {
        SetRandomState(StateBeforeDraw(c.r));
        EXPECT_EQ(c.draw(c.n), c.want) << c.what << " at r = " << c.r;
    }

    SetRandomState(StateBeforeDraw(32767));
    // At the top draw, RandomFloat(1) lands just under 2, not 1, so its range is about twice its
    // argument.
    EXPECT_EQ(RandomFloat(1.0f), 32767.0f * 2.0f * 3.0517578e-5f);
    SetRandomState(StateBeforeDraw(32767));
    EXPECT_NEAR(RandomFloat(1.0f), 1.99994f, 1e-5f);
    SetRandomState(StateBeforeDraw(0));
    // RandomFloatSigned reaches -s at draw 0 and s at the top draw.
    EXPECT_EQ(RandomFloatSigned(2.5f), -2.5f);
    SetRandomState(StateBeforeDraw(32767));
    EXPECT_NEAR(RandomFloatSigned(2.5f), 2.5f, 1e-6f);
}

TEST(Random, EveryCallConsumesOneDrawInOrder) {
    RandomStateScope scope;
    SetRandomState(1);
    // Each of the four helpers advances the state by exactly one step, so together they match four
    // plain draws.
    RandomInt(5);
    RandomIntSigned(5);
    RandomFloat(5);
    RandomFloatSigned(5);
    const uint32_t afterFour = RandomState();
    SetRandomState(1);
    for (int i = 0; i < 4; ++i) RandomDraw();
    EXPECT_EQ(RandomState(), afterFour);

    // Jitter draws x, then y, then z.
    SetRandomState(1);
    const float x = RandomFloatSigned(1.0f), y = RandomFloatSigned(2.0f),
                z = RandomFloatSigned(3.0f);
    SetRandomState(1);
    Vec3 v{10, 20, 30};
    // Jitter adds one signed draw per axis, with each axis's own range.
    AddRandomJitter(v, 1.0f, 2.0f, 3.0f);
    EXPECT_EQ(v.x, 10.0f + x);
    EXPECT_EQ(v.y, 20.0f + y);
    EXPECT_EQ(v.z, 30.0f + z);
    SetRandomState(1);
    const float u[3] = {RandomFloatSigned(4.0f), RandomFloatSigned(4.0f), RandomFloatSigned(4.0f)};
    SetRandomState(1);
    Vec3 w{0, 0, 0};
    // The uniform form uses the same range for all three axes.
    AddRandomJitterUniform(w, 4.0f);
    EXPECT_EQ(w.x, u[0]);
    EXPECT_EQ(w.y, u[1]);
    EXPECT_EQ(w.z, u[2]);
}

TEST(Random, RuntimeGeneratorIsSeparate) {
    RandomStateScope scope;
    SetRandomState(1);
    // Seeding the runtime generator with 1 yields the same sequence as the engine generator, but
    // from separate state.
    RuntimeSeedRandom(1);
    EXPECT_EQ(RuntimeRand(), 41);
    EXPECT_EQ(RuntimeRand(), 18467);
    EXPECT_EQ(RandomDraw(), 41);  // the engine sequence did not move
    EXPECT_EQ(RuntimeRand(), 6334);
    // Reseeding returns the runtime generator to its seeded start for later tests.
    RuntimeSeedRandom(1);
}

} // namespace
