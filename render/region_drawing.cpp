// The decoration models standing on the 256-unit marker grid: culled against the view cone,
// faded and alpha-tested by distance, swayed by the wind, switched or cross-faded between
// their near and far model, and drawn lit from the terrain under them.
#include "render/terrain_local.h"

#include <cmath>
#include <cstdint>

#include "core/core.h"
#include "render/device_state.h"
#include "render/effect_table.h"
#include "render/model_drawing_local.h"
#include "render/shader_commands_local.h"
#include "sim/sim.h"
#include "world/world.h"

namespace {

// π/2: the cell's turn (0..3) times this, plus the camera yaw, gives the model's yaw.
constexpr float kQuarterTurn = 1.5707964f;
// The cross-fade factor lod × 0.0025 runs from 0 to 1 over these 400 units.
constexpr float kCrossFadeRange = 400.0f;

// A fixed random phase per cell (indexed by the low five bits of row and column), so that
// neighbouring plants do not sway in step.
int32_t SwayPhase(int32_t column, int32_t row) {
    static int32_t table[32][32];
    static bool built = false;
    if (!built) {
        uint32_t seed = 0x2545F491u;
        for (auto& line : table)
            for (int32_t& v : line) {
                seed = seed * 1664525u + 1013904223u;
                v = int32_t((seed >> 16) & 0x7FFF);
            }
        built = true;
    }
    return table[row & 31][column & 31];
}

uint32_t LightMapColour(float wx, float wz) {
    // Light map cells are 128 world units: wx 300 gives column 2. Positions off the map get mid
    // grey, and the light map's top byte is dropped.
    const int32_t cx = TruncToInt(wx / 128.0f), cz = TruncToInt(wz / 128.0f);
    if (cx < 0 || cz < 0 || cx >= kLightMapSide || cz >= kLightMapSide) return 0x808080u;
    return LightMap[size_t(cz) * kLightMapSide + size_t(cx)] & 0xFFFFFFu;
}

uint32_t WithAlpha(uint32_t colour, float alpha) {
    // Alpha is clamped to 0..255 and truncated into the top byte.
    const int32_t a = alpha < 0.0f ? 0 : (alpha > 255.0f ? 255 : TruncToInt(alpha));
    return (colour & 0xFFFFFFu) | (uint32_t(a) << 24);
}

uint32_t AlphaRefOf(float alpha) { return alpha <= 0.0f ? 0u : uint32_t(TruncToInt(alpha)); }

// A four-vertex two-face level is a sprite, drawn as a lit quad facing the camera.
void DrawLevel(Model* model, const Vec3& at, const Vec3& world, uint32_t colour, int32_t turn, float yaw) {
    // A null level draws nothing.
    if (!model) return;
    if (model->faceCount == 2 && model->vertexCount == 4) {
        DrawLitSprite(model, at, world, colour);
        return;
    }
    // Other levels use the flora effect, cleared afterwards so later models do not inherit it.
    Effects.overrideEffect = Effects.floraEffect;
    DrawTerrainLitModel(model, at, world, colour, turn, yaw, Camera.pitch, Camera.roll);
    Effects.overrideEffect = nullptr;
}

} // namespace

float DecorationAlphaRef(float distance) {
    // Distance 0 gives 255, clamped to 160; 4000 gives 155; 8000 gives 55, clamped to 96.
    const float ref = 255.0f - distance * 0.025f;
    return ref < 96.0f ? 96.0f : (ref > 160.0f ? 160.0f : ref);
}

