// Vertex and index buffers of the hardware path and the registries that let a device
// shutdown release every one of them.
#pragma once

#include <cstdint>

#include "platform/gfx/device.h"
#include "render/buffer_registry.h"

// One vertex or index buffer, embedded zeroed in the mesh records.
struct BufferWrapper {
    platform::gfx::Result lastResult;  // of the last create or lock
    uint32_t elementSize;  // vertex stride, or 2 / 4 for 16- / 32-bit indices
    uint32_t count;        // vertices or indices
    uint32_t usage;        // as created; write-only is always added
    uint32_t lockFlags;    // 1: locked
    platform::gfx::Device* device;  // null: never created
    void* buffer;          // a gfx::VertexBuffer or gfx::IndexBuffer; null when released
};

constexpr int kMaxRegisteredBuffers = 1024;
extern BufferWrapper* VertexBuffers[kMaxRegisteredBuffers];
extern BufferWrapper* IndexBuffers[kMaxRegisteredBuffers];
struct BufferRegistryRecord {
    int vertexBufferCount = 0;  // was VertexBufferCount: entries of VertexBuffers in use
    int indexBufferCount = 0;   // was IndexBufferCount: entries of IndexBuffers in use
    int indexUploadCount = 0;   // was IndexUploadCount: indices allocated since the last release
    int vertexUploadCount = 0;  // was VertexUploadCount: vertices uploaded since the last release
};
extern BufferRegistryRecord BufferRegistry;

bool d3dCreateVertexBuffer(BufferWrapper& wrapper, platform::gfx::Device* device, uint32_t count, uint32_t stride,
                           uint32_t fvf, uint32_t usage);
bool d3dCreateIndexBuffer16(BufferWrapper& wrapper, platform::gfx::Device* device, uint32_t count, uint32_t usage);
bool d3dCreateIndexBuffer32(BufferWrapper& wrapper, platform::gfx::Device* device, uint32_t count, uint32_t usage);
// `first` and `count` in elements; count 0 locks to the end.
bool d3dLockVertexBuffer(BufferWrapper& wrapper, uint32_t first, uint32_t count, void** out, uint32_t flags);
bool d3dLockIndexBuffer(BufferWrapper& wrapper, uint32_t first, uint32_t count, void** out, uint32_t flags);
bool d3dUnlockVertexBuffer(BufferWrapper& wrapper);
bool d3dUnlockIndexBuffer(BufferWrapper& wrapper);
bool d3dReleaseVertexBuffer(BufferWrapper& wrapper);
bool d3dReleaseIndexBuffer(BufferWrapper& wrapper);

// Create and register; a full registry ends the program ("Too many vertex buffers",
// "Too many index buffers").
bool AllocVertexBuffer(BufferWrapper& wrapper, platform::gfx::Device* device, uint32_t count, uint32_t stride,
                       uint32_t fvf, uint32_t usage);
bool AllocIndexBuffer16(BufferWrapper& wrapper, platform::gfx::Device* device, uint32_t count);
bool AllocIndexBuffer32(BufferWrapper& wrapper, platform::gfx::Device* device, uint32_t count);
