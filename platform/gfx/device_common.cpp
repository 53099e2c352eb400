/*
 * Provides the backend-independent half of the graphics device: sizes of formats and flexible
 * vertex formats, the classic creation-time states, the replaceable driver factory and
 * StateTrackingDevice. Each StateTrackingDevice setter first passes its arguments to StateCall,
 * then checks ranges, stores the value in the StateBlock `state_` and calls a change hook
 * (ViewportChanged, RenderStateChanged, StagesChanged, SamplerChanged, ConstantsChanged) for the
 * backend to act on. Effect text is parsed line by line into technique, pass, render states and a
 * vertex shader block. The effect's states must be handled in this order: saved by
 * BeginEffectStates, applied by SetEffectPassStates and put back by EndEffectStates.
 */
#include <cstdlib>
#include <iterator>
#include <cstdio>
#include <cstring>

#include "platform/gfx/device.h"
#include "platform/gfx/device_state_tracking.h"
#include "platform/gfx/effect_text.h"
#include "platform/gfx/state_block.h"

namespace platform::gfx {

// Only the five colour formats have a size; depth and index formats fall to the default and give
// 0, as any unknown number does.
uint32_t FormatBytes(uint32_t format) {
    switch (format) {
    case kFormatA8R8G8B8:
    case kFormatX8R8G8B8: return 4;
    case kFormatR5G6B5:
    case kFormatA1R5G5B5:
    case kFormatA4R4G4B4: return 2;
    default: return 0;
    }
}

// Bits 8 to 11 hold the count of texture-coordinate sets, so kFvfTex2 (0x2C2) gives 2 and kFvfTex4
// gives 4.
uint32_t FvfTexSets(uint32_t fvf) { return (fvf >> 8) & 0xF; }

// Each set counts as two floats (8 bytes). For kFvfTex1 (0x1C2): 0x1C2 & 0xE is 0x2, so 12 for the
// position; no normal bit; diffuse and specular add 4 each; one set adds 8, for 28 bytes. kFvfTex2
// gives 36 and kFvfTex4 gives 52. A position field other than 0x2 adds nothing.
uint32_t FvfStride(uint32_t fvf) {
    uint32_t bytes = 0;
    if ((fvf & 0xE) == 0x2) bytes += 12;
    if (fvf & 0x10) bytes += 12;  // normal
    if (fvf & 0x40) bytes += 4;   // diffuse
    if (fvf & 0x80) bytes += 4;   // specular
    return bytes + 8 * FvfTexSets(fvf);
}

// Matrix{} zeroes all sixteen floats first, so only the diagonal has to be set.
Matrix IdentityMatrix() {
    Matrix m{};
    m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1.0f;
    return m;
}

// Any state not listed gets 0, including ALPHAREF, FOGSTART, AMBIENT and both depth biases. FOGEND
// and FOGDENSITY are floats, so their default is the bit pattern of 1.0 and not the integer 1.
uint32_t DefaultRenderState(uint32_t state) {
    switch (state) {
    case kRsZEnable: return 1;
    case kRsFillMode: return kFillSolid;
    case kRsShadeMode: return kShadeGouraud;
    case kRsZWriteEnable: return 1;
    case kRsLastPixel: return 1;
    case kRsSrcBlend: return kBlendOne;
    case kRsDestBlend: return kBlendZero;
    case kRsCullMode: return kCullCcw;
    case kRsZFunc: return kCmpLessEqual;
    case kRsAlphaFunc: return kCmpAlways;
    case kRsFogEnd: return FloatBits(1.0f);
    case kRsFogDensity: return FloatBits(1.0f);
    case kRsStencilFail:
    case kRsStencilZFail:
    case kRsStencilPass: return kStencilKeep;
    case kRsStencilFunc: return kCmpAlways;
    case kRsStencilMask:
    case kRsStencilWriteMask:
    case kRsTextureFactor: return 0xFFFFFFFFu;
    case kRsClipping:
    case kRsLighting:
    case kRsColorVertex:
    case kRsLocalViewer: return 1;
    case kRsDiffuseMaterialSource: return kMcsColor1;
    case kRsSpecularMaterialSource: return kMcsColor2;
    case kRsColorWriteEnable: return 0xF;
    case kRsBlendOp: return 1;  // add
    default: return 0;
    }
}

// Stage 0 modulates texture colour by the current colour and takes alpha from the texture. Every
// later stage starts disabled. Each stage reads the coordinate set of its own number, so stage 2
// reads set 2.
uint32_t DefaultStageState(uint32_t stage, uint32_t state) {
    switch (state) {
    case kTssColorOp: return stage == 0 ? kTopModulate : kTopDisable;
    case kTssAlphaOp: return stage == 0 ? kTopSelectArg1 : kTopDisable;
    case kTssColorArg1:
    case kTssAlphaArg1: return kTaTexture;
    case kTssColorArg2:
    case kTssAlphaArg2: return kTaCurrent;
    case kTssTexCoordIndex: return stage;
    case kTssColorArg0:
    case kTssAlphaArg0:
    case kTssResultArg: return kTaCurrent;
    default: return 0;
    }
}

// Addressing wraps on all three axes and filtering is point. The mip filter stays 0 (none), so
// mipmaps are not sampled until it is set.
uint32_t DefaultSamplerState(uint32_t state) {
    switch (state) {
    case kSampAddressU:
    case kSampAddressV:
    case kSampAddressW: return kAddressWrap;
    case kSampMagFilter:
    case kSampMinFilter: return kFilterPoint;
    case kSampMaxAnisotropy: return 1;
    default: return 0;
    }
}

// The memset clears everything that has no default of its own: bound textures, declaration, fvf
// and all constant registers. All 256 render-state numbers are then filled, so numbers without a
// named state read as 0.
void ResetStateBlock(StateBlock& block) {
    std::memset(&block, 0, sizeof block);
    for (uint32_t s = 0; s < kRenderStateCount; ++s) block.render[s] = DefaultRenderState(s);
    for (uint32_t t = 0; t < kMaxStages; ++t) {
        for (uint32_t s = 0; s < kStageStateCount; ++s) block.stage[t][s] = DefaultStageState(t, s);
        for (uint32_t s = 0; s < kSamplerStateCount; ++s) block.sampler[t][s] = DefaultSamplerState(s);
    }
    block.world = block.view = block.projection = IdentityMatrix();
    for (Matrix& m : block.texture) m = IdentityMatrix();
}

// Texture kinds map to their stage, so kind 18 gives texture[2]. Kind 24 is past the eighth stage
// and gives null, as any unknown kind does; the callers turn null into kErrInvalidCall.
Matrix* TransformSlot(StateBlock& block, uint32_t kind) {
    switch (kind) {
    case kTransformWorld: return &block.world;
    case kTransformView: return &block.view;
    case kTransformProjection: return &block.projection;
    default:
        if (kind >= kTransformTexture0 && kind < kTransformTexture0 + kMaxStages)
            return &block.texture[kind - kTransformTexture0];
        return nullptr;
    }
}

// The viewport starts at the origin, covers the whole back buffer and keeps Viewport's 0..1 depth
// range.
StateTrackingDevice::StateTrackingDevice(const PresentParameters& parameters) : parameters_(parameters) {
    ResetStateBlock(state_);
    viewport_.width = parameters.backBufferWidth;
    viewport_.height = parameters.backBufferHeight;
}

// The rectangle is stored as given, without being checked against the size of the render target.
Result StateTrackingDevice::SetViewport(const Viewport& viewport) {
    StateCall("SetViewport", {viewport.x, viewport.y, viewport.width, viewport.height});
    viewport_ = viewport;
    ViewportChanged();
    return kOk;
}

// StateCall runs before the check, so it also sees a BeginScene that fails because a scene is
// already open.
Result StateTrackingDevice::BeginScene() {
    StateCall("BeginScene", {});
    if (inScene_) return kErrInvalidCall;
    inScene_ = true;
    return kOk;
}

Result StateTrackingDevice::EndScene() {
    StateCall("EndScene", {});
    if (!inScene_) return kErrInvalidCall;
    inScene_ = false;
    return kOk;
}

// Only the state number is checked; any value is stored.
Result StateTrackingDevice::SetRenderState(uint32_t state, uint32_t value) {
    StateCall("SetRenderState", {state, value});
    if (state >= kRenderStateCount) return kErrInvalidCall;
    KeepRenderState(state, value);
    return kOk;
}

// An out-of-range state reads as 0, which cannot be told apart from a stored 0.
uint32_t StateTrackingDevice::GetRenderState(uint32_t state) const {
    return state < kRenderStateCount ? state_.render[state] : 0;
}

// StagesChanged takes no stage, so a change to one stage reports them all as changed.
Result StateTrackingDevice::SetTextureStageState(uint32_t stage, uint32_t state, uint32_t value) {
    StateCall("SetTextureStageState", {stage, state, value});
    if (stage >= kMaxStages || state >= kStageStateCount) return kErrInvalidCall;
    state_.stage[stage][state] = value;
    StagesChanged();
    return kOk;
}

uint32_t StateTrackingDevice::GetTextureStageState(uint32_t stage, uint32_t state) const {
    return stage < kMaxStages && state < kStageStateCount ? state_.stage[stage][state] : 0;
}

Result StateTrackingDevice::SetSamplerState(uint32_t stage, uint32_t state, uint32_t value) {
    StateCall("SetSamplerState", {stage, state, value});
    if (stage >= kMaxStages || state >= kSamplerStateCount) return kErrInvalidCall;
    state_.sampler[stage][state] = value;
    SamplerChanged(stage);
    return kOk;
}

uint32_t StateTrackingDevice::GetSamplerState(uint32_t stage, uint32_t state) const {
    return stage < kMaxStages && state < kSamplerStateCount ? state_.sampler[stage][state] : 0;
}

// Unlike the other setters, no change hook follows the store.
Result StateTrackingDevice::SetTransform(uint32_t kind, const Matrix& matrix) {
    StateCall("SetTransform", {kind});
    Matrix* slot = TransformSlot(state_, kind);
    if (!slot) return kErrInvalidCall;
    *slot = matrix;
    return kOk;
}

Result StateTrackingDevice::GetTransform(uint32_t kind, Matrix& out) const {
    // The const_cast only lets the shared slot lookup be reused; the slot is read and never
    // written.
    const Matrix* slot = TransformSlot(const_cast<StateBlock&>(state_), kind);
    if (!slot) return kErrInvalidCall;
    out = *slot;
    return kOk;
}

// Only the pointer is kept; the caller keeps ownership, and ForgetTexture clears it from every
// stage.
Result StateTrackingDevice::SetTexture(uint32_t stage, Texture* texture) {
    StateCall("SetTexture", {stage}, texture);
    if (stage >= kMaxStages) return kErrInvalidCall;
    state_.textures[stage] = texture;
    StagesChanged();
    return kOk;
}

Texture* StateTrackingDevice::GetTexture(uint32_t stage) const {
    return stage < kMaxStages ? state_.textures[stage] : nullptr;
}

// A flexible vertex format and a declaration share one slot: setting one clears the other.
Result StateTrackingDevice::SetFVF(uint32_t fvf) {
    StateCall("SetFVF", {fvf});
    state_.fvf = fvf;
    state_.declaration = nullptr;
    return kOk;
}

// Passing null leaves neither a declaration nor a format bound.
Result StateTrackingDevice::SetVertexDeclaration(VertexDeclaration* declaration) {
    StateCall("SetVertexDeclaration", {}, declaration);
    state_.declaration = declaration;
    state_.fvf = 0;
    return kOk;
}

namespace {

// Copies `count` registers of four values from `data` into `registers` at `first`; false
// when the range leaves the file or there is nothing to copy from.
template <typename T, size_t N>
bool KeepRegisters(T (&registers)[N][4], uint32_t first, const T* data, uint32_t count) {
    // The range test avoids computing first + count, which could wrap: with N = 256, first = 250
    // and count = 10 fails because 10 > 6. A count of 0 with first up to N copies nothing and
    // succeeds, but null data fails even then.
    if (!data || first > N || count > N - first) return false;
    std::memcpy(registers[first], data, size_t(count) * sizeof registers[0]);
    return true;
}

} // namespace

// Vertex constants call ConstantsChanged; the pixel setters below only store their values and call
// no hook.
Result StateTrackingDevice::SetVertexShaderConstantF(uint32_t first, const float* data, uint32_t count) {
    StateCall("SetVertexShaderConstantF", {first, count});
    if (!KeepRegisters(state_.vsConstants, first, data, count)) return kErrInvalidCall;
    ConstantsChanged();
    return kOk;
}

Result StateTrackingDevice::SetVertexShaderConstantI(uint32_t first, const int32_t* data, uint32_t count) {
    StateCall("SetVertexShaderConstantI", {first, count});
    if (!KeepRegisters(state_.vsConstantsI, first, data, count)) return kErrInvalidCall;
    ConstantsChanged();
    return kOk;
}

Result StateTrackingDevice::SetPixelShaderConstantF(uint32_t first, const float* data, uint32_t count) {
    StateCall("SetPixelShaderConstantF", {first, count});
    return KeepRegisters(state_.psConstants, first, data, count) ? kOk : kErrInvalidCall;
}

Result StateTrackingDevice::SetPixelShaderConstantI(uint32_t first, const int32_t* data, uint32_t count) {
    StateCall("SetPixelShaderConstantI", {first, count});
    return KeepRegisters(state_.psConstantsI, first, data, count) ? kOk : kErrInvalidCall;
}

// Resets the origin and depth range as well as the size, unlike SetViewport, which takes every
// field from its caller.
void StateTrackingDevice::ResetViewport(uint32_t width, uint32_t height) {
    viewport_ = Viewport{};
    viewport_.width = width;
    viewport_.height = height;
    ViewportChanged();
}

// Clears every stage that holds this texture, not just the first one found. No StagesChanged
// follows.
void StateTrackingDevice::ForgetTexture(const Texture* texture) {
    for (Texture*& bound : state_.textures)
        if (bound == texture) bound = nullptr;
}

// The `begun` flag refuses a second Begin, which would otherwise overwrite the saved values with
// the effect's own. Effects always report one pass.
Result StateTrackingDevice::BeginEffectStates(ParsedEffect* effect, uint32_t* passes) {
    if (!effect || effect->begun) return kErrInvalidCall;
    effect->begun = true;
    // Saves the value each listed state has before the pass, one entry per state line, in the same
    // order as the list.
    for (int i = 0; i < effect->parsed.stateCount; ++i) effect->saved[i] = state_.render[effect->parsed.states[i][0]];
    if (passes) *passes = 1;
    return kOk;
}

Result StateTrackingDevice::SetEffectPassStates(ParsedEffect* effect, uint32_t pass) {
    // Only pass 0 exists. States go through KeepRenderState, so the backend sees each one through
    // RenderStateChanged.
    if (!effect || !effect->begun || pass != 0) return kErrInvalidCall;
    for (int i = 0; i < effect->parsed.stateCount; ++i)
        KeepRenderState(effect->parsed.states[i][0], effect->parsed.states[i][1]);
    return kOk;
}

Result StateTrackingDevice::EndEffectStates(ParsedEffect* effect) {
    if (!effect || !effect->begun) return kErrInvalidCall;
    // Puts the saved values back last-first. Clearing `begun` afterwards lets the same effect
    // begin again.
    for (int i = effect->parsed.stateCount - 1; i >= 0; --i)
        KeepRenderState(effect->parsed.states[i][0], effect->saved[i]);
    effect->begun = false;
    return kOk;
}

// The state number is below kRenderStateCount: SetRenderState checks it, the effect parser
// refuses any other.
void StateTrackingDevice::KeepRenderState(uint32_t state, uint32_t value) {
    state_.render[state] = value;
    RenderStateChanged(state);
}

// `full` counts halvings until both sides reach 0. For 256 x 64, 256 >> 9 is the first zero, so
// full is 9 (256 down to 1). Levels of 0 or more than 9 give 9; 3 gives 3. A 1 x 1 texture gives
// 1.
uint32_t ChainLevels(uint32_t width, uint32_t height, uint32_t levels) {
    uint32_t full = 1;
    while ((width >> full) || (height >> full)) ++full;
    return levels == 0 || levels > full ? full : levels;
}

bool ParseEffect(ParsedEffect& effect, const char* text, size_t size, char* log, size_t logSize) {
    // The text is copied into the effect first because the parsed shader pointer points into it;
    // the pointer stays valid only while effect.text is unchanged.
    effect.text.assign(text, size);
    return ParseEffectText(effect.text.data(), effect.text.size(), effect.parsed, log, logSize);
}

namespace {

// Null selects the GL backend in CreateDriver.
DriverFactory gFactory = nullptr;

struct NamedValue {
    const char* name;
    uint32_t value;
};

// Names after "state", matched case-sensitively. A number is also accepted and then checked
// against kRenderStateCount.
constexpr NamedValue kStateNames[] = {
    {"ZENABLE", kRsZEnable}, {"FILLMODE", kRsFillMode}, {"SHADEMODE", kRsShadeMode},
    {"ZWRITEENABLE", kRsZWriteEnable}, {"ALPHATESTENABLE", kRsAlphaTestEnable},
    {"SRCBLEND", kRsSrcBlend}, {"DESTBLEND", kRsDestBlend}, {"CULLMODE", kRsCullMode},
    {"ZFUNC", kRsZFunc}, {"ALPHAREF", kRsAlphaRef}, {"ALPHAFUNC", kRsAlphaFunc},
    {"ALPHABLENDENABLE", kRsAlphaBlendEnable}, {"FOGENABLE", kRsFogEnable},
    {"FOGCOLOR", kRsFogColor}, {"STENCILENABLE", kRsStencilEnable},
    {"TEXTUREFACTOR", kRsTextureFactor}, {"COLORWRITEENABLE", kRsColorWriteEnable},
    {"SPECULARENABLE", kRsSpecularEnable}, {"LIGHTING", kRsLighting}, {"AMBIENT", kRsAmbient},
    {"COLORVERTEX", kRsColorVertex}, {"DIFFUSEMATERIALSOURCE", kRsDiffuseMaterialSource},
    {"SPECULARMATERIALSOURCE", kRsSpecularMaterialSource}, {"AMBIENTMATERIALSOURCE", kRsAmbientMaterialSource},
    {"EMISSIVEMATERIALSOURCE", kRsEmissiveMaterialSource}, {"BLENDOP", kRsBlendOp},
    {"DEPTHBIAS", kRsDepthBias}, {"SLOPESCALEDEPTHBIAS", kRsSlopeScaleDepthBias},
};

// One table serves every state, so a name means the same number whatever the state: "ONE" is 2
// under SRCBLEND and under ZFUNC alike.
constexpr NamedValue kValueNames[] = {
    {"FALSE", 0}, {"TRUE", 1},
    {"ZERO", kBlendZero}, {"ONE", kBlendOne}, {"SRCCOLOR", kBlendSrcColor},
    {"INVSRCCOLOR", kBlendInvSrcColor}, {"SRCALPHA", kBlendSrcAlpha},
    {"INVSRCALPHA", kBlendInvSrcAlpha}, {"DESTCOLOR", kBlendDestColor},
    {"NONE", kCullNone}, {"CW", kCullCw}, {"CCW", kCullCcw},
    {"NEVER", kCmpNever}, {"LESS", kCmpLess}, {"EQUAL", kCmpEqual},
    {"LESSEQUAL", kCmpLessEqual}, {"GREATER", kCmpGreater}, {"NOTEQUAL", kCmpNotEqual},
    {"GREATEREQUAL", kCmpGreaterEqual}, {"ALWAYS", kCmpAlways},
    {"WIREFRAME", kFillWireframe}, {"SOLID", kFillSolid},
    {"ADD", kBlendOpAdd}, {"SUBTRACT", kBlendOpSubtract}, {"REVSUBTRACT", kBlendOpRevSubtract},
    {"MIN", kBlendOpMin}, {"MAX", kBlendOpMax},
    {"MATERIAL", kMcsMaterial}, {"COLOR1", kMcsColor1}, {"COLOR2", kMcsColor2},
};

void SetError(char* error, size_t size, const char* text, int line) {
    // The message reads "line N: text" and is cut to fit `size`, the terminator included.
    if (error && size) std::snprintf(error, size, "line %d: %s", line, text);
}

// Names are tried first. Otherwise strtoull in base 0 accepts "16", "0x10" and "020" (octal 16),
// and the whole word must be used. "-1" wraps to the largest unsigned value, fails the 32-bit test
// and is refused.
bool ParseValue(const char* word, const NamedValue* names, size_t count, uint32_t& out) {
    for (size_t i = 0; i < count; ++i)
        if (std::strcmp(word, names[i].name) == 0) {
            out = names[i].value;
            return true;
        }
    char* end = nullptr;
    const unsigned long long v = std::strtoull(word, &end, 0);
    if (end == word || *end != '\0' || v > 0xFFFFFFFFull) return false;
    out = static_cast<uint32_t>(v);
    return true;
}

} // namespace

// Returning the previous factory lets a test put it back when it is done.
DriverFactory SetDriverFactory(DriverFactory factory) {
    const DriverFactory previous = gFactory;
    gFactory = factory;
    return previous;
}

Driver* CreateDriver() { return gFactory ? gFactory() : CreateGlDriver(); }

bool ParseEffectText(const char* text, size_t size, EffectText& out, char* error, size_t errorSize) {
    // `out` is cleared first, so a failure leaves only the lines read before the error.
    out = EffectText{};
    size_t pos = 0;
    int line = 0;
    enum { kWantTechnique, kWantPass, kStates } stage = kWantTechnique;
    while (pos < size) {
        size_t end = pos;
        while (end < size && text[end] != '\n') ++end;
        ++line;
        char buffer[256];
        size_t length = end - pos;
        if (length && text[pos + length - 1] == '\r') --length;
        // Lines of 256 bytes or more, after a CR is dropped, are refused so that they fit the
        // buffer with its terminator.
        if (length >= sizeof buffer) {
            SetError(error, errorSize, "line too long", line);
            return false;
        }
        std::memcpy(buffer, text + pos, length);
        buffer[length] = '\0';
        const size_t next = end < size ? end + 1 : end;
        char words[3][96] = {};
        // At most three words are read, each up to 95 characters; any words after the third are
        // ignored.
        const int n = std::sscanf(buffer, "%95s %95s %95s", words[0], words[1], words[2]);
        pos = next;
        // Blank lines, and lines whose first word starts with "#" or "//", are skipped. A comment
        // after other words on a line is not recognised.
        if (n <= 0 || words[0][0] == '#' || (words[0][0] == '/' && words[0][1] == '/')) continue;
        if (stage == kWantTechnique) {
            // The technique name must fit out.technique with its terminator.
            if (n != 2 || std::strcmp(words[0], "technique") != 0 ||
                std::strlen(words[1]) >= sizeof out.technique) {
                SetError(error, errorSize, "expected \"technique <name>\"", line);
                return false;
            }
            std::strcpy(out.technique, words[1]);
            stage = kWantPass;
        } else if (stage == kWantPass) {
            // Compared as text, so "00" and "1" are refused.
            if (n != 2 || std::strcmp(words[0], "pass") != 0 || std::strcmp(words[1], "0") != 0) {
                SetError(error, errorSize, "expected \"pass 0\"", line);
                return false;
            }
            stage = kStates;
        } else if (std::strcmp(words[0], "state") == 0) {
            // Every state line needs a state and a value. Numeric state numbers are range-checked
            // here because ParseValue accepts any 32-bit number.
            uint32_t state = 0, value = 0;
            if (n != 3 || !ParseValue(words[1], kStateNames, std::size(kStateNames), state) ||
                state >= kRenderStateCount || !ParseValue(words[2], kValueNames, std::size(kValueNames), value)) {
                SetError(error, errorSize, "bad state line", line);
                return false;
            }
            // The check runs before the store, so the states array never overflows.
            if (out.stateCount == kEffectMaxStates) {
                SetError(error, errorSize, "too many states", line);
                return false;
            }
            out.states[out.stateCount][0] = state;
            out.states[out.stateCount][1] = value;
            ++out.stateCount;
        } else if (n == 1 && std::strcmp(words[0], "vertex_shader") == 0) {
            // The shader runs to a line holding only "end".
            size_t scan = pos;
            // The shader is not copied: out.shader points into `text` and must not outlive it.
            // Returning at "end" means nothing after it is read, so no state lines can follow the
            // shader.
            while (scan < size) {
                size_t lineEnd = scan;
                while (lineEnd < size && text[lineEnd] != '\n') ++lineEnd;
                size_t a = scan, b = lineEnd;
                while (a < b && (text[a] == ' ' || text[a] == '\t')) ++a;
                while (b > a && (text[b - 1] == ' ' || text[b - 1] == '\t' || text[b - 1] == '\r')) --b;
                // The match is exact after trimming spaces, tabs and a CR, so "END" or "end;" do
                // not close the block.
                if (b - a == 3 && std::memcmp(text + a, "end", 3) == 0) {
                    out.shader = text + pos;
                    out.shaderSize = scan - pos;
                    // The size is in bytes, so a block of blank lines is not empty. The error
                    // names the vertex_shader line.
                    if (out.shaderSize == 0) {
                        SetError(error, errorSize, "empty vertex shader", line);
                        return false;
                    }
                    return true;
                }
                scan = lineEnd < size ? lineEnd + 1 : lineEnd;
            }
            SetError(error, errorSize, "vertex shader without \"end\"", line);
            return false;
        } else {
            SetError(error, errorSize, "expected \"state\" or \"vertex_shader\"", line);
            return false;
        }
    }
    // Also reached by empty text, where the line reported is 0.
    SetError(error, errorSize, "no vertex shader", line);
    return false;
}

} // namespace platform::gfx
