/*
 * Implements a graphics device that renders nothing and instead logs every call into the global
 * RecordingWorld, keeping textures, buffers, a back buffer and a depth buffer in memory so tests
 * can inspect the results. RecordingDriver::CreateDevice first consumes any queued device failure,
 * then builds a RecordingDevice that registers itself in gWorld. Each device method first appends
 * a RecordedCall through Record, then validates its arguments and updates the in-memory resource.
 * Draw calls also attach a DrawSnapshot of the tracked state and the active effect. Handles are
 * reinterpret_casts of the Rec* structs, and the gWorld live counters rise on each create and fall
 * on each release.
 */
#include "platform/gfx/recording_device.h"

#include <cstdio>
#include <cstring>

#include "platform/gfx/device_state_tracking.h"

namespace platform::gfx {

namespace {

// Every per-level vector holds one entry per mip level, `levels` in all, and CreateTexture fills
// them together, so data, pitch and locked share the same indices.
struct RecTexture : TextureShape {
    std::vector<std::vector<uint8_t>> data;
    std::vector<int32_t> pitch;
    std::vector<bool> locked;
};
struct RecSurface {
    RecTexture* texture = nullptr;  // null: the back buffer
};
// locked is shared by the Lock and Unlock helpers, so a buffer cannot be locked twice before it is
// unlocked.
struct RecBuffer {
    std::vector<uint8_t> bytes;
    bool locked = false;
};
struct RecVertexBuffer : RecBuffer {};
struct RecIndexBuffer : RecBuffer {
    // Only kFormatIndex16 or kFormatIndex32 reach here, because CreateIndexBuffer rejects every
    // other format.
    uint32_t format = 0;
};
struct RecDeclaration {
    std::vector<VertexElement> elements;
};
struct RecEffect : ParsedEffect {};

// Converts handles to and from Rec* structs without any checks; it round-trips only for handles
// this device created with the matching type.
template <typename To, typename From> To* As(From* p) { return reinterpret_cast<To*>(p); }

// Shared by every device and driver; `device` names the most recently constructed device still
// alive.
RecordingWorld gWorld;
// Sized to width * height * bytes per pixel of the latest device, which also zeroes it.
std::vector<uint8_t> gBackBuffer;
std::vector<float> gDepthBuffer;

Caps DefaultCaps() {
    Caps caps;
    caps.maxVertexShaderConst = 256;
    caps.vertexShaderMajor = 2;
    caps.pixelShaderMajor = 2;
    caps.maxStreams = 16;
    caps.maxTextureAspectRatio = 4096;
    caps.maxTextureWidth = caps.maxTextureHeight = 4096;
    caps.maxSimultaneousTextures = 8;
    caps.streamOffset = true;
    return caps;
}

class RecordingDevice final : public StateTrackingDevice {
public:
    explicit RecordingDevice(const PresentParameters& parameters) : StateTrackingDevice(parameters) {
        // Each new device reallocates and zeroes both shared buffers, discarding anything an
        // earlier device drew.
        gBackBuffer.assign(size_t(parameters.backBufferWidth) * parameters.backBufferHeight *
                               FormatBytes(parameters.backBufferFormat), 0);
        gDepthBuffer.assign(size_t(parameters.backBufferWidth) * parameters.backBufferHeight, 0.0f);
        ++gWorld.liveDevices;
        gWorld.device = this;
    }
    ~RecordingDevice() override {
        --gWorld.liveDevices;
        // An older device destroyed after a newer one was made leaves gWorld.device pointing at
        // the newer one.
        if (gWorld.device == this) gWorld.device = nullptr;
    }

    const Caps& GetCaps() const override { return gWorld.caps; }

    Result Present() override {
        Record("Present", {});
        return kOk;
    }
    Result Clear(uint32_t flags, uint32_t argb, float z, uint32_t stencil) override {
        // The z value is stored in its own field because args holds only uint32_t values.
        RecordedCall& call = Record("Clear", {flags, argb, stencil});
        call.z = z;
        // Only the back buffer has pixels to clear, so with a texture target the Clear is recorded
        // and nothing else happens.
        if ((flags & kClearTarget) && target_ == nullptr) FillBackBuffer(argb);
        if ((flags & kClearDepth) && target_ == nullptr) gDepthBuffer.assign(gDepthBuffer.size(), z);
        return kOk;
    }

