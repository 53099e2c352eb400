// The device record and its d3d operations: screen mode, clear values, cached states,
// frame statistics, the immediate vertex batch and the hardware-path stream binding.
//
// "ok" operations return true or false, creation operations the object or null; the
// result of the last creation, lock, draw or effect call that records one is kept in
// DeviceState.lastResult. Main thread only. Every operation that calls the device assumes
// one exists (the callers run only while RendererReady is 1).
#pragma once

#include <cstdint>

#include "core/core.h"
#include "platform/gfx/device.h"
#include "render/buffer_registry_local.h"
#include "render/device_state.h"

namespace gfx = platform::gfx;

// 28 bytes: position, diffuse, specular (drawers write 0 or leave it), one set of u, v.
struct BatchVertex {
    float x, y, z;
    uint32_t diffuse;
    uint32_t specular;
    float u, v;
};
struct BatchVertex2 {
    float x, y, z;
    uint32_t diffuse;
    uint32_t specular;
    float u, v;
    float u2, v2;
};
struct BatchVertex4 {
    float x, y, z;
    uint32_t diffuse;
    uint32_t specular;
    float u, v;
    float u2, v2, u3, v3, u4, v4;
};
static_assert(sizeof(BatchVertex) == 28 && sizeof(BatchVertex2) == 36 && sizeof(BatchVertex4) == 52);

constexpr int32_t kBatchVertexCapacity = 65535;
constexpr int32_t kBatchIndexCapacity = 65536;
// Leaves room for 32 vertices and 33 indices of the primitive that follows the check.
constexpr int32_t kBatchFlushLimit = 65503;

// 1-3 triangle lists over vertices, vertices2, vertices4; 4-6 the same indexed; 7 a line
// list, 8 an indexed line list, both over vertices. 0: none.
enum BatchMode : uint32_t {
    kBatchNone = 0,
    kBatchTriangles = 1, kBatchTriangles2 = 2, kBatchTriangles4 = 3,
    kBatchIndexed = 4, kBatchIndexed2 = 5, kBatchIndexed4 = 6,
    kBatchLines = 7, kBatchIndexedLines = 8,
};

// Drawers write vertices at the write pointer of their mode's array and indices at
// indices[indexCount], each index = vertexCount at the start of the primitive plus the
// vertex's place in it; then they add what they wrote to both counts.
struct VertexBatch {
    BatchVertex vertices[kBatchVertexCapacity];
    BatchVertex2 vertices2[kBatchVertexCapacity];
    BatchVertex4 vertices4[kBatchVertexCapacity];
    BatchVertex* writeVertex;
    BatchVertex2* writeVertex2;
    BatchVertex4* writeVertex4;
    uint16_t indexData[kBatchIndexCapacity];
    uint16_t* indices;
    int32_t vertexCount;
    int32_t indexCount;
};

constexpr uint32_t kDeviceWindowed = 2;
constexpr uint32_t kDeviceLockable = 4;
constexpr uint32_t kDeviceIn2D = 0x10000;

struct RenderDevice {
    uint32_t width, height;  // back buffer, pixels
    uint32_t colorBits;      // 32: X8R8G8B8, otherwise R5G6B5
    uint32_t depthBits;      // 32, 24 or 16
    uint32_t stencilBits;    // 8 or 0
    uint32_t clearColor;     // ARGB
    uint32_t fogColor;       // cache of d3dSetFogColor
    uint32_t stencilClear;
    uint32_t depthClear;     // truncated; 1 clears to the far plane
    uint32_t flags;          // kDeviceWindowed, kDeviceLockable, kDeviceIn2D
    gfx::Driver* d3d;        // owned
    gfx::Device* device;     // owned; null while no device exists
    uint32_t polyCount;      // triangles since the frame began
    uint32_t vertCount;
    uint32_t drawCount;      // indexed hardware draws since the frame began
    VertexBatch batch;
    Mat4 savedWorld, savedView, savedProjection;
    uint32_t mode;           // the batch's BatchMode
    uint32_t halfWidth, halfHeight;
    void* window;
    gfx::Result lastResult;
};

