// Model drawing: a model at a camera-space place, transformed, lit and drawn face by face on
// the processor. Main thread only.
#pragma once

#include <cstdint>

#include "core/core.h"

struct Character;
struct Model;
struct ModelSet;

// The model character `character` is drawn, traced and decaled with: its own cut copy when
// it has one, else its type's level of detail for its distance to the camera (step: twice
// the type's radius plus 512). Null when its type has no model.
Model* GetCharacterDrawModel(Character& character);

// Draws the current model at `position` with the angles, scale 1 and the colour.
void RenderModelClip(const Vec3& position, float a, float b, float c, uint32_t colour);
// The current model's level of detail for `distance` ("selectlod").
void SelectModelLod(float distance, float step);
// The level of detail of `set` for `distance`: level 0 with "r.mlods" 0, else distance x the
// detail factor / step + "r.mdetail", clamped to the set. Also stored in `out` when given;
// null for an empty set.
Model* SelectLOD(const ModelSet& set, float distance, float step, Model** out);

// Faces of the next model drawn that are hidden: a face whose flags share a bit with it is
// not drawn (2, hidden parts, by default; body parts in bits 16-31 from MeshPartMask).
extern uint32_t ModelFaceMask;
// Draws `model` at the camera-space `position` turned by the angles (model space to camera
// space), scaled, with the ARGB colour added to per-vertex colour table `variant` (0..3).
// Nothing for a null model, one off screen or behind the camera; a model beyond the work
// arrays (40960 vertices, faces or texture coordinates) is refused with one log line.
void DrawModel(Model* model, const Vec3& position, uint32_t colour, int32_t variant, float a, float b, float c,
               float scale);
