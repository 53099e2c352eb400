// Bit and colour packing, flag words, the wave shapes of the script runtime and a few
// small numeric helpers.
#pragma once

#include <cstdint>

#include "core/vector_math.h"

// A direction packed into 15 bits, 5 a component: x in bits 0-4, y in 5-9, z in 10-14;
// a field f stands for (f - 16)/14. Each component c becomes trunc(c*14 + 16) and the
// fields are added as fx + fy*32 + fz*1024 without masking (unit components give 2..30).
int32_t pack_vector(float x, float y, float z);
// out = ((code & 31) - 16, ((code >> 5) & 31) - 16, ((code >> 10) & 31) - 16) / 14.
Vec3& UnpackVector(Vec3& out, int32_t code);
// Components with |c| < 1e-5 become 0; then components with |c| > 0.99999 become Sign(c).
void SnapUnitComponents(Vec3& v);

// 0xAARRGGBB from (((a*256 + r)*256 + g)*256 + b) with every channel truncated: no
// clamping and no masking, so a channel out of 0..255 spills into its neighbour.
uint32_t MakeARGB(float r, float g, float b, float a);
// 0 below 0, 255 above 255, else x.
float ClampToByte(float x);
// When the display mode is 2 the colour becomes (c & 0xFF000000) + max(r, g, b) * 256
// (the strongest channel as green); any other mode leaves it.
uint32_t ColorToGreenMax(uint32_t c, int32_t displayMode);
// 16-bit X1R5G5B5 to R5G6B5: (c & 31) + (c >> 5) * 64.
uint16_t Rgb555To565(uint16_t c);
// Every pixel p of a width x height 16-bit image becomes (p & 31) + (p & 0xFFE0) * 2.
void Image555To565(uint16_t* pixels, int32_t width, int32_t height);

// word |= mask when on is non-zero, else word &= ~mask.
void SetFlag16(uint16_t* word, uint16_t mask, int32_t on);
void SetFlag32(uint32_t* word, uint32_t mask, int32_t on);
// 1 + the first i in 0..7 whose bit pair (2i, 2i+1) of mask is non-zero; 0 when none.
int32_t FirstSetBitPair(uint32_t mask);
// The mask of model faces to hide for a selection of eight body parts: bits 16-31 hold a
// 2-bit field per part, 2 (10b) when the part is not selected and 1 (01b) when bit k of
// `bits` selects it. No selection gives 0xAAAA0000.
uint32_t MeshPartMask(uint32_t bits);

// t - floor(t)
float FracPart(float t);
// f = t - floor(t); 2f when f <= 0.5, else 2(1 - f): 0 -> 1 -> 0 over one period.
float TriangleWave(float t);
// trunc(a * 256/(2 pi)) & 0xFF: an angle in radians as a byte.
int32_t AngleToByte(float a);

// The processor's reciprocal-square-root estimate r refined by one Newton step,
// 0.5 r (3 - x r²).
float FastInvSqrt(float x);
// v *= FastInvSqrt(|v|²), without the epsilon: v must not be zero.
void Vec3FastNormalize(Vec3& v);

// The bounding radius of a point set about its origin.
struct RadiusRecord {
    float radius;
    float radiusSq;
};
void RadiusRecordReset(RadiusRecord& record);
// Keeps the larger of radiusSq and |v|².
void RadiusRecordAddPoint(RadiusRecord& record, const Vec3& v);
// radiusSq = radius² when radiusSq is 0, else radius = sqrt(radiusSq).
void RadiusRecordFinish(RadiusRecord& record);

// The whole-number range of the y of `vertexCount` positions (each truncated), starting
// from +10241024 and -10241024; when max < min at the end (no vertices), max = min + 1.
void ModelHeightRange(const Vec3* positions, uint32_t vertexCount, int32_t* min, int32_t* max);

// Sets the three integers to 0; returns a.
int32_t* ZeroThreeInts(int32_t* a, int32_t* b, int32_t* c);
int32_t ReturnZero();
// Does nothing.
void DoNothing();
// Returns its argument unchanged.
void* ReturnObject(void* object);
