// What the renderer uses of the model drawing: the level-of-detail choices, the light colour
// of region props and the character and avatar passes of the scene. Main thread only.
#pragma once

#include <cstdint>

#include "core/core.h"
#include "render/model_drawing.h"

struct Model;
struct ModelSet;

// ModelFaceMask between characters: hidden body parts (face flag 2) are not drawn.
constexpr uint32_t kDefaultModelFaceMask = 2;

// Levels of detail of a model set (level 0 the finest; a two-face model is a sprite level).
// "r.mlods" 0 gives level 0; otherwise distance x the detail factor / step + "r.mdetail".
Model* SelectLOD(const ModelSet& set, float distance, float step, Model** out);
// distance / step + "r.mdetail", the level number only.
void SelectLODPlain(const ModelSet& set, float distance, float step, int32_t& level);
// Half steps from three levels on; "r.mdetail" takes the next level unless it is a sprite.
Model* SelectLODHalfStep(const ModelSet& set, float distance, float step, Model** out);
// The sprite level beyond one step with "r.bitmapping"; else "r.mdetail", one finer when
// that is a sprite level other than 0.
Model* SelectLODPreferLast(const ModelSet& set, float distance, float step, Model** out);

// The script variable "mdl_dist": how far away the thing about to be drawn is. The fur shells
// and the "max_z" command of its draw list read it, so every drawer sets it for its own thing
// rather than leave the value of whatever was drawn before.
void SetModelDistanceVar(float distance);

// The note that a model was too large for the processor path is written once per device;
// the device's shutdown forgets it, as the texture table forgets its overflow.
void ForgetModelRefusal();

// A region prop's light: 3c/4 + grey/4 + 8 per channel, held within 65..200; alpha kept.
uint32_t CalcModelLightColour(uint32_t colour);

// A region prop at camera-space `position`, standing at `world`, lit per vertex from the
// terrain light map under it, the terrain tint and its static weights for quarter-turn
// `turn` (0..3); drawn with the alpha of `colour`.
void DrawTerrainLitModel(Model* model, const Vec3& position, const Vec3& world, uint32_t colour, int32_t turn,
                         float a, float b, float c);
// A distant four-vertex prop as a lit quad facing the camera (nothing nearer than 256).
void DrawLitSprite(Model* model, const Vec3& position, const Vec3& world, uint32_t colour);

// Character `character` of Characters.
void DrawCharacter(int32_t character);
// The avatar of remote player slot `player` of ClientPlayers.
void DrawObjectModel(int32_t player);
