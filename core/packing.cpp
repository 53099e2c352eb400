/*
 * Converts between floats and packed integer forms: 5-bit direction fields, ARGB words, 16-bit
 * pixel formats, flag words and a 2-bit-per-part face mask, with small numeric helpers beside
 * them. The functions share no state. Only the RadiusRecord helpers work as a group, expecting
 * Reset, then AddPoint for each point, then Finish.
 */
#include "core/packing.h"

#include <cmath>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "core/angles.h"
#include "core/integer_math.h"

int32_t pack_vector(float x, float y, float z) {
    // Scaling by 14 and adding 16 keeps the value positive for components above -16/14, so
    // truncation acts as rounding down; x = 0.5 gives trunc(23.0) = 23.
    const uint32_t fx = static_cast<uint32_t>(TruncToInt(x * 14.0f + 16.0f));
    const uint32_t fy = static_cast<uint32_t>(TruncToInt(y * 14.0f + 16.0f));
    const uint32_t fz = static_cast<uint32_t>(TruncToInt(z * 14.0f + 16.0f));
    // For example, (1, 0, -1) gives 30 + 16*32 + 2*1024 = 2590.
    return static_cast<int32_t>(fx + fy * 32u + fz * 1024u);
}

Vec3& UnpackVector(Vec3& out, int32_t code) {
    // Multiplying by 1/14 replaces a division; unpacking 2590 reads fields 30, 16 and 2 and
    // returns (1, 0, -1).
    constexpr float kInv14 = 0.071428575f;
    return Vec3Set(out, static_cast<float>((code & 31) - 16) * kInv14,
                   static_cast<float>(((code >> 5) & 31) - 16) * kInv14,
                   static_cast<float>(((code >> 10) & 31) - 16) * kInv14);
}

static float SnapNearZero(float c) { return std::fabs(c) < 1e-5f ? 0.0f : c; }
static float SnapNearUnit(float c) { return std::fabs(c) > 0.99999f ? Sign(c) : c; }

void SnapUnitComponents(Vec3& v) {
    // The two thresholds never overlap, so each component is changed by at most one of the two
    // passes.
    Vec3Set(v, SnapNearZero(v.x), SnapNearZero(v.y), SnapNearZero(v.z));
    Vec3Set(v, SnapNearUnit(v.x), SnapNearUnit(v.y), SnapNearUnit(v.z));
}

uint32_t MakeARGB(float r, float g, float b, float a) {
    const auto channel = [](float v) { return static_cast<uint32_t>(TruncToInt(v)); };
    // For example, a 255, r 16, g 32 and b 64 give 0xFF102040.
    return ((channel(a) * 256u + channel(r)) * 256u + channel(g)) * 256u + channel(b);
}

float ClampToByte(float x) {
    if (x < 0.0f) return 0.0f;
    if (x <= 255.0f) return x;
    return 255.0f;
}

uint32_t ColorToGreenMax(uint32_t c, int32_t displayMode) {
    if (displayMode != 2) return c;
    uint32_t m = (c >> 16) & 0xFF;
    const uint32_t g = (c >> 8) & 0xFF, b = c & 0xFF;
    if (g > m) m = g;
    if (b > m) m = b;
    // Alpha is kept and red and blue become 0, so 0x80304050 gives 0x80005000.
    return (c & 0xFF000000u) + m * 256u;
}

// Red and green move up one bit and blue stays, so the new low green bit is 0; 0x7FFF becomes
// 0xFFDF, and bit 15 falls out in the 16-bit cast.
uint16_t Rgb555To565(uint16_t c) { return static_cast<uint16_t>((c & 31) + (c >> 5) * 64); }

void Image555To565(uint16_t* pixels, int32_t width, int32_t height) {
    if (!pixels || width <= 0 || height <= 0) return;
    // The count is formed in 64 bits so width * height cannot overflow.
    const int64_t count = int64_t{width} * height;
    // (p & 0xFFE0) * 2 equals (p >> 5) * 64, the same mapping as Rgb555To565.
    for (int64_t i = 0; i < count; ++i)
        pixels[i] = static_cast<uint16_t>((pixels[i] & 31) + (pixels[i] & 0xFFE0) * 2);
}

