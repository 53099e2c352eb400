// Game events: small fixed messages for something every player must see happen once (an item
// taken, a shot, an effect-object hook, body parts or glass after an explosion, damage
// effects, an action started or stopped during a replay). Game code on the server queues
// them during the frame; the next server state carries the queue to every client, the own
// one included, which applies them in order. While a recording runs every queued event is
// also copied into the frame's record channel, and playback applies the recorded events.
//
// Events come from datagrams and recording files: ApplyGameEvent checks every index, count
// and float it uses and drops an event that fails. Main thread only.
#pragma once

#include <cstdint>

#include "core/core.h"

constexpr int kGameEventLimit = 65;  // events a state period or a recorded frame holds
constexpr int kGameEventFields = 10;
constexpr int kGameEventBytes = 44;  // the event on the wire and in recordings

// Event kinds.
constexpr int32_t kGameEventShotBegin = 1;
constexpr int32_t kGameEventShotEnd = 2;
constexpr int32_t kGameEventItemTaken = 3;
constexpr int32_t kGameEventNothing = 4;
constexpr int32_t kGameEventGfxHook = 5;
constexpr int32_t kGameEventProcedure = 6;
constexpr int32_t kGameEventActionControl = 7;
constexpr int32_t kGameEventDamageEffects = 8;
constexpr int32_t kGameEventBodyPart = 9;
constexpr int32_t kGameEventGlass = 10;

// One event: its kind (0..65535 on the wire) and the ten 32-bit fields f0..f9, each a
// float's bits or an integer by kind. In memory the kind is widened; the 44-byte form is
// made and read only by WriteGameEvent and ReadGameEvent.
struct GameEvent {
    int32_t kind;
    int32_t words[kGameEventFields];
};
struct GameEventChannel {
    GameEvent events[kGameEventLimit];
    int32_t count;
};
// GameEvents: the queue of the current state period, emptied when a state is sent and by
// the game reset.
extern GameEventChannel GameEvents;
// RecordEvents: the record channel, the events of the frame being recorded or replayed.
extern GameEventChannel RecordEvents;
// ReceivedEvents: the events of the server state being applied.
extern GameEventChannel ReceivedEvents;
// The 3 x 3 basis the shot-end event builds from its direction, its middle row the
// direction ("apply_parenttransform" applies its transpose); the identity at start.
extern Mat3 EventBasis;

// Little-endian 44 bytes: kind (u16), padding 0 (u16), f0..f9 (u32 each).
void WriteGameEvent(const GameEvent& event, uint8_t out[kGameEventBytes]);
// Reads the 44-byte form; the padding is not looked at.
GameEvent ReadGameEvent(const uint8_t in[kGameEventBytes]);

// Appends an event to the queue and, while a recording runs, to the record channel; the queue
// count afterwards. A full queue (65 events) drops the event. Game code and the scripts'
// "addevent" and "addevent2" queue through it.
int32_t QueueGameEvent(const GameEvent& event);
// The two forms the game code uses: a1..a3 into f0..f2 and the integers a4..a6 into f6..f8
// (f3..f5 and f9 stay 0), or a1..a9 into f0..f8 (f9 stays 0).
int32_t QueueGameEvent(uint16_t kind, float a1, float a2, float a3, int32_t a4, int32_t a5, int32_t a6);
int32_t QueueGameEventEx(uint16_t kind, float a1, float a2, float a3, float a4, float a5, float a6, int32_t a7,
                         int32_t a8, int32_t a9);
// Appends to the record channel only, unless it is full ("addrecordevent").
void PushRecordChannelEvent(const GameEvent& event);
// An action-control event (kind 7, f6 action, f7 operation, f8 and f9 its values) into the
// record channel, only while a recording runs: live threads that end during a replay must
// not be replayed twice.
void RecordActionEvent(int32_t action, int32_t code, int32_t b, int32_t c);
void ClearGameEvents();
void ClearRecordEvents();

// Applies one event as its kind says; a malformed event (an index outside its table, a
// non-finite or far-off float) is dropped and changes nothing. Kind 7 acts only while a
// recording is played back. Returns false when the event was dropped or its kind does
// nothing.
bool ApplyGameEvent(const GameEvent& event);
// The shot-end effect: "param1".."param3" = i1..i3, "vector" = (x, y, z); the normalised
// direction becomes the decal normal, "parentvec" and the middle row of EventBasis; then
// "client_shot_end" runs.
void RunEventProcedure(float x, float y, float z, int32_t i1, int32_t i2, int32_t i3, float dx, float dy,
                       float dz);
