/*
 * Records play to a file and plays it back frame by frame. A recording is a name-sized head with
 * the map name, then one frame per RecordFrame: a 76-byte frame block of the own player, any
 * floats the "streamrecord" script writes through WriteStreamData, the characters near the camera,
 * the physics bodies, the frame's game events and the server's effect objects. StartRecording also
 * saves the game (.dat) and the script variables (.cfg) beside the .rec, and StartPlayback loads
 * them before reading frames. PlaybackFrame reads frames as the clock passes their stamps and
 * blends the own player and the characters between the two latest. Recorder holds all of this
 * state, and RecordState says which of the two runs.
 */
#include "net/recording.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "core/core.h"
#include "net/game_events.h"
#include "net/players.h"
#include "net/saved_games.h"
#include "platform/platform.h"
#include "script/script.h"
#include "sim/sim.h"
#include "world/world.h"

RecordStateRecord RecordState;
PlaybackSubjectRecord PlaybackSubject;
// The base name of the .rec, .dat and .cfg files; "default" until a command names another.
char RecordStatusText[kRecordStatusSize];
char SaveName[kSaveNameSize] = "default";

namespace {

constexpr uint32_t kGrey = 0xFF909090u;
// The most floats one ReadStreamData or WriteStreamData call handles; the rest of a longer call is
// ignored.
constexpr int kStreamFloats = 48;
// The type value of a character slot that holds no state; a value read from a file never has it,
// because ReadCharacterState rejects any type at or beyond the type counts.
constexpr uint16_t kEmptySlot = 0xFFFF;

// The 76-byte frame block: the own player's state and the frame's time stamp.
struct FrameBlock {
    // -1 means no frame yet: PlaybackFrame blends nothing while previous.time is -1, and a
    // next.time of -1 lies below any clock, so the first call reads a frame.
    float time = -1.0f;
    int32_t health = 0, maxHealth = 0;
    uint8_t ammo[kAmmoKinds] = {};
    int32_t keys = 0;
    Vec3 position{}, velocity{};
    float yaw = 0, pitch = 0;
    int32_t carriedBody = 0;
    float throwCharge = 0;
};

// A character's replayed state (the part of the 208 bytes that is read back).
struct CharacterState {
    // The first eight fields follow the order of the 16-bit values in the file; ReadCharacterState
    // fills them in that order.
    uint16_t type = kEmptySlot;  // kEmptySlot: the slot is empty
    uint16_t aiState = 0, id = 0, blendMs = 0, blendFromSlot = 0, blendFromMs = 0, slot = 0, slotMs = 0;
    uint32_t taskFlags = 0;
    Vec3 position{};
    float yaw = 0, pitchTilt = 0, rollTilt = 0, lean = 0, headTurn = 0, health = 0;
    uint32_t variantBits = 0;
    float scale = 0, spawnScale = 0;
    uint32_t stateBits = 0;
};

// The one recorder. Recording uses file, pending and position; playback uses the other fields.
// Start and stop clear each side before use.
struct RecorderRecord {
    std::FILE* file = nullptr;       // the record file while recording
    std::vector<uint8_t> pending;    // bytes of the frame being recorded
    // Counts only bytes that FlushPending wrote and flushed whole, so FailRecording and
    // TruncateRecordFile can cut the file back to the end of a whole frame.
    int64_t position = 0;            // file size after the last frame written
    std::vector<uint8_t> playback;   // the record file while playing back, read whole
    // Reads from playback's bytes, so it must be reset whenever that buffer is freed or replaced.
    ByteSource cursor;
    // The two frames whose stamps bracket the clock; the own player is blended from previous to
    // next.
    FrameBlock previous, next;
    // Per character index, the states of the two latest frames, blended the same way as the
    // player.
    CharacterState previousSlots[kRecordCharacterSlots], nextSlots[kRecordCharacterSlots];
    GfxObject objects[kMaxServerGfxObjects];
    int32_t objectCount = 0;
};
RecorderRecord Recorder;

// Letters, digits, '_', '-' and '.' only, no leading dot, 1 to kSaveNameSize - 1 characters.
// "../x" fails on its first character and "a/b" on the slash, so a name can never leave the save
// folder.
bool IsPlainFileName(const char* name) {
    const size_t length = std::strlen(name);
    if (length == 0 || length > kSaveNameSize - 1 || name[0] == '.') return false;
    for (size_t k = 0; k < length; ++k) {
        const char c = name[k];
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                        c == '-' || c == '.';
        if (!ok) return false;
    }
    return true;
}

std::string SavePath(const char* extension) { return std::string("data\\save\\") + SaveName + extension; }

// Formats one %s argument into a 256-byte line (longer text is cut) and shows it both on screen in
// grey and in the log.
void Message(const char* format, const char* text) {
    char line[256];
    std::snprintf(line, sizeof line, format, text);
    addmessage(line, kGrey);
    printloge(line);
}

// SaveName from a command's argument; false (with the message) for a name that is no plain
// file name.
bool TakeSaveName(const char* name) {
    // A copy first: the restart of "play" passes SaveName itself.
    const std::string chosen = name && name[0] ? name : "default";
    if (!IsPlainFileName(chosen.c_str())) {
        Message("Can't open record file: %s", chosen.c_str());
        return false;
    }
    // The name is known to fit, since IsPlainFileName limits its length to kSaveNameSize - 1.
    std::snprintf(SaveName, sizeof SaveName, "%s", chosen.c_str());
    return true;
}

void RunNamed(const char* procedure) { RunProcedure(FindProcedure(procedure, 0)); }

void SetStringVar1(const std::string& text) {
    std::snprintf(ScriptStringVars.values[1], kScriptStringSize, "%s", text.c_str());
}

// Does nothing unless a playback runs or holds a buffer; otherwise it releases the control lock
// and the mouse and frees the file's bytes.
void StopPlaybackOnly() {
    if (RecordState.playback == 0 && Recorder.playback.empty()) return;
    SetEngineFloat(EngineVarIndexes.lockControls, 0.0f);
    SetEngineFloat(EngineVarIndexes.showMouse, 0.0f);
    Recorder.playback.clear();
    Recorder.playback.shrink_to_fit();
    Recorder.cursor = ByteSource{};
    RecordState.playback = 0;
}

// Closes the file without writing pending bytes: a frame not yet flushed is lost.
void StopRecordingOnly() {
    if (Recorder.file) std::fclose(Recorder.file);
    Recorder.file = nullptr;
    Recorder.pending.clear();
    Recorder.position = 0;
    RecordState.recording = 0;
}

// ---- the byte forms ---------------------------------------------------------------------------

void AppendVec3(std::vector<uint8_t>& out, const Vec3& v) {
    AppendF32(out, v.x);
    AppendF32(out, v.y);
    AppendF32(out, v.z);
}
// Two bytes, low byte first; bits above 16 are dropped.
void AppendU16(std::vector<uint8_t>& out, uint32_t v) {
    const uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
    AppendBytes(out, b, 2);
}

// 76 bytes in a fixed order; ReadFrameBlock must read the same order, velocity last.
void WriteFrameBlock(std::vector<uint8_t>& out, const Player& p, float time) {
    AppendF32(out, time);
    AppendI32(out, p.health);
    AppendI32(out, p.maxHealth);
    AppendBytes(out, p.ammo, kAmmoKinds);
    AppendI32(out, p.keys);
    AppendVec3(out, {p.position[0], p.position[1], p.position[2]});
    AppendF32(out, p.yaw);
    AppendF32(out, p.pitch);
    AppendI32(out, p.carriedBody);
    AppendF32(out, p.throwCharge);
    AppendVec3(out, {p.velocity[0], p.velocity[1], p.velocity[2]});
}

bool ReadVec3(ByteSource& in, Vec3& v) { return in.F32(v.x) && in.F32(v.y) && in.F32(v.z); }
bool FiniteVec3(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool ReadU16(ByteSource& in, uint16_t& v) {
    uint8_t b[2];
    if (!in.Take(b, 2)) return false;
    v = uint16_t(b[0] | b[1] << 8);
    return true;
}

// False when the frame runs past the end of the file, when a float is not finite, or when the
// carried body is out of range; health, ammo and keys are taken as they are.
bool ReadFrameBlock(ByteSource& in, FrameBlock& f) {
    if (!in.F32(f.time) || !in.I32(f.health) || !in.I32(f.maxHealth) || !in.Take(f.ammo, kAmmoKinds) ||
        !in.I32(f.keys) || !ReadVec3(in, f.position) || !in.F32(f.yaw) || !in.F32(f.pitch) ||
        !in.I32(f.carriedBody) || !in.F32(f.throwCharge) || !ReadVec3(in, f.velocity))
        return false;
    return std::isfinite(f.time) && FiniteVec3(f.position) && FiniteVec3(f.velocity) && std::isfinite(f.yaw) &&
           std::isfinite(f.pitch) && std::isfinite(f.throwCharge) && CarriedBodyFits(f.carriedBody);
}

// A 64-byte zero-filled field; a longer name is cut to 63 characters, and null gives all zeros.
void AppendName(std::vector<uint8_t>& out, const char* name) {
    char field[64] = {};
    if (name) std::snprintf(field, sizeof field, "%s", name);
    AppendBytes(out, field, sizeof field);
}

// Null when the character has no type record or the slot is outside the type's track table.
const AnimTrack* SlotTrack(const Character& c, int32_t slot) {
    if (!c.typeRecord || slot < 0 || slot >= kCharacterAnimSlots) return nullptr;
    return &c.typeRecord->animTracks[slot];
}

// 208 bytes: 16 of 16-bit values, 56 of numbers, then 136 bytes of track names and state words.
void WriteCharacterState(std::vector<uint8_t>& out, const Character& c) {
    // Each value is cut to its low 16 bits by AppendU16.
    const uint32_t shorts[] = {c.type, uint32_t(c.aiState), uint32_t(c.id), uint32_t(c.blendMs),
                               uint32_t(c.blendFromSlot), uint32_t(c.blendFromMs), uint32_t(c.slot), uint32_t(c.slotMs)};
    for (uint32_t s : shorts) AppendU16(out, s);
    AppendU32(out, c.taskFlags);
    AppendVec3(out, c.position);
    for (float f : {c.yaw, c.pitchTilt, c.rollTilt, c.lean, c.headTurn, c.health}) AppendF32(out, f);
    AppendU32(out, c.variantBits);
    AppendF32(out, c.scale);
    AppendF32(out, c.spawnScale);
    AppendU32(out, c.stateBits);
    // For whoever reads the file: the tracks' names and owning-slot words, not read back.
    const AnimTrack* current = SlotTrack(c, c.slot);
    const AnimTrack* from = SlotTrack(c, c.blendFromSlot);
    AppendName(out, current ? current->name : nullptr);
    AppendName(out, from ? from->name : nullptr);
    AppendI32(out, current ? current->state : 0);
    AppendI32(out, from ? from->state : 0);
}

// Reads the 72 bytes that playback needs, skips the 136 that follow, then checks the values. False
// rejects the whole frame.
bool ReadCharacterState(ByteSource& in, CharacterState& s) {
    uint16_t* shorts[] = {&s.type, &s.aiState, &s.id, &s.blendMs, &s.blendFromSlot, &s.blendFromMs, &s.slot, &s.slotMs};
    for (uint16_t* v : shorts)
        if (!ReadU16(in, *v)) return false;
    float* floats[] = {&s.yaw, &s.pitchTilt, &s.rollTilt, &s.lean, &s.headTurn, &s.health};
    if (!in.U32(s.taskFlags) || !ReadVec3(in, s.position)) return false;
    for (float* f : floats)
        if (!in.F32(*f)) return false;
    if (!in.U32(s.variantBits) || !in.F32(s.scale) || !in.F32(s.spawnScale) || !in.U32(s.stateBits)) return false;
    if (!in.Skip(2 * 64 + 8)) return false;
    for (float* f : floats)
        if (!std::isfinite(*f)) return false;
    // The type must be 1 or more and below both type counts; the AI state may go no higher than
    // kAiBaffle2; both animation slots must lie below kAnimationSlots.
    return s.type > 0 && s.type < CharacterTypeCount && s.type < kCharacterTypeSlots && s.aiState <= kAiBaffle2 &&
           s.slot < kAnimationSlots && s.blendFromSlot < kAnimationSlots && FiniteVec3(s.position) &&
           std::isfinite(s.scale) && std::isfinite(s.spawnScale);
}

// ---- recording --------------------------------------------------------------------------------

void FailRecording() {
    // Path and size are taken first, because StopRecordingOnly zeroes position, and the file must
    // be closed before it is reopened to be cut.
    const std::string recPath = SavePath(".rec");
    Message("Recording stopped: can't write %s", recPath.c_str());
    const int64_t whole = Recorder.position;
    StopRecordingOnly();
    // A frame written in part is cut away, so the file still plays up to the last whole one.
    if (std::FILE* file = platform::OpenFile(recPath, "r+b")) {
        platform::TruncateOpenFile(file, whole);
        std::fclose(file);
    }
}

// Writes and flushes the pending frame as one piece. Position advances only on success, and
// pending is emptied in either case. An empty frame counts as written.
bool FlushPending() {
    std::vector<uint8_t>& bytes = Recorder.pending;
    const bool ok = bytes.empty() ||
                    (std::fwrite(bytes.data(), 1, bytes.size(), Recorder.file) == bytes.size() &&
                     std::fflush(Recorder.file) == 0);
    if (ok) Recorder.position += static_cast<int64_t>(bytes.size());
    bytes.clear();
    return ok;
}

// A 16-bit count, then each recorded character as its index and its 208-byte state. Characters
// whose aiState is 0 are skipped, as are those farther from the camera than view times 512.
void RecordCharacters(std::vector<uint8_t>& out, int32_t& written) {
    const size_t countAt = out.size();
    // A place for the count, patched once the loop knows how many characters were written.
    AppendU16(out, 0);
    const float range = static_cast<float>(RenderVars.view) * 512.0f;
    written = 0;
    for (int32_t k = 0; k < CharacterCount && k < kMaxCharacters; ++k) {
        const Character& c = Characters[k];
        if (c.aiState == 0) continue;
        const Vec3 d = {c.position.x - Camera.position.x, c.position.y - Camera.position.y,
                        c.position.z - Camera.position.z};
        if (std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) > range) continue;
        AppendU16(out, static_cast<uint32_t>(k));
        WriteCharacterState(out, c);
        ++written;
    }
    // The count goes in low byte first, the same order as AppendU16.
    out[countAt] = uint8_t(written);
    out[countAt + 1] = uint8_t(written >> 8);
}

// Holds the physics lock so the bodies cannot change while they are copied. Each body's two states
// go out as raw bytes, followed by its flags and its current and other slot numbers.
void RecordBodies(std::vector<uint8_t>& out) {
    std::lock_guard<std::mutex> lock(PhysicsWorldLock());
    const int32_t count = std::clamp(PhysicsWorldInstance.bodyCount, 0, int32_t(kMaxBodies));
    AppendU16(out, static_cast<uint32_t>(count));
    for (int32_t b = 0; b < count; ++b) {
        const PhysicsBody& body = PhysicsWorldInstance.bodies[b];
        AppendBytes(out, body.states, sizeof body.states);
        AppendU32(out, body.flags);
        AppendI32(out, body.currentSlot);
        AppendI32(out, body.otherSlot);
    }
}

// A 16-bit count, then each record in its byte form.
template <size_t Bytes, typename Record, typename Writer>
void AppendRecords(std::vector<uint8_t>& out, const Record* records, int32_t count, Writer write) {
    // The writer fills a fixed Bytes-sized buffer per record; ReadFrameEventsAndObjects reads the
    // same sizes back.
    AppendU16(out, static_cast<uint32_t>(count));
    for (int32_t k = 0; k < count; ++k) {
        uint8_t bytes[Bytes];
        write(records[k], bytes);
        AppendBytes(out, bytes, Bytes);
    }
}

void RecordEventsAndObjects(std::vector<uint8_t>& out) {
    AppendRecords<kGameEventBytes>(out, RecordEvents.events, std::clamp(RecordEvents.count, 0, int32_t(kGameEventLimit)),
                                   WriteGameEvent);
    // Emptied after writing, so each frame carries only the events raised since the frame before
    // it.
    RecordEvents.count = 0;
    AppendRecords<kGfxObjectBytes>(out, ServerGfxObjects.objects,
                                   std::clamp(ServerGfxObjects.count, 0, int32_t(kMaxServerGfxObjects)), WriteGfxObject);
}

// ---- playback ---------------------------------------------------------------------------------

enum class FrameRead { kRead, kEnd, kBroken };

// Reads a frame's characters into the slot pairs. Any slot the frame does not name is emptied, so
// a character that has left range vanishes instead of freezing in place.
bool ReadFrameCharacters(ByteSource& in) {
    uint16_t n = 0;
    if (!ReadU16(in, n) || n > kMaxCharacters) return false;
    bool present[kRecordCharacterSlots] = {};
    for (uint16_t k = 0; k < n; ++k) {
        uint16_t index = 0;
        CharacterState state;
        if (!ReadU16(in, index) || index >= kMaxCharacters || !ReadCharacterState(in, state)) return false;
        Recorder.previousSlots[index] = Recorder.nextSlots[index];
        Recorder.nextSlots[index] = state;
        // A character seen for the first time blends from its own state, not from an empty slot.
        if (Recorder.previousSlots[index].type == kEmptySlot) Recorder.previousSlots[index] = state;
        present[index] = true;
        // CharacterCount only grows, so that ApplyCharacters visits every index the file has
        // named.
        CharacterCount = std::max<int32_t>(CharacterCount, index + 1);
    }
    for (int k = 0; k < kRecordCharacterSlots; ++k)
        if (!present[k]) Recorder.previousSlots[k] = Recorder.nextSlots[k] = CharacterState{};
    return true;
}

// The file may not hold more bodies than the world now has. Each body's floats must be finite, and
// its slot pair must be 0 and 1 in either order; one bad body fails the frame.
bool ReadFrameBodies(ByteSource& in) {
    uint16_t b = 0;
    if (!ReadU16(in, b)) return false;
    std::lock_guard<std::mutex> lock(PhysicsWorldLock());
    if (b > PhysicsWorldInstance.bodyCount) return false;
    for (uint16_t k = 0; k < b; ++k) {
        BodyState states[2];
        uint32_t flags = 0;
        int32_t current = 0, other = 0;
        if (!in.Take(states, sizeof states) || !in.U32(flags) || !in.I32(current) || !in.I32(other)) return false;
        const float* floats = &states[0].position.x;
        constexpr size_t kFloats = sizeof(BodyState) * 2 / sizeof(float);
        for (size_t f = 0; f < kFloats; ++f)
            if (!std::isfinite(floats[f])) return false;
        if ((current != 0 && current != 1) || other != 1 - current) return false;
        PhysicsBody& body = PhysicsWorldInstance.bodies[k];
        std::memcpy(body.states, states, sizeof states);
        body.flags = flags;
        body.currentSlot = current;
        body.otherSlot = other;
    }
    return true;
}

// Stores the frame's events in RecordEvents and its objects in Recorder. The objects are checked
// by ReadClientGfxObject before they are kept.
bool ReadFrameEventsAndObjects(ByteSource& in) {
    uint16_t e = 0, m = 0;
    if (!ReadU16(in, e) || e > kGameEventLimit) return false;
    for (uint16_t k = 0; k < e; ++k) {
        uint8_t record[kGameEventBytes];
        if (!in.Take(record, sizeof record)) return false;
        RecordEvents.events[k] = ReadGameEvent(record);
    }
    RecordEvents.count = e;
    if (!ReadU16(in, m) || m > kMaxServerGfxObjects) return false;
    for (uint16_t k = 0; k < m; ++k) {
        // The record's start is taken before Skip moves the cursor past it.
        const uint8_t* record = in.data + in.position;
        if (!in.Skip(kGfxObjectBytes) || !ReadClientGfxObject(record, kGfxObjectBytes, Recorder.objects[k]))
            return false;
    }
    Recorder.objectCount = m;
    return true;
}

// Moves next into previous and reads the new next frame, then hands over to the scripts and reads
// the rest.
FrameRead ReadNextFrame() {
    ByteSource& in = Recorder.cursor;
    if (in.Remaining() == 0) return FrameRead::kEnd;
    FrameBlock block;
    if (!ReadFrameBlock(in, block)) return FrameRead::kBroken;
    Recorder.previous = Recorder.next;
    Recorder.next = block;
    // Runs between the frame block and the characters, because the script's ReadStreamData calls
    // take the floats that follow the block. It must read as many as "streamrecord" wrote, or
    // every later section is read from the wrong place.
    RunNamed("streamplay");
    if (RecordState.playback == 0) return FrameRead::kEnd;  // the scripts stopped it
    if (!ReadFrameCharacters(in) || !ReadFrameBodies(in) || !ReadFrameEventsAndObjects(in)) return FrameRead::kBroken;
    return FrameRead::kRead;
}

float Mix(float a, float b, float t) { return a * (1.0f - t) + b * t; }
Vec3 Mix(const Vec3& a, const Vec3& b, float t) { return {Mix(a.x, b.x, t), Mix(a.y, b.y, t), Mix(a.z, b.z, t)}; }
// Blends by the difference that anglediff gives for b against a, instead of by b - a.
float MixAngle(float a, float b, float t) { return a + anglediff(b, a) * t; }

// In full playback, health, keys, carried body and throw charge come from the previous frame and
// ammo from the next; the position, velocity and angles are blended by t. In both modes the camera
// follows the player, and ServerPlayers[0] gets a copy of it.
void ApplyPlayer(float t, bool full) {
    const FrameBlock& p = Recorder.previous;
    const FrameBlock& n = Recorder.next;
    Player& own = ClientPlayers[0];
    if (full) {
        // Letting go of a carried body is the throw; taking one up is not.
        if (own.carriedBody != 0 && own.carriedBody != p.carriedBody) RunPlaybackPlayerHook(own);
        own.health = p.health;
        own.maxHealth = p.maxHealth;
        own.keys = p.keys;
        own.carriedBody = p.carriedBody;
        own.throwCharge = p.throwCharge;
        std::memcpy(own.ammo, n.ammo, sizeof own.ammo);
    }
    const Vec3 position = Mix(p.position, n.position, t);
    const Vec3 velocity = Mix(p.velocity, n.velocity, t);
    own.position[0] = position.x, own.position[1] = position.y, own.position[2] = position.z;
    own.velocity[0] = velocity.x, own.velocity[1] = velocity.y, own.velocity[2] = velocity.z;
    own.yaw = MixAngle(p.yaw, n.yaw, t);
    own.pitch = MixAngle(p.pitch, n.pitch, t);
    Camera.viewYaw = own.yaw;
    Camera.viewPitch = own.pitch;
    ServerPlayers[0] = own;
}

// Rebuilds each character up to CharacterCount from its slot pair. Discrete fields come from the
// next state, while position and angles are blended by t. A character missing from either frame is
// left with aiState 0.
void ApplyCharacters(float t, int32_t ms) {
    const int32_t count = std::min<int32_t>(CharacterCount, kMaxCharacters);
    for (int32_t k = 0; k < count; ++k) {
        Character& c = Characters[k];
        c.aiState = 0;
        c.type = 1;
        const CharacterState& p = Recorder.previousSlots[k];
        const CharacterState& n = Recorder.nextSlots[k];
        if (p.type == kEmptySlot || n.type == kEmptySlot) continue;
        const int32_t oldSlot = c.slot;
        c.type = n.type;
        c.aiState = n.aiState;
        c.id = n.id;
        c.blendMs = n.blendMs;
        c.blendFromSlot = n.blendFromSlot;
        c.blendFromMs = n.blendFromMs;
        c.slot = n.slot;
        c.slotMs = n.slotMs;
        c.taskFlags = n.taskFlags;
        c.health = n.health;
        c.variantBits = n.variantBits;
        c.scale = n.scale;
        c.spawnScale = n.spawnScale;
        c.stateBits = n.stateBits;
        c.position = Mix(p.position, n.position, t);
        c.yaw = MixAngle(p.yaw, n.yaw, t);
        c.pitchTilt = MixAngle(p.pitchTilt, n.pitchTilt, t);
        c.rollTilt = MixAngle(p.rollTilt, n.rollTilt, t);
        c.lean = MixAngle(p.lean, n.lean, t);
        c.headTurn = MixAngle(p.headTurn, n.headTurn, t);
        c.typeRecord = &CharacterTypes[c.type];
        // Lets the light sampling and the animation advance see which character is being played
        // back; the whole record is cleared after the loop.
        PlaybackSubject.playbackCharacter = &c;
        PlaybackSubject.playbackCharacterType = c.typeRecord;
        SetEngineFloat(EngineVarIndexes.index, static_cast<float>(ms));
        SampleCharacterLight(c);
        AdvancePlaybackAnimation(c, ms);
        if (c.slot != oldSlot) CharacterAlertHook(c);
    }
    PlaybackSubject = PlaybackSubjectRecord{};
}

// Puts the frame's objects into both lists and advances them with FrameTime.ms set to the time
// since the previous frame, then puts the real frame time back. The server list then takes the
// advanced client list.
void ApplyObjects(int32_t ms) {
    ServerGfxObjects.count = ClientGfxObjects.count = Recorder.objectCount;
    std::copy_n(Recorder.objects, Recorder.objectCount, ServerGfxObjects.objects);
    std::copy_n(Recorder.objects, Recorder.objectCount, ClientGfxObjects.objects);
    const int32_t frameMs = FrameTime.ms;
    FrameTime.ms = ms;
    UpdateClientGfxObjects();
    FrameTime.ms = frameMs;
    ServerGfxObjects = ClientGfxObjects;
}

// Runs "streamendplay" before stopping. A playback started in mode 0 (RecordState.playback 1) that
// ended normally starts again from the beginning.
void EndPlayback(bool broken) {
    const int32_t mode = RecordState.playback;
    RunNamed("streamendplay");
    StopPlaybackOnly();
    if (broken) {
        // A damaged file would fail again at every restart: report it and stay stopped.
        Message("Record file damaged: %s", SavePath(".rec").c_str());
        return;
    }
    if (mode == 1) StartPlayback(SaveName, 0);
}

} // namespace

