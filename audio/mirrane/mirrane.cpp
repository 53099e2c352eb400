// "mirrane": the audio driver with its own software mixer. Every voice is mixed into one
// looping stereo 44100 Hz output of four 8192-byte blocks; the driver thread mixes a block
// whenever the output has played one, so the block written is always ahead of what is heard.
// The output is a streaming source whose played blocks stand for the play cursor.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "audio/common/driver_common.h"
#include "audio/driver.h"
#include "audio/mirrane/mixer.h"
#include "platform/platform.h"

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr int32_t kOutputRate = 44100;
constexpr uint32_t kPassPeriodMs = 30;
// Without a new block for this long the output counts as lost and is restarted.
constexpr uint32_t kStallMs = 4096;
// At most this many frames are rendered between two passes when a test drives the output.
constexpr uint32_t kManualPassFrames = kOutputRate * kPassPeriodMs / 1000;

DriverLock gLock;
bool gInitialised = false;
DriverThread gThread;
DriverLog gLog{"audio2d.log", LogStyle::EndEveryText, kMaxLogBuffer, {}};
DecoderApi gDecoder;
MusicState gMusic;
Mixer gMixer;
platform::SoundDevice* gDevice = nullptr;
platform::SoundStream* gOutput = nullptr;
int32_t gMasterVolume = -1;
uint32_t gLastMixMs = 0;
bool gLost = false;
int16_t gMixBuffer[kMixBlockFrames * 2];
// Set by a test before Audio_InitSystem: play into a loopback device of this rate that the
// test renders, with the passes run by the rendering instead of the thread.
uint32_t gLoopbackRate = 0;

// The capture: with a file named before the start, the output is not played but rendered in
// step with the clock by the driver thread and written to that WAV file (16-bit stereo,
// 44100 Hz), so that a test hears exactly what the program mixed, music included. The name
// may change while the driver runs (the next file starts at once; an empty name writes
// nothing until the next one); a name set while the driver plays to the speakers waits for
// the next start.
constexpr uint32_t kWavHeaderBytes = 44;
// At most this much sound is caught up in one pass after the thread was held up; the rest of
// the gap is skipped.
constexpr uint32_t kMaxCatchUpFrames = kOutputRate * 2;
char gCaptureName[256] = {};
bool gCapturing = false;  // this start renders into the capture
std::FILE* gCaptureFile = nullptr;
uint32_t gCaptureBytes = 0;  // sound bytes in the open file
uint32_t gCaptureStartMs = 0;
uint64_t gCaptureRendered = 0;  // frames rendered since the start

// Queues a block for every free one of the output, mixed or silent, and makes it play.
void FillOutput(bool mixed) {
    const int freeBlocks = platform::FreeSoundStreamBlocks(gOutput);
    for (int i = 0; i < freeBlocks; ++i) {
        if (mixed)
            MixBlock(gMixer, gMixBuffer);
        else
            std::memset(gMixBuffer, 0, sizeof gMixBuffer);
        if (!platform::QueueSoundStream(gOutput, gMixBuffer, kMixBlockFrames)) break;  // skipped
    }
    platform::PlaySoundStream(gOutput);
}

// Drops the output with everything it had queued for a new, empty one: a stopped output
// counts its whole queue as played, so it cannot simply be filled and played again.
bool ReopenOutput() {
    platform::CloseSoundStream(gOutput);
    gOutput = platform::OpenSoundStream(gDevice, kOutputRate, 2);
    return gOutput != nullptr;
}

// Starts the output again on silent blocks. False when it would not start; the output then
// counts as lost.
bool RestartOutput() {
    if (!ReopenOutput()) return false;
    FillOutput(false);
    return true;
}

int32_t RestoreOutput() {
    if (!gInitialised) return 0;
    gLastMixMs = platform::Milliseconds();
    if (!RestartOutput()) {
        gLost = true;
        return -1;
    }
    gLost = false;
    LogLine(gLog, "Audio restored.\n");
    return 0;
}

