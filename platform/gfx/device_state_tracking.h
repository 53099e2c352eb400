// The part of a device that only remembers: render, stage and sampler states, transforms,
// bound textures, vertex input, shader constants, the viewport, the scene brackets and the
// render states an effect's pass saves. Both backends derive from it, so every check and
// every stored value is the same on both; a backend adds what it does with the values
// through the hooks below.
#pragma once

#include <initializer_list>
#include <string>

#include "platform/gfx/device.h"
#include "platform/gfx/effect_text.h"
#include "platform/gfx/state_block.h"

namespace platform::gfx {

// What both backends keep of an effect: its text, the parse (which points into the text)
// and the render states its pass replaced while it is begun.
struct ParsedEffect {
    EffectText parsed;
    std::string text;
    bool begun = false;
    uint32_t saved[kEffectMaxStates] = {};
};

// Copies the text into the effect and parses it; false with the reason in `log`.
bool ParseEffect(ParsedEffect& effect, const char* text, size_t size, char* log, size_t logSize);

// What both backends keep of a texture's creation.
struct TextureShape {
    uint32_t width = 0, height = 0, levels = 0, usage = 0, format = 0;
};
// The levels a texture gets: `levels` 0, or more than the whole chain down to 1 x 1, is the
// whole chain.
uint32_t ChainLevels(uint32_t width, uint32_t height, uint32_t levels);

class StateTrackingDevice : public Device {
public:
    // States at their defaults, the viewport on the whole back buffer.
    explicit StateTrackingDevice(const PresentParameters& parameters);

    const PresentParameters& Parameters() const final { return parameters_; }

    Result SetViewport(const Viewport& viewport) final;
    Viewport GetViewport() const final { return viewport_; }
    Result BeginScene() final;
    Result EndScene() final;

    Result SetRenderState(uint32_t state, uint32_t value) final;
    uint32_t GetRenderState(uint32_t state) const final;
    Result SetTextureStageState(uint32_t stage, uint32_t state, uint32_t value) final;
    uint32_t GetTextureStageState(uint32_t stage, uint32_t state) const final;
    Result SetSamplerState(uint32_t stage, uint32_t state, uint32_t value) final;
    uint32_t GetSamplerState(uint32_t stage, uint32_t state) const final;
    Result SetTransform(uint32_t kind, const Matrix& matrix) final;
    Result GetTransform(uint32_t kind, Matrix& out) const final;
    Result SetTexture(uint32_t stage, Texture* texture) final;
    Texture* GetTexture(uint32_t stage) const final;

    Result SetFVF(uint32_t fvf) final;
    Result SetVertexDeclaration(VertexDeclaration* declaration) final;

    Result SetVertexShaderConstantF(uint32_t first, const float* data, uint32_t count) final;
    Result SetVertexShaderConstantI(uint32_t first, const int32_t* data, uint32_t count) final;
    Result SetPixelShaderConstantF(uint32_t first, const float* data, uint32_t count) final;
    Result SetPixelShaderConstantI(uint32_t first, const int32_t* data, uint32_t count) final;

protected:
    // Every call above that changes something, with its name and arguments, before it is
    // checked; `object` is the texture or declaration concerned.
    virtual void StateCall(const char*, std::initializer_list<uint32_t>, const void* = nullptr) {}
    // After a value was kept.
    virtual void ViewportChanged() {}
    virtual void RenderStateChanged(uint32_t) {}
    virtual void StagesChanged() {}  // a texture-stage state or a bound texture
    virtual void SamplerChanged(uint32_t) {}
    virtual void ConstantsChanged() {}

    // The viewport on a whole target of that size, as a new target gets it.
    void ResetViewport(uint32_t width, uint32_t height);
    // Unbinds a texture about to be released from every stage.
    void ForgetTexture(const Texture* texture);

    // The effect calls' shared part: Begin saves the states the pass sets, the pass sets
    // them, End restores them. Each fails (kErrInvalidCall) on a null effect or one in the
    // wrong phase.
    Result BeginEffectStates(ParsedEffect* effect, uint32_t* passes);
    Result SetEffectPassStates(ParsedEffect* effect, uint32_t pass);
    Result EndEffectStates(ParsedEffect* effect);

    PresentParameters parameters_;
    StateBlock state_;
    Viewport viewport_;
    bool inScene_ = false;

private:
    void KeepRenderState(uint32_t state, uint32_t value);
};

} // namespace platform::gfx
