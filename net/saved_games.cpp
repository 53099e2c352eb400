#include "net/saved_games.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "core/core.h"
#include "net/players.h"
#include "net/recording.h"
#include "platform/platform.h"
#include "script/script.h"
#include "sim/sim.h"
#include "world/world.h"

int32_t LoadedRecordPosition = 0;

namespace {

constexpr size_t kBodyStateBytes = 156;
constexpr size_t kGroupBytes = 100;
constexpr size_t kGfxModelWord = 96;  // the model word of an effect object's byte form
static_assert(sizeof(BodyState) == kBodyStateBytes);
static_assert(sizeof(Emitter) == 780);

void Report(const char* format, const char* path) {
    char text[256];
    std::snprintf(text, sizeof text, format, path);
    AddGreyMessage(text);
    printloge(text);
}

bool FiniteAll(const float* values, size_t count) {
    for (size_t k = 0; k < count; ++k)
        if (!std::isfinite(values[k])) return false;
    return true;
}

int32_t BodyCount() {
    const int32_t n = PhysicsWorldInstance.bodyCount;
    return n < 0 ? 0 : n < kMaxBodies ? n : kMaxBodies;
}

// ---- writing ----------------------------------------------------------------------------------

void WriteItems(std::vector<uint8_t>& out) {
    for (int32_t k = 0; k < MapItemList.count && k < kMaxMapItems; ++k) {
        const MapItemEntry& e = MapItemList.entries[k];
        MapItemSlotView view{};
        uint16_t active = 0, after = 0, marker = 0;
        if (FindMapItemSlot(e.column, e.row, e.slot, view)) {
            active = view.active;
            after = view.afterActive;
            marker = view.marker ? *view.marker : 0;
        }
        // The 4 bytes from the active value on, then the 4 from the taken marker on.
        AppendU32(out, active | uint32_t(after) << 16);
        AppendU32(out, marker | uint32_t(active) << 16);
    }
}

void WriteGfxList(std::vector<uint8_t>& out, const GfxObject* objects, int32_t count) {
    AppendI32(out, count);
    for (int32_t k = 0; k < count; ++k) {
        uint8_t record[kGfxObjectBytes];
        WriteGfxObject(objects[k], record);
        // A model lives only in this process; the mark tells the load to drop the object.
        if (objects[k].model) record[kGfxModelWord] = 1;
        AppendBytes(out, record, sizeof record);
    }
}

void WriteGroup(std::vector<uint8_t>& out, const SectorGroup& group) {
    AppendU32(out, group.flags);
    for (float f : group.matrix.m) AppendF32(out, f);
    for (float f : {group.position.x, group.position.y, group.position.z}) AppendF32(out, f);
    for (float f : group.previousMatrix.m) AppendF32(out, f);
    for (float f : {group.basePosition.x, group.basePosition.y, group.basePosition.z}) AppendF32(out, f);
}

void WriteSectors(std::vector<uint8_t>& out, int32_t sectors) {
    for (int32_t s = 0; s < sectors; ++s) {
        const Sector& sector = Sectors[s];
        const int32_t emitters = sector.emitters ? sector.emitterCount : 0;
        AppendI32(out, sector.lockWord);
        AppendI32(out, sector.groupCount);
        AppendI32(out, emitters);
        AppendBytes(out, sector.emitters, sizeof(Emitter) * size_t(emitters));
        for (int32_t g = 0; g <= sector.groupCount && g < kSectorGroupSlots; ++g) WriteGroup(out, sector.groups[g]);
    }
}

void WriteBodies(std::vector<uint8_t>& out) {
    std::lock_guard<std::mutex> lock(PhysicsWorldLock());
    for (int32_t b = 0; b < BodyCount(); ++b) {
        const PhysicsBody& body = PhysicsWorldInstance.bodies[b];
        AppendBytes(out, body.states, sizeof body.states);
        AppendU32(out, body.flags);
        AppendI32(out, body.currentSlot);
        AppendI32(out, body.otherSlot);
    }
}

// ---- reading: every block checked first, applied on the second pass ----------------------------

struct LoadPass {
    ByteSource in;
    bool apply;
    int32_t mode;
};

bool ReadPlayer(ByteSource& in, Player& player) {
    if (!in.Take(&player, sizeof player)) return false;
    const float* floats[] = {player.velocity, player.position, &player.yaw, &player.pitch, player.viewDirection};
    const size_t counts[] = {3, 3, 1, 1, 3};
    for (int k = 0; k < 5; ++k)
        if (!FiniteAll(floats[k], counts[k])) return false;
    player.name[sizeof player.name - 1] = '\0';
    BoundAvatarAnimation(player);
    return CarriedBodyFits(player.carriedBody);
}

bool ReadHead(LoadPass& p) {
    Player server, client;
    float yaw = 0, pitch = 0;
    int32_t frameCounter = 0, clockMs = 0, recordPosition = 0;
    if (!ReadPlayer(p.in, server) || !ReadPlayer(p.in, client)) return false;
    if (!p.in.F32(yaw) || !p.in.F32(pitch) || !p.in.I32(frameCounter) || !p.in.I32(clockMs) ||
        !p.in.I32(recordPosition))
        return false;
    if (!std::isfinite(yaw) || !std::isfinite(pitch) || recordPosition < 0) return false;
    // Both counters go on from the saved value; a negative frame counter would hold the
    // world steps back for ever.
    if (frameCounter < 0 || frameCounter > kSavedCounterLimit || clockMs < 0 || clockMs > kSavedCounterLimit)
        return false;
    if (!p.apply) return true;
    Camera.playerViewOrigin = {client.position[0], client.position[1], client.position[2]};
    Camera.viewYaw = yaw;
    Camera.viewPitch = pitch;
    FrameTime.frameCounter = frameCounter;
    FrameTime.clockMs = clockMs;
    FrameTime.clockSeconds = static_cast<float>(clockMs) * 0.001f;
    SetEngineFloat(EngineVarIndexes.time, FrameTime.clockSeconds);
    LoadedRecordPosition = recordPosition;
    if (p.mode == 1) return true;
    ClientPlayers[0] = client;
    ServerPlayers[0] = server;
    return true;
}

bool ReadCharacterBlock(LoadPass& p) {
    int32_t n = 0;
    const size_t start = p.in.position;
    if (!p.in.I32(n) || n < 0 || n > kMaxCharacters) return false;
    if (!p.in.Skip(size_t(n) * kCharacterBytes)) return false;
    if (!p.apply) return true;
    ReleaseCharacterModels();
    return ReadCharacters(p.in.data + start, p.in.position - start) == p.in.position - start;
}

bool ReadItems(LoadPass& p) {
    for (int32_t k = 0; k < MapItemList.count && k < kMaxMapItems; ++k) {
        uint32_t activeWord = 0, markerWord = 0;
        if (!p.in.U32(activeWord) || !p.in.U32(markerWord)) return false;
        const uint32_t marker = markerWord & 0xFFFF;
        if (marker > 255) return false;
        const MapItemEntry& e = MapItemList.entries[k];
        // A script may have switched the item on or off (its active value): that comes back
        // with the taken marker.
        if (p.apply)
            RestoreMapItemSlot(e.column, e.row, e.slot, static_cast<uint16_t>(activeWord & 0xFFFF),
                               static_cast<uint16_t>(activeWord >> 16), static_cast<uint16_t>(marker));
    }
    return true;
}

// A list of effect-object records; those that carried a model are dropped on the way in.
bool ReadGfxList(LoadPass& p, GfxObject* objects, int32_t& count, int32_t capacity, bool dropModels) {
    int32_t n = 0;
    if (!p.in.I32(n) || n < 0 || n > capacity) return false;
    int32_t kept = 0;
    for (int32_t k = 0; k < n; ++k) {
        const uint8_t* record = p.in.data + p.in.position;
        if (!p.in.Skip(kGfxObjectBytes)) return false;
        GfxObject object;
        if (!ReadGfxObject(record, kGfxObjectBytes, object) || object.body > BodyCount()) return false;
        if (dropModels && record[kGfxModelWord] != 0) continue;
        object.runningTime = dropModels ? 0 : object.runningTime;
        if (p.apply) objects[kept] = object;
        ++kept;
    }
    if (p.apply) count = kept;
    return true;
}

bool ReadGfxLists(LoadPass& p) {
    if (!ReadGfxList(p, ServerGfxObjects.objects, ServerGfxObjects.count, kMaxServerGfxObjects, false)) return false;
    if (p.apply) ClientGfxObjects = ServerGfxObjects;
    return ReadGfxList(p, GfxObjects.objects, GfxObjects.count, kMaxGfxObjects, true);
}

bool ReadGroup(LoadPass& p, SectorGroup* group) {
    uint32_t flags = 0;
    float values[24];
    if (!p.in.U32(flags)) return false;
    for (float& v : values)
        if (!p.in.F32(v)) return false;
    if (!FiniteAll(values, 24)) return false;
    if (!p.apply || !group) return true;
    group->flags = flags;
    std::memcpy(group->matrix.m, values, sizeof group->matrix.m);
    group->position = {values[9], values[10], values[11]};
    return true;
}

bool ReadEmitter(LoadPass& p, Emitter* target) {
    Emitter e;
    if (!p.in.Take(&e, sizeof e)) return false;
    const float* floats[] = {e.currentRotation.m, &e.currentPosition.x, &e.currentPause, &e.onTimer};
    const size_t counts[] = {9, 3, 1, 1};
    for (int k = 0; k < 4; ++k)
        if (!FiniteAll(floats[k], counts[k])) return false;
    if (!p.apply || !target) return true;
    // Only the run-time state comes from the file: names, texts and the indexes resolved from
    // them stay those of the loaded area.
    target->currentRotation = e.currentRotation;
    target->currentPosition = e.currentPosition;
    target->flags = e.flags;
    target->currentPause = e.currentPause;
    target->onTimer = e.onTimer;
    return true;
}

bool ReadSectors(LoadPass& p, int32_t sectors) {
    for (int32_t s = 0; s < sectors; ++s) {
        Sector& sector = Sectors[s];
        int32_t lock = 0, groups = 0, emitters = 0;
        if (!p.in.I32(lock) || !p.in.I32(groups) || !p.in.I32(emitters)) return false;
        const int32_t capacity = sector.emitters ? sector.emitterCount : 0;
        if (groups < 0 || groups != sector.groupCount || groups >= kSectorGroupSlots) return false;
        if (emitters < 0 || emitters > capacity) return false;
        if (p.apply) sector.lockWord = lock;
        for (int32_t e = 0; e < emitters; ++e)
            if (!ReadEmitter(p, &sector.emitters[e])) return false;
        for (int32_t g = 0; g <= groups; ++g)
            if (!ReadGroup(p, &sector.groups[g])) return false;
    }
    return true;
}

bool ReadBodies(LoadPass& p) {
    std::unique_lock<std::mutex> lock(PhysicsWorldLock(), std::defer_lock);
    if (p.apply) lock.lock();
    for (int32_t b = 0; b < BodyCount(); ++b) {
        BodyState states[2];
        uint32_t flags = 0;
        int32_t current = 0, other = 0;
        if (!p.in.Take(states, sizeof states) || !p.in.U32(flags) || !p.in.I32(current) || !p.in.I32(other))
            return false;
        if (!FiniteAll(&states[0].position.x, 2 * kBodyStateBytes / sizeof(float))) return false;
        if ((current != 0 && current != 1) || other != 1 - current) return false;
        if (!p.apply) continue;
        PhysicsBody& body = PhysicsWorldInstance.bodies[b];
        std::memcpy(body.states, states, sizeof states);
        body.flags = flags;
        body.currentSlot = current;
        body.otherSlot = other;
        body.resolvedWithCount = 0;
    }
    return true;
}

bool ReadSave(LoadPass& p) {
    if (!ReadHead(p)) return false;
    if (p.mode == 1) return true;
    if (!ReadCharacterBlock(p)) return false;
    int32_t sectors = 0, actions = 0;
    if (!p.in.I32(sectors) || !p.in.I32(actions)) return false;
    if (sectors < 0 || sectors > SectorCount || sectors > kMaxSectors) return false;
    if (actions < 0 || actions > Actions.count || actions > kActionCapacity) return false;
    return ReadItems(p) && ReadGfxLists(p) && ReadScriptFlagBlocks(p.in, p.apply) && ReadSectors(p, sectors) &&
           ReadActionBlocks(p.in, actions, p.apply) && ReadBodies(p) && ReadAreaVarBlock(p.in, p.apply) &&
           p.in.Remaining() == 0;
}

// The main list is emptied in both modes and comes back from the file without the objects
// that carried a model; mode 0 also overwrites the server list. The models of the objects
// alive now are freed first: nothing else holds them.
void ReleaseLiveGfxObjects(int32_t mode) {
    if (mode == 1) {
        for (int32_t k = 0; k < GfxObjects.count; ++k) ReleaseGfxObjectModel(GfxObjects.objects[k]);
    } else {
        ReleaseGfxObjectModels();
    }
    GfxObjects.count = 0;
}

// A program killed while saving leaves its "<name>.dat.tmp" beside the intact save. Those of
// the save's folder go after the next save; one written in the last minute may be another
// program's save in progress and stays.
void RemoveStaleSaveTemporaries(const char* path) {
    constexpr int kStaleSeconds = 60;
    const std::string name(path);
    const size_t slash = name.find_last_of("\\/");
    platform::RemoveStaleFiles(slash == std::string::npos ? "." : name.substr(0, slash), ".dat.tmp", kStaleSeconds);
}

} // namespace

