#include "platform/gfx/recording_device.h"

#include <cstdio>
#include <cstring>

#include "platform/gfx/effect_text.h"

namespace platform::gfx {

namespace {

struct RecTexture {
    uint32_t width = 0, height = 0, levels = 0, usage = 0, format = 0;
    std::vector<std::vector<uint8_t>> data;
    std::vector<int32_t> pitch;
    std::vector<bool> locked;
};
struct RecSurface {
    RecTexture* texture = nullptr;  // null: the back buffer
};
struct RecVertexBuffer {
    std::vector<uint8_t> bytes;
    bool locked = false;
};
struct RecIndexBuffer {
    std::vector<uint8_t> bytes;
    uint32_t format = 0;
    bool locked = false;
};
struct RecDeclaration {
    std::vector<VertexElement> elements;
};
struct RecEffect {
    EffectText parsed;
    std::string text;
    int begun = 0;
    uint32_t saved[kEffectMaxStates] = {};
};

template <typename To, typename From> To* As(From* p) { return reinterpret_cast<To*>(p); }

RecordingWorld gWorld;
std::vector<uint8_t> gBackBuffer;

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

class RecordingDevice final : public Device {
public:
    explicit RecordingDevice(const PresentParameters& parameters) : parameters_(parameters) {
        ResetStateBlock(state_);
        viewport_.width = parameters.backBufferWidth;
        viewport_.height = parameters.backBufferHeight;
        gBackBuffer.assign(size_t(parameters.backBufferWidth) * parameters.backBufferHeight *
                               FormatBytes(parameters.backBufferFormat), 0);
        ++gWorld.liveDevices;
        gWorld.device = this;
    }
    ~RecordingDevice() override {
        --gWorld.liveDevices;
        if (gWorld.device == this) gWorld.device = nullptr;
    }

    const Caps& GetCaps() const override { return gWorld.caps; }
    const PresentParameters& Parameters() const override { return parameters_; }

    Result SetViewport(const Viewport& viewport) override {
        Record("SetViewport", {viewport.x, viewport.y, viewport.width, viewport.height});
        viewport_ = viewport;
        return kOk;
    }
    Viewport GetViewport() const override { return viewport_; }
    Result BeginScene() override {
        Record("BeginScene", {});
        if (inScene_) return kErrInvalidCall;
        inScene_ = true;
        return kOk;
    }
    Result EndScene() override {
        Record("EndScene", {});
        if (!inScene_) return kErrInvalidCall;
        inScene_ = false;
        return kOk;
    }
    Result Present() override {
        Record("Present", {});
        return kOk;
    }
    Result Clear(uint32_t flags, uint32_t argb, float z, uint32_t stencil) override {
        RecordedCall& call = Record("Clear", {flags, argb, stencil});
        call.z = z;
        if ((flags & kClearTarget) && target_ == nullptr) FillBackBuffer(argb);
        return kOk;
    }

    Result SetRenderState(uint32_t state, uint32_t value) override {
        Record("SetRenderState", {state, value});
        if (state >= kRenderStateCount) return kErrInvalidCall;
        state_.render[state] = value;
        return kOk;
    }
    uint32_t GetRenderState(uint32_t state) const override {
        return state < kRenderStateCount ? state_.render[state] : 0;
    }
    Result SetTextureStageState(uint32_t stage, uint32_t state, uint32_t value) override {
        Record("SetTextureStageState", {stage, state, value});
        if (stage >= kMaxStages || state >= kStageStateCount) return kErrInvalidCall;
        state_.stage[stage][state] = value;
        return kOk;
    }
    uint32_t GetTextureStageState(uint32_t stage, uint32_t state) const override {
        return stage < kMaxStages && state < kStageStateCount ? state_.stage[stage][state] : 0;
    }
    Result SetSamplerState(uint32_t stage, uint32_t state, uint32_t value) override {
        Record("SetSamplerState", {stage, state, value});
        if (stage >= kMaxStages || state >= kSamplerStateCount) return kErrInvalidCall;
        state_.sampler[stage][state] = value;
        return kOk;
    }
    uint32_t GetSamplerState(uint32_t stage, uint32_t state) const override {
        return stage < kMaxStages && state < kSamplerStateCount ? state_.sampler[stage][state] : 0;
    }
    Result SetTransform(uint32_t kind, const Matrix& matrix) override {
        Record("SetTransform", {kind});
        Matrix* slot = TransformSlot(state_, kind);
        if (!slot) return kErrInvalidCall;
        *slot = matrix;
        return kOk;
    }
    Result GetTransform(uint32_t kind, Matrix& out) const override {
        Matrix* slot = TransformSlot(const_cast<StateBlock&>(state_), kind);
        if (!slot) return kErrInvalidCall;
        out = *slot;
        return kOk;
    }

