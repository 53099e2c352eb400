/*
 * Prepares and runs the emitters of every sector. PrecashEmitters runs first: it terminates and
 * lower-cases texts, caches group, procedure and effect-type lookups, moves group-attached
 * positions into the group's base frame and can build a face group for a precached light.
 * RunEmitters then calls RunEmitter each frame. RunEmitter carries attached emitters with their
 * group, runs the on/off period timers and fires sound procedures, lights and SpawnEffects. Light
 * values and positions reach scripts through the script float variables, and period tests go
 * through PeriodEndsThisFrame.
 */
#include "world/emitters.h"

#include <cstdio>
#include <cstring>

#include "core/core.h"
#include "render/render.h"
#include "script/script.h"
#include "sim/sim.h"
#include "world/path_table.h"
#include "world/sector.h"
#include "world/sector_link.h"
#include "world/sector_local.h"

namespace {

// Reported when an emitter's effect type is looked up and missing: the lookup is repeated
// each spawning frame, the HUD line is shown once.
constexpr int32_t kEffectTypeMissing = -1;

// Marks are cleared only per sector, so they persist across one sector's emitters, and
// PrecacheLight counts only vertices that no earlier emitter there reached.
uint8_t gVertexMarks[65536];  // one per 16-bit vertex index
// The halt test lets listed reach kPrecacheFaceLimit before a write, so index kPrecacheFaceLimit
// can be written.
uint16_t gPrecacheFaces[kPrecacheFaceLimit + 2];

float& FloatVar(int32_t index) { return ScriptFloatVars.values[index]; }

void SetLightValues(const float values[kEmitterLightValues]) {
    // Procedures run afterwards read the eight values from EngineVarIndexes.stack onward; a null
    // source writes zeros.
    for (int k = 0; k < kEmitterLightValues; ++k) FloatVar(EngineVarIndexes.stack + k) = values ? values[k] : 0.0f;
}

// Row vector J times R.
Vec3 RowTimes(const Vec3& j, const Mat3& r) {
    // Component c is j.x*m[c] + j.y*m[3+c] + j.z*m[6+c]: j is taken as a row vector.
    return {j.x * r.m[0] + j.y * r.m[3] + j.z * r.m[6], j.x * r.m[1] + j.y * r.m[4] + j.z * r.m[7],
            j.x * r.m[2] + j.y * r.m[5] + j.z * r.m[8]};
}

Mat3 Product(const Mat3& a, const Mat3& b) {
    // Row-major product a*b; RunEmitter uses it to turn the placed rotation by the group's current
    // matrix.
    Mat3 out;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out.m[r * 3 + c] = a.m[r * 3] * b.m[c] + a.m[r * 3 + 1] * b.m[3 + c] + a.m[r * 3 + 2] * b.m[6 + c];
    return out;
}

void PrecacheLight(Sector& s, Emitter& e) {
    // Evaluates the "<light>.init" procedure into LightBeingBuilt only to learn its radius.
    EvalLightProcedure(static_cast<int32_t>(e.lightProcedure), LightBeingBuilt);
    float r2 = LightBeingBuilt.radius * LightBeingBuilt.radius;
    // A zero radius reaches 2048 units (4194304 is 2048 squared).
    if (r2 == 0.0f) r2 = 4194304.0f;
    // This is the emitter centre in the coordinates of s.positions: the piece-relative position
    // shifted by origin minus secondOrigin.
    const Vec3 c = {e.position.x + s.origin.x - s.secondOrigin.x, e.position.y + s.origin.y - s.secondOrigin.y,
                    e.position.z + s.origin.z - s.secondOrigin.z};
    int32_t listed = 0;
    int32_t counted = 0;
    for (int32_t f = 0; f < s.faceCount; ++f) {
        const SectorFace& face = s.faces[f];
        // A face whose last two corners repeat is a triangle, so the repeated corner is tested
        // once.
        const int corners = face.corners[2] == face.corners[3] ? 3 : 4;
        bool reached = false;
        for (int k = 0; k < corners; ++k) {
            const uint16_t v = face.corners[k];
            if (v >= s.vertexCount) continue;
            const Vec3& p = s.positions[v];
            const float dx = p.x - c.x, dy = p.y - c.y, dz = p.z - c.z;
            // Squared distances avoid a square root; a vertex exactly at the radius still counts.
            if (dx * dx + dy * dy + dz * dz > r2) continue;
            reached = true;
            if (!gVertexMarks[v]) {
                gVertexMarks[v] = 1;
                ++counted;
            }
        }
        if (!reached) continue;
        // The limits are checked before each reaching face is stored, so a light that reaches too
        // much stops the program with the sector's name.
        if (listed > kPrecacheFaceLimit || counted > kPrecacheVertexLimit)
            AbnormalHalt("Can't precash light too too many faces : %s", s.name);
        gPrecacheFaces[listed++] = static_cast<uint16_t>(f);
    }
    if (s.groupCount >= kMaxSectorGroups) AbnormalHalt("Can't precash light too many groups in : %s", s.name);
    // The new group goes one past the last: groupCount 5 fills slot 6 and groupCount becomes 6.
    const int32_t n = s.groupCount + 1;
    SectorGroup& g = s.groups[n];
    std::memset(&g, 0, sizeof g);
    std::snprintf(g.name, sizeof g.name, "%s", kPrecacheGroupName);
    // The allocation is at least 1024 bytes: 40 faces get 1024 bytes, 700 faces get 1400.
    const size_t bytes = listed * 2 > 1024 ? static_cast<size_t>(listed) * 2 : 1024;
    g.faces = static_cast<uint16_t*>(AllocOrHalt(EngineMemory, bytes));
    std::memcpy(g.faces, gPrecacheFaces, static_cast<size_t>(listed) * sizeof(uint16_t));
    g.faceCount = listed;
    s.groupCount = n;
    // RunEmitter hands this group to each dynamic light it adds for the emitter.
    e.precacheGroup = static_cast<uint32_t>(n);
}

void PrecacheEmitter(Sector& s, Emitter& e) {
    // Run-time pose starts as placed and is copied before the attached-group conversion below
    // rewrites position.
    e.currentPosition = e.position;
    e.currentRotation = e.rotation;
    // Group, collision, light and effect names are looked up in lower case; the other texts keep
    // their case.
    for (int t : {kEmitterGroupName, kEmitterCollisionGroup, kEmitterLightName, kEmitterEffectType}) {
        e.texts[t][kEmitterTextSize - 1] = '\0';
        LowerCase(e.texts[t]);
    }
    // A full-width field from the file is cut at its last byte so it stays a C string.
    for (char (&text)[kEmitterTextSize] : e.texts) text[kEmitterTextSize - 1] = '\0';
    // Caches are reset before lookup so an empty text leaves 0, meaning none.
    e.attachedGroup = e.collisionGroup = e.lightProcedure = 0;
    e.effectType = 0;
    if (e.texts[kEmitterGroupName][0])
        e.attachedGroup = static_cast<uint32_t>(FindGroupInSector(s, e.texts[kEmitterGroupName]));
    if (e.texts[kEmitterCollisionGroup][0])
        e.collisionGroup = static_cast<uint32_t>(FindGroupInSector(s, e.texts[kEmitterCollisionGroup]));
    if (e.texts[kEmitterLightName][0]) {
        char name[kEmitterTextSize + 8];
        // A light text "torch" caches procedure "torch.init".
        std::snprintf(name, sizeof name, "%s.init", e.texts[kEmitterLightName]);
        e.lightProcedure = static_cast<uint32_t>(FindProcedure(name, 1));
    }
    if (e.texts[kEmitterOnProcedure][0]) e.onProcedure = static_cast<uint32_t>(FindProcedure(e.texts[kEmitterOnProcedure], 1));
    if (e.texts[kEmitterOffProcedure][0]) e.offProcedure = static_cast<uint32_t>(FindProcedure(e.texts[kEmitterOffProcedure], 1));
    // An unknown type gives 0, which SpawnEffects looks up again on each spawning frame.
    if (e.texts[kEmitterEffectType][0]) e.effectType = GetGfxObjectIndex(e.texts[kEmitterEffectType]);
    if (e.texts[kEmitterSoundProcedure][0])
        e.soundProcedure = static_cast<uint32_t>(FindProcedure(e.texts[kEmitterSoundProcedure], 1));
    // An attached position becomes an offset from basePosition multiplied by baseMatrix in the
    // transposed index order from RunEmitter's use of the group matrix, which for a rotation
    // undoes it.
    if (e.attachedGroup != 0 && e.attachedGroup < kSectorGroupSlots) {
        const SectorGroup& g = s.groups[e.attachedGroup];
        const Vec3 p = {e.position.x - g.basePosition.x, e.position.y - g.basePosition.y,
                        e.position.z - g.basePosition.z};
        const float* b = g.baseMatrix.m;
        e.position = {b[0] * p.x + b[1] * p.y + b[2] * p.z, b[3] * p.x + b[4] * p.y + b[5] * p.z,
                      b[6] * p.x + b[7] * p.y + b[8] * p.z};
    }
    // Stays 0 unless PrecacheLight creates a group for this emitter.
    e.precacheGroup = 0;
    if (e.flags & kEmitterPrecacheLight) PrecacheLight(s, e);
}

// Steps 9.3 to 9.6: the effect objects of one spawning frame. False when the type is
// missing.
bool SpawnEffects(Sector& s, int32_t i, Emitter& e, const Vec3& b, const Vec3& d) {
    // effectType 0 means not yet found and -1 means missing and already reported; both retry the
    // lookup, but only 0 prints the HUD line. The first failure goes 0 to message to -1, the next
    // failure is silent, and a later success caches the index.
    if (e.effectType <= 0) {
        const int32_t type = GetGfxObjectIndex(e.texts[kEmitterEffectType]);
        if (type == 0) {
            if (e.effectType == 0) {
                char text[128];
                std::snprintf(text, sizeof text, "Emitter: Object %s not found.", e.texts[kEmitterEffectType]);
                addmessage(text, kGreyMessageColour);
            }
            e.effectType = kEffectTypeMissing;
            return false;
        }
        e.effectType = type;
    }
    SetLightValues(e.lightValues);
    // GetPath takes the cached slot and may update it; a non-positive result caches 0. The path
    // origin is set to secondOrigin plus the group displacement d.
    if (e.texts[kEmitterPathName][0] && !(e.flags & kEmitterNoPath)) {
        int32_t slot = static_cast<int32_t>(e.pathSlot);
        GetPath(e.texts[kEmitterPathName], &slot);
        e.pathSlot = slot > 0 ? static_cast<uint32_t>(slot) : 0;
        if (PathRecord* path = e.pathSlot ? PathInSlot(static_cast<int32_t>(e.pathSlot)) : nullptr)
            path->origin = {s.secondOrigin.x + d.x, s.secondOrigin.y + d.y, s.secondOrigin.z + d.z};
    }
    const Vec3 half = {e.boxSize.x * 0.5f, e.boxSize.y * 0.5f, e.boxSize.z * 0.5f};
    // Because count is a float, the loop makes ceil(count) objects: 2.5 gives j = 0, 1, 2.
    for (int32_t j = 0; static_cast<float>(j) < e.count; ++j) {
        Vec3 jitter = {0.0f, 0.0f, 0.0f};
        AddRandomJitter(jitter, half.x, half.y, half.z);
        Vec3 p;
        // A non-zero spread adds uniform jitter along the world axes; otherwise the box jitter is
        // turned by the emitter's current rotation.
        if (e.spread != 0.0f) {
            AddRandomJitterUniform(jitter, e.spread);
            p = {b.x + jitter.x, b.y + jitter.y, b.z + jitter.z};
        } else {
            AddRandomJitter(jitter, half.x, half.y, half.z);
            const Vec3 turned = RowTimes(jitter, e.currentRotation);
            p = {b.x + turned.x, b.y + turned.y, b.z + turned.z};
        }
        const int32_t t = SpawnGfxObjectByType(e.effectType, p);
        // A failed spawn ends this frame's batch.
        if (t < 0) break;
        GfxObject& object = GfxObjects.objects[t];
        object.path = static_cast<int32_t>(e.pathSlot);
        // Spawned objects take this sector index and the emitter's collision group, and are moved
        // into their path's local frame.
        object.hitSector = object.collisionSector = i;
        object.collisionGroup = static_cast<int32_t>(e.collisionGroup);
        ToPathLocal(object.path, object.startPosition);
    }
    return true;
}

void RunEmitter(Sector& s, int32_t i, int32_t k, bool drawn, const FrameTimeRecord& time) {
    Emitter& e = s.emitters[k];
    // An emitter needs sound, effects or light, and must not be off or fully locked; in an undrawn
    // sector it also needs kEmitterRunsUndrawn.
    const uint32_t f = e.flags;
    if (!(f & (kEmitterSound | kEmitterEffects | kEmitterLight)) || (f & kEmitterOff) ||
        (f & kEmitterAllLocked) == kEmitterAllLocked || (!drawn && !(f & kEmitterRunsUndrawn)))
        return;

    Vec3 d = {0.0f, 0.0f, 0.0f};
    // An attached emitter follows its group: its rotation is the placed rotation times the group
    // matrix, and its position is the group-local one carried through that matrix plus the group
    // position. d is how far the group has moved from its base.
    if (e.attachedGroup != 0 && e.attachedGroup < kSectorGroupSlots) {
        const SectorGroup& g = s.groups[e.attachedGroup];
        const float* m = g.matrix.m;
        e.currentRotation = Product(e.rotation, g.matrix);
        const Vec3& p = e.position;
        e.currentPosition = {m[0] * p.x + m[3] * p.y + m[6] * p.z + g.position.x,
                             m[1] * p.x + m[4] * p.y + m[7] * p.z + g.position.y,
                             m[2] * p.x + m[5] * p.y + m[8] * p.z + g.position.z};
        d = {g.position.x - g.basePosition.x, g.position.y - g.basePosition.y, g.position.z - g.basePosition.z};
        if (PathRecord* path = e.pathSlot ? PathInSlot(static_cast<int32_t>(e.pathSlot)) : nullptr)
            path->origin = {s.secondOrigin.x + d.x, s.secondOrigin.y + d.y, s.secondOrigin.z + d.z};
    }
    // b is the world position, the current position plus the piece origin; spawn adds turned box
    // jitter and is used only as the sound position.
    const Vec3 b = {e.currentPosition.x + s.origin.x, e.currentPosition.y + s.origin.y,
                    e.currentPosition.z + s.origin.z};
    Vec3 jitter = {0.0f, 0.0f, 0.0f};
    AddRandomJitter(jitter, e.boxSize.x * 0.5f, e.boxSize.y * 0.5f, e.boxSize.z * 0.5f);
    const Vec3 turned = RowTimes(jitter, e.currentRotation);
    const Vec3 spawn = {b.x + turned.x, b.y + turned.y, b.z + turned.z};

    bool on = true;
    bool switched = false;
    // With a period, onTimer 0 means waiting. When pause plus period in ms ends this frame, an
    // on-time of onTime plus a random part starts and a new random pause is drawn. A period of 0
    // keeps the emitter on.
    if (e.period != 0.0f) {
        if (e.onTimer == 0.0f && PeriodEndsThisFrame(TruncToInt((e.currentPause + e.period) * 1000.0f), time)) {
            e.onTimer = e.onTime + RandomFloat(e.onTimeRandom * 1000.0f) * 0.001f;
            e.currentPause = RandomFloat(e.pauseRandom * 1000.0f) * 0.001f;
            switched = true;
        }
        on = e.onTimer > 0.0f;
        // The on procedure runs only on the frame the on-time starts.
        if (switched && e.onProcedure) RunProcedure(static_cast<int32_t>(e.onProcedure));
    }

    // The sound also honours the while-on and at-switch-on flags; the spawn point reaches the
    // procedure through the vector variables.
    if ((f & kEmitterSound) && !(f & kEmitterSoundLocked) && (!(f & kEmitterSoundWhileOn) || on) &&
        (!(f & kEmitterSoundAtSwitchOn) || switched) && e.soundProcedure) {
        FloatVar(EngineVarIndexes.vector) = spawn.x;
        FloatVar(EngineVarIndexes.vector + 1) = spawn.y;
        FloatVar(EngineVarIndexes.vector + 2) = spawn.z;
        RunProcedure(static_cast<int32_t>(e.soundProcedure));
    }

    const bool light = (f & kEmitterLight) && !(f & kEmitterLightLocked) && (!(f & kEmitterLightWhileOn) || on);
    const bool effects =
        (f & kEmitterEffects) && !(f & kEmitterEffectsLocked) && (!(f & kEmitterEffectsWhileOn) || on);
    if (light || effects) {
        // Light values are set once for both the light and the effects.
        SetLightValues(e.lightValues);
        if (light) {
            // The light key is 4000 + 32*i + k, so sector 2, emitter 5 gives 4069.
            const int32_t n = AddProcedureLight(e.texts[kEmitterLightName], b, 4000 + 32 * i + k);
            if (n >= 0) {
                DynamicLights.lights[n].sector = i;
                DynamicLights.lights[n].precacheGroup = static_cast<int32_t>(e.precacheGroup);
            }
        }
        // A frequency at or below 0.001 spawns every frame; otherwise spawning happens once per
        // 1000/frequency ms, so 4 per second spawns every 250 ms.
        if (effects && (e.frequency <= 0.001f || PeriodEndsThisFrame(TruncToInt(1000.0f / e.frequency), time))) {
            const float* r = e.currentRotation.m;
            // Effects start moving at speed along the second row of the current rotation.
            GfxScriptState.spawnVelocity = {e.speed * r[3], e.speed * r[4], e.speed * r[5]};
            SpawnEffects(s, i, e, b, d);
        }
    }

    // The on-time counts down by dt after this frame's work. Passing 0 clamps it to 0 and runs the
    // off procedure, and the emitter then waits for the next period.
    if (e.onTimer > 0.0f) {
        e.onTimer -= time.dt;
        if (e.onTimer < 0.0f) {
            e.onTimer = 0.0f;
            if (e.offProcedure) RunProcedure(static_cast<int32_t>(e.offProcedure));
        }
    }
    // A one-shot emitter locks everything after its first run, so the early return skips it from
    // then on.
    if (e.flags & kEmitterOneShot) e.flags |= kEmitterAllLocked;
}

} // namespace

