// An effect file as a material's "effect" line loads it, on the recording device: read,
// parsed and created, then released with the device.
#include "fuzz/fuzz_support.h"
#include "render/render.h"

FUZZ_TARGET(effect_file) {
    fuzz::ResetConsole();
    fuzz::WriteScratchFile("data/scripts/shadersfx/fuzz.fx", data, size);
    fuzz::StartRecordingRenderer();
    fuzz::Guarded([] { LoadEffect("fuzz.fx"); });
    fuzz::StopRecordingRenderer("effect_file");
    fuzz::ResetConsole();
}