    Result CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, uint32_t format,
                         Texture** out) override {
        Record("CreateTexture", {width, height, levels, usage, format});
        *out = nullptr;
        // The call is still recorded before an injected failure is returned.
        if (gWorld.failures.createTexture != kOk) return gWorld.failures.createTexture;
        const uint32_t bytes = FormatBytes(format);
        if (width == 0 || height == 0 || bytes == 0) return kErrInvalidCall;
        // levels becomes the ChainLevels count, which is the size of all three per-level vectors.
        levels = ChainLevels(width, height, levels);
        auto* texture = new RecTexture;
        static_cast<TextureShape&>(*texture) = {width, height, levels, usage, format};
        for (uint32_t l = 0; l < levels; ++l) {
            // Each dimension halves per level and is clamped to 1; for an 8x2 texture, level 2 is
            // 2x1.
            const uint32_t w = width >> l ? width >> l : 1, h = height >> l ? height >> l : 1;
            // Rows are padded 16 bytes beyond the pixel data, so a 2-pixel row at 4 bytes gets
            // pitch 24. Every byte starts as 0xCD, so bytes nobody wrote do not read as zero.
            const int32_t pitch = int32_t(w * bytes + 16);
            texture->pitch.push_back(pitch);
            texture->data.emplace_back(size_t(pitch) * h, 0xCD);
            texture->locked.push_back(false);
        }
        ++gWorld.liveTextures;
        *out = As<Texture>(texture);
        return kOk;
    }
    Result LockTexture(Texture* textureHandle, uint32_t level, LockedRect& out) override {
        RecTexture* texture = As<RecTexture>(textureHandle);
        Record("LockTexture", {level}, texture);
        // Invalid locks are recorded but do not consume the failLockAfter countdown below.
        if (!texture || level >= texture->levels || texture->locked[level]) return kErrInvalidCall;
        // failLockAfter is a countdown: with 2, the first two valid locks succeed (2→1→0) and the
        // third returns lockResult without locking. The counter then becomes -1, which turns
        // injection off.
        if (gWorld.failures.failLockAfter == 0) {
            gWorld.failures.failLockAfter = -1;
            return gWorld.failures.lockResult;
        }
        if (gWorld.failures.failLockAfter > 0) --gWorld.failures.failLockAfter;
        texture->locked[level] = true;
        out.bits = texture->data[level].data();
        out.pitch = texture->pitch[level];
        return kOk;
    }
    Result UnlockTexture(Texture* textureHandle, uint32_t level) override {
        RecTexture* texture = As<RecTexture>(textureHandle);
        Record("UnlockTexture", {level}, texture);
        if (!texture || level >= texture->levels || !texture->locked[level]) return kErrInvalidCall;
        texture->locked[level] = false;
        return kOk;
    }
    void ReleaseTexture(Texture* textureHandle) override {
        RecTexture* texture = As<RecTexture>(textureHandle);
        Record("ReleaseTexture", {}, texture);
        if (!texture) return;
        // ForgetTexture runs before delete, so the handle it is given still points at live memory.
        ForgetTexture(textureHandle);
        delete texture;
        --gWorld.liveTextures;
    }

