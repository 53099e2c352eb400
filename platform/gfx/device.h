// The graphics device: one interface shaped by what the renderer calls, with two backends
// (OpenGL 4.5 compatibility profile on the main window, and a recording device for tests).
//
// The renderer speaks the numbers its data and command lists carry: render-state,
// texture-stage and sampler-state numbers, blend, compare, stencil and cull values, texture
// and depth formats, flexible vertex formats, clear and lock flags and result codes all use
// the classic fixed-function API's values, so a number read from a command list goes to the
// device unchanged. Conventions kept by every backend:
// - matrices are row-major and transform row vectors (v' = v * World * View * Projection);
// - clip-space depth runs 0..w; pixel centres lie on integer coordinates;
// - row 0 of every render target, back buffer and texture is the top of the picture;
// - a stage with no texture bound reads opaque white;
// - INCR and DECR stencil operations wrap; INCRSAT and DECRSAT saturate;
// - Clear ignores the colour, depth and stencil write masks and clears the viewport;
// - the states at creation are the classic API's defaults listed in DefaultRenderState();
// - fixed-function lighting runs with the classic default material (all zero) and no
//   lights, the interface offering neither: a lit vertex gets emissive + AMBIENT x ambient
//   from the colour sources the material-source states choose, and no specular;
// - DEPTHBIAS (and SLOPESCALEDEPTHBIAS) move depth by that fraction of the 0..1 range,
//   exactly, on triangles (filled or not); line and point primitives get no bias.
// Every call runs on the main thread. Objects are owned by the caller until released
// through the device that made them; releasing the device releases nothing else.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::gfx {

using Result = int32_t;
constexpr Result kOk = 0;
constexpr Result MakeResult(uint32_t code) { return static_cast<Result>(0x88760000u | code); }
constexpr Result kErrWrongTextureFormat = MakeResult(2072);
constexpr Result kErrUnsupportedColorOperation = MakeResult(2073);
constexpr Result kErrUnsupportedColorArg = MakeResult(2074);
constexpr Result kErrUnsupportedAlphaOperation = MakeResult(2075);
constexpr Result kErrUnsupportedAlphaArg = MakeResult(2076);
constexpr Result kErrTooManyOperations = MakeResult(2077);
constexpr Result kErrConflictingTextureFilter = MakeResult(2078);
constexpr Result kErrUnsupportedFactorValue = MakeResult(2079);
constexpr Result kErrConflictingRenderState = MakeResult(2081);
constexpr Result kErrUnsupportedTextureFilter = MakeResult(2082);
constexpr Result kErrConflictingTexturePalette = MakeResult(2086);
constexpr Result kErrDriverInternalError = MakeResult(2087);
constexpr Result kErrNotFound = MakeResult(2150);
constexpr Result kErrMoreData = MakeResult(2151);
constexpr Result kErrDeviceLost = MakeResult(2152);
constexpr Result kErrDeviceNotReset = MakeResult(2153);
constexpr Result kErrNotAvailable = MakeResult(2154);
constexpr Result kErrOutOfVideoMemory = MakeResult(380);
constexpr Result kErrInvalidDevice = MakeResult(2155);
constexpr Result kErrInvalidCall = MakeResult(2156);
constexpr Result kErrOutOfMemory = static_cast<Result>(0x8007000Eu);
constexpr Result kErrFail = static_cast<Result>(0x80004005u);

// Formats.
constexpr uint32_t kFormatA8R8G8B8 = 21;
constexpr uint32_t kFormatX8R8G8B8 = 22;
constexpr uint32_t kFormatR5G6B5 = 23;
constexpr uint32_t kFormatA1R5G5B5 = 25;
constexpr uint32_t kFormatA4R4G4B4 = 26;
constexpr uint32_t kFormatD32 = 71;
constexpr uint32_t kFormatD24S8 = 75;
constexpr uint32_t kFormatD24X8 = 77;
constexpr uint32_t kFormatD16 = 80;
constexpr uint32_t kFormatIndex16 = 101;
constexpr uint32_t kFormatIndex32 = 102;
// Bytes per pixel of a colour format; 0 for formats the device does not offer.
uint32_t FormatBytes(uint32_t format);

// Usage, lock and clear flags.
constexpr uint32_t kUsageRenderTarget = 1;
constexpr uint32_t kUsageWriteOnly = 8;
constexpr uint32_t kUsageDynamic = 0x200;
constexpr uint32_t kLockDiscard = 0x2000;
constexpr uint32_t kClearTarget = 1;
constexpr uint32_t kClearDepth = 2;
constexpr uint32_t kClearStencil = 4;

