// A saved game read back into a small running area, one frame of what it restored stepped
// (the frame's own time, which carries on from the saved frame counter and clock, the players'
// avatars and the effect objects, whose clocks the frame advances), and the state it left
// written again.
#include "app/app.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/save_context.h"
#include "net/net.h"
#include "sim/sim.h"

FUZZ_TARGET(saved_game) {
    fuzz::EnterSaveContext();
    fuzz::WriteScratchFile("data/save/fuzz.dat", data, size);
    fuzz::Guarded([&] {
        if (LoadGame("data\\save\\fuzz.dat", size % 7 == 1 ? 1 : 0)) {
            StepFrameTimeWithLap(0.016);
            UpdateRemoteAvatars();
            UpdateGfxObjects();
            UpdateServerGfxObjects();
            UpdateClientGfxObjects();
        }
        SaveGame("data\\save\\again.dat");
    });
    FrameTime = FrameTimeRecord{};
    std::memset(ClientPlayers, 0, sizeof ClientPlayers);
    std::memset(ServerPlayers, 0, sizeof ServerPlayers);
    fuzz::LeaveSaveContext();
}
