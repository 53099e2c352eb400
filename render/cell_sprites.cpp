#include "render/software_models_local.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <mutex>

#include "core/core.h"
#include "render/camera_transforms_local.h"
#include "render/device_state.h"
#include "render/model_drawing_local.h"
#include "render/scene_local.h"
#include "render/shader_commands.h"
#include "render/shader_commands_local.h"
#include "render/visibility.h"
#include "net/net.h"
#include "script/script.h"
#include "sim/sim.h"
#include "world/world.h"

int32_t CurrentEntity = -1;

static_assert(kEntityViewSize == kPlacedEntityViewSize);

namespace {

using namespace vec3;

constexpr int32_t kCellsPerMapSector = 32;  // camera cells (512 units) across a map-sector cell
constexpr uint32_t kOutdoorsHidden = 64;    // view-mask bit: the outdoors cannot be seen
constexpr uint16_t kItemNotDrawn = 255;
constexpr float kPlacedLodStep = 1024.0f;
constexpr float kFadePerUnit = 0.125f;
constexpr uint32_t kPlacedModelGrey = 0x808080u;
constexpr int32_t kEntityLightSlots = 1024;

// The light each entity's draw list samples and when it samples it again ("color_world").
int32_t EntityLightRefresh[kEntityLightSlots];
uint32_t EntityLightColour[kEntityLightSlots];
int32_t EntityLightSector[kEntityLightSlots];

// Whether a thing in `sector` (-1: outside every sector) can be seen this frame.
bool SeenThisFrame(int32_t sector) {
    if (sector < 0) return !(SectorLocator.viewMask & kOutdoorsHidden);
    return sector < kSectorDrawnFlagCount && SectorDrawnFlags[sector] != 0;
}

// The view's cone factors: camera-space x and y times these compare with -z.
void ConeFactors(float& fx, float& fy) {
    const float halfW = float(VideoVars.sx) * 0.5f, halfH = float(VideoVars.sy) * 0.5f;
    fx = halfW > 0.0f ? std::fabs(Camera.projScaleX) / halfW : 1.0f;
    fy = halfH > 0.0f ? std::fabs(Camera.projScaleY) / halfH : 1.0f;
}

bool InsideCone(const Vec3& c, float margin) {
    float fx, fy;
    ConeFactors(fx, fy);
    return std::fabs(c.x) * fx <= margin - c.z && std::fabs(c.y) * fy <= margin - c.z;
}

bool PortalHintsOn() { return RenderVars.hints && RenderVars.portalclip && RenderVars.portalhints; }

// A point in a sector reached through a clipped portal must lie inside that portal's planes.
bool PassesPortalHint(const Vec3& c, int32_t sector) {
    if (!PortalHintsOn() || sector < 0 || sector >= kMaxSectors || sector == CameraLocation.sector) return true;
    if (SectorViews[sector].portalMark == 0) return true;
    return TestBoxVisibleWithHints(0, 0, 0, 0, 0, 0, c.x, c.y, c.z, sector);
}

// The body index of a live published body, -1 none.
int32_t LiveBody(int32_t body) {
    return body >= 0 && body < PhysicsBodies.count && PhysicsBodies.bodies ? body : -1;
}

// The body the local player holds, -1 none (the player record counts bodies from 1).
int32_t OwnCarriedBody() {
    if (LocalPlayerIndex < 0 || LocalPlayerIndex >= kMaxPlayers) return -1;
    return ClientPlayers[LocalPlayerIndex].carriedBody - 1;
}

} // namespace

void ForgetEntityLights() {
    std::fill(std::begin(EntityLightRefresh), std::end(EntityLightRefresh), 0);
    std::fill(std::begin(EntityLightColour), std::end(EntityLightColour), 0u);
    std::fill(std::begin(EntityLightSector), std::end(EntityLightSector), -1);
}

