// ".cfg" files, run through ExecuteCfgFile as start-up runs "init.cfg"; the file may run
// itself and others by name.
#include "core/core.h"
#include "fuzz/fuzz_support.h"

FUZZ_TARGET(cfg_file) {
    fuzz::ResetConsole();
    fuzz::WriteScratchFile("data/scripts/fuzz.cfg", data, size);
    fuzz::Guarded([] { ExecuteCfgFile("data\\scripts\\fuzz.cfg"); });
    fuzz::ResetConsole();
}
