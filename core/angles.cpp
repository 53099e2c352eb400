#include "core/angles.h"

#include <cmath>

float anglediff(float a, float b) {
    float d = a - b;
    if (d > kPi) d -= kTwoPi;
    if (d < -kPi) d += kTwoPi;
    return d;
}

// Brings an angle near [lo, hi] so that the wrapping loops end after a step or two:
// adding 2pi to a float beyond about 2^24 changes nothing, and to an infinity never.
static float ReduceForWrap(float a) {
    if (!std::isfinite(a)) return 0.0f;
    if (std::fabs(a) > 1024.0f) return std::fmod(a, kTwoPi);
    return a;
}

static float Wrap(float a, float lo, float hi) {
    a = ReduceForWrap(a);
    while (a < lo) a += kTwoPi;
    while (a > hi) a -= kTwoPi;
    return a;
}

void WrapAngle2Pi(float* a) { *a = Wrap(*a, 0.0f, kTwoPi); }
void WrapAnglePi(float* a) { *a = Wrap(*a, -kPi, kPi); }
void WrapAngle2PiSigned(float* a) { *a = Wrap(*a, -kTwoPi, kTwoPi); }

float AbsAngleDiff(float a, float b) {
    WrapAngle2Pi(&a);
    WrapAngle2Pi(&b);
    const float d = std::fabs(a - b);
    return d <= kPi ? d : kTwoPi - d;
}

void deltafunc(float* value, float target, float step) {
    if (target <= *value) {
        *value -= step;
        if (*value < target) *value = target;
    } else {
        *value += step;
        if (*value > target) *value = target;
    }
}

float Sign(float x) { return x >= 0.0f ? 1.0f : -1.0f; }

float SignWithDeadZone(float x, float zone) { return std::fabs(x) < zone ? 0.0f : Sign(x); }
