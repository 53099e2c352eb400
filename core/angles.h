// Angle arithmetic in radians, single precision.
#pragma once

// The single-precision values of pi and two pi, used everywhere angles wrap.
constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;

// d = a - b, then one correction: d -= 2pi when d > pi, then d += 2pi when d < -pi.
// Differences beyond 3pi stay outside [-pi, pi].
float anglediff(float a, float b);
// |a - b| of the two angles wrapped into [0, 2pi], folded to 2pi - d above pi.
float AbsAngleDiff(float a, float b);
// Into [0, 2pi] (2pi itself is kept), [-pi, pi] and [-2pi, 2pi]. Values far outside the
// range are first reduced by fmod; NaN and infinities become 0.
void WrapAngle2Pi(float* a);
void WrapAnglePi(float* a);
void WrapAngle2PiSigned(float* a);
// Moves *value toward target by step and stops at the target.
void deltafunc(float* value, float target, float step);
// 1.0 when x >= 0, else -1.0.
float Sign(float x);
// 0.0 when |x| < zone, else Sign(x).
float SignWithDeadZone(float x, float zone);
