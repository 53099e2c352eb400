/*
 * Runs one section of an action thread for one frame. ExecActionThread copies the thread's motion
 * block into a Context, resets the per-call SectionPass state and hands each line to RunLine in
 * order. Easing lines turn the call's fraction into the eased one that later motion lines use.
 * Mode lines set pivots, frames and spawn parameters, and gate lines skip the following line when
 * their time has not come. The pass ends at the last line, at a line returning 0, or when a
 * command empties the action tables. The NamedValueArray code at the end backs ActionExports,
 * which "set_ani" lines fill.
 */
#include "script/action_interpreter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "audio/audio.h"
#include "core/core.h"
#include "world/world.h"
#include "net/net.h"
#include "script/action_compiler.h"
#include "script/action_interpreter_local.h"
#include "script/action_threads.h"
#include "script/action_threads_local.h"
#include "script/actions_local.h"
#include "script/engine_vars.h"
#include "script/engine_vars_local.h"
#include "script/expression_eval.h"
#include "script/procedure_runner.h"
#include "script/script_vars.h"
#include "sim/sim.h"

// Set to 1 when "audio_setmusic" starts a track and to 0 by "audio_stopmusic".
int32_t MusicPlaying = 0;
// Written by "direction" lines and kept across calls and threads.
Vec3 GfxSpawnDirection = {0.0f, 0.0f, 0.0f};
// A two-key path built by "gen_camera_path" from the camera to a named path's start, then followed
// by "camera_path" lines. It is shared by all threads.
PathRecord CameraPathRecord{};
// Names gathered by "set_ani" lines, each added once.
NamedValueArray ActionExports{};

