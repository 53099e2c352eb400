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

// The driver and its device, made once and kept for the life of the process.
gfx::Driver* Driver = nullptr;

gfx::Device* FuzzDevice() {
    static gfx::Device* device = [] {
        Driver = gfx::CreateRecordingDriver();
        gfx::PresentParameters parameters;
        parameters.backBufferWidth = 64;
        parameters.backBufferHeight = 48;
        parameters.windowed = true;
        gfx::Device* made = nullptr;
        if (!Driver || Driver->CreateDevice(nullptr, parameters, &made) != gfx::kOk || !made) std::abort();
        return made;
    }();
    return device;
}

} // namespace

FUZZ_TARGET(effect_file) {
    gfx::Device* device = FuzzDevice();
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
