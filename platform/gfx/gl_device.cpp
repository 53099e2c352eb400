// The OpenGL 4.5 compatibility-profile backend on the main window's SDL surface.
//
// Rendering always goes into a framebuffer object of the requested colour and depth
// formats (the "back buffer"), drawn with the upper-left clip origin and 0..1 depth, so
// row 0 of every target is the top of the picture as the engine expects; Present blits
// it to the window upside down and swaps. The pixel side is the fixed-function pipeline
// with GL_COMBINE texture environments; effects add a GLSL vertex shader only, and so does
// the device itself for fixed-function lighting, which GL's own lighting cannot express
// (a colour source per material property, the specular colour among them).
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL2/SDL.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gfx/device.h"
#include "platform/gfx/device_state_tracking.h"

namespace platform::gfx {

// The GL side of a texture: the storage object, one CPU buffer per mip level that exists only
// while that level is locked, and, for render targets, a framebuffer pairing level 0 with its own
// depth-stencil renderbuffer.
struct Texture : TextureShape {
    GLuint id = 0;
    // Sized to the level count at creation; LockTexture fills a level's buffer and UnlockTexture
    // uploads it and frees its memory again.
    std::vector<std::vector<uint8_t>> shadow;  // per level while locked
    // One flag per level, so a level cannot be locked twice and cannot be unlocked unless it was
    // locked.
    std::vector<bool> locked;
    // Both stay 0 for ordinary textures; SetRenderTarget uses a zero fbo to reject a texture that
    // was not made as a target.
    GLuint fbo = 0, depth = 0;  // render targets only
};
// A lightweight view that owns no GL object. Each GetSurfaceLevel, GetBackBuffer or
// GetRenderTarget call allocates a new one, which ReleaseSurface deletes.
struct Surface {
    Texture* texture = nullptr;  // null: the back buffer
    // Filled by LockSurface from a read of the whole target. UnlockSurface frees it without
    // uploading anything.
    std::vector<uint8_t> pixels;  // lock copy
};
// A GL buffer with a shadow copy that locks hand out; Unlock uploads the locked range.
struct GlBuffer {
    // Created by CreateBuffer with GL_DYNAMIC_DRAW storage of the same size as the shadow copy.
    GLuint id = 0;
    // The whole buffer's contents on the CPU, zeroed at creation. Locks point into it and keep
    // earlier writes. Its size is also the bound that StreamHolds and DrawIndexedPrimitive check
    // reads against.
    std::vector<uint8_t> shadow;
    // Remembered by LockBuffer so that UnlockBuffer uploads only the range that was handed out.
    uint32_t lockOffset = 0, lockSize = 0;
    bool locked = false;
};
struct VertexBuffer : GlBuffer {};
struct IndexBuffer : GlBuffer {
    // kFormatIndex16 or kFormatIndex32, checked at creation; it chooses 2- or 4-byte indices when
    // drawing.
    uint32_t format = 0;
};
struct VertexDeclaration {
    // A plain copy of the caller's elements; BindVertexStreams walks it on every draw that uses
    // the declaration.
    std::vector<VertexElement> elements;
};
struct Effect : ParsedEffect {
    // The linked vertex-only program; fragments still go through the fixed-function stages.
    GLuint program = 0;
    // Uniform locations of the constant arrays and the half-pixel offset. A value of -1 means the
    // shader does not use that uniform, and ApplyTransforms then skips the upload.
    GLint constants = -1, constantsI = -1, halfPixel = -1;
};

namespace {

// What the main thread spent in the driver since TakeDriverTimes last emptied it.
DriverTimes DriverSpent;

// Adds the time from its making to its end to DriverSpent.
class DriverClock {
public:
    // The timed span starts here and ends when the object goes out of scope. Every return after
    // the clock is made is therefore counted.
    DriverClock() : start_(std::chrono::steady_clock::now()) {}
    // Only the seconds field is added here; draw counts are incremented separately by the draw
    // calls.
    ~DriverClock() {
        DriverSpent.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    }
    // Copying is deleted so each timed span is added exactly once.
    DriverClock(const DriverClock&) = delete;
    DriverClock& operator=(const DriverClock&) = delete;

private:
    std::chrono::steady_clock::time_point start_;
};

// The GL storage format, plus the client format and type used for both uploads and read-backs of
// that engine format.
struct GlFormat {
    GLenum internal, format, type;
};

// Returns false for any engine format not listed, which CreateTexture turns into
// kErrWrongTextureFormat.
bool TextureFormat(uint32_t format, GlFormat& out) {
    switch (format) {
    case kFormatA8R8G8B8:
    // BGRA with the 8_8_8_8_REV type reads a 32-bit word with alpha in its top byte, as the
    // engine's ARGB words are laid out. X8R8G8B8 shares this storage, and CreateTexture forces its
    // alpha to one by a swizzle.
    case kFormatX8R8G8B8: out = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV}; return true;
    // Red sits in the top five bits of the 16-bit word, matching the R5G6B5 layout.
    case kFormatR5G6B5: out = {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5}; return true;
    // The REV packed types put alpha in the highest bits, as the A1R5G5B5 and A4R4G4B4 layouts do.
    case kFormatA1R5G5B5: out = {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV}; return true;
    case kFormatA4R4G4B4: out = {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV}; return true;
    default: return false;
    }
}

// kCmpAlways and any unknown value both become GL_ALWAYS.
GLenum CompareFunc(uint32_t v) {
    switch (v) {
    case kCmpNever: return GL_NEVER;
    case kCmpLess: return GL_LESS;
    case kCmpEqual: return GL_EQUAL;
    case kCmpLessEqual: return GL_LEQUAL;
    case kCmpGreater: return GL_GREATER;
    case kCmpNotEqual: return GL_NOTEQUAL;
    case kCmpGreaterEqual: return GL_GEQUAL;
    default: return GL_ALWAYS;
    }
}

// kBlendOne and any value not listed both become GL_ONE.
GLenum BlendFactor(uint32_t v) {
    switch (v) {
    case kBlendZero: return GL_ZERO;
    case kBlendSrcColor: return GL_SRC_COLOR;
    case kBlendInvSrcColor: return GL_ONE_MINUS_SRC_COLOR;
    case kBlendSrcAlpha: return GL_SRC_ALPHA;
    case kBlendInvSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
    case kBlendDestAlpha: return GL_DST_ALPHA;
    case kBlendInvDestAlpha: return GL_ONE_MINUS_DST_ALPHA;
    case kBlendDestColor: return GL_DST_COLOR;
    case kBlendInvDestColor: return GL_ONE_MINUS_DST_COLOR;
    default: return GL_ONE;
    }
}

// Add is used for kBlendOpAdd and for any unknown value.
GLenum BlendEquation(uint32_t v) {
    switch (v) {
    case kBlendOpSubtract: return GL_FUNC_SUBTRACT;
    case kBlendOpRevSubtract: return GL_FUNC_REVERSE_SUBTRACT;
    case kBlendOpMin: return GL_MIN;
    case kBlendOpMax: return GL_MAX;
    default: return GL_FUNC_ADD;
    }
}

// The saturating increments and decrements map to GL_INCR and GL_DECR, which clamp. The wrapping
// ones map to the _WRAP forms. Anything else keeps the stored value.
GLenum StencilOp(uint32_t v) {
    switch (v) {
    case kStencilZero: return GL_ZERO;
    case kStencilReplace: return GL_REPLACE;
    case kStencilIncrSat: return GL_INCR;
    case kStencilDecrSat: return GL_DECR;
    case kStencilInvert: return GL_INVERT;
    case kStencilIncr: return GL_INCR_WRAP;
    case kStencilDecr: return GL_DECR_WRAP;
    default: return GL_KEEP;
    }
}

// Only line lists are told apart; every other primitive type is drawn as a triangle list.
GLenum Primitive(uint32_t type) { return type == kPrimLineList ? GL_LINES : GL_TRIANGLES; }
// The number of vertices or indices a draw consumes. For example, 10 triangles use 30 and 4 lines
// use 8.
uint32_t IndexCount(uint32_t type, uint32_t primitives) {
    return type == kPrimLineList ? primitives * 2 : primitives * 3;
}

// The lit vertex with no lights and the all-zero default material: emissive plus the
// AMBIENT state times the ambient colour, the diffuse colour's alpha, no specular. Each
// property reads the colour its material-source state chooses (0 the material, 1 the
// vertex's diffuse, 2 its specular), resolved by the device before the draw. ftransform
// keeps the position identical to the unlit path's, so passes over the same geometry
// meet in the depth test.
constexpr char kLitVertexShader[] = R"(#version 120
uniform vec4 ff_ambient;
uniform ivec3 ff_sources;  // diffuse, ambient, emissive
vec4 Source(int which) {
    if (which == 1) return gl_Color;
    if (which == 2) return gl_SecondaryColor;
    return vec4(0.0);
}
void main() {
    gl_Position = ftransform();
    gl_FogFragCoord = abs((gl_ModelViewMatrix * gl_Vertex).z);
    gl_TexCoord[0] = gl_TextureMatrix[0] * gl_MultiTexCoord0;
    gl_TexCoord[1] = gl_TextureMatrix[1] * gl_MultiTexCoord1;
    gl_TexCoord[2] = gl_TextureMatrix[2] * gl_MultiTexCoord2;
    gl_TexCoord[3] = gl_TextureMatrix[3] * gl_MultiTexCoord3;
    gl_TexCoord[4] = gl_TextureMatrix[4] * gl_MultiTexCoord4;
    gl_TexCoord[5] = gl_TextureMatrix[5] * gl_MultiTexCoord5;
    gl_TexCoord[6] = gl_TextureMatrix[6] * gl_MultiTexCoord6;
    gl_TexCoord[7] = gl_TextureMatrix[7] * gl_MultiTexCoord7;
    vec4 lit = vec4(Source(ff_sources.z).rgb + ff_ambient.rgb * Source(ff_sources.y).rgb, Source(ff_sources.x).a);
    gl_FrontColor = lit;
    gl_BackColor = lit;
    gl_FrontSecondaryColor = vec4(0.0);
    gl_BackSecondaryColor = vec4(0.0);
}
)";