namespace {

using namespace vec3;

// π/180, for operands written in degrees.
constexpr float kDegToRad = 0.017453292f;
constexpr float kPi = 3.14159265f;
constexpr uint32_t kGreyHud = 0xFF909090u;

// Opcodes the interpreter runs (the keyword table is the compiler's).
enum : uint32_t {
    kOpWav = 5,
    kOpWaveFirst = 101,
    kOpWaveLast = 105,
    kOpWaveMinMax = 108,
    kOpCase = 180,
    kOpLoop = 182,
    kOpCommand = 190,
    kOpCall = 191,
    kOpSpeed = 210,
    kOpBox = 219,
    kOpDirection = 220,
    kOpSphere = 224,
    kOpOnTime = 304,
    kOpInTime = 305,
    kOpOnTimeLocal = 309,
    kOpFrequency = 1001,
    kOpCreateLight = 1002,
    kOpCreateGfx = 1003,
    kOpCreateVoice = 1005,
    kOpCreateLocalVoice = 1006,
    kOpAudioSetExtData = 1010,
    kOpAudioSetAmbient = 1011,
    kOpAudioSetMusic = 1012,
    kOpAudioStopMusic = 1013,
    kOpAccel = 1110,
    kOpAccelX3 = 1111,
    kOpAccelWave = 1112,
    kOpAccelWave2 = 1113,
    kOpVector = 1114,
    kOpVectorF = 1115,
    kOpVectorR = 1116,
    kOpMove = 1117,
    kOpRotate = 1118,
    kOpRotateAxis = 1119,
    kOpScale = 1120,
    kOpXWave = 1121,
    kOpYWave = 1122,
    kOpZWave = 1123,
    kOpWait = 1124,
    kOpEnumStart = 1128,
    kOpEmitter = 1129,
    kOpSpeed3d = 1131,
    kOpMoveOn = 1133,
    kOpWaveMove = 1134,
    kOpWaveRotate = 1135,
    kOpTransType = 1136,
    kOpLockGroup = 1137,
    kOpUnlockGroup = 1138,
    kOpMoveTo = 1139,
    kOpSetAni = 1140,
    kOpPause = 1202,
    kOpPathTScale = 1203,
    kOpGlobalPath = 1204,
    kOpUncyclePath = 1205,
    kOpPath = 1206,
    kOpCurPath = 1207,
    kOpCameraPath = 1208,
    kOpGenCameraPath = 1209,
    kOpUseExpVars = 1210,
    kOpEnumNames = 1211,
    kOpPlaceToCamera = 1212,
    kOpExportGroup = 1220,
    kOpSetShader = 1221,
    kOpSetBasis = 1222,
    kOpCollisionGfx = 1223,
    kOpLightDirX = 1224,
    kOpLightDirZ = 1226,
};

Vec3 Operands3(const ScriptInstruction& line) { return {line.operand[0], line.operand[1], line.operand[2]}; }

// Seconds to whole ms as the lines count them: truncated, inside the 32-bit range.
int32_t SecondsToMs(float seconds) { return TruncToInt(seconds * 1000.0f); }

// Writes a point into the three float script variables that start at the engine's vector index, so
// scripts can read the current pivot in world space. Nothing is written when that index is unset
// or the three slots would run past the table's end.
void SetVectorBlock(const Vec3& v) {
    const int32_t i = EngineVarIndexes.vector;
    if (i <= 0 || i + 2 >= kScriptFloatVarCapacity) return;
    ScriptFloatVars.values[i] = v.x;
    ScriptFloatVars.values[i + 1] = v.y;
    ScriptFloatVars.values[i + 2] = v.z;
}

// The state one call builds up as its lines run in order.
struct SectionPass {
    // Starts equal to g. The accel lines replace it, so only motion lines placed after an accel
    // line are eased.
    float f;           // eased fraction
    // Negative before the section begins. Motion lines run only when it is 0 or more, and emitter
    // lines only between 0 and 1.
    float g;           // the call's fraction
    float elapsed;     // seconds of the section covered
    Vec3 pivot;
    Mat3 basis;
    bool basisSet;
    bool sphere;
    Vec3 boxHalf;
    float sphereRadius;
    int32_t spawnCount;
    int32_t enumStart;
    // The creation gate's period in ms, 0 for no gate. "ontime" and "ontime_local" clear it.
    int32_t periodMs;
    // Counts the voices and lights made in this call, so each gets its own id.
    int32_t counter;
    float voiceNear, voiceFar;
    const Emitter* emitter;
    int32_t collisionGroup;
    Vec3 lightDirection;
    bool globalPath;
};

// Per-call path state that "path", "uncycle_path" and the spawn lines share.
float PathTimeScale = 1.0f;
// The path slot handed to spawned objects. Path placements clear it, so later spawns in the call
// take no path.
int32_t PathCurrent = 0;

// Everything one call works on: references into the sector, group, action and thread tables, plus
// a copy of the thread's motion block. ExecActionThread writes that copy back at the end.
struct Context {
    Sector& sector;
    SectorGroup& group;
    int32_t groupIndex;
    Action& action;
    int32_t actionIndex;
    ActionThread& thread;
    ThreadMotion motion;
    MotionThread mt;
    SectionPass s;
    int32_t timeMs;  // the thread's time, not mirrored
    int32_t actionNumber;
    const FrameTimeRecord& time;  // the frame being stepped
};

bool Paused(const Context& c) { return (c.thread.flags & kThreadPaused) != 0; }
bool Local(const Context& c) { return (c.thread.flags & kThreadLocalFrame) != 0; }
bool LocalOrPath(const Context& c) { return (c.thread.flags & (kThreadLocalFrame | kThreadPathAngles)) != 0; }
// A negative fraction means the section has not begun yet.
bool Begun(const Context& c) { return c.s.g >= 0.0f; }

// Open when the frame just stepped crossed a multiple of the period. With a 100 ms period, a 250
// ms thread time and a 60 ms frame, (350)/100 = 3 and (290)/100 = 2 differ, so it opens. At 280 ms
// both give 3 and it stays shut. The 64-bit sums keep times near the 32-bit limit from
// overflowing.
bool FrequencyGateOpen(const Context& c) {
    const int32_t p = c.s.periodMs;
    if (p <= 0) return true;
    const int64_t t = c.timeMs;
    return (t + p) / p != (t - c.time.ms + p) / p;
}

// Flags the sector as moved. Rotations, scaling, path placement and vertex edits also set turned.
void MarkMoved(Context& c, bool turned) {
    c.sector.moved = 1;
    if (turned) c.sector.turned = 1;
}

// A direction given in the line: the group's frame (or the basis) when local.
Vec3 LineDirection(const Context& c, const Vec3& v, bool useBasis) {
    // MulT sums the frame's rows weighted by v's components, so (1,0,0) becomes the frame's first
    // row.
    if (!Local(c)) return v;
    return MulT(useBasis && c.s.basisSet ? c.s.basis : c.group.matrix, v);
}

// Only the value matters here; the counter the evaluator fills is dropped.
float EvalLineExpression(ScriptInstruction& line) {
    float value = 0.0f;
    int32_t counter = 0;
    EvalExpression(line, &counter, &value);
    return value;
}

// Sphere (sy <= 0) or box test of the player and the characters in use against the pivot.
bool BodyInsideWait(const Context& c, const ScriptInstruction& line) {
    // The box is padded by 48 units sideways and 100 vertically; the sphere's radius is padded by
    // 48. With sx = 200 and sy = 0, anything closer than 248 to the pivot counts. Only player slot
    // 0 is tested, plus characters whose aiState is not 0.
    const Vec3 centre = Add(c.s.pivot, c.sector.origin);
    const float sx = line.operand[0], sy = line.operand[1], sz = line.operand[2];
    auto inside = [&](const Vec3& p) {
        const Vec3 d = Sub(centre, p);
        if (sy > 0.0f)
            return std::fabs(d.x) < std::fabs(sx / 2 + 48.0f) && std::fabs(d.y) < std::fabs(sy / 2 + 100.0f) &&
                   std::fabs(d.z) < std::fabs(sz / 2 + 48.0f);
        return Dot(d, d) < (sx + 48.0f) * (sx + 48.0f);
    };
    const Player& host = ServerPlayers[0];
    if (inside(Vec3{host.position[0], host.position[1], host.position[2]})) return true;
    const int32_t count = std::clamp(CharacterCount, 0, kMaxCharacters);
    for (int32_t i = 0; i < count; ++i)
        if (Characters[i].aiState != 0 && inside(Characters[i].position)) return true;
    return false;
}

// The group a "set_basis" line names: cache 0 not looked up, -1 no group, -2 not found,
// else 1 + sector × group slots + group. The flag word stays the operands' own.
void RunSetBasis(Context& c, ScriptInstruction& line) {
    // A name held in a variable comes from the thread's text. Because that variable can change, it
    // is looked up on every call and the cache is cleared after each use.
    const bool fromVariable = line.varOperand[0] != 0 && c.action.stringVar != 0;
    const char* name = fromVariable ? c.thread.text : LineText(line);
    if (fromVariable) line.cache = 0;
    // "none" puts the pivot back on the group and drops the basis.
    if (std::strcmp(name, "none") == 0) {
        c.s.pivot = c.group.position;
        c.s.basisSet = false;
        return;
    }
    // An example of the encoding, if kSectorGroupSlots were 64: group 5 of sector 2 caches 1 +
    // 2×64 + 5 = 134 and decodes back to (133/64, 133%64) = (2, 5). Group 0 never counts as found.
    if (line.cache == 0) {
        if (!name[0]) {
            line.cache = -1;
        } else {
            int32_t sector = -1, group = 0;
            FindSectorGroup(c.thread.sectorName, name, sector, group);
            line.cache = sector >= 0 && group > 0 ? 1 + sector * kSectorGroupSlots + group : -2;
        }
    }
    if (line.cache == -1) {
        c.s.basisSet = false;
        return;
    }
    // A fixed name that was not found keeps -2 in the cache, so the message repeats on every call.
    if (line.cache < 0) {
        addmessage("action: unknown sector or group name", kGreyHud);
        if (fromVariable) line.cache = 0;
        return;
    }
    const int32_t sector = (line.cache - 1) / kSectorGroupSlots, group = (line.cache - 1) % kSectorGroupSlots;
    if (fromVariable) line.cache = 0;
    // A cached sector at or past the current sector count is ignored.
    if (sector >= SectorCount) return;
    const SectorGroup& basisGroup = Sectors[sector].groups[group];
    c.s.pivot = basisGroup.position;
    c.s.basis = basisGroup.matrix;
    c.s.basisSet = true;
}

// Caches the group index found in the running sector. A miss is reported, leaves the collision
// group as it was, and is looked up again next call. "none" clears the group.
void RunCollisionGfx(Context& c, ScriptInstruction& line) {
    const char* name = LineText(line);
    if (std::strcmp(name, "none") == 0) {
        c.s.collisionGroup = 0;
        return;
    }
    if (line.cache <= 0) {
        int32_t sector = -1, group = 0;
        FindSectorGroup(c.sector.name, name, sector, group);
        if (sector < 0 || group <= 0) {
            PrintToHud("collision_gfx: unknown group name %s:%s", c.thread.sectorName, name);
            return;
        }
        line.cache = group;
    }
    c.s.collisionGroup = line.cache;
}

// Takes position, frame, spawn box, count, frequency and sound distances from the sector emitter
// the line names. An unknown name drops the emitter and its sound distances and resets the basis
// to identity, but leaves basisSet as it was.
void RunEmitterLine(Context& c, const ScriptInstruction& line) {
    if (c.s.g < 0.0f || c.s.g > 1.0f) return;
    const int32_t index = c.sector.emitters ? FindEmitter(c.sector, LineText(line), 0) : -1;
    if (index < 0 || index >= c.sector.emitterCount) {
        c.s.emitter = nullptr;
        c.s.voiceNear = c.s.voiceFar = 0.0f;
        Mat3SetIdentity(c.s.basis);
        return;
    }
    const Emitter& e = c.sector.emitters[index];
    if (e.flags & 8) {
        // The emitter's rotation carried from the group's base pose to its pose.
        Mat3 relative;
        Mat3MulBATransposed(relative, c.group.baseMatrix, e.rotation);
        Mat3Multiply(relative, c.group.matrix, c.s.basis);
        // The emitter's offset from the group's base position is turned by the current group frame
        // and added to the group's position.
        c.s.pivot = Add(MulT(c.group.matrix, Sub(e.position, c.group.basePosition)), c.group.position);
    } else {
        c.s.pivot = e.position;
        c.s.basis = e.rotation;
    }
    c.s.basisSet = true;
    // Frequency is in spawns per second: 4 gives a 250 ms period, and 0.001 or less gives no gate.
    c.s.periodMs = e.frequency > 0.001f ? TruncToInt(1000.0f / e.frequency) : 0;
    c.s.sphere = false;
    c.s.boxHalf = Scale(MulT(c.s.basis, e.boxSize), 0.5f);
    // The count is truncated, so 2.9 makes 2 objects per opening of the gate.
    c.s.spawnCount = TruncToInt(e.count);
    // A zero collision group on the emitter keeps whatever "collision_gfx" set.
    if (e.collisionGroup != 0) c.s.collisionGroup = static_cast<int32_t>(e.collisionGroup);
    // The spawn velocity points along the basis' second row, scaled by the emitter's speed.
    GfxScriptState.spawnVelocity = Scale(Row(c.s.basis, 1), e.speed);
    SetVectorBlock(Add(c.s.pivot, c.sector.origin));
    c.s.voiceNear = e.nearDistance;
    c.s.voiceFar = e.farDistance;
    c.s.emitter = &e;
}

Vec3 BoxOffset(const Context& c) {
    Vec3 v = {0.0f, 0.0f, 0.0f};
    AddRandomJitter(v, c.s.boxHalf.x, c.s.boxHalf.y, c.s.boxHalf.z);
    return v;
}

// Maps a 0..1 volume to 0..255 by truncation, so 0.5 gives 127. Zero, negative values and values
// above 1 (1.2 gives 306) all give full volume, 255.
int32_t VoiceVolume(float volume) {
    const int32_t v = TruncToInt(volume * 255.0f);
    return v <= 0 || v > 255 ? 255 : v;
}

void RunVoice(Context& c, ScriptInstruction& line) {
    const int32_t volume = VoiceVolume(line.operand[0]);
    const char* text = LineText(line);
    // Otherwise the sample in ResourceLookup.currentWav, as earlier lines left it, is played.
    if (std::strstr(text, ".wav")) GetWav(text, &line.cache);
    Vec3 position = c.s.pivot;
    // A pivot within 1 unit of the origin is used as it stands. Any other pivot is moved into
    // world space and jittered inside the spawn box.
    if (Dot(c.s.pivot, c.s.pivot) > 1.0f) position = Add(Add(c.s.pivot, c.sector.origin), BoxOffset(c));
    // Near and far distances come from the emitter when it sets them; otherwise near is 0 and far
    // is operand 1.
    const float nearDistance = c.s.emitter && c.s.voiceNear != 0.0f ? c.s.voiceNear : 0.0f;
    const float farDistance = c.s.emitter && c.s.voiceFar != 0.0f ? c.s.voiceFar : line.operand[1];
    // Voice ids are 2000 + 10 × action number + the call's counter, so the second voice or light
    // of action 3 gets 2031.
    if (ResourceLookup.currentWav >= 0 && ResourceLookup.currentWav < kResourceSlots && Wavs[ResourceLookup.currentWav].sample.data)
        AddVoice(&Wavs[ResourceLookup.currentWav].sample, position.x, position.y, position.z, volume,
                 2000 + 10 * c.actionNumber + c.s.counter, nearDistance, farDistance, 1, 0);
    ++c.s.counter;
}

// The light takes the direction from the emitter_light_dir lines and the thread's sector. It
// shares the id scheme and the counter with voices.
void RunLight(Context& c, const ScriptInstruction& line) {
    const Vec3 position = Add(Add(c.s.pivot, c.sector.origin), BoxOffset(c));
    const int32_t light = AddProcedureLight(LineText(line), position, 2000 + 10 * c.actionNumber + c.s.counter);
    if (light >= 0 && light < kMaxDynamicLights) {
        DynamicLight& made = DynamicLights.lights[light];
        made.direction = c.s.lightDirection;
        made.sector = c.thread.sector;
        // The emitter's light field: the group of faces its light may reach.
        if (c.s.emitter) made.precacheGroup = static_cast<int32_t>(c.s.emitter->precacheGroup);
    }
    ++c.s.counter;
}

// False when a refused spawn ends the call.
bool RunCreateGfx(Context& c, ScriptInstruction& line) {
    // Makes spawnCount objects per opening of the gate: 1 unless "loop" or an emitter set another
    // count.
    for (int32_t i = 0; i < c.s.spawnCount; ++i) {
        Vec3 offset;
        if (c.s.sphere) {
            const float r = c.s.sphereRadius;
            const Vec3 v = {RandomFloatSigned(r), RandomFloatSigned(r), RandomFloatSigned(r)};
            // A sphere offset takes a random direction and a random signed length up to the
            // radius. kLengthEpsilon keeps a zero vector from dividing by zero.
            offset = Scale(v, RandomFloatSigned(r) / std::sqrt(Dot(v, v) + kLengthEpsilon));
        } else {
            offset = BoxOffset(c);
        }
        // The offset turns with the group only in local mode and only for groups other than 0.
        if (c.groupIndex > 0 && Local(c)) offset = MulT(c.group.matrix, offset);
        Vec3 position = Add(Add(c.s.pivot, offset), c.sector.origin);
        // With kThreadHold set, the first 15 spawns (fewer if there are fewer export slots) are
        // shifted by exports[i][0] of the action.
        if ((c.thread.flags & kThreadHold) && i < 15 && i < kActionExportSlots)
            position = Add(position, c.action.exports[i][0]);

        int32_t type;
        char name[96];
        // With enum names on, the index is appended: text "spark", enum start 3 and the second
        // spawn look up "spark4", anew each time. A plain name is looked up once and cached in the
        // line.
        if (c.thread.flags & kThreadEnumNames) {
            std::snprintf(name, sizeof name, "%s%d", LineText(line), c.s.enumStart + i);
            type = GetGfxObjectIndex(name);
        } else {
            std::snprintf(name, sizeof name, "%s", LineText(line));
            if (line.cache <= 0) line.cache = GetGfxObjectIndex(name);
            type = line.cache;
        }
        // An unknown object is reported and ends this line's spawns, but the call goes on.
        if (type <= 0) {
            char message[128];
            std::snprintf(message, sizeof message, "Object %s not found.", name);
            addmessage(message, kGreyHud);
            return true;
        }
        const int32_t object = SpawnGfxObjectByType(type, position);
        // A refused spawn ends the whole call through RunLine's 0.
        if (object < 0) return false;
        if (object < kMaxGfxObjects) {
            GfxObject& spawned = GfxObjects.objects[object];
            spawned.path = PathCurrent;
            spawned.hitSector = spawned.collisionSector = c.thread.sector;
            spawned.collisionGroup = c.s.collisionGroup;
            ToPathLocal(spawned.path, spawned.startPosition);
        }
    }
    return true;
}

// Puts the group at the point of the named path that the section's elapsed seconds reach, scaled
// by PathTimeScale. Paths are placed from the sector's second origin: in world terms for global
// paths, otherwise relative to the first origin.
void PlaceOnPath(Context& c, ScriptInstruction& line, bool uncycle) {
    char name[kActionTextLimit];
    std::snprintf(name, sizeof name, "%s", LineText(line));
    GetPath(name, &line.cache);
    PathCurrent = CurrentPath;
    const PathRecord* path = PathInSlot(CurrentPath);
    if (!path || path->keyCount == 0) return;
    const Vec3 base = c.s.globalPath ? c.sector.secondOrigin : Sub(c.sector.secondOrigin, c.sector.origin);
    float d = c.s.elapsed;
    // An uncycled path stops at its end. Once the scaled total time is used up, the scale returns
    // to 1 and the distance is pinned at 0.9999989.
    if (uncycle && PathTimeScale * path->totalTime <= d) {
        PathTimeScale = 1.0f;
        d = 0.9999989f;
    }
    PathPoint point{};
    if (!PathPointAtDistance(base.x, base.y, base.z, *path, d, point, PathTimeScale)) return;
    const Vec3 basePosition = c.group.basePosition;
    const Mat3 baseMatrix = c.group.baseMatrix;
    Mat3 n = c.group.matrix;
    // Path angles rebuild the frame from the point's two Euler angles, swapping the second and
    // third axes and negating the new second one. Local mode takes the point's own basis;
    // otherwise the group keeps its rotation.
    if (c.thread.flags & kThreadPathAngles) {
        Mat3 e;
        Mat3FromEulerZXY(e, point.angleA, point.angleB, 0.0f);
        SetRow(n, 0, Row(e, 0));
        SetRow(n, 1, Scale(Row(e, 2), -1.0f));
        SetRow(n, 2, Row(e, 1));
    } else if (c.thread.flags & kThreadLocalFrame) {
        n = point.basis;
    }
    // The thread's points are carried from the base pose to the new one before the group's
    // transform is set. The motion record then gets the whole offset from the base, with no extra
    // rotation.
    TransformThreadPoints(c.mt, basePosition, baseMatrix, point.position, n, Local(c));
    SetGroupTransform(c.group, point.position, n);
    c.motion.frameTranslation = Sub(point.position, basePosition);
    Mat3SetIdentity(c.motion.frameRotation);
    PathCurrent = 0;
    MarkMoved(c, true);
}

// Builds CameraPathRecord as a straight two-key path from the camera to the named path's first
// key, and resizes the section to the time that takes at the speed of the named path's first
// piece. A first piece of 500 units in 2 s gives 250 units/s, so a camera 1000 units away gives 4
// s and a 4000 ms section. The action's duration swaps the old section time for the new one.
void GenerateCameraPath(Context& c, ScriptInstruction& line, ActionSection& section) {
    char name[kActionTextLimit];
    std::snprintf(name, sizeof name, "%s", LineText(line));
    GetPath(name, &line.cache);
    PathCurrent = CurrentPath;
    const PathRecord* named = PathInSlot(CurrentPath);
    if (!named || named->keyCount == 0) return;
    PathRecord& p = CameraPathRecord;
    p.keyCount = 2;
    p.keys[0] = PathKey{};
    p.keys[1] = PathKey{};
    p.keys[0].position = Sub(Camera.position, c.sector.origin);
    p.keys[1].position = Add(named->keys[0].position, Sub(c.sector.secondOrigin, c.sector.origin));
    p.keys[1].basis = named->keys[0].basis;
    Mat3SetIdentity(p.keys[0].basis);
    Mat3NormalizeRows(p.keys[0].basis);
    p.keys[0].vector = Normalised(Sub(p.keys[1].position, p.keys[0].position));
    CalcPathLengths(p);
    // The named path's first piece sets the speed; a piece without length or time gives no
    // time rather than a division by zero.
    const float firstLength = named->keys[0].arcLength;
    const float firstTime = named->keys[0].time;
    const float speed = firstTime > 0.0f ? firstLength / firstTime : 0.0f;
    const float t = speed > 0.0f ? p.keys[0].arcLength / speed : 0.0f;
    c.action.duration -= section.timeMs;
    section.timeMs = SecondsToMs(t);
    c.action.duration += section.timeMs;
    p.keys[0].time = t;
    p.totalTime = t;
    // The view blend runs over the same time, starting from the camera's current forward axis.
    StartCameraViewBlend(Scale(Row(InvCameraMatrix, 2), -1.0f), t);
}

// Adds a travelling sine to one coordinate of each group vertex. Its phase follows the other two
// coordinates along the direction given in degrees by operand 2. The wavelength is operand 1 plus
// 1, so 0 never divides by zero, and operand 3 sets cycles per clock second. The offsets add onto
// the positions on every call.
void RunWaveVertices(Context& c, const ScriptInstruction& line) {
    if (!c.sector.positions) return;
    const float amp = line.operand[0], len = line.operand[1];
    const float dir = line.operand[2] * kDegToRad;
    const float cs = 2.0f * kPi * std::cos(dir), sn = 2.0f * kPi * std::sin(dir);
    const float w = 2.0f * kPi * line.operand[3] * c.time.clockSeconds;
    for (int32_t k = 0; k < c.group.vertexCount && c.group.vertices; ++k) {
        const uint16_t i = c.group.vertices[k];
        if (i >= c.sector.vertexCount) continue;
        Vec3& v = c.sector.positions[i];
        if (line.opcode == kOpXWave) v.x += amp * std::sin((cs * v.y + sn * v.z) / (len + 1.0f) + w);
        else if (line.opcode == kOpYWave) v.y += amp * std::sin((cs * v.x + sn * v.z) / (len + 1.0f) + w);
        else v.z += amp * std::sin((cs * v.x + sn * v.y) / (len + 1.0f) + w);
    }
    MarkMoved(c, true);
}

// The sine of a wave line; a negative period fades the amplitude out over the action's
// duration.
float WaveSine(const Context& c, float period) {
    // 0.0062831854 is 2π/1000, so a period of 2 gives one cycle per 2000 ms of thread time; the
    // small addend keeps a zero period finite. A negative period fades the amplitude linearly from
    // 1 to 0 over the action: at 1000 ms of a 4000 ms action it is 0.75, and with no duration it
    // is 0.
    float amplitude = 1.0f;
    if (period < 0.0f) {
        period = -period;
        const float length = static_cast<float>(c.action.duration) * 0.001f;
        amplitude = length > 0.0f ? std::max(0.0f, 1.0f - (static_cast<float>(c.timeMs) / length) * 0.001f) : 0.0f;
    }
    return std::sin(static_cast<float>(c.timeMs) * 0.0062831854f / (period + 0.0001f)) * amplitude;
}

// Writes the group's world position and Euler angles into the six float variables starting at the
// line's first variable operand. The cache doubles as the already-reported flag.
void RunExportGroup(Context& c, ScriptInstruction& line) {
    const int32_t v = line.varOperand[0];
    if (v < 1) return;
    if (!ExportRangeValid(v)) {
        // Reported once per line; the line then stays silent.
        if (line.cache == 0) printlogef("export_group: variable %d has no room for six values", v);
        line.cache = 1;
        return;
    }
    WriteExportVars(v, Add(c.group.position, c.sector.origin), c.group.matrix);
}

void RunScale(Context& c, const ScriptInstruction& line) {
    if (!c.sector.positions) return;
    const float f = c.s.f;
    const Vec3 s = {1.0f - (1.0f - line.operand[0]) * f, 1.0f - (1.0f - line.operand[1]) * f,
                    1.0f - (1.0f - line.operand[2]) * f};
    const Vec3 p = c.s.pivot;
    for (int32_t k = 0; k < c.group.vertexCount && c.group.vertices; ++k) {
        const uint16_t i = c.group.vertices[k];
        if (i >= c.sector.vertexCount) continue;
        Vec3& v = c.sector.positions[i];
        v = {p.x + s.x * (v.x - p.x), p.y + s.y * (v.y - p.y), p.z + s.z * (v.z - p.z)};
    }
    MarkMoved(c, true);
}

// Each axis turns by f × operand degrees; operands of magnitude 1 or less are skipped. In local
// mode the axis is the matching row of the basis, or of the group frame when no basis is set.
void RunRotate(Context& c, const ScriptInstruction& line) {
    const Mat3& frame = c.s.basisSet ? c.s.basis : c.group.matrix;
    for (int k = 0; k < 3; ++k) {
        const float value = line.operand[k];
        if (std::fabs(value) <= 1.0f) continue;
        Vec3 axis = {k == 0 ? 1.0f : 0.0f, k == 1 ? 1.0f : 0.0f, k == 2 ? 1.0f : 0.0f};
        if (Local(c)) axis = Row(frame, k);
        RotateGroup(c.mt, c.group, c.s.pivot, axis, c.s.f * value * kDegToRad);
        MarkMoved(c, true);
    }
}

// Turns by f × operand 3 degrees about the axis given by operands 0 to 2. In local mode that axis
// is taken in the group frame.
void RunRotateAxis(Context& c, const ScriptInstruction& line) {
    Vec3 axis = Operands3(line);
    // An axis without length names no rotation: the group keeps its pose.
    if (!(Dot(axis, axis) > 0.0f) || !std::isfinite(Dot(axis, axis))) return;
    axis = Normalised(axis);
    if (Local(c)) axis = MulT(c.group.matrix, axis);
    RotateGroup(c.mt, c.group, c.s.pivot, axis, c.s.f * line.operand[3] * kDegToRad);
    MarkMoved(c, true);
}

// Moves by the line's vector, taken in the basis or group frame in local mode, and passes the
// eased fraction to MoveGroup.
void RunMove(Context& c, const ScriptInstruction& line) {
    const Vec3 v = LineDirection(c, Operands3(line), true);
    MoveGroup(c.mt, c.group, v, v, c.s.f);
    MarkMoved(c, false);
}

void RunAudio(ScriptInstruction& line) {
    switch (line.opcode) {
    case kOpWav: GetWav(LineText(line), &line.cache); break;
    case kOpAudioSetExtData:
        AudioSetExtData(TruncToInt(line.operand[0]), line.operand[1], line.operand[2], line.operand[3]);
        break;
    case kOpAudioSetAmbient:
        // A variable operand supplies the ambient override from its float value. Without one, only
        // a literal of 1 or more sets it.
        if (line.varOperand[0] != 0 && line.varOperand[0] < kScriptFloatVarCapacity)
            ListenerAmbientOverride = TruncToInt(ScriptFloatVars.values[line.varOperand[0]]);
        else if (line.operand[0] >= 1.0f)
            ListenerAmbientOverride = TruncToInt(line.operand[0]);
        break;
    case kOpAudioSetMusic:
        // Music starts only when the current wav is a compressed sample.
        if (ResourceLookup.currentWav >= 0 && ResourceLookup.currentWav < kResourceSlots && Wavs[ResourceLookup.currentWav].sample.compressed == 1) {
            MusicPlaying = 1;
            AudioSetMusic(static_cast<const SoundFileImage*>(Wavs[ResourceLookup.currentWav].sample.data),
                          VoiceVolume(line.operand[0]));
        }
        break;
    case kOpAudioStopMusic:
        MusicPlaying = 0;
        AudioSetMusic(nullptr, 0);
        break;
    default: break;
    }
}

// One line; returns the lines to advance (1, or 2 when a gate skips the next), 0 to end the
// call.
int32_t RunLine(Context& c, ScriptInstruction& line, ActionSection& section) {
    // Lines build on each other in order: an easing or mode line affects only the lines after it,
    // and a gate's step of 2 passes over exactly the next line.
    SectionPass& s = c.s;
    const uint32_t op = line.opcode;
    // Opcodes 101 to 105 apply a wave before the switch is reached.
    if (op >= kOpWaveFirst && op <= kOpWaveLast) {
        ApplyWave(line);
        return 1;
    }
    switch (op) {
    // Easing.
    case kOpAccel: {
        // f = (a·g + 1 − a)·g. With a = 0, f equals g; with a = 1, f is g², so at g = 0.5 only a
        // quarter of the motion is covered. A negative a eases out instead.
        const float a = line.operand[0];
        s.f = (a * s.g + (1.0f - a)) * s.g;
        return 1;
    }
    case kOpAccelX3:
        // A negative operand gives the cubic ease-out 1 − (1 − g)³; otherwise the ease-in g³.
        s.f = line.operand[0] < 0.0f ? 1.0f - (1.0f - s.g) * (1.0f - s.g) * (1.0f - s.g) : s.g * s.g * s.g;
        return 1;
    // A cosine ease from 0 at g = 0 through 0.5 at g = 0.5 to 1 at g = 1. accel_wave2 applies it
    // twice for a steeper middle.
    case kOpAccelWave: s.f = (std::cos((s.g + 1.0f) * kPi) + 1.0f) * 0.5f; return 1;
    case kOpAccelWave2: {
        const float h = (std::cos((s.g + 1.0f) * kPi) + 1.0f) * 0.5f;
        s.f = (std::cos((h + 1.0f) * kPi) + 1.0f) * 0.5f;
        return 1;
    }
    // Time gates.
    case kOpOnTime: {
        // Fires only on the frame that crosses the time: for 2 s with 16 ms frames, only while the
        // thread time is 2000 to 2015 ms. A zero time becomes 1 ms. Clearing the gate period lets
        // a creation line after it run whenever it fires. Paused threads never fire.
        int32_t t = SecondsToMs(EvalLineExpression(line));
        if (t == 0) t = 1;
        s.periodMs = 0;
        return !Paused(c) && t <= c.timeMs && c.timeMs - c.time.ms < t ? 1 : 2;
    }
    case kOpInTime: {
        // Fires on every frame from a until the first frame that starts at or after b. For 1 s and
        // 3 s with 16 ms frames, that is thread times 1000 to 3015 ms.
        int32_t a = SecondsToMs(line.operand[0]);
        const int32_t b = SecondsToMs(line.operand[1]);
        if (a == 0) a = 1;
        return !Paused(c) && a <= c.timeMs && c.timeMs - c.time.ms < b ? 1 : 2;
    }
    case kOpOnTimeLocal: {
        // Like ontime, but measured against the section's elapsed seconds and the frame's dt, with
        // no ms rounding.
        const float v = EvalLineExpression(line);
        s.periodMs = 0;
        return !Paused(c) && v <= s.elapsed && s.elapsed - c.time.dt < v ? 1 : 2;
    }
    case kOpWait:
        // While the section runs and a body is inside, the thread is held and the call ends here,
        // so the lines after the wait do not run.
        if (s.g >= 0.0f && s.g < 1.0f && BodyInsideWait(c, line)) {
            c.thread.flags |= kThreadHold;
            return 0;
        }
        return 1;
    case kOpPause:
        c.thread.flags |= kThreadPaused;
        RecordActionEvent(c.actionIndex, kActionEventPause, c.action.currentThread, -1);
        return 1;
    // Pivot, points and exports.
    case kOpVector: {
        const Vec3 v = Operands3(line);
        // In local or path mode the point is an offset in the group's current frame from its base
        // position.
        s.pivot = LocalOrPath(c) ? Add(MulT(c.group.matrix, v), c.group.basePosition) : v;
        SetVectorBlock(Add(s.pivot, c.sector.origin));
        return 1;
    }
    case kOpVectorF:
    case kOpVectorR: {
        // The line's cache picks the point slot, clamped into range. Local or path mode turns the
        // action's own point by the group frame about its current position. Otherwise the thread's
        // moved copy is used, shifted by the difference between the sector's two origins.
        const int32_t k = std::clamp(line.cache, 0, kActionPointSlots - 1);
        s.pivot = LocalOrPath(c) ? Add(MulT(c.group.matrix, c.action.points[k]), c.group.position)
                                 : Add(c.motion.points[k], Sub(c.sector.secondOrigin, c.sector.origin));
        SetVectorBlock(Add(s.pivot, c.sector.origin));
        return 1;
    }
    case kOpExportGroup: RunExportGroup(c, line); return 1;
    case kOpSetBasis: RunSetBasis(c, line); return 1;
    // Frames and modes.
    case kOpTransType: {
        // 1 adds the local frame, 2 adds path angles without clearing local, 0 clears both, and
        // other values change nothing.
        const int32_t n = TruncToInt(line.operand[0]);
        if (n == 1) c.thread.flags |= kThreadLocalFrame;
        else if (n == 2) c.thread.flags |= kThreadPathAngles;
        else if (n == 0) c.thread.flags &= ~(kThreadLocalFrame | kThreadPathAngles);
        return 1;
    }
    case kOpUseExpVars:
        if (line.operand[0] != 0.0f) c.thread.flags |= kThreadHold;
        else c.thread.flags &= ~kThreadHold;
        return 1;
    case kOpEnumNames:
        // Only exactly 1 turns enum names on; any other value turns them off.
        if (line.operand[0] == 1.0f) c.thread.flags |= kThreadEnumNames;
        else c.thread.flags &= ~kThreadEnumNames;
        return 1;
    case kOpEnumStart: s.enumStart = TruncToInt(line.operand[0]); return 1;
    case kOpLoop: s.spawnCount = TruncToInt(line.operand[0]); return 1;
    case kOpBox:
        s.sphere = false;
        s.boxHalf = Scale(Operands3(line), 0.5f);
        return 1;
    case kOpSphere:
        s.sphere = true;
        s.sphereRadius = line.operand[0];
        return 1;
    case kOpFrequency:
        s.periodMs = line.operand[0] > 0.001f ? TruncToInt(1000.0f / line.operand[0]) : 0;
        return 1;
    case kOpSpeed: GfxScriptState.spawnVelocity = LineDirection(c, Operands3(line), false); return 1;
    case kOpDirection: GfxSpawnDirection = LineDirection(c, Operands3(line), false); return 1;
    case kOpSpeed3d: return 1;
    case kOpCollisionGfx: RunCollisionGfx(c, line); return 1;
    case kOpLightDirX:
    case kOpLightDirX + 1:
    // Opcodes 1224, 1225 and 1226 take rows 0, 1 and 2 of the basis as the light direction.
    case kOpLightDirZ: s.lightDirection = Row(s.basis, static_cast<int>(op - kOpLightDirX)); return 1;
    case kOpEmitter: RunEmitterLine(c, line); return 1;
    case kOpPathTScale: PathTimeScale = line.operand[0]; return 1;
    // A line without text turns global paths on; with text, any nonzero first operand does.
    case kOpGlobalPath: s.globalPath = line.text == nullptr || line.operand[0] != 0.0f; return 1;
    // Selects the path that later spawns get, without moving the group.
    case kOpCurPath: {
        char name[kActionTextLimit];
        std::snprintf(name, sizeof name, "%s", LineText(line));
        GetPath(name, &line.cache);
        PathCurrent = CurrentPath;
        return 1;
    }
    // Group motion.
    case kOpMove: if (Begun(c)) RunMove(c, line); return 1;
    case kOpMoveOn:
        if (Begun(c)) {
            MoveGroup(c.mt, c.group, s.pivot, Operands3(line), s.f);
            MarkMoved(c, false);
        }
        return 1;
    case kOpMoveTo:
        // Covers fraction f of the remaining distance on each call. With f = 0.5, a target 100
        // units away is 50 away after one call and 25 after the next.
        if (Begun(c) && s.f >= 0.0f) {
            const Vec3 d = Scale(Sub(Operands3(line), c.group.position), s.f);
            c.group.position = Add(c.group.position, d);
            c.motion.frameTranslation = Add(c.motion.frameTranslation, d);
            MarkMoved(c, false);
        }
        return 1;
    case kOpRotate: if (Begun(c)) RunRotate(c, line); return 1;
    case kOpRotateAxis: if (Begun(c)) RunRotateAxis(c, line); return 1;
    case kOpScale: if (Begun(c)) RunScale(c, line); return 1;
    case kOpXWave:
    case kOpYWave:
    case kOpZWave: if (Begun(c)) RunWaveVertices(c, line); return 1;
    case kOpWaveMove:
        if (Begun(c)) {
            // The sine offset is added onto the position each call rather than set.
            const Vec3 d = Scale(Operands3(line), WaveSine(c, line.operand[3]));
            c.group.position = Add(c.group.position, d);
            c.motion.frameTranslation = Add(c.motion.frameTranslation, d);
            MarkMoved(c, false);
        }
        return 1;
    case kOpWaveRotate:
        if (Begun(c)) {
            const Vec3 angles = Scale(Operands3(line), WaveSine(c, line.operand[3]) * kDegToRad);
            if (std::fabs(angles.x) > 0.001f) RotateGroupX(c.mt, c.group, s.pivot, angles.x);
            if (std::fabs(angles.y) > 0.001f) RotateGroupY(c.mt, c.group, s.pivot, angles.y);
            if (std::fabs(angles.z) > 0.001f) RotateGroupZ(c.mt, c.group, s.pivot, angles.z);
            MarkMoved(c, true);
        }
        return 1;
    case kOpPath:
    case kOpUncyclePath: if (Begun(c)) PlaceOnPath(c, line, op == kOpUncyclePath); return 1;
    case kOpCameraPath:
        // Follows only once "gen_camera_path" has built the record.
        if (Begun(c) && CameraPathRecord.keyCount > 0) {
            MoveGroupAlongPath(CameraPathRecord, c.mt, c.group, s.elapsed, PathTimeScale);
            PathCurrent = 0;
            MarkMoved(c, true);
        }
        return 1;
    case kOpGenCameraPath: if (Begun(c)) GenerateCameraPath(c, line, section); return 1;
    case kOpPlaceToCamera: {
        if (!Begun(c)) return 1;
        Mat3 m;
        // The camera's axes go in the same order as path angles: its first row, its negated third
        // row as second, and its second row as third. Setting both the current and base frames
        // makes later base-relative motion start from the camera's orientation.
        SetRow(m, 0, Row(InvCameraMatrix, 0));
        SetRow(m, 1, Scale(Row(InvCameraMatrix, 2), -1.0f));
        SetRow(m, 2, Row(InvCameraMatrix, 1));
        c.group.matrix = c.group.baseMatrix = m;
        MarkMoved(c, true);
        return 1;
    }
    // Group state.
    case kOpLockGroup: SetGroupLock(c.sector, c.groupIndex, true); return 1;
    case kOpUnlockGroup: SetGroupLock(c.sector, c.groupIndex, false); return 1;
    case kOpSetShader: {
        const int32_t shader = GetShaderIndex(LineText(line));
        SetGroupShader(c.sector, c.groupIndex, shader > 0 ? shader : 0);
        return 1;
    }
    // Creation, behind the frequency gate.
    case kOpCreateVoice:
        if (FrequencyGateOpen(c)) RunVoice(c, line);
        return 1;
    case kOpCreateLocalVoice:
        // Local voices sound only when the camera is in this line's sector.
        if (FrequencyGateOpen(c) && CameraLocation.sector >= 0 && &Sectors[CameraLocation.sector] == &c.sector)
            RunVoice(c, line);
        return 1;
    case kOpCreateLight:
        if (FrequencyGateOpen(c)) RunLight(c, line);
        return 1;
    case kOpCreateGfx:
        if (FrequencyGateOpen(c) && !RunCreateGfx(c, line)) return 0;
        return 1;
    // Sound, music, scripts.
    case kOpWav:
    case kOpAudioSetExtData:
    case kOpAudioSetAmbient:
    case kOpAudioSetMusic:
    case kOpAudioStopMusic: RunAudio(line); return 1;
    // A command can empty the action tables; ExecActionThread checks the table generation right
    // after each line for that.
    case kOpCommand: ExecuteCommandLine(LineText(line), 0); return 1;
    case kOpCall:
        // Found procedures are cached; a missing one is looked up (and reported) again.
        if (line.cache <= 0) line.cache = FindProcedure(LineText(line), 1);
        if (line.cache > 0) RunProcedure(line.cache);
        return 1;
    case kOpWaveMinMax: ApplyWave(line); return 1;
    case kOpSetAni: FindOrAddNamedValue(ActionExports, LineText(line)); return 1;
    default: return 1;  // "time", "center", "export", "enum_exports", "case" and the rest
    }
}

} // namespace

