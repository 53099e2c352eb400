/*
 * Wraps the graphics device behind DeviceState, the shared record of the device, the driver, the
 * screen size, clear values, draw counters and the client-memory vertex batch. d3dCreateDevice
 * builds the device from fields the caller fills after d3dClearDeviceRecord; d3dReleaseDevice
 * deletes it. d3dBeginFrame presents the open scene and clears for the next, using the values the
 * d3dSetClear functions stored. Immediate drawing goes through d3dSetVertexMode, which fixes the
 * vertex format and rewinds the batch, and d3dFlushBatch, which draws it. Meshes bind buffers to
 * the stream numbers d3dCreateMeshDeclaration declares. The depth-lock functions hold one locked
 * depth buffer at a time in HeldDepth.
 */
#include "render/device_state_local.h"

#include <cstdio>
#include <cstring>

#include "render/screen_overlay_local.h"

RenderDevice DeviceState;
bool SceneOpen = false;

// Copies the matrix bytes unchanged, so Mat4 and gfx::Matrix must share one element layout;
// FromDeviceMatrix is the same copy the other way.
gfx::Matrix ToDeviceMatrix(const Mat4& m) {
    gfx::Matrix out;
    std::memcpy(out.m, m.m, sizeof out.m);
    return out;
}

Mat4 FromDeviceMatrix(const gfx::Matrix& m) {
    Mat4 out;
    std::memcpy(out.m, m.m, sizeof out.m);
    return out;
}

namespace {

gfx::Device* Dev() { return DeviceState.device; }

// The depth copy a d3dLockDepthBuffer took, until d3dUnlockDepthBuffer or the device's
// release.
struct DepthLock {
    // Start of the locked depth rows; non-null means a lock is held and blocks a second
    // d3dLockDepthBuffer.
    const uint8_t* rows = nullptr;
    int32_t pitch = 0;
};
DepthLock HeldDepth;

// Script lines set states at any time, also before a device exists: without one they do nothing.
void SetState(uint32_t state, uint32_t value) {
    if (Dev()) Dev()->SetRenderState(state, value);
}

struct ErrorText {
    gfx::Result result;
    const char* text;
};

// Looked up linearly by d3dErrorText; the first entry with a matching result wins.
constexpr ErrorText kErrorTexts[] = {
    {gfx::kErrWrongTextureFormat, "The pixel format of the texture surface is not valid. "},
    {gfx::kErrUnsupportedColorOperation,
     "The device does not support a specified texture-blending operation for color values. "},
    {gfx::kErrUnsupportedColorArg,
     "The device does not support a specified texture-blending argument for color values. "},
    {gfx::kErrUnsupportedAlphaOperation,
     "The device does not support a specified texture-blending operation for the alpha channel. "},
    {gfx::kErrUnsupportedAlphaArg,
     "The device does not support a specified texture-blending argument for the alpha channel. "},
    {gfx::kErrTooManyOperations,
     "The application is requesting more texture-filtering operations than the device supports. "},
    {gfx::kErrConflictingTextureFilter, "The current texture filters cannot be used together. "},
    {gfx::kErrUnsupportedFactorValue, "The device does not support the specified texture factor value. "},
    {gfx::kErrConflictingRenderState, "The currently set render states cannot be used together."},
    {gfx::kErrUnsupportedTextureFilter, "The device does not support the specified texture filter. "},
    {gfx::kErrConflictingTexturePalette,
     "The current textures cannot be used simultaneously. This generally occurs when a multitexture device "
     "requires that all palletized textures simultaneously enabled also share the same palette. "},
    {gfx::kErrDriverInternalError, "Internal driver error. "},
    {gfx::kErrNotFound, "The requested item was not found. "},
    {gfx::kErrMoreData, "There is more data available than the specified buffer size can hold. "},
    {gfx::kErrDeviceLost, "The device is lost and cannot be restored at the current time, so rendering is not possible. "},
    {gfx::kErrDeviceNotReset, "The device cannot be reset. "},
    {gfx::kErrNotAvailable, "This device does not support the queried technique. "},
    {gfx::kErrInvalidDevice, "The requested device type is not valid. "},
    {gfx::kErrInvalidCall, "The method call is invalid. Probably your hardware don't support T&L "},
    {gfx::kErrOutOfVideoMemory, "Direct3D does not have enough display memory to perform the operation. "},
};

} // namespace

