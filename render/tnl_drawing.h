// Hardware-path drawing of the sectors and models by material: the stage description the
// command lists record, the light list of the mesh being drawn, and the hiding of locked
// groups through the alpha of their vertex colours. Main thread only.
#pragma once

#include <cstdint>

struct Sector;

// Sets the alpha of group `group`'s vertex colours to 0 (hide) or 255 in the piece's colour
// stream; nothing while the piece has none.
void ShowSectorGroupTNL(Sector& sector, int32_t group, bool hide);

// The stage description a material's command list records while its hardware-path group is
// built or drawn (stage kinds are the blend opcodes 1148-1158 and the kinds below), and the
// light variant and lights chosen for the mesh being drawn.
constexpr int kTnlStageSlots = 8;
constexpr int kTnlLightSlots = 16;      // the most lights an effect variant reads
constexpr int kTnlLightListSlots = 32;  // the most lights collected for one sector
enum : int32_t {
    kStageReset = 1154,
    kStageDisabled = 1155,
    kStageLightmap = 1156,         // the face's light map, added (signed) to the colour
    kStageAfterLightmap = 1157,    // the texture over a light-map stage
    kStageBlendWithFactor = 1158,
};
struct TnlStageRecord {
    int32_t currentStage = 0;  // was CurrentStage: the stage being described = stages used
    int32_t kinds[kTnlStageSlots] = {};          // was StageKinds
    int32_t kindCount = 0;
    int32_t textures[kTnlStageSlots] = {};       // was StageTextures: image ids, -1 the group's own
    int32_t textureCount = 0;
    int32_t texCoordSets[kTnlStageSlots] = {};   // was StageTexCoordSets
    int32_t lightmapFirst = 0;  // was LightmapFirst: the first two stages are the light-map pair
    int32_t lightVariant = 0;  // 0 none, 1 one light, 2 two, 3 four, 4 eight, 5 sixteen
    int32_t lightCount = 0;
    int32_t lights[kTnlLightListSlots] = {};  // indexes into DynamicLights
};
extern TnlStageRecord TnlStages;

// Recording (upload and draw mode): the current stage's texture (an image id, -1 the
// group's own) and kind; NextStage ends the stage. Nothing is recorded once the current
// stage reaches "r.maxfxstages".
void SetStageTexture(int32_t imageId);
void SetStageKind(int32_t kind);
void NextStage();
// Every kind disabled, every texture -1, no stage; texture-coordinate sets 1 with a light
// map, else 0.
void ResetStageKinds(bool lightmap);