// The thread's fields from translation through exports form one block, copied whole. The
// static_assert stops the build if that block and ThreadMotion ever differ in size.
void LoadThreadMotion(const ActionThread& thread, ThreadMotion& motion) {
    static_assert(offsetof(ActionThread, exports) + sizeof(ActionThread::exports) -
                      offsetof(ActionThread, translation) == sizeof(ThreadMotion));
    std::memcpy(&motion, reinterpret_cast<const unsigned char*>(&thread) + offsetof(ActionThread, translation),
                sizeof motion);
}

void StoreThreadMotion(ActionThread& thread, const ThreadMotion& motion) {
    std::memcpy(reinterpret_cast<unsigned char*>(&thread) + offsetof(ActionThread, translation), &motion,
                sizeof motion);
}

// Six floats must fit below the declared count. With 20 declared variables, v can be 1 to 14, and
// 14 writes slots 14 to 19.
bool ExportRangeValid(int32_t v) {
    const int32_t declared = std::min(ScriptFloatVars.count, kScriptFloatVarCapacity);
    return v >= 1 && v <= declared - 6;
}

// Stores the position, then the three Euler angles of m in Mat3ToEuler's order.
void WriteExportVars(int32_t v, const Vec3& position, const Mat3& m) {
    if (!ExportRangeValid(v)) return;
    float a, b, c;
    Mat3ToEuler(m, a, b, c);
    float* out = &ScriptFloatVars.values[v];
    out[0] = position.x;
    out[1] = position.y;
    out[2] = position.z;
    out[3] = a;
    out[4] = b;
    out[5] = c;
}

