// A shader list as an area's "shader" block holds it: compiled from the input (first line the
// list's name, the rest its lines), then run in the three modes on the recording device, as
// the drawers run a material's list. Braces are refused: they would close the block and let
// the input define procedures that loop for ever by design.
#include <cstring>
#include <string>

#include "core/core.h"
#include "fuzz/fuzz_support.h"
#include "render/render.h"
#include "script/script.h"

FUZZ_TARGET(shader_commands) {
    if (std::memchr(data, '{', size) || std::memchr(data, '}', size)) return;
    fuzz::EnsureRecordingRenderer();
    fuzz::ResetScripts();
    const uint32_t baseline = MemoryInUse(EngineMemory);
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t newline = input.find('\n');
    const std::string text = "shader " + input.substr(0, newline) + "\n{\n" +
                             (newline == std::string::npos ? std::string() : input.substr(newline + 1)) + "\n}\n";
    fuzz::WriteScratchFile("data/scripts/fuzz.cfg", reinterpret_cast<const uint8_t*>(text.data()), text.size());
    fuzz::Guarded([] {
        ExecuteCfgFile("data\\scripts\\fuzz.cfg");
        for (int32_t mode : {kShaderRunImmediate, kShaderRunUpload, kShaderRunDraw}) {
            ShaderRunMode = mode;
            for (int32_t i = 0; i < Shaders.count; ++i) {
                RunShaderCommands(1, &Shaders.records[i]);
                RunVertexShaderCommands(1, &Shaders.records[i]);
            }
        }
    });
    ShaderRunMode = kShaderRunImmediate;
    fuzz::ResetScripts();
    fuzz::CheckMemoryBalance(baseline, "shader_commands");
    fuzz::ResetConsole();
}
