// Segment traces against the world: the shared trace record, the tracer, the floor trace of
// the area load and the scripts' traces.
//
// Main thread only. A trace with a non-finite end hits nothing.
#pragma once

#include <cstdint>

#include "core/core.h"

// What a trace hits (TraceKind), also the bits of the kind mask (0 means 1023).
constexpr int32_t kTraceNothing = -1;
constexpr uint32_t kTraceTerrain = 1;
constexpr uint32_t kTraceLiquid = 2;
constexpr uint32_t kTraceDecorations = 4;
constexpr uint32_t kTraceSectors = 8;
constexpr uint32_t kTraceCharacters = 16;
constexpr uint32_t kTraceCharacterSecondModel = 528;
constexpr uint32_t kTracePlayers = 32;
constexpr uint32_t kTraceUseTriggers = 64;
constexpr uint32_t kTraceEntities = 128;
constexpr uint32_t kTraceBodyEntities = 256;

constexpr int kTraceSegments = 16;
constexpr int kTraceScratchPoints = 16384;
constexpr float kTraceNoHitDistance = 1048576.0f;

// One segment of a trace request and its nearest hit. The five hit values depend on the
// kind and on the trace that filled them (single or multi-segment).
struct TraceSegmentRecord {
    Vec3 start;
    Vec3 end;        // the single trace moves it to each nearer hit
    Vec3 direction;  // unit, from start to end
    Vec3 delta;      // end - start
    Vec3 hitPoint;   // the end when nothing was hit
    Vec3 hitNormal;  // toward the start side; zero when nothing was hit
    int32_t hitKind = kTraceNothing;
    int32_t hitA;
    int32_t hitB;
    int32_t hitC;    // a body-part number after a multi-segment trace
    float hitDistance = kTraceNoHitDistance;
    int32_t active;  // scratch: the segment takes part in the current object's test
    int32_t hitD;
    int32_t hitE;
};

struct TraceRecord {
    int32_t count = 0;       // segments of a multi-segment trace
    int32_t scriptWord = 0;  // set and read by the scripts through "tracer"; not used here
    TraceSegmentRecord segments[kTraceSegments];
    void* entityModel = nullptr;  // scratch: the model of the entity being traced
    // Scratch: the corners of the box under test first, then the model vertices of a test.
    Vec3 scratch[kTraceScratchPoints];
};

// The main thread's trace record: every user sets the segment and reads the result at once.
extern TraceRecord SharedTrace;
// The AI's sight tests' own record.
extern TraceRecord SightTrace;

// Traces segment 0 of the record against the kinds in `kindMask` (0 = all) and keeps the
// nearest hit in it. A physics body is met only through the placed entity riding it (kind 256);
// the body the host carries is left out when the mask has 256 without 128.
void TraceSegment(TraceRecord& record, uint32_t kindMask);
// Seconds the sector pass of TraceSegment took since the frame clock last cleared it (once a
// frame), for the statistics overlay.
extern float SectorTraceSeconds;

// Traces segments 0 to count - 1 of the record against the kinds in `kindMask` (0 = all);
// each segment keeps its own nearest hit (HitC then holds a body-part number). Bodies that
// carry an entity take part with the entity bit (128), the host's carried body among them. A count outside 0..16 is refused: false, and every segment
// left with no hit.
bool TraceSegments(TraceRecord& record, uint32_t kindMask);

// The floor trace from `from` straight down: the sector under the point (-1 none) and the
// global number of the sector group it hits (0 for a floor of no group). True when the point
// stands on a sector group.
bool TraceFloor(const Vec3& from, int32_t& sector, int32_t& floorGroup);

// Starts the shared and sight trace records with no segments and no hits; once at start-up.
// The traces read the character poses where they live, so nothing else is bound.
void BindTraceRecords();

// The scripts' traces on the shared record ("trace_multivectors": every segment against all
// kinds, then the hit entities are cut and the hit bodies pushed; "trace_vector").
void TraceMultiVectors();
void TraceVector(int32_t kindMask);

// The script object "tracer": D0 segment count, D1 its second word; for segment k D2-D4
// start, D5-D7 end, D8-D10 hit point, D11-D13 hit normal, D14 hit kind, D15-D19 HitA, HitD,
// HitE, HitB, HitC. Set writes D0-D7 (the count limited to 0..16). False (nothing read or written) for a segment outside the
// record.
constexpr int kTraceViewSize = 20;
constexpr int kTraceViewWritable = 8;
bool GetTraceView(int32_t segment, float view[kTraceViewSize]);
bool SetTraceView(int32_t segment, const float view[kTraceViewWritable]);
