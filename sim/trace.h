// Segment traces against the world.
//
// The world tracer arrives with the collision work; until then this holds only what the sound
// front end uses of the shared trace record (segment 0's ends and its hit kind), and a trace
// hits nothing. Main thread only.
#pragma once

#include <cstdint>

#include "core/vector_math.h"

// Kind mask bit of sector faces.
constexpr uint32_t kTraceSectors = 8;

struct TraceSegmentRecord {
    Vec3 start;
    Vec3 end;
    int32_t hitKind = -1;  // -1: nothing was hit
};

struct TraceRecord {
    int32_t count = 0;
    TraceSegmentRecord segments[16];
};

// The main thread's trace record: every user sets the segment and reads the result at once.
extern TraceRecord SharedTrace;

// Traces segment 0 of the record against the kinds in `kindMask` (0 = all) and keeps the
// nearest hit in it.
void TraceSegment(TraceRecord& record, uint32_t kindMask);

// The collision step of moving volumes. Until the collision work builds it the gathering
// collects nothing and a move leaves the position as it is.
struct ClipContext {
    int32_t ownBody = -1;  // physics body the gathering skips, -1 none
};
extern ClipContext ClipContextMain;
// Gathers the surfaces of the kinds in `kindMask` within `radius` of the point.
void CollectClipSurfaces(ClipContext& context, float x, float y, float z, uint32_t kindMask,
                         float radius, uint32_t faceFlags);
// Moves a character volume through the gathered surfaces (push-out, slide, vertical move).
void MoveWithCollision(ClipContext& context, Vec3& position, float a, float b, float c);