void StartRecording(const char* name) {
    StopPlaybackOnly();
    StopRecordingOnly();
    if (!TakeSaveName(name)) return;
    const std::string recPath = SavePath(".rec");
    platform::MakeFolder("data\\save");
    std::FILE* file = platform::OpenFile(recPath, "wb");
    if (!file) {
        Message("Can't open record file: %s", recPath.c_str());
        return;
    }
    SetStringVar1(SavePath(".dat"));
    SaveGame(ScriptStringVars.values[1]);
    SetStringVar1(SavePath(".cfg"));
    RunNamed("savegamevars");
    // The map name padded with zeros to kRecordHeadBytes; StartPlayback looks for its terminator
    // there.
    char head[kRecordHeadBytes] = {};
    std::snprintf(head, sizeof head, "%s", CurrentMapName);
    Recorder.file = file;
    Recorder.pending.assign(head, head + sizeof head);
    Recorder.position = 0;
    RecordState.recording = 1;
    RecordState.playback = 0;
    RecordEvents.count = 0;
    // The head is the first flush, so position ends at kRecordHeadBytes; on failure FailRecording
    // cuts the file back to 0 bytes.
    if (!FlushPending()) FailRecording();
}

// Builds the whole frame in pending and writes it in one FlushPending, so a failed write cuts back
// only that frame.
void RecordFrame() {
    if (!RecordState.recording || !Recorder.file) return;
    std::vector<uint8_t>& out = Recorder.pending;
    WriteFrameBlock(out, ClientPlayers[0], FrameTime.clockSeconds);
    RunNamed("streamrecord");
    // The script may stop the recording, which empties pending.
    if (!RecordState.recording) return;
    int32_t characters = 0;
    RecordCharacters(out, characters);
    RecordBodies(out);
    RecordEventsAndObjects(out);
    if (!FlushPending()) {
        FailRecording();
        return;
    }
    // Size in kilobytes by a shift: 5000 bytes show as 4K.
    std::snprintf(RecordStatusText, sizeof RecordStatusText, "Recording: %dK  RChCount:%d",
                  static_cast<int32_t>(Recorder.position >> 10), characters);
}

