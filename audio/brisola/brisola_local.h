// The hardware 3D driver "brisola": every voice on its own positioned source, the listener,
// and two environment reverbs that every voice sends to.
#pragma once

#include <cstdint>

#include "audio/common/driver_common.h"
#include "audio/driver.h"
#include "platform/platform.h"

namespace brisola {

constexpr int kMaxHardwareVoices = 30;
constexpr int kRequiredFreeBuffers = 31;
constexpr int32_t kNoEnvironment = 255;

// The 28 reverb parameters of one environment, levels in hundredths of a decibel.
struct ReverbProperties {
    uint32_t environment = 26;
    float environmentSize = 0, environmentDiffusion = 0;
    int32_t room = 0, roomHF = 0, roomLF = 0;
    float decayTime = 0, decayHFRatio = 0, decayLFRatio = 0;
    int32_t reflections = 0;
    float reflectionsDelay = 0, reflectionsPan[3] = {};
    int32_t reverb = 0;
    float reverbDelay = 0, reverbPan[3] = {};
    float echoTime = 0, echoDepth = 0, modulationTime = 0.25f, modulationDepth = 0;
    float airAbsorptionHF = 0, hfReference = 0, lfReference = 0, roomRolloffFactor = 0;
    uint32_t flags = 0;
};

// The reverb of an environment number; numbers without a set of their own get the default.
ReverbProperties ReverbPreset(int32_t environment);
// The same in the units the output device takes.
platform::SoundReverb ToSoundReverb(const ReverbProperties& properties);
// Linear gain of hundredths of a decibel; -10000 and below is silence.
float GainOfDb(int32_t db);

// Effect types a slot can hold (12 and above: empty).
enum EffectType : int32_t { kEffectReverb = 0, kEffectPitchShifter = 9, kEffectNull = 12 };

// The reverb wrapper: while disabled every operation succeeds without acting. Slots 0 and 2
// are the two reverbs the voices send to; 1 and 3 are bookkeeping only.
class EaxHelper {
public:
    EaxHelper(platform::SoundDevice* device, bool probe);
    bool IsEnabled() const { return enabled_; }
    void SetDisabled(bool disabled) { enabled_ = enabled_ && !disabled; }
    bool IsSlotLocked(int32_t slot) const;
    bool LoadEffect(int32_t slot, int32_t type, bool verify);
    int32_t GetSlotEffect(int32_t slot) const;
    bool SetSlotVolume(int32_t slot, int32_t db);
    bool SetReverbPan(int32_t slot, const float pan[3]);
    bool ApplyPan(int32_t slot, float pan[3]);
    bool SetReverb(int32_t slot, int32_t environment);
    bool RouteSource(platform::SoundVoice* voice);
    bool SetOcclusion(platform::SoundVoice* voice);
    bool SetObstruction(platform::SoundVoice* voice);

private:
    // The output slot behind a reverb slot number, -1 for none.
    static int OutputSlot(int32_t slot);

    platform::SoundDevice* device_ = nullptr;
    bool enabled_ = false;
    int32_t slotEffect_[4] = {kEffectReverb, kEffectNull, kEffectNull, kEffectNull};
};

struct HardwareVoice {
    bool active = false;
    uint32_t loopStart = 0;
    uint32_t loopEnd = 0;
    uint32_t lastPlayPosition = 0;
    const void* data = nullptr;
    bool positionless = false;
    int32_t level = 0;
    bool loopContinue = false;
    int32_t key = 0;
    int32_t room = 0;
    float maxDistance = 0;
    float minDistance = 0;
    int32_t occluded = 0;
    platform::SoundVoice* output = nullptr;
    // A position set while the listener moves, applied at the next commit.
    bool positionPending = false;
    float pendingPosition[3] = {};
};

class HardwareDriver {
public:
    // Opens a loopback device of `rate` Hz instead of the system's output; `freeBuffers`, when
    // not negative, stands in for the device's free source count.
    struct TestDevice {
        uint32_t rate = 0;
        int32_t freeBuffers = -1;
    };

    explicit HardwareDriver(TestDevice test);
    ~HardwareDriver();
    bool Init(void* window, AudioMessageFn message);
    void Shutdown();
    void TriggerVoice(const Sample* sample, float x, float y, float z, int32_t volume, int32_t key, int32_t room,
                      float minDistance, float maxDistance, int32_t occluded);
    void StopVoiceByKey(const Sample* sample, int32_t key);
    void StopAll();
    void SetListenerPose(float x, float y, float z, float yaw, float pitch, float hearingDistance,
                         int32_t masterVolume);
    void ApplyEnvironment(int32_t a, int32_t b, float mix);
    void StoreExtData(int32_t kind, float a, float b, float c);
    void SwitchMusic(const SoundFileImage* music, int32_t volume);
    int32_t CountActiveVoices() const;
    void UpdateVoices();
    bool Render(int16_t* out, uint32_t frames);

    DriverLock lock;
    bool initialised = false;
    DriverLog log{"audio3d.log", LogStyle::KeepOpenLines, 128, {}};
    DecoderApi decoder;
    MusicState music;

private:
    bool InitSoundDevice();
    bool ProbeEax();
    bool CreateVoiceBuffer(HardwareVoice& voice, const Sample& sample);
    void StartVoice(HardwareVoice& voice, const float position[3]);
    void MoveVoice(HardwareVoice& voice, float x, float y, float z);
    void ApplyOcclusion(HardwareVoice& voice, int32_t level);
    void ReleaseVoice(HardwareVoice& voice);
    void SetVolume(HardwareVoice& voice, int32_t level, const char* operation);
    void LogError(const char* operation);
    int32_t FreeBuffers() const;

    TestDevice test_;
    HardwareVoice voices_[kMaxHardwareVoices];
    int32_t currentEnvironment_ = kNoEnvironment;
    platform::SoundDevice* device_ = nullptr;
    void* window_ = nullptr;
    DriverThread thread_;
    float listener_[3] = {};
    float reverbPan_[3] = {};
    int32_t lastMasterVolume_ = -1;
    float hearingDistance_ = -1.0f;
    AudioMessageFn message_ = nullptr;
    EaxHelper* eax_ = nullptr;
    bool listenerReady_ = false;
};

} // namespace brisola