void DrawPlacedModel(const ModelSet* set, const Vec3& world, int32_t alpha, int32_t sector, float yawOffset) {
    if (!RenderVars.showitems || !set || set->modelCount == 0 || !set->models[0]) return;
    const Vec3 rel = Sub(world, Camera.position);
    Vec3 c;
    transformtocamera(c, rel);
    if (!InsideCone(c, 256.0f) || !PassesPortalHint(c, sector)) return;
    const float distance = Length(rel);
    const float far = float(RenderVars.view - 2) * 512.0f;
    float fade = 0.0f;
    if (distance > far) fade = std::fmin((distance - far) * kFadePerUnit, 255.0f);
    const int32_t modelAlpha = TruncToInt((255.0f - fade) * float(alpha) / 255.0f);
    if (modelAlpha <= 0) return;
    Model* model = SelectLOD(*set, distance, kPlacedLodStep, nullptr);
    if (!model || !model->positions) return;
    // A body's turn (left in the view rotation by the entity drawer) is put on the vertices
    // here, since the hardware path is not the one drawing.
    const bool turned = ShaderCommands.viewRotationSet && !RenderVars.tnlmodels;
    if (turned)
        for (uint32_t i = 0; i < model->vertexCount; ++i) {
            const Vec3 v = model->positions[i];
            Mat3Transform(ViewRotation, model->positions[i], v);
        }
    // The drawer writes camera-space vertices: the device's world and view must be neutral
    // again after a sector's matrices.
    ApplyWorldMatrix();
    d3dSetAlphaRef(modelAlpha > 128 ? 128u : 0u);
    SetModelDistanceVar(distance);
    const uint32_t colour = kPlacedModelGrey + (uint32_t(modelAlpha > 255 ? 255 : modelAlpha) << 24);
    DrawModel(model, c, colour, 0, Camera.yaw - yawOffset, Camera.pitch, Camera.roll, 1.0f);
    d3dSetAlphaRef(0);
    if (turned && model->restPositions) restoremodel(model->positions, model->restPositions, model->vertexCount);
}

void DrawPlacedEntity(const MapEntityView& e) {
    if (!RenderVars.showitems) return;
    const int32_t body = LiveBody(e.physicsObject);
    Vec3 position = e.position;
    Vec3 velocity{};
    int32_t sector = e.sector;
    Mat3 bodyTurn{};
    if (body >= 0) {
        PhysicsBodyState state;
        {
            // The step may publish poses from its own thread meanwhile.
            std::lock_guard<std::mutex> lock(PhysicsWorldLock());
            state = PhysicsBodies.bodies[body];
        }
        position = state.position;
        sector = state.sector;
        bodyTurn = state.orientation;
        velocity = body == OwnCarriedBody() ? Vec3{0.0f, -1.0f, 0.0f} : Scale(state.velocity, 128.0f);
        ClearBodyFlags(body, kBodyInactive);
    }
    Vec3 c;
    transformtocamera(c, Sub(position, Camera.position));
    if (!InsideCone(c, 512.0f)) return;
    if (PortalHintsOn() && sector >= 0) {
        if (body < 0 && !PassesPortalHint(c, sector)) return;
        if (body >= 0 && !SeenThisFrame(sector)) {
            SetBodyFlags(body, kBodyInactive);
            return;
        }
    }
    const int32_t slot = e.number >= 0 && e.number < kEntityLightSlots ? e.number : 0;
    EntityLightSector[slot] = sector;
    ShaderDrawContext = ShaderDrawContextRecord{c,
                                                Vec3{e.yaw, e.angle2, e.angle3},
                                                position,
                                                velocity,
                                                &EntityLightRefresh[slot],
                                                &EntityLightColour[slot],
                                                &EntityLightSector[slot]};
    ModelScale = Vec3{1.0f, 1.0f, 1.0f};
    if (body >= 0) {
        ViewRotation = bodyTurn;
        Mat3Transpose(ViewRotation);
        ShaderCommands.viewRotationSet = 1;
    }
    // The placement's own variable ("$name") reaches the draw list as "value", so one type's
    // list can draw each entity by its state.
    if (e.variable > kValueVariable && e.variable < ScriptFloatVars.count && e.variable < kScriptFloatVarCapacity)
        ScriptFloatVars.values[kValueVariable] = ScriptFloatVars.values[e.variable];
    if (e.itemType > 0 && !(e.state & kEntityItemHidden))
        DrawPlacedModel(ItemTypeModels(e.itemType), position, 255, sector, e.yaw);
    Model* model = EntityTypeModel(e.type, e.model);
    const int32_t hook = e.type >= 1 && e.type < EntityTypeCount && e.type < kEntityTypeSlots
                             ? EntityTypes[e.type].drawProcedure
                             : 0;
    if (model && model->positions && model->restPositions && hook > 0 && hook < Procedures.count &&
        hook < kProcedureCapacity) {
        restoremodel(model->positions, model->restPositions, model->vertexCount);
        // Its own distance in front of the camera (a carried item above set the item's).
        SetModelDistanceVar(-c.z);
        Model* current = ResourceLookup.currentModel;
        ResourceLookup.currentModel = model;
        ApplyWorldMatrix();
        RunShaderCommands(0, &Procedures.records[hook]);
        ResourceLookup.currentModel = current;
    }
    ShaderCommands.viewRotationSet = 0;
    ShaderDrawContext = ShaderDrawContextRecord{};
}

