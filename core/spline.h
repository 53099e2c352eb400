// Curve arithmetic and the two evaluations of keyed paths: by time (the script built-in
// "calcpath", a Catmull-Rom spline with per-key tension and ease) and by distance along a
// closed path (followers: a Hermite spline through the keys' tangents), with the arc
// lengths the distance walk needs.
//
// The path records are filled by the path file reader (world/path_file.h) and live in the
// path table for an area's lifetime. The evaluators keep no state; they read the path and
// write only the caller's PathPoint. Single precision throughout.
#pragma once

#include <cstdint>

#include "core/matrix_math.h"
#include "core/vector_math.h"

constexpr int kPathMaxKeys = 64;

// 26 floats, in file-word order (see world/path_file.h for how the two file layouts fill
// them). Angles are radians.
struct PathKey {
    Vec3 position;     // relative to the path's base offset
    float angleA;
    float angleB;
    float time;        // calcpath: start time of the key; followers: length of the piece
                       // to the next key before scaling
    float hold;        // calcpath: time resting at the key before moving on
    float tension;     // calcpath: 0 Catmull-Rom, 1 straight line; followers: tangents are
                       // scaled by (1 - tension) x chord
    float ease;        // calcpath: applied as ease x 0.03125; followers: non-zero selects
                       // the arc-length speed ramp
    float angleBlend;  // calcpath: the tension used for angleA and angleB
    float value;       // calcpath: a further value on the pure Catmull-Rom curve
    float angleC;
    Vec3 vector;
    Mat3 basis;        // followers: the key's orientation, row 1 its unit tangent
    float arcLength;   // length of the piece to the next key, by CalcPathLengths
    float extra;
};
static_assert(sizeof(PathKey) == 26 * 4);

struct PathRecord {
    uint32_t keyCount;   // 0 means the record holds no path
    uint32_t keyFormat;  // 1: eleven numbers a key; 2: the "PATHFILE" layout
    // One spare key past the largest path: CalcPathLengths clears its arcLength, and it is
    // never read as a key.
    PathKey keys[kPathMaxKeys + 1];
    float totalTime;     // sum of time over all keys but the last
    float totalLength;   // by CalcPathLengths
    Vec3 origin;         // the path's placement, set by its users; the base offset of
                         // PathPointAtDistance
};

// The evaluated state. calcpath writes position, angleA, angleB and value only (the
// built-in passes seven consecutive script variables); PathPointAtDistance writes
// position, the angles, `cleared` (to 0) and basis. The other words are the caller's.
struct PathPoint {
    Vec3 position;
    float angleA;
    float angleB;
    uint32_t unused0;
    float value;
    uint32_t unused1[3];
    float cleared[2];
    uint32_t unused2[3];
    Mat3 basis;
};

// The cubic Hermite curve from p0 to p1 with end tangents t0 and t1, at u in [0, 1].
float Hermite1(float p0, float t0, float p1, float t1, float u);
Vec3& HermiteVec3(Vec3& out, const Vec3& p0, const Vec3& t0, const Vec3& p1, const Vec3& t1,
                  float u);
// Length of the HermiteVec3 curve as the polyline through the samples u = 0, 0.1, ...
// (u advanced by 0.1f while u <= 1.09f, so the last sample is at 1.0000001).
float HermiteArcLength(const Vec3& p0, const Vec3& t0, const Vec3& p1, const Vec3& t1);
// The Catmull-Rom segment from b to c blended toward the chord b-c by w (0 the curve, 1
// the straight line).
float CatmullRomBlend(float a, float b, float c, float d, float u, float w);
Vec3& CatmullRomBlendVec3(Vec3& out, const Vec3& a, const Vec3& b, const Vec3& c,
                          const Vec3& d, float u, float w);

// The path at time t (ms in the scripts' units). Returns 1 when t falls within a piece of
// the path (keys 1 .. keyCount - 1), with the curve's values; otherwise 0 with the values
// of key keyCount - 2 (key 0 for a one-key path; nothing is written for an empty path).
// Keys 0 and keyCount - 1 act only as outer control points; the last piece uses its own
// end key as the control point beyond it.
int calcpath(const PathRecord& path, float t, PathPoint& out);

// Fills the arcLength of keys 0 .. keyCount - 2 (the piece to the next key) and
// totalLength, and clears the arcLength of the key slot after the last key. The closing
// piece (last key back to key 0) gets no length.
void CalcPathLengths(PathRecord& path);

// True when PathPointAtDistance can follow the path at this scale: at least two keys and
// a positive, finite sum of scaled times.
bool PathIsFollowable(const PathRecord& path, float scale);

// The point of the closed path (the last key runs back to key 0) at `distance` along it,
// each key's time multiplied by `scale`; base is added to the key positions. Distances
// past the end wrap around. Returns false and writes nothing when the path is not
// followable (see PathIsFollowable) or the distance is not finite.
bool PathPointAtDistance(float baseX, float baseY, float baseZ, const PathRecord& path,
                         float distance, PathPoint& out, float scale);

// A keyframed node track: `keyCount` keys over `length` (time units), each key giving every
// one of `nodeCount` nodes a position and a direction (unit length). Key 0 is the rest pose
// the results are measured from. Nothing in the engine calls it yet.
struct NodeTrackKey {
    Vec3 position;
    Vec3 direction;
};
struct NodeTrack {
    int32_t keyCount = 0;
    float length = 0.0f;
    int32_t nodeCount = 0;
    const NodeTrackKey* keys = nullptr;  // keyCount x nodeCount, key by key
};
// One node at a time t: the rotation that turns its key-0 direction into the blended one,
// and its blended position less its key-0 position.
struct NodeTrackPose {
    Mat3 rotation;
    Vec3 offset;
};

// Evaluates every node at time t into out[0 .. nodeCount - 1]. With x = keyCount t / length
// (kept within 0 .. keyCount - 1) and k = ceil(x), each node's position and direction are
// Vec3Lerp(key k, key k + 1, k - x) (key k + 1 kept at the last key): x runs from key k at
// k - 1 to key k + 1 at k. The blended direction is normalised; the rotation is
// Mat3SetAxisAngleSinCos about the normalised cross product of the key-0 and blended
// directions with the cosine their dot product (clamped to -1 .. 1), so in that builder's
// transposed convention transpose(rotation) x key-0 direction = blended direction; parallel
// directions give the identity. Returns
// false, writing nothing, for a track without keys, nodes or a positive finite length, or a
// t that is not finite.
bool EvaluateNodeTrack(const NodeTrack& track, NodeTrackPose* out, float t);
