// The state a device keeps between calls, shared by both backends.
#pragma once

#include "platform/gfx/device.h"

namespace platform::gfx {

struct StateBlock {
    uint32_t render[kRenderStateCount];
    uint32_t stage[kMaxStages][kStageStateCount];
    uint32_t sampler[kMaxStages][kSamplerStateCount];
    Matrix world, view, projection;
    Matrix texture[kMaxStages];
    Texture* textures[kMaxStages];
    uint32_t fvf;
    VertexDeclaration* declaration;
    float vsConstants[256][4];
    int32_t vsConstantsI[16][4];
    float psConstants[32][4];
    int32_t psConstantsI[16][4];
};

// The states a new device starts with.
void ResetStateBlock(StateBlock& block);
// The matrix slot of a transform kind; null for kinds the device does not keep.
Matrix* TransformSlot(StateBlock& block, uint32_t kind);

} // namespace platform::gfx