    Result CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, uint32_t format,
                         Texture** out) override {
        Record("CreateTexture", {width, height, levels, usage, format});
        *out = nullptr;
        if (gWorld.failures.createTexture != kOk) return gWorld.failures.createTexture;
        const uint32_t bytes = FormatBytes(format);
        if (width == 0 || height == 0 || bytes == 0) return kErrInvalidCall;
        uint32_t full = 1;
        while ((width >> full) || (height >> full)) ++full;
        if (levels == 0 || levels > full) levels = full;
        auto* texture = new RecTexture;
        texture->width = width;
        texture->height = height;
        texture->levels = levels;
        texture->usage = usage;
        texture->format = format;
        for (uint32_t l = 0; l < levels; ++l) {
            const uint32_t w = width >> l ? width >> l : 1, h = height >> l ? height >> l : 1;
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
        if (!texture || level >= texture->levels || texture->locked[level]) return kErrInvalidCall;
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
        for (Texture*& bound : state_.textures)
            if (bound == textureHandle) bound = nullptr;
        delete texture;
        --gWorld.liveTextures;
    }
    Result SetTexture(uint32_t stage, Texture* textureHandle) override {
        RecTexture* texture = As<RecTexture>(textureHandle);
        Record("SetTexture", {stage}, texture);
        if (stage >= kMaxStages) return kErrInvalidCall;
        state_.textures[stage] = textureHandle;
        return kOk;
    }
    Texture* GetTexture(uint32_t stage) const override {
        return stage < kMaxStages ? state_.textures[stage] : nullptr;
    }

    Result GetSurfaceLevel(Texture* textureHandle, uint32_t level, Surface** out) override {
        RecTexture* texture = As<RecTexture>(textureHandle);
        Record("GetSurfaceLevel", {level}, texture);
        *out = nullptr;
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
        if (surface->texture && !(surface->texture->usage & kUsageRenderTarget)) return kErrInvalidCall;
        target_ = surface->texture;
        viewport_ = Viewport{};
        viewport_.width = target_ ? target_->width : parameters_.backBufferWidth;
        viewport_.height = target_ ? target_->height : parameters_.backBufferHeight;
        return kOk;
    }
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
        *out = As<VertexBuffer>(new RecVertexBuffer{std::vector<uint8_t>(bytes), false});
        ++gWorld.liveBuffers;
        return kOk;
    }
    Result LockVertexBuffer(VertexBuffer* bufferHandle, uint32_t offset, uint32_t size, void** out, uint32_t flags) override {
        RecVertexBuffer* buffer = As<RecVertexBuffer>(bufferHandle);
        Record("LockVertexBuffer", {offset, size, flags}, buffer);
        return LockBytes(buffer ? &buffer->bytes : nullptr, buffer ? &buffer->locked : nullptr, offset, size, out);
    }
    Result UnlockVertexBuffer(VertexBuffer* bufferHandle) override {
        RecVertexBuffer* buffer = As<RecVertexBuffer>(bufferHandle);
        Record("UnlockVertexBuffer", {}, buffer);
        if (!buffer || !buffer->locked) return kErrInvalidCall;
        buffer->locked = false;
        return kOk;
    }
    void ReleaseVertexBuffer(VertexBuffer* bufferHandle) override {
        RecVertexBuffer* buffer = As<RecVertexBuffer>(bufferHandle);
        Record("ReleaseVertexBuffer", {}, buffer);
        if (!buffer) return;
        delete buffer;
        --gWorld.liveBuffers;
    }
    Result CreateIndexBuffer(uint32_t bytes, uint32_t usage, uint32_t format, IndexBuffer** out) override {
        Record("CreateIndexBuffer", {bytes, usage, format});
        *out = nullptr;
        if (gWorld.failures.createBuffer != kOk) return gWorld.failures.createBuffer;
        if (bytes == 0 || (format != kFormatIndex16 && format != kFormatIndex32)) return kErrInvalidCall;
        *out = As<IndexBuffer>(new RecIndexBuffer{std::vector<uint8_t>(bytes), format, false});
        ++gWorld.liveBuffers;
        return kOk;
    }
    Result LockIndexBuffer(IndexBuffer* bufferHandle, uint32_t offset, uint32_t size, void** out, uint32_t flags) override {
        RecIndexBuffer* buffer = As<RecIndexBuffer>(bufferHandle);
        Record("LockIndexBuffer", {offset, size, flags}, buffer);
        return LockBytes(buffer ? &buffer->bytes : nullptr, buffer ? &buffer->locked : nullptr, offset, size, out);
    }
    Result UnlockIndexBuffer(IndexBuffer* bufferHandle) override {
        RecIndexBuffer* buffer = As<RecIndexBuffer>(bufferHandle);
        Record("UnlockIndexBuffer", {}, buffer);
        if (!buffer || !buffer->locked) return kErrInvalidCall;
        buffer->locked = false;
        return kOk;
    }
    void ReleaseIndexBuffer(IndexBuffer* bufferHandle) override {
        RecIndexBuffer* buffer = As<RecIndexBuffer>(bufferHandle);
        Record("ReleaseIndexBuffer", {}, buffer);
        if (!buffer) return;
        delete buffer;
        --gWorld.liveBuffers;
    }

