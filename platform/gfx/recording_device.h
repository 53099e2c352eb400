// The recording device: keeps every call with its arguments, copies the vertex and index
// data of each draw with a snapshot of the device state, and fails on request. Unit tests
// install it with SetDriverFactory(CreateRecordingDriver); it needs no window or GPU.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/device.h"
#include "platform/gfx/state_block.h"

namespace platform::gfx {

struct DrawSnapshot {
    StateBlock state;
    uint32_t type = 0;        // primitive type
    uint32_t primitives = 0;
    uint32_t vertexCount = 0;
    uint32_t stride = 0;
    std::vector<uint8_t> vertices;   // user-pointer draws: the vertices drawn
    std::vector<uint16_t> indices;   // indexed user-pointer draws
    Effect* effect = nullptr;        // the effect whose pass is active, if any
};

struct RecordedCall {
    std::string name;  // the Device method, e.g. "SetRenderState"
    uint32_t args[6] = {};
    float z = 0.0f;    // Clear's depth value
    const void* object = nullptr;  // the texture, surface, buffer or effect concerned
    std::shared_ptr<DrawSnapshot> draw;  // draws only
};

// What the next calls should fail with. Lists are consumed front first; kOk entries let a
// call succeed. Counters count down and fail the call that brings them to 0.
struct RecordingFailures {
    std::vector<Result> createDevice;
    Result createTexture = kOk;     // every CreateTexture while not kOk
    int failLockAfter = -1;         // texture locks that succeed before one fails
    Result lockResult = kErrInvalidCall;
    Result createEffect = kOk;      // every CreateEffect while not kOk
    Result createBuffer = kOk;      // every CreateVertex/IndexBuffer while not kOk
    Result lockDepth = kOk;         // every LockDepthBuffer while not kOk
};

struct RecordingWorld {
    std::vector<RecordedCall> calls;
    std::vector<PresentParameters> creations;  // every CreateDevice, failed ones included
    RecordingFailures failures;
    Caps caps;
    int liveTextures = 0, liveBuffers = 0, liveEffects = 0, liveSurfaces = 0, liveDevices = 0;
    Device* device = nullptr;  // the last device made, while it lives

    // Calls named `name`, in order.
    std::vector<const RecordedCall*> Named(const char* name) const;
    size_t Count(const char* name) const;
    // The draws, in order.
    std::vector<const DrawSnapshot*> Draws() const;
};

// The shared record of everything the recording devices did; Reset empties it (and the
// failure requests) and restores the default capabilities.
RecordingWorld& Recording();
void ResetRecording();
Driver* CreateRecordingDriver();

// Bytes of texture level `level` of a recording texture, rows at its pitch; null when out
// of range. Pitches are padded beyond width x bytes per pixel so that code which ignores
// the pitch fails.
const std::vector<uint8_t>* RecordedTextureLevel(const Texture* texture, uint32_t level, int32_t* pitch);
// The back buffer after the recorded clears, top-down, in the creation format.
const std::vector<uint8_t>& RecordedBackBuffer();
// The back buffer's depth, 0..1 per pixel, top row first: set by depth clears, and by
// tests that stand in for drawing. A depth lock copies it.
std::vector<float>& RecordedDepthBuffer();

} // namespace platform::gfx
