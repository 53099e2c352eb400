#include "net/game_events.h"

#include "net/recording.h"
#include "script/action_threads.h"

GameEventChannel FrameGameEvents;

void QueueGameEvent(const GameEvent& event) {
    if (FrameGameEvents.count >= kFrameGameEventLimit) return;
    FrameGameEvents.events[FrameGameEvents.count++] = event;
}

void RecordActionEvent(int32_t action, int32_t code, int32_t b, int32_t c) {
    if (RecordState.recording == 0) return;
    QueueGameEvent({kGameEventActionControl, action, code, b, c});
}

void ApplyGameEvent(const GameEvent& event) {
    if (RecordState.playback == 0) return;
    if (event.kind == kGameEventActionControl) ApplyActionEvent(event.a, event.b, event.c, event.d);
}

void ClearFrameGameEvents() { FrameGameEvents.count = 0; }
