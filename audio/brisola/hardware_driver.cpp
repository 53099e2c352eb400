// The hardware 3D driver: device start-up, the 30 voices, the listener and the voice pass.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "audio/brisola/brisola_local.h"

namespace brisola {

namespace {

// Our output layer reports no result codes of its own: every refused call is named as a
// general failure.
constexpr uint32_t kGenericFailure = 0x80004005u;

// The driver thread's callback. Each pass takes the driver lock and does nothing until Init sets
// initialised. A pass steps the music fade, then the voice pass, then the decoder's own update
// when it has one.
void Pass(void* context) {
    auto* driver = static_cast<HardwareDriver*>(context);
    DriverLockGuard guard(driver->lock);
    if (!driver->initialised) return;
    StepMusicFade(driver->music, driver->decoder);
    driver->UpdateVoices();
    if (driver->decoder.update) driver->decoder.update();
}

} // namespace

// The log is deleted here, before Init writes its first line.
HardwareDriver::HardwareDriver(TestDevice test) : test_(test) { DeleteLog(log); }

HardwareDriver::~HardwareDriver() { delete eax_; }

// Every failure logs the same generic code with the operation's name, so the log shows which call
// failed, not why.
void HardwareDriver::LogError(const char* operation) {
    LogFormat(log, "DirectSound ERROR: %s %s: %Xh\n", operation, "DSERR_GENERIC", kGenericFailure);
}

int32_t HardwareDriver::FreeBuffers() const {
    return test_.freeBuffers >= 0 ? test_.freeBuffers : platform::SoundDeviceMonoSources(device_);
}

// The device starts first, then the decoder. initialised turns true only when both succeed, so
// until then TriggerVoice, StopVoiceByKey, SwitchMusic and the thread's passes do nothing.
bool HardwareDriver::Init(void* window, AudioMessageFn message) {
    message_ = message;
    window_ = window;
    LogFormat(log, "3D hardware audio driver (DirectSound3D+EAX), Version %d\n", kAudioDriverVersion);
    LogFormat(log, "Reverb: %s\n", "ON");
    if (!InitSoundDevice()) {
        LogLine(log, "brisola Init Failed\n");
        return false;
    }
    if (!LoadDecoder(decoder, log)) {
        LogLine(log, "DECODER: Decoder load failed.\n");
        return false;
    }
    LogLine(log, "InitAudioSystem ok\n\n");
    initialised = true;
    return true;
}

bool HardwareDriver::InitSoundDevice() {
    initialised = false;
    LogLine(log, "Initializing 3D sound engine\n");
    device_ = test_.rate ? platform::OpenLoopbackSoundDevice(test_.rate) : platform::OpenSoundDevice();
    if (!device_) {
        LogError("DirectSoundCreate");
        return false;
    }
    const int32_t free = FreeBuffers();
    // Start-up needs 31 free sources, one more than the 30 voice slots; with fewer it stops here
    // without a log line of its own.
    if (free < kRequiredFreeBuffers) return false;
    LogFormat(log, "Max Channels %d (will use %d) \n", free - 1, kRequiredFreeBuffers);
    // One pool of sources plays static buffers and streams alike, so each kind reports the
    // same count; nothing is in use yet, but a test may grant fewer than the device has.
    const int32_t most = std::max(free, platform::SoundDeviceMonoSources(device_));
    LogLine(log, " DSCAPS:\n");
    LogFormat(log, "  dwFreeHw3DAllBuffers %d \n", free);
    LogFormat(log, "  dwFreeHw3DStaticBuffers %d \n", free);
    LogFormat(log, "  dwFreeHw3DStreamingBuffers %d \n", free);
    LogFormat(log, "  dwMaxHw3DAllBuffers %d \n", most);
    LogFormat(log, "  dwMaxHw3DStaticBuffers %d \n", most);
    LogFormat(log, "  dwMaxHw3DStreamingBuffers %d \n", most);
    LogFormat(log, "  dwMinSecondarySampleRate %d \n", int32_t(platform::kSoundVoiceMinRate));
    LogFormat(log, "  dwMaxSecondarySampleRate %d \n", int32_t(platform::kSoundVoiceMaxRate));
    LogLine(log, " Primary SetFormat() Ok\n");
    LogLine(log, " Create Listener3D()\n");
    // ProbeEax always leaves eax_ allocated, so the helper exists even when disabled, and later
    // calls check IsEnabled.
    if (!ProbeEax()) {
        LogLine(log, " WARNING: EAX is not detected. \n");
        if (eax_) eax_->SetDisabled(true);
    }
    platform::SetSoundUnitScale(device_, 1.0f / 128.0f);
    LogLine(log, "Create audio thread...");
    {
        // The thread takes the lock for its passes; it finds the driver not initialised.
        if (!StartDriverThread(thread_, Pass, this, 10)) {
            LogError("CreateThread");
            return false;
        }
    }
    LogLine(log, "ok\n");
    // The music state and all 30 slots start from defaults, so a slot is free until TriggerVoice
    // fills it.
    music = MusicState{};
    for (HardwareVoice& voice : voices_) voice = HardwareVoice{};
    // Reverb needs slots 2 and 3 unlocked and loaded with a reverb and a pitch shifter. Any
    // failure only disables the helper; start-up still succeeds without reverb.
    if (eax_) {
        if (eax_->IsSlotLocked(2) || eax_->IsSlotLocked(3)) {
            LogLine(log, "ERROR: Slot2 and Slot3 are locked. Unable to proceed.\n");
            eax_->SetDisabled(true);
        }
        if (!eax_->LoadEffect(2, kEffectReverb, true)) {
            LogLine(log, "ERROR: load reverb to Slot2\n");
            eax_->SetDisabled(true);
        }
        if (!eax_->LoadEffect(3, kEffectPitchShifter, true)) {
            LogLine(log, "ERROR: load pitchshift to Slot3\n");
            eax_->SetDisabled(true);
        }
    }
    LogLine(log, " DSCAPS 2:\n");
    LogFormat(log, "  dwFreeHw3DAllBuffers %d \n", FreeBuffers());
    return true;
}

bool HardwareDriver::ProbeEax() {
    eax_ = new EaxHelper(device_, true);
    if (eax_->IsEnabled()) {
        LogLine(log, " - Detect: EAX Advanced HD\n");
        return true;
    }
    LogLine(log, " - EAX Advanced HD is not detected or turned off\n");
    return false;
}

bool HardwareDriver::CreateVoiceBuffer(HardwareVoice& voice, const Sample& sample) {
    // Only 44100 Hz is kept, and every other rate plays at 22050 Hz: an 11025 Hz sample plays at
    // twice its speed.
    const uint32_t rate = sample.sampleRate == 44100 ? 44100 : 22050;
    voice.output = platform::CreateSoundVoice(device_, static_cast<const int16_t*>(sample.data), sample.size, rate);
    if (!voice.output) {
        LogError("Create SoundBuffer ");
        return false;
    }
    return true;
}

// A level of 0..255 goes through VolumeDb to hundredths of a decibel and through GainOfDb to a
// linear gain. A refused gain only logs the caller's operation name.
void HardwareDriver::SetVolume(HardwareVoice& voice, int32_t level, const char* operation) {
    if (!platform::SetSoundVoiceGain(voice.output, GainOfDb(VolumeDb(level)))) LogError(operation);
}

void HardwareDriver::TriggerVoice(const Sample* sample, float x, float y, float z, int32_t volume, int32_t key,
                                  int32_t room, float minDistance, float maxDistance, int32_t occluded) {
    // A compressed record's data is the music image, not sound: reading size bytes of it
    // would run past the image record.
    if (!initialised || !sample || !sample->data || sample->compressed) return;
    // Zero distances take defaults: 512 units near, and far the hearing distance from the last
    // SetListenerPose (-1 before any).
    minDistance = minDistance == 0 ? 512.0f : minDistance;
    maxDistance = maxDistance == 0 ? hearingDistance_ : maxDistance;
    const VoiceLoop loop = LoopOfSample(*sample);
    // A looping sample re-triggered with a non-zero key and the same data updates the held voice
    // with a new volume and a deferred move. Key 0 always starts a new voice.
    if (loop.looping && key != 0) {
        for (HardwareVoice& voice : voices_) {
            if (voice.active && voice.key == key && voice.data == sample->data) {
                voice.level = HeldVoiceVolume(volume);
                MoveVoice(voice, x, y, z);
                return;
            }
        }
    }
    // The first inactive slot takes the voice. With all 30 active, slot 0 is cut off and reused,
    // whatever it plays.
    HardwareVoice* voice = nullptr;
    for (HardwareVoice& candidate : voices_) {
        if (!candidate.active) {
            voice = &candidate;
            break;
        }
    }
    if (!voice) {
        ReleaseVoice(voices_[0]);
        voice = &voices_[0];
    }
    if (voice->output) ReleaseVoice(*voice);  // never two sets of objects on one slot
    if (!CreateVoiceBuffer(*voice, *sample)) {
        LogLine(log, "Error: LoadEmitter\n");
        return;
    }
    // Every field is set anew, since a released slot keeps its old data, distances and loop
    // values.
    voice->loopContinue = false;
    voice->loopStart = loop.looping ? loop.start : 0;
    voice->loopEnd = loop.end;
    voice->room = room;
    voice->maxDistance = maxDistance;
    voice->minDistance = minDistance;
    voice->data = sample->data;
    voice->occluded = occluded;
    voice->lastPlayPosition = 0;
    voice->key = key;
    voice->level = HeldVoiceVolume(volume);
    voice->positionPending = false;
    float position[3] = {x, y, z};
    // Only an exact (0, 0, 0) counts as positionless here. Such a voice starts at the listener,
    // and SetListenerPose keeps moving it there.
    voice->positionless = x == 0 && y == 0 && z == 0;
    if (voice->positionless) {
        for (int i = 0; i < 3; ++i) position[i] = listener_[i];
    }
    StartVoice(*voice, position);
}

// Distances, position and gain are set before Play; the reverb send and occlusion come after. The
// slot turns active only once Play succeeds.
void HardwareDriver::StartVoice(HardwareVoice& voice, const float position[3]) {
    // SetMinDistance and SetMaxDistance are one call here; a refused pair keeps the defaults.
    if (!platform::SetSoundVoiceDistances(voice.output, voice.minDistance, voice.maxDistance)) {
        char text[64];
        std::snprintf(text, sizeof text, "SetMaxDistance %i \n", int(voice.maxDistance));
        LogError(text);
    }
    if (!platform::SetSoundVoicePosition(voice.output, position[0], position[1], position[2])) LogError("SetPosition\n");
    SetVolume(voice, voice.level, "SetVolume\n");
    if (!platform::PlaySoundVoice(voice.output)) {
        LogError("Play\n");
        // The slot gives its objects back at once instead of holding them until reused.
        ReleaseVoice(voice);
        return;
    }
    if (eax_ && !eax_->RouteSource(voice.output)) LogError("EAXSOURCE_SENDPARAMETERS\n");
    if (voice.occluded) ApplyOcclusion(voice, voice.level);
    voice.active = true;
}

// The new position waits for the next SetListenerPose commit. The rest arms one jump back to
// loopStart. A loop no longer than 5120 always arms it; a longer one arms only once the cursor is
// more than 12288 before loopEnd's near side, i.e. past loopEnd-12288. If the cursor can't be
// read, the last known one is used. With loop 0..40000, cursor 20000 returns unarmed and 30000
// arms.
void HardwareDriver::MoveVoice(HardwareVoice& voice, float x, float y, float z) {
    voice.pendingPosition[0] = x;
    voice.pendingPosition[1] = y;
    voice.pendingPosition[2] = z;
    voice.positionPending = true;
    if (voice.occluded) ApplyOcclusion(voice, voice.level);
    if (voice.loopEnd - voice.loopStart > 5120) {
        uint32_t cursor = 0;
        if (platform::GetSoundVoiceCursor(voice.output, cursor)) voice.lastPlayPosition = cursor;
        // The signed compare keeps a loopEnd below 12288 from wrapping: loopEnd 8000 gives -4288,
        // so any cursor arms.
        if (int64_t(voice.lastPlayPosition) <= int64_t(voice.loopEnd) - 12288) return;
    }
    voice.loopContinue = true;
}

// With reverb on, a voice whose room is the current environment is obstructed, and any other is
// occluded. Without reverb the stored level drops to a third (200 becomes 66), which later
// distance fades also use.
void HardwareDriver::ApplyOcclusion(HardwareVoice& voice, int32_t level) {
    if (eax_ && eax_->IsEnabled()) {
        const bool ok = voice.room == currentEnvironment_ ? eax_->SetObstruction(voice.output)
                                                          : eax_->SetOcclusion(voice.output);
        if (!ok) LogError(voice.room == currentEnvironment_ ? "EAXSOURCE_OBSTRUCTIONPARAMETERS\n"
                                                            : "EAXSOURCE_OCCLUSIONPARAMETERS\n");
        return;
    }
    voice.level = level / 3;
    SetVolume(voice, voice.level, "Occlusion SetVol\n");
}

// A voice that has stopped playing is released, freeing its slot. An armed voice jumps to
// loopStart once its cursor is within 1024 of loopEnd (loopEnd 40000, cursor 39100 gives 40124, so
// it jumps), and the arm is spent. A refused status or cursor call ends the whole pass.
void HardwareDriver::UpdateVoices() {
    for (HardwareVoice& voice : voices_) {
        if (!voice.active) continue;
        if (!voice.output) {
            LogLine(log, "NULL pointer@MixChannels");
            continue;
        }
        bool playing = false;
        if (!platform::SoundVoicePlaying(voice.output, playing)) {
            LogError("GetStatus\n");
            return;
        }
        if (!playing) {
            ReleaseVoice(voice);
            continue;
        }
        if (voice.loopContinue) {
            uint32_t cursor = 0;
            if (!platform::GetSoundVoiceCursor(voice.output, cursor)) {
                LogError("GetCurrentPosition\n");
                return;
            }
            if (voice.loopEnd < cursor + 1024) {
                if (!platform::SetSoundVoiceCursor(voice.output, voice.loopStart)) {
                    LogError("SetPlayPosition\n");
                    return;
                }
                voice.loopContinue = false;
            }
        }
    }
}

// Only the output, flags and key are cleared. The data and loop values stay until TriggerVoice
// overwrites them, so matches elsewhere check active first.
void HardwareDriver::ReleaseVoice(HardwareVoice& voice) {
    platform::DestroySoundVoice(voice.output);
    voice.output = nullptr;
    voice.active = false;
    voice.positionless = false;
    voice.key = 0;
    voice.positionPending = false;
}

// Key 0 never stops anything. Only the first active voice with this key and this sample's data is
// released.
void HardwareDriver::StopVoiceByKey(const Sample* sample, int32_t key) {
    if (!sample || !initialised || key == 0 || !sample->data) return;
    for (HardwareVoice& voice : voices_) {
        if (voice.active && voice.key == key && voice.data == sample->data) {
            ReleaseVoice(voice);
            return;
        }
    }
}

void HardwareDriver::StopAll() {
    StopMusicStreams(music, decoder);
    for (HardwareVoice& voice : voices_) {
        ReleaseVoice(voice);
        voice = HardwareVoice{};
    }
    LogLine(log, "Audio_Stop()\n");
}

void HardwareDriver::SetListenerPose(float x, float y, float z, float yaw, float pitch, float hearingDistance,
                                     int32_t masterVolume) {
    if (!device_) return;
    listener_[0] = x;
    listener_[1] = y;
    listener_[2] = z;
    hearingDistance_ = hearingDistance;
    // yaw and pitch are in radians: yaw 0 and pitch 0 face (0, 0, -1) with up (0, 1, 0).
    const float front[3] = {std::sin(yaw) * std::cos(pitch), -std::sin(pitch), -std::cos(yaw) * std::cos(pitch)};
    // The engine's frame is left-handed with "top" pointing down the screen; the output is
    // right-handed, so its up is the opposite of top (else left and right swap).
    const float up[3] = {std::sin(yaw) * std::sin(pitch), std::cos(pitch), -std::cos(yaw) * std::sin(pitch)};
    platform::SetSoundListener(device_, listener_, front, up);
    // Positionless voices queue the listener position for the commit below. Others fade linearly
    // over the last 256 units before maxDistance: with far 1000 and distance 872, near is 744 and
    // the voice gets half its level. Outside that band the gain stays as last set.
    for (HardwareVoice& voice : voices_) {
        if (!voice.active) continue;
        if (voice.positionless) {
            voice.positionPending = true;
            for (int i = 0; i < 3; ++i) voice.pendingPosition[i] = listener_[i];
            continue;
        }
        float position[3];
        if (!platform::GetSoundVoicePosition(voice.output, position)) {
            LogError("GetPosition\n");
            continue;
        }
        const float dx = position[0] - x, dy = position[1] - y, dz = position[2] - z;
        const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
        const float far = voice.maxDistance, near = far - 256.0f;
        if (distance >= near && distance <= far) {
            const double scaled = voice.level * (1.0 - (distance - near) / (far - near));
            SetVolume(voice, std::min(255, int32_t(scaled)), "SetVolume\n");
        }
    }
    // The commit: positions set during re-triggers and for listener-bound voices.
    for (HardwareVoice& voice : voices_) {
        if (!voice.active || !voice.positionPending) continue;
        voice.positionPending = false;
        const float* p = voice.pendingPosition;
        if (!platform::SetSoundVoicePosition(voice.output, p[0], p[1], p[2])) LogError("SetPosition\n");
    }
    // The master gain is sent only when it changes. lastMasterVolume_ starts at -1, so the first
    // call always sends it, capped at 255.
    if (masterVolume != lastMasterVolume_) {
        lastMasterVolume_ = masterVolume;
        platform::SetSoundMasterGain(device_, GainOfDb(VolumeDb(std::min(masterVolume, 255))));
    }
}

// This needs the reverb helper enabled. The pan from ext data kind 1000 is applied on every call.
// Equal environments play slot 0 alone; different ones are split by mix.
void HardwareDriver::ApplyEnvironment(int32_t a, int32_t b, float mix) {
    if (!eax_ || !eax_->IsEnabled()) return;
    if (!eax_->ApplyPan(0, reverbPan_)) LogError("Set: EAXREVERB_REVERBPAN");
    if (a == b) {
        eax_->SetSlotVolume(0, 0);
        eax_->SetSlotVolume(2, -10000);
    } else {
        // A mix outside -1..1 (NaN counts as +1) would index outside the volume table.
        const float clamped = std::isnan(mix) ? 1.0f : std::fmax(-1.0f, std::fmin(1.0f, mix));
        // A mix of -1..1 maps to 0..255 for slot 0, and the rest goes to slot 2: mix 0 gives 127
        // and 128, and mix 1 gives 255 and 0.
        const int32_t i = int32_t((clamped + 1.0f) * 0.5f * 255.0f);
        if (!eax_->SetSlotVolume(0, VolumeDb(i)) || !eax_->SetSlotVolume(2, VolumeDb(255 - i))) {
            LogError("EAXFXSLOT_VOLUME");
        }
    }
    // Presets reload only when `a` changes, and slot 2 takes `b` only then. currentEnvironment_
    // also decides between obstruction and occlusion.
    if (a != currentEnvironment_) {
        currentEnvironment_ = a;
        if (!eax_->SetReverb(0, a)) LogError("Set: REVERB");
        if (a != b && !eax_->SetReverb(2, b)) LogError("Set: REVERB");
    }
}

// Only kind 1000, the reverb pan, is kept; it takes effect at the next ApplyEnvironment.
void HardwareDriver::StoreExtData(int32_t kind, float a, float b, float c) {
    if (kind != 1000) return;
    reverbPan_[0] = a;
    reverbPan_[1] = b;
    reverbPan_[2] = c;
}

void HardwareDriver::SwitchMusic(const SoundFileImage* image, int32_t volume) {
    if (initialised) ::SwitchMusic(music, decoder, device_, image, volume);
}

int32_t HardwareDriver::CountActiveVoices() const {
    int32_t count = 0;
    for (const HardwareVoice& voice : voices_) count += voice.active ? 1 : 0;
    return count;
}

// The thread is ended before the lock is taken. Then the music streams, the decoder, every voice,
// the two reverb slots and the device are released in that order.
void HardwareDriver::Shutdown() {
    LogLine(log, "Close EAX4()\n");
    LogLine(log, " Terminate audio thread\n");
    EndDriverThread(lock, initialised, thread_);
    DriverLockGuard guard(lock);
    StopMusicStreams(music, decoder);
    // The decoder holds this driver's log and report function: it cannot outlive the driver.
    FreeDecoder(decoder);
    for (HardwareVoice& voice : voices_) ReleaseVoice(voice);
    if (eax_) {
        eax_->LoadEffect(2, kEffectNull, false);
        eax_->LoadEffect(3, kEffectNull, false);
        delete eax_;
        eax_ = nullptr;
    }
    LogLine(log, "AudioShutdown()\n");
    platform::CloseSoundDevice(device_);
    device_ = nullptr;
    message_ = nullptr;
    LogLine(log, "end.");
}

bool HardwareDriver::Render(int16_t* out, uint32_t frames) { return platform::RenderSoundDevice(device_, out, frames); }

} // namespace brisola
