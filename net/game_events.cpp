#include "net/game_events.h"

#include "net/recording.h"
#include "script/script.h"

GameEventChannel FrameGameEvents;

void QueueGameEvent(const GameEvent& event) {
    if (FrameGameEvents.count >= kFrameGameEventLimit) return;
    FrameGameEvents.events[FrameGameEvents.count++] = event;
}

void RecordActionEvent(int32_t action, int32_t code, int32_t b, int32_t c) {
    if (RecordState.recording == 0) return;
    GameEvent event{};
    event.kind = kGameEventActionControl;
    event.words[6] = action;
    event.words[7] = code;
    event.words[8] = b;
    event.words[9] = c;
    QueueGameEvent(event);
}

void ApplyGameEvent(const GameEvent& event) {
    if (RecordState.playback == 0) return;
    if (event.kind == kGameEventActionControl)
        ApplyActionEvent(event.words[6], event.words[7], event.words[8], event.words[9]);
}

void ClearFrameGameEvents() { FrameGameEvents.count = 0; }
