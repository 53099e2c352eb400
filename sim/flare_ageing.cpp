// The flares' visibility and brightness, after the dynamic lights in the effect-object update.
#include "sim/gfx_objects.h"

#include "core/core.h"
#include "render/render.h"
#include "sim/camera.h"
#include "sim/trace.h"

using namespace vec3;

namespace {

constexpr int32_t kSeenRecently = 200;  // ms a flare's light may go unlisted and still be traced
constexpr int32_t kForgetAfter = 500;   // ms unlisted before a faded flare is removed
constexpr float kFadeRate = 200.0f;     // brightness units per second
constexpr float kFadedOut = 0.01f;

struct FlareAgeingRecord {
    int32_t cursor = 0;  // the flare whose turn it is for an occlusion trace
};
FlareAgeingRecord FlareAgeing;

// r.flares 3: visible while its point lies on the screen. The depth read-back is not
// available, so nothing in front of it hides it.
int32_t OnScreen(const Flare& f) {
    Vec3 c;
    transformtocamera(c, Sub(f.position, Camera.position));
    float x = 0.0f, y = 0.0f;
    ScreenRectProject(ViewportRect, c, x, y);
    return c.z < 0.0f && ScreenRectPointOutcode(ViewportRect, x, y) == 0 ? 1 : 0;
}

// r.flares 1: a segment from the camera to the flare against the sectors.
int32_t Unoccluded(const Flare& f) {
    TraceSegmentRecord& s = SharedTrace.segments[0];
    SharedTrace.count = 1;
    s.start = Camera.position;
    s.end = f.position;
    TraceSegment(SharedTrace, kTraceSectors);
    return s.hitKind == kTraceNothing ? 1 : 0;
}

} // namespace

void AgeFlares() {
    const int32_t now = FrameTime.frameStartMs;
    const int32_t mode = RenderVars.flares;
    bool traced = false;
    for (int32_t i = 0; i < Flares.count && i < kMaxFlares;) {
        int32_t handled = i;
        if (mode == 1 && !traced) {
            if (FlareAgeing.cursor >= Flares.count || FlareAgeing.cursor < 0) FlareAgeing.cursor = 0;
            handled = FlareAgeing.cursor;
            FlareAgeing.cursor = FlareAgeing.cursor + 1 >= Flares.count ? 0 : FlareAgeing.cursor + 1;
        }
        Flare& f = Flares.flares[handled];
        if (mode == 3) f.visible = OnScreen(f);
        if (mode == 2) f.visible = 0;
        if (mode == 1) {
            f.traceTimer -= FrameTime.ms;
            if (f.lastSeen + kSeenRecently < now) {
                f.visible = 0;
            } else if (!traced && f.traceTimer <= 0) {
                const int32_t delay = RenderVars.flaredelay;
                f.traceTimer = delay + RandomInt(delay / 2);
                if (delay != 0) traced = true;
                f.visible = Unoccluded(f);
            }
        }
        deltafunc(&f.brightness, f.visible ? f.intensity : 0.0f, FrameTime.dt * kFadeRate);
        if (f.lastSeen + kForgetAfter < now && f.brightness < kFadedOut) {
            Flares.flares[handled] = Flares.flares[Flares.count - 1];
            --Flares.count;
            if (handled == i) continue;
        }
        ++i;
    }
}
