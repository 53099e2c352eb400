// A saved game read back into a small running area, and the state it left written again.
#include "fuzz/fuzz_support.h"
#include "fuzz/save_context.h"
#include "net/net.h"

FUZZ_TARGET(saved_game) {
    fuzz::EnterSaveContext();
    fuzz::WriteScratchFile("data/save/fuzz.dat", data, size);
    fuzz::Guarded([&] {
        LoadGame("data\\save\\fuzz.dat", size % 7 == 1 ? 1 : 0);
        SaveGame("data\\save\\again.dat");
    });
    fuzz::LeaveSaveContext();
}
