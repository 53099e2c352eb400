// Game events of the frame: small fixed messages for something every player must see happen
// once. Game code queues them during the frame; the server sends the queue with its next
// state and a recording stores it, and a client or a playback applies them again. Until the
// server and the recorder exist the queue is only filled and emptied. Main thread only.
#pragma once

#include <cstdint>

#include "core/core.h"

constexpr int kFrameGameEventLimit = 65;
constexpr int kGameEventWords = 10;
constexpr int32_t kGameEventActionControl = 7;

// An event: its kind and ten 32-bit words, each a float's bits or an integer by kind (an
// action-control event: word 6 the action index, 7 the operation, 8 and 9 its values).
struct GameEvent {
    int32_t kind;
    int32_t words[kGameEventWords];
};
struct GameEventChannel {
    GameEvent events[kFrameGameEventLimit];
    int32_t count;
};
// The events queued in the current frame.
extern GameEventChannel FrameGameEvents;

// Appends an event to the frame's queue; events past the limit are dropped. Game code and
// the scripts' "addevent" and "addevent2" queue through it.
void QueueGameEvent(const GameEvent& event);
// An action-control event (kind 7); recorded only while a recording runs.
void RecordActionEvent(int32_t action, int32_t code, int32_t b, int32_t c);
// Applies a recorded event during playback (nothing while no playback runs).
void ApplyGameEvent(const GameEvent& event);
void ClearFrameGameEvents();

// The 3 x 3 basis the shot event built from its direction ("apply_parenttransform" applies
// its transpose); the identity until the shot event is applied.
const Mat3& ShotEventBasis();
