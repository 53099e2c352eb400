/*
 * Interpolates keyed paths and tracks, with Hermite and blended Catmull-Rom evaluators serving
 * four entry points. calcpath interpolates a path by key time. CalcPathLengths stores each piece's
 * sampled arc length and the total. PathPointAtDistance places a point, two angles and a basis at
 * a distance along a looping path. EvaluateNodeTrack turns a key-major track into per-node
 * rotations and offsets. PathPointAtDistance reads the arcLength values that CalcPathLengths
 * writes, so its speed ramp acts only after that has run.
 */
#include "core/spline.h"

#include <algorithm>
#include <cmath>

#include "core/angles.h"
#include "core/geometry.h"

namespace {

// Distances this many times the path's length are first reduced with fmod, so that the
// wrap below takes a bounded number of steps and always makes progress.
constexpr float kMaxWrapLaps = 1024.0f;

void CopyKeyValues(const PathKey& key, PathPoint& out) {
    out.position = key.position;
    out.angleA = key.angleA;
    out.angleB = key.angleB;
    out.value = key.value;
}

float Distance(const Vec3& a, const Vec3& b) {
    return Vec3Length(Vec3{b.x - a.x, b.y - a.y, b.z - a.z});
}

Vec3 Scaled(const Vec3& v, float s) { return Vec3{v.x * s, v.y * s, v.z * s}; }

// Elements 3-5 of a key's basis serve as its tangent direction in the Hermite tangents below.
Vec3 BasisRow1(const Mat3& m) { return Vec3{m.m[3], m.m[4], m.m[5]}; }

// Arc length per unit of scaled time of a piece; a piece without time has no rate.
float PieceRate(const PathKey& key, float scale) {
    const float span = scale * key.time;
    // For example, arcLength 10, time 2 and scale 0.5 give a rate of 10.
    return span > 0.0f ? key.arcLength / span : 0.0f;
}

} // namespace

// The cubic Hermite basis in Horner form: u = 0 gives p0 with slope t0, and u = 1 gives p1 with
// slope t1.
float Hermite1(float p0, float t0, float p1, float t1, float u) {
    return (((2.0f * p0 + t0 + t1 - 2.0f * p1) * u + (3.0f * p1 - 2.0f * t0 - t1 - 3.0f * p0)) * u +
            t0) * u +
           p0;
}

Vec3& HermiteVec3(Vec3& out, const Vec3& p0, const Vec3& t0, const Vec3& p1, const Vec3& t1,
                  float u) {
    out = Vec3{Hermite1(p0.x, t0.x, p1.x, t1.x, u), Hermite1(p0.y, t0.y, p1.y, t1.y, u),
               Hermite1(p0.z, t0.z, p1.z, t1.z, u)};
    return out;
}

float HermiteArcLength(const Vec3& p0, const Vec3& t0, const Vec3& p1, const Vec3& t1) {
    Vec3 previous;
    HermiteVec3(previous, p0, t0, p1, t1, 0.0f);
    float length = 0.0f;
    // Ten chords are summed. The bound 1.09 keeps the tenth sample, because u accumulated from ten
    // steps of 0.1 can land just above 1.
    for (float u = 0.1f; u <= 1.09f; u += 0.1f) {
        Vec3 sample;
        HermiteVec3(sample, p0, t0, p1, t1, u);
        length += Distance(previous, sample);
        previous = sample;
    }
    return length;
}

float CatmullRomBlend(float a, float b, float c, float d, float u, float w) {
    const float curve =
        (((1.5f * b - 0.5f * a - 1.5f * c + 0.5f * d) * u + (a - 2.5f * b + 2.0f * c - 0.5f * d)) *
             u +
         (0.5f * c - 0.5f * a)) *
            u +
        b;
    // The cubic passes through b at u = 0 and through c at u = 1, as the straight line does, so w
    // only reshapes the middle: w = 0 is pure Catmull-Rom and w = 1 is linear.
    return curve * (1.0f - w) + (b + (c - b) * u) * w;
}

Vec3& CatmullRomBlendVec3(Vec3& out, const Vec3& a, const Vec3& b, const Vec3& c,
                          const Vec3& d, float u, float w) {
    out = Vec3{CatmullRomBlend(a.x, b.x, c.x, d.x, u, w), CatmullRomBlend(a.y, b.y, c.y, d.y, u, w),
               CatmullRomBlend(a.z, b.z, c.z, d.z, u, w)};
    return out;
}