void DrawSectorRegion(int32_t column, int32_t row) {
    if (column < 0 || row < 0 || column >= kMarkerGridSide || row >= kMarkerGridSide) return;
    const size_t cell = size_t(row) * kMarkerGridSide + size_t(column);
    const uint16_t marker = SectorMarkers[cell];
    // Empty cells and markers at or above kMarkerFirstSectorFile carry no decoration.
    if (marker == kMarkerEmpty || marker >= kMarkerFirstSectorFile) return;
    DecorationModelInfo type;
    if (!GetDecorationModel(marker, type)) return;
    const Vec3 world{float(column) * kMarkerCellSize + 128.0f, float(MarkerHeights[cell]),
                     float(row) * kMarkerCellSize + 128.0f};
    Vec3 c;
    transformtocamera(c, vec3::Sub(world, Camera.position));

    // The view cone, widened by the model's reach as the pitch tips it towards the camera.
    const float sinPitch = std::fabs(std::sin(Camera.pitch));
    const float w = sinPitch * type.width + type.depth;
    if (-c.z < (std::fabs(c.x) - (sinPitch * type.depth + type.width)) * Camera.projRatioX) return;
    if (-c.z < (std::fabs(w * 0.5f + c.y) - w) * Camera.projRatioY) return;

    const float view = float(RenderVars.view);
    const float lengthSq = vec3::Dot(c, c);
    // Same as dist > view × 512: view 20 culls beyond 10240 units.
    if (lengthSq / 262144.0f > view * view) return;
    // Flora off draws nothing once culling has passed.
    if (!RenderVars.flora) return;
    const float dist = std::sqrt(lengthSq);
    SetModelDistanceVar(dist);

    // The turn is in bits 2..3 of the cell flags.
    const int32_t turn = (TerrainCellFlags[cell] >> 2) & 3;
    const float yaw = float(turn) * kQuarterTurn + Camera.yaw;
    // A grey level is copied into all three channels: 0x40 becomes 0x404040.
    const uint32_t light = (type.flags & kDecorationGreyLight) ? type.grey * 0x10101u : LightMapColour(world.x, world.z);
    const uint32_t colour = CalcModelLightColour(light);

    float alphaRef = DecorationAlphaRef(dist);
    // With view 20 fading starts at 8192 units and, at 1/8 alpha per unit, ends at 10232, just
    // inside the cull distance. The alpha test is turned off while fading so the faded pixels are
    // not cut.
    const float far = (view - 4.0f) * 512.0f;
    float fade = 0.0f;
    if (dist > far) {
        fade = (dist - far) * 0.125f;
        if (fade >= 255.0f) return;
        alphaRef = 0.0f;
    }
    const float alpha = 255.0f - fade;

    if (!(type.flags & kDecorationNoSway)) {
        // Each cell's phase shifts the time; the low two bits of the shifted time choose the x and
        // z sway signs.
        const int32_t t = FrameTime.gameMs + SwayPhase(column, row) * 123;
        const float ft = float(t);
        VegetationSway.amount = std::sin(ft * 0.0009765625f) * (std::fabs(std::sin(ft * 0.00024850894f)) + 0.2f) *
                                RenderVars.windfactor;
        VegetationSway.xSign = (t & 1) ? -1.0f : 1.0f;
        VegetationSway.zSign = (t & 2) ? -1.0f : 1.0f;
    }

    Model* nearModel = type.set->models[0];
    Model* farModel = type.set->modelCount > 1 ? type.set->models[1] : nullptr;
    // The far model takes over this many units past viewbmp × the type's LOD distance.
    const float lod = dist - float(RenderVars.viewbmp) * type.lodDistance;
    if (RenderVars.mlods && lod > 0.0f && farModel) {
        if (RenderVars.crossfadelods && lod < kCrossFadeRange) {
            // lod 100 gives f = 0.25: the far model at a quarter of the alpha without z writes,
            // then the near one at three quarters with z writes. Each alpha test uses half its
            // level's alpha.
            const float f = lod * 0.0025f;
            d3dSetZWrite(false);
            d3dSetAlphaRef(AlphaRefOf(alpha * f * 0.5f));
            DrawLevel(farModel, c, world, WithAlpha(colour, alpha * f), turn, yaw);
            d3dSetZWrite(true);
            d3dSetAlphaRef(AlphaRefOf(alpha * (1.0f - f) * 0.5f));
            DrawLevel(nearModel, c, world, WithAlpha(colour, alpha * (1.0f - f)), turn, yaw);
        } else {
            d3dSetAlphaRef(AlphaRefOf(alphaRef));
            DrawLevel(farModel, c, world, WithAlpha(colour, alpha), turn, yaw);
        }
    } else {
        d3dSetAlphaRef(AlphaRefOf(alphaRef));
        DrawLevel(nearModel, c, world, WithAlpha(colour, alpha), turn, yaw);
    }
    // Reset so models drawn after this one do not sway.
    VegetationSway.amount = 0.0f;
}