    Result GetSurfaceLevel(Texture* textureHandle, uint32_t level, Surface** out) override {
        RecTexture* texture = As<RecTexture>(textureHandle);
        Record("GetSurfaceLevel", {level}, texture);
        *out = nullptr;
        // Only level 0 can be wrapped. The surface holds a raw texture pointer and owns nothing,
        // so the texture must outlive it.
        if (!texture || level != 0) return kErrInvalidCall;
        *out = As<Surface>(new RecSurface{texture});
        ++gWorld.liveSurfaces;
        return kOk;
    }
    Result GetBackBuffer(Surface** out) override {
        Record("GetBackBuffer", {});
        *out = As<Surface>(new RecSurface{});
        ++gWorld.liveSurfaces;
        return kOk;
    }
    Result GetRenderTarget(Surface** out) override {
        Record("GetRenderTarget", {});
        *out = As<Surface>(new RecSurface{target_});
        ++gWorld.liveSurfaces;
        return kOk;
    }
    Result SetRenderTarget(Surface* surfaceHandle) override {
        RecSurface* surface = As<RecSurface>(surfaceHandle);
        Record("SetRenderTarget", {}, surface);
        if (!surface) return kErrInvalidCall;
        // A texture surface needs kUsageRenderTarget, while the back-buffer surface (null texture)
        // is always accepted.
        if (surface->texture && !(surface->texture->usage & kUsageRenderTarget)) return kErrInvalidCall;
        target_ = surface->texture;
        ResetViewport(target_ ? target_->width : parameters_.backBufferWidth,
                      target_ ? target_->height : parameters_.backBufferHeight);
        return kOk;
    }
    // Lock state is not tracked for surfaces, so repeated locks all succeed. The back-buffer pitch
    // is width * bytes with no padding, unlike texture pitches.
    Result LockSurface(Surface* surfaceHandle, LockedRect& out) override {
        RecSurface* surface = As<RecSurface>(surfaceHandle);
        Record("LockSurface", {}, surface);
        if (!surface) return kErrInvalidCall;
        if (surface->texture) {
            out.bits = surface->texture->data[0].data();
            out.pitch = surface->texture->pitch[0];
        } else {
            out.bits = gBackBuffer.data();
            out.pitch = int32_t(parameters_.backBufferWidth * FormatBytes(parameters_.backBufferFormat));
        }
        return kOk;
    }
    Result UnlockSurface(Surface* surfaceHandle) override {
        RecSurface* surface = As<RecSurface>(surfaceHandle);
        Record("UnlockSurface", {}, surface);
        return surface ? kOk : kErrInvalidCall;
    }
    void ReleaseSurface(Surface* surfaceHandle) override {
        RecSurface* surface = As<RecSurface>(surfaceHandle);
        Record("ReleaseSurface", {}, surface);
        if (!surface) return;
        delete surface;
        --gWorld.liveSurfaces;
    }

    Result CreateVertexBuffer(uint32_t bytes, uint32_t usage, uint32_t fvf, VertexBuffer** out) override {
        Record("CreateVertexBuffer", {bytes, usage, fvf});
        *out = nullptr;
        if (gWorld.failures.createBuffer != kOk) return gWorld.failures.createBuffer;
        if (bytes == 0) return kErrInvalidCall;
        *out = As<VertexBuffer>(new RecVertexBuffer{{std::vector<uint8_t>(bytes), false}});
        ++gWorld.liveBuffers;
        return kOk;
    }
    Result LockVertexBuffer(VertexBuffer* b, uint32_t offset, uint32_t size, void** out, uint32_t flags) override {
        return Lock("LockVertexBuffer", As<RecVertexBuffer>(b), offset, size, out, flags);
    }
    Result UnlockVertexBuffer(VertexBuffer* b) override { return Unlock("UnlockVertexBuffer", As<RecVertexBuffer>(b)); }
    void ReleaseVertexBuffer(VertexBuffer* b) override { Release("ReleaseVertexBuffer", As<RecVertexBuffer>(b)); }
    Result CreateIndexBuffer(uint32_t bytes, uint32_t usage, uint32_t format, IndexBuffer** out) override {
        Record("CreateIndexBuffer", {bytes, usage, format});
        *out = nullptr;
        if (gWorld.failures.createBuffer != kOk) return gWorld.failures.createBuffer;
        if (bytes == 0 || (format != kFormatIndex16 && format != kFormatIndex32)) return kErrInvalidCall;
        *out = As<IndexBuffer>(new RecIndexBuffer{{std::vector<uint8_t>(bytes), false}, format});
        ++gWorld.liveBuffers;
        return kOk;
    }
    Result LockIndexBuffer(IndexBuffer* b, uint32_t offset, uint32_t size, void** out, uint32_t flags) override {
        return Lock("LockIndexBuffer", As<RecIndexBuffer>(b), offset, size, out, flags);
    }
    Result UnlockIndexBuffer(IndexBuffer* b) override { return Unlock("UnlockIndexBuffer", As<RecIndexBuffer>(b)); }
    void ReleaseIndexBuffer(IndexBuffer* b) override { Release("ReleaseIndexBuffer", As<RecIndexBuffer>(b)); }

    Result CreateVertexDeclaration(const VertexElement* elements, uint32_t count, VertexDeclaration** out) override {
        Record("CreateVertexDeclaration", {count});
        *out = As<VertexDeclaration>(new RecDeclaration{std::vector<VertexElement>(elements, elements + count)});
        return kOk;
    }
    void ReleaseVertexDeclaration(VertexDeclaration* declarationHandle) override {
        RecDeclaration* declaration = As<RecDeclaration>(declarationHandle);
        Record("ReleaseVertexDeclaration", {}, declaration);
        delete declaration;
    }
    Result SetStreamSource(uint32_t stream, VertexBuffer* bufferHandle, uint32_t offset, uint32_t stride) override {
        RecVertexBuffer* buffer = As<RecVertexBuffer>(bufferHandle);
        Record("SetStreamSource", {stream, offset, stride}, buffer);
        // The stream index is checked against a fixed 16, whatever caps.maxStreams holds.
        return stream < 16 ? kOk : kErrInvalidCall;
    }
    Result SetIndices(IndexBuffer* bufferHandle) override {
        RecIndexBuffer* buffer = As<RecIndexBuffer>(bufferHandle);
        Record("SetIndices", {}, buffer);
        return kOk;
    }