// Both this and d3dClearDeviceRecord zero the whole record, including the device and driver
// pointers without deleting them, so any device must be released beforehand.
void d3dConstructDevice() { std::memset(&DeviceState, 0, sizeof DeviceState); }

void d3dClearDeviceRecord() { std::memset(&DeviceState, 0, sizeof DeviceState); }

// Halves use integer division: a width of 801 gives a half width of 400.
void d3dSetScreenSize(uint32_t width, uint32_t height) {
    DeviceState.width = width;
    DeviceState.height = height;
    DeviceState.halfWidth = width / 2;
    DeviceState.halfHeight = height / 2;
}

// Maps the record's bit counts to formats. For example, 16-bit colour with 16 depth bits gives
// R5G6B5 with D16, and 24 depth bits with 8 stencil bits gives D24S8. Any depth count other than
// 32 or 24 falls to D16.
gfx::PresentParameters DevicePresentParameters() {
    const RenderDevice& d = DeviceState;
    gfx::PresentParameters p;
    p.backBufferWidth = d.width;
    p.backBufferHeight = d.height;
    p.backBufferFormat = d.colorBits == 32 ? gfx::kFormatX8R8G8B8 : gfx::kFormatR5G6B5;
    if (d.depthBits == 32)
        p.depthStencilFormat = gfx::kFormatD32;
    else if (d.depthBits == 24)
        p.depthStencilFormat = d.stencilBits ? gfx::kFormatD24S8 : gfx::kFormatD24X8;
    else
        p.depthStencilFormat = gfx::kFormatD16;
    p.windowed = (d.flags & kDeviceWindowed) != 0;
    p.lockableBackBuffer = (d.flags & kDeviceLockable) != 0;
    return p;
}

// Expects width, height, bit counts and flags already filled in the record. On a false return
// lastResult holds the device error, which Create3DHardware turns into text, except when the
// driver itself could not be created.
bool d3dCreateDevice(void* window) {
    RenderDevice& d = DeviceState;
    d.window = window;
    d.halfWidth = d.width / 2;
    d.halfHeight = d.height / 2;
    d.d3d = gfx::CreateDriver();
    // A driver made before a failing device call stays in d.d3d until d3dReleaseDevice deletes it.
    if (!d.d3d) return false;
    const gfx::PresentParameters parameters = DevicePresentParameters();
    gfx::Device* device = nullptr;
    d.lastResult = d.d3d->CreateDevice(window, parameters, &device);
    if (d.lastResult != gfx::kOk || !device) return false;
    d.device = device;
    gfx::Viewport viewport;
    viewport.width = d.width;
    viewport.height = d.height;
    d.lastResult = device->SetViewport(viewport);
    return d.lastResult == gfx::kOk;
}

bool d3dReleaseDevice() {
    // Drops the depth lock record without unlocking, because the device holding the lock is
    // deleted next.
    HeldDepth = DepthLock{};
    delete DeviceState.device;
    DeviceState.device = nullptr;
    delete DeviceState.d3d;
    DeviceState.d3d = nullptr;
    return true;
}

gfx::VertexDeclaration* d3dCreateMeshDeclaration() {
    // One element per stream, 0 to 6: position, normal, colour and four texture coordinate sets.
    // The stream numbers and sizes must match the strides BindStream and d3dBindMesh use (12, 12,
    // 4 and 8 bytes).
    static constexpr gfx::VertexElement kElements[] = {
        {0, 0, gfx::kDeclFloat3, gfx::kUsagePosition, 0}, {1, 0, gfx::kDeclFloat3, gfx::kUsageNormal, 0},
        {2, 0, gfx::kDeclColor, gfx::kUsageColor, 0},     {3, 0, gfx::kDeclFloat2, gfx::kUsageTexCoord, 0},
        {4, 0, gfx::kDeclFloat2, gfx::kUsageTexCoord, 1}, {5, 0, gfx::kDeclFloat2, gfx::kUsageTexCoord, 2},
        {6, 0, gfx::kDeclFloat2, gfx::kUsageTexCoord, 3},
    };
    gfx::VertexDeclaration* declaration = nullptr;
    if (Dev()->CreateVertexDeclaration(kElements, 7, &declaration) != gfx::kOk) return nullptr;
    return declaration;
}