bool PeriodEndsThisFrame(int32_t periodMs, const FrameTimeRecord& time) {
    // A non-positive period ends on every frame.
    if (periodMs <= 0) return true;
    const int64_t g = time.gameMs;
    const int64_t p = periodMs;
    // This is true when a multiple of p lies in (gameMs - ms, gameMs]. With p 500 and ms 30,
    // gameMs 1020 gives 1520/500=3 against 1490/500=2, so true; gameMs 1100 gives 3 against 3, so
    // false. Adding p keeps the numerators non-negative while gameMs - ms > -p, so the division
    // floors.
    return (g + p) / p != (g - time.ms + p) / p;
}

bool PeriodElapsed(float frequency, const FrameTimeRecord& time) {
    // A zero frequency never fires, and any value up to 0.001, negatives included, fires every
    // frame.
    if (frequency == 0.0f) return false;
    if (frequency <= 0.001f) return true;
    return PeriodEndsThisFrame(TruncToInt(1000.0f / frequency), time);
}

void PrecashEmitters() {
    // Light values stay zero while PrecacheLight evaluates the ".init" procedures.
    SetLightValues(nullptr);
    for (int32_t i = 0; i < SectorCount && i < kMaxSectors; ++i) {
        Sector& s = Sectors[i];
        // The clear covers the first vertexCount marks, clamped to the 65536-entry table.
        if (s.vertexCount > 0) std::memset(gVertexMarks, 0, static_cast<size_t>(s.vertexCount < 65536 ? s.vertexCount : 65536));
        if (!s.emitters) continue;
        for (int32_t k = 0; k < s.emitterCount; ++k) PrecacheEmitter(s, s.emitters[k]);
    }
}

