// The console history file, read at start-up, then written back as at shutdown.
#include <cstring>

#include "core/core.h"
#include "fuzz/fuzz_support.h"

FUZZ_TARGET(history_file) {
    fuzz::ResetResources();
    fuzz::WriteScratchFile("data/history.bin", data, size);
    LoadHistoryFile();
    size_t total = 0;
    for (const auto& line : ConsoleHistory) total += std::strlen(line);
    if (ConsoleState.historyCursor < -1 || ConsoleState.historyCursor > kHistoryCursorMax)
        __builtin_trap();
    (void)total;
    SaveHistoryFile();
}
