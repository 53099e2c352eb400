/*
 * Tests for the curve helpers and for the path and node-track evaluators. A PathRecord is built
 * zeroed on the heap and keys are appended with AddKey. calcpath samples a path by time, while
 * PathPointAtDistance samples it by distance around a closed loop, using arc lengths from
 * CalcPathLengths when ease is set. Output records start filled with the 0x5A byte, so the tests
 * can check which fields each evaluator writes and that refused inputs write nothing.
 * EvaluateNodeTrack is checked separately against a small table of per-node keys.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "core/angles.h"
#include "core/spline.h"

namespace {

void ExpectVec(const Vec3& v, const Vec3& e, float tolerance = 1e-4f) {
    EXPECT_NEAR(v.x, e.x, tolerance);
    EXPECT_NEAR(v.y, e.y, tolerance);
    EXPECT_NEAR(v.z, e.z, tolerance);
}

// Row 1 (m[3] to m[5]) is (0, 1, 0), the row PieceAt uses as a key's tangent.
const Mat3 kIdentity{{1, 0, 0, 0, 1, 0, 0, 0, 1}};

// Records are large; tests build them on the heap, zeroed.
std::unique_ptr<PathRecord> NewPath() {
    auto path = std::make_unique<PathRecord>();
    // Zeroing leaves keyCount, tension, ease, hold and every other field at 0 unless a test sets
    // it.
    std::memset(path.get(), 0, sizeof(PathRecord));
    return path;
}

PathKey& AddKey(PathRecord& path, Vec3 position, float time) {
    PathKey& key = path.keys[path.keyCount++];
    key.position = position;
    key.time = time;
    key.basis = kIdentity;
    // Returns the new key so a test can set further fields on it in the same expression.
    return key;
}

PathPoint Sentinel() {
    PathPoint p;
    // Every 4-byte field then reads 0x5A5A5A5A, so a field an evaluator leaves alone is easy to
    // spot.
    std::memset(&p, 0x5A, sizeof p);
    return p;
}

TEST(Curves, HermiteAndCatmullRomEndPoints) {
    // The arguments run p0, t0, p1, t1, u. u = 0 gives 2 and u = 1 gives 5, whatever the tangents.
    EXPECT_FLOAT_EQ(Hermite1(2, 7, 5, -3, 0), 2.0f);
    EXPECT_FLOAT_EQ(Hermite1(2, 7, 5, -3, 1), 5.0f);
    // Tangents (p1 - p0) give the straight line at uniform speed.
    EXPECT_FLOAT_EQ(Hermite1(2, 3, 5, 3, 0.25f), 2.75f);

    // Any weight keeps the ends at p1 and p2. Weight 1 is plain linear blending, so 1 + 8 * 0.25 =
    // 3.
    for (const float w : {0.0f, 0.3f, 1.0f}) {
        EXPECT_NEAR(CatmullRomBlend(-4, 1, 9, 2, 0, w), 1.0f, 1e-6f) << w;
        EXPECT_NEAR(CatmullRomBlend(-4, 1, 9, 2, 1, w), 9.0f, 1e-5f) << w;
    }
    EXPECT_FLOAT_EQ(CatmullRomBlend(-4, 1, 9, 2, 0.25f, 1), 3.0f);
    // Evenly spaced collinear points give the line itself.
    EXPECT_NEAR(CatmullRomBlend(0, 10, 20, 30, 0.5f, 0), 15.0f, 1e-5f);
    Vec3 out;
    // u = 1 gives p2 = (3, 4, 5), whatever the weight.
    CatmullRomBlendVec3(out, Vec3{0, 0, 0}, Vec3{1, 2, 3}, Vec3{3, 4, 5}, Vec3{9, 9, 9}, 1, 0.5f);
    ExpectVec(out, Vec3{3, 4, 5});
}

TEST(Curves, ArcLengthOfAStraightHermiteIsTheChord) {
    // Tangents equal to the chord (3, 4, 0) give uniform motion along it, for a length of 5.
    EXPECT_NEAR(HermiteArcLength(Vec3{0, 0, 0}, Vec3{3, 4, 0}, Vec3{3, 4, 0}, Vec3{3, 4, 0}),
                5.0f, 1e-4f);
    // Zero tangents: still the straight segment, at a varying speed.
    EXPECT_NEAR(HermiteArcLength(Vec3{1, 1, 1}, Vec3{0, 0, 0}, Vec3{1, 1, 11}, Vec3{0, 0, 0}),
                10.0f, 1e-4f);
    // A bent curve is longer than its chord.
    EXPECT_GT(HermiteArcLength(Vec3{0, 0, 0}, Vec3{0, 10, 0}, Vec3{10, 0, 0}, Vec3{0, -10, 0}),
              10.5f);
}

// Keys at times 0, 100, 200, 300, 400 along x, 10 units apart; key 1 rests 20 ms.
std::unique_ptr<PathRecord> TimedPath() {
    auto path = NewPath();
    for (int i = 0; i < 5; ++i) {
        PathKey& key = AddKey(*path, Vec3{10.0f * i, 0, 0}, 100.0f * i);
        key.angleA = 0.1f * i;
        key.angleB = -0.2f * i;
        key.value = 5.0f * i;
    }
    // Key 1's hold of 20 keeps times 100 to 120 at key 1, and its piece then runs from 120 to 200.
    path->keys[1].hold = 20;
    return path;
}

TEST(calcpath, HoldBeforeAndAfterThePieces) {
    auto path = TimedPath();
    struct Case {
        float t;
        int result;
        int key;  // whose values are returned
    } cases[] = {
        {100, 1, 1}, {110, 1, 1}, {120, 1, 1},  // resting at key 1
        {50, 0, 3}, {-5, 0, 3}, {401, 0, 3},   // outside: key N-2
        {200, 1, 2},                             // start of key 2's piece, no hold
    };
    // Times inside piece 0, before 0 or past the last key return 0 and give key 3, the
    // second-to-last key, rather than an end key. Times from key 1 on return 1. The 0x5A fields
    // show that calcpath leaves unused0 and cleared alone.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        PathPoint out = Sentinel();
        EXPECT_EQ(calcpath(*path, c.t, out), c.result);
        const PathKey& key = path->keys[c.key];
        ExpectVec(out.position, key.position);
        EXPECT_NEAR(out.angleA, key.angleA, 1e-6f);
        EXPECT_NEAR(out.angleB, key.angleB, 1e-6f);
        EXPECT_NEAR(out.value, key.value, 1e-5f);
        EXPECT_EQ(out.unused0, 0x5A5A5A5Au);
        const PathPoint untouched = Sentinel();
        EXPECT_EQ(std::memcmp(out.cleared, untouched.cleared, sizeof out.cleared), 0);
    }
}

TEST(calcpath, CurveTensionAngleBlendAndEase) {
    auto path = TimedPath();
    PathPoint out = Sentinel();
    // After the hold: u = (160 - 120) / (200 - 120) = 0.5.
    ASSERT_EQ(calcpath(*path, 160, out), 1);
    // The keys are evenly spaced, so the blend at u = 0.5 lands midway: x is 15, angleA is 0.15
    // and value is 7.5.
    EXPECT_NEAR(out.position.x, 15.0f, 1e-4f);
    EXPECT_NEAR(out.angleA, 0.15f, 1e-6f);
    EXPECT_NEAR(out.value, 7.5f, 1e-5f);

    // Tension 1 is the chord; the angles follow angleBlend, the value never blends.
    path->keys[1].position.y = 0;
    // Key 0 moves off the line, but tension 1 on key 1 drops it from the position, so y stays 0.
    path->keys[0].position.y = 50;
    path->keys[1].tension = 1;
    ASSERT_EQ(calcpath(*path, 160, out), 1);
    EXPECT_NEAR(out.position.y, 0.0f, 1e-5f);
    path->keys[0].angleA = 3;
    path->keys[1].angleBlend = 1;
    // angleBlend 1 makes the angles linear between keys 1 and 2, so key 0's angleA of 3 has no
    // effect.
    ASSERT_EQ(calcpath(*path, 160, out), 1);
    EXPECT_NEAR(out.angleA, 0.15f, 1e-6f);
    path->keys[0].value = 100;
    ASSERT_EQ(calcpath(*path, 160, out), 1);
    // The value still takes key 0 into account, with weight 0.
    EXPECT_FLOAT_EQ(out.value, CatmullRomBlend(100, 5, 10, 15, 0.5f, 0));

    // Ease 16 gives e = 0.5: u = (0.5 * 0.5 + 0.5) * 0.5 = 0.375.
    path->keys[1].ease = 16;
    ASSERT_EQ(calcpath(*path, 160, out), 1);
    // angleBlend 1 from above still holds, hence weight 1 in the expected blend.
    EXPECT_FLOAT_EQ(out.angleB, CatmullRomBlend(0, -0.2f, -0.4f, -0.6f, 0.375f, 1));
}

TEST(calcpath, LastPieceUsesItsEndKeyAsOuterControlPoint) {
    auto path = TimedPath();
    path->keys[5].position = Vec3{1e30f, 1e30f, 1e30f};  // the spare slot must not be read
    path->keys[5].value = 1e30f;
    PathPoint out = Sentinel();
    // Piece 3 to 4 takes key 4 again as its outer control point, which is why the expected value
    // is CatmullRomBlend(10, 15, 20, 20).
    ASSERT_EQ(calcpath(*path, 350, out), 1);
    Vec3 expected;
    CatmullRomBlendVec3(expected, path->keys[2].position, path->keys[3].position,
                        path->keys[4].position, path->keys[4].position, 0.5f, 0);
    ExpectVec(out.position, expected);
    EXPECT_FLOAT_EQ(out.value, CatmullRomBlend(10, 15, 20, 20, 0.5f, 0));

    // The same at the largest key count.
    auto full = NewPath();
    for (int i = 0; i < kPathMaxKeys; ++i) AddKey(*full, Vec3{float(i), 0, 0}, 10.0f * i);
    // Keys sit at x = i with time 10 i, so time 625 is halfway between keys 62 and 63.
    ASSERT_EQ(calcpath(*full, 625, out), 1);
    EXPECT_TRUE(std::isfinite(out.position.x));
    EXPECT_GT(out.position.x, 62.0f);
    EXPECT_LT(out.position.x, 63.0f);
}

TEST(calcpath, ShortPaths) {
    auto path = NewPath();
    PathPoint out = Sentinel();
    // With no keys the result is 0 and the position is left untouched.
    EXPECT_EQ(calcpath(*path, 0, out), 0);
    EXPECT_EQ(out.unused0, 0x5A5A5A5Au);
    const PathPoint untouched = Sentinel();
    EXPECT_EQ(std::memcmp(&out.position, &untouched.position, sizeof(Vec3)), 0);

    AddKey(*path, Vec3{1, 2, 3}, 0).value = 4;
    // One key returns 0 with that key's values. With two keys, key N-2 is key 0, matching the
    // outside-time rule above.
    EXPECT_EQ(calcpath(*path, 0, out), 0);
    ExpectVec(out.position, Vec3{1, 2, 3});
    EXPECT_EQ(out.value, 4.0f);

    AddKey(*path, Vec3{5, 6, 7}, 10);
    EXPECT_EQ(calcpath(*path, 5, out), 0);
    ExpectVec(out.position, Vec3{1, 2, 3});
}

// Three keys of times 100, 50 and 80 around a closed loop.
std::unique_ptr<PathRecord> LoopPath() {
    // In PathPointAtDistance a key's time acts as the length of its piece, so the loop is 100 + 50
    // + 80 = 230 long and the third piece closes back to key 0.
    auto path = NewPath();
    AddKey(*path, Vec3{0, 0, 0}, 100);
    AddKey(*path, Vec3{100, 0, 0}, 50);
    AddKey(*path, Vec3{100, 0, 50}, 80);
    return path;
}

Vec3 PieceAt(const PathRecord& path, int k, float u, const Vec3& base) {
    // For the reference piece, the next key wraps to 0 and both ends are offset by base. Each
    // tangent is its key's basis row 1, scaled by (1 - tension) times the chord length.
    const int j = k + 1 < int(path.keyCount) ? k + 1 : 0;
    const PathKey& a = path.keys[k];
    const PathKey& b = path.keys[j];
    const Vec3 p1{base.x + a.position.x, base.y + a.position.y, base.z + a.position.z};
    const Vec3 p2{base.x + b.position.x, base.y + b.position.y, base.z + b.position.z};
    const float f = (1 - a.tension) * Vec3Length(Vec3{p2.x - p1.x, p2.y - p1.y, p2.z - p1.z});
    const Vec3 t1{a.basis.m[3] * f, a.basis.m[4] * f, a.basis.m[5] * f};
    const Vec3 t2{b.basis.m[3] * f, b.basis.m[4] * f, b.basis.m[5] * f};
    Vec3 out;
    return HermiteVec3(out, p1, t1, p2, t2, u);
}

TEST(PathPointAtDistance, FindsThePieceAndWraps) {
    auto path = LoopPath();
    const Vec3 base{1000, 2000, 3000};
    struct Case {
        float distance, scale;
        int piece;
        float u;
    } cases[] = {
        {0, 1, 0, 0},       {100, 1, 1, 0},       {229, 1, 2, 79.0f / 80},
        {231, 1, 0, 0.01f}, {60, 2, 0, 0.3f},     {30, 1, 0, 0.3f},
        {460 + 125, 1, 1, 0.5f},  // twice round, then into key 1's piece
    };
    // Distance is divided by scale before lookup. 60 at scale 2 is 30 into piece 0, so u = 0.3.
    // 229 is 79 into piece 2. 231 wraps past 230 to u = 0.01. 585 drops two laps of 230 to reach
    // 125, which is 25 into piece 1 of length 50.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.distance << " x" << c.scale);
        PathPoint out = Sentinel();
        ASSERT_TRUE(PathPointAtDistance(base.x, base.y, base.z, *path, c.distance, out, c.scale));
        ExpectVec(out.position, PieceAt(*path, c.piece, c.u, base), 1e-3f);
        // Unlike calcpath, PathPointAtDistance zeroes cleared[0] and cleared[1], but it still
        // leaves the unused fields.
        EXPECT_EQ(out.cleared[0], 0.0f);
        EXPECT_EQ(out.cleared[1], 0.0f);
        EXPECT_EQ(out.unused0, 0x5A5A5A5Au);
        EXPECT_EQ(out.unused1[2], 0x5A5A5A5Au);
        EXPECT_EQ(out.unused2[0], 0x5A5A5A5Au);
    }
    // Halving the distance and doubling the scale give bit-identical positions.
    PathPoint a = Sentinel(), b = Sentinel();
    ASSERT_TRUE(PathPointAtDistance(0, 0, 0, *path, 60, a, 2));
    ASSERT_TRUE(PathPointAtDistance(0, 0, 0, *path, 30, b, 1));
    EXPECT_EQ(std::memcmp(&a.position, &b.position, sizeof(Vec3)), 0);
    ExpectVec(b.position, PieceAt(*path, 0, 0.3f, Vec3{0, 0, 0}));

    PathPoint exact = Sentinel();
    // A distance at the end of piece 0 lands exactly on key 1.
    ASSERT_TRUE(PathPointAtDistance(0, 0, 0, *path, 100, exact, 1));
    ExpectVec(exact.position, Vec3{100, 0, 0}, 1e-6f);
}

TEST(PathPointAtDistance, AnglesTakeTheShortWayAndBasisStaysOrthonormal) {
    auto path = LoopPath();
    // Going from 6.1 to 0.1 is 6.0 the long way but about 0.28 across 2 pi. At u = 0.5 the angle
    // therefore rises past 6.1 and is not wrapped back below 2 pi.
    path->keys[0].angleA = 6.1f;
    path->keys[1].angleA = 0.1f;
    // Key 1's basis has row 1 (1, 0, 0), against key 0's identity row (0, 1, 0).
    path->keys[1].basis = Mat3{{0, 0, -1, 1, 0, 0, 0, -1, 0}};
    PathPoint out = Sentinel();
    ASSERT_TRUE(PathPointAtDistance(0, 0, 0, *path, 50, out, 1));
    EXPECT_GT(out.angleA, 6.1f);
    EXPECT_LT(out.angleA, 6.1f + 0.2832f);
    const Mat3& m = out.basis;
    const Vec3 r0{m.m[0], m.m[1], m.m[2]}, r1{m.m[3], m.m[4], m.m[5]}, r2{m.m[6], m.m[7], m.m[8]};
    EXPECT_NEAR(Vec3Length(r0), 1, 1e-5f);
    EXPECT_NEAR(Vec3Length(r1), 1, 1e-5f);
    EXPECT_NEAR(Vec3Length(r2), 1, 1e-5f);
    EXPECT_NEAR(Vec3Dot(r0, r1), 0, 1e-5f);
    EXPECT_NEAR(Vec3Dot(r1, r2), 0, 1e-5f);
    // Halfway the tangent lies between the two keys' tangents (0, 1, 0) and (1, 0, 0).
    EXPECT_NEAR(r1.x, 0.70710677f, 1e-5f);
    EXPECT_NEAR(r1.y, 0.70710677f, 1e-5f);
}

TEST(PathPointAtDistance, EaseRamp) {
    // Two keys: neither neighbour rate exists, so the piece never leaves its first key.
    auto two = NewPath();
    AddKey(*two, Vec3{0, 0, 0}, 100).ease = 1;
    AddKey(*two, Vec3{100, 0, 0}, 100);
    // Arc lengths are measured before the ease is used.
    CalcPathLengths(*two);
    ASSERT_GT(two->keys[0].arcLength, 0.0f);
    for (const float d : {0.0f, 30.0f, 99.0f}) {
        PathPoint out = Sentinel();
        ASSERT_TRUE(PathPointAtDistance(0, 0, 0, *two, d, out, 1));
        ExpectVec(out.position, Vec3{0, 0, 0}, 1e-6f);
    }
    // The closing piece has no arc length: it keeps the plain parameter.
    two->keys[1].ease = 1;
    PathPoint closing = Sentinel();
    ASSERT_TRUE(PathPointAtDistance(0, 0, 0, *two, 150, closing, 1));
    // 150 is 50 into piece 1 of length 100, so u = 0.5.
    ExpectVec(closing.position, PieceAt(*two, 1, 0.5f, Vec3{0, 0, 0}));

    // Equal straight pieces: the ramp is flat and matches the plain parameter.
    auto line = NewPath();
    for (int i = 0; i < 4; ++i) {
        PathKey& key = AddKey(*line, Vec3{10.0f * i, 0, 0}, 10);
        key.basis = Mat3{{0, -1, 0, 1, 0, 0, 0, 0, 1}};  // tangent along +x
    }
    CalcPathLengths(*line);
    PathPoint plain = Sentinel(), eased = Sentinel();
    // Distance 13 is 3 into piece 1, so u = 0.3, which on this straight line is x = 13 with or
    // without ease.
    ASSERT_TRUE(PathPointAtDistance(0, 0, 0, *line, 13, plain, 1));
    line->keys[1].ease = 1;
    ASSERT_TRUE(PathPointAtDistance(0, 0, 0, *line, 13, eased, 1));
    ExpectVec(eased.position, plain.position, 1e-3f);
    ExpectVec(eased.position, Vec3{13, 0, 0}, 1e-3f);
}

TEST(PathPointAtDistance, RefusesPathsItCannotFollow) {
    PathPoint out = Sentinel();
    auto empty = NewPath();
    // No keys, one key, all key times 0, scale 0, and a NaN or infinite distance each return false
    // without writing out.
    EXPECT_FALSE(PathPointAtDistance(0, 0, 0, *empty, 5, out, 1));
    auto one = NewPath();
    AddKey(*one, Vec3{1, 1, 1}, 100);
    EXPECT_FALSE(PathPointAtDistance(0, 0, 0, *one, 5, out, 1));
    auto still = NewPath();
    AddKey(*still, Vec3{0, 0, 0}, 0);
    AddKey(*still, Vec3{1, 0, 0}, 0);
    EXPECT_FALSE(PathPointAtDistance(0, 0, 0, *still, 5, out, 1));
    auto loop = LoopPath();
    EXPECT_FALSE(PathPointAtDistance(0, 0, 0, *loop, 5, out, 0));
    EXPECT_FALSE(PathPointAtDistance(0, 0, 0, *loop, NAN, out, 1));
    EXPECT_FALSE(PathPointAtDistance(0, 0, 0, *loop, INFINITY, out, 1));
    const PathPoint untouched = Sentinel();
    EXPECT_EQ(std::memcmp(&out, &untouched, sizeof out), 0);

    // A distance far beyond the path still ends on it.
    ASSERT_TRUE(PathPointAtDistance(0, 0, 0, *loop, 1e30f, out, 1));
    EXPECT_TRUE(std::isfinite(out.position.x));
    // A negative scale is refused, just as PathPointAtDistance refused scale 0.
    EXPECT_TRUE(PathIsFollowable(*loop, 1));
    EXPECT_FALSE(PathIsFollowable(*loop, -1));
}

TEST(CalcPathLengths, StraightKeysGiveTheChords) {
    auto path = NewPath();
    const Mat3 alongX{{0, -1, 0, 1, 0, 0, 0, 0, 1}};
    AddKey(*path, Vec3{0, 0, 0}, 1).basis = alongX;
    AddKey(*path, Vec3{3, 0, 0}, 1).basis = alongX;
    AddKey(*path, Vec3{10, 0, 0}, 1).basis = alongX;
    // Slot 3 lies past the last key, and CalcPathLengths must reset it and overwrite the stale
    // total.
    path->keys[3].arcLength = 99;
    path->totalLength = 99;
    CalcPathLengths(*path);
    // Each key's arc length covers its piece to the next key, here 3 and 7. The total skips the
    // closing piece back to key 0, so it is 10, not 20.
    EXPECT_NEAR(path->keys[0].arcLength, 3.0f, 1e-4f);
    EXPECT_NEAR(path->keys[1].arcLength, 7.0f, 1e-4f);
    EXPECT_NEAR(path->totalLength, 10.0f, 1e-4f);
    EXPECT_EQ(path->keys[3].arcLength, 0.0f);

    // The largest path clears the spare slot after its last key.
    auto full = NewPath();
    for (int i = 0; i < kPathMaxKeys; ++i) AddKey(*full, Vec3{float(i), 0, 0}, 1).basis = alongX;
    // The key array has one slot beyond kPathMaxKeys keys, and that slot is cleared the same way.
    full->keys[kPathMaxKeys].arcLength = 99;
    CalcPathLengths(*full);
    EXPECT_EQ(full->keys[kPathMaxKeys].arcLength, 0.0f);
    EXPECT_NEAR(full->totalLength, 63.0f, 1e-3f);
}

TEST(NodeTrack, NodesBlendBetweenKeysMeasuredFromTheRestPose) {
    const float r = std::sqrt(0.5f);
    // Key 0 is the rest pose; node 0 turns from x to y to z, node 1 only moves up.
    const NodeTrackKey keys[] = {
        {{0, 0, 0}, {1, 0, 0}},  {{5, 5, 5}, {0, 1, 0}},
        {{10, 0, 0}, {0, 1, 0}}, {{5, 5, 5}, {0, 1, 0}},
        {{20, 0, 0}, {0, 0, 1}}, {{5, 6, 5}, {0, 1, 0}},
    };
    // Keys are stored key by key, with nodeCount entries of offset and direction each, so six
    // entries hold three keys of two nodes.
    NodeTrack track;
    track.keyCount = 3;
    track.length = 3.0f;
    track.nodeCount = 2;
    track.keys = keys;
    struct Case {
        float t;
        Vec3 offset0, direction0, offset1;
    } cases[] = {
        {0.5f, {15, 0, 0}, {0, r, r}, {0, 0.5f, 0}},  // halfway from key 1 to key 2
        {0.0f, {10, 0, 0}, {0, 1, 0}, {0, 0, 0}},     // x = 0 is key 1
        {1.0f, {20, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        {0.25f, {12.5f, 0, 0}, {0, 0.9486833f, 0.3162278f}, {0, 0.25f, 0}},
        {7.0f, {20, 0, 0}, {0, 0, 1}, {0, 1, 0}},     // past the end: the last key
        {-2.0f, {10, 0, 0}, {0, 1, 0}, {0, 0, 0}},
    };
    // t from 0 to 1 spans key 1 to key 2 and is clamped outside that range. Offsets are key
    // positions minus the rest pose, so node 1 at (5, 6, 5) against (5, 5, 5) gives (0, 1, 0).
    // Directions are blended and then normalised: at 0.25, (0, 0.75, 0.25) divided by its length
    // 0.7906 gives (0, 0.9487, 0.3162).
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        NodeTrackPose pose[2];
        ASSERT_TRUE(EvaluateNodeTrack(track, pose, c.t));
        ExpectVec(pose[0].offset, c.offset0);
        ExpectVec(pose[1].offset, c.offset1);
        Vec3 turned;
        // The pose rotation turns node 0's rest direction (1, 0, 0) onto the blended direction.
        // Node 1 never turns, so both of its axes come back unchanged.
        Mat3MulXYZTransposed(turned, pose[0].rotation, 1, 0, 0);
        ExpectVec(turned, c.direction0);
        Mat3MulXYZTransposed(turned, pose[1].rotation, 0, 1, 0);  // unturned: the identity
        ExpectVec(turned, Vec3{0, 1, 0});
        Mat3MulXYZTransposed(turned, pose[1].rotation, 1, 0, 0);
        ExpectVec(turned, Vec3{1, 0, 0});
    }

    NodeTrackPose untouched[2], reference[2];
    std::memset(untouched, 0x7F, sizeof untouched);
    std::memcpy(reference, untouched, sizeof reference);
    NodeTrack broken = track;
    broken.length = 0.0f;
    // Zero length, a NaN time and zero keys each return false.
    EXPECT_FALSE(EvaluateNodeTrack(broken, untouched, 1.0f));
    EXPECT_FALSE(EvaluateNodeTrack(track, untouched, std::nanf("")));
    broken = track;
    broken.keyCount = 0;
    EXPECT_FALSE(EvaluateNodeTrack(broken, untouched, 1.0f));
    EXPECT_EQ(std::memcmp(untouched, reference, sizeof reference), 0);  // nothing written
}

} // namespace
