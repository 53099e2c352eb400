// A record file played back ("play" or "play2") over a valid snapshot of a small running area
// for a few seconds of play clock.
#include "fuzz/fuzz_support.h"
#include "fuzz/save_context.h"
#include "net/net.h"

FUZZ_TARGET(record_file) {
    fuzz::EnterSaveContext();
    fuzz::Guarded([&] {
        fuzz::WriteScratchFile("data/save/fuzz.rec", data, size);
        SaveGame("data\\save\\fuzz.dat");
        StartPlayback("fuzz", size % 2 == 0 ? 0 : 1);
        for (int step = 0; step < 64 && RecordState.playback != 0; ++step) {
            FrameTime.clockMs += 50;
            FrameTime.clockSeconds = static_cast<float>(FrameTime.clockMs) * 0.001f;
            PlaybackFrame();
        }
    });
    FrameTime = FrameTimeRecord{};
    fuzz::LeaveSaveContext();
}
