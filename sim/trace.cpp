#include "sim/trace.h"

TraceRecord SharedTrace;

// Nothing in the world can be hit until the tracer is built.
void TraceSegment(TraceRecord& record, uint32_t) { record.segments[0].hitKind = -1; }

ClipContext ClipContextMain;

void CollectClipSurfaces(ClipContext&, float, float, float, uint32_t, float, uint32_t) {}
void MoveWithCollision(ClipContext&, Vec3&, float, float, float) {}
