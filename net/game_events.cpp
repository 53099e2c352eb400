/*
 * Game events are records of a 16-bit kind and 32-bit words; floats are stored bit for bit in
 * words 0..5 and integers from word 6 on. Events queued here collect in GameEvents and, while
 * recording, in RecordEvents as well. WriteGameEvent and ReadGameEvent move them to and from
 * little-endian bytes. ApplyGameEvent dispatches by kind to a handler that checks each field taken
 * from the wire, sets the engine variables the procedures read, then runs the procedure or effect.
 * It returns false when a check fails or the kind has no handler.
 */
#include "net/game_events.h"

#include <bit>
#include <cmath>

#include "net/players.h"
#include "net/recording.h"
#include "render/render.h"
#include "script/script.h"
#include "sim/sim.h"
#include "world/world.h"

// This machine's outgoing events: QueueGameEvent fills it and ClearGameEvents empties it.
GameEventChannel GameEvents;
// The recording's copy, appended to by PushRecordChannelEvent and RecordActionEvent.
GameEventChannel RecordEvents;
GameEventChannel ReceivedEvents;
// Identity at start; each RunEventProcedure rebuilds it from the shot direction.
Mat3 EventBasis = {{1, 0, 0, 0, 1, 0, 0, 0, 1}};

namespace {

// Event positions feed cell and grid indexes downstream; anything beyond four times the
// world's extent (262144 units) is not a place in the area.
constexpr float kEventCoordinateLimit = 1048576.0f;
// The item map is 16 by 16 cells, so ApplyItemTaken takes columns and rows 0..15 only.
constexpr int kMapCellSide = 16;

void PutU32(uint8_t* out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t GetU32(const uint8_t* in) {
    return static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8 | static_cast<uint32_t>(in[2]) << 16 |
           static_cast<uint32_t>(in[3]) << 24;
}

// Reads a word's bits as a float, the inverse of the bit_cast used when queuing.
float Field(const GameEvent& e, int i) { return std::bit_cast<float>(e.words[i]); }

// NaN, infinities and values beyond plus or minus 1048576 fail; for example 2e6 is refused.
bool Plausible(float v) { return std::isfinite(v) && std::fabs(v) <= kEventCoordinateLimit; }

// Fields first..first+2 as a plausible vector.
bool ReadPosition(const GameEvent& e, int first, Vec3& out) {
    out = {Field(e, first), Field(e, first + 1), Field(e, first + 2)};
    return Plausible(out.x) && Plausible(out.y) && Plausible(out.z);
}

void SetParams(float p1, float p2, float p3) {
    // param1..param3 are three consecutive engine floats starting at param1's index; an index of 0
    // or below sets none of them.
    const int32_t first = EngineVarIndexes.param1;
    if (first <= 0) return;
    SetEngineFloat(first, p1);
    SetEngineFloat(first + 1, p2);
    SetEngineFloat(first + 2, p3);
}
void SetParam1(float p1) { SetEngineFloat(EngineVarIndexes.param1, p1); }
void SetParam2(float p2) {
    if (EngineVarIndexes.param1 > 0) SetEngineFloat(EngineVarIndexes.param1 + 1, p2);
}
void SetVectorVar(int32_t first, const Vec3& v) {
    // An index of 0 or below leaves the vector unset, as in SetParams.
    if (first <= 0) return;
    SetEngineFloat(first, v.x);
    SetEngineFloat(first + 1, v.y);
    SetEngineFloat(first + 2, v.z);
}

// Index 0 is never a procedure, and the upper bound is the number compiled so far.
bool ValidProcedure(int32_t index) { return index >= 1 && index < CompiledProcedureCount(); }

bool ApplyShotBegin(const GameEvent& e) {
    const int32_t slot = e.words[6];
    // The slot comes from the wire and indexes ClientPlayers, so it is bounded by kMaxPlayers.
    if (slot < 0 || slot >= kMaxPlayers) return false;
    const Player& player = ClientPlayers[slot];
    // The vector is the shooter's current client position, not a position carried by the event.
    const Vec3 position = {player.position[0], player.position[1], player.position[2]};
    SetParam1(static_cast<float>(e.words[7]));
    SetVectorVar(EngineVarIndexes.vector, position);
    RunProcedure(HookProcedures.clientShotBegin);
    return true;
}

bool ApplyShotEnd(const GameEvent& e) {
    Vec3 p;
    if (!ReadPosition(e, 0, p)) return false;
    Vec3 d;
    UnpackVector(d, e.words[6]);
    // Word 8 packs two values: the low 16 bits become i2, the high 16 bits a signed i3; for
    // example 0xFFFF0003 gives 3 and -1.
    const uint32_t packed = static_cast<uint32_t>(e.words[8]);
    RunEventProcedure(p.x, p.y, p.z, e.words[7], static_cast<int32_t>(packed & 0xFFFFu),
                      static_cast<int16_t>(packed >> 16), d.x, d.y, d.z);
    return true;
}

bool ApplyItemTaken(const GameEvent& e) {
    const int32_t column = e.words[6], row = e.words[7], slot = e.words[8];
    if (column < 0 || column >= kMapCellSide || row < 0 || row >= kMapCellSide) return false;
    // The slot bound is the chosen cell's own slot count.
    if (slot < 0 || slot >= MapSectorCellSlotCount(column, row)) return false;
    return QueueItemRespawn(column, row, slot);  // false unless the slot holds an item
}

// Only a client hook of some local effect type may run: the index travels from the server,
// and any other procedure would run with a made-up object as "self".
bool ApplyGfxHook(const GameEvent& e) {
    Vec3 p;
    if (!ReadPosition(e, 0, p)) return false;
    const int32_t hook = e.words[6];
    if (!IsClientGfxHookProcedure(hook)) return false;
    // A zeroed local object at the event's position is the hook's self; its id is the low 16 bits
    // of word 7.
    GfxObject temporary{};
    temporary.position = p;
    temporary.startPosition = p;
    temporary.id = static_cast<uint16_t>(e.words[7]);
    SetVectorVar(EngineVarIndexes.vector, p);
    SetParam1(static_cast<float>(e.words[8]));
    RunGfxObjectProcedure(hook, &temporary);
    return true;
}

bool ApplyProcedureEvent(const GameEvent& e) {
    Vec3 p;
    // The procedure index in word 8 is checked before any variable is set.
    if (!ReadPosition(e, 0, p) || !ValidProcedure(e.words[8])) return false;
    SetVectorVar(EngineVarIndexes.vector, p);
    SetParam1(static_cast<float>(e.words[6]));
    SetParam2(static_cast<float>(e.words[7]));
    RunProcedure(e.words[8]);
    return true;
}

bool ApplyActionControl(const GameEvent& e) {
    // Action controls apply only during playback; live play returns false.
    if (RecordState.playback == 0) return false;
    // The action code checks the action, thread, sector and group indexes itself.
    ApplyActionEvent(e.words[6], e.words[7], e.words[8], e.words[9]);
    return true;
}

bool ApplyDamageEffects(const GameEvent& e) {
    Vec3 p;
    if (!ReadPosition(e, 0, p)) return false;
    // The order of the first two is as the damage code expects them: f7 before f6.
    SetParams(static_cast<float>(e.words[7]), static_cast<float>(e.words[6]), static_cast<float>(e.words[8]));
    SetVectorVar(EngineVarIndexes.vector, p);
    RunProcedure(HookProcedures.makeCharacterDamageEffects);
    return true;
}

// The character and its body part (0..7) reach the body-part model code, which shifts a
// mask by the part: both must name something real.
bool ApplyBodyPart(const GameEvent& e) {
    Vec3 p, d;
    if (!ReadPosition(e, 0, p) || !ReadPosition(e, 3, d)) return false;
    const int32_t character = e.words[6], part = e.words[7];
    // A character whose aiState is 0 is refused along with out-of-range indexes and parts.
    if (character < 0 || character >= CharacterCount || character >= kMaxCharacters ||
        Characters[character].aiState == 0 || part < 0 || part >= kCharacterBodyParts)
        return false;
    SetParam1(static_cast<float>(e.words[6]));
    SetParam2(static_cast<float>(e.words[7]));
    SetVectorVar(EngineVarIndexes.vector, p);
    SetVectorVar(EngineVarIndexes.bodyDirection, d);
    SpawnGfxObjectByType(GetGfxObjectIndex("game_bodypart"), p);
    return true;
}

bool ApplyGlass(const GameEvent& e) {
    Vec3 centre, blast;
    if (!ReadPosition(e, 0, centre) || !ReadPosition(e, 3, blast)) return false;
    // The sector is the signed high half of word 8, so a high half of 0x8000 or more is negative
    // and fails the bound.
    const int32_t sector = static_cast<int16_t>(static_cast<uint32_t>(e.words[8]) >> 16);
    const int32_t face = e.words[6];
    if (sector < 0 || sector >= SectorCount || face < 0 || face >= Sectors[sector].faceCount) return false;
    SpawnGlassParticles(centre.x, centre.y, centre.z, blast.x, blast.y, blast.z, static_cast<float>(e.words[7]),
                        sector, face);
    return true;
}

void Append(GameEventChannel& channel, const GameEvent& event) {
    // A full queue or a negative count drops the event without notice.
    if (channel.count < 0 || channel.count >= kGameEventLimit) return;
    channel.events[channel.count++] = event;
}

} // namespace

void WriteGameEvent(const GameEvent& event, uint8_t out[kGameEventBytes]) {
    // Kind goes in bytes 0..1 little-endian and bytes 2..3 are zero; each word follows as 4
    // little-endian bytes from byte 4.
    out[0] = static_cast<uint8_t>(event.kind);
    out[1] = static_cast<uint8_t>(event.kind >> 8);
    out[2] = 0;
    out[3] = 0;
    for (int i = 0; i < kGameEventFields; ++i) PutU32(out + 4 + 4 * i, static_cast<uint32_t>(event.words[i]));
}

GameEvent ReadGameEvent(const uint8_t in[kGameEventBytes]) {
    GameEvent event{};
    // Only bytes 0..1 are read, matching the 16 bits WriteGameEvent puts there.
    event.kind = in[0] | in[1] << 8;
    for (int i = 0; i < kGameEventFields; ++i) event.words[i] = static_cast<int32_t>(GetU32(in + 4 + 4 * i));
    return event;
}

int32_t QueueGameEvent(const GameEvent& event) {
    // A full queue drops the event and returns the unchanged count, kGameEventLimit.
    if (GameEvents.count >= kGameEventLimit) return GameEvents.count;
    GameEvent stored = event;
    // The kind is cut to the 16 bits the wire carries, before both the live and the recorded copy.
    stored.kind &= 0xFFFF;
    GameEvents.events[GameEvents.count] = stored;
    // The recorded copy goes through Append and is dropped there when RecordEvents is full.
    if (RecordState.recording) PushRecordChannelEvent(stored);
    return ++GameEvents.count;
}

int32_t QueueGameEvent(uint16_t kind, float a1, float a2, float a3, int32_t a4, int32_t a5, int32_t a6) {
    GameEvent event{};
    event.kind = kind;
    event.words[0] = std::bit_cast<int32_t>(a1);
    event.words[1] = std::bit_cast<int32_t>(a2);
    event.words[2] = std::bit_cast<int32_t>(a3);
    // Words 3..5 stay zero in this form; QueueGameEventEx fills them.
    event.words[6] = a4;
    event.words[7] = a5;
    event.words[8] = a6;
    return QueueGameEvent(event);
}

int32_t QueueGameEventEx(uint16_t kind, float a1, float a2, float a3, float a4, float a5, float a6, int32_t a7,
                         int32_t a8, int32_t a9) {
    GameEvent event{};
    event.kind = kind;
    const float floats[6] = {a1, a2, a3, a4, a5, a6};
    for (int i = 0; i < 6; ++i) event.words[i] = std::bit_cast<int32_t>(floats[i]);
    event.words[6] = a7;
    event.words[7] = a8;
    event.words[8] = a9;
    return QueueGameEvent(event);
}

void PushRecordChannelEvent(const GameEvent& event) { Append(RecordEvents, event); }

// This goes to the record channel only, never to GameEvents; playback applies it later through
// ApplyActionControl.
void RecordActionEvent(int32_t action, int32_t code, int32_t b, int32_t c) {
    if (RecordState.recording == 0) return;
    GameEvent event{};
    event.kind = kGameEventActionControl;
    event.words[6] = action;
    event.words[7] = code;
    event.words[8] = b;
    event.words[9] = c;
    PushRecordChannelEvent(event);
}

// Only the count is reset: old events stay in the array but lie past count.
void ClearGameEvents() { GameEvents.count = 0; }
void ClearRecordEvents() { RecordEvents.count = 0; }

// Returns true only when the event's handler accepted every field and ran.
bool ApplyGameEvent(const GameEvent& event) {
    switch (event.kind) {
    case kGameEventShotBegin: return ApplyShotBegin(event);
    case kGameEventShotEnd: return ApplyShotEnd(event);
    case kGameEventItemTaken: return ApplyItemTaken(event);
    case kGameEventGfxHook: return ApplyGfxHook(event);
    case kGameEventProcedure: return ApplyProcedureEvent(event);
    case kGameEventActionControl: return ApplyActionControl(event);
    case kGameEventDamageEffects: return ApplyDamageEffects(event);
    case kGameEventBodyPart: return ApplyBodyPart(event);
    case kGameEventGlass: return ApplyGlass(event);
    default: return false;  // kind 4 and unknown kinds do nothing
    }
}

void RunEventProcedure(float x, float y, float z, int32_t i1, int32_t i2, int32_t i3, float dx, float dy,
                       float dz) {
    SetParams(static_cast<float>(i1), static_cast<float>(i2), static_cast<float>(i3));
    SetVectorVar(EngineVarIndexes.vector, {x, y, z});
    // Adding float epsilon keeps a zero direction from dividing by zero: (0,0,0) stays (0,0,0)
    // instead of turning into NaN.
    const float length = std::sqrt(dx * dx + dy * dy + dz * dz) + 1.1920929e-7f;
    const Vec3 d = {dx / length, dy / length, dz / length};
    // The decal normal, parentVec and EventBasis all take the same unit direction before
    // clientShotEnd runs.
    DecalNormal = d;
    SetVectorVar(EngineVarIndexes.parentVec, d);
    BasisFromAxis(EventBasis, d);
    RunProcedure(HookProcedures.clientShotEnd);
}
