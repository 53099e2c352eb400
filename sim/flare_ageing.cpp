// The flares' visibility and brightness, after the dynamic lights in the effect-object update.
#include "sim/gfx_objects.h"

#include <algorithm>
#include <cstdio>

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

// r.flares 3: visible while its point lies on the screen and the scene's depth under it is
// not nearer than the point, so a flare behind a wall goes. The scene holds its depth for
// this test (before the weapon pass clears it); without a read the depth counts as the far
// plane, so a missing read-back hides nothing. Each test shows its two depths on the HUD.
int32_t OnScreenAndUnoccluded(const Flare& f) {
    Vec3 c;
    transformtocamera(c, Sub(f.position, Camera.position));
    float x = 0.0f, y = 0.0f;
    ScreenRectProject(ViewportRect, c, x, y);
    if (!(c.z < 0.0f) || ScreenRectPointOutcode(ViewportRect, x, y) != 0) return 0;
    float depth = 65535.0f;
    d3dReadDepth(TruncToInt(x), TruncToInt(y), &depth);
    depth *= 1.0f / 65535.0f;
    float z = SceneDepthAt(-c.z);
    char line[96];
    std::snprintf(line, sizeof line, "zbuf=%f, z=%f", double(depth), double(z * 65535.0f));
    addmessage(line, 0xffff0000u);
    z = std::clamp(z, 0.0f, 1.0f);
    return z > depth ? 0 : 1;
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
    // The scene already holds its depth when it drew this frame; the lock then fails and the
    // held copy is read. Either way it is released after the loop.
    if (mode == 3) d3dLockDepthBuffer(0);
    for (int32_t i = 0; i < Flares.count && i < kMaxFlares;) {
        int32_t handled = i;
        if (mode == 1 && !traced) {
            if (FlareAgeing.cursor >= Flares.count || FlareAgeing.cursor < 0) FlareAgeing.cursor = 0;
            handled = FlareAgeing.cursor;
            FlareAgeing.cursor = FlareAgeing.cursor + 1 >= Flares.count ? 0 : FlareAgeing.cursor + 1;
        }
        Flare& f = Flares.flares[handled];
        if (mode == 3) f.visible = OnScreenAndUnoccluded(f);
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
    if (mode == 3) d3dUnlockDepthBuffer(0);
}
