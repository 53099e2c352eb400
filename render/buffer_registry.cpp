/*
 * Creates, locks, unlocks and releases the hardware path's vertex and index buffers through one
 * wrapper record, and registers each allocated wrapper so that ReleaseBuffers can free them all at
 * once. CreateBuffer serves both buffer kinds. The Alloc functions append a wrapper to
 * VertexBuffers or IndexBuffers only after it was created successfully. ReleaseBuffers walks both
 * registries, empties them, drops two effect pointers and calls ForgetTnlMeshes.
 */
#include "render/buffer_registry_local.h"

#include "core/core.h"
#include "render/device_state_local.h"
#include "render/effect_table_local.h"
#include "render/tnl_upload_local.h"

BufferWrapper* VertexBuffers[kMaxRegisteredBuffers];
BufferWrapper* IndexBuffers[kMaxRegisteredBuffers];
BufferRegistryRecord BufferRegistry;

namespace {

// The wrapper fields are filled before the device check, so with a null device the wrapper records
// no device and later locks and releases refuse it. A nonzero indexFormat selects an index buffer,
// and zero selects a vertex buffer with the given fvf. Size in bytes is count times element size:
// 1000 32-bit indices give 4000 bytes.
bool CreateBuffer(BufferWrapper& w, gfx::Device* device, uint32_t count, uint32_t elementSize, uint32_t usage,
                  uint32_t fvf, uint32_t indexFormat) {
    w.device = device;
    w.count = count;
    w.elementSize = elementSize;
    w.usage = usage;
    if (!device) return false;
    const uint32_t bytes = count * elementSize;
    if (indexFormat) {
        gfx::IndexBuffer* buffer = nullptr;
        w.lastResult = device->CreateIndexBuffer(bytes, usage | gfx::kUsageWriteOnly, indexFormat, &buffer);
        w.buffer = buffer;
    } else {
        gfx::VertexBuffer* buffer = nullptr;
        w.lastResult = device->CreateVertexBuffer(bytes, usage | gfx::kUsageWriteOnly, fvf, &buffer);
        w.buffer = buffer;
    }
    // Only kOk counts as success, and lastResult keeps the device's code for the caller to
    // inspect.
    return w.lastResult == gfx::kOk;
}

} // namespace

bool d3dCreateVertexBuffer(BufferWrapper& w, gfx::Device* device, uint32_t count, uint32_t stride, uint32_t fvf,
                           uint32_t usage) {
    return CreateBuffer(w, device, count, stride, usage, fvf, 0);
}
bool d3dCreateIndexBuffer16(BufferWrapper& w, gfx::Device* device, uint32_t count, uint32_t usage) {
    return CreateBuffer(w, device, count, 2, usage, 0, gfx::kFormatIndex16);
}
bool d3dCreateIndexBuffer32(BufferWrapper& w, gfx::Device* device, uint32_t count, uint32_t usage) {
    return CreateBuffer(w, device, count, 4, usage, 0, gfx::kFormatIndex32);
}

