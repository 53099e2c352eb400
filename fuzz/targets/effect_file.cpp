// An effect file's text as the renderer hands it to the device when a material's "effect"
// line loads it: parsed and created on the recording device, begun and ended as a draw does,
// then released; no effect may stay alive.
#include <cstdio>
#include <cstdlib>

#include "fuzz/fuzz_support.h"
#include "platform/gfx/device.h"
#include "platform/gfx/recording_device.h"

namespace gfx = platform::gfx;

namespace {

// A recording device made for one input and deleted after it, so that no device outlives the
// input (the unit tests replay the kept inputs in a process whose other tests count devices).
struct FuzzDevice {
    FuzzDevice() {
        driver = gfx::CreateRecordingDriver();
        gfx::PresentParameters parameters;
        parameters.backBufferWidth = 64;
        parameters.backBufferHeight = 48;
        parameters.windowed = true;
        if (!driver || driver->CreateDevice(nullptr, parameters, &device) != gfx::kOk || !device) std::abort();
    }
    ~FuzzDevice() {
        delete device;
        delete driver;
    }
    gfx::Driver* driver = nullptr;
    gfx::Device* device = nullptr;
};

} // namespace

FUZZ_TARGET(effect_file) {
    FuzzDevice made;
    gfx::Device* device = made.device;
    // The recording keeps every call it sees; over millions of inputs that list alone would
    // exhaust the memory, so each input starts with an empty one.
    gfx::Recording().calls.clear();
    const int before = gfx::Recording().liveEffects;
    gfx::Effect* effect = nullptr;
    char log[256];
    if (device->CreateEffect(reinterpret_cast<const char*>(data), size, &effect, log, sizeof log) == gfx::kOk && effect) {
        uint32_t passes = 0;
        if (device->BeginEffect(effect, &passes) == gfx::kOk) {
            for (uint32_t pass = 0; pass < passes && pass < 4; ++pass) device->BeginEffectPass(effect, pass);
            device->EndEffect(effect);
        }
        device->ReleaseEffect(effect);
    }
    if (gfx::Recording().liveEffects != before) {
        std::fprintf(stderr, "effect_file: an effect stayed alive\n");
        std::abort();
    }
}