int64_t RecordPosition() { return RecordState.recording ? Recorder.position : 0; }

// Cuts the file back to the position a loaded game reports, clamped between the head and the
// current size so the map name survives. The frame being built is dropped.
void TruncateRecordFile() {
    if (!RecordState.recording || !Recorder.file) return;
    const int64_t at = std::clamp<int64_t>(LoadedRecordPosition, kRecordHeadBytes, Recorder.position);
    Recorder.pending.clear();
    if (!platform::TruncateOpenFile(Recorder.file, at)) {
        FailRecording();
        return;
    }
    Recorder.position = at;
}

// Mode 0 replays everything and loops; mode 1 replays only the player. RecordState.playback holds
// mode + 1.
void StartPlayback(const char* name, int32_t mode) {
    StopRecordingOnly();
    StopPlaybackOnly();
    if (!TakeSaveName(name)) return;
    const std::string recPath = SavePath(".rec");
    std::vector<uint8_t> bytes;
    if (!platform::ReadWholeFile(recPath, bytes)) {
        Message("Can't open record file: %s", recPath.c_str());
        return;
    }
    char map[kRecordHeadBytes];
    if (bytes.size() < kRecordHeadBytes) {
        Message("Record file damaged: %s", recPath.c_str());
        return;
    }
    // A recording stopped before its first frame has nothing to show; played, it would end
    // at once and start again on every frame.
    if (bytes.size() == kRecordHeadBytes) {
        Message("Record file holds no frames: %s", recPath.c_str());
        return;
    }
    std::memcpy(map, bytes.data(), kRecordHeadBytes);
    // The head must hold a terminator and name a known area.
    if (!std::memchr(map, 0, sizeof map) || !IsAreaName(map)) {
        ConsolePrint("Map not found.");
        return;
    }
    // After loading the recording's map, the same play command is queued through preCommand, and
    // only when the load has changed the map; it then starts from the top.
    if (!EqualNoCase(map, CurrentMapName)) {
        // Load the recording's area; the same command runs again once it stands.
        const std::string load = std::string("map ") + map;
        ExecuteCommandLine(load.c_str(), 0);
        if (EqualNoCase(map, CurrentMapName)) {
            const std::string again = std::string(mode == 1 ? "play2 " : "play ") + SaveName;
            SetEngineString(EngineVarIndexes.preCommand, again.c_str());
        }
        return;
    }
    SetStringVar1(SavePath(".dat"));
    // Mode 0 also restores the script variables and runs the level's restore procedure.
    if (!LoadGame(ScriptStringVars.values[1], mode)) return;
    if (mode == 0) {
        ExecuteCfgFile(SavePath(".cfg").c_str());
        ExecuteCommandLine("call level_restore", 0);
    }
    Recorder.playback = std::move(bytes);
    // Frames begin just after the head.
    Recorder.cursor = ByteSource{Recorder.playback.data(), Recorder.playback.size(), kRecordHeadBytes};
    RecordState.recording = 0;
    RecordState.playback = mode + 1;
    RecordEvents.count = 0;
    // Clears the previous frame so that the first call of PlaybackFrame reads a frame and waits
    // for a second one before it blends.
    Recorder.previous = Recorder.next = FrameBlock{};
    std::fill(std::begin(Recorder.previousSlots), std::end(Recorder.previousSlots), CharacterState{});
    std::fill(std::begin(Recorder.nextSlots), std::end(Recorder.nextSlots), CharacterState{});
    Recorder.objectCount = 0;
    RunNamed("streambeginplay");
}

