// Game events of the frame's record channel: what a recording stores of one frame and a
// playback applies again. The recorder writes the channel out with its frame; until the
// recorder exists the channel is only filled and emptied. Main thread only.
#pragma once

#include <cstdint>

constexpr int kFrameGameEventLimit = 65;
constexpr int32_t kGameEventActionControl = 7;

struct GameEvent {
    int32_t kind;
    int32_t a, b, c, d;  // kind 7: action index, code, b, c
};
struct GameEventChannel {
    GameEvent events[kFrameGameEventLimit];
    int32_t count;
};
// The events recorded in the current frame.
extern GameEventChannel FrameGameEvents;

// Appends an event to the frame's channel; events past the limit are dropped.
void QueueGameEvent(const GameEvent& event);
// An action-control event (kind 7); recorded only while a recording runs.
void RecordActionEvent(int32_t action, int32_t code, int32_t b, int32_t c);
// Applies a recorded event during playback (nothing while no playback runs).
void ApplyGameEvent(const GameEvent& event);
void ClearFrameGameEvents();