    Result SetFVF(uint32_t fvf) override {
        Record("SetFVF", {fvf});
        state_.fvf = fvf;
        state_.declaration = nullptr;
        return kOk;
    }
    Result CreateVertexDeclaration(const VertexElement* elements, uint32_t count, VertexDeclaration** out) override {
        Record("CreateVertexDeclaration", {count});
        *out = As<VertexDeclaration>(new RecDeclaration{std::vector<VertexElement>(elements, elements + count)});
        return kOk;
    }
    Result SetVertexDeclaration(VertexDeclaration* declarationHandle) override {
        RecDeclaration* declaration = As<RecDeclaration>(declarationHandle);
        Record("SetVertexDeclaration", {}, declaration);
        state_.declaration = declarationHandle;
        state_.fvf = 0;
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
        return stream < 16 ? kOk : kErrInvalidCall;
    }
    Result SetIndices(IndexBuffer* bufferHandle) override {
        RecIndexBuffer* buffer = As<RecIndexBuffer>(bufferHandle);
        Record("SetIndices", {}, buffer);
        return kOk;
    }

    Result DrawPrimitiveUP(uint32_t type, uint32_t primitives, const void* vertices, uint32_t stride) override {
        RecordedCall& call = Record("DrawPrimitiveUP", {type, primitives, stride});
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
        draw->indices.assign(indices, indices + indexCount);
        draw->vertices.assign(static_cast<const uint8_t*>(vertices),
                              static_cast<const uint8_t*>(vertices) + size_t(minIndex + vertexCount) * stride);
        call.draw = draw;
        return kOk;
    }
    Result DrawIndexedPrimitive(uint32_t type, int32_t baseVertex, uint32_t minIndex, uint32_t vertexCount,
                                uint32_t startIndex, uint32_t primitives) override {
        RecordedCall& call =
            Record("DrawIndexedPrimitive", {type, uint32_t(baseVertex), minIndex, vertexCount, startIndex, primitives});
        call.draw = Snapshot(type, primitives, vertexCount, 0);
        return kOk;
    }

    Result SetVertexShaderConstantF(uint32_t first, const float* data, uint32_t count) override {
        Record("SetVertexShaderConstantF", {first, count});
        if (first + count > 256) return kErrInvalidCall;
        std::memcpy(state_.vsConstants[first], data, size_t(count) * 16);
        return kOk;
    }
    Result SetVertexShaderConstantI(uint32_t first, const int32_t*, uint32_t count) override {
        Record("SetVertexShaderConstantI", {first, count});
        return first + count <= 16 ? kOk : kErrInvalidCall;
    }
    Result SetPixelShaderConstantF(uint32_t first, const float*, uint32_t count) override {
        Record("SetPixelShaderConstantF", {first, count});
        return first + count <= 32 ? kOk : kErrInvalidCall;
    }
    Result SetPixelShaderConstantI(uint32_t first, const int32_t*, uint32_t count) override {
        Record("SetPixelShaderConstantI", {first, count});
        return first + count <= 16 ? kOk : kErrInvalidCall;
    }

