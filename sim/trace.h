// Segment traces against the world: the shared trace record, the tracer, the floor trace of
// the area load and the scripts' traces.
//
// The world tracer arrives with the collision work; until then the record holds only what
// its users read (the segments' ends and hit kinds) and a trace hits nothing. Main thread
// only.
#pragma once

#include <cstdint>

#include "core/core.h"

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

// The floor trace from `from` straight down: the sector under the point (-1 none) and the
// global number of the sector group it hits (0 for a floor of no group).
void TraceFloor(const Vec3& from, int32_t& sector, int32_t& floorGroup);

// Binds the shared and sight trace records of the physics and AI code to their pose records;
// once at start-up.
void BindTraceRecords();

// The scripts' traces on the shared record ("trace_multivectors", "trace_vector").
void TraceMultiVectors();
void TraceVector(int32_t kindMask);

// The script object "tracer": D0 segment count, D1 its second word; for segment k D2-D4
// start, D5-D7 end, D8-D10 hit point, D11-D13 the vector after it, D14-D19 the hit's six
// integers. Set writes D0-D7. False (nothing read or written) for a segment outside the
// record.
constexpr int kTraceViewSize = 20;
constexpr int kTraceViewWritable = 8;
bool GetTraceView(int32_t segment, float view[kTraceViewSize]);
bool SetTraceView(int32_t segment, const float view[kTraceViewWritable]);