int calcpath(const PathRecord& path, float t, PathPoint& out) {
    const int n = static_cast<int>(path.keyCount > kPathMaxKeys ? kPathMaxKeys : path.keyCount);
    if (n == 0) return 0;
    if (n == 1) {
        CopyKeyValues(path.keys[0], out);
        return 0;
    }
    // The search starts at 1 so that key k-1 exists. With times 0, 1, 2, 3, t = 1.5 picks k = 1
    // and keys 0-3, while t = 0.5 matches no piece from key 1 on and copies key 2.
    int k = 1;
    while (k < n - 1 && !(path.keys[k].time <= t && t <= path.keys[k + 1].time)) ++k;
    if (k >= n - 1) {
        CopyKeyValues(path.keys[n - 2], out);
        return 0;
    }
    const PathKey& a = path.keys[k - 1];
    const PathKey& b = path.keys[k];
    const PathKey& c = path.keys[k + 1];
    // When c is the last key, d repeats it.
    const PathKey& d = path.keys[k + 2 < n ? k + 2 : n - 1];

    const float moveStart = b.time + b.hold;
    // During b's hold the result is b's values and the return is 1. The return is 0 only for an
    // empty or single-key path or for a time outside the searched pieces.
    if (t <= moveStart) {
        CopyKeyValues(b, out);
        return 1;
    }
    float u = (t - moveStart) / (c.time - moveStart);
    const float e = b.ease * 0.03125f;
    // e = ease/32 bends u into e u² + (1 - e) u, which keeps 0 and 1 fixed; ease 16 turns u = 0.5
    // into 0.375.
    u = (e * u + (1.0f - e)) * u;

    CatmullRomBlendVec3(out.position, a.position, b.position, c.position, d.position, u,
                        b.tension);
    out.angleA = CatmullRomBlend(a.angleA, b.angleA, c.angleA, d.angleA, u, b.angleBlend);
    out.angleB = CatmullRomBlend(a.angleB, b.angleB, c.angleB, d.angleB, u, b.angleBlend);
    // The value always uses pure Catmull-Rom.
    out.value = CatmullRomBlend(a.value, b.value, c.value, d.value, u, 0.0f);
    return 1;
}

void CalcPathLengths(PathRecord& path) {
    const uint32_t n = path.keyCount > kPathMaxKeys ? kPathMaxKeys : path.keyCount;
    path.totalLength = 0.0f;
    for (uint32_t i = 0; i + 1 < n; ++i) {
        PathKey& key = path.keys[i];
        const PathKey& next = path.keys[i + 1];
        // Scaling the tangent directions by the chord makes the curve's tangents match the gap
        // between the keys.
        const float chord = Distance(key.position, next.position);
        key.arcLength = HermiteArcLength(key.position, Scaled(BasisRow1(key.basis), chord),
                                         next.position, Scaled(BasisRow1(next.basis), chord));
        path.totalLength += key.arcLength;
    }
    path.keys[n].arcLength = 0.0f;
}

bool PathIsFollowable(const PathRecord& path, float scale) {
    if (path.keyCount < 2 || path.keyCount > kPathMaxKeys) return false;
    float sum = 0.0f;
    for (uint32_t k = 0; k < path.keyCount; ++k) sum += scale * path.keys[k].time;
    // The check also fails when any key time makes the sum infinite or NaN.
    return sum > 0.0f && std::isfinite(sum);
}