void RunEmitters(const FrameTimeRecord& time) {
    // While DebugVars.theMatrixHasYou is set, no emitter runs or advances its timers.
    if (DebugVars.theMatrixHasYou) return;
    for (int32_t i = 0; i < SectorCount && i < kMaxSectors; ++i) {
        Sector& s = Sectors[i];
        const bool drawn = SectorDrawnFlags[i] != 0;
        // An undrawn sector is visited only with kSectorUndrawnEmitters, and RunEmitter then also
        // requires each emitter's kEmitterRunsUndrawn.
        if ((!drawn && !(s.flags & kSectorUndrawnEmitters)) || !s.emitters) continue;
        for (int32_t k = 0; k < s.emitterCount; ++k) RunEmitter(s, i, k, drawn, time);
    }
}

int32_t FindEmitter(const Sector& sector, const char* name, int32_t first) {
    // The match is exact and case-sensitive, and names are lower case after the sector build.
    // Passing one past a previous hit finds the next emitter of that name; a negative first starts
    // at 0, and -1 means none.
    if (!name || !sector.emitters) return -1;
    for (int32_t i = first < 0 ? 0 : first; i < sector.emitterCount; ++i)
        if (std::strcmp(sector.emitters[i].name, name) == 0) return i;
    return -1;
}