bool SaveGame(const char* path) {
    if (!path || !path[0]) return false;
    std::vector<uint8_t> out;
    AppendBytes(out, &ServerPlayers[0], sizeof(Player));
    AppendBytes(out, &ClientPlayers[0], sizeof(Player));
    AppendF32(out, Camera.viewYaw);
    AppendF32(out, Camera.viewPitch);
    AppendI32(out, FrameTime.frameCounter);
    AppendI32(out, FrameTime.clockMs);
    AppendI32(out, static_cast<int32_t>(RecordPosition()));
    WriteCharacters(out);
    const int32_t sectors = SectorCount < kMaxSectors ? SectorCount : kMaxSectors;
    const int32_t actions = Actions.count < kActionCapacity ? Actions.count : kActionCapacity;
    AppendI32(out, sectors);
    AppendI32(out, actions);
    WriteItems(out);
    WriteGfxList(out, ServerGfxObjects.objects, ServerGfxObjects.count);
    WriteGfxList(out, GfxObjects.objects, GfxObjects.count);
    WriteScriptFlagBlocks(out);
    WriteSectors(out, sectors);
    WriteActionBlocks(out, actions);
    WriteBodies(out);
    WriteAreaVarBlock(out);

    // Written whole beside the target, flushed and renamed over it: a failed write, a killed
    // program or a power cut keeps the old save.
    if (!platform::ReplaceWholeFile(path, out.data(), out.size())) {
        Report("Can't write saved game: %s", path);
        return false;
    }
    RemoveStaleSaveTemporaries(path);
    return true;
}

bool LoadGame(const char* path, int32_t mode) {
    std::vector<uint8_t> bytes;
    if (!path || !path[0] || !platform::ReadWholeFile(path, bytes)) {
        Report("Can't open saved game: %s", path ? path : "");
        return false;
    }
    LoadPass check{ByteSource{bytes.data(), bytes.size(), 0}, false, mode};
    if (!ReadSave(check)) {
        Report("Saved game does not fit this area: %s", path);
        return false;
    }
    // The entities' models are looked up again on first use: a cached model must not outlive
    // the state it was taken for. Their own cut copies are no part of the file and stay.
    if (mode != 1) ReleaseEntityModels();
    ReleaseLiveGfxObjects(mode);
    LoadPass apply{ByteSource{bytes.data(), bytes.size(), 0}, true, mode};
    ReadSave(apply);
    if (mode == 1) return true;
    RestoreGroupPoses();
    TruncateRecordFile();
    return true;
}
