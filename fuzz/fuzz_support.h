// Shared pieces of the fuzz targets: a registry of targets, a scratch data folder and the
// guard that turns the engine's fatal halt into a clean return.
//
// Every reader of outside bytes has one target file in fuzz/targets/, named after it:
//
//     FUZZ_TARGET(model_file) {
//         fuzz::ResetResources();
//         fuzz::WriteScratchFile("data/models/fuzz.cmf", data, size);
//         ModelSet set{};
//         fuzz::Guarded([&] { LoadModel(set, "fuzz.cmf"); });
//         ReleaseModelSet(set);
//         fuzz::ResetResources();
//     }
//
// The same body runs under libFuzzer (one executable per target, built with KESTRO_FUZZ=ON
// and clang) and in the unit tests, which replay every file kept in
// fuzz/regressions/<target>/ so that each finding stays mended.
//
// A halt with a message is the engine's answer to a damaged file and counts as handled. A
// crash, a sanitizer report, a hang, a leak or memory left counted in EngineMemory after a
// load that returned normally is a finding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace fuzz {

using TargetBody = void (*)(const uint8_t* data, size_t size);

struct Target {
    const char* name;
    TargetBody body;
};

// Registered by FUZZ_TARGET before main; at most kMaxTargets.
constexpr int kMaxTargets = 64;
bool RegisterTarget(const char* name, TargetBody body);
int TargetCount();
const Target& TargetAt(int index);
const Target* FindTarget(std::string_view name);

// Thrown by the halt handler the fuzz executables install.
struct Halt : std::runtime_error {
    explicit Halt(const std::string& text) : std::runtime_error(text) {}
};
// Installs the throwing halt handler (fuzz executables only; the unit tests have their own).
void InstallHaltHandler();

// Runs `step`; a halt (any std::runtime_error thrown through it) returns false.
bool Guarded(const std::function<void()>& step);

// Points the engine's path resolver at the process's scratch folder (test::ScratchFolder)
// and writes the bytes to `relative` (with '/', folders made).
void WriteScratchFile(std::string_view relative, const uint8_t* data, size_t size);
void RemoveScratchFile(std::string_view relative);

// The resets below are those of tests/support/engine_state.h over the scratch folder, with
// what the fuzz targets need besides.

// Empty resource tables and default loader settings (the state a fresh program has).
void ResetResources();
// A fresh console language: commands, variables, script variables, logs, console lines,
// with the command names of the demo's "commands.txt" listed.
void ResetConsole();

// Empty area tables: no sectors, sector files, terrain textures, resource-list models,
// ambients, water bodies, placed items or characters, terrain markers empty: an area
// release and the parts of the game reset that the area readers fill.
void ResetArea();
// A fresh script language on a fresh console: the procedure, shader, action, setup and
// trigger blocks registered, every script table empty, the engine variables declared. The
// console's "call" finds its procedure but does not run it: a script may loop for ever.
void ResetScripts();

// No players on either side, no session, no state waiting and no game events: a machine that
// has not met any other yet.
void ResetNetSession();

// A renderer on the recording device (no window, no GPU) with a small screen: started by the
// first call and kept for the life of the process (a start costs far more than an input).
void EnsureRecordingRenderer();

// Stops the process with a report when EngineMemory's count in use differs from `baseline`
// (memory a reader forgot to give back).
void CheckMemoryBalance(uint32_t baseline, const char* target);

// The body of the block targets: on fresh scripts with the variables "a", "row[4]" and
// "name", writes "<keyword> <input's first line>\n{\n<rest of the input>\n}\n" as a ".cfg"
// file, executes it, empties the scripts again and checks the memory balance.
void RunWrappedBlock(const char* keyword, const uint8_t* data, size_t size, const char* target);

} // namespace fuzz

#define FUZZ_TARGET(name)                                                                 \
    static void FuzzBody_##name(const uint8_t* data, size_t size);                        \
    [[maybe_unused]] static const bool FuzzRegistered_##name =                            \
        ::fuzz::RegisterTarget(#name, FuzzBody_##name);                                   \
    static void FuzzBody_##name(const uint8_t* data, size_t size)
