/*
 * Tests for the packing and bit helpers: five-bit-per-axis vector packing and its inverse,
 * snapping near-unit components, packed colour building and conversion, flag setters, bit-pair
 * searches, wave functions and small geometry helpers. Each case pins an exact integer or float
 * result, so the truncation and overflow shown here are what the helpers must keep.
 */
#include <gtest/gtest.h>

#include "core/packing.h"

namespace {

TEST(PackVector, FieldsTruncateAndUnpackBack) {
    // The cases fix one unit at fourteen field steps around 16: 1 gives 30, 0 gives 16 and -1
    // gives 2. Both 0.5 and 0.51 truncate to 23. x sits in bits 0-4, y in bits 5-9 and z in bits
    // 10-14.
    EXPECT_EQ(pack_vector(1, 0, -1), 2590);
    EXPECT_EQ(pack_vector(1, 0, -1), 30 + 16 * 32 + 2 * 1024);
    EXPECT_EQ(pack_vector(0.51f, 0, 0) & 31, 23);
    EXPECT_EQ(pack_vector(0.5f, 0, 0) & 31, 23);
    EXPECT_EQ(pack_vector(0.0f, 0.0f, 0.0f), 16 + 16 * 32 + 16 * 1024);

    Vec3 v;
    UnpackVector(v, 2590);
    EXPECT_EQ(v.x, 1.0f);
    EXPECT_EQ(v.y, 0.0f);
    EXPECT_EQ(v.z, -1.0f);
    // Round trip of every field value.
    for (int f = 0; f < 32; ++f) {
        // Unpacking reverses the offset, so field 30 gives (30 - 16) times the step, which is
        // exactly 1.
        UnpackVector(v, f | (f << 5) | (f << 10));
        const float want = static_cast<float>(f - 16) * 0.071428575f;
        EXPECT_EQ(v.x, want);
        EXPECT_EQ(v.y, want);
        EXPECT_EQ(v.z, want);
    }
    UnpackVector(v, -1);  // all fields 31
    EXPECT_EQ(v.z, 15 * 0.071428575f);
}

TEST(PackVector, SnapUnitComponents) {
    // Components within 5e-6 of 0, 1 or -1 snap to that value, while those 1e-5 away stay as they
    // are.
    Vec3 v{0.000005f, 0.999995f, -0.3f};
    SnapUnitComponents(v);
    EXPECT_EQ(v.x, 0.0f);
    EXPECT_EQ(v.y, 1.0f);
    EXPECT_EQ(v.z, -0.3f);
    Vec3 w{-0.999995f, -0.00001f, 0.99999f};
    SnapUnitComponents(w);
    EXPECT_EQ(w.x, -1.0f);
    EXPECT_EQ(w.y, -0.00001f);
    EXPECT_EQ(w.z, 0.99999f);
}

TEST(Colours, MakeARGBSpillsAndClampToByte) {
    struct Case {
        float r, g, b, a;
        uint32_t argb;
    } cases[] = {
        {0x12, 0x34, 0x56, 0x78, 0x78123456u},
        {256, 0, 0, 0, 0x01000000u},  // red overflows into alpha
        {0, 0, 256, 0, 0x00000100u},
        {255.9f, 0, 0, 255, 0xFFFF0000u},
        {0, 0, -1, 0, 0xFFFFFFFFu},  // a negative channel borrows from all above
        {0, 0, 0, 256, 0x00000000u},  // alpha past 255 falls off the word
    };
    // Channels are added after shifting rather than masked, so an overflow carries into the next
    // byte up and a negative channel borrows from above. 255.9 truncates to 255.
    for (const Case& c : cases)
        EXPECT_EQ(MakeARGB(c.r, c.g, c.b, c.a), c.argb) << c.r << " " << c.g << " " << c.b;

    // Values between 0 and 255 pass unchanged, fractions included.
    EXPECT_EQ(ClampToByte(-1.0f), 0.0f);
    EXPECT_EQ(ClampToByte(12.5f), 12.5f);
    EXPECT_EQ(ClampToByte(255.0f), 255.0f);
    EXPECT_EQ(ClampToByte(300.0f), 255.0f);

    // Mode 2 moves the largest of red, green and blue into green and clears red and blue, keeping
    // alpha. Mode 1 leaves the colour as it is.
    EXPECT_EQ(ColorToGreenMax(0x80102030u, 2), 0x80003000u);
    EXPECT_EQ(ColorToGreenMax(0x80F02030u, 2), 0x8000F000u);
    EXPECT_EQ(ColorToGreenMax(0x80102030u, 1), 0x80102030u);
    // Red and green move up one bit, and green's new low bit is zero. So 0x7FFF becomes 0xFFDF,
    // green bit 0x0020 becomes 0x0040, and the top bit 0x8000 is dropped.
    EXPECT_EQ(Rgb555To565(0x7FFF), 0xFFDF);
    EXPECT_EQ(Rgb555To565(0x001F), 0x001F);
    uint16_t image[4] = {0x7FFF, 0x0020, 0x8000, 0x001F};
    Image555To565(image, 2, 2);
    EXPECT_EQ(image[0], 0xFFDF);
    EXPECT_EQ(image[1], 0x0040);
    EXPECT_EQ(image[2], 0x0000);
    EXPECT_EQ(image[3], 0x001F);
}

TEST(Flags, SetFlagsAndBitPairs) {
    uint16_t w16 = 0x00F0;
    // Any nonzero value sets the bits, -5 included, and zero clears them. Other bits are kept.
    SetFlag16(&w16, 0x0101, 1);
    EXPECT_EQ(w16, 0x01F1);
    SetFlag16(&w16, 0x00F0, 0);
    EXPECT_EQ(w16, 0x0101);
    uint32_t w32 = 0;
    SetFlag32(&w32, 0x80000000u, -5);
    EXPECT_EQ(w32, 0x80000000u);
    SetFlag32(&w32, 0x80000000u, 0);
    EXPECT_EQ(w32, 0u);

    struct Case {
        uint32_t mask;
        int32_t first;
    } pairs[] = {
        {0, 0}, {1, 1}, {2, 1}, {4, 2}, {0xC000, 8}, {0x10000, 0}, {0x30, 3}, {0xFFFF, 1},
    };
    // The mask is read as eight two-bit pairs from bit 0. The result is the 1-based index of the
    // lowest pair with a bit set, or 0 when there is none, so bit 16 gives 0.
    for (const Case& c : pairs) EXPECT_EQ(FirstSetBitPair(c.mask), c.first) << c.mask;
}

TEST(Flags, MeshPartMask) {
    struct Case {
        uint32_t bits, mask;
    } cases[] = {
        {0x00, 0xAAAA0000u}, {0x01, 0xAAA90000u}, {0x03, 0xAAA50000u},
        {0x80, 0x6AAA0000u}, {0xFF, 0x55550000u}, {0x100, 0xAAAA0000u},  // only 8 parts
    };
    // Each of the eight part bits turns its pair in the upper half from 10 to 01. Bit 0 changes
    // 0xAAAA0000 to 0xAAA90000, and bit 7 changes it to 0x6AAA0000.
    for (const Case& c : cases) EXPECT_EQ(MeshPartMask(c.bits), c.mask) << c.bits;
}

TEST(Waves, FractionAndTriangle) {
    struct Case {
        float t, frac, triangle;
    } cases[] = {
        {0.25f, 0.25f, 0.5f}, {0.5f, 0.5f, 1.0f},   {0.75f, 0.75f, 0.5f},
        {-0.25f, 0.75f, 0.5f}, {2.0f, 0.0f, 0.0f}, {1.125f, 0.125f, 0.25f},
    };
    for (const Case& c : cases) {
        // FracPart subtracts the floor, so -0.25 gives 0.75. The triangle wave rises from 0 to 1
        // over the first half of each period and falls back, so 0.125 gives 0.25.
        EXPECT_EQ(FracPart(c.t), c.frac) << c.t;
        EXPECT_EQ(TriangleWave(c.t), c.triangle) << c.t;
    }
    // One turn spans 256 steps, so pi gives 128 and 2 pi wraps to 0.
    EXPECT_EQ(AngleToByte(0.0f), 0);
    EXPECT_EQ(AngleToByte(3.1415927f), 128);
    EXPECT_EQ(AngleToByte(-3.1415927f), 128);  // -128 & 0xFF
    EXPECT_EQ(AngleToByte(6.2831855f), 0);
}

TEST(SmallHelpers, RadiusRecordAndHeightRange) {
    RadiusRecord r;
    RadiusRecordReset(r);
    // The record keeps the largest squared length, 25 from (3, 0, 4) against 3 from (1, 1, 1), and
    // Finish takes its root. A record starting as {2, 0} gets radiusSq 4.
    RadiusRecordAddPoint(r, Vec3{3, 0, 4});
    RadiusRecordAddPoint(r, Vec3{1, 1, 1});
    RadiusRecordFinish(r);
    EXPECT_EQ(r.radiusSq, 25.0f);
    EXPECT_EQ(r.radius, 5.0f);
    RadiusRecord given{2.0f, 0.0f};
    RadiusRecordFinish(given);
    EXPECT_EQ(given.radiusSq, 4.0f);

    const Vec3 points[] = {{0, 2.9f, 0}, {0, -1.5f, 0}, {0, 7.0f, 0}};
    int32_t lo, hi;
    // Heights are truncated toward zero, so -1.5 gives -1 and 7.0 gives 7. With no points, fixed
    // values are still written.
    ModelHeightRange(points, 3, &lo, &hi);
    EXPECT_EQ(lo, -1);
    EXPECT_EQ(hi, 7);
    ModelHeightRange(points, 0, &lo, &hi);
    EXPECT_EQ(lo, 10241024);
    EXPECT_EQ(hi, 10241025);

    Vec3 v{0, 3, 4};
    Vec3FastNormalize(v);
    EXPECT_NEAR(v.y, 0.6f, 1e-5f);
    EXPECT_NEAR(FastInvSqrt(4.0f), 0.5f, 1e-5f);

    int32_t a = 1, b = 2, c = 3;
    // ZeroThreeInts zeroes all three ints and returns its first pointer.
    EXPECT_EQ(ZeroThreeInts(&a, &b, &c), &a);
    EXPECT_EQ(a + b + c, 0);
    EXPECT_EQ(ReturnZero(), 0);
    DoNothing();
    EXPECT_EQ(ReturnObject(&a), &a);
    EXPECT_EQ(ReturnObject(nullptr), nullptr);
}

} // namespace