void DrawCellSprites() {
    const int32_t cx = SceneState.cameraCellX / kCellsPerMapSector;
    const int32_t cz = SceneState.cameraCellZ / kCellsPerMapSector;
    const auto eachCell = [&](auto&& visit) {
        for (int32_t row = cz - 1; row <= cz + 1; ++row)
            for (int32_t column = cx - 1; column <= cx + 1; ++column)
                if (row >= 0 && row < 16 && column >= 0 && column < 16) visit(column, row);
    };
    eachCell([](int32_t column, int32_t row) {
        const int32_t slots = MapSectorCellSlotCount(column, row);
        for (int32_t s = 0; s < slots; ++s) {
            MapItemSlotView item;
            if (!FindMapItemSlot(column, row, s, item) || *item.marker >= kItemNotDrawn || item.active == 0 ||
                !SeenThisFrame(item.sector))
                continue;
            DrawPlacedModel(ItemTypeModels(item.itemType), item.currentPosition, 255 - *item.marker, item.sector,
                            item.yaw);
        }
    });
    eachCell([](int32_t column, int32_t row) {
        const int32_t count = MapSectorCellEntityCount(column, row);
        for (int32_t k = 0; k < count; ++k) {
            MapEntityView e;
            if (!FindMapCellEntity(column, row, k, e)) continue;
            const bool hasBody = e.physicsObject >= 0;
            if (!SeenThisFrame(e.sector)) {
                // The physics leaves a body out of sight alone until it is drawn again.
                if (e.sector >= 0 && hasBody) SetBodyFlags(e.physicsObject, kBodyInactive);
                continue;
            }
            if (EngineVarIndexes.index > 0) SetEngineFloat(EngineVarIndexes.index, float(e.number));
            CurrentEntity = e.number;
            const int32_t hook = e.type >= 1 && e.type < EntityTypeCount && e.type < kEntityTypeSlots
                                     ? EntityTypes[e.type].runProcedure
                                     : 0;
            if (!hasBody && hook > 0) {
                const int32_t v = EngineVarIndexes.vector;
                if (v > 0) {
                    SetEngineFloat(v, e.position.x);
                    SetEngineFloat(v + 1, e.position.y);
                    SetEngineFloat(v + 2, e.position.z);
                }
                RunProcedure(hook);
                // The run hook may have moved or changed the entity.
                if (!FindMapCellEntity(column, row, k, e)) continue;
            }
            DrawPlacedEntity(e);
        }
    });
}

bool GetEntityView(float view[kEntityViewSize]) { return GetPlacedEntityView(CurrentEntity, view); }
bool SetEntityView(const float view[kEntityViewSize]) { return SetPlacedEntityView(CurrentEntity, view); }
