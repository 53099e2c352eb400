// Every definition block ("procedure", "shader", "action", "gameaction", the setup blocks,
// "trigger", "waypoint" ...) as a ".cfg" file holds them, run through ExecuteCfgFile on a
// fresh script language; every table is emptied again afterwards and must give its memory
// back.
#include "core/core.h"
#include "fuzz/fuzz_support.h"

FUZZ_TARGET(definition_blocks) {
    fuzz::ResetScripts();
    const uint32_t baseline = MemoryInUse(EngineMemory);
    fuzz::WriteScratchFile("data/scripts/fuzz.cfg", data, size);
    fuzz::Guarded([] { ExecuteCfgFile("data\\scripts\\fuzz.cfg"); });
    fuzz::ResetScripts();
    fuzz::CheckMemoryBalance(baseline, "definition_blocks");
    fuzz::ResetConsole();
}
