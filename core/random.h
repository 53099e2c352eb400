// The engine's random numbers.
//
// The source is a 15-bit linear congruential generator: state = state * 214013 + 2531011
// (mod 2^32), draw = (state >> 16) & 0x7FFF, so every draw lies in 0..32767. Each thread
// has its own state, starting at 1 and never seeded from a clock: every run draws the
// same sequence on each thread (41, 18467, 6334, ...), and the physics step on the worker
// never disturbs the main thread's sequence. Every function below consumes exactly one
// draw, the jitter functions three (x, then y, then z); callers rely on that order.
#pragma once

#include <cstdint>

#include "core/vector_math.h"

constexpr int32_t kRandomMax = 32767;

// One draw of the calling thread's generator, 0..32767.
int32_t RandomDraw();
// The calling thread's generator state (1 on a new thread), for tests and replays.
uint32_t RandomState();
void SetRandomState(uint32_t state);

// trunc(r * 2n * (1/32767) - n): -n..n, 0 about twice as often as any other value.
int32_t RandomIntSigned(int32_t n);
// r * (x + x) * (1/32767) - x: -x..x.
float RandomFloatSigned(float x);
// trunc(r * (n + 1) / 32768), at most n: 0..n (always n when n < 0).
int32_t RandomInt(int32_t n);
// r * (x + 1) / 32768: 0 up to, not including, x + 1 (one unit wider than x).
float RandomFloat(float x);
// v += (RandomFloatSigned(a), RandomFloatSigned(b), RandomFloatSigned(c)), drawn in the
// order x, y, z.
void AddRandomJitter(Vec3& v, float a, float b, float c);
void AddRandomJitterUniform(Vec3& v, float a);

// A second generator with the same formula and range, standing for the C runtime's
// rand(): the start-up warm-up, RandomTable and the texture dithering draw from it, so
// they never shift the engine sequence above. One state for the whole process, starting
// at 1. Safe to call from any thread (the sequence is then shared between them).
int32_t RuntimeRand();
void RuntimeSeedRandom(uint32_t seed);