bool PathPointAtDistance(float baseX, float baseY, float baseZ, const PathRecord& path,
                         float distance, PathPoint& out, float scale) {
    if (!PathIsFollowable(path, scale) || !std::isfinite(distance)) return false;
    const int n = static_cast<int>(path.keyCount);

    // The piece: the first key whose running sum of scaled times passes the distance;
    // a distance past the whole sum goes round again.
    float total = 0.0f;
    for (int k = 0; k < n; ++k) total += scale * path.keys[k].time;
    float d = distance;
    // Far distances are cut to one lap: with a total of 6, d = 7000 (over 6144) becomes 4.
    if (d > total * kMaxWrapLaps) d = std::fmod(d, total);
    int k = -1;
    float along = 0.0f;
    // Each pass that finds no piece subtracts one lap. With times 1, 2, 3, scale 1 and d = 8, the
    // first pass ends at sum 6 and d becomes 2; the second pass then picks k = 1 with along = 1.
    for (;;) {
        float sum = 0.0f;
        for (int i = 0; i < n; ++i) {
            const float next = sum + scale * path.keys[i].time;
            if (next > d) {
                k = i;
                along = d - sum;
                break;
            }
            sum = next;
        }
        if (k >= 0) break;
        d -= sum;
    }

    // Where on the piece; the last piece closes the path back to key 0.
    const PathKey& from = path.keys[k];
    // The piece after the last key closes back to key 0.
    const int j = k + 1 < n ? k + 1 : 0;
    const PathKey& to = path.keys[j];
    const float span = scale * from.time;
    float u = span != 0.0f ? along / span : 0.0f;

    const Vec3 p1{baseX + from.position.x, baseY + from.position.y, baseZ + from.position.z};
    const Vec3 p2{baseX + to.position.x, baseY + to.position.y, baseZ + to.position.z};
    // Tension 1 zeroes both tangents; otherwise their size follows the distance between the placed
    // keys.
    const float f = (1.0f - from.tension) * Distance(p1, p2);
    const Vec3 t1 = Scaled(BasisRow1(from.basis), f);
    const Vec3 t2 = Scaled(BasisRow1(to.basis), f);

    // The speed ramp: the rate of arc length per unit of distance runs linearly from
    // the previous piece's to the next piece's over this piece. A piece without a length
    // (the closing piece has none) keeps the plain parameter.
    const float arc = from.arcLength;
    if (from.ease != 0.0f && arc > 0.0f) {
        const float r0 = k >= 1 ? PieceRate(path.keys[k - 1], scale) : 0.0f;
        const float r1 = j + 1 < n ? PieceRate(to, scale) : 0.0f;
        // The rate changes linearly along the piece and u comes from its integral. With equal
        // neighbour rates r, the first term vanishes and u = r * along / arc.
        u = ((r1 - r0) / (2.0f * arc / (r0 + r1)) * along * 0.5f + r0) * along / arc;
    }

    HermiteVec3(out.position, p1, t1, p2, t2, u);

    // Angles, through the shorter way round.
    const float da = anglediff(to.angleA, from.angleA);
    // The end tangent uses the next piece's difference, or this piece's own on the last piece. The
    // end value is from + da rather than the next key's angle, so the change follows da instead of
    // jumping by a full turn.
    const float ta = j + 1 < n ? anglediff(path.keys[j + 1].angleA, to.angleA) : da;
    out.angleA = Hermite1(from.angleA, da, from.angleA + da, ta, u);
    const float db = anglediff(to.angleB, from.angleB);
    const float tb = j + 1 < n ? anglediff(path.keys[j + 1].angleB, to.angleB) : db;
    out.angleB = Hermite1(from.angleB, db, from.angleB + db, tb, u);

    out.cleared[0] = 0.0f;
    out.cleared[1] = 0.0f;

    // Orientation: the keys' bases blended, row 1 made a unit tangent, then squared up
    // around it.
    Mat3Lerp(out.basis, from.basis, to.basis, 1.0f - u);
    Vec3 row1 = BasisRow1(out.basis);
    Vec3Normalize(row1);
    out.basis.m[3] = row1.x, out.basis.m[4] = row1.y, out.basis.m[5] = row1.z;
    OrthonormalizeMatrix3(out.basis);
    return true;
}

bool EvaluateNodeTrack(const NodeTrack& track, NodeTrackPose* out, float t) {
    if (track.keyCount < 1 || track.nodeCount < 1 || !track.keys || !out) return false;
    if (!(track.length > 0.0f) || !std::isfinite(track.length) || !std::isfinite(t)) return false;
    const int32_t last = track.keyCount - 1;
    // For example, 4 keys, length 2 and t = 0.6 give x = 1.2, k = 2, next = 3 and w = 0.8. The
    // clamp makes times outside 0..length use an end key.
    const float x = std::clamp(float(track.keyCount) * t / track.length, 0.0f, float(last));
    const int32_t k = std::min(int32_t(std::ceil(x)), last);
    const int32_t next = std::min(k + 1, last);
    const float w = float(k) - x;  // the weight of key k
    const size_t nodes = size_t(track.nodeCount);
    for (size_t n = 0; n < nodes; ++n) {
        // Keys are stored key-major at keys[k * nodeCount + n], and key 0 also serves as each
        // node's rest pose.
        const NodeTrackKey& rest = track.keys[n];
        const NodeTrackKey& a = track.keys[size_t(k) * nodes + n];
        const NodeTrackKey& b = track.keys[size_t(next) * nodes + n];
        Vec3 position, direction;
        Vec3Lerp(position, a.position.x, a.position.y, a.position.z, b.position.x, b.position.y,
                 b.position.z, w);
        Vec3Lerp(direction, a.direction.x, a.direction.y, a.direction.z, b.direction.x,
                 b.direction.y, b.direction.z, w);
        Vec3Normalize(direction);
        Vec3 axis;
        Vec3Cross(rest.direction, axis, direction);
        Vec3Normalize(axis);
        // The cosine is clamped so that the sine from sqrt stays real. The sine is never negative,
        // so the rotation angle lies in 0..pi about the normalized cross-product axis.
        const float c = std::clamp(Vec3Dot(rest.direction, direction), -1.0f, 1.0f);
        const float s = std::sqrt(1.0f - c * c);
        Mat3SetAxisAngleSinCos(out[n].rotation, axis.x, axis.y, axis.z, s, c);
        // The offset is formed from the interpolated position and the rest position.
        Vec3Sub(position, out[n].offset, rest.position);
    }
    return true;
}