// The GL texture matrix for a stage's matrix `m` under texture-transform `flags`. GL feeds
// a 2-component set as (s, t, 0, 1) where the classic pipeline feeds (u, v, 1, 0), so the
// third row of `m` moves to the fourth; GL divides s and t by q, so q is 1, or with the
// projected flag the last component counted.
Matrix TextureMatrix(const Matrix& m, uint32_t flags) {
    // The low byte counts the coordinates the stage outputs. A count of 0 (transform off) or more
    // than 4 leaves GL's identity.
    const uint32_t count = flags & 0xFF;
    if (count == 0 || count > 4) return IdentityMatrix();
    // Rows index the input components. Rows 0 and 1 are kept, and row 2 moves to row 3 because
    // GL's fixed 1 arrives as q. Row 2 stays zero because GL's r input is 0.
    Matrix rows{};
    for (int c = 0; c < 4; ++c) {
        rows.m[0 * 4 + c] = m.m[0 * 4 + c];
        rows.m[1 * 4 + c] = m.m[1 * 4 + c];
        rows.m[3 * 4 + c] = m.m[2 * 4 + c];
    }
    // Columns index the outputs. For example, with count 2 and no projection, s and t are taken
    // from the moved rows, r is 0, and q is the constant 1 from row 3.
    Matrix g{};
    // With the projected flag, q takes the last counted output. For example, count 3 makes GL
    // divide s and t by the third output. Without the flag, q is 4, which selects the constant
    // column below.
    const uint32_t q = flags & kTtffProjected ? count - 1 : 4;
    for (int r = 0; r < 4; ++r) {
        g.m[r * 4 + 0] = rows.m[r * 4 + 0];
        g.m[r * 4 + 1] = count >= 2 ? rows.m[r * 4 + 1] : 0.0f;
        g.m[r * 4 + 2] = count >= 3 ? rows.m[r * 4 + 2] : 0.0f;
        g.m[r * 4 + 3] = q < 4 ? rows.m[r * 4 + q] : (r == 3 ? 1.0f : 0.0f);
    }
    return g;
}

// Compiles a vertex-only program; 0 with the reason in `log` (may be null) on failure.
GLuint VertexProgram(const GLchar* source, GLint length, char* log, size_t logSize) {
    // The source length is passed explicitly, so the text does not need a terminator; an effect's
    // shader points into the middle of its text.
    const GLuint shader = glCreateShader(GL_VERTEX_SHADER);
    glShaderSource(shader, 1, &source, &length);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        // GL writes at most logSize bytes including the terminator, so a short log buffer receives
        // a truncated reason.
        if (log && logSize) glGetShaderInfoLog(shader, GLsizei(logSize), nullptr, log);
        glDeleteShader(shader);
        return 0;
    }
    const GLuint program = glCreateProgram();
    glAttachShader(program, shader);
    glLinkProgram(program);
    // A shader deleted while attached is only flagged for deletion; the linked program keeps its
    // code, and the shader goes away with the program.
    glDeleteShader(shader);
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        if (log && logSize) glGetProgramInfoLog(program, GLsizei(logSize), nullptr, log);
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

// The depth format's storage and its number of steps over 0..1.
struct DepthFormat {
    // The renderbuffer storage for the engine's depth format.
    GLenum internal;
    // Equal to 2^bits − 1. For example, 16 bits gives 65535 distinct depth values over 0..1.
    double steps;
};
// D24S8 and any unlisted format fall to the packed 24-bit depth with 8-bit stencil, the only case
// that needs a stencil attachment.
DepthFormat DepthFormatOf(uint32_t format) {
    switch (format) {
    case kFormatD16: return {GL_DEPTH_COMPONENT16, 65535.0};
    case kFormatD24X8: return {GL_DEPTH_COMPONENT24, 16777215.0};
    case kFormatD32: return {GL_DEPTH_COMPONENT32, 4294967295.0};
    default: return {GL_DEPTH24_STENCIL8, 16777215.0};
    }
}