// Offsets are in elements, not bytes: first 10 with a 32-byte stride locks from byte 320. Bit 1 of
// lockFlags is raised only on a successful lock, and that bit is what the unlock functions test.
bool d3dLockVertexBuffer(BufferWrapper& w, uint32_t first, uint32_t count, void** out, uint32_t flags) {
    if (!w.buffer || !w.device) return false;
    w.lastResult = w.device->LockVertexBuffer(static_cast<gfx::VertexBuffer*>(w.buffer), first * w.elementSize,
                                              count * w.elementSize, out, flags);
    if (w.lastResult != gfx::kOk) return false;
    w.lockFlags |= 1;
    return true;
}
bool d3dLockIndexBuffer(BufferWrapper& w, uint32_t first, uint32_t count, void** out, uint32_t flags) {
    if (!w.buffer || !w.device) return false;
    w.lastResult = w.device->LockIndexBuffer(static_cast<gfx::IndexBuffer*>(w.buffer), first * w.elementSize,
                                             count * w.elementSize, out, flags);
    if (w.lastResult != gfx::kOk) return false;
    w.lockFlags |= 1;
    return true;
}
// Unlocking a wrapper that is not locked, or one already released, returns false without any
// device call.
bool d3dUnlockVertexBuffer(BufferWrapper& w) {
    if (!(w.lockFlags & 1) || !w.buffer) return false;
    w.device->UnlockVertexBuffer(static_cast<gfx::VertexBuffer*>(w.buffer));
    w.lockFlags &= ~1u;
    return true;
}
bool d3dUnlockIndexBuffer(BufferWrapper& w) {
    if (!(w.lockFlags & 1) || !w.buffer) return false;
    w.device->UnlockIndexBuffer(static_cast<gfx::IndexBuffer*>(w.buffer));
    w.lockFlags &= ~1u;
    return true;
}
// Release clears buffer and lockFlags but keeps device, so a second release returns false and the
// wrapper can be created again.
bool d3dReleaseVertexBuffer(BufferWrapper& w) {
    if (!w.device || !w.buffer) return false;
    w.device->ReleaseVertexBuffer(static_cast<gfx::VertexBuffer*>(w.buffer));
    w.buffer = nullptr;
    w.lockFlags = 0;
    return true;
}
bool d3dReleaseIndexBuffer(BufferWrapper& w) {
    if (!w.device || !w.buffer) return false;
    w.device->ReleaseIndexBuffer(static_cast<gfx::IndexBuffer*>(w.buffer));
    w.buffer = nullptr;
    w.lockFlags = 0;
    return true;
}

bool AllocVertexBuffer(BufferWrapper& w, gfx::Device* device, uint32_t count, uint32_t stride, uint32_t fvf,
                       uint32_t usage) {
    // The full-registry check comes before creation, so it halts even when the create would have
    // failed. A failed create is never registered, so ReleaseBuffers never visits it.
    if (BufferRegistry.vertexBufferCount == kMaxRegisteredBuffers) AbnormalHalt("Too many vertex buffers");
    if (!d3dCreateVertexBuffer(w, device, count, stride, fvf, usage)) return false;
    VertexBuffers[BufferRegistry.vertexBufferCount++] = &w;
    return true;
}

namespace {
bool AllocIndexBuffer(BufferWrapper& w, gfx::Device* device, uint32_t count, bool wide) {
    // Index buffers are always created with usage 0. indexUploadCount grows by each successful
    // allocation's index count: buffers of 600 and 400 indices add 1000.
    if (BufferRegistry.indexBufferCount == kMaxRegisteredBuffers) AbnormalHalt("Too many index buffers");
    const bool ok = wide ? d3dCreateIndexBuffer32(w, device, count, 0) : d3dCreateIndexBuffer16(w, device, count, 0);
    if (!ok) return false;
    IndexBuffers[BufferRegistry.indexBufferCount++] = &w;
    BufferRegistry.indexUploadCount += int(count);
    return true;
}
} // namespace

bool AllocIndexBuffer16(BufferWrapper& w, gfx::Device* device, uint32_t count) {
    return AllocIndexBuffer(w, device, count, false);
}
bool AllocIndexBuffer32(BufferWrapper& w, gfx::Device* device, uint32_t count) {
    return AllocIndexBuffer(w, device, count, true);
}

// Buffers are released, the last registered first, only while a device exists. The registries and
// counters are cleared in either case.
void ReleaseBuffers() {
    if (DeviceState.device) {
        printlogf("Releasing vertex buffers: %d", BufferRegistry.vertexBufferCount);
        for (int i = BufferRegistry.vertexBufferCount - 1; i >= 0; --i) d3dReleaseVertexBuffer(*VertexBuffers[i]);
        printlogf("Releasing index buffers: %d", BufferRegistry.indexBufferCount);
        for (int i = BufferRegistry.indexBufferCount - 1; i >= 0; --i) d3dReleaseIndexBuffer(*IndexBuffers[i]);
    }
    for (int i = 0; i < kMaxRegisteredBuffers; ++i) VertexBuffers[i] = IndexBuffers[i] = nullptr;
    BufferRegistry.vertexBufferCount = BufferRegistry.indexBufferCount = 0;
    BufferRegistry.vertexUploadCount = BufferRegistry.indexUploadCount = 0;
    Effects.floraEffect = nullptr;
    Effects.overrideEffect = nullptr;
    ForgetTnlMeshes();
}