    Result DrawPrimitiveUP(uint32_t type, uint32_t primitives, const void* vertices, uint32_t stride) override {
        RecordedCall& call = Record("DrawPrimitiveUP", {type, primitives, stride});
        // Every non-line-list type is counted as a list of triangles: 4 primitives give 12
        // vertices, so a stride of 20 copies 240 bytes.
        const uint32_t count = type == kPrimLineList ? primitives * 2 : primitives * 3;
        auto draw = Snapshot(type, primitives, count, stride);
        draw->vertices.assign(static_cast<const uint8_t*>(vertices),
                              static_cast<const uint8_t*>(vertices) + size_t(count) * stride);
        call.draw = draw;
        return kOk;
    }
    Result DrawIndexedPrimitiveUP(uint32_t type, uint32_t minIndex, uint32_t vertexCount, uint32_t primitives,
                                  const uint16_t* indices, const void* vertices, uint32_t stride) override {
        RecordedCall& call = Record("DrawIndexedPrimitiveUP", {type, minIndex, vertexCount, primitives, stride});
        auto draw = Snapshot(type, primitives, vertexCount, stride);
        const uint32_t indexCount = type == kPrimLineList ? primitives * 2 : primitives * 3;
        // Indices are 16-bit. Vertex bytes are copied from the start up to minIndex + vertexCount,
        // so minIndex 2, vertexCount 4 and stride 16 copy 96 bytes.
        draw->indices.assign(indices, indices + indexCount);
        draw->vertices.assign(static_cast<const uint8_t*>(vertices),
                              static_cast<const uint8_t*>(vertices) + size_t(minIndex + vertexCount) * stride);
        call.draw = draw;
        return kOk;
    }
    Result DrawPrimitive(uint32_t type, uint32_t startVertex, uint32_t primitives) override {
        RecordedCall& call = Record("DrawPrimitive", {type, startVertex, primitives});
        // Buffer-based draws copy no vertex data; the snapshot records stride 0 and only the
        // counts.
        call.draw = Snapshot(type, primitives, type == kPrimLineList ? primitives * 2 : primitives * 3, 0);
        return kOk;
    }
    Result DrawIndexedPrimitive(uint32_t type, int32_t baseVertex, uint32_t minIndex, uint32_t vertexCount,
                                uint32_t startIndex, uint32_t primitives) override {
        RecordedCall& call =
            Record("DrawIndexedPrimitive", {type, uint32_t(baseVertex), minIndex, vertexCount, startIndex, primitives});
        call.draw = Snapshot(type, primitives, vertexCount, 0);
        return kOk;
    }

    Result LockDepthBuffer(LockedRect& out) override {
        Record("LockDepthBuffer", {});
        out = LockedRect{};
        // A second lock returns kErrInvalidCall, and an injected failure returns its own result.
        // In both cases out stays zeroed.
        if (depthLocked_ || gWorld.failures.lockDepth != kOk) return depthLocked_ ? kErrInvalidCall : gWorld.failures.lockDepth;
        depthLocked_ = true;
        // The caller gets a copy, so writes through out.bits never reach gDepthBuffer. Each float
        // is 4 bytes, which gives pitch width * 4.
        depthCopy_ = gDepthBuffer;
        out.bits = depthCopy_.data();
        out.pitch = int32_t(parameters_.backBufferWidth * 4);
        return kOk;
    }
    Result UnlockDepthBuffer() override {
        Record("UnlockDepthBuffer", {});
        if (!depthLocked_) return kErrInvalidCall;
        depthLocked_ = false;
        return kOk;
    }