// The caller's buffer must hold 256 bytes; snprintf truncates longer text and always terminates
// it. A result missing from the table gives "Unknown Error. ".
void d3dErrorText(gfx::Result result, char* text) {
    for (const ErrorText& e : kErrorTexts)
        if (e.result == result) {
            std::snprintf(text, 256, "%s", e.text);
            return;
        }
    std::snprintf(text, 256, "Unknown Error. ");
}

void d3dClear(uint32_t flags) {
    const RenderDevice& d = DeviceState;
    uint32_t stencil = 0;
    // Flags 7 carry the stencil clear value only when the device has stencil bits; without them
    // the flags become 3 and the stencil argument stays 0.
    if (flags == 7) {
        if (d.stencilBits)
            stencil = d.stencilClear;
        else
            flags = 3;
    }
    // The stored depth is a whole number, so the 1.0 that d3dSetClearDepth receives is kept as 1
    // and comes back here as 1.0f.
    Dev()->Clear(flags, d.clearColor, float(d.depthClear), stencil);
}

void d3dBeginFrame() {
    RenderDevice& d = DeviceState;
    // The first call has no scene to end; each later call ends and presents the previous scene
    // before opening the next, keeping Present's result in lastResult.
    if (SceneOpen) {
        Dev()->EndScene();
        d.lastResult = Dev()->Present();
    }
    // Frame counters are zeroed here, so they cover everything drawn since the previous
    // d3dBeginFrame.
    d.polyCount = d.vertCount = d.drawCount = 0;
    SceneOpen = true;
    d3dClear(7);
    Dev()->BeginScene();
}

void d3dSetClearColor(uint32_t argb) { DeviceState.clearColor = argb; }
void d3dSetClearStencil(uint32_t value) { DeviceState.stencilClear = value; }
void d3dSetClearDepth(float depth) { DeviceState.depthClear = uint32_t(depth); }

void d3dSetFogColor(uint32_t argb) {
    // Skips the device call when the colour already matches the cached one.
    if (DeviceState.fogColor == argb) return;
    SetState(gfx::kRsFogColor, argb);
    DeviceState.fogColor = argb;
}
void d3dSetDepthBias(uint32_t bits) { SetState(gfx::kRsDepthBias, bits); }
// Device cull values are one above the caller's mode: mode 0 becomes 1.
void d3dSetCullMode(uint32_t mode) { SetState(gfx::kRsCullMode, mode + 1); }
void d3dSetZTest(bool on) { SetState(gfx::kRsZFunc, on ? gfx::kCmpLessEqual : gfx::kCmpAlways); }
void d3dSetZWrite(bool on) { SetState(gfx::kRsZWriteEnable, on); }
void d3dSetColorWrite(bool on) { SetState(gfx::kRsColorWriteEnable, on ? 15 : 0); }
void d3dSetAlphaRef(uint32_t value) { SetState(gfx::kRsAlphaRef, value); }
void d3dSetFog(bool on) { SetState(gfx::kRsFogEnable, on); }
void d3dSetStencil(bool on) { SetState(gfx::kRsStencilEnable, on); }
void d3dSetFogRange(float start, float end) {
    SetState(gfx::kRsFogStart, gfx::FloatBits(start));
    SetState(gfx::kRsFogEnd, gfx::FloatBits(end));
}
void d3dSetTextureFactor(uint32_t argb) { SetState(gfx::kRsTextureFactor, argb); }
// Modes other than 0 and 1 change nothing.
void d3dSetStencilPass(uint32_t mode) {
    if (mode == 0) SetState(gfx::kRsStencilPass, gfx::kStencilKeep);
    if (mode == 1) SetState(gfx::kRsStencilPass, gfx::kStencilReplace);
}
// True selects wrap addressing and false selects clamp, on both texture axes.
void d3dSetTextureClamp(uint32_t stage, bool wrap) {
    const uint32_t mode = wrap ? gfx::kAddressWrap : gfx::kAddressClamp;
    Dev()->SetSamplerState(stage, gfx::kSampAddressU, mode);
    Dev()->SetSamplerState(stage, gfx::kSampAddressV, mode);
}
void d3dSetTexture(uint32_t stage, gfx::Texture* texture) { Dev()->SetTexture(stage, texture); }

