// The renderer's placeholders: what a topic of the renderer not built yet owns, with the
// least behaviour its callers need today. Each group names the topic file that will define
// the same names; when that file arrives its placeholders here must go (the link fails on
// the duplicate otherwise).

#include <cstdint>

#include "core/core.h"
#include "render/model_drawing.h"
#include "render/radar.h"
#include "render/scene.h"
#include "render/scene_local.h"
#include "render/shader_commands.h"
#include "render/shader_commands_local.h"
#include "render/sky.h"
#include "render/software_models.h"
#include "render/terrain.h"
#include "render/tnl_drawing.h"
#include "render/tnl_upload_local.h"

// PENDING(tnl_upload): every sector's buffers at renderer start, the moved groups each frame.
void UploadSectorsAtStart() {}
void UpdateMovingGroups() {}

// PENDING(tnl_drawing): hides a group by the alpha of its colours in the sector's buffer;
// the stage description is only recorded.
void ShowSectorGroupTNL(Sector&, int32_t, bool) {}
TnlStageRecord TnlStages;
void SetStageTexture(int32_t imageId) {
    if (TnlStages.currentStage >= 0 && TnlStages.currentStage < kTnlStageSlots)
        TnlStages.textures[TnlStages.currentStage] = imageId;
}
void SetStageKind(int32_t kind) {
    if (TnlStages.currentStage >= 0 && TnlStages.currentStage < kTnlStageSlots)
        TnlStages.kinds[TnlStages.currentStage] = kind;
}
void NextStage() {
    if (TnlStages.currentStage < kTnlStageSlots - 1) ++TnlStages.currentStage;
}


// PENDING(tnl_drawing): a sector piece through its hardware buffers.
void DrawSectorTNL(int32_t, int32_t) {}
