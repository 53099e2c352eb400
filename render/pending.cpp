// The renderer's placeholders: what a topic of the renderer not built yet owns, with the
// least behaviour its callers need today. Each group names the topic file that will define
// the same names; when that file arrives its placeholders here must go (the link fails on
// the duplicate otherwise).

#include <cstdint>

#include "core/core.h"
#include "render/decals.h"
#include "render/model_drawing.h"
#include "render/radar.h"
#include "render/scene.h"
#include "render/scene_local.h"
#include "render/shader_commands.h"
#include "render/shader_commands_local.h"
#include "render/sky.h"
#include "render/software_models.h"
#include "render/stencil_shadows_local.h"
#include "render/terrain.h"

// PENDING(decals): decal models, body-part models, the stepped object move and the decal
// normal.
Vec3 DecalNormal = {0.0f, 1.0f, 0.0f};
void* BuildDecalModel(const Vec3&, const Vec3&, float, float) { return nullptr; }
void* BodyPartModel(int32_t, int32_t, Vec3& offset) {
    offset = {0.0f, 0.0f, 0.0f};
    return nullptr;
}
void MoveObject(Vec3&, const Vec3&, float) {}

// PENDING(software_models): the entity the cell pass is running the procedure of.
bool GetEntityView(float*) { return false; }
bool SetEntityView(const float*) { return false; }

// PENDING(stencil_shadows): the shadow-volume pass and the no-hardware-transform flag it lowers.
int StencilShadowPass = 0;
namespace {
int32_t gNoTnlFlag = 0;
} // namespace
void SetNoTnlFlag(int32_t flag) { gNoTnlFlag = flag; }
int32_t NoTnlFlag() { return gNoTnlFlag; }

// PENDING(mirrors): the water reflection texture, the planar mirror and the flare list.
void RenderReflection() {}
void RenderMirror() {}
void CollectFlares() {}

// PENDING(blob_shadows): the blob shadows under characters and objects.
void DrawBlobShadows() {}

// PENDING(stencil_shadows): the shadow volumes of the frame.
void DrawStencilShadows() {}

// PENDING(effect_drawing): effect objects, rain and flares, in two passes.
void DrawFlaresAndRain(int32_t) {}

// PENDING(software_models): the sprites and entities of the map-sector cells.
void DrawCellSprites() {}

// PENDING(model_drawing): one remote player's avatar (the player body is not posed yet).
void DrawObjectModel(int32_t) {}