    Result CreateEffect(const char* text, size_t size, Effect** out, char* log, size_t logSize) override {
        Record("CreateEffect", {uint32_t(size)});
        *out = nullptr;
        if (gWorld.failures.createEffect != kOk) {
            // snprintf truncates the fixed message to logSize and terminates it.
            if (log && logSize) std::snprintf(log, logSize, "refused by request");
            return gWorld.failures.createEffect;
        }
        auto* effect = new RecEffect;
        // Whatever ParseEffect wrote to the log is kept, but the result is always kErrInvalidCall
        // and the effect is freed.
        if (!ParseEffect(*effect, text, size, log, logSize)) {
            delete effect;
            return kErrInvalidCall;
        }
        ++gWorld.liveEffects;
        *out = As<Effect>(effect);
        return kOk;
    }
    const char* EffectTechniqueName(const Effect* effect) const override {
        return effect ? reinterpret_cast<const RecEffect*>(effect)->parsed.technique : nullptr;
    }
    Result ValidateEffect(Effect* effectHandle) override {
        RecEffect* effect = As<RecEffect>(effectHandle);
        Record("ValidateEffect", {}, effect);
        return effect ? kOk : kErrInvalidCall;
    }
    Result BeginEffect(Effect* effectHandle, uint32_t* passes) override {
        RecEffect* effect = As<RecEffect>(effectHandle);
        Record("BeginEffect", {}, effect);
        return BeginEffectStates(effect, passes);
    }
    Result BeginEffectPass(Effect* effectHandle, uint32_t pass) override {
        RecEffect* effect = As<RecEffect>(effectHandle);
        Record("BeginEffectPass", {pass}, effect);
        const Result result = SetEffectPassStates(effect, pass);
        // activeEffect_ changes only after a pass starts successfully; Snapshot stores it with
        // each later draw.
        if (result == kOk) activeEffect_ = effectHandle;
        return result;
    }
    Result EndEffect(Effect* effectHandle) override {
        RecEffect* effect = As<RecEffect>(effectHandle);
        Record("EndEffect", {}, effect);
        const Result result = EndEffectStates(effect);
        if (result == kOk) activeEffect_ = nullptr;
        return result;
    }
    void ReleaseEffect(Effect* effectHandle) override {
        RecEffect* effect = As<RecEffect>(effectHandle);
        Record("ReleaseEffect", {}, effect);
        if (!effect) return;
        // Clearing the active effect stops later snapshots from recording a freed handle.
        if (activeEffect_ == effectHandle) activeEffect_ = nullptr;
        delete effect;
        --gWorld.liveEffects;
    }

private:
    // State setters in the base class report through here, so their calls land in the same ordered
    // log as device calls.
    void StateCall(const char* name, std::initializer_list<uint32_t> args, const void* object) override {
        Record(name, args, object);
    }
    // Arguments after the sixth are dropped. The returned reference is the newest entry; callers
    // fill in z or draw before anything else is recorded.
    RecordedCall& Record(const char* name, std::initializer_list<uint32_t> args, const void* object = nullptr) {
        RecordedCall call;
        call.name = name;
        size_t i = 0;
        for (uint32_t a : args)
            if (i < 6) call.args[i++] = a;
        call.object = object;
        gWorld.calls.push_back(std::move(call));
        return gWorld.calls.back();
    }
    std::shared_ptr<DrawSnapshot> Snapshot(uint32_t type, uint32_t primitives, uint32_t vertexCount, uint32_t stride) {
        auto draw = std::make_shared<DrawSnapshot>();
        // state_ is copied at the moment of the draw, so later state changes do not alter earlier
        // snapshots.
        draw->state = state_;
        draw->type = type;
        draw->primitives = primitives;
        draw->vertexCount = vertexCount;
        draw->stride = stride;
        draw->effect = activeEffect_;
        return draw;
    }
    // Vertex and index buffers alike, recorded under `name`.
    Result Lock(const char* name, RecBuffer* buffer, uint32_t offset, uint32_t size, void** out, uint32_t flags) {
        Record(name, {offset, size, flags}, buffer);
        *out = nullptr;
        if (!buffer || buffer->locked) return kErrInvalidCall;
        std::vector<uint8_t>& bytes = buffer->bytes;
        // Size 0 locks the rest of the buffer, so 100 bytes at offset 40 gives size 60. If offset
        // is past the end, size becomes the whole buffer and the next check rejects the lock.
        if (size == 0) size = uint32_t(bytes.size()) - (offset <= bytes.size() ? offset : 0);
        // The sum is widened to 64 bits so offset + size cannot wrap around and slip past the
        // bound.
        if (uint64_t(offset) + size > bytes.size()) return kErrInvalidCall;
        buffer->locked = true;
        *out = bytes.data() + offset;
        return kOk;
    }
    Result Unlock(const char* name, RecBuffer* buffer) {
        Record(name, {}, buffer);
        if (!buffer || !buffer->locked) return kErrInvalidCall;
        buffer->locked = false;
        return kOk;
    }
    // Deletes through the concrete type.
    template <typename Buffer> void Release(const char* name, Buffer* buffer) {
        // One liveBuffers counter covers both vertex and index buffers.
        Record(name, {}, buffer);
        if (!buffer) return;
        delete buffer;
        --gWorld.liveBuffers;
    }
    void FillBackBuffer(uint32_t argb) {
        // 4-byte formats store argb unchanged. Every other size packs it into a 5-6-5 pixel: red
        // 0xFFFF0000 becomes 0xF800.
        if (FormatBytes(parameters_.backBufferFormat) == 4) {
            for (size_t i = 0; i + 4 <= gBackBuffer.size(); i += 4) std::memcpy(&gBackBuffer[i], &argb, 4);
        } else {
            const uint16_t p = uint16_t(((argb >> 8) & 0xF800) | ((argb >> 5) & 0x07E0) | ((argb >> 3) & 0x001F));
            for (size_t i = 0; i + 2 <= gBackBuffer.size(); i += 2) std::memcpy(&gBackBuffer[i], &p, 2);
        }
    }