// Method 0 counts on depth pass and method 1 on depth fail; any other method does nothing.
void d3dSetStencilMode(uint32_t method, uint32_t step) {
    if (method == 0) d3dSetStencilZPass(step);
    if (method == 1) d3dSetStencilZFail(step);
}

// Steps are meant to run in order 1, 2, 3, 0. Step 2 changes only the pass operation and relies on
// the reference and comparison that step 1 set. Step 0 restores always-pass without touching the
// reference.
void d3dSetStencilZPass(uint32_t step) {
    switch (step) {
    case 1:
        SetState(gfx::kRsStencilRef, 0);
        SetState(gfx::kRsStencilFunc, gfx::kCmpNotEqual);
        SetState(gfx::kRsStencilZFail, gfx::kStencilKeep);
        SetState(gfx::kRsStencilPass, gfx::kStencilIncr);
        break;
    case 2: SetState(gfx::kRsStencilPass, gfx::kStencilDecr); break;
    case 3:
        // Passes where the stored value is above the clear value 128.
        SetState(gfx::kRsStencilRef, 128);
        SetState(gfx::kRsStencilPass, gfx::kStencilKeep);
        SetState(gfx::kRsStencilFunc, gfx::kCmpLess);
        break;
    case 0:
        SetState(gfx::kRsStencilPass, gfx::kStencilKeep);
        SetState(gfx::kRsStencilFunc, gfx::kCmpAlways);
        break;
    default: break;
    }
}

void d3dSetStencilZFail(uint32_t step) {
    // The pass operation is kept for every step, so this method counts only on depth failure. Step
    // 1 decrements and step 2 increments, the reverse of the depth-pass order.
    SetState(gfx::kRsStencilPass, gfx::kStencilKeep);
    switch (step) {
    case 1:
        SetState(gfx::kRsStencilRef, 0);
        SetState(gfx::kRsStencilPass, gfx::kStencilKeep);
        SetState(gfx::kRsStencilFunc, gfx::kCmpNotEqual);
        SetState(gfx::kRsStencilZFail, gfx::kStencilDecr);
        break;
    case 2: SetState(gfx::kRsStencilZFail, gfx::kStencilIncr); break;
    case 3:
        SetState(gfx::kRsStencilRef, 128);
        SetState(gfx::kRsStencilZFail, gfx::kStencilKeep);
        SetState(gfx::kRsStencilFunc, gfx::kCmpLess);
        break;
    case 0:
        SetState(gfx::kRsStencilZFail, gfx::kStencilKeep);
        SetState(gfx::kRsStencilFunc, gfx::kCmpAlways);
        break;
    default: break;
    }
}

void d3dSetWorld(const Mat4& m) { Dev()->SetTransform(gfx::kTransformWorld, ToDeviceMatrix(m)); }
void d3dSetView(const Mat4& m) { Dev()->SetTransform(gfx::kTransformView, ToDeviceMatrix(m)); }
void d3dSetProjection(const Mat4& m) { Dev()->SetTransform(gfx::kTransformProjection, ToDeviceMatrix(m)); }

