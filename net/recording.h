// Recording and playback state of the game-event recorder.
#pragma once

#include <cstdint>

struct RecordStateRecord {
    int32_t recording = 0;
    int32_t playback = 0;  // 0 none, 1 playing back with "play", 2 with "play2"
};
extern RecordStateRecord RecordState;