extern RenderDevice DeviceState;
// Set by the first d3dBeginFrame and never cleared: later frames end the open scene first.
extern bool SceneOpen;

// The buffers of one hardware-path mesh.
struct MeshStreamSet {
    uint32_t flags;
    BufferWrapper positions;   // 12-byte elements
    BufferWrapper colours;     // 4
    BufferWrapper texCoords[4];  // 8 each
    BufferWrapper normals;     // 12
    BufferWrapper indices;     // 16-bit
};

gfx::Matrix ToDeviceMatrix(const Mat4& m);
Mat4 FromDeviceMatrix(const gfx::Matrix& m);

// Record and device.
void d3dConstructDevice();
void d3dClearDeviceRecord();
void d3dSetScreenSize(uint32_t width, uint32_t height);
bool d3dCreateDevice(void* window);
bool d3dReleaseDevice();
gfx::VertexDeclaration* d3dCreateMeshDeclaration();
// The text of a result; `text` holds at least 256 bytes.
void d3dErrorText(gfx::Result result, char* text);
// The presentation parameters the record asks for.
gfx::PresentParameters DevicePresentParameters();

// Frame.
void d3dClear(uint32_t flags);
void d3dBeginFrame();
void d3dSetClearColor(uint32_t argb);
void d3dSetClearStencil(uint32_t value);
void d3dSetClearDepth(float depth);

// Render states (d3dSetZWrite, d3dSetAlphaRef: render/device_state.h).
void d3dSetFogColor(uint32_t argb);
void d3dSetDepthBias(uint32_t bits);
void d3dSetCullMode(uint32_t mode);
void d3dSetZTest(bool on);
void d3dSetColorWrite(bool on);
void d3dSetFog(bool on);
void d3dSetStencil(bool on);
void d3dSetFogRange(float start, float end);
void d3dSetTextureFactor(uint32_t argb);
void d3dSetStencilPass(uint32_t mode);
void d3dSetTextureClamp(uint32_t stage, bool wrap);
void d3dSetTexture(uint32_t stage, gfx::Texture* texture);
void d3dSetStencilMode(uint32_t method, uint32_t step);
void d3dSetStencilZPass(uint32_t step);
void d3dSetStencilZFail(uint32_t step);

// Transforms (2D mode: render/device_state.h).
void d3dSetWorld(const Mat4& m);
void d3dSetView(const Mat4& m);
void d3dSetProjection(const Mat4& m);

// Textures.
gfx::Texture* d3dCreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t format, uint32_t usage);
bool d3dFillTexture(gfx::Texture* texture, uint32_t width, uint32_t height, uint32_t levels,
                    uint32_t bytesPerPixel, const uint8_t* pixels, uint32_t sourceRowPixels);
void d3dReleaseTexture(gfx::Texture** slot);

// Immediate batch.
void d3dSetVertexMode(uint32_t mode);
void d3dFlushBatch();
void d3dFlushIfFull();

// Hardware path.
void d3dSetVertexDeclaration(gfx::VertexDeclaration* declaration);
void d3dSetPositionStream(const BufferWrapper* buffer, uint32_t first);
void d3dSetNormalStream(const BufferWrapper* buffer, uint32_t first);
void d3dSetColorStream(const BufferWrapper* buffer, uint32_t first);
void d3dSetTexCoordStream(uint32_t layer, const BufferWrapper* buffer, uint32_t first);
void d3dSetIndexBuffer(const BufferWrapper* buffer);
void d3dBindMesh(const MeshStreamSet* mesh);
void d3dDrawIndexed(uint32_t vertexCount, uint32_t startIndex, uint32_t triangleCount, int32_t baseVertex,
                    uint32_t minIndex);
void d3dSetVSConstantF(uint32_t first, const float* data, uint32_t count);
void d3dSetVSConstantI(uint32_t first, const int32_t* data, uint32_t count);
void d3dSetPSConstantF(uint32_t first, const float* data, uint32_t count);
void d3dSetPSConstantI(uint32_t first, const int32_t* data, uint32_t count);