// The action and thread come from ActionLoop's current indices, not from the arguments. Bad
// indices or a bad group leave the call without effect.
void ExecActionThread(Sector& sector, int32_t group, ActionSection& section, float fraction,
                      int32_t actionNumber, const FrameTimeRecord& time) {
    const int32_t a = ActionLoop.currentAction, t = ActionLoop.currentThread;
    if (a < 0 || a >= Actions.count || t < 0 || t >= kActionThreadSlots) return;
    if (group < 0 || group >= kSectorGroupSlots) return;
    Action& action = Actions.records[a];
    ActionThread& thread = action.threads[t];
    Context c{sector, sector.groups[group], group, action, a, thread, {}, {}, {}, thread.timeMs, actionNumber, time};
    LoadThreadMotion(thread, c.motion);
    c.mt = MotionThread{&action, thread.flags, &c.motion};

    SectionPass& s = c.s;
    s.f = s.g = fraction;
    // For example, a 3000 ms section at fraction 0.5 has covered 1.5 s.
    s.elapsed = static_cast<float>(section.timeMs) * fraction * 0.001f;
    s.pivot = {0.0f, 0.0f, 0.0f};
    Mat3SetIdentity(s.basis);
    s.basisSet = false;
    s.sphere = false;
    s.boxHalf = {0.0f, 0.0f, 0.0f};
    s.sphereRadius = 0.0f;
    s.spawnCount = 1;
    s.enumStart = 0;
    s.periodMs = 0;
    s.counter = 0;
    s.voiceNear = s.voiceFar = 0.0f;
    s.emitter = nullptr;
    s.collisionGroup = 0;
    s.lightDirection = {0.0f, 0.0f, 0.0f};
    s.globalPath = false;
    // The path globals are shared between calls and reset here, so one thread's settings never
    // reach the next.
    PathTimeScale = 1.0f;
    PathCurrent = 0;

    const uint32_t generation = ActionLoop.tableGeneration;
    const int32_t lines = std::clamp(section.lineCount, 0, kActionSectionLines);
    for (int32_t i = 0; i < lines;) {
        // Lines such as trans_type and pause change the thread's flags, so the motion helper's
        // copy is refreshed before each line.
        c.mt.flags = thread.flags;
        const int32_t step = RunLine(c, section.lines[i], section);
        // A command line that emptied the tables took the lines and the thread away.
        if (ActionLoop.tableGeneration != generation) return;
        // A 0 step ends the pass but still stores the motion. Only a change of table generation
        // leaves without storing.
        if (step == 0) break;
        i += step;
    }
    StoreThreadMotion(thread, c.motion);
}