    Result CreateEffect(const char* text, size_t size, Effect** out, char* log, size_t logSize) override {
        Record("CreateEffect", {uint32_t(size)});
        *out = nullptr;
        if (gWorld.failures.createEffect != kOk) {
            if (log && logSize) std::snprintf(log, logSize, "refused by request");
            return gWorld.failures.createEffect;
        }
        auto* effect = new RecEffect;
        effect->text.assign(text, size);
        if (!ParseEffectText(effect->text.data(), effect->text.size(), effect->parsed, log, logSize)) {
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
        if (!effect || effect->begun) return kErrInvalidCall;
        effect->begun = 1;
        for (int i = 0; i < effect->parsed.stateCount; ++i)
            effect->saved[i] = state_.render[effect->parsed.states[i][0]];
        if (passes) *passes = 1;
        return kOk;
    }
    Result BeginEffectPass(Effect* effectHandle, uint32_t pass) override {
        RecEffect* effect = As<RecEffect>(effectHandle);
        Record("BeginEffectPass", {pass}, effect);
        if (!effect || !effect->begun || pass != 0) return kErrInvalidCall;
        for (int i = 0; i < effect->parsed.stateCount; ++i)
            state_.render[effect->parsed.states[i][0]] = effect->parsed.states[i][1];
        activeEffect_ = effectHandle;
        return kOk;
    }
    Result EndEffect(Effect* effectHandle) override {
        RecEffect* effect = As<RecEffect>(effectHandle);
        Record("EndEffect", {}, effect);
        if (!effect || !effect->begun) return kErrInvalidCall;
        for (int i = effect->parsed.stateCount - 1; i >= 0; --i)
            state_.render[effect->parsed.states[i][0]] = effect->saved[i];
        effect->begun = 0;
        activeEffect_ = nullptr;
        return kOk;
    }
    void ReleaseEffect(Effect* effectHandle) override {
        RecEffect* effect = As<RecEffect>(effectHandle);
        Record("ReleaseEffect", {}, effect);
        if (!effect) return;
        if (activeEffect_ == effectHandle) activeEffect_ = nullptr;
        delete effect;
        --gWorld.liveEffects;
    }

private:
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
        draw->state = state_;
        draw->type = type;
        draw->primitives = primitives;
        draw->vertexCount = vertexCount;
        draw->stride = stride;
        draw->effect = activeEffect_;
        return draw;
    }
    static Result LockBytes(std::vector<uint8_t>* bytes, bool* locked, uint32_t offset, uint32_t size, void** out) {
        *out = nullptr;
        if (!bytes || *locked) return kErrInvalidCall;
        if (size == 0) size = uint32_t(bytes->size()) - (offset <= bytes->size() ? offset : 0);
        if (uint64_t(offset) + size > bytes->size()) return kErrInvalidCall;
        *locked = true;
        *out = bytes->data() + offset;
        return kOk;
    }
    void FillBackBuffer(uint32_t argb) {
        if (FormatBytes(parameters_.backBufferFormat) == 4) {
            for (size_t i = 0; i + 4 <= gBackBuffer.size(); i += 4) std::memcpy(&gBackBuffer[i], &argb, 4);
        } else {
            const uint16_t p = uint16_t(((argb >> 8) & 0xF800) | ((argb >> 5) & 0x07E0) | ((argb >> 3) & 0x001F));
            for (size_t i = 0; i + 2 <= gBackBuffer.size(); i += 2) std::memcpy(&gBackBuffer[i], &p, 2);
        }
    }

    PresentParameters parameters_;
    StateBlock state_;
    Viewport viewport_;
    bool inScene_ = false;
    RecTexture* target_ = nullptr;
    Effect* activeEffect_ = nullptr;
};

class RecordingDriver final : public Driver {
public:
    Result CreateDevice(void*, const PresentParameters& parameters, Device** out) override {
        *out = nullptr;
        gWorld.creations.push_back(parameters);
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

std::vector<const RecordedCall*> RecordingWorld::Named(const char* name) const {
    std::vector<const RecordedCall*> out;
    for (const RecordedCall& call : calls)
        if (call.name == name) out.push_back(&call);
    return out;
}

size_t RecordingWorld::Count(const char* name) const { return Named(name).size(); }

std::vector<const DrawSnapshot*> RecordingWorld::Draws() const {
    std::vector<const DrawSnapshot*> out;
    for (const RecordedCall& call : calls)
        if (call.draw) out.push_back(call.draw.get());
    return out;
}

RecordingWorld& Recording() { return gWorld; }

void ResetRecording() {
    gWorld.calls.clear();
    gWorld.creations.clear();
    gWorld.failures = RecordingFailures{};
    gWorld.caps = DefaultCaps();
}

Driver* CreateRecordingDriver() {
    if (gWorld.caps.maxSimultaneousTextures == 0) gWorld.caps = DefaultCaps();
    return new RecordingDriver;
}

const std::vector<uint8_t>* RecordedTextureLevel(const Texture* handle, uint32_t level, int32_t* pitch) {
    const auto* texture = reinterpret_cast<const RecTexture*>(handle);
    if (!texture || level >= texture->levels) return nullptr;
    if (pitch) *pitch = texture->pitch[level];
    return &texture->data[level];
}

const std::vector<uint8_t>& RecordedBackBuffer() { return gBackBuffer; }

} // namespace platform::gfx