void SetFlag16(uint16_t* word, uint16_t mask, int32_t on) {
    // Integer promotion makes ~mask an int with its high bits set, and the cast back to 16 bits
    // drops them.
    if (on)
        *word = static_cast<uint16_t>(*word | mask);
    else
        *word = static_cast<uint16_t>(*word & ~mask);
}

void SetFlag32(uint32_t* word, uint32_t mask, int32_t on) {
    if (on)
        *word |= mask;
    else
        *word &= ~mask;
}

// Only bits 0-15 are examined; a mask of 0x30 sets pair 2 and returns 3.
int32_t FirstSetBitPair(uint32_t mask) {
    for (int32_t i = 0; i < 8; ++i)
        if ((mask >> (2 * i)) & 3u) return i + 1;
    return 0;
}

uint32_t MeshPartMask(uint32_t bits) {
    uint32_t mask = 0xAAAA0000u;
    // XOR with 11b turns a part's 10b into 01b. Bits 0 and 2 give 0xAA990000, and bits above 7 are
    // ignored.
    for (int k = 0; k < 8; ++k)
        if (bits & (1u << k)) mask ^= 3u << (16 + 2 * k);
    return mask;
}

float FracPart(float t) { return t - std::floor(t); }

float TriangleWave(float t) {
    const float f = t - std::floor(t);
    // For example, t = -0.25 gives f = 0.75 and a result of 0.5, the same as t = 0.25.
    return f <= 0.5f ? 2.0f * f : 2.0f * (1.0f - f);
}

// The mask wraps negative and multi-turn angles into 0..255: a = -1 gives trunc(-40.74) = -40,
// which masks to 216.
int32_t AngleToByte(float a) { return TruncToInt(a * 40.743664f) & 0xFF; }

float FastInvSqrt(float x) {
#if defined(__SSE__)
    const float r = _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(x)));
#else
    const float r = 1.0f / std::sqrt(x);
#endif
    // With x = 4 and an exact r = 0.5, the step gives 0.5 * 0.5 * (3 - 1) = 0.5, so an exact
    // estimate is left unchanged.
    return 0.5f * r * (3.0f - x * r * r);
}

void Vec3FastNormalize(Vec3& v) { Vec3ScaleInPlace(v, FastInvSqrt(Vec3Dot(v, v))); }

void RadiusRecordReset(RadiusRecord& record) { record = RadiusRecord{0.0f, 0.0f}; }

void RadiusRecordAddPoint(RadiusRecord& record, const Vec3& v) {
    const float d = Vec3Dot(v, v);
    // Squared lengths are compared so that the square root is taken only once, in Finish.
    if (d > record.radiusSq) record.radiusSq = d;
}

void RadiusRecordFinish(RadiusRecord& record) {
    // A zero radiusSq means no point lay off the origin, so the stored radius is squared instead;
    // otherwise radiusSq 25 gives radius 5.
    if (record.radiusSq == 0.0f)
        record.radiusSq = record.radius * record.radius;
    else
        record.radius = std::sqrt(record.radiusSq);
}

void ModelHeightRange(const Vec3* positions, uint32_t vertexCount, int32_t* min, int32_t* max) {
    int32_t lo = 10241024, hi = -10241024;
    // A null array is treated like zero vertices.
    for (uint32_t i = 0; positions && i < vertexCount; ++i) {
        const int32_t y = TruncToInt(positions[i].y);
        if (y < lo) lo = y;
        if (y > hi) hi = y;
    }
    // A single vertex at y = 3.7 gives min and max both 3, since only the empty range is widened.
    if (hi < lo) hi = lo + 1;
    *min = lo;
    *max = hi;
}

int32_t* ZeroThreeInts(int32_t* a, int32_t* b, int32_t* c) {
    *a = *b = *c = 0;
    return a;
}

int32_t ReturnZero() { return 0; }

void DoNothing() {}

void* ReturnObject(void* object) { return object; }