// Named values.

void NamedValue::Reset(const char*, int32_t newValue) {
    // The name argument is unused here; FindOrAddNamedValue writes the name afterwards.
    value = newValue;
    std::memset(data, 0, sizeof data);
}

void NamedValue::Release() {}

void NamedValue::CopyFrom(const NamedValue& other) {
    std::memcpy(name, other.name, sizeof name);
    std::memcpy(data, other.data, sizeof data);
    value = other.value;
}

NamedValue& NamedValueArray::At(int32_t i) { return entries[i]; }

// Resizes to exactly n entries and sets count to n; with copy set, the first min(count, n) entries
// move over. Asking for the current capacity only resets the count. A failed allocation halts.
void NamedValueArray::Reserve(int32_t n, bool copy) {
    if (n == capacity) {
        count = n;
        return;
    }
    NamedValue* fresh = nullptr;
    if (n > 0) {
        fresh = static_cast<NamedValue*>(MemAlloc(EngineMemory, sizeof(NamedValue) * static_cast<size_t>(n)));
        if (!fresh) AbnormalHalt("Memory allocation error");
    }
    if (copy && entries && fresh)
        for (int32_t i = 0; i < std::min(count, n); ++i) fresh[i].CopyFrom(entries[i]);
    if (entries) MemFree(EngineMemory, entries);
    entries = fresh;
    capacity = count = n;
}