// Reads frames while the next stamp lies behind the clock and applies each step, so a slow frame
// catches up on every recorded frame and its events. With stamps 10.0 and 10.1 and a clock of
// 10.05, t is 0.5 and ms is 50.
void PlaybackFrame() {
    if (RecordState.playback == 0) return;
    const float clock = FrameTime.clockSeconds;
    const bool full = RecordState.playback == 1;
    do {
        bool read = false;
        if (Recorder.next.time < clock) {
            const FrameRead result = ReadNextFrame();
            if (result != FrameRead::kRead) {
                EndPlayback(result == FrameRead::kBroken);
                return;
            }
            read = true;
        }
        if (Recorder.previous.time != -1.0f) {
            const float since = clock - Recorder.previous.time;
            const float span = Recorder.next.time - Recorder.previous.time;
            // Equal stamps (or a clock past the next one) take the next frame whole.
            const float t = span > 0.0f ? std::clamp(since / span, 0.0f, 1.0f) : 1.0f;
            // ms counts from the previous frame's stamp, not from the last call, and is never
            // below 0.
            const int32_t ms = std::max(0, TruncToInt(since * 1000.0f));
            if (full) {
                // Only the events read for this step: a step that read no frame replays none.
                if (read)
                    for (int32_t k = 0; k < RecordEvents.count && k < kGameEventLimit; ++k)
                        ApplyGameEvent(RecordEvents.events[k]);
                RecordEvents.count = 0;
            }
            ApplyPlayer(t, full);
            if (full) {
                ApplyCharacters(t, ms);
                ApplyObjects(ms);
            }
        }
        // An applied event or hook may have ended the playback.
        if (RecordState.playback == 0) return;
    } while (Recorder.next.time < clock);
}