// How far one polygon-offset unit moves depth in a buffer of `format`, in steps of that
// format: GL leaves the unit to the implementation (one step, or two on some), so it is
// measured once with an offset of 1/16 of the range on a 1 x 1 buffer and rounded to a
// power of two. Runs at creation, before any state of the device is applied; leaves the
// draw framebuffer unbound.
double MeasureOffsetUnit(const DepthFormat& format) {
    GLuint fbo = 0, depth = 0;
    glCreateRenderbuffers(1, &depth);
    glNamedRenderbufferStorage(depth, format.internal, 1, 1);
    glCreateFramebuffers(1, &fbo);
    // Packed depth-stencil storage must be attached at the combined attachment point; pure depth
    // formats use the depth attachment.
    const GLenum attach = format.internal == GL_DEPTH24_STENCIL8 ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
    glNamedFramebufferRenderbuffer(fbo, attach, GL_RENDERBUFFER, depth);
    // With neither a draw nor a read colour buffer, a depth-only framebuffer can be complete.
    glNamedFramebufferDrawBuffer(fbo, GL_NONE);
    glNamedFramebufferReadBuffer(fbo, GL_NONE);
    double unit = 1.0;
    // If the framebuffer is incomplete, nothing is measured and one step per unit is assumed.
    if (glCheckNamedFramebufferStatus(fbo, GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        // A known state: the whole 1×1 pixel, the full depth range, a test that always passes but
        // still writes, and a clear to 1.
        glViewport(0, 0, 1, 1);
        glDepthRange(0.0, 1.0);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_ALWAYS);
        glDepthMask(GL_TRUE);
        glClearDepth(1.0);
        glClear(GL_DEPTH_BUFFER_BIT);
        glEnable(GL_POLYGON_OFFSET_FILL);
        // An offset of steps/16 units is expected to move depth by 1/16 if one unit is one step.
        // For D16 that is 4095.9375 units.
        const double units = format.steps / 16.0;
        glPolygonOffset(0.0f, float(units));
        // The triangle spans far beyond the pixel, so it covers it. With the zero-to-one clip
        // control Init sets beforehand, z 0.5 lands at depth 0.5, which the measurement below
        // subtracts.
        glBegin(GL_TRIANGLES);
        glVertex3f(-4.0f, -4.0f, 0.5f);
        glVertex3f(4.0f, -4.0f, 0.5f);
        glVertex3f(0.0f, 4.0f, 0.5f);
        glEnd();
        glDisable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(0.0f, 0.0f);
        float read = 0.0f;
        glReadPixels(0, 0, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &read);
        // Steps moved per unit. For D24 with a one-step unit, read is about 0.5625 and moved is
        // 0.0625·16777215/(16777215/16) = 1. A two-step unit reads about 0.625 and gives 2.
        const double moved = (double(read) - 0.5) * format.steps / units;
        // Rounding log2 snaps the reading to a power of two: 1.03 gives 1 and 1.9 gives 2. A
        // reading of no movement keeps 1.
        if (moved > 0.0) unit = std::exp2(std::round(std::log2(moved)));
        // The caller must rebind its own framebuffer afterwards; Init does so immediately.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    glDeleteFramebuffers(1, &fbo);
    glDeleteRenderbuffers(1, &depth);
    return unit;
}

// Splits 0xAARRGGBB into RGBA in 0..1. For example, 0x80FF0000 gives (1, 0, 0, 0.502).
void Argb(uint32_t argb, float out[4]) {
    out[0] = float((argb >> 16) & 0xFF) / 255.0f;
    out[1] = float((argb >> 8) & 0xFF) / 255.0f;
    out[2] = float(argb & 0xFF) / 255.0f;
    out[3] = float(argb >> 24) / 255.0f;
}

// The GL_COMBINE source and operand of a stage argument.
void CombineArg(uint32_t arg, bool alpha, GLenum& source, GLenum& operand) {
    // Diffuse and any source not listed read the interpolated primary colour, so the second colour
    // is never a stage argument.
    switch (arg & kTaSelectMask) {
    case kTaTexture: source = GL_TEXTURE; break;
    case kTaTFactor: source = GL_CONSTANT; break;
    case kTaCurrent: source = GL_PREVIOUS; break;
    default: source = GL_PRIMARY_COLOR; break;  // diffuse; specular is not offered
    }
    // The complement flag selects the one-minus operands.
    const bool complement = arg & kTaComplement;
    // The alpha group, or a colour argument with the replicate flag, reads the source's alpha in
    // every channel.
    if (alpha || (arg & kTaAlphaReplicate))
        operand = complement ? GL_ONE_MINUS_SRC_ALPHA : GL_SRC_ALPHA;
    else
        operand = complement ? GL_ONE_MINUS_SRC_COLOR : GL_SRC_COLOR;
}

// One channel group (colour or alpha) of a stage's combine.
void SetCombine(bool alpha, uint32_t op, uint32_t arg1, uint32_t arg2) {
    // This sets the environment of the texture unit currently active, so the caller must select
    // the unit first.
    const GLenum combine = alpha ? GL_COMBINE_ALPHA : GL_COMBINE_RGB;
    const GLenum scale = alpha ? GL_ALPHA_SCALE : GL_RGB_SCALE;
    const GLenum src[3] = {GLenum(alpha ? GL_SRC0_ALPHA : GL_SRC0_RGB), GLenum(alpha ? GL_SRC1_ALPHA : GL_SRC1_RGB),
                           GLenum(alpha ? GL_SRC2_ALPHA : GL_SRC2_RGB)};
    const GLenum opnd[3] = {GLenum(alpha ? GL_OPERAND0_ALPHA : GL_OPERAND0_RGB),
                            GLenum(alpha ? GL_OPERAND1_ALPHA : GL_OPERAND1_RGB),
                            GLenum(alpha ? GL_OPERAND2_ALPHA : GL_OPERAND2_RGB)};
    GLenum mode = GL_MODULATE;
    float factor = 1.0f;
    // The third slot is used only by GL_INTERPOLATE, which computes slot0·slot2 + slot1·(1 −
    // slot2). It blends arg1 over arg2 by the alpha of the chosen source. Its alpha operand is
    // forced by argAlpha.
    uint32_t args[3] = {arg1, arg2, kTaCurrent};
    bool argAlpha[3] = {alpha, alpha, true};
    switch (op) {
    case kTopSelectArg1: mode = GL_REPLACE; break;
    // Replace reads slot 0, so selecting the second argument moves it into that slot.
    case kTopSelectArg2: mode = GL_REPLACE; args[0] = arg2; break;
    case kTopModulate: break;
    // A scale of 2 or 4 stays within the values GL_RGB_SCALE and GL_ALPHA_SCALE accept.
    case kTopModulate2x: factor = 2.0f; break;
    case kTopModulate4x: factor = 4.0f; break;
    case kTopAdd: mode = GL_ADD; break;
    case kTopAddSigned: mode = GL_ADD_SIGNED; break;
    case kTopAddSigned2x: mode = GL_ADD_SIGNED; factor = 2.0f; break;
    case kTopSubtract: mode = GL_SUBTRACT; break;
    case kTopBlendDiffuseAlpha: mode = GL_INTERPOLATE; args[2] = kTaDiffuse; break;
    case kTopBlendTextureAlpha: mode = GL_INTERPOLATE; args[2] = kTaTexture; break;
    case kTopBlendFactorAlpha: mode = GL_INTERPOLATE; args[2] = kTaTFactor; break;
    case kTopBlendCurrentAlpha: mode = GL_INTERPOLATE; args[2] = kTaCurrent; break;
    default: mode = GL_REPLACE; args[0] = kTaCurrent; break;  // disabled alpha: pass through
    }
    glTexEnvi(GL_TEXTURE_ENV, combine, GLint(mode));
    glTexEnvf(GL_TEXTURE_ENV, scale, factor);
    // All three slots are written every time, even for operations that read fewer, so no setting
    // left by an earlier configuration of the unit leaks in.
    for (int i = 0; i < 3; ++i) {
        GLenum source, operand;
        CombineArg(args[i], argAlpha[i], source, operand);
        glTexEnvi(GL_TEXTURE_ENV, src[i], GLint(source));
        glTexEnvi(GL_TEXTURE_ENV, opnd[i], GLint(operand));
    }
}

// Keeps a dirty flag per kind of state. The hooks from StateTrackingDevice set the flags, and
// PrepareDraw pushes render states and stages to GL only when flagged, but transforms and the
// program on every draw. Init must succeed before any other call, with the context current.
class GlDevice final : public StateTrackingDevice {
public:
    // Makes no GL call; Init does all the GL setup. The device takes ownership of the context and
    // destroys it in its destructor.
    GlDevice(SDL_Window* window, SDL_GLContext context, const PresentParameters& parameters)
        : StateTrackingDevice(parameters), window_(window), context_(context) {}

    // The context is made current first, because deleting GL objects needs it. Names still 0 after
    // a failed Init are ignored by GL's delete calls, so the destructor also serves for a device
    // whose Init failed.
    ~GlDevice() override {
        SDL_GL_MakeCurrent(window_, context_);
        glDeleteProgram(litProgram_);
        glDeleteSamplers(GLsizei(kMaxStages), samplers_);
        glDeleteTextures(1, &white_);
        glDeleteFramebuffers(1, &fbo_);
        glDeleteRenderbuffers(2, renderbuffers_);
        SDL_GL_MakeCurrent(window_, nullptr);
        // The context is destroyed last, after it has been released from the window.
        SDL_GL_DeleteContext(context_);
    }

    Result Init() {
        int major = 0, minor = 0;
        glGetIntegerv(GL_MAJOR_VERSION, &major);
        glGetIntegerv(GL_MINOR_VERSION, &minor);
        // Versions are compared as two digits. For example, 4.5 gives 45 and passes, while 4.3
        // gives 43 and is rejected.
        if (major * 10 + minor < 45) return kErrNotAvailable;
        const uint32_t w = parameters_.backBufferWidth, h = parameters_.backBufferHeight;
        if (w == 0 || h == 0 || w > 16384 || h > 16384) return kErrInvalidCall;
        // Both 32-bit back-buffer formats get RGBA8 storage, so X8R8G8B8 still stores an alpha
        // channel.
        GLenum colour = GL_RGBA8;
        if (parameters_.backBufferFormat == kFormatR5G6B5)
            colour = GL_RGB565;
        else if (parameters_.backBufferFormat != kFormatX8R8G8B8 && parameters_.backBufferFormat != kFormatA8R8G8B8)
            return kErrInvalidCall;
        const uint32_t format = parameters_.depthStencilFormat;
        // Only these four depth formats are accepted. Of them, only D24S8 has a stencil, hence the
        // attachment choice just below.
        if (format != kFormatD24S8 && format != kFormatD24X8 && format != kFormatD16 && format != kFormatD32)
            return kErrInvalidCall;
        const DepthFormat depthFormat = DepthFormatOf(format);
        const GLenum depth = depthFormat.internal;
        const GLenum attach = format == kFormatD24S8 ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
        glCreateRenderbuffers(2, renderbuffers_);
        glNamedRenderbufferStorage(renderbuffers_[0], colour, GLsizei(w), GLsizei(h));
        glNamedRenderbufferStorage(renderbuffers_[1], depth, GLsizei(w), GLsizei(h));
        glCreateFramebuffers(1, &fbo_);
        glNamedFramebufferRenderbuffer(fbo_, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffers_[0]);
        glNamedFramebufferRenderbuffer(fbo_, attach, GL_RENDERBUFFER, renderbuffers_[1]);
        if (glCheckNamedFramebufferStatus(fbo_, GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return kErrNotAvailable;
        // Picks up an allocation failure from the renderbuffer storage calls.
        if (glGetError() != GL_NO_ERROR) return kErrOutOfVideoMemory;
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);

        // Must come before MeasureOffsetUnit, whose expected reading of 0.5 assumes zero-to-one
        // depth.
        glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
        // One-byte alignment keeps rows tightly packed, as the lock pitches of width × bytes
        // assume. For example, a 3-pixel R5G6B5 row is 6 bytes, not 8.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        // Render targets carry D24S8 depth.
        const DepthFormat targetFormat = DepthFormatOf(kFormatD24S8);
        // Polygon-offset units per 1.0 of bias. For D24 with a measured one-step unit this is
        // 16777215; a two-step unit halves it.
        backBufferBiasScale_ = depthFormat.steps / MeasureOffsetUnit(depthFormat);
        targetBiasScale_ = targetFormat.steps / MeasureOffsetUnit(targetFormat);
        // MeasureOffsetUnit leaves the default framebuffer bound, so the back buffer is bound
        // again here.
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        // Flat shading takes the colour of each primitive's first vertex.
        glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
        // GL's lighting stays off for good; lit drawing goes through the lit program instead.
        glDisable(GL_LIGHTING);
        glDisable(GL_DITHER);
        // Fog distance comes from gl_FogFragCoord or the fragment depth, which the lit shader and
        // effect shaders write as view-space depth.
        glFogi(GL_FOG_COORDINATE_SOURCE, GL_FRAGMENT_DEPTH);
        glHint(GL_FOG_HINT, GL_NICEST);
        // The position array is always on, since every draw path sets its pointer.
        glEnableClientState(GL_VERTEX_ARRAY);

        const uint32_t white = 0xFFFFFFFFu;
        // A 1×1 white texture is bound on enabled stages that have no texture, so their texture
        // arguments read 1.
        glCreateTextures(GL_TEXTURE_2D, 1, &white_);
        glTextureStorage2D(white_, 1, GL_RGBA8, 1, 1);
        glTextureSubImage2D(white_, 0, 0, 0, 1, 1, GL_BGRA, GL_UNSIGNED_BYTE, &white);
        // With a single level, limiting the chain to level 0 makes the texture complete.
        glTextureParameteri(white_, GL_TEXTURE_MAX_LEVEL, 0);
        // One sampler object per stage. ApplySampler configures it, and ApplyStages binds it while
        // the stage is enabled.
        glCreateSamplers(GLsizei(kMaxStages), samplers_);
        // The size excludes the literal's terminator.
        litProgram_ = VertexProgram(kLitVertexShader, GLint(sizeof kLitVertexShader - 1), nullptr, 0);
        if (!litProgram_) return kErrNotAvailable;
        litAmbient_ = glGetUniformLocation(litProgram_, "ff_ambient");
        litSources_ = glGetUniformLocation(litProgram_, "ff_sources");

        GLint units = 8, size = 4096;
        // GL_MAX_TEXTURE_UNITS counts the fixed-function units, which are the ones the stages use.
        glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
        caps_.maxVertexShaderConst = 256;
        caps_.vertexShaderMajor = 2;
        caps_.pixelShaderMajor = 2;
        caps_.maxStreams = 16;
        caps_.maxTextureWidth = caps_.maxTextureHeight = caps_.maxTextureAspectRatio = uint32_t(size);
        // The smaller of the GL unit count and kMaxStages. ApplyStages disables every stage at or
        // past it.
        caps_.maxSimultaneousTextures = uint32_t(units < int(kMaxStages) ? units : int(kMaxStages));
        caps_.streamOffset = true;

        // Pushes the default sampler states held by the base class into the sampler objects, and
        // the starting viewport into GL.
        for (uint32_t t = 0; t < kMaxStages; ++t) ApplySampler(t);
        ApplyViewport();
        // Interval 0 means swaps do not wait for vertical sync.
        SDL_GL_SetSwapInterval(0);
        // Any error left from the setup calls fails creation.
        return glGetError() == GL_NO_ERROR ? kOk : kErrDriverInternalError;
    }

    const Caps& GetCaps() const override { return caps_; }

    // The blit's destination runs from y = dh to 0, flipping the picture so the back buffer's top
    // row reaches the top of the window. It stretches to the drawable size with nearest sampling.
    // Any pending GL error is reported as a lost device.
    Result Present() override {
        const DriverClock clock;
        int dw = 0, dh = 0;
        SDL_GL_GetDrawableSize(window_, &dw, &dh);
        glBlitNamedFramebuffer(fbo_, 0, 0, 0, GLint(parameters_.backBufferWidth), GLint(parameters_.backBufferHeight),
                               0, dh, dw, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        SDL_GL_SwapWindow(window_);
        return glGetError() == GL_NO_ERROR ? kOk : kErrDeviceLost;
    }
    // Clears only inside the viewport, by scissor. The write masks are forced on for the clear,
    // and renderDirty_ makes the next draw set them back from the render states.
    Result Clear(uint32_t flags, uint32_t argb, float z, uint32_t stencil) override {
        const DriverClock clock;
        GLbitfield bits = 0;
        if (flags & kClearTarget) bits |= GL_COLOR_BUFFER_BIT;
        if (flags & kClearDepth) bits |= GL_DEPTH_BUFFER_BIT;
        if (flags & kClearStencil) bits |= GL_STENCIL_BUFFER_BIT;
        float c[4];
        Argb(argb, c);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDepthMask(GL_TRUE);
        glStencilMask(0xFF);
        glEnable(GL_SCISSOR_TEST);
        glScissor(GLint(viewport_.x), GLint(viewport_.y), GLsizei(viewport_.width), GLsizei(viewport_.height));
        glClearColor(c[0], c[1], c[2], c[3]);
        glClearDepth(z);
        // Only the low 8 bits of the stencil value are used, the size of the stencil buffer.
        glClearStencil(GLint(stencil & 0xFF));
        glClear(bits);
        glDisable(GL_SCISSOR_TEST);
        renderDirty_ = true;
        return kOk;
    }

    Result CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, uint32_t format,
                         Texture** out) override {
        *out = nullptr;
        GlFormat f{};
        if (!TextureFormat(format, f)) return kErrWrongTextureFormat;
        if (width == 0 || height == 0 || width > caps_.maxTextureWidth || height > caps_.maxTextureHeight)
            return kErrInvalidCall;
        // Render targets always get a single level; other textures get the chain ChainLevels
        // decides.
        levels = usage & kUsageRenderTarget ? 1 : ChainLevels(width, height, levels);
        auto* texture = new Texture;
        // Fills the TextureShape base in one assignment, with the level count just adjusted.
        static_cast<TextureShape&>(*texture) = {width, height, levels, usage, format};
        texture->shadow.resize(levels);
        texture->locked.assign(levels, false);
        glCreateTextures(GL_TEXTURE_2D, 1, &texture->id);
        glTextureStorage2D(texture->id, GLsizei(levels), f.internal, GLsizei(width), GLsizei(height));
        // A chain shorter than the full one must still be complete, or sampling passes
        // the previous colour through silently.
        glTextureParameteri(texture->id, GL_TEXTURE_MAX_LEVEL, GLint(levels - 1));
        // X8R8G8B8 is stored with alpha, so the swizzle makes sampling read alpha as 1 whatever
        // the bytes hold.
        if (format == kFormatX8R8G8B8) glTextureParameteri(texture->id, GL_TEXTURE_SWIZZLE_A, GL_ONE);
        // Every render target carries a D24S8 depth-stencil of its own size. That is why Init
        // measures the bias scale for D24S8 separately.
        if (usage & kUsageRenderTarget) {
            glCreateRenderbuffers(1, &texture->depth);
            glNamedRenderbufferStorage(texture->depth, GL_DEPTH24_STENCIL8, GLsizei(width), GLsizei(height));
            glCreateFramebuffers(1, &texture->fbo);
            glNamedFramebufferTexture(texture->fbo, GL_COLOR_ATTACHMENT0, texture->id, 0);
            glNamedFramebufferRenderbuffer(texture->fbo, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, texture->depth);
            if (glCheckNamedFramebufferStatus(texture->fbo, GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
                // ReleaseTexture also deletes the partly built objects.
                ReleaseTexture(texture);
                return kErrNotAvailable;
            }
        }
        // Only an out-of-memory flag counts as failure here; other pending errors are not checked.
        if (glGetError() == GL_OUT_OF_MEMORY) {
            ReleaseTexture(texture);
            return kErrOutOfVideoMemory;
        }
        *out = texture;
        return kOk;
    }
    // Hands out a zeroed buffer of the level's size, not the current texels, and the unlock
    // replaces the whole level. For example, level 2 of 256×64 A8R8G8B8 is 64×16×4 = 4096 bytes
    // with a pitch of 256.
    Result LockTexture(Texture* texture, uint32_t level, LockedRect& out) override {
        if (!texture || level >= texture->levels || texture->locked[level]) return kErrInvalidCall;
        const uint32_t w = LevelSize(texture->width, level), h = LevelSize(texture->height, level);
        const uint32_t bytes = FormatBytes(texture->format);
        texture->shadow[level].assign(size_t(w) * h * bytes, 0);
        texture->locked[level] = true;
        out.bits = texture->shadow[level].data();
        out.pitch = int32_t(w * bytes);
        return kOk;
    }
    // Uploads the whole level from its buffer. The format lookup cannot fail, since CreateTexture
    // accepted the format.
    Result UnlockTexture(Texture* texture, uint32_t level) override {
        if (!texture || level >= texture->levels || !texture->locked[level]) return kErrInvalidCall;
        const DriverClock clock;
        GlFormat f{};
        TextureFormat(texture->format, f);
        glTextureSubImage2D(texture->id, GLint(level), 0, 0, GLsizei(LevelSize(texture->width, level)),
                            GLsizei(LevelSize(texture->height, level)), f.format, f.type,
                            texture->shadow[level].data());
        texture->locked[level] = false;
        // Swapping with an empty vector releases the memory, which clear would keep allocated.
        std::vector<uint8_t>().swap(texture->shadow[level]);
        return kOk;
    }
    // Unbinds the texture from every stage and, if it is the current target, returns to the back
    // buffer before its framebuffer is deleted. stagesDirty_ keeps the next draw from binding the
    // deleted name.
    void ReleaseTexture(Texture* texture) override {
        if (!texture) return;
        ForgetTexture(texture);
        if (target_ == texture) BindTarget(nullptr);
        glDeleteFramebuffers(1, &texture->fbo);
        glDeleteRenderbuffers(1, &texture->depth);
        glDeleteTextures(1, &texture->id);
        delete texture;
        stagesDirty_ = true;
    }

    Result GetSurfaceLevel(Texture* texture, uint32_t level, Surface** out) override {
        *out = nullptr;
        // Only level 0 is offered, the one level a render target has.
        if (!texture || level != 0) return kErrInvalidCall;
        *out = new Surface{texture, {}};
        return kOk;
    }
    Result GetBackBuffer(Surface** out) override {
        *out = new Surface{};
        return kOk;
    }
    // A null target_ gives a surface for the back buffer.
    Result GetRenderTarget(Surface** out) override {
        *out = new Surface{target_, {}};
        return kOk;
    }
    Result SetRenderTarget(Surface* surface) override {
        if (!surface) return kErrInvalidCall;
        // Only the back buffer (null texture) or a texture made as a render target can be bound.
        if (surface->texture && !surface->texture->fbo) return kErrInvalidCall;
        BindTarget(surface->texture);
        return kOk;
    }
    // Reads the whole target, whose row 0 is the top of the picture. The read binding is restored
    // afterwards to the current target's framebuffer, so read and draw bindings stay matched.
    Result LockSurface(Surface* surface, LockedRect& out) override {
        if (!surface) return kErrInvalidCall;
        const GLuint fbo = surface->texture ? surface->texture->fbo : fbo_;
        const uint32_t w = surface->texture ? surface->texture->width : parameters_.backBufferWidth;
        const uint32_t h = surface->texture ? surface->texture->height : parameters_.backBufferHeight;
        const uint32_t format = surface->texture ? surface->texture->format : parameters_.backBufferFormat;
        if (!fbo) return kErrInvalidCall;
        const DriverClock clock;
        GlFormat f{};
        TextureFormat(format, f);
        const uint32_t bytes = FormatBytes(format);
        surface->pixels.assign(size_t(w) * h * bytes, 0);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
        glReadPixels(0, 0, GLsizei(w), GLsizei(h), f.format, f.type, surface->pixels.data());
        glBindFramebuffer(GL_READ_FRAMEBUFFER, CurrentFbo());
        out.bits = surface->pixels.data();
        out.pitch = int32_t(w * bytes);
        return glGetError() == GL_NO_ERROR ? kOk : kErrInvalidCall;
    }
    Result UnlockSurface(Surface* surface) override {
        if (!surface) return kErrInvalidCall;
        std::vector<uint8_t>().swap(surface->pixels);
        return kOk;
    }
    void ReleaseSurface(Surface* surface) override { delete surface; }

    // Usage and pool are ignored; every buffer is dynamic with a full shadow copy.
    Result CreateVertexBuffer(uint32_t bytes, uint32_t, uint32_t, VertexBuffer** out) override {
        *out = nullptr;
        if (bytes == 0) return kErrInvalidCall;
        return CreateBuffer(new VertexBuffer, bytes, out);
    }
    Result LockVertexBuffer(VertexBuffer* b, uint32_t offset, uint32_t size, void** out, uint32_t) override {
        return LockBuffer(b, offset, size, out);
    }
    Result UnlockVertexBuffer(VertexBuffer* b) override { return UnlockBuffer(b); }
    // Clears every stream slot that names the buffer, so later draws see an unbound stream instead
    // of a freed one.
    void ReleaseVertexBuffer(VertexBuffer* b) override {
        if (!b) return;
        for (Stream& s : streams_)
            if (s.buffer == b) s.buffer = nullptr;
        DeleteBuffer(b);
    }
    Result CreateIndexBuffer(uint32_t bytes, uint32_t, uint32_t format, IndexBuffer** out) override {
        *out = nullptr;
        if (bytes == 0 || (format != kFormatIndex16 && format != kFormatIndex32)) return kErrInvalidCall;
        auto* buffer = new IndexBuffer;
        buffer->format = format;
        return CreateBuffer(buffer, bytes, out);
    }
    Result LockIndexBuffer(IndexBuffer* b, uint32_t offset, uint32_t size, void** out, uint32_t) override {
        return LockBuffer(b, offset, size, out);
    }
    Result UnlockIndexBuffer(IndexBuffer* b) override { return UnlockBuffer(b); }
    void ReleaseIndexBuffer(IndexBuffer* b) override {
        if (!b) return;
        if (indices_ == b) indices_ = nullptr;
        DeleteBuffer(b);
    }

    // A count of 0 gives an empty declaration, which binds no position, so draws with it fail.
    Result CreateVertexDeclaration(const VertexElement* elements, uint32_t count, VertexDeclaration** out) override {
        *out = new VertexDeclaration{std::vector<VertexElement>(elements, elements + count)};
        return kOk;
    }
    void ReleaseVertexDeclaration(VertexDeclaration* declaration) override {
        if (state_.declaration == declaration) state_.declaration = nullptr;
        delete declaration;
    }
    // Only records the binding; GL sees it at the next draw. A null buffer is allowed, and
    // StreamHolds then rejects draws that need it.
    Result SetStreamSource(uint32_t stream, VertexBuffer* buffer, uint32_t offset, uint32_t stride) override {
        if (stream >= 16) return kErrInvalidCall;
        streams_[stream] = {buffer, offset, stride};
        return kOk;
    }
    // Any pointer, null included, is accepted; DrawIndexedPrimitive fails while none is set.
    Result SetIndices(IndexBuffer* buffer) override {
        indices_ = buffer;
        return kOk;
    }

    // Vertices come from client memory, so the array buffer is bound to 0. The flexible vertex
    // format must be set.
    Result DrawPrimitiveUP(uint32_t type, uint32_t primitives, const void* vertices, uint32_t stride) override {
        if (!vertices || primitives == 0 || state_.fvf == 0) return kErrInvalidCall;
        const DriverClock clock;
        ++DriverSpent.draws;
        BindFvfArrays(0, static_cast<const uint8_t*>(vertices), stride);
        // Must follow the array binding, because the lit program's material sources read
        // hasDiffuse_ and hasSpecular_, which BindFvfArrays sets.
        PrepareDraw();
        glDrawArrays(Primitive(type), 0, GLsizei(IndexCount(type, primitives)));
        return kOk;
    }
    Result DrawIndexedPrimitiveUP(uint32_t type, uint32_t minIndex, uint32_t vertexCount, uint32_t primitives,
                                  const uint16_t* indices, const void* vertices, uint32_t stride) override {
        if (!vertices || !indices || primitives == 0 || state_.fvf == 0) return kErrInvalidCall;
        const DriverClock clock;
        ++DriverSpent.draws;
        BindFvfArrays(0, static_cast<const uint8_t*>(vertices), stride);
        PrepareDraw();
        // With no element buffer bound, the index pointer is read from client memory.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        // The range hint covers minIndex..last. For example, minIndex 10 with 5 vertices gives
        // 10..14, and 0 vertices gives 10..10.
        const GLuint last = vertexCount ? minIndex + vertexCount - 1 : minIndex;
        glDrawRangeElements(Primitive(type), minIndex, last, GLsizei(IndexCount(type, primitives)), GL_UNSIGNED_SHORT,
                            indices);
        return kOk;
    }
    Result DrawPrimitive(uint32_t type, uint32_t startVertex, uint32_t primitives) override {
        const DriverClock clock;
        const uint32_t count = IndexCount(type, primitives);
        // The streams are checked for the whole vertex range before drawing. For example,
        // startVertex 6 with 2 triangles needs vertices 6..11.
        if (primitives == 0 || !BindVertexStreams(int64_t(startVertex), int64_t(startVertex) + count))
            return kErrInvalidCall;
        ++DriverSpent.draws;
        PrepareDraw();
        glDrawArrays(Primitive(type), GLint(startVertex), GLsizei(count));
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        return kOk;
    }
    Result DrawIndexedPrimitive(uint32_t type, int32_t baseVertex, uint32_t minIndex, uint32_t vertexCount,
                                uint32_t startIndex, uint32_t primitives) override {
        if (!indices_ || primitives == 0) return kErrInvalidCall;
        // Indices are 2 or 4 bytes wide, chosen by the buffer's format.
        const bool wide = indices_->format == kFormatIndex32;
        const uint64_t size = wide ? 4 : 2;
        // The indices read must fit in the buffer. For example, 16-bit indices with startIndex 30
        // and 20 triangles need (30 + 60)·2 = 180 bytes.
        if ((uint64_t(startIndex) + IndexCount(type, primitives)) * size > indices_->shadow.size()) return kErrInvalidCall;
        const DriverClock clock;
        // The vertices the indices reach after GL adds baseVertex. A negative start fails in
        // StreamHolds.
        const int64_t first = int64_t(baseVertex) + minIndex;
        if (!BindVertexStreams(first, first + vertexCount)) return kErrInvalidCall;
        ++DriverSpent.draws;
        PrepareDraw();
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices_->id);
        const GLuint last = vertexCount ? minIndex + vertexCount - 1 : minIndex;
        // With the element buffer bound, the pointer argument is a byte offset into it, and GL
        // adds baseVertex to each index.
        glDrawRangeElementsBaseVertex(Primitive(type), minIndex, last, GLsizei(IndexCount(type, primitives)),
                                      wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                                      reinterpret_cast<const void*>(uintptr_t(startIndex) * size), baseVertex);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        return kOk;
    }

    // Always reads the back buffer's depth, even while a texture is the target, as one float per
    // pixel in 0..1 with a pitch of width × 4.
    Result LockDepthBuffer(LockedRect& out) override {
        out = LockedRect{};
        if (depthLocked_) return kErrInvalidCall;
        const DriverClock clock;
        const uint32_t w = parameters_.backBufferWidth, h = parameters_.backBufferHeight;
        depthCopy_.assign(size_t(w) * h, 0.0f);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
        glReadPixels(0, 0, GLsizei(w), GLsizei(h), GL_DEPTH_COMPONENT, GL_FLOAT, depthCopy_.data());
        glBindFramebuffer(GL_READ_FRAMEBUFFER, CurrentFbo());
        // On a read error the copy is freed and the buffer stays unlocked.
        if (glGetError() != GL_NO_ERROR) {
            std::vector<float>().swap(depthCopy_);
            return kErrInvalidCall;
        }
        depthLocked_ = true;
        out.bits = depthCopy_.data();
        out.pitch = int32_t(w * 4);
        return kOk;
    }
    Result UnlockDepthBuffer() override {
        if (!depthLocked_) return kErrInvalidCall;
        depthLocked_ = false;
        std::vector<float>().swap(depthCopy_);
        return kOk;
    }

    // `log` receives either the parse reason or GL's compile or link log. On any failure the
    // effect is deleted and *out stays null.
    Result CreateEffect(const char* text, size_t size, Effect** out, char* log, size_t logSize) override {
        *out = nullptr;
        auto* effect = new Effect;
        if (!ParseEffect(*effect, text, size, log, logSize)) {
            delete effect;
            return kErrInvalidCall;
        }
        effect->program = VertexProgram(effect->parsed.shader, GLint(effect->parsed.shaderSize), log, logSize);
        if (!effect->program) {
            delete effect;
            return kErrInvalidCall;
        }
        effect->constants = glGetUniformLocation(effect->program, "c");
        effect->constantsI = glGetUniformLocation(effect->program, "ci");
        effect->halfPixel = glGetUniformLocation(effect->program, "d3d_halfpixel");
        *out = effect;
        return kOk;
    }
    const char* EffectTechniqueName(const Effect* effect) const override {
        return effect ? effect->parsed.technique : nullptr;
    }
    // An effect is valid exactly when its program linked, which CreateEffect already requires.
    Result ValidateEffect(Effect* effect) override { return effect && effect->program ? kOk : kErrInvalidCall; }
    Result BeginEffect(Effect* effect, uint32_t* passes) override { return BeginEffectStates(effect, passes); }
    // The base class checks the phase and applies the pass states. Marking constants dirty is
    // needed because uniforms belong to each program, so the first draw uploads the whole constant
    // set to this one.
    Result BeginEffectPass(Effect* effect, uint32_t pass) override {
        const Result result = SetEffectPassStates(effect, pass);
        if (result != kOk) return result;
        active_ = effect;
        constantsDirty_ = true;
        glUseProgram(effect->program);
        return kOk;
    }
    // The program is dropped only if this effect is the one in use, so ending another effect
    // leaves the active program alone.
    Result EndEffect(Effect* effect) override {
        const Result result = EndEffectStates(effect);
        if (result != kOk) return result;
        if (active_ == effect) {
            active_ = nullptr;
            glUseProgram(0);
        }
        return kOk;
    }
    // An effect released while active stops being used first, so later draws do not select a
    // deleted program.
    void ReleaseEffect(Effect* effect) override {
        if (!effect) return;
        if (active_ == effect) {
            active_ = nullptr;
            glUseProgram(0);
        }
        glDeleteProgram(effect->program);
        delete effect;
    }

private:
    // What the GPU side does with kept state: render and stage states go to GL before the
    // next draw, samplers and the viewport at once.
    void ViewportChanged() override { ApplyViewport(); }
    // The texture factor feeds every stage's constant colour, so a change to it must also re-run
    // ApplyStages.
    void RenderStateChanged(uint32_t state) override {
        renderDirty_ = true;
        if (state == kRsTextureFactor) stagesDirty_ = true;
    }
    void StagesChanged() override { stagesDirty_ = true; }
    // Sampler objects are separate from the stage setup, so a change is written at once and timed
    // as driver work.
    void SamplerChanged(uint32_t stage) override {
        const DriverClock clock;
        ApplySampler(stage);
    }
    void ConstantsChanged() override { constantsDirty_ = true; }

    struct Stream {
        // Null until SetStreamSource is called. The offset is added in bytes to every element read
        // from the stream.
        VertexBuffer* buffer = nullptr;
        uint32_t offset = 0, stride = 0;
    };

    // The dimension at a mip level, never below 1. For example, 100 gives 12 at level 3 and 1 at
    // level 7.
    static uint32_t LevelSize(uint32_t size, uint32_t level) { return size >> level ? size >> level : 1; }

    // Takes a new buffer of either kind; on failure it is gone.
    template <typename Buffer> static Result CreateBuffer(Buffer* buffer, uint32_t bytes, Buffer** out) {
        // The shadow copy starts zeroed while the GL storage starts undefined. The two match only
        // after an unlock uploads a range.
        buffer->shadow.assign(bytes, 0);
        glCreateBuffers(1, &buffer->id);
        glNamedBufferData(buffer->id, bytes, nullptr, GL_DYNAMIC_DRAW);
        // On out-of-memory, DeleteBuffer frees both the object and the struct, and *out keeps the
        // null the caller set.
        if (glGetError() == GL_OUT_OF_MEMORY) {
            DeleteBuffer(buffer);
            return kErrOutOfVideoMemory;
        }
        *out = buffer;
        return kOk;
    }
    template <typename Buffer> static void DeleteBuffer(Buffer* buffer) {
        glDeleteBuffers(1, &buffer->id);
        delete buffer;
    }
    // The pointer goes straight into the shadow copy, so earlier contents remain, unlike a texture
    // lock.
    static Result LockBuffer(GlBuffer* b, uint32_t offset, uint32_t size, void** out) {
        if (!b) return kErrInvalidCall;
        *out = nullptr;
        // An offset equal to the size is allowed and gives a zero-size lock.
        if (b->locked || offset > b->shadow.size()) return kErrInvalidCall;
        // A size of 0 means up to the end. For example, a 1000-byte buffer with offset 200 gives
        // 800.
        if (size == 0) size = uint32_t(b->shadow.size() - offset);
        // The sum is done in 64 bits, so a huge offset plus size cannot wrap around and pass the
        // check.
        if (uint64_t(offset) + size > b->shadow.size()) return kErrInvalidCall;
        b->locked = true;
        b->lockOffset = offset;
        b->lockSize = size;
        *out = b->shadow.data() + offset;
        return kOk;
    }
    static Result UnlockBuffer(GlBuffer* b) {
        if (!b || !b->locked) return kErrInvalidCall;
        const DriverClock clock;
        // Uploads only the range that was locked; writes outside it stay in the shadow copy.
        glNamedBufferSubData(b->id, b->lockOffset, b->lockSize, b->shadow.data() + b->lockOffset);
        b->locked = false;
        return kOk;
    }

    // The framebuffer of the current target, with the back buffer's used when target_ is null.
    GLuint CurrentFbo() const { return target_ ? target_->fbo : fbo_; }
    uint32_t TargetWidth() const { return target_ ? target_->width : parameters_.backBufferWidth; }
    uint32_t TargetHeight() const { return target_ ? target_->height : parameters_.backBufferHeight; }

    void BindTarget(Texture* texture) {
        target_ = texture;
        renderDirty_ = true;  // the depth bias scales with the target's depth format
        // GL_FRAMEBUFFER binds both the draw and the read framebuffer.
        glBindFramebuffer(GL_FRAMEBUFFER, CurrentFbo());
        // A new target always gets the viewport over its whole size.
        ResetViewport(TargetWidth(), TargetHeight());
    }

    void ApplyViewport() {
        // With the upper-left origin, window row 0 is the top row, as the viewport's y is.
        glViewport(GLint(viewport_.x), GLint(viewport_.y), GLsizei(viewport_.width), GLsizei(viewport_.height));
        // Depth is mapped to minZ..maxZ of the zero-to-one range set up in Init.
        glDepthRange(viewport_.minZ, viewport_.maxZ);
    }

    void ApplySampler(uint32_t stage) {
        const uint32_t* s = state_.sampler[stage];
        const GLuint id = samplers_[stage];
        // Wrap is the fallback for any address mode not listed.
        auto address = [](uint32_t v) -> GLint {
            switch (v) {
            case kAddressMirror: return GL_MIRRORED_REPEAT;
            case kAddressClamp: return GL_CLAMP_TO_EDGE;
            case kAddressBorder: return GL_CLAMP_TO_BORDER;
            default: return GL_REPEAT;
            }
        };
        glSamplerParameteri(id, GL_TEXTURE_WRAP_S, address(s[kSampAddressU]));
        glSamplerParameteri(id, GL_TEXTURE_WRAP_T, address(s[kSampAddressV]));
        float border[4];
        Argb(s[kSampBorderColor], border);
        glSamplerParameterfv(id, GL_TEXTURE_BORDER_COLOR, border);
        // Filter values at or above kFilterLinear count as linear.
        const bool magLinear = s[kSampMagFilter] >= kFilterLinear;
        const bool minLinear = s[kSampMinFilter] >= kFilterLinear;
        GLint min = minLinear ? GL_LINEAR : GL_NEAREST;
        // Without a mip filter, the minification filter reads only the base level. For example,
        // linear min with linear mip gives trilinear filtering.
        if (s[kSampMipFilter] == kFilterPoint) min = minLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
        if (s[kSampMipFilter] >= kFilterLinear) min = minLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
        glSamplerParameteri(id, GL_TEXTURE_MAG_FILTER, magLinear ? GL_LINEAR : GL_NEAREST);
        glSamplerParameteri(id, GL_TEXTURE_MIN_FILTER, min);
        // The bias is kept as the bits of a float in the 32-bit state.
        glSamplerParameterf(id, GL_TEXTURE_LOD_BIAS, BitsFloat(s[kSampMipMapLodBias]));
        // The maximum mip level caps how detailed sampling may get. For example, 2 keeps levels 0
        // and 1 from ever being sampled.
        glSamplerParameterf(id, GL_TEXTURE_MIN_LOD, float(s[kSampMaxMipLevel]));
        // Anisotropy applies only with the anisotropic filter, as in the classic API.
        const bool aniso = s[kSampMinFilter] == kFilterAnisotropic || s[kSampMagFilter] == kFilterAnisotropic;
        const uint32_t amount = s[kSampMaxAnisotropy];
        // An amount of 0 or 1 leaves anisotropic filtering off.
        glSamplerParameterf(id, GL_TEXTURE_MAX_ANISOTROPY, aniso && amount > 1 ? float(amount) : 1.0f);
    }

    // Writes the whole group of GL render states from the kept values. It runs only when
    // renderDirty_ is set, so any GL state it owns that other code changes must set that flag.
    void ApplyRenderStates() {
        const uint32_t* r = state_.render;
        if (r[kRsZEnable]) glEnable(GL_DEPTH_TEST); else glDisable(GL_DEPTH_TEST);
        glDepthFunc(CompareFunc(r[kRsZFunc]));
        glDepthMask(r[kRsZWriteEnable] ? GL_TRUE : GL_FALSE);
        const uint32_t mask = r[kRsColorWriteEnable];
        // Bits 0 to 3 enable red, green, blue and alpha; for example, 0xF writes all four.
        glColorMask(mask & 1, (mask >> 1) & 1, (mask >> 2) & 1, (mask >> 3) & 1);
        glPolygonMode(GL_FRONT_AND_BACK, r[kRsFillMode] == kFillWireframe ? GL_LINE
                                         : r[kRsFillMode] == kFillPoint   ? GL_POINT
                                                                          : GL_FILL);
        glShadeModel(r[kRsShadeMode] == kShadeFlat ? GL_FLAT : GL_SMOOTH);
        // GL judges winding after the upper-left flip: a triangle that turns clockwise on
        // the screen counts as clockwise, the classic API's front face.
        glFrontFace(GL_CW);
        // With clockwise set as the front face, kCullCcw culls GL's back faces and kCullCw its
        // front faces; any other value culls nothing.
        if (r[kRsCullMode] == kCullCw || r[kRsCullMode] == kCullCcw) {
            glEnable(GL_CULL_FACE);
            glCullFace(r[kRsCullMode] == kCullCcw ? GL_BACK : GL_FRONT);
        } else {
            glDisable(GL_CULL_FACE);
        }
        if (r[kRsAlphaTestEnable]) glEnable(GL_ALPHA_TEST); else glDisable(GL_ALPHA_TEST);
        // The reference is compared with 8-bit alpha: move it half a step so that equal
        // values compare equal despite interpolation.
        float ref = float(r[kRsAlphaRef] & 0xFF);
        // For example, a reference of 128 with Greater becomes 128.5/255, so alpha 128 fails and
        // alpha 129 passes.
        if (r[kRsAlphaFunc] == kCmpGreater || r[kRsAlphaFunc] == kCmpLessEqual) ref += 0.5f;
        if (r[kRsAlphaFunc] == kCmpLess || r[kRsAlphaFunc] == kCmpGreaterEqual) ref -= 0.5f;
        glAlphaFunc(CompareFunc(r[kRsAlphaFunc]), ref / 255.0f);
        if (r[kRsAlphaBlendEnable]) glEnable(GL_BLEND); else glDisable(GL_BLEND);
        glBlendFunc(BlendFactor(r[kRsSrcBlend]), BlendFactor(r[kRsDestBlend]));
        glBlendEquation(BlendEquation(r[kRsBlendOp]));
        // Specular add: the vertex's specular colour joins after the stages, before fog.
        if (r[kRsSpecularEnable]) glEnable(GL_COLOR_SUM); else glDisable(GL_COLOR_SUM);
        // Fog needs both the enable state and a mode; the table mode takes priority over the
        // vertex mode.
        const bool fog = r[kRsFogEnable] && (r[kRsFogVertexMode] != kFogNone || r[kRsFogTableMode] != kFogNone);
        if (fog) {
            const uint32_t mode = r[kRsFogTableMode] != kFogNone ? r[kRsFogTableMode] : r[kRsFogVertexMode];
            glEnable(GL_FOG);
            glFogi(GL_FOG_MODE, mode == kFogExp ? GL_EXP : mode == kFogExp2 ? GL_EXP2 : GL_LINEAR);
            glFogf(GL_FOG_START, BitsFloat(r[kRsFogStart]));
            glFogf(GL_FOG_END, BitsFloat(r[kRsFogEnd]));
            glFogf(GL_FOG_DENSITY, BitsFloat(r[kRsFogDensity]));
            float c[4];
            Argb(r[kRsFogColor], c);
            glFogfv(GL_FOG_COLOR, c);
        } else {
            glDisable(GL_FOG);
        }
        if (r[kRsStencilEnable]) glEnable(GL_STENCIL_TEST); else glDisable(GL_STENCIL_TEST);
        // The stencil reference is cut to the buffer's 8 bits, and the read mask is passed as
        // stored.
        glStencilFunc(CompareFunc(r[kRsStencilFunc]), GLint(r[kRsStencilRef] & 0xFF), r[kRsStencilMask]);
        glStencilOp(StencilOp(r[kRsStencilFail]), StencilOp(r[kRsStencilZFail]), StencilOp(r[kRsStencilPass]));
        glStencilMask(r[kRsStencilWriteMask]);
        ApplyDepthBias();
    }

    // The bias is a fraction of the depth range; GL counts units of the target's depth
    // format, measured at creation.
    void ApplyDepthBias() {
        float bias = BitsFloat(state_.render[kRsDepthBias]);
        float slope = BitsFloat(state_.render[kRsSlopeScaleDepthBias]);
        // A non-finite bias or slope is treated as no bias.
        if (!std::isfinite(bias)) bias = 0.0f;
        if (!std::isfinite(slope)) slope = 0.0f;
        const GLenum modes[3] = {GL_POLYGON_OFFSET_FILL, GL_POLYGON_OFFSET_LINE, GL_POLYGON_OFFSET_POINT};
        for (GLenum mode : modes) {
            // Offset is turned on for all three fill modes only when there is a bias, so wireframe
            // and point drawing get the same shift.
            if (bias != 0.0f || slope != 0.0f) glEnable(mode); else glDisable(mode);
        }
        // The slope goes to GL unchanged. The constant is scaled for the bound target's depth
        // format: for example, a bias of 0.0001 on a D24 back buffer with a one-step unit gives
        // about 1677.7 units.
        glPolygonOffset(slope, float(double(bias) * (target_ ? targetBiasScale_ : backBufferBiasScale_)));
    }

    // Walks the stages in order. The first stage whose colour operation is disabled, or that lies
    // past the available units, turns off itself and every later stage, as in the classic cascade.
    void ApplyStages() {
        float factor[4];
        Argb(state_.render[kRsTextureFactor], factor);
        bool enabled = true;
        for (uint32_t i = 0; i < kMaxStages; ++i) {
            glActiveTexture(GL_TEXTURE0 + i);
            const uint32_t* s = state_.stage[i];
            if (enabled && (i >= caps_.maxSimultaneousTextures || s[kTssColorOp] == kTopDisable)) enabled = false;
            if (!enabled) {
                glDisable(GL_TEXTURE_2D);
                // Unbinding the sampler returns the unit to the texture's own parameters.
                glBindSampler(i, 0);
                continue;
            }
            glEnable(GL_TEXTURE_2D);
            // An enabled stage without a texture samples the white texture.
            glBindTexture(GL_TEXTURE_2D, state_.textures[i] ? state_.textures[i]->id : white_);
            glBindSampler(i, samplers_[i]);
            glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
            glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, factor);
            SetCombine(false, s[kTssColorOp], s[kTssColorArg1], s[kTssColorArg2]);
            SetCombine(true, s[kTssAlphaOp], s[kTssAlphaArg1], s[kTssAlphaArg2]);
        }
        // Unit 0 is made active again so later GL calls that act on the active unit reach it.
        glActiveTexture(GL_TEXTURE0);
    }

    // Projection with the pixel-centre shift of the current viewport: clip x moves right by
    // half a pixel and clip y down by half a pixel, so integer coordinates hit centres.
    void ApplyTransforms() {
        // A zero size is treated as 1 to avoid dividing by zero. For a 640-wide viewport hx is
        // 1/640, half of one pixel's 2/640 span in clip x.
        const float hx = 1.0f / float(viewport_.width ? viewport_.width : 1);
        const float hy = -1.0f / float(viewport_.height ? viewport_.height : 1);
        Matrix p = state_.projection;
        // Adding w·hx to clip x shifts it by hx after the divide by w, so the shift holds at every
        // depth; hy is negative to move y down.
        for (int r = 0; r < 4; ++r) {
            p.m[r * 4 + 0] += p.m[r * 4 + 3] * hx;
            p.m[r * 4 + 1] += p.m[r * 4 + 3] * hy;
        }
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(p.m);
        glMatrixMode(GL_MODELVIEW);
        // GL's column-vector product view·world applies the engine's world matrix first and then
        // view.
        glLoadMatrixf(state_.view.m);
        glMultMatrixf(state_.world.m);
        ApplyTextureMatrices();
        if (active_) {
            glUseProgram(active_->program);
            if (active_->halfPixel >= 0) glUniform2f(active_->halfPixel, hx, hy);
            if (constantsDirty_) {
                // Uploads all 256 float and 16 integer registers, only when a constant changed or
                // a pass began.
                if (active_->constants >= 0) glUniform4fv(active_->constants, 256, &state_.vsConstants[0][0]);
                if (active_->constantsI >= 0) glUniform4iv(active_->constantsI, 16, &state_.vsConstantsI[0][0]);
            }
            // Cleared even when the program has neither array, since there is nothing to upload.
            constantsDirty_ = false;
        } else if (state_.render[kRsLighting]) {
            UseLitProgram();
        } else {
            glUseProgram(0);
        }
    }

    // Stages without texture-transform flags keep GL's identity, touched only on a change.
    void ApplyTextureMatrices() {
        bool touched = false;
        for (uint32_t i = 0; i < kMaxStages; ++i) {
            // Only the coordinate count byte and the projected bit matter to the texture matrix.
            const uint32_t flags = state_.stage[i][kTssTextureTransformFlags] & (0xFF | kTtffProjected);
            // A stage with no flags whose GL matrix is already the identity is skipped, so most
            // draws touch no texture matrix.
            if (flags == 0 && textureMatrixIdentity_[i]) continue;
            if (!touched) glMatrixMode(GL_TEXTURE);
            touched = true;
            const Matrix m = TextureMatrix(state_.texture[i], flags);
            glActiveTexture(GL_TEXTURE0 + i);
            glLoadMatrixf(m.m);
            textureMatrixIdentity_[i] = flags == 0;
        }
        if (!touched) return;
        glActiveTexture(GL_TEXTURE0);
        // The modelview mode is restored, the mode ApplyTransforms leaves.
        glMatrixMode(GL_MODELVIEW);
    }

    // The colour each material property reads: a vertex colour the vertex lacks, or any
    // with COLORVERTEX off, falls back to the material.
    GLint MaterialSource(uint32_t state) const {
        const uint32_t source = state_.render[state];
        // 0 makes the shader read black, the default material's colour.
        if (!state_.render[kRsColorVertex]) return 0;
        // For example, a diffuse source of Color1 reads gl_Color when the vertex has a diffuse
        // colour, and black otherwise.
        if (source == kMcsColor1) return hasDiffuse_ ? 1 : 0;
        if (source == kMcsColor2) return hasSpecular_ ? 2 : 0;
        return 0;
    }

    // Called on every lit draw. It must run after the arrays are bound, because the source choice
    // depends on the colours they provide.
    void UseLitProgram() {
        glUseProgram(litProgram_);
        float ambient[4];
        Argb(state_.render[kRsAmbient], ambient);
        glUniform4fv(litAmbient_, 1, ambient);
        glUniform3i(litSources_, MaterialSource(kRsDiffuseMaterialSource), MaterialSource(kRsAmbientMaterialSource),
                    MaterialSource(kRsEmissiveMaterialSource));
    }

    void PrepareDraw() {
        if (renderDirty_) ApplyRenderStates();
        if (stagesDirty_) ApplyStages();
        // Transforms run on every draw, because the pixel shift follows the viewport and the
        // program depends on effect and lighting state.
        renderDirty_ = stagesDirty_ = false;
        ApplyTransforms();
    }

    // The arrays of a flexible vertex format at `base` in `buffer` (0: client memory); each
    // unit reads the set its texture-coordinate index names.
    void BindFvfArrays(GLuint buffer, const uint8_t* base, uint32_t stride) {
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        const uint32_t fvf = state_.fvf;
        // Position is three floats, then each optional part follows in order. For example,
        // position, diffuse and one set put diffuse at 12 and the set at 16, for a 24-byte vertex.
        uint32_t offset = 12;
        glVertexPointer(3, GL_FLOAT, GLsizei(stride), base);
        // Bit 0x10 adds a 12-byte normal.
        if (fvf & 0x10) {
            glEnableClientState(GL_NORMAL_ARRAY);
            glNormalPointer(GL_FLOAT, GLsizei(stride), base + offset);
            offset += 12;
        } else {
            glDisableClientState(GL_NORMAL_ARRAY);
        }
        hasDiffuse_ = fvf & 0x40;
        if (hasDiffuse_) {
            glEnableClientState(GL_COLOR_ARRAY);
            glColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, GLsizei(stride), base + offset);
            offset += 4;
        } else {
            glDisableClientState(GL_COLOR_ARRAY);
            // Without a diffuse colour, constant white keeps modulation neutral.
            glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
        }
        hasSpecular_ = fvf & 0x80;
        if (hasSpecular_) {
            glEnableClientState(GL_SECONDARY_COLOR_ARRAY);
            glSecondaryColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, GLsizei(stride), base + offset);
            offset += 4;
        } else {
            glDisableClientState(GL_SECONDARY_COLOR_ARRAY);
            // Without a specular colour, constant black makes the colour sum add nothing.
            glSecondaryColor3f(0.0f, 0.0f, 0.0f);
        }
        const uint32_t sets = FvfTexSets(fvf);
        for (uint32_t i = 0; i < kMaxStages; ++i) {
            glClientActiveTexture(GL_TEXTURE0 + i);
            // The low 16 bits choose the set. A set the vertex does not have disables the unit's
            // coordinate array.
            const uint32_t set = state_.stage[i][kTssTexCoordIndex] & 0xFFFF;
            if (set < sets) {
                glEnableClientState(GL_TEXTURE_COORD_ARRAY);
                // Each set is two floats, 8 bytes.
                glTexCoordPointer(2, GL_FLOAT, GLsizei(stride), base + offset + 8 * set);
            } else {
                glDisableClientState(GL_TEXTURE_COORD_ARRAY);
            }
        }
        glClientActiveTexture(GL_TEXTURE0);
    }

    // Float2 is 8 bytes, float3 is 12, and every other type counts as 4.
    static uint32_t ElementBytes(uint8_t type) {
        switch (type) {
        case kDeclFloat2: return 8;
        case kDeclFloat3: return 12;
        default: return 4;
        }
    }

    // Whether stream `s` holds `bytes` bytes at `offset` for vertices first..end - 1.
    bool StreamHolds(const Stream& s, uint32_t stride, uint32_t offset, uint32_t bytes, int64_t first,
                     int64_t end) const {
        // An unbound stream or a negative first vertex fails. An empty range passes whenever a
        // buffer is bound.
        if (!s.buffer || first < 0) return false;
        if (end <= first) return true;
        // The end of the last vertex's element. For example, element offset 12, 4 bytes, stride 24
        // and vertices 0..9 give 12 + 9·24 + 4 = 232 bytes needed.
        const uint64_t last = uint64_t(s.offset) + offset + uint64_t(end - 1) * stride + bytes;
        return last <= s.buffer->shadow.size();
    }

    // Binds the streams for vertices first..end - 1 through the declaration or, without
    // one, the flexible vertex format from stream 0; false when there is no position or a
    // stream is too short.
    bool BindVertexStreams(int64_t first, int64_t end) {
        if (!state_.declaration) {
            const Stream& s = streams_[0];
            // A stream stride of 0 falls back to the format's own stride.
            const uint32_t stride = s.stride ? s.stride : FvfStride(state_.fvf);
            if (state_.fvf == 0 || !StreamHolds(s, stride, 0, FvfStride(state_.fvf), first, end)) return false;
            // With a buffer bound, the pointer carries the stream's byte offset.
            BindFvfArrays(s.buffer->id, reinterpret_cast<const uint8_t*>(uintptr_t(s.offset)), stride);
            return true;
        }
        // All optional arrays are reset first, so only the declaration's elements stay enabled,
        // with white diffuse and black specular as defaults.
        glDisableClientState(GL_NORMAL_ARRAY);
        glDisableClientState(GL_COLOR_ARRAY);
        glDisableClientState(GL_SECONDARY_COLOR_ARRAY);
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
        glSecondaryColor3f(0.0f, 0.0f, 0.0f);
        hasDiffuse_ = hasSpecular_ = false;
        for (uint32_t i = 0; i < kMaxStages; ++i) {
            glClientActiveTexture(GL_TEXTURE0 + i);
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        }
        bool position = false;
        for (const VertexElement& e : state_.declaration->elements) {
            // Elements on streams past 16 or on unbound streams are skipped, not treated as
            // errors.
            if (e.stream >= 16 || !streams_[e.stream].buffer) continue;
            const Stream& s = streams_[e.stream];
            // Every element is bounds-checked before it is bound, so a short stream fails the
            // whole draw.
            if (!StreamHolds(s, s.stride, e.offset, ElementBytes(e.type), first, end)) return false;
            glBindBuffer(GL_ARRAY_BUFFER, s.buffer->id);
            const void* at = reinterpret_cast<const void*>(uintptr_t(s.offset) + e.offset);
            const GLsizei stride = GLsizei(s.stride);
            switch (e.usage) {
            case kUsagePosition:
                glVertexPointer(3, GL_FLOAT, stride, at);
                position = true;
                break;
            case kUsageNormal:
                glEnableClientState(GL_NORMAL_ARRAY);
                glNormalPointer(GL_FLOAT, stride, at);
                break;
            case kUsageColor:
                if (e.usageIndex == 0) {
                    glEnableClientState(GL_COLOR_ARRAY);
                    glColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, stride, at);
                    hasDiffuse_ = true;
                } else if (e.usageIndex == 1) {
                    glEnableClientState(GL_SECONDARY_COLOR_ARRAY);
                    glSecondaryColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, stride, at);
                    hasSpecular_ = true;
                }
                break;
            case kUsageTexCoord:
                // One texture-coordinate element feeds every stage whose coordinate index names
                // its usage index.
                for (uint32_t i = 0; i < kMaxStages; ++i) {
                    if ((state_.stage[i][kTssTexCoordIndex] & 0xFFFF) != e.usageIndex) continue;
                    glClientActiveTexture(GL_TEXTURE0 + i);
                    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
                    glTexCoordPointer(2, GL_FLOAT, stride, at);
                }
                break;
            default: break;
            }
        }
        glClientActiveTexture(GL_TEXTURE0);
        // Without a position element the draw fails, since the position array would still hold the
        // pointer from an earlier draw.
        return position;
    }

    SDL_Window* window_;
    SDL_GLContext context_;
    Caps caps_;
    GLuint fbo_ = 0;
    GLuint renderbuffers_[2] = {};
    GLuint white_ = 0;
    GLuint samplers_[kMaxStages] = {};
    Texture* target_ = nullptr;
    Stream streams_[16];
    IndexBuffer* indices_ = nullptr;
    Effect* active_ = nullptr;
    // All three start set, so the first draw pushes every state.
    bool renderDirty_ = true, stagesDirty_ = true, constantsDirty_ = true;
    GLuint litProgram_ = 0;
    GLint litAmbient_ = -1, litSources_ = -1;
    bool hasDiffuse_ = false, hasSpecular_ = false;  // of the vertices bound for the draw
    // Starts at the identity, matching GL's initial texture matrices.
    bool textureMatrixIdentity_[kMaxStages] = {true, true, true, true, true, true, true, true};
    std::vector<float> depthCopy_;
    bool depthLocked_ = false;
    // Init replaces both from the measured offset units; the bound target chooses between them.
    double backBufferBiasScale_ = 16777215.0, targetBiasScale_ = 16777215.0;  // polygon-offset units per 1.0 of bias
};