void d3dBegin2D() {
    RenderDevice& d = DeviceState;
    // Nested calls return early, so the matrices saved by the first call are not overwritten.
    if (d.flags & kDeviceIn2D) return;
    d.flags |= kDeviceIn2D;
    gfx::Matrix m;
    // The current projection, world and view are saved so d3dEnd2D can restore them.
    Dev()->GetTransform(gfx::kTransformProjection, m);
    d.savedProjection = FromDeviceMatrix(m);
    Dev()->GetTransform(gfx::kTransformWorld, m);
    d.savedWorld = FromDeviceMatrix(m);
    Dev()->GetTransform(gfx::kTransformView, m);
    d.savedView = FromDeviceMatrix(m);
    const gfx::Matrix identity = gfx::IdentityMatrix();
    Dev()->SetTransform(gfx::kTransformProjection, identity);
    Dev()->SetTransform(gfx::kTransformWorld, identity);
    // Pixels to clip space, y downwards, z unchanged.
    gfx::Matrix view{};
    // Maps pixel x to x / halfWidth - 1 and y to 1 - y / halfHeight. At 640 x 480, x = 0 gives -1,
    // x = 640 gives 1, y = 0 gives 1 and y = 480 gives -1. A zero half size is treated as 1 to
    // avoid dividing by zero.
    view.m[0] = 1.0f / float(d.halfWidth ? d.halfWidth : 1);
    view.m[5] = -1.0f / float(d.halfHeight ? d.halfHeight : 1);
    view.m[10] = 1.0f;
    view.m[12] = -1.0f;
    view.m[13] = 1.0f;
    view.m[15] = 1.0f;
    Dev()->SetTransform(gfx::kTransformView, view);
}

// Does nothing unless d3dBegin2D ran first.
void d3dEnd2D() {
    RenderDevice& d = DeviceState;
    if (!(d.flags & kDeviceIn2D)) return;
    d.flags &= ~kDeviceIn2D;
    Dev()->SetTransform(gfx::kTransformProjection, ToDeviceMatrix(d.savedProjection));
    Dev()->SetTransform(gfx::kTransformWorld, ToDeviceMatrix(d.savedWorld));
    Dev()->SetTransform(gfx::kTransformView, ToDeviceMatrix(d.savedView));
}

gfx::Texture* d3dCreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t format, uint32_t usage) {
    gfx::Texture* texture = nullptr;
    // Only the render-target bit of usage reaches the device. The texture is returned only when
    // the result is kOk, otherwise null, with the result kept in lastResult.
    DeviceState.lastResult = Dev()->CreateTexture(width, height, levels, usage & gfx::kUsageRenderTarget, format,
                                                  &texture);
    return DeviceState.lastResult == gfx::kOk ? texture : nullptr;
}

// Fills `levels` mip levels from one source block and halves width and height after each level.
// With 256 x 256, 4 bytes per pixel and sourceRowPixels 0: level 0 copies 256 rows of 1024 bytes,
// and level 1 starts 262144 bytes later and copies 128 rows of 512 bytes.
bool d3dFillTexture(gfx::Texture* texture, uint32_t width, uint32_t height, uint32_t levels, uint32_t bytesPerPixel,
                    const uint8_t* pixels, uint32_t sourceRowPixels) {
    if (!texture) return false;
    const uint8_t* source = pixels;
    for (uint32_t level = 0; level < levels; ++level) {
        gfx::LockedRect rect;
        DeviceState.lastResult = Dev()->LockTexture(texture, level, rect);
        // A failed lock returns false and leaves the levels already filled as written.
        if (DeviceState.lastResult != gfx::kOk) return false;
        const size_t rowBytes = size_t(width) * bytesPerPixel;
        // A nonzero sourceRowPixels fixes the source stride for every level; otherwise it follows
        // the halved width.
        const size_t sourcePitch = sourceRowPixels ? size_t(sourceRowPixels) * bytesPerPixel : rowBytes;
        auto* dest = static_cast<uint8_t*>(rect.bits);
        for (uint32_t y = 0; y < height; ++y)
            std::memcpy(dest + size_t(y) * size_t(rect.pitch), source + y * sourcePitch, rowBytes);
        Dev()->UnlockTexture(texture, level);
        source += sourcePitch * height;
        width /= 2;
        height /= 2;
    }
    return true;
}

void d3dReleaseTexture(gfx::Texture** slot) {
    if (!slot || !*slot) return;
    Dev()->ReleaseTexture(*slot);
    *slot = nullptr;
}

