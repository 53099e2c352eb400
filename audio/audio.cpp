/*
 * Loads one of two audio driver libraries, chosen by number, binds its exports into the
 * AudioDriver table and forwards the engine's sound calls to it. A missing library, a missing
 * required export or a wrong driver version halts through AbnormalHalt. A driver that fails to
 * initialise is only reported and unloaded. Each forwarding call checks its function pointer
 * first, so with no driver loaded every sound call does nothing. 3D voices are culled by view
 * range and distance, then either traced for occlusion or given the room of the ambient zone at
 * their position.
 */
#include "audio/audio.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/core.h"
#include "platform/platform.h"
#include "sim/sim.h"
#include "world/world.h"

AudioDriverBinding AudioDriver;
// Kept across driver loads, so a capture name set while no driver can capture is handed to the
// next driver that exports the capture function.
char AudioCaptureName[kAudioCaptureNameSize] = {};

namespace {

// Binds one export by name; a driver without it cannot be used at all.
template <typename Fn>
void Bind(Fn& slot, const char* name) {
    slot = reinterpret_cast<Fn>(platform::FindSymbol(AudioDriver.library, name));
    // The halt message names the missing export.
    if (!slot) AbnormalHalt("AUDIO: Can't find procedure address. %s", name);
}

float DistanceBetween(float ax, float ay, float az, float bx, float by, float bz) {
    const float dx = ax - bx, dy = ay - by, dz = az - bz;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// True when the sectors block the line between the sound and the camera.
bool SoundOccluded(float x, float y, float z) {
    // The shared trace's first segment is overwritten with the line from the sound to the camera;
    // a hitKind of -1 means the sectors did not block it.
    TraceSegmentRecord& segment = SharedTrace.segments[0];
    segment.start = {x, y, z};
    segment.end = Camera.position;
    TraceSegment(SharedTrace, kTraceSectors);
    return segment.hitKind != -1;
}

} // namespace

// Only 1 and 2 select a library; 0 or any other value leaves no driver loaded.
void LoadAudioDriver(void* window, int32_t driver) {
    if (driver == 1) {
        LoadAudioDriverLibrary(window, "mirrane.dll", "Can't load MIRRANE.DLL");
    } else if (driver == 2) {
        LoadAudioDriverLibrary(window, "brisola.dll", "Can't load BRISOLA.DLL");
    } else {
        UnloadAudioDriver();
    }
}

void LoadAudioDriverLibrary(void* window, const char* libraryName, const char* loadFailure) {
    // Any earlier driver is shut down and freed first, so only one library is bound at a time.
    UnloadAudioDriver();
    AudioDriver.library = platform::LoadLibrary(libraryName);
    if (!AudioDriver.library) AbnormalHalt("%s", loadFailure);

    Bind(AudioDriver.initSystem, "Audio_InitSystem");
    Bind(AudioDriver.setMusic, "Audio_SetMusic");
    Bind(AudioDriver.stopMusic, "Audio_StopMusic");
    Bind(AudioDriver.restore, "Audio_Restore");
    Bind(AudioDriver.stop, "Audio_Stop");
    Bind(AudioDriver.shutdown, "Audio_Shutdown");
    Bind(AudioDriver.setCameraPos, "Audio_SetCameraPos");
    Bind(AudioDriver.setAmbient, "Audio_SetAmbient");
    Bind(AudioDriver.addVoice3dv, "AddVoice3dv");
    Bind(AudioDriver.stopVoice, "StopVoice");
    Bind(AudioDriver.getVersion, "Audio_GetVersion");
    Bind(AudioDriver.setEnvironment, "Audio_SetEnvironment");
    Bind(AudioDriver.setExtData, "Audio_SetExtData");

    // The version is checked only after every required export is bound, so getVersion is known to
    // be present.
    if (AudioDriver.getVersion() != kAudioDriverVersion)
        AbnormalHalt("Incorrect audio driver version.");

    // Capture is optional: a missing export leaves the pointer null and does not halt.
    AudioDriver.capture =
        reinterpret_cast<void (*)(const char*)>(platform::FindSymbol(AudioDriver.library, "Mirrane_Capture"));
    if (AudioDriver.capture)
        AudioDriver.capture(AudioCaptureName);
    else if (AudioCaptureName[0])
        printlog("AUDIO: This driver cannot capture; s.capture ignored\n");

    printlog("AUDIO: Initializing\n");
    // Any nonzero reverb setting is passed to the driver as 1.
    const uint8_t reverb = AudioVars.reverb != 0 ? 1 : 0;
    // A return of 0 means failure; addmessage is handed to the driver so it can print on the HUD.
    if (AudioDriver.initSystem(window, reverb, addmessage) == 0) {
        printlog("AUDIO: Cannot initialize\n");
        // The log alone is where nobody looks: the console says it too, in plain words.
        const char* dot = std::strrchr(libraryName, '.');
        // The console names the driver without its extension: "mirrane.dll" has its dot at index
        // 7, so "mirrane" is printed.
        const int nameLength = dot ? static_cast<int>(dot - libraryName) : static_cast<int>(std::strlen(libraryName));
        ConsolePrintf("Sound driver %.*s could not start (no sound device it can use): the game goes on without sound.",
                      nameLength, libraryName);
        // Unloading clears every pointer, so the game runs on with all sound calls doing nothing.
        UnloadAudioDriver();
        return;
    }
    printlog("AUDIO: Initializing ok\n");
}

void UnloadAudioDriver() {
    // Shutdown is called only when the driver was bound far enough to have it.
    if (AudioDriver.shutdown) AudioDriver.shutdown();
    // Cleared before the library goes, so a halt during the free finds nothing bound.
    void* library = AudioDriver.library;
    AudioDriver = AudioDriverBinding{};
    platform::FreeLibrary(library);
}

void SetAudioCapture(const char* fileName) {
    // A null name stores an empty string; a longer name is cut to the buffer size.
    std::snprintf(AudioCaptureName, sizeof AudioCaptureName, "%s", fileName ? fileName : "");
    // A loaded capturing driver takes the new name at once; otherwise the next load passes it on.
    if (AudioDriver.capture) AudioDriver.capture(AudioCaptureName);
}

// These wrappers forward only when their export is bound, so they are harmless with no driver.
void AudioStop() {
    if (AudioDriver.stop) AudioDriver.stop();
}

void AudioRestore() {
    if (AudioDriver.restore) AudioDriver.restore();
}

void AudioSetEnvironment(int32_t environmentA, int32_t environmentB, float mix) {
    if (AudioDriver.setEnvironment) AudioDriver.setEnvironment(environmentA, environmentB, mix);
}

void AudioSetAmbient(uint32_t size, const void* data, int32_t volume) {
    if (AudioDriver.setAmbient) AudioDriver.setAmbient(size, data, volume);
}

void AudioSetMusic(const SoundFileImage* music, int32_t volume) {
    if (AudioDriver.setMusic) AudioDriver.setMusic(music, volume);
}

void AudioStopVoice(const Sample* sample, int32_t key) {
    if (AudioDriver.stopVoice) AudioDriver.stopVoice(sample, key);
}

void AudioSetExtData(int32_t kind, float a, float b, float c) {
    if (AudioDriver.setExtData) AudioDriver.setExtData(kind, a, b, c);
}

void AudioSetCameraPos(float x, float y, float z, float yaw, float pitch, float hearingDistance,
                       int32_t masterVolume) {
    if (AudioDriver.setCameraPos)
        AudioDriver.setCameraPos(x, y, z, yaw, pitch, hearingDistance, masterVolume);
}

void PlayVoice3D(const Sample* sample, float x, float y, float z, int32_t volume, int32_t key,
                 float minDistance, float maxDistance, int32_t trace, int32_t room) {
    // The audible range is the view setting times 512; a view of 20 gives 10240 units.
    const float range = float(RenderVars.view) * 512.0f;
    const float fromCamera =
        DistanceBetween(x, y, z, Camera.position.x, Camera.position.y, Camera.position.z);
    // A sound within 1 unit of the world origin is treated as unplaced and skips the range cull.
    const bool positioned = DistanceBetween(x, y, z, 0.0f, 0.0f, 0.0f) > 1.0f;
    if (positioned && fromCamera > range) return;
    // A maximum distance below 1 is a fraction of the range: 0.5 with range 10240 becomes 5120. A
    // value of 0 stays 0 and turns off the check below.
    if (maxDistance < 1.0f) maxDistance *= range;
    if (maxDistance > 0.0f && fromCamera > maxDistance) return;

    int32_t occluded = 0;
    // With trace set, the caller's room is kept and occlusion is traced; otherwise the room comes
    // from the ambient zone at x, z.
    if (trace != 0) {
        occluded = SoundOccluded(x, y, z) ? 1 : 0;
    } else {
        room = Ambients[SoundZoneAt(x, z)].environment;
    }
    if (AudioDriver.addVoice3dv)
        AudioDriver.addVoice3dv(sample, x, y, z, volume, key, room, minDistance, maxDistance,
                                occluded);
}

void AddVoice(const Sample* sample, float x, float y, float z, int32_t volume, int32_t key,
              float minDistance, float maxDistance, int32_t trace, int32_t room) {
    PlayVoice3D(sample, x, y, z, volume, key, minDistance, maxDistance, trace, room);
}

void PlayVoiceAtCamera(const Sample* sample, int32_t volume) {
    // The origin position makes PlayVoice3D skip the range cull and take the room of the zone at
    // (0, 0).
    if (AudioDriver.addVoice3dv) PlayVoice3D(sample, 0.0f, 0.0f, 0.0f, volume, 0, 0.0f, 0.0f, 0, 0);
}

void PlayCurrentSoundAtCamera(int32_t volume) {
    const int32_t slot = ResourceLookup.currentWav;
    // Nothing plays for a slot out of range or a sound whose sample data is not loaded.
    if (slot < 0 || slot >= kResourceSlots || !Wavs[slot].sample.data) return;
    PlayVoiceAtCamera(&Wavs[slot].sample, volume);
}

void SetScriptAudioExtData(int32_t kind, float a, float b, float c) { AudioSetExtData(kind, a, b, c); }

void PlayCharacterVoice(int32_t character, int32_t localCharacter, const Sample* sample, float x,
                        float y, float z, int32_t volume, int32_t key) {
    // The local character's own voice is moved to the origin, so distance never culls it.
    if (character == localCharacter) x = y = z = 0.0f;
    PlayVoice3D(sample, x, y, z, volume, key, 0.0f, 0.0f, 0, 0);
}

void RestartAudioDriver() {
    // LoadAudioDriver unloads again itself; a driver setting other than 1 or 2 leaves no driver
    // loaded.
    UnloadAudioDriver();
    LoadAudioDriver(platform::MainWindowHandle(), AudioVars.driver);
}
