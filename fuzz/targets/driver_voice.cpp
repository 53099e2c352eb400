// A sound read from fuzzed bytes by the engine's sound reader (as a wave file and as a
// compressed file) and played by both audio drivers as a level plays it: started positioned
// and at the listener, refreshed, heard for a while, stopped, and every voice stopped before
// the sound is freed. The drivers run on loopback devices. Replayed by the unit tests they are
// started for each input and shut down after it: the other tests of that process load the
// same libraries, and a driver left running would go on decoding music and playing voices
// under them.
#include <cstdint>
#include <cstdio>
#include <filesystem>

#include "audio/driver.h"
#include "core/core.h"
#include "fuzz/fuzz_support.h"
#include "platform/platform.h"
#include "tests/support/scratch_files.h"
#include "world/world.h"

namespace {

struct LoadedDriver {
    void* library = nullptr;
    AudioInitSystemFn init = nullptr;
    AudioShutdownFn shutdown = nullptr;
    AudioSetCameraPosFn camera = nullptr;
    AddVoice3dvFn addVoice = nullptr;
    StopVoiceFn stopVoice = nullptr;
    AudioStopFn stop = nullptr;
    bool (*render)(int16_t* out, uint32_t frames) = nullptr;
    void (*useMirraneLoopback)(uint32_t rate) = nullptr;
    void (*useBrisolaDevice)(uint32_t rate, int32_t freeBuffers) = nullptr;
};

template <typename Fn>
void Bind(void* library, Fn& fn, const char* name) {
    fn = reinterpret_cast<Fn>(platform::FindSymbol(library, name));
    if (!fn) {
        std::fprintf(stderr, "driver_voice: no %s\n", name);
        __builtin_trap();
    }
}

// Loads the library beside the program and starts it on a loopback device of 44100 Hz.
LoadedDriver StartDriver(const char* libraryName, const char* useLoopback, const char* render) {
    void* library = platform::LoadLibrary(libraryName);
    if (!library) {
        std::fprintf(stderr, "driver_voice: %s: %s\n", libraryName, platform::LibraryError().c_str());
        __builtin_trap();
    }
    LoadedDriver d;
    d.library = library;
    Bind(library, d.init, "Audio_InitSystem");
    Bind(library, d.shutdown, "Audio_Shutdown");
    Bind(library, d.camera, "Audio_SetCameraPos");
    Bind(library, d.addVoice, "AddVoice3dv");
    Bind(library, d.stopVoice, "StopVoice");
    Bind(library, d.stop, "Audio_Stop");
    Bind(library, d.render, render);
    if (std::string(useLoopback) == "Mirrane_UseLoopback") {
        Bind(library, d.useMirraneLoopback, useLoopback);
        d.useMirraneLoopback(44100);
    } else {
        Bind(library, d.useBrisolaDevice, useLoopback);
        d.useBrisolaDevice(44100, -1);
    }
    // A driver's log goes to the working folder: keep it in the scratch folder.
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(test::ScratchFolder());
    const bool started = d.init(nullptr, 1, nullptr) != 0;
    std::filesystem::current_path(previous);
    if (!started) {
        std::fprintf(stderr, "driver_voice: %s did not start\n", libraryName);
        __builtin_trap();
    }
    d.camera(100.0f, 0.0f, 0.0f, 0.0f, 0.0f, 10240.0f, 255);
    return d;
}

#if !defined(KESTRO_FUZZER_BUILD)
// Shuts the driver down, puts its device choice back and lets the library go.
void EndDriver(LoadedDriver& d) {
    d.shutdown();
    if (d.useMirraneLoopback) d.useMirraneLoopback(0);
    if (d.useBrisolaDevice) d.useBrisolaDevice(0, -1);
    platform::FreeLibrary(d.library);
    d = LoadedDriver{};
}
#endif

void Play(const LoadedDriver& d, const Sample& sample) {
    static int16_t heard[2 * 4096];
    d.addVoice(&sample, 600.0f, 0.0f, 300.0f, 200, 101, 3, 0.0f, 0.0f, 0);
    d.addVoice(&sample, 0.0f, 0.0f, 0.0f, 255, 0, 0, 100.0f, 5000.0f, 1);
    d.render(heard, 2048);
    d.addVoice(&sample, 650.0f, 10.0f, 300.0f, 180, 101, 3, 0.0f, 0.0f, 0);  // a loop refreshed
    d.render(heard, 4096);
    d.stopVoice(&sample, 101);
    d.render(heard, 1024);
    d.stop();
}

} // namespace

FUZZ_TARGET(driver_voice) {
#if defined(KESTRO_FUZZER_BUILD)
    // Under the fuzzer the drivers, and the decoder library they load, stay for the process:
    // the fuzzer keeps the coverage counters of every library it saw, and an unloaded one
    // would leave them dangling.
    static LoadedDriver drivers[2] = {StartDriver("mirrane.dll", "Mirrane_UseLoopback", "Mirrane_Render"),
                                      StartDriver("brisola.dll", "Brisola_UseTestDevice", "Brisola_Render")};
#else
    LoadedDriver drivers[2] = {StartDriver("mirrane.dll", "Mirrane_UseLoopback", "Mirrane_Render"),
                               StartDriver("brisola.dll", "Brisola_UseTestDevice", "Brisola_Render")};
#endif
    fuzz::ResetResources();
    fuzz::WriteScratchFile("data/sounds/fuzz.wav", data, size);
    fuzz::WriteScratchFile("data/sounds/fuzz.ogg", data, size);
    for (const char* path : {"data\\sounds\\fuzz.wav", "data\\sounds\\fuzz.ogg"}) {
        Sample sample;
        fuzz::Guarded([&] { LoadWav(path, &sample); });
        for (int k = 0; k < 2; ++k) Play(drivers[k], sample);
        ReleaseSample(sample);
    }
#if !defined(KESTRO_FUZZER_BUILD)
    for (LoadedDriver& d : drivers) EndDriver(d);
#endif
    fuzz::ResetResources();
}