// Starts at 4 entries and doubles when full. The count is put back after Reserve, because Reserve
// sets it to the new capacity.
NamedValue& NamedValueArray::Append() {
    if (capacity == 0) {
        Reserve(4, false);
        count = 0;
    } else if (count >= capacity) {
        const int32_t kept = count;
        Reserve(capacity * 2, true);
        count = kept;
    }
    return entries[count++];
}

void InitNamedValueArray(NamedValueArray& array) { array = NamedValueArray{}; }

// Frees the storage only when the capacity is nonzero, leaving an empty array that Append can grow
// again.
void ClearNamedValueArray(NamedValueArray& array) {
    for (int32_t i = 0; i < array.count; ++i) array.entries[i].Release();
    if (array.capacity != 0 && array.entries) MemFree(EngineMemory, array.entries);
    array.entries = nullptr;
    array.capacity = array.count = 0;
    array.allocatorWord = 0;
}

void DestroyNamedValueArray(NamedValueArray& array) { ClearNamedValueArray(array); }

// A linear search comparing at most kNamedValueNameSize characters, with null taken as the empty
// name. A new entry gets the array's allocatorWord as its value and the name cut to fit its
// buffer.
NamedValue& FindOrAddNamedValue(NamedValueArray& array, const char* name) {
    if (!name) name = "";
    for (int32_t i = 0; i < array.count; ++i)
        if (std::strncmp(array.entries[i].name, name, kNamedValueNameSize) == 0) return array.entries[i];
    NamedValue& entry = array.Append();
    entry.Reset(name, array.allocatorWord);
    std::snprintf(entry.name, sizeof entry.name, "%s", name);
    return entry;
}