// Full screen takes a display mode of exactly the picture's size. A display without one (a
// virtual display cannot change its mode) keeps the window at that size instead: full screen
// there would draw the picture for the display's size into a window of the asked size and
// cut it off at the window's right and top edges.
bool SetFullScreenMode(SDL_Window* window, uint32_t width, uint32_t height) {
    const int display = SDL_GetWindowDisplayIndex(window);
    if (display < 0) return false;
    // Takes the first mode whose size matches exactly. It returns false when no mode matches or
    // the display is unknown, and the caller then stays windowed.
    for (int i = 0, n = SDL_GetNumDisplayModes(display); i < n; ++i) {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode(display, i, &mode) != 0) continue;
        if (uint32_t(mode.w) == width && uint32_t(mode.h) == height) return SDL_SetWindowDisplayMode(window, &mode) == 0;
    }
    return false;
}

class GlDriver final : public Driver {
public:
    Result CreateDevice(void* window, const PresentParameters& parameters, Device** out) override {
        *out = nullptr;
        auto* sdlWindow = static_cast<SDL_Window*>(window);
        if (!sdlWindow) return kErrInvalidCall;
        // The attributes must be set before the context is created, since they apply at creation.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GLContext context = SDL_GL_CreateContext(sdlWindow);
        if (!context) return kErrNotAvailable;
        if (SDL_GL_MakeCurrent(sdlWindow, context) != 0) {
            SDL_GL_DeleteContext(context);
            return kErrNotAvailable;
        }
        // Drains errors left from before, so Init's error checks see only its own calls.
        while (glGetError() != GL_NO_ERROR) {
        }
        const bool fullScreen =
            !parameters.windowed && SetFullScreenMode(sdlWindow, parameters.backBufferWidth, parameters.backBufferHeight);
        SDL_SetWindowFullscreen(sdlWindow, fullScreen ? SDL_WINDOW_FULLSCREEN : 0);
        // The device owns the context from here, so deleting it on failure also destroys the
        // context.
        auto* device = new GlDevice(sdlWindow, context, parameters);
        const Result result = device->Init();
        if (result != kOk) {
            delete device;
            return result;
        }
        *out = device;
        return kOk;
    }
};

} // namespace

// The caller owns the returned driver.
Driver* CreateGlDriver() { return new GlDriver; }

// Returns the totals gathered since the last call and starts new ones from zero.
DriverTimes TakeDriverTimes() {
    const DriverTimes spent = DriverSpent;
    DriverSpent = DriverTimes{};
    return spent;
}

} // namespace platform::gfx