void d3dSetVertexMode(uint32_t mode) {
    // Draws anything pending in the previous mode before the format changes, since the batch
    // arrays are then rewound.
    d3dFlushBatch();
    VertexBatch& b = DeviceState.batch;
    DeviceState.mode = mode;
    uint32_t fvf = gfx::kFvfTex1;
    // The two- and four-layer modes pick the two- and four-coordinate vertex formats; every other
    // mode uses one coordinate set.
    if (mode == kBatchTriangles2 || mode == kBatchIndexed2) fvf = gfx::kFvfTex2;
    if (mode == kBatchTriangles4 || mode == kBatchIndexed4) fvf = gfx::kFvfTex4;
    Dev()->SetFVF(fvf);
    b.indices = b.indexData;
    b.writeVertex = b.vertices;
    b.writeVertex2 = b.vertices2;
    b.writeVertex4 = b.vertices4;
    b.vertexCount = 0;
    b.indexCount = 0;
}

void d3dFlushBatch() {
    RenderDevice& d = DeviceState;
    VertexBatch& b = d.batch;
    // Nothing is drawn without a mode or without vertices, and in that case the counters are left
    // as they are.
    if (d.mode == kBatchNone || b.vertexCount == 0) return;
    const uint32_t vertices = uint32_t(b.vertexCount), indices = uint32_t(b.indexCount);
    switch (d.mode) {
    // Each vertex array is drawn with its own byte stride (28, 36 or 52). Primitive counts come
    // from vertices or indices: 12 vertices in kBatchTriangles draw 4 triangles.
    case kBatchTriangles: Dev()->DrawPrimitiveUP(gfx::kPrimTriangleList, vertices / 3, b.vertices, 28); break;
    case kBatchTriangles2: Dev()->DrawPrimitiveUP(gfx::kPrimTriangleList, vertices / 3, b.vertices2, 36); break;
    case kBatchTriangles4: Dev()->DrawPrimitiveUP(gfx::kPrimTriangleList, vertices / 3, b.vertices4, 52); break;
    case kBatchLines: Dev()->DrawPrimitiveUP(gfx::kPrimLineList, vertices / 2, b.vertices, 28); break;
    case kBatchIndexed:
        Dev()->DrawIndexedPrimitiveUP(gfx::kPrimTriangleList, 0, vertices, indices / 3, b.indexData, b.vertices, 28);
        break;
    case kBatchIndexed2:
        Dev()->DrawIndexedPrimitiveUP(gfx::kPrimTriangleList, 0, vertices, indices / 3, b.indexData, b.vertices2, 36);
        break;
    case kBatchIndexed4:
        Dev()->DrawIndexedPrimitiveUP(gfx::kPrimTriangleList, 0, vertices, indices / 3, b.indexData, b.vertices4, 52);
        break;
    case kBatchIndexedLines:
        Dev()->DrawIndexedPrimitiveUP(gfx::kPrimLineList, 0, vertices, indices / 2, b.indexData, b.vertices, 28);
        break;
    default: break;
    }
    ++OverlayCounts.batchFlushes;
    // Adds indices / 3 when indices exist, otherwise vertices / 3: 30 indices count as 10
    // polygons.
    d.polyCount += indices ? indices / 3 : vertices / 3;
    d.vertCount += vertices;
    b.vertexCount = 0;
    b.indexCount = 0;
}

void d3dFlushIfFull() {
    const VertexBatch& b = DeviceState.batch;
    // Calling d3dSetVertexMode with the current mode flushes the batch and rewinds its write
    // pointers without changing the format.
    if (b.vertexCount >= kBatchFlushLimit || b.indexCount >= kBatchFlushLimit) d3dSetVertexMode(DeviceState.mode);
}

void d3dSetVertexDeclaration(gfx::VertexDeclaration* declaration) { Dev()->SetVertexDeclaration(declaration); }

namespace {
// Byte offset is first × stride: first vertex 10 on the position stream starts at byte 120. A null
// buffer leaves the stream as it was bound.
void BindStream(uint32_t stream, const BufferWrapper* buffer, uint32_t first, uint32_t stride) {
    if (!buffer) return;
    Dev()->SetStreamSource(stream, static_cast<gfx::VertexBuffer*>(buffer->buffer), first * stride, stride);
}
} // namespace

