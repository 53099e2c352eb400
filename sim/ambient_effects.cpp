/*
 * Spawns bubble effects near the camera. Each burst fires in the frame in which a period passes
 * its mark: one 80 units along the view when the camera is under water, and one on deep ground
 * ahead of it.
 */
#include "sim/ambient_effects.h"

#include <cmath>

#include "core/core.h"
#include "net/net.h"
#include "script/script.h"
#include "sim/camera.h"
#include "sim/gfx_objects.h"
#include "world/world.h"

namespace {

constexpr int32_t kUnderWaterPeriodMs = 1500;
constexpr int32_t kFloorBubblePeriodMs = 2047;
constexpr int32_t kPeriodMark = 512;
constexpr const char* kBubbleType = "gfx_wbubble";

// True in the frame in which `period` passes its mark.
bool Passes(int32_t now, int32_t frameMs, int32_t period) {
    const int32_t before = now - frameMs;
    const int32_t a = ((now % period) + period) % period, b = ((before % period) + period) % period;
    // The phases are kept in 0..period-1 even for negative times. With period 1500, now 2013 and a
    // 16 ms frame, the phases are 513 and 497, so it fires.
    return a > kPeriodMark && b <= kPeriodMark;
}

void SpawnBubbles(float x, float y, float z, int32_t jitterY) {
    const int32_t n = RandomInt(5) + 6;
    for (int32_t k = 0; k < n; ++k)
        SpawnGfxObject(kBubbleType, {x + static_cast<float>(RandomIntSigned(12)), y + static_cast<float>(RandomIntSigned(jitterY)),
                                     z + static_cast<float>(RandomIntSigned(12))});
}

} // namespace

void SpawnAmbientEffects() {
    if (GetGfxObjectIndex(kBubbleType) == 0) return;  // an area without bubbles
    const int32_t now = static_cast<int32_t>(TimeNow());
    const Vec3 c = Camera.position;
    const float a = Camera.yaw, p = Camera.pitch;
    if (Camera.underWater && Passes(now, FrameTime.ms, kUnderWaterPeriodMs))
        SpawnBubbles(c.x + std::sin(a) * std::cos(p) * 80.0f, c.y - std::sin(p) * 80.0f - 40.0f,
                     c.z - std::cos(a) * std::cos(p) * 80.0f, 12);
    if (Passes(now, FrameTime.ms, kFloorBubblePeriodMs)) {
        const float b = a + static_cast<float>(RandomIntSigned(30)) * kDegreesToRadians;
        const float distance = static_cast<float>(RandomInt(1220) + 512);
        const float x = c.x + std::sin(b) * distance, z = c.z - std::cos(b) * distance;
        const float ground = GetLandHeight(x, z);
        // Bubbles start only where the water level is more than 256 above the ground height, and
        // they start 20 below the ground.
        if (ground + 256.0f < GetWaterLevel(x, z)) SpawnBubbles(x, ground - 20.0f, z, 16);
    }
}