// Render states (the numbers used in command lists).
enum RenderState : uint32_t {
    kRsZEnable = 7, kRsFillMode = 8, kRsShadeMode = 9, kRsZWriteEnable = 14,
    kRsAlphaTestEnable = 15, kRsLastPixel = 16, kRsSrcBlend = 19, kRsDestBlend = 20,
    kRsCullMode = 22, kRsZFunc = 23, kRsAlphaRef = 24, kRsAlphaFunc = 25,
    kRsDitherEnable = 26, kRsAlphaBlendEnable = 27, kRsFogEnable = 28,
    kRsSpecularEnable = 29, kRsFogColor = 34, kRsFogTableMode = 35, kRsFogStart = 36,
    kRsFogEnd = 37, kRsFogDensity = 38, kRsRangeFogEnable = 48, kRsStencilEnable = 52,
    kRsStencilFail = 53, kRsStencilZFail = 54, kRsStencilPass = 55, kRsStencilFunc = 56,
    kRsStencilRef = 57, kRsStencilMask = 58, kRsStencilWriteMask = 59,
    kRsTextureFactor = 60, kRsClipping = 136, kRsLighting = 137, kRsAmbient = 139,
    kRsFogVertexMode = 140, kRsColorVertex = 141, kRsLocalViewer = 142,
    kRsNormalizeNormals = 143, kRsDiffuseMaterialSource = 145,
    kRsSpecularMaterialSource = 146, kRsAmbientMaterialSource = 147,
    kRsEmissiveMaterialSource = 148, kRsColorWriteEnable = 168, kRsBlendOp = 171,
    kRsSlopeScaleDepthBias = 175, kRsDepthBias = 195,
};
constexpr uint32_t kRenderStateCount = 256;

enum TextureStageState : uint32_t {
    kTssColorOp = 1, kTssColorArg1 = 2, kTssColorArg2 = 3, kTssAlphaOp = 4,
    kTssAlphaArg1 = 5, kTssAlphaArg2 = 6, kTssTexCoordIndex = 11,
    kTssTextureTransformFlags = 24, kTssColorArg0 = 26, kTssAlphaArg0 = 27,
    kTssResultArg = 28, kTssConstant = 32,
};
constexpr uint32_t kStageStateCount = 33;

enum SamplerState : uint32_t {
    kSampAddressU = 1, kSampAddressV = 2, kSampAddressW = 3, kSampBorderColor = 4,
    kSampMagFilter = 5, kSampMinFilter = 6, kSampMipFilter = 7, kSampMipMapLodBias = 8,
    kSampMaxMipLevel = 9, kSampMaxAnisotropy = 10,
};
constexpr uint32_t kSamplerStateCount = 14;
constexpr uint32_t kMaxStages = 8;

// State values.
enum : uint32_t {
    kTopDisable = 1, kTopSelectArg1 = 2, kTopSelectArg2 = 3, kTopModulate = 4,
    kTopModulate2x = 5, kTopModulate4x = 6, kTopAdd = 7, kTopAddSigned = 8,
    kTopAddSigned2x = 9, kTopSubtract = 10, kTopBlendDiffuseAlpha = 12,
    kTopBlendTextureAlpha = 13, kTopBlendFactorAlpha = 14, kTopBlendCurrentAlpha = 16,
};
enum : uint32_t {
    kTaDiffuse = 0, kTaCurrent = 1, kTaTexture = 2, kTaTFactor = 3, kTaSpecular = 4,
    kTaSelectMask = 0xF, kTaComplement = 0x10, kTaAlphaReplicate = 0x20,
};
enum : uint32_t {
    kBlendZero = 1, kBlendOne = 2, kBlendSrcColor = 3, kBlendInvSrcColor = 4,
    kBlendSrcAlpha = 5, kBlendInvSrcAlpha = 6, kBlendDestAlpha = 7, kBlendInvDestAlpha = 8,
    kBlendDestColor = 9, kBlendInvDestColor = 10,
};
enum : uint32_t {
    kCmpNever = 1, kCmpLess = 2, kCmpEqual = 3, kCmpLessEqual = 4, kCmpGreater = 5,
    kCmpNotEqual = 6, kCmpGreaterEqual = 7, kCmpAlways = 8,
};
enum : uint32_t {
    kStencilKeep = 1, kStencilZero = 2, kStencilReplace = 3, kStencilIncrSat = 4,
    kStencilDecrSat = 5, kStencilInvert = 6, kStencilIncr = 7, kStencilDecr = 8,
};
enum : uint32_t { kCullNone = 1, kCullCw = 2, kCullCcw = 3 };
enum : uint32_t { kFillPoint = 1, kFillWireframe = 2, kFillSolid = 3 };
enum : uint32_t { kShadeFlat = 1, kShadeGouraud = 2 };
enum : uint32_t { kFogNone = 0, kFogExp = 1, kFogExp2 = 2, kFogLinear = 3 };
enum : uint32_t { kMcsMaterial = 0, kMcsColor1 = 1, kMcsColor2 = 2 };
enum : uint32_t { kBlendOpAdd = 1, kBlendOpSubtract = 2, kBlendOpRevSubtract = 3, kBlendOpMin = 4, kBlendOpMax = 5 };
// Texture-transform flags of a stage: how many components of the transformed coordinates
// the stage reads, and whether they are divided by the last of them. A 2-component set
// enters the stage's matrix as (u, v, 1, 0).
enum : uint32_t {
    kTtffDisable = 0, kTtffCount1 = 1, kTtffCount2 = 2, kTtffCount3 = 3, kTtffCount4 = 4, kTtffProjected = 256,
};
enum : uint32_t { kAddressWrap = 1, kAddressMirror = 2, kAddressClamp = 3, kAddressBorder = 4 };
enum : uint32_t { kFilterNone = 0, kFilterPoint = 1, kFilterLinear = 2, kFilterAnisotropic = 3 };

