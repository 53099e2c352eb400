// The fourteen exports of "brisola.so", each forwarding to the one driver object while it
// exists; and two more for tests, which listen through a loopback device.
#include <cstdint>

#include "audio/brisola/brisola_local.h"

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

brisola::HardwareDriver* DriverInstance = nullptr;
brisola::HardwareDriver::TestDevice TestDevice;

} // namespace

EXPORT int32_t Audio_GetVersion() { return kAudioDriverVersion; }

EXPORT void Audio_Shutdown() {
    if (!DriverInstance) return;
    DriverInstance->Shutdown();
    delete DriverInstance;
    DriverInstance = nullptr;
}

EXPORT uint8_t Audio_InitSystem(void* window, uint8_t, AudioMessageFn message) {
    if (DriverInstance) return DriverInstance->initialised ? 1 : 0;
    DriverInstance = new brisola::HardwareDriver(TestDevice);
    bool ok;
    {
        DriverLockGuard guard(DriverInstance->lock);
        ok = DriverInstance->Init(window, message);
    }
    return ok ? 1 : 0;
}

EXPORT void Audio_Stop() {
    if (!DriverInstance) return;
    DriverLockGuard guard(DriverInstance->lock);
    DriverInstance->StopAll();
}

EXPORT int32_t Audio_Restore() { return 0; }
EXPORT void Audio_StopMusic() {}
EXPORT void Audio_SetAmbient(uint32_t, const void*, int32_t) {}

EXPORT void AddVoice3dv(const Sample* sample, float x, float y, float z, int32_t volume, int32_t key, int32_t room,
                        float minDistance, float maxDistance, int32_t occluded) {
    if (!DriverInstance) return;
    DriverLockGuard guard(DriverInstance->lock);
    DriverInstance->TriggerVoice(sample, x, y, z, volume, key, room, minDistance, maxDistance, occluded);
}

EXPORT void StopVoice(const Sample* sample, int32_t key) {
    if (!DriverInstance) return;
    DriverLockGuard guard(DriverInstance->lock);
    DriverInstance->StopVoiceByKey(sample, key);
}

EXPORT void Audio_SetCameraPos(float x, float y, float z, float yaw, float pitch, float hearingDistance,
                               int32_t masterVolume) {
    if (!DriverInstance) return;
    DriverLockGuard guard(DriverInstance->lock);
    DriverInstance->SetListenerPose(x, y, z, yaw, pitch, hearingDistance, masterVolume);
}

EXPORT void Audio_SetEnvironment(int32_t environmentA, int32_t environmentB, float mix) {
    if (!DriverInstance) return;
    DriverLockGuard guard(DriverInstance->lock);
    DriverInstance->ApplyEnvironment(environmentA, environmentB, mix);
}

EXPORT void Audio_SetExtData(int32_t kind, float a, float b, float c) {
    if (!DriverInstance) return;
    DriverLockGuard guard(DriverInstance->lock);
    DriverInstance->StoreExtData(kind, a, b, c);
}

EXPORT void Audio_SetMusic(const SoundFileImage* music, int32_t volume) {
    if (!DriverInstance) return;
    DriverLockGuard guard(DriverInstance->lock);
    DriverInstance->SwitchMusic(music, volume);
}

EXPORT int32_t Audio_GetFreeChannels() {
    if (!DriverInstance) return 0;
    DriverLockGuard guard(DriverInstance->lock);
    return DriverInstance->CountActiveVoices();
}

// Tests: the next Audio_InitSystem opens a loopback device of `rate` Hz (0: the system's
// output again), and `freeBuffers` (when not negative) stands in for its free source count.
EXPORT void Brisola_UseTestDevice(uint32_t rate, int32_t freeBuffers) { TestDevice = {rate, freeBuffers}; }

// Tests: the next `frames` stereo frames of what the driver plays; false without a loopback
// device.
EXPORT bool Brisola_Render(int16_t* out, uint32_t frames) {
    if (!DriverInstance) return false;
    DriverLockGuard guard(DriverInstance->lock);
    return DriverInstance->Render(out, frames);
}