// One voice pass: a new block for every block the output has played.
void MixPass() {
    if (gLost) {
        RestoreOutput();
        if (gLost) return;
    }
    const uint32_t now = platform::Milliseconds();
    const int freeBlocks = platform::FreeSoundStreamBlocks(gOutput);
    if (freeBlocks == 0) {
        if (gLoopbackRate == 0 && !gCapturing && now - gLastMixMs > kStallMs) {
            gLastMixMs = now;
            gLost = true;
        }
        return;
    }
    gLastMixMs = now;
    // Every block played: the output ran dry and stopped; it starts again as a new one.
    if (freeBlocks == platform::kSoundStreamBlocks && !ReopenOutput()) {
        gLost = true;
        return;
    }
    FillOutput(true);
}

// Music fade, voices, decoder: one pass, under the lock.
void PassLocked() {
    if (!gInitialised) return;
    StepMusicFade(gMusic, gDecoder);
    MixPass();
    if (gDecoder.update) gDecoder.update();
}

// Renders `frames` frames of the loopback output into `out`, running one pass every 30 ms
// of sound. False when the device renders nothing.
bool RenderPasses(int16_t* out, uint32_t frames) {
    while (frames > 0) {
        const uint32_t chunk = frames < kManualPassFrames ? frames : kManualPassFrames;
        if (!platform::RenderSoundDevice(gDevice, out, chunk)) return false;
        PassLocked();
        out += size_t(chunk) * 2;
        frames -= chunk;
    }
    return true;
}

void PutU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// The header of a 16-bit stereo 44100 Hz WAV file holding `dataBytes` bytes of sound.
void WriteWavHeader(std::FILE* file, uint32_t dataBytes) {
    uint8_t h[kWavHeaderBytes] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                                  16, 0, 0, 0, 1, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 16, 0,
                                  'd', 'a', 't', 'a', 0, 0, 0, 0};
    PutU32(h + 4, dataBytes + kWavHeaderBytes - 8);
    PutU32(h + 24, kOutputRate);
    PutU32(h + 28, kOutputRate * 4);
    PutU32(h + 40, dataBytes);
    std::fseek(file, 0, SEEK_SET);
    std::fwrite(h, 1, sizeof h, file);
    std::fseek(file, 0, SEEK_END);
}

void CloseCaptureFile() {
    if (!gCaptureFile) return;
    std::fclose(gCaptureFile);
    gCaptureFile = nullptr;
}

void OpenCaptureFile() {
    CloseCaptureFile();
    gCaptureBytes = 0;
    if (!gCaptureName[0]) return;
    gCaptureFile = std::fopen(gCaptureName, "wb");
    if (!gCaptureFile) {
        LogFormat(gLog, "AUDIO: Can't write the capture %s\n", gCaptureName);
        return;
    }
    WriteWavHeader(gCaptureFile, 0);
    std::fflush(gCaptureFile);
}

// The thread's pass while capturing: renders the sound the clock says is due and writes it.
// The header is brought up to date after every write, so the file stays readable even when
// the program never shuts the driver down.
void CapturePass() {
    if (!gInitialised || !gDevice) return;
    const uint64_t due = uint64_t(platform::Milliseconds() - gCaptureStartMs) * kOutputRate / 1000;
    if (due <= gCaptureRendered) return;
    if (due - gCaptureRendered > kMaxCatchUpFrames) gCaptureRendered = due - kMaxCatchUpFrames;
    int16_t frames[kManualPassFrames * 2];
    while (gCaptureRendered < due) {
        const auto chunk = uint32_t(due - gCaptureRendered < kManualPassFrames ? due - gCaptureRendered : kManualPassFrames);
        if (!RenderPasses(frames, chunk)) return;
        gCaptureRendered += chunk;
        const uint32_t bytes = chunk * 4;
        if (gCaptureFile && gCaptureBytes <= 0x7FFFFFFFu - bytes) {
            uint8_t data[kManualPassFrames * 4];
            for (uint32_t i = 0; i < chunk * 2; ++i) {
                data[2 * i] = uint8_t(uint16_t(frames[i]));
                data[2 * i + 1] = uint8_t(uint16_t(frames[i]) >> 8);
            }
            if (std::fwrite(data, 1, bytes, gCaptureFile) == bytes) gCaptureBytes += bytes;
        }
    }
    if (gCaptureFile) {
        WriteWavHeader(gCaptureFile, gCaptureBytes);
        std::fflush(gCaptureFile);
    }
}

