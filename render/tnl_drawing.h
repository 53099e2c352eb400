// Hardware-path drawing of the sectors by material. Not built yet: the placeholder in
// render/pending.cpp does nothing while no sector has buffers. Main thread only.
#pragma once

#include <cstdint>

struct Sector;

// Sets the alpha of group `group`'s vertex colours to 0 (hide) or 255 in the piece's vertex
// buffer; nothing while the piece has none.
void ShowSectorGroupTNL(Sector& sector, int32_t group, bool hide);

// The stage description a material's command list records while its hardware-path group is
// built or drawn (stage kinds are the blend opcodes 1148-1158), and the light variant and
// lights chosen for the mesh being drawn.
constexpr int kTnlStageSlots = 8;
constexpr int kTnlLightSlots = 16;
struct TnlStageRecord {
    int32_t currentStage = 0;  // was CurrentStage
    int32_t kinds[kTnlStageSlots] = {};          // was StageKinds
    int32_t textures[kTnlStageSlots] = {};       // was StageTextures: image ids, -1 none
    int32_t texCoordSets[kTnlStageSlots] = {};   // was StageTexCoordSets
    int32_t lightVariant = 0;  // 0 none, 1 one light, 2 two, 3 four, 4 eight, 5 sixteen
    int32_t lightCount = 0;
    int32_t lights[kTnlLightSlots] = {};  // indexes into DynamicLights
};
extern TnlStageRecord TnlStages;

// The current stage's texture (an image id, -1 none) and kind; NextStage moves on to the
// next stage.
void SetStageTexture(int32_t imageId);
void SetStageKind(int32_t kind);
void NextStage();