    // Not owned; null means the back buffer is the current target.
    RecTexture* target_ = nullptr;
    Effect* activeEffect_ = nullptr;
    // Refilled from gDepthBuffer on each successful LockDepthBuffer and kept alive until the next
    // lock.
    std::vector<float> depthCopy_;
    bool depthLocked_ = false;
};

class RecordingDriver final : public Driver {
public:
    Result CreateDevice(void*, const PresentParameters& parameters, Device** out) override {
        *out = nullptr;
        // Parameters are logged even when creation then fails.
        gWorld.creations.push_back(parameters);
        // Queued results are consumed one per call, front first, and a kOk entry lets creation go
        // ahead. A queue of {error, kOk} fails the first call; the second and later calls succeed.
        if (!gWorld.failures.createDevice.empty()) {
            const Result result = gWorld.failures.createDevice.front();
            gWorld.failures.createDevice.erase(gWorld.failures.createDevice.begin());
            if (result != kOk) return result;
        }
        *out = new RecordingDevice(parameters);
        return kOk;
    }
};

} // namespace

// The pointers point into `calls` and become invalid once ResetRecording clears it.
std::vector<const RecordedCall*> RecordingWorld::Named(const char* name) const {
    std::vector<const RecordedCall*> out;
    for (const RecordedCall& call : calls)
        if (call.name == name) out.push_back(&call);
    return out;
}

size_t RecordingWorld::Count(const char* name) const { return Named(name).size(); }

// Returns only calls that carry a snapshot, in the order they were recorded.
std::vector<const DrawSnapshot*> RecordingWorld::Draws() const {
    std::vector<const DrawSnapshot*> out;
    for (const RecordedCall& call : calls)
        if (call.draw) out.push_back(call.draw.get());
    return out;
}

RecordingWorld& Recording() { return gWorld; }

// Live counters, gWorld.device and the pixel buffers are left untouched.
void ResetRecording() {
    gWorld.calls.clear();
    gWorld.creations.clear();
    gWorld.failures = RecordingFailures{};
    gWorld.caps = DefaultCaps();
}

Driver* CreateRecordingDriver() {
    // Caps a test set beforehand are kept; only caps with maxSimultaneousTextures still at zero
    // get the defaults.
    if (gWorld.caps.maxSimultaneousTextures == 0) gWorld.caps = DefaultCaps();
    return new RecordingDriver;
}

// Reads level data directly, whatever the lock state. A null handle or an out-of-range level
// yields nullptr.
const std::vector<uint8_t>* RecordedTextureLevel(const Texture* handle, uint32_t level, int32_t* pitch) {
    const auto* texture = reinterpret_cast<const RecTexture*>(handle);
    if (!texture || level >= texture->levels) return nullptr;
    if (pitch) *pitch = texture->pitch[level];
    return &texture->data[level];
}

const std::vector<uint8_t>& RecordedBackBuffer() { return gBackBuffer; }
// The reference is mutable, so tests can plant depth values that the next LockDepthBuffer will
// copy.
std::vector<float>& RecordedDepthBuffer() { return gDepthBuffer; }

} // namespace platform::gfx
