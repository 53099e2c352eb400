/*
 * Empty bodies: each call accepts its arguments and does nothing, so script lines that reach them
 * neither draw nor change anything.
 */
#include "render/script_model_calls.h"

void RenderModelClip(const Vec3&, float, float, float, uint32_t) {}
void MarkVisibleModelFaces() {}
void DrawModelPass0() {}
void DrawModelFx(int32_t, uint32_t, bool) {}
void DuplicateModelMapping(int32_t) {}
void ScaleModelMapping(float, float) {}
void ScrollModelMapping(float, float) {}
void CalcModelMapping(int32_t) {}
void PushModelAlongNormals(float) {}
void SetNoTnlFlag(int32_t) {}
