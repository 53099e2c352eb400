/*
 * Runs two 15-bit linear congruential streams through one step function and one draw function. A
 * thread-local state serves RandomDraw and every scaled helper, and a process-wide atomic state
 * serves RuntimeRand.
 */
#include "core/random.h"

#include <atomic>

#include "core/integer_math.h"

namespace {

// 1/32767 and 1/32768 in single precision.
constexpr float kInv32767 = 3.0518509e-5f;
constexpr float kInv32768 = 3.0517578e-5f;

thread_local uint32_t EngineRandomState = 1;
std::atomic<uint32_t> RuntimeRandomState{1};

// Unsigned arithmetic wraps modulo 2^32. From state 1 the next state is 2745024, whose bits 16-30
// give 41.
constexpr uint32_t NextState(uint32_t state) { return state * 214013u + 2531011u; }
constexpr int32_t DrawFromState(uint32_t state) {
    return static_cast<int32_t>((state >> 16) & 0x7FFF);
}

} // namespace

int32_t RandomDraw() {
    EngineRandomState = NextState(EngineRandomState);
    return DrawFromState(EngineRandomState);
}

uint32_t RandomState() { return EngineRandomState; }

void SetRandomState(uint32_t state) { EngineRandomState = state; }

int32_t RandomIntSigned(int32_t n) {
    // The product r*2n is formed in 64 bits. With n = 10, r = 0 gives -10 and r = 32767 gives 10.
    const int64_t r = RandomDraw();
    const float product = static_cast<float>(r * 2 * n);
    return TruncToInt(product * kInv32767 - static_cast<float>(n));
}

float RandomFloatSigned(float x) {
    const float r = static_cast<float>(RandomDraw());
    return r * (x + x) * kInv32767 - x;
}

int32_t RandomInt(int32_t n) {
    const int64_t r = RandomDraw();
    // With n = 5, r = 32767 gives trunc(196602 / 32768) = 5.
    const int32_t k = TruncToInt(static_cast<float>(r * (int64_t{n} + 1)) * kInv32768);
    return k > n ? n : k;
}

float RandomFloat(float x) {
    const float r = static_cast<float>(RandomDraw());
    return r * (x + 1.0f) * kInv32768;
}

void AddRandomJitter(Vec3& v, float a, float b, float c) {
    v.x += RandomFloatSigned(a);
    v.y += RandomFloatSigned(b);
    v.z += RandomFloatSigned(c);
}

void AddRandomJitterUniform(Vec3& v, float a) { AddRandomJitter(v, a, a, a); }

int32_t RuntimeRand() {
    uint32_t state = RuntimeRandomState.load(std::memory_order_relaxed);
    uint32_t next;
    // A failed compare-exchange reloads state and the step is recomputed, so concurrent callers
    // each advance the state once and each returns the state it stored.
    do {
        next = NextState(state);
    } while (!RuntimeRandomState.compare_exchange_weak(state, next, std::memory_order_relaxed));
    return DrawFromState(next);
}

void RuntimeSeedRandom(uint32_t seed) { RuntimeRandomState.store(seed, std::memory_order_relaxed); }