void d3dSetPositionStream(const BufferWrapper* buffer, uint32_t first) { BindStream(0, buffer, first, 12); }
void d3dSetNormalStream(const BufferWrapper* buffer, uint32_t first) { BindStream(1, buffer, first, 12); }
void d3dSetColorStream(const BufferWrapper* buffer, uint32_t first) { BindStream(2, buffer, first, 4); }
void d3dSetTexCoordStream(uint32_t layer, const BufferWrapper* buffer, uint32_t first) {
    BindStream(3 + layer, buffer, first, 8);
}
void d3dSetIndexBuffer(const BufferWrapper* buffer) {
    if (buffer) Dev()->SetIndices(static_cast<gfx::IndexBuffer*>(buffer->buffer));
}

// Binds streams 0 to 2 and the index buffer unconditionally. Texture layers whose buffer is null
// keep whatever was bound to their stream before.
void d3dBindMesh(const MeshStreamSet* mesh) {
    if (!mesh) return;
    Dev()->SetIndices(static_cast<gfx::IndexBuffer*>(mesh->indices.buffer));
    Dev()->SetStreamSource(0, static_cast<gfx::VertexBuffer*>(mesh->positions.buffer), 0, 12);
    Dev()->SetStreamSource(2, static_cast<gfx::VertexBuffer*>(mesh->colours.buffer), 0, 4);
    Dev()->SetStreamSource(1, static_cast<gfx::VertexBuffer*>(mesh->normals.buffer), 0, 12);
    for (uint32_t layer = 0; layer < 4; ++layer)
        if (mesh->texCoords[layer].buffer)
            Dev()->SetStreamSource(3 + layer, static_cast<gfx::VertexBuffer*>(mesh->texCoords[layer].buffer), 0, 8);
}

void d3dDrawIndexed(uint32_t vertexCount, uint32_t startIndex, uint32_t triangleCount, int32_t baseVertex,
                    uint32_t minIndex) {
    RenderDevice& d = DeviceState;
    // The draw result is kept in lastResult, and the counters rise whether or not the draw
    // succeeded.
    d.lastResult =
        Dev()->DrawIndexedPrimitive(gfx::kPrimTriangleList, baseVertex, minIndex, vertexCount, startIndex, triangleCount);
    d.polyCount += triangleCount;
    d.vertCount += vertexCount;
    d.drawCount += 1;
}

void d3dSetVSConstantF(uint32_t first, const float* data, uint32_t count) {
    Dev()->SetVertexShaderConstantF(first, data, count);
}
void d3dSetVSConstantI(uint32_t first, const int32_t* data, uint32_t count) {
    Dev()->SetVertexShaderConstantI(first, data, count);
}
void d3dSetPSConstantF(uint32_t first, const float* data, uint32_t count) {
    Dev()->SetPixelShaderConstantF(first, data, count);
}
void d3dSetPSConstantI(uint32_t first, const int32_t* data, uint32_t count) {
    Dev()->SetPixelShaderConstantI(first, data, count);
}

bool d3dLockDepthBuffer(int) {
    // Fails without a device or while a lock is already held, so locks never nest.
    if (!Dev() || HeldDepth.rows) return false;
    gfx::LockedRect rect{};
    DeviceState.lastResult = Dev()->LockDepthBuffer(rect);
    // A lock that succeeds but yields no bits counts as failure.
    if (DeviceState.lastResult != gfx::kOk || !rect.bits) return false;
    HeldDepth = {static_cast<const uint8_t*>(rect.bits), rect.pitch};
    return true;
}

bool d3dUnlockDepthBuffer(int) {
    if (!HeldDepth.rows) return false;
    // The lock record is cleared before the device unlock, so a failing unlock still lets a later
    // lock proceed.
    HeldDepth = DepthLock{};
    return Dev()->UnlockDepthBuffer() == gfx::kOk;
}

// Reads one 4-byte float per pixel from the locked rows, using the held pitch for rows.
bool d3dReadDepth(int x, int y, float* value) {
    if (!HeldDepth.rows || !value) return false;
    // The copy has the back buffer's size, which a render target's screen size may exceed.
    const gfx::PresentParameters& p = Dev()->Parameters();
    if (x < 0 || y < 0 || uint32_t(x) >= p.backBufferWidth || uint32_t(y) >= p.backBufferHeight) return false;
    float depth;
    std::memcpy(&depth, HeldDepth.rows + size_t(y) * size_t(HeldDepth.pitch) + size_t(x) * 4, 4);
    *value = depth * 65535.0f;
    return true;
}