// The texture matrix of stage s is kTransformTexture0 + s.
enum TransformKind : uint32_t {
    kTransformView = 2, kTransformProjection = 3, kTransformTexture0 = 16, kTransformWorld = 256,
};
enum PrimitiveType : uint32_t { kPrimLineList = 2, kPrimTriangleList = 4 };

// Flexible vertex formats of the immediate path: position, diffuse, specular, 1/2/4 sets.
constexpr uint32_t kFvfTex1 = 0x1C2;
constexpr uint32_t kFvfTex2 = 0x2C2;
constexpr uint32_t kFvfTex4 = 0x4C2;
// Texture-coordinate sets of a flexible vertex format; its stride in bytes.
uint32_t FvfTexSets(uint32_t fvf);
uint32_t FvfStride(uint32_t fvf);

struct Matrix {
    float m[16];  // row-major
};
Matrix IdentityMatrix();

struct Viewport {
    uint32_t x = 0, y = 0, width = 0, height = 0;
    float minZ = 0.0f, maxZ = 1.0f;
};

struct PresentParameters {
    uint32_t backBufferWidth = 0;
    uint32_t backBufferHeight = 0;
    uint32_t backBufferFormat = 0;  // X8R8G8B8 or R5G6B5
    uint32_t depthStencilFormat = 0;  // D32, D24S8, D24X8, D16
    bool windowed = false;
    bool lockableBackBuffer = false;
};

struct Caps {
    uint32_t maxVertexBlendMatrixIndex = 0;
    uint32_t maxVertexBlendMatrices = 0;
    uint32_t maxVertexShaderConst = 0;
    uint32_t vertexShaderMajor = 0, vertexShaderMinor = 0;
    uint32_t pixelShaderMajor = 0, pixelShaderMinor = 0;
    uint32_t maxStreams = 0;
    uint32_t maxTextureAspectRatio = 0;
    uint32_t maxTextureWidth = 0, maxTextureHeight = 0;
    uint32_t maxSimultaneousTextures = 0;
    bool streamOffset = false;
};

struct LockedRect {
    int32_t pitch = 0;  // bytes from one row to the next
    void* bits = nullptr;
};

// One element of a vertex declaration; every element sits at offset 0 of its own stream
// in the declarations the renderer makes, but offsets are honoured. Colour 0 is the
// diffuse colour, colour 1 the specular.
enum DeclType : uint8_t { kDeclFloat2 = 1, kDeclFloat3 = 2, kDeclColor = 4 };
enum DeclUsage : uint8_t { kUsagePosition = 0, kUsageNormal = 3, kUsageTexCoord = 5, kUsageColor = 10 };
struct VertexElement {
    uint16_t stream;
    uint16_t offset;
    uint8_t type;
    uint8_t usage;
    uint8_t usageIndex;
};

// Opaque objects; each backend defines them.
struct Texture;
struct Surface;
struct VertexBuffer;
struct IndexBuffer;
struct VertexDeclaration;
struct Effect;

