// A minimal driver over the shared driver module: music only, no voices, on a loopback
// device that the test renders through MusicDriver_Render. It keeps the order both real
// drivers keep: device, thread, decoder at start; the thread ended without the lock, then
// everything released under it, at shutdown; every export harmless before start and after
// shutdown.
#include <cmath>
#include <cstdint>

#include "audio/common/driver_common.h"
#include "audio/driver.h"
#include "platform/platform.h"

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

DriverLock gLock;
bool gInitialised = false;
DriverThread gThread;
DriverLog gLog{nullptr, LogStyle::EndEveryText, kMaxLogBuffer, {}};  // no file: tests read none
DecoderApi gDecoder;
MusicState gMusic;
platform::SoundDevice* gDevice = nullptr;
int32_t gMasterVolume = -1;

void Pass(void*) {
    DriverLockGuard guard(gLock);
    if (!gInitialised) return;
    StepMusicFade(gMusic, gDecoder);
    if (gDecoder.update) gDecoder.update();
}

} // namespace

EXPORT int32_t Audio_GetVersion() { return kAudioDriverVersion; }

EXPORT void Audio_Shutdown() {
    EndDriverThread(gLock, gInitialised, gThread);
    DriverLockGuard guard(gLock);
    StopMusicStreams(gMusic, gDecoder);
    FreeDecoder(gDecoder);
    platform::CloseSoundDevice(gDevice);
    gDevice = nullptr;
    gMasterVolume = -1;
}

EXPORT uint8_t Audio_InitSystem(void*, uint8_t, AudioMessageFn) {
    {
        DriverLockGuard guard(gLock);
        if (gInitialised) return 1;
        gDevice = platform::OpenLoopbackSoundDevice(44100);
        if (!gDevice) return 0;
    }
    if (!StartDriverThread(gThread, Pass, nullptr, 10)) return 0;
    DriverLockGuard guard(gLock);
    if (!LoadDecoder(gDecoder, gLog)) return 0;
    gInitialised = true;
    return 1;
}

EXPORT void Audio_Stop() {
    DriverLockGuard guard(gLock);
    StopMusicStreams(gMusic, gDecoder);
}

EXPORT void Audio_SetMusic(const SoundFileImage* music, int32_t volume) {
    DriverLockGuard guard(gLock);
    if (gInitialised) SwitchMusic(gMusic, gDecoder, gDevice, music, volume);
}

EXPORT void Audio_SetCameraPos(float, float, float, float, float, float, int32_t masterVolume) {
    DriverLockGuard guard(gLock);
    if (!gInitialised || masterVolume == gMasterVolume) return;
    gMasterVolume = masterVolume;
    const int32_t db = VolumeDb(masterVolume);
    platform::SetSoundMasterGain(gDevice, db <= -10000 ? 0.0f : float(std::pow(10.0, db / 2000.0)));
}

EXPORT int32_t Audio_Restore() { return 0; }
EXPORT void Audio_StopMusic() {}
EXPORT void Audio_SetAmbient(uint32_t, const void*, int32_t) {}
EXPORT void AddVoice3dv(const Sample*, float, float, float, int32_t, int32_t, int32_t, float, float, int32_t) {}
EXPORT void StopVoice(const Sample*, int32_t) {}
EXPORT void Audio_SetEnvironment(int32_t, int32_t, float) {}
EXPORT void Audio_SetExtData(int32_t, float, float, float) {}
EXPORT int32_t Audio_GetFreeChannels() { return 0; }

// The test's ear: the next `frames` stereo frames of what the driver plays; false while no
// device is open.
EXPORT bool MusicDriver_Render(int16_t* out, uint32_t frames) {
    DriverLockGuard guard(gLock);
    return platform::RenderSoundDevice(gDevice, out, frames);
}
