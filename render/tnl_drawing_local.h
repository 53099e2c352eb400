// The hardware-path drawing the scene and the upload use: sector meshes by material group,
// the texture-stage set-up of the stage kinds and the light list of a sector. Main thread
// only.
#pragma once

#include <cstdint>

#include "render/tnl_drawing.h"
#include "render/tnl_upload_local.h"

// A sector piece through its buffers (uploading them first when needed); `deferred` 1 for
// the groups of the labelled materials.
void DrawSectorTNL(int32_t sector, int32_t deferred);
// True when the sector's mesh holds groups for the deferred pass.
bool SectorHasDeferredTnlGroups(int32_t sector);

// Runs material `material`'s list in the current run mode into the stage description (which
// the caller emptied). A list that describes no stage draws the face's own texture (over its
// light map while TnlStages.lightmapFirst is set).
void RecordMaterialStages(int32_t material);
// Sets the texture-stage states of stage `stage` for a stage kind; the next stage counter
// (kinds that use no stage leave it).
int32_t SetupTextureStage(int32_t kind, int32_t stage);
// The light list and variant of a sector: the dynamic lights inside its box, at most 32;
// 17 or more use the 16-light variant with the first 16.
void CollectSectorLights(const Sector& sector);
int32_t LightVariantForCount(int32_t count);
// Draws the first-pass groups (pass 0) or the labelled ones (pass 1) of the bound mesh;
// with `dropped` (one entry a triangle of the index buffer), the triangles whose entry is
// set are left out, and a group left without triangles sets no state.
void DrawSectorMaterialGroups(const MaterialGroup* groups, int32_t count, int32_t firstPassCount, int32_t pass,
                              const uint8_t* dropped = nullptr);
// For the mirrored view: sets dropped[t] for each triangle t of the sector's mesh made from a
// face whose corners all lie behind the mirror plane, the faces the processor path leaves out
// of that view; false (the rest of `dropped` undefined) when there is none. `dropped` holds
// one entry a triangle.
bool TrianglesBehindMirror(const Sector& sector, const TnlMesh& mesh, uint8_t* dropped);
// Draws the first-pass groups (pass 0) or the labelled ones (pass 1) of the bound model mesh,
// with "flora.fx" and the model colour while that effect is loaded.
void DrawModelMaterialGroups(const MaterialGroup* groups, int32_t count, int32_t firstPassCount, int32_t pass,
                             uint32_t colour);
// A model's mesh at a world position turned by `yaw` (uploading it first, refreshing a model
// posed this frame); false when nothing could be drawn.
bool DrawModelTNL(Model* model, uint32_t colour, float x, float y, float z, float yaw, bool doubleSided, int32_t pass);