class Device {
public:
    virtual ~Device() = default;

    virtual const Caps& GetCaps() const = 0;
    virtual const PresentParameters& Parameters() const = 0;

    virtual Result SetViewport(const Viewport& viewport) = 0;
    virtual Viewport GetViewport() const = 0;
    virtual Result BeginScene() = 0;
    virtual Result EndScene() = 0;  // an error, not a crash, when no scene is open
    virtual Result Present() = 0;
    virtual Result Clear(uint32_t flags, uint32_t argb, float z, uint32_t stencil) = 0;

    virtual Result SetRenderState(uint32_t state, uint32_t value) = 0;
    virtual uint32_t GetRenderState(uint32_t state) const = 0;
    virtual Result SetTextureStageState(uint32_t stage, uint32_t state, uint32_t value) = 0;
    virtual uint32_t GetTextureStageState(uint32_t stage, uint32_t state) const = 0;
    virtual Result SetSamplerState(uint32_t stage, uint32_t state, uint32_t value) = 0;
    virtual uint32_t GetSamplerState(uint32_t stage, uint32_t state) const = 0;
    virtual Result SetTransform(uint32_t kind, const Matrix& matrix) = 0;
    virtual Result GetTransform(uint32_t kind, Matrix& out) const = 0;

    // Textures: `levels` 0 means the whole chain down to 1 x 1.
    virtual Result CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                 uint32_t format, Texture** out) = 0;
    virtual Result LockTexture(Texture* texture, uint32_t level, LockedRect& out) = 0;
    virtual Result UnlockTexture(Texture* texture, uint32_t level) = 0;
    virtual void ReleaseTexture(Texture* texture) = 0;
    virtual Result SetTexture(uint32_t stage, Texture* texture) = 0;
    virtual Texture* GetTexture(uint32_t stage) const = 0;

    // Surfaces: level 0 of a render-target texture, the back buffer. Each Get takes a
    // reference that ReleaseSurface returns.
    virtual Result GetSurfaceLevel(Texture* texture, uint32_t level, Surface** out) = 0;
    virtual Result GetBackBuffer(Surface** out) = 0;
    virtual Result GetRenderTarget(Surface** out) = 0;
    // Resets the viewport to the whole target, as the classic API does.
    virtual Result SetRenderTarget(Surface* surface) = 0;
    // Whole surface, top-down rows in the surface's format (the back buffer's is the
    // format the device was created with).
    virtual Result LockSurface(Surface* surface, LockedRect& out) = 0;
    virtual Result UnlockSurface(Surface* surface) = 0;
    virtual void ReleaseSurface(Surface* surface) = 0;

    // Buffers: offsets and sizes in bytes; size 0 locks the whole buffer. A lock without
    // kLockDiscard keeps the bytes outside the locked range.
    virtual Result CreateVertexBuffer(uint32_t bytes, uint32_t usage, uint32_t fvf, VertexBuffer** out) = 0;
    virtual Result LockVertexBuffer(VertexBuffer* buffer, uint32_t offset, uint32_t size, void** out,
                                    uint32_t flags) = 0;
    virtual Result UnlockVertexBuffer(VertexBuffer* buffer) = 0;
    virtual void ReleaseVertexBuffer(VertexBuffer* buffer) = 0;
    virtual Result CreateIndexBuffer(uint32_t bytes, uint32_t usage, uint32_t format, IndexBuffer** out) = 0;
    virtual Result LockIndexBuffer(IndexBuffer* buffer, uint32_t offset, uint32_t size, void** out,
                                   uint32_t flags) = 0;
    virtual Result UnlockIndexBuffer(IndexBuffer* buffer) = 0;
    virtual void ReleaseIndexBuffer(IndexBuffer* buffer) = 0;

    // Vertex input: a flexible vertex format and a declaration share one slot.
    virtual Result SetFVF(uint32_t fvf) = 0;
    virtual Result CreateVertexDeclaration(const VertexElement* elements, uint32_t count,
                                           VertexDeclaration** out) = 0;
    virtual Result SetVertexDeclaration(VertexDeclaration* declaration) = 0;
    virtual void ReleaseVertexDeclaration(VertexDeclaration* declaration) = 0;
    virtual Result SetStreamSource(uint32_t stream, VertexBuffer* buffer, uint32_t offset, uint32_t stride) = 0;
    virtual Result SetIndices(IndexBuffer* buffer) = 0;

    virtual Result DrawPrimitiveUP(uint32_t type, uint32_t primitives, const void* vertices, uint32_t stride) = 0;
    virtual Result DrawIndexedPrimitiveUP(uint32_t type, uint32_t minIndex, uint32_t vertexCount,
                                          uint32_t primitives, const uint16_t* indices,
                                          const void* vertices, uint32_t stride) = 0;
    // Draws from the bound streams: with a declaration, each element from its stream; with
    // a flexible vertex format, interleaved vertices of that format from stream 0 (stride
    // 0 meaning the format's own). Vertices or indices beyond a buffer fail the draw.
    virtual Result DrawPrimitive(uint32_t type, uint32_t startVertex, uint32_t primitives) = 0;
    virtual Result DrawIndexedPrimitive(uint32_t type, int32_t baseVertex, uint32_t minIndex,
                                        uint32_t vertexCount, uint32_t startIndex, uint32_t primitives) = 0;

    // Registers of four floats (or ints) each: 256 vertex float, 16 vertex int, 32 pixel
    // float and 16 pixel int registers, kept in the state block. Effect shaders read the
    // vertex ones as `c` and `ci` (platform/gfx/effect_text.h); the pixel side is the
    // fixed-function stages, so the pixel registers are kept for a pixel stage to come.
    virtual Result SetVertexShaderConstantF(uint32_t first, const float* data, uint32_t count) = 0;
    virtual Result SetVertexShaderConstantI(uint32_t first, const int32_t* data, uint32_t count) = 0;
    virtual Result SetPixelShaderConstantF(uint32_t first, const float* data, uint32_t count) = 0;
    virtual Result SetPixelShaderConstantI(uint32_t first, const int32_t* data, uint32_t count) = 0;

    // The depth of the back buffer as it stands: 32-bit floats, 0 at the near plane and 1
    // at the far one, top row first, copied at the lock. One lock at a time.
    virtual Result LockDepthBuffer(LockedRect& out) = 0;
    virtual Result UnlockDepthBuffer() = 0;

    // Effects in the engine's text format (platform/gfx/effect_text.h). Creation checks
    // the text and compiles the vertex shader; `log` (may be null) receives the reason of
    // a failure, at most `logSize` bytes with its terminator.
    virtual Result CreateEffect(const char* text, size_t size, Effect** out, char* log, size_t logSize) = 0;
    virtual const char* EffectTechniqueName(const Effect* effect) const = 0;
    virtual Result ValidateEffect(Effect* effect) = 0;
    // Begin saves the states the pass sets; End restores them and returns to the
    // fixed-function vertex path.
    virtual Result BeginEffect(Effect* effect, uint32_t* passes) = 0;
    virtual Result BeginEffectPass(Effect* effect, uint32_t pass) = 0;
    virtual Result EndEffect(Effect* effect) = 0;
    virtual void ReleaseEffect(Effect* effect) = 0;
};