void ThreadPass(void*) {
    DriverLockGuard guard(gLock);
    if (gCapturing) CapturePass();
    else if (gLoopbackRate == 0) PassLocked();
}

void ReleaseDevice() {
    platform::CloseSoundStream(gOutput);
    gOutput = nullptr;
    platform::CloseSoundDevice(gDevice);  // its master gain goes with it
    gDevice = nullptr;
    gMasterVolume = -1;
}

// Opens the output and starts the thread; on failure logs why and releases what it made.
bool InitSoundDevice() {
    LogLine(gLog, "");
    LogLine(gLog, "==Init Direct Sound==\n");
    LogFormat(gLog, "Software mixer version %d\n", kAudioDriverVersion);
    LogLine(gLog, "Back Sound Buffer created.\n");
    gCapturing = gLoopbackRate == 0 && gCaptureName[0] != 0;
    if (gLoopbackRate)
        gDevice = platform::OpenLoopbackSoundDevice(gLoopbackRate);
    else
        gDevice = gCapturing ? platform::OpenLoopbackSoundDevice(kOutputRate) : platform::OpenSoundDevice();
    if (!gDevice) {
        LogFormat(gLog, "DirectSoundCreate Error: %Xh\n", 0xFFFFFFFFu);
        return false;
    }
    LogLine(gLog, "DirectSoundCreate: Ok\n");
    // The device opens with its mixing context, the output every stream plays into. A device
    // is shared with other programs (no exclusive level to ask for) and does not tell the
    // size of its own buffer; only a loopback device renders in a format this driver sets.
    LogLine(gLog, "CreateSoundBuffer: Ok (Primary)\n");
    if (gLoopbackRate || gCapturing) LogLine(gLog, "SetFormat        : Ok\n");
    gOutput = platform::OpenSoundStream(gDevice, kOutputRate, 2);
    if (!gOutput) {
        LogFormat(gLog, "CreateSecondarySoundBuffer Error: %Xh\n", 0xFFFFFFFFu);
        ReleaseDevice();
        return false;
    }
    LogLine(gLog, "CreateSoundBuffer: Ok (Secondary)\n");
    LogLine(gLog, "CreateSoundBuffer8: Ok (Secondary)\n");
    FillOutput(false);
    LogLine(gLog, "Play : Ok\n");
    gLastMixMs = platform::Milliseconds();
    gLost = false;
    ClearMixerVoices(gMixer);
    if (gCapturing) {
        LogFormat(gLog, "AUDIO: Capturing to %s\n", gCaptureName);
        gCaptureStartMs = gLastMixMs;
        gCaptureRendered = 0;
        OpenCaptureFile();
    }
    gInitialised = true;
    if (!StartDriverThread(gThread, ThreadPass, nullptr, kPassPeriodMs)) {
        gInitialised = false;
        LogLine(gLog, "AUDIO: Could not start the audio thread\n");
        CloseCaptureFile();
        ReleaseDevice();
        return false;
    }
    LogLine(gLog, "AUDIO: Direct Sound activated.\n");
    return true;
}

} // namespace

EXPORT int32_t Audio_GetVersion() { return kAudioDriverVersion; }

EXPORT uint8_t Audio_InitSystem(void*, uint8_t, AudioMessageFn) {
    DriverLockGuard guard(gLock);
    if (gInitialised) return 1;
    DeleteLog(gLog);
    FreeDecoder(gDecoder);
    gMixer.listener = MixerListener{};
    gMusic = MusicState{};
    if (!InitSoundDevice()) {
        LogLine(gLog, "AUDIO: Sound System failed\n");
        return 0;
    }
    if (!LoadDecoder(gDecoder, gLog)) {
        // The thread runs on; the engine shuts the driver down next.
        LogLine(gLog, "AUDIO: Decoder load failed.\n");
        return 0;
    }
    return 1;
}

