// The processor path of model drawing as the renderer uses it: the work arrays DrawModel
// fills for the model being drawn, the colour inputs of the face drawers, the drawers
// themselves and the cell sprite pass. Main thread only: one model is drawn at a time.
#pragma once

#include <cstdint>

#include "core/core.h"
#include "render/model_mappings_local.h"
#include "render/software_models.h"

// Face flag written by the face test: the face passed it this frame.
constexpr uint32_t kModelFaceVisible = 0x2000;
// Vertex code of a vertex too near the camera to be projected.
constexpr uint32_t kOutTooNear = 0x80;

// Projected screen x and y of each vertex of the model being drawn.
extern float ScreenVertices[kWorkVertexCapacity][2];
// Batch index + 1 of a corner already written into the open batch, 0 none; by
// texture-coordinate index (or by vertex index for the per-vertex mapped drawer).
extern uint16_t SharedCornerCache[kWorkVertexCapacity];
// ARGB added to the per-vertex colours, and which light table gives them.
extern uint32_t ModelColour;
extern int32_t ColourVariant;
// The texture group drawn alone with its texture over group 0's faces, -1 none.
extern int32_t TextureOverrideObject;

// a + b per channel, each of the four held at 255 (no carry into the next channel).
uint32_t AddColoursSaturated(uint32_t a, uint32_t b);
// The per-vertex colour table of `variant` (0..3), or null.
const uint32_t* ModelColourTable(const Model& model, int32_t variant);

void DrawModelVertexMapped(uint32_t mask, uint32_t colour);
void DrawModelFaceMapped(uint32_t mask, uint32_t colour);
void DrawModelVertexLit();

// The sprites and entities placed in the map-sector cells around the camera: the 3 x 3
// map-sector cells around the camera's, items first, then entities, each only when its
// sector (or the outdoors) was seen this frame.
void DrawCellSprites();

struct ModelSet;
struct MapEntityView;
// Every entity's draw list samples its light again on next use: the numbers name other
// entities in the next area.
void ForgetEntityLights();
// The entity whose run hook and draw list the cell pass is running (the script object
// "entity" addresses it), -1 none.
extern int32_t CurrentEntity;
// A placed model set at a world position with "r.showitems": culled by the view cone and the
// portal hints of `sector`, faded beyond (r.view - 2) x 512, alpha (0..255) scaled by the
// fade, level of detail by distance, turned by the camera's yaw less `yawOffset`.
void DrawPlacedModel(const ModelSet* set, const Vec3& world, int32_t alpha, int32_t sector, float yawOffset);
// One placed entity with "r.showitems": at its body's pose when it has one (a body in a
// sector not seen this frame is made inactive instead), its carried item, and its type's draw
// list over its model.
void DrawPlacedEntity(const MapEntityView& entity);