// Makes devices: the GL backend by default, the recording device in tests.
class Driver {
public:
    virtual ~Driver() = default;
    // `window` is the platform's main-window handle (platform::MainWindowHandle()).
    virtual Result CreateDevice(void* window, const PresentParameters& parameters, Device** out) = 0;
};

// The driver the renderer opens; null when none can be made. The caller deletes it.
using DriverFactory = Driver* (*)();
Driver* CreateDriver();
// Replaces the factory (null restores the GL backend); returns the previous one.
DriverFactory SetDriverFactory(DriverFactory factory);
Driver* CreateGlDriver();

// Seconds the main thread spent inside the GL driver since the previous call, and the count
// of draw calls it made there: the draws with the states they send, clears, buffer and
// texture uploads, read-backs and presenting, which waits for the rasteriser to finish the
// frame. With the time the frame took, it tells the engine's own share of a frame from the
// driver's. The recording device counts nothing.
struct DriverTimes {
    double seconds = 0.0;
    uint32_t draws = 0;
};
DriverTimes TakeDriverTimes();

// The classic API's value of a render state, texture-stage state or sampler state at
// device creation (with an automatic depth buffer).
uint32_t DefaultRenderState(uint32_t state);
uint32_t DefaultStageState(uint32_t stage, uint32_t state);
uint32_t DefaultSamplerState(uint32_t state);

inline uint32_t FloatBits(float f) {
    uint32_t u;
    __builtin_memcpy(&u, &f, 4);
    return u;
}
inline float BitsFloat(uint32_t u) {
    float f;
    __builtin_memcpy(&f, &u, 4);
    return f;
}

} // namespace platform::gfx