void StopRecordAndPlayback() {
    StopRecordingOnly();
    StopPlaybackOnly();
}

// The floats come from the file at the cursor, straight after the current frame block. Values past
// the end of the file read as 0, and nothing happens unless a playback runs.
void ReadStreamData(float* values, int32_t count) {
    if (!values || count <= 0 || RecordState.playback == 0) return;
    count = std::min(count, kStreamFloats);
    for (int32_t k = 0; k < count; ++k)
        if (!Recorder.cursor.F32(values[k])) values[k] = 0.0f;  // past the end of the file
}

// Appends to the frame being built; nothing happens unless recording.
void WriteStreamData(const float* values, int32_t count) {
    if (!values || count <= 0 || !RecordState.recording) return;
    count = std::min(count, kStreamFloats);
    for (int32_t k = 0; k < count; ++k) AppendF32(Recorder.pending, values[k]);
}

// Advances the slot's time by ms. With a track length of 1000, 950 + 100 wraps to 50, but when
// blendFromSlot is a death slot it holds at 999. Once blendMs passes 256 the blend source becomes
// the current slot.
void AdvancePlaybackAnimation(Character& c, int32_t ms) {
    const AnimTrack* current = SlotTrack(c, c.slot);
    c.slotMs += ms;
    if (current && current->lengthMs > 0 && c.slotMs >= current->lengthMs)
        c.slotMs = IsDeathSlot(c.blendFromSlot) ? current->lengthMs - 1 : c.slotMs % current->lengthMs;
    c.blendMs += ms;
    if (c.blendMs > 256) c.blendFromSlot = c.slot;
    // A blend source in the jump or attack slot keeps its time; any other advances and wraps on
    // its track's length, or goes to 0 when it has no track.
    if (c.blendFromSlot != kSlotJump && c.blendFromSlot != kSlotAttack) {
        const AnimTrack* from = SlotTrack(c, c.blendFromSlot);
        c.blendFromMs += ms;
        c.blendFromMs = from && from->lengthMs > 0 ? c.blendFromMs % from->lengthMs : 0;
    }
}
