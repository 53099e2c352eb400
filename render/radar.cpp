/*
 * Draws the radar into a screen rectangle. DrawRadar clamps the guiMapScale zoom and writes it
 * back, then sizes a window of the overview image around the camera and keeps it inside the image.
 * It draws that part of TerrainColorBuffer as one textured quad, then the waypoint markers, the
 * character dots when guiMapChview is above 0.1, and the view-cone texture turned by the camera
 * yaw. Each quad goes through DeviceState.batch and is flushed at once. The target waypoint writes
 * guiMapScale, so its effect appears on later calls after that clamp.
 */
#include "render/radar.h"

#include <cmath>

#include "core/core.h"
#include "render/bitmap_font.h"
#include "render/bitmap_font_local.h"
#include "render/device_state_local.h"
#include "render/script_drawing.h"
#include "render/texture_table_local.h"
#include "script/script.h"
#include "sim/sim.h"
#include "world/world.h"

namespace {

// The image spans 262144 world units on each axis: a camera at x = 131072 sits at u = 0.5.
constexpr float kMapScale = 1.0f / 262144.0f;  // world units to overview image coordinates
constexpr int32_t kMapSide = 512;
// At most this many waypoints are read; the loop stops earlier at the first one GetWaypointView
// does not return.
constexpr int32_t kWaypointStates = 64;
constexpr uint32_t kMapColour = 0xFF757575u;
constexpr uint32_t kConeColour = 0x2E198019u;
constexpr uint32_t kCharacterColour = 0x90800000u;

// Texture slots handed to d3dAllocTexture and GetTexture on each draw.
int32_t MapSlot = 0;
int32_t ConeSlot = 0;

// The window of the map: its centre and half its side, in image coordinates.
struct RadarWindow {
    // half = (zoom + 12) / 256. Zoom 0 gives a window of 0.094 of the image (24576 world units
    // across), and zoom 50 gives 0.484 (126976 units).
    float uc, vc, half;
};

// Moves the centre so the window stays within 0.01..0.99. For half 0.05, centre 0.02 becomes 0.06.
// The largest half, 62/256, leaves both limits satisfiable.
float KeptInside(float centre, float half) {
    if (centre - half < 0.01f) centre = half + 0.01f;
    if (centre + half > 0.99f) centre = 0.99f - half;
    return centre;
}

// One textured screen quad with the four corners' texture coordinates.
void Quad(float x, float y, float w, float h, uint32_t colour, const float u[4], const float v[4]) {
    VertexBatch& b = DeviceState.batch;
    const float xs[4] = {x, x + w, x + w, x}, ys[4] = {y, y, y + h, y + h};
    const int32_t first = b.vertexCount;
    for (int i = 0; i < 4; ++i) *b.writeVertex++ = BatchVertex{xs[i], ys[i], 0.0f, colour, 0, u[i], v[i]};
    const uint16_t quad[6] = {0, 1, 2, 0, 2, 3};
    for (int i = 0; i < 6; ++i) b.indices[b.indexCount + i] = uint16_t(first + quad[i]);
    b.vertexCount += 4;
    b.indexCount += 6;
}

float Distance(const Vec3& a, const Vec3& b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Where a world point falls in the window (0..1 on both axes across it); false outside
// 0.01..0.99, where nothing is drawn.
bool WindowPoint(const RadarWindow& w, float worldX, float worldZ, float& mu, float& mv) {
    // With uc 0.5 and half 0.05, world x 131072 maps to 0.5 in the image and (0.5 - 0.45) / 0.1 =
    // 0.5 across the window.
    mu = (worldX * kMapScale - (w.uc - w.half)) / (2.0f * w.half);
    mv = (worldZ * kMapScale - (w.vc - w.half)) / (2.0f * w.half);
    return mu >= 0.01f && mu <= 0.99f && mv >= 0.01f && mv <= 0.99f;
}

// One-character strings for the bitmap font: the marker itself, and the glyphs drawn above and
// below a target.
const char kMark[] = "\x02";
const char kAbove[] = "\x03";
const char kBelow[] = "\x06";

void DrawWaypointMarkers(const RadarWindow& w, float x, float y, float width, float height) {
    float view[kWaypointViewSize];
    for (int32_t i = 0; i < kWaypointStates && GetWaypointView(i, view); ++i) {
        const float state = EngineFloat(EngineVarIndexes.waypointState + i);
        // States 0 and above 10 draw nothing. State 2 is the target, while 3 and 4 only change the
        // colour.
        if (state == 0.0f || state > 10.0f) continue;
        const Vec3 position{view[1], view[2], view[3]};
        uint32_t colour = 0x90005800u;
        float dy = 0.0f;
        if (state == 3.0f) colour = 0x90585858u;
        if (state == 4.0f) colour = 0x90284646u;
        const bool target = state == 2.0f;
        if (target) {
            // The target's colour switches every half of a 1024 ms cycle.
            colour = (FrameTime.frameStartMs & 1023) <= 512 ? 0x90004800u : 0x90008000u;
            dy = position.y - Camera.position.y;
            // The farther the target, the wider the next frames' view.
            float t = (Distance(position, Camera.position) - 10240.0f) / 66560.0f;
            t = t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t;
            SetEngineFloat(EngineVarIndexes.guiMapScale, 100.0f * t);
        }
        float mu, mv;
        if (!WindowPoint(w, position.x, position.z, mu, mv)) continue;
        const float sx = x + mu * width, sy = y + mv * height;
        DrawFontText(sx - 4.0f, sy - 4.0f, kMark, colour, FontSizeWord(8, 8), 0);
        // The upper glyph shows for any target above the camera, but the lower one only for
        // targets more than 600 units below.
        if (target && dy > 0.0f) DrawFontText(sx - 4.0f, sy - 12.0f, kAbove, colour, FontSizeWord(8, 8), 0);
        if (target && dy < -600.0f) DrawFontText(sx - 4.0f, sy + 4.0f, kBelow, colour, FontSizeWord(8, 8), 0);
    }
}

void DrawCharacterDots(const RadarWindow& w, float x, float y, float width, float height) {
    // For example, view 20 and chview 1 give a range of 10240 world units.
    const float range = float(RenderVars.view) * EngineFloat(EngineVarIndexes.guiMapChview) * 512.0f;
    for (int32_t i = 0; i < CharacterCount && i < kMaxCharacters; ++i) {
        const Character& c = Characters[i];
        // Characters with aiState 0, zero health or beyond the range get no dot.
        if (c.aiState == 0 || c.health == 0.0f || Distance(c.position, Camera.position) > range) continue;
        float mu, mv;
        if (!WindowPoint(w, c.position.x, c.position.z, mu, mv)) continue;
        DrawFontText(x + mu * width - 4.0f, y + mv * height - 4.0f, kMark, kCharacterColour, FontSizeWord(5, 5), 0);
    }
}

void DrawViewCone(const RadarWindow& w, float cu, float cv, float x, float y, float width, float height) {
    GetTexture("interface\\rview1a.bmp", &ConeSlot);
    // Clamping keeps the cone texture from repeating where the rotated coordinates leave 0..1.
    d3dSetTextureClamp(0, true);
    // Additive blending for the cone only; the inverse-source-alpha blend is restored at the end.
    if (DeviceState.device) DeviceState.device->SetRenderState(gfx::kRsDestBlend, gfx::kBlendOne);
    d3dSetZTest(false);
    d3dBegin2D();
    d3dSetVertexMode(kBatchIndexed);
    const float view = float(RenderVars.view > 0 ? RenderVars.view : 1);
    const float c = std::cos(Camera.yaw), s = -std::sin(Camera.yaw);
    // One texture unit spans view/256 of the image, view × 1024 world units, so the cone reaches
    // view × 512 units from its centre. That matches the character range when chview is 1.
    const float k = w.half * 256.0f / view;
    const float du = (w.uc - cu) * 256.0f / view, dv = (w.vc - cv) * 256.0f / view;
    // The window centre's offset from the camera is turned by the yaw, and the camera lands at
    // texture centre 0.501.
    const float centreU = du * c - dv * s + 0.501f, centreV = du * s + dv * c + 0.501f;
    const float as[4] = {-k, k, k, -k}, bs[4] = {-k, -k, k, k};
    float u[4], v[4];
    for (int i = 0; i < 4; ++i) {
        u[i] = centreU + as[i] * c - bs[i] * s;
        v[i] = centreV + as[i] * s + bs[i] * c;
    }
    Quad(x, y, width, height, kConeColour, u, v);
    d3dFlushBatch();
    d3dSetTextureClamp(0, false);
    d3dEnd2D();
    d3dSetZTest(true);
    if (DeviceState.device) DeviceState.device->SetRenderState(gfx::kRsDestBlend, gfx::kBlendInvSrcAlpha);
}

} // namespace

void DrawRadar(float x, float y, float width, float height) {
    float zoom = EngineFloat(EngineVarIndexes.guiMapScale);
    // Clamped to 0..50 and written back before the device check, so the variable is corrected even
    // when nothing is drawn.
    if (zoom < 0.0f) zoom = 0.0f;
    if (zoom > 50.0f) zoom = 50.0f;
    SetEngineFloat(EngineVarIndexes.guiMapScale, zoom);
    if (!DeviceState.device) return;

    const float cu = Camera.position.x * kMapScale, cv = Camera.position.z * kMapScale;
    RadarWindow w;
    w.half = (zoom + 12.0f) / 256.0f;
    w.uc = KeptInside(cu, w.half);
    w.vc = KeptInside(cv, w.half);

    // Without the terrain colour buffer the map quad is skipped, but markers, dots and the cone
    // are still drawn.
    if (TerrainColorBuffer) {
        d3dAllocTexture(TerrainColorBuffer, &MapSlot, kMapSide, kMapSide, 1, 2, gfx::kFormatA1R5G5B5);
        d3dSetZTest(false);
        d3dSetVertexMode(kBatchIndexed);
        d3dBegin2D();
        const float u[4] = {w.uc - w.half, w.uc + w.half, w.uc + w.half, w.uc - w.half};
        const float v[4] = {w.vc - w.half, w.vc - w.half, w.vc + w.half, w.vc + w.half};
        Quad(x, y, width, height, kMapColour, u, v);
        d3dFlushBatch();
        d3dEnd2D();
        d3dSetZTest(true);
    }
    DrawWaypointMarkers(w, x, y, width, height);
    if (EngineFloat(EngineVarIndexes.guiMapChview) > 0.1f) DrawCharacterDots(w, x, y, width, height);
    DrawViewCone(w, cu, cv, x, y, width, height);
}