EXPORT void Audio_Shutdown() {
    // Everything that exists is released, whether or not the start-up got to the end.
    EndDriverThread(gLock, gInitialised, gThread);
    DriverLockGuard guard(gLock);
    if (DecoderBound(gDecoder)) StopMusicStreams(gMusic, gDecoder);
    gMusic = MusicState{};
    ClearMixerVoices(gMixer);
    CloseCaptureFile();
    gCapturing = false;
    ReleaseDevice();
    FreeDecoder(gDecoder);
    gLost = false;
}

EXPORT void Audio_Stop() {
    DriverLockGuard guard(gLock);
    ClearMixerVoices(gMixer);
    gLost = true;  // the next pass restarts the output
    LogLine(gLog, "Audio_Stop()");
    StopMusicStreams(gMusic, gDecoder);
}

EXPORT int32_t Audio_Restore() {
    DriverLockGuard guard(gLock);
    return RestoreOutput();
}

EXPORT void AddVoice3dv(const Sample* sample, float x, float y, float z, int32_t volume, int32_t key, int32_t,
                        float minDistance, float maxDistance, int32_t) {
    DriverLockGuard guard(gLock);
    if (!sample || !gInitialised) return;
    AddMixerVoice(gMixer, *sample, x, y, z, volume, key, minDistance, maxDistance);
}

EXPORT void StopVoice(const Sample* sample, int32_t key) {
    DriverLockGuard guard(gLock);
    if (!sample || !gInitialised) return;
    StopMixerVoice(gMixer, *sample, key);
}

EXPORT void Audio_SetCameraPos(float x, float y, float z, float yaw, float, float hearingDistance,
                               int32_t masterVolume) {
    DriverLockGuard guard(gLock);
    SetMixerListener(gMixer.listener, x, y, z, yaw, hearingDistance);
    if (!gInitialised || masterVolume == gMasterVolume) return;
    gMasterVolume = masterVolume;
    const int32_t db = VolumeDb(masterVolume);
    platform::SetSoundMasterGain(gDevice, db <= -10000 ? 0.0f : float(std::pow(10.0, db / 2000.0)));
}

EXPORT void Audio_SetMusic(const SoundFileImage* music, int32_t volume) {
    DriverLockGuard guard(gLock);
    if (gInitialised) SwitchMusic(gMusic, gDecoder, gDevice, music, volume);
}

EXPORT int32_t Audio_GetFreeChannels() {
    DriverLockGuard guard(gLock);
    return ActiveMixerVoices(gMixer);
}

// No reverb, no ambient channel: these do nothing in this driver.
EXPORT void Audio_StopMusic() {}
EXPORT void Audio_SetAmbient(uint32_t, const void*, int32_t) {}
EXPORT void Audio_SetEnvironment(int32_t, int32_t, float) {}
EXPORT void Audio_SetExtData(int32_t, float, float, float) {}

// For tests, before Audio_InitSystem: the next start plays into a loopback device of `rate`
// Hz (0: the default output again), and the passes run only from Mirrane_Render.
EXPORT void Mirrane_UseLoopback(uint32_t rate) {
    DriverLockGuard guard(gLock);
    gLoopbackRate = rate;
}

// For tests: renders the next `frames` stereo frames of the loopback output into `out`,
// running one driver pass every 30 ms of sound. False without a loopback device.
EXPORT bool Mirrane_Render(int16_t* out, uint32_t frames) {
    DriverLockGuard guard(gLock);
    if (!gDevice || gLoopbackRate == 0) return false;
    return RenderPasses(out, frames);
}

// The capture's file name in the working folder (null or empty: none); see gCaptureName.
EXPORT void Mirrane_Capture(const char* fileName) {
    DriverLockGuard guard(gLock);
    std::snprintf(gCaptureName, sizeof gCaptureName, "%s", fileName ? fileName : "");
    if (gCapturing && gInitialised) OpenCaptureFile();
}

// For benchmarks: mixes `blocks` blocks of the voices into `out` (kMixBlockFrames stereo
// frames each, overwritten block after block) without playing them, so that the mixing can
// be timed apart from the output. False before a start.
EXPORT bool Mirrane_MixOnly(int16_t* out, uint32_t blocks) {
    DriverLockGuard guard(gLock);
    if (!gInitialised || !out) return false;
    for (uint32_t b = 0; b < blocks; ++b) MixBlock(gMixer, out);
    return true;
}
