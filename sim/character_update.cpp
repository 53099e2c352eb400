/*
 * Runs every character's per-frame update. UpdateCharacters walks the table, skips corpses in
 * undrawn sectors, fades and removes old corpses, and hands every other index to UpdateOne.
 * UpdateOne applies root motion, runs the handler and slot procedures and refreshes the
 * surroundings bits; a standing, unscripted living character then takes a cheap idle path, and
 * every other character gathers clip surfaces and runs the living or dead update. Movement goes
 * through MoveCharacterBy: on open terrain it is one move snapped to the ground, and on a covered
 * cell it is a series of short steps against the surfaces gathered into ClipContextMain.
 * ClipContextMain and the engine variables set before each procedure call are shared state, so the
 * order of these steps matters.
 */
#include "sim/character_update.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/core.h"
#include "net/net.h"
#include "render/render.h"
#include "script/script.h"
#include "sim/ai_queries.h"
#include "sim/camera.h"
#include "sim/character_game_actions.h"
#include "sim/characters.h"
#include "sim/clip_surfaces.h"
#include "sim/gfx_objects.h"
#include "sim/poses.h"
#include "world/world.h"

// Set once a frame by UpdateCharacters to the host player's position raised by half the eye
// height.
Vec3 AiTargetPoint = {0.0f, 0.0f, 0.0f};
// Rewritten before each character's update as its index times 12345 plus the game clock.
int32_t CharacterUpdateSeed = 0;
// Zeroed at the start of each UpdateCharacters, after queued hits are applied. It then accumulates
// per-character counts and timings until the frame's total time is stored.
CharacterUpdateCounters CharacterCounters = {};

namespace {

using namespace vec3;

// Blend window in ms. A new blend starts only when the previous one is older than this, and after
// it AdvanceBlendTime makes the blend source follow the current slot.
constexpr int32_t kBlendMs = 256;
constexpr uint32_t kPlayOnce = 1;  // bit of a track's flags word
// The footprint of one floor probe of the ground alignment.
constexpr float kFloorProbeRadius = 8.0f;

// Null when there is no type record or the slot lies outside 0..kAnimationSlots-1, so callers
// treat such a slot as having length 0.
const AnimTrack* SlotTrack(const Character& c, int32_t slot) {
    if (!c.typeRecord || slot < 0 || slot >= kAnimationSlots) return nullptr;
    return &c.typeRecord->animTracks[slot];
}
int32_t SlotLength(const Character& c, int32_t slot) {
    const AnimTrack* t = SlotTrack(c, slot);
    return t ? t->lengthMs : 0;
}

// A clock past the slot's end wraps on a looping track and holds on a play-once one.
int32_t WrapOrHold(const AnimTrack* track, int32_t ms) {
    // Example: with length 1000 and ms 1250, a looping track gives 250 and a play-once track gives
    // 999. A zero or negative length always gives 0.
    const int32_t length = track ? track->lengthMs : 0;
    if (length <= 0) return 0;
    if (track->trailer2 & kPlayOnce) return length - 1;
    return ms % length;
}

// Result lies in [0, 2π). fmod keeps the sign of its input, so -0.5 becomes 2π - 0.5.
float WrapAngle(float a) {
    a = std::fmod(a, kTwoPi);
    return a < 0.0f ? a + kTwoPi : a;
}
// Maps to [-π, π) so that a heading difference is the shorter way round. For example 3π/2 becomes
// -π/2.
float WrapSigned(float a) {
    a = WrapAngle(a + kPi) - kPi;
    return a;
}
// v moves toward `target` by at most `step`.
float Toward(float v, float target, float step) {
    // Never overshoots the target. For example, v 0.3, target 0 and step 0.5 give 0. The step is
    // expected to be non-negative.
    if (v < target) return std::min(v + step, target);
    return std::max(v - step, target);
}

float CollisionRadius(const Character& c) { return c.typeRecord ? c.typeRecord->boundWidth : 0.0f; }
float CollisionHeight(const Character& c) { return c.typeRecord ? c.typeRecord->boundHeight : 0.0f; }
bool Scripted(const Character& c) { return (c.taskFlags & kTaskScripted) != 0; }
// The external task bit counts only when the scripted bit is clear, and the hold-yaw bit only when
// it is set.
bool DrivenFromOutside(const Character& c) { return (c.taskFlags & kTaskExternal) && !Scripted(c); }
bool HoldsYaw(const Character& c) { return Scripted(c) && (c.taskFlags & kTaskHoldYaw); }
bool CoveredCell(const Character& c) { return c.coveredCell != 0; }

// Steady clock in milliseconds, used only for the timing counters.
double NowMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// The procedure sees the feet position in the vector variables and the slot clock in seconds in
// param1 (1500 ms becomes 1.5), with param1+1 zeroed.
void RunSlotProcedure(Character& c) {
    const AnimTrack* t = SlotTrack(c, c.slot);
    if (!t || t->procedure == 0) return;
    SetEngineFloat(EngineVarIndexes.vector, c.position.x);
    SetEngineFloat(EngineVarIndexes.vector + 1, c.position.y);
    SetEngineFloat(EngineVarIndexes.vector + 2, c.position.z);
    SetEngineFloat(EngineVarIndexes.param1, float(c.slotMs) * 0.001f);
    SetEngineFloat(EngineVarIndexes.param1 + 1, 0.0f);
    // "ontime" counts its calls from 0 in every run and keeps its bits in the run's mask.
    BeginCharacterRun(c.eventMask);
    RunProcedure(int32_t(t->procedure));
    // The script's mask becomes the character's mask. AdvanceAnimationTime and the slot setters
    // zero it, so each loop of a track starts with an empty mask.
    c.eventMask = uint32_t(TruncToInt(EngineFloat(EngineVarIndexes.eventMask)));
}

// The surfaces around the character for its move: the terrain (and on a covered cell the
// sectors, entities and bodies), the other characters while it lives.
void GatherAround(int32_t index, Character& c) {
    const double start = NowMs();
    uint32_t mask = CoveredCell(c) ? 329u : kClipTerrain;
    if (c.health > 0.0f && !GameVars.nocharcoll) mask |= kClipCharacters;
    const float health = c.health;
    ClipContextMain.excludedCharacter = index;
    ClipContextMain.ownBody = -1;
    c.health = 0.0f;  // keeps the character out of its own column pass
    // Gathers within 300 units beyond the collision radius. Characters are included only while
    // this one lives and character collision is not turned off.
    CollectClipSurfaces(ClipContextMain, c.position.x, c.position.y, c.position.z, mask, CollisionRadius(c) + 300.0f, 8);
    // Restored at once, so everything after the gather sees the real health.
    c.health = health;
    CharacterCounters.surfaces += ClipContextMain.surfaceCount;
    CharacterCounters.gatherMs += NowMs() - start;
}

// A sector number out of range, including a negative one for no sector, counts as drawn, so such
// corpses are never skipped.
bool SectorDrawn(int32_t sector) {
    return sector < 0 || sector >= kSectorDrawnFlagCount || SectorDrawnFlags[sector] != 0;
}

void UpdateOne(int32_t i) {
    Character& c = Characters[i];
    // Recorded before anything changes the slot, so a blend started later this frame can begin
    // from where the character stood at the frame's start.
    c.frameStartSlot = c.slot;
    c.frameStartMs = c.slotMs;
    ApplyRootMotion(c);
    // The add-character handler and the first light sample happen once per character, on its first
    // update.
    if (!(c.stateBits & kCharacterFirstUpdateDone)) {
        if (AddCharacterHandlerProcedure) RunProcedure(AddCharacterHandlerProcedure);
        SampleCharacterLight(c);
        c.stateBits |= kCharacterFirstUpdateDone;
    }
    if (c.handlerProcedure) RunProcedure(int32_t(c.handlerProcedure));
    // Frozen, distant or long-unseen characters stop here, after their handler procedure has
    // already run.
    if (IsCharacterOutOfPlay(c)) return;
    ApplyUserTracks(c);
    if (c.stateBits & kCharacterMineCarrier) {
        // The mine script may remove characters. The check after it only catches the index falling
        // past the end of the table.
        UpdateMineCarrier(i);
        if (i >= CharacterCount) return;
    }
    RunSlotProcedure(c);
    UpdateSurroundings(c);
    CharacterUpdateSeed = i * 12345 + FrameTime.gameMs;
    UpdateCharacterDebugText(c);
    // A standing, living, unscripted character skips the gather, the counters, the movement and
    // the periodic light sample.
    if (c.health > 0.0f && c.aiState == kAiStand && !Scripted(c)) {
        UpdateIdleCharacter(c);
        return;
    }
    GatherAround(i, c);
    // The running count before this character, then the character counts.
    if (DebugVars.logstats) printlogf("no = %d, char_id = %d\n", CharacterCounters.updated, c.id);
    ++CharacterCounters.updated;
    if (c.health > 0.0f)
        UpdateLivingCharacter(c);
    else
        UpdateDeadCharacter(c);
    // Light is sampled every fourth frame, staggered by index: character 5 samples on frame 3
    // because 8 % 4 == 0.
    if ((FrameTime.frameCounter + i) % 4 == 0) SampleCharacterLight(c);
    // Cleared so gathers made outside a character's update exclude no one. The idle path returns
    // before this but never set the field.
    ClipContextMain.excludedCharacter = -1;
}

} // namespace

// ---- slots and clocks ----------------------------------------------------------------------

void SetCharacterAnimation(Character& c, int32_t slot) {
    // Changes only the slot and its clock. The event mask, yaw and root offsets carry over, unlike
    // SetAnimationSlot.
    if (!HasAnimationSlot(c, slot)) return;
    c.slot = slot;
    c.slotMs = 0;
}

// Also folds the animation's yaw into the character's yaw, zeroes the event mask and zeroes the
// applied root offset.
void SetAnimationSlot(Character& c, int32_t slot) {
    if (!HasAnimationSlot(c, slot)) return;
    c.slot = slot;
    c.slotMs = 0;
    c.eventMask = 0;
    c.yaw += c.animationYaw;
    c.animationYaw = 0.0f;
    c.appliedRootOffset = {0.0f, 0.0f, 0.0f};
}

void ChooseAnimationSlot(Character& c, int32_t slot, int32_t fallback) {
    // The clock and mask reset even when neither slot exists, so the current slot then restarts
    // from 0.
    c.slotMs = 0;
    c.eventMask = 0;
    if (HasAnimationSlot(c, slot))
        c.slot = slot;
    else if (HasAnimationSlot(c, fallback))
        c.slot = fallback;
}

void SetCharacterPhase(int32_t character, int32_t slot) {
    // An index outside the table is ignored.
    if (character >= 0 && character < CharacterCount) SetCharacterAnimation(Characters[character], slot);
}

void SetCharacterDamagedPhase(int32_t character, int32_t slot) {
    if (character < 0 || character >= CharacterCount) return;
    Character& c = Characters[character];
    // Range-checked like SetCharacterPhase. The slot is first passed through PickAnimationVariant.
    SetCharacterAnimation(c, PickAnimationVariant(&c, slot));
}

void AdvanceAnimationTime(Character& c) {
    // animationEnded is cleared on every call and set only on a call where the clock reaches the
    // track's last millisecond.
    c.animationEnded = 0;
    c.slotMs += FrameTime.ms;
    // Example: length 1000, slotMs 980 and a 30 ms frame give 1010 ≥ 999. The clock loops to 10 or
    // holds at 999, so a held track reports ended again on every later frame. With no track the
    // length is 0, and every call ends at clock 0.
    if (c.slotMs < SlotLength(c, c.slot) - 1) return;
    c.slotMs = WrapOrHold(SlotTrack(c, c.slot), c.slotMs);
    c.eventMask = 0;
    c.rootOffset = c.appliedRootOffset = {0.0f, 0.0f, 0.0f};
    c.animationEnded = 1;
}

void AdvanceBlendTime(Character& c) {
    c.blendMs += FrameTime.ms;
    // Once the blend window has passed, the blend source is simply the current slot.
    if (c.blendMs > kBlendMs) c.blendFromSlot = c.slot;
    // Jump and attack sources keep their clock frozen while blended from.
    if (c.blendFromSlot == kSlotJump || c.blendFromSlot == kSlotAttack) return;
    c.blendFromMs += FrameTime.ms;
    const AnimTrack* t = SlotTrack(c, c.blendFromSlot);
    if (c.blendFromMs >= (t ? t->lengthMs : 0) - 1) c.blendFromMs = WrapOrHold(t, c.blendFromMs);
}

void StartHitBlend(Character& c) {
    // Starts a blend only when the slot changed this frame and no blend is still running;
    // UpdateLivingCharacter repeats the same test inline.
    if (c.frameStartSlot != c.slot && c.blendMs > kBlendMs) {
        c.blendFromSlot = c.frameStartSlot;
        c.blendFromMs = c.frameStartMs;
        c.blendMs = 0;
    }
    AdvanceBlendTime(c);
}

void ApplyRootMotion(Character& c) {
    // Moves by the part of the root offset not yet applied, and the applied offset then catches up
    // fully, so a second call in a row moves nothing. Example: root offset z 40 with 30 applied
    // moves the character 10 along z.
    const Vec3 delta = Sub(c.rootOffset, c.appliedRootOffset);
    c.appliedRootOffset = Add(c.appliedRootOffset, delta);
    c.position = Add(c.position, delta);
}

// ---- the frame -----------------------------------------------------------------------------

void UpdateCharacters() {
    // A replay puts every character where the recording had it; running their scripts, slot
    // procedures, mines and corpse removal on top would act twice and renumber the table the
    // recording indexes.
    if (RecordState.playback != 0) return;
    // Nothing runs while characters are switched off, the debug variable is set or the engine's
    // pause variable is non-zero.
    if (GameVars.characters == 0 || DebugVars.theMatrixHasYou || EngineFloat(EngineVarIndexes.pause) != 0.0f) return;
    const double start = NowMs();
    // Queued hits land before the counters are zeroed and before any character runs.
    ApplyQueuedCharacterHits();
    const Player& host = ServerPlayers[0];
    AiTargetPoint = {host.position[0], host.position[1] + host.eyeHeight * 0.5f, host.position[2]};
    CharacterCounters = {};
    NoticePlayer();
    // No current player while character scripts run.
    SetEngineFloat(EngineVarIndexes.curPlayer, -1.0f);
    // Every character's gathering measures all the others within reach: each is posed again
    // only when its animation state changed, which keeps the frame linear in their count.
    KeepCharacterBoneMeasures(true);
    // The index advances by hand because a removed corpse refills index i with another record.
    for (int32_t i = 0; i < CharacterCount;) {
        SetEngineFloat(EngineVarIndexes.index, float(i));
        SetEngineFloat(EngineVarIndexes.curChar, float(i));
        Character& c = Characters[i];
        // Only corpses with health exactly 0 are skipped. Their corpseTime advances only in
        // UpdateDeadCharacter, so their fade pauses while the sector goes undrawn.
        if (c.health == 0.0f && !SectorDrawn(c.sector)) {
            ++i;
            continue;
        }
        // A removed corpse hands its index to the last record, which is updated in its place.
        if (UpdateCorpseFade(i)) continue;
        UpdateOne(i);
        ++i;
    }
    KeepCharacterBoneMeasures(false);
    // These flags are cleared only after every character has run, so a flag raised during the loop
    // lasts until the end of this update.
    for (int32_t i = 0; i < CharacterCount; ++i) Characters[i].hitThisFrame = Characters[i].heardNoise = 0;
    CharacterCounters.updateMs = NowMs() - start;
}

bool IsCharacterOutOfPlay(const Character& c) {
    if (c.aiState == kAiFreeze) return true;
    // Beyond the view setting times 1024 units; for example, view 8 puts the limit at 8192 units.
    if (Length(Sub(Camera.position, c.position)) > float(RenderVars.view) * 1024.0f) return true;
    if (c.sector >= 0 && c.sector < kMaxSectors)
        return int64_t(Sectors[c.sector].lastDrawnMs) + 10000 < int64_t(FrameTime.gameMs);
    // With no valid sector, the locator's view-mask bit decides.
    return (SectorLocator.viewMask & 0x40) != 0;
}

void UpdateSurroundings(Character& c) {
    const float water = GetWaterLevel(c.position.x, c.position.z);
    const float ground = GetLandHeight(c.position.x, c.position.z);
    // Bit 1 is always set. Bit 2 marks water over the ground and over the feet, bit 4 marks water
    // deep enough to swim while alive, bit 8 marks being inside a sector and bit 0x10 marks a
    // flagged terrain cell.
    uint32_t bits = 1;
    if (water > ground && water > c.position.y) bits |= 2;
    const float swim = c.typeRecord ? c.typeRecord->swimY : 0.0f;
    if (water > ground + swim * c.scale && c.health > 0.0f && water > c.position.y) bits |= 4;
    // The terrain grid is 1024 by 1024 cells of 256 units, and the mask wraps coordinates into it;
    // for example, z 1000 gives row 3.
    const int32_t row = TruncToInt(c.position.z / 256.0f) & 1023, column = TruncToInt(c.position.x / 256.0f) & 1023;
    if (TerrainCellFlags[size_t(row) * 1024 + size_t(column)] & 0x40) bits |= 0x10;
    if (c.sector >= 0) bits |= 8;
    // Bit 0x20 survives from earlier; every other bit is rebuilt here.
    c.surroundings = (c.surroundings & 0x20) | bits;
    c.sectorRecord = c.sector >= 0 && c.sector < kMaxSectors ? &Sectors[c.sector] : nullptr;
    // This holds 0 or 0x10, and CoveredCell tests it only for non-zero.
    c.coveredCell = bits & 0x10;
}

bool UpdateCorpseFade(int32_t index) {
    Character& c = Characters[index];
    // Ids of 5000 and above never fade or get removed here.
    if (c.id >= 5000) return false;
    const float t = c.corpseTime;
    // Timeline of corpseTime: from 10 to 12 s alpha falls from 255 to 0 (127.5 at 11 s); after 12
    // s the second corpse phase starts at full alpha; from 15 to 17 s it fades again; after 17 s
    // the character is removed.
    if (t >= 10.0f && t <= 12.0f) c.alpha = 255.0f - (t - 10.0f) * 127.5f;
    if (t > 12.0f) {
        c.stateBits |= kCharacterSecondCorpsePhase;
        c.alpha = 255.0f;
    }
    if (t > 15.0f && t <= 17.0f) c.alpha = 255.0f - (t - 15.0f) * 127.5f;
    if (t > 17.0f) {
        c.aiState = kAiFreeze;
        RemoveCharacter(index);
        // True tells UpdateCharacters that index now holds a different record and must not be
        // skipped.
        return true;
    }
    return false;
}

// ---- living, dying, idle -------------------------------------------------------------------

void UpdateLivingCharacter(Character& c) {
    const float maxHealth = c.typeRecord ? c.typeRecord->health : c.health;
    const float healRate = c.typeRecord ? c.typeRecord->healRate : 0.0f;
    // Heals dt times healRate/60 per frame, capped at the type's health, but a health already
    // above the cap is left as it is. Example: healRate 60 and dt 0.5 add 0.5.
    c.health = std::min(c.health + FrameTime.dt * healRate / 60.0f, std::max(maxHealth, c.health));
    UpdateCharacterTargets(c);
    if (c.unstickMs > 0) c.unstickMs -= FrameTime.ms;
    // While the wander timer runs (UnstickCharacter's detour), HeadForGoal is paused unless a
    // side-move or run-back slot is playing, so the detour heading stands.
    if (IsSideMoveSlot(c.slot) || IsRunBackSlot(c.slot) || c.wanderMs == 0)
        HeadForGoal(c);
    else
        c.wanderMs = std::max(c.wanderMs - FrameTime.ms, 0);
    // Obstacle steering is only for characters that are neither externally driven nor scripted,
    // and not in attack states 3 or 5.
    if (!(c.taskFlags & (kTaskExternal | kTaskScripted)) && c.aiState != kAiAttack3 && c.aiState != kAiAttack5)
        SteerAroundObstacles(c);
    // The clock advances before SelectBehaviour, so behaviour choice sees this frame's
    // animationEnded.
    AdvanceAnimationTime(c);
    SelectBehaviour(c);
    if (c.frameStartSlot != c.slot && c.blendMs > kBlendMs) {
        c.blendFromSlot = c.frameStartSlot;
        c.blendFromMs = c.frameStartMs;
        c.blendMs = 0;
    }
    AdvanceBlendTime(c);
    TurnAndMove(c);
    // The task check runs after the move, so it sees the position reached this frame.
    if (Scripted(c)) CheckCharacterTask(c);
}

void UpdateDeadCharacter(Character& c) {
    c.aiState = kAiDead;
    c.corpseTime += FrameTime.dt;
    // This branch runs while no death animation is playing yet, or while the user slot plays. It
    // picks the death slot; the else branch plays it out.
    if ((!IsDeathSlot(c.slot) && c.slot != kSlotUser2) || c.slot == kSlotUser) {
        // Dying uses a shorter window of 128 ms before a new blend may start.
        if (c.blendMs > 128) {
            c.blendFromSlot = c.slot;
            c.blendFromMs = c.slotMs;
            c.blendMs = 0;
        }
        if (Scripted(c) && (c.taskFlags & kTaskSetAniDeath)) {
            SetAnimationSlot(c, kSlotUser2);
            c.taskPathTime = 0.0f;
            c.taskStart = c.position;
        } else {
            c.slotMs = 0;
            c.eventMask = 0;
            // RandomInt(7) is offset from kSlotDeath1, falling back to kSlotDeath1 when the type
            // lacks that slot. When neither exists the slot stays, and the choice repeats next
            // frame.
            const int32_t r = RandomInt(7);
            if (HasAnimationSlot(c, kSlotDeath1 + r))
                c.slot = kSlotDeath1 + r;
            else if (HasAnimationSlot(c, kSlotDeath1))
                c.slot = kSlotDeath1;
        }
    } else {
        AdvanceBlendTime(c);
        // A corpse playing its death slot drops all task bits, so scripted tasks stop here.
        c.taskFlags = 0;
        c.slotMs += FrameTime.ms;
        const int32_t length = SlotLength(c, c.slot);
        // The death track holds on its last millisecond rather than looping, and the corpse is
        // pushed out of walls only while the track still runs. A missing track holds at 0.
        if (c.slotMs < length)
            PushCorpseOutOfWalls(c);
        else
            c.slotMs = std::max(length - 1, 0);
    }
    c.facing = {-std::sin(c.yaw), 0.0f, -std::cos(c.yaw)};
    const float dt = FrameTime.dt;
    c.forwardSpeed = Toward(c.forwardSpeed, 0.0f, dt * 10.0f);
    c.lean = Toward(c.lean, 0.0f, dt * 0.5f);
    // A corpse may tilt up to 0.8 in each axis, twice the limit TurnAndMove allows the living.
    AlignToGround(c, CollisionRadius(c), CollisionRadius(c) / 2.0f, 0.8f);
    c.headTurn = Toward(c.headTurn, 0.0f, 2.0f * dt);
    c.torsoPitch = Toward(c.torsoPitch, 0.0f, 2.0f * dt);
    c.torsoYaw = Toward(c.torsoYaw, 0.0f, 2.0f * dt);
    MoveCharacter(c);
}

void UpdateIdleCharacter(Character& c) {
    // Every other slot is forced to sleep; externally driven characters, the user slot and hit
    // slots keep theirs.
    if (!(c.taskFlags & kTaskExternal) && c.slot != kSlotUser && !IsHitSlot(c.slot)) c.slot = kSlotSleep;
    // Setting the blend source to the current slot means idle characters never blend.
    c.blendFromSlot = c.slot;
    AdvanceAnimationTime(c);
    // A finished hit animation returns to the stored returnSlot.
    if (c.animationEnded && (IsHitSlot(c.slot) || IsDamagedHitSlot(c.slot))) c.slot = c.returnSlot;
}

// ---- movement ------------------------------------------------------------------------------

void TurnAndMove(Character& c) {
    const float dt = FrameTime.dt;
    c.slotSpeed = c.typeRecord && c.slot >= 0 && c.slot < kAnimationSlots ? c.typeRecord->slotSpeeds[c.slot] : 0.0f;
    c.yaw = WrapAngle(c.yaw);
    c.heading = WrapAngle(c.heading);
    // The shortest signed turn from yaw to heading.
    const float diff = WrapSigned(c.heading - c.yaw);
    // Leans against the turn by 0.2 of the difference, at most π/10 either way, and faster as the
    // slot speed grows.
    c.lean = Toward(c.lean, std::clamp(-0.2f * diff, -kPi / 10.0f, kPi / 10.0f), (c.slotSpeed + 4.0f) * dt * 0.05f);
    const float typeTurn = c.typeRecord ? c.typeRecord->turnSpeed : 0.0f;
    c.turnSpeed = diff < 0.0f ? -typeTurn : typeTurn;
    float step = dt * c.turnSpeed;
    if (c.slot == kSlotJump || c.slot == kSlotAttack) step *= 0.25f;
    // Snaps to the heading when the remaining turn is smaller than this frame's step. Example: a
    // difference of 0.1 with a step of 0.3 gives yaw = heading. Externally driven and hold-yaw
    // characters do not turn here.
    if (!DrivenFromOutside(c) && !HoldsYaw(c)) c.yaw = std::fabs(step) < std::fabs(diff) ? c.yaw + step : c.heading;
    // Yaw 0 faces -z.
    c.facing = c.lastFacing = {-std::sin(c.yaw), 0.0f, -std::cos(c.yaw)};
    // Speed drops with the turn still to make: a difference of π leaves slotSpeed/(π/2+1), about
    // 0.39 of it.
    c.forwardSpeed = Toward(c.forwardSpeed, c.slotSpeed / (std::fabs(diff / 2.0f) + 1.0f), dt * 20.0f);
    MoveCharacter(c);
    // Two-footed types and path-oriented scripted tasks skip ground tilting.
    const bool twoFoots = c.typeRecord && c.typeRecord->twoFoots;
    if (!twoFoots && !(Scripted(c) && (c.taskFlags & kTaskPathOrientation)))
        AlignToGround(c, CollisionRadius(c), CollisionRadius(c) / 2.0f, 0.4f);
    AimAtTarget(c);
}

void MoveCharacter(Character& c) {
    const float dt = FrameTime.dt;
    Vec3 direction = c.facing;
    if (!Scripted(c)) {
        // Unscripted characters walk along the goal vector in goal mode or while side-moving or
        // running back; otherwise they walk along their facing.
        if (c.moveAlongGoal == 1 || IsSideMoveSlot(c.slot) || IsRunBackSlot(c.slot)) direction = c.goalVector;
    } else if (c.taskFlags & kTaskMoveSet) {
        if (!(c.taskFlags & kTaskRoute)) direction = c.goalVector;
    }
    // Cleared before the path branch, so a frame that does not follow a path never keeps the bit
    // from an earlier frame.
    c.stateBits &= ~kCharacterPathOriented;
    // A path move bypasses push, spin, gravity and stuck detection entirely.
    if (Scripted(c) && (c.taskFlags & kTaskMoveSet) && (c.taskFlags & kTaskPathMove) && c.health > 0.0f) {
        FollowCharacterPath(c);
        return;
    }
    direction.y = 0.0f;
    // Example: speed 2, dt 0.05 and scale 1 give a step of 12.8 units.
    Vec3 step = Scale(Normalised(direction), c.forwardSpeed * dt * 128.0f * c.scale);
    float pushLength = std::sqrt(c.pushX * c.pushX + c.pushZ * c.pushZ);
    // A push of length 1 or less is neither applied nor decayed. Example: length 10 with dt 0.05
    // shrinks to 10 - 11 × 0.3 = 6.7.
    if (pushLength > 1.0f) {
        const float shrunk = std::max(pushLength - (pushLength + 1.0f) * dt * 6.0f, 0.0f);
        c.pushX *= shrunk / pushLength;
        c.pushZ *= shrunk / pushLength;
        step.x += c.pushX * dt * 128.0f;
        step.z += c.pushZ * dt * 128.0f;
    }
    c.spinRate = Toward(c.spinRate, 0.0f, (std::fabs(c.spinRate) + 1.0f) * dt * 6.0f);
    if (!HoldsYaw(c)) c.yaw += dt * c.spinRate * 0.125f;
    c.verticalSpeed -= GameVars.gforce * dt;
    const Vec3 before = c.position;
    MoveCharacterBy(c, {step.x, c.verticalSpeed * dt * 128.0f, step.z});
    // The clamp comes after the move, so this frame's fall used the unclamped speed.
    c.verticalSpeed = std::max(c.verticalSpeed, -10.0f);
    // Vertical speed is kept only when the move actually lowered the character; standing or
    // landing zeroes it.
    if (!(c.position.y < before.y)) c.verticalSpeed = 0.0f;
    const float requested = std::sqrt(step.x * step.x + step.z * step.z);
    const float moved = std::sqrt((c.position.x - before.x) * (c.position.x - before.x) +
                                  (c.position.z - before.z) * (c.position.z - before.z));
    // A frame counts as stuck when it asked for more than 0.1 units and got less than half of it.
    // The fourth stuck frame triggers a detour, unless one is still running.
    if (requested > 0.1f && moved < requested / 2.0f) ++c.stuckCounter;
    if (c.stuckCounter > 3 && c.unstickMs <= 0) {
        c.stuckCounter = 0;
        c.unstickMs = 700;
        // The wander timer keeps HeadForGoal from overriding the detour heading in
        // UpdateLivingCharacter.
        c.wanderMs = 700 + RandomInt(1000);
        UnstickCharacter(c);
    }
}

namespace {

void MoveCharacterThrough(Character& c, const Vec3& d);

} // namespace

void MoveCharacterBy(Character& c, const Vec3& d) {
    // The triggers the move touches see the character's own activator bits.
    const uint32_t activator = TriggerActivatorAuth;
    // Restored after the move, so other movers keep their own activator bits.
    TriggerActivatorAuth = c.autorize;
    MoveCharacterThrough(c, d);
    TriggerActivatorAuth = activator;
}

namespace {

void MoveCharacterThrough(Character& c, const Vec3& d) {
    // A negative height is taken as unplaced and snapped to the ground.
    if (c.position.y < 0.0f) c.position.y = GetLandHeight(c.position.x, c.position.z);
    const float scale = c.scale;
    const float height = CollisionHeight(c) * scale;
    const float swim = c.typeRecord ? c.typeRecord->swimY : 0.0f;
    const float water = GetWaterLevel(c.position.x, c.position.z);
    const bool swimming = (c.surroundings & 4) != 0;
    if (!CoveredCell(c)) {
        const Vec3 start = c.position;
        c.position = Add(c.position, d);
        if (c.health > 0.0f) {
            ClipContextMain.floorGroup = 0;
            ClipContextMain.ownBody = -1;
            // Open ground collides with half the scaled radius, then snaps to the terrain.
            MoveWithCollision(ClipContextMain, c.position, CollisionRadius(c) * scale / 2.0f, height, height / 2.0f);
            c.floorGroup = int32_t(ClipContextMain.floorGroup);
            const float terrain = GetLandHeight(c.position.x, c.position.z);
            if (terrain > c.position.y) {
                const float rise = terrain - c.position.y;
                c.position.y = terrain;
                const float requested = std::sqrt(d.x * d.x + d.z * d.z);
                const float mx = c.position.x - start.x, mz = c.position.z - start.z;
                const float moved = std::sqrt(mx * mx + mz * mz);
                // When snapping up made the character cover more ground than asked, it is cut back
                // to the requested distance and further by the rise. Example: requested 10, moved
                // 15, rise 30 gives k = 0.667 / 3 = 0.222, about 3.3 units.
                if (requested > 0.0f && moved > requested) {
                    float k = requested / moved;
                    if (rise > requested) k /= (rise - requested) / requested + 1.0f;
                    c.position.x = start.x + mx * k;
                    c.position.z = start.z + mz * k;
                }
                c.verticalSpeed = 0.0f;
            }
        } else {
            const float terrain = GetLandHeight(c.position.x, c.position.z);
            if (water > terrain && c.position.y > terrain) {
                // A corpse in water sinks at 500 units a second to the bed, spawning bubbles while
                // more than 32 units above it.
                c.position.y = std::max(c.position.y - 500.0f * FrameTime.dt, terrain);
                if (c.position.y > terrain + 32.0f) SpawnWaterBubble(c);
            } else {
                c.position.y = terrain;
            }
        }
        if (swimming) {
            c.pitchTilt = Toward(c.pitchTilt, 0.0f, 2.0f * FrameTime.dt);
            c.rollTilt = Toward(c.rollTilt, 0.0f, 2.0f * FrameTime.dt);
            // Swimming pins the feet at swimY times scale below the surface. The swimming state
            // comes from this frame's UpdateSurroundings.
            c.position.y = water - swim * scale;
        }
        return;
    }
    const float length = Length(d);
    // Splits the move into n equal parts, each shorter than 40 units: 79 units gives two parts of
    // 39.5.
    const int32_t n = 1 + TruncToInt(length / 40.0f);
    const Vec3 part = Scale(d, 1.0f / float(n));
    float radius = CollisionRadius(c) * scale * 0.75f;
    const AnimTrack* track = SlotTrack(c, c.slot);
    // A corpse with more than 200 ms plus one frame of its track left uses 1.2 times the radius
    // instead of 0.75; at 25 fps that is 240 ms. fps is treated as at least 1.
    if (c.health <= 0.0f && track && track->lengthMs - c.slotMs > 200 + 1000 / std::max(track->fps, 1))
        radius = CollisionRadius(c) * scale * 1.2f;
    float h = height;
    // Path-oriented scripted tasks move with no radius or height.
    if (Scripted(c) && (c.taskFlags & kTaskPathOrientation)) radius = h = 0.0f;
    const float partLength = std::sqrt(part.x * part.x + part.z * part.z);
    for (int32_t k = 0; k < n; ++k) {
        // Every 16th part regathers surfaces around the new position, with a radius 500 units
        // beyond the collision radius.
        if (k > 0 && k % 16 == 0)
            CollectClipSurfaces(ClipContextMain, c.position.x, c.position.y, c.position.z, 345, CollisionRadius(c) + 500.0f, 8);
        const Vec3 before = c.position;
        c.position = Add(c.position, part);
        MoveWithCollision(ClipContextMain, c.position, radius, h, h / 2.0f);
        c.floorGroup = int32_t(ClipContextMain.floorGroup);
        if (swimming) c.position.y = water - swim * scale;
        const float mx = c.position.x - before.x, mz = c.position.z - before.z;
        // A part that moved less than an eighth of its horizontal length ends the move as blocked.
        // A purely vertical move never stops this way.
        if (std::sqrt(mx * mx + mz * mz) < partLength / 8.0f) break;
    }
}

} // namespace

void UnstickCharacter(Character& c) {
    // The side tried first alternates with frame parity.
    const float side = (FrameTime.frameCounter & 1) ? -1.0f : 1.0f;
    const Vec3 start = c.position;
    const auto probe = [&](float a) {
        // Each probe makes a real 148-unit move and then restores the position; it succeeds when
        // more than 100 units were covered.
        MoveCharacterBy(c, {-std::sin(a) * 148.0f, 0.0f, -std::cos(a) * 148.0f});
        const float mx = c.position.x - start.x, mz = c.position.z - start.z;
        c.position = start;
        return std::sqrt(mx * mx + mz * mz) > 100.0f;
    };
    float a = c.yaw + side * kPi / 2.0f;
    if (!probe(a)) {
        a = c.yaw - side * kPi / 2.0f;
        // When both sides fail, the character turns back from its heading.
        if (!probe(a)) a = c.heading + kPi;
    }
    c.heading = a;
}

void AlignToGround(Character& c, float halfLength, float halfWidth, float rate) {
    // A zero size leaves the tilts unchanged.
    if (halfLength <= 0.0f || halfWidth <= 0.0f) return;
    const float dt = FrameTime.dt;
    const Vec3 f = {-std::sin(c.yaw), 0.0f, -std::cos(c.yaw)};
    const Vec3 r = {-f.z, 0.0f, f.x};
    const auto ground = [&](const Vec3& dir, float k) {
        return GetLandHeight(c.position.x + dir.x * k, c.position.z + dir.z * k);
    };
    if (!c.sectorRecord) {
        // Example: halfLength 50 with the ground 120 ahead and 100 behind gives a pitch of 20/110,
        // about 0.18.
        const float pitch = (ground(f, halfLength) - ground(f, -halfLength)) / (2.2f * halfLength);
        const float roll = (ground(r, halfWidth) - ground(r, -halfWidth)) / (3.2f * halfWidth);
        c.pitchTilt = Toward(c.pitchTilt, pitch, 2.0f * dt);
        c.rollTilt = Toward(c.rollTilt, roll, 2.0f * dt);
    } else {
        // Sector floors come from the surfaces gathered around the character. A probe that
        // finds no floor (off an edge, over a hole) reads the feet's height, so the character
        // does not tip toward the gap.
        const float height = CollisionHeight(c) * c.scale;
        const auto floor = [&](const Vec3& dir, float k) {
            const float y = FindFloorBelow(ClipContextMain, c.position.x + dir.x * k, c.position.y,
                                           c.position.z + dir.z * k, kFloorProbeRadius, height, height / 2.0f);
            return y == -1.0f ? c.position.y : y;
        };
        const float pitch = (floor(f, halfLength) - floor(f, -halfLength)) / halfLength * 0.5f;
        const float roll = (floor(r, halfWidth) - floor(r, -halfWidth)) / halfWidth * 0.5f;
        c.pitchTilt = Toward(c.pitchTilt, pitch, dt);
        c.rollTilt = Toward(c.rollTilt, roll, dt);
    }
    // rate is the tilt limit in both axes, not a speed.
    c.pitchTilt = std::clamp(c.pitchTilt, -rate, rate);
    c.rollTilt = std::clamp(c.rollTilt, -rate, rate);
}

void AimAtTarget(Character& c) {
    const float dt = FrameTime.dt;
    const bool attackTask = Scripted(c) && (c.taskFlags & kTaskAttackSet);
    const Vec3 to = Sub(c.attackTarget, c.position);
    const float targetYaw = std::atan2(-to.x, -to.z);
    // The head turns toward the target above the walk state or in a scripted attack task, measured
    // from yaw minus three times the lean. Beyond 1.2566 radians the head returns to centre.
    if (c.aiState > kAiWalk || attackTask) {
        float difference = WrapSigned(targetYaw - (c.yaw - c.lean * 3.0f));
        if (std::fabs(difference) > 1.2566f) difference = 0.0f;
        // Example: a difference of 0.5 with dt 0.05 turns at most (0.3 + 0.04) × 0.4 = 0.136.
        const float rate = (std::min(std::fabs(difference), 0.3f) + 0.04f) * dt * 8.0f;
        c.headTurn = Toward(c.headTurn, difference, rate);
    } else {
        c.headTurn = Toward(c.headTurn, 0.0f, dt);
    }
    // Only two-footed types turn the torso.
    if (!c.typeRecord || !c.typeRecord->twoFoots) return;
    if (IsAttackState(c.aiState) || attackTask) {
        float yaw = WrapSigned(targetYaw - c.yaw);
        // The torso yaw limit of ±1.2566 is lifted in attack states 3 and 5 and for scripted
        // characters.
        const bool unlimited = c.aiState == kAiAttack3 || c.aiState == kAiAttack5 || Scripted(c);
        if (!unlimited) yaw = std::clamp(yaw, -1.2566f, 1.2566f);
        const float flat = std::sqrt(to.x * to.x + to.z * to.z);
        // Pitch is measured from half the unscaled collision height above the feet.
        const float pitch = std::atan2(to.y - CollisionHeight(c) / 2.0f, flat);
        c.torsoYaw = Toward(c.torsoYaw, yaw, dt * 6.0f);
        c.torsoPitch = Toward(c.torsoPitch, pitch, dt * 6.0f);
    } else {
        c.torsoYaw = Toward(c.torsoYaw, 0.0f, dt * 5.0f);
        c.torsoPitch = Toward(c.torsoPitch, 0.0f, dt * 5.0f);
    }
}

void SelectHitAnimation(int32_t character, int32_t damage) {
    if (character < 0 || character >= CharacterCount) return;
    // An out-of-range index is ignored; the damage is passed as a float.
    ApplyCharacterHit(Characters[character], float(damage));
}

namespace {

// The object a falling body reaches out with, and the one that carries a mine.
constexpr uint32_t kCorpseReachObject = 4;
constexpr uint32_t kMineObject = 3;

// The type's main model when it has object `object`, else null.
Model* MainModelWith(const Character& c, uint32_t object) {
    // Only the first model of the type's set is considered, and it must have more than `object`
    // objects.
    if (!c.typeRecord || c.typeRecord->modelSet.modelCount == 0) return nullptr;
    Model* model = c.typeRecord->modelSet.models[0];
    return model && model->objectCount > object ? model : nullptr;
}
// Where object `object` of a posed model sits, relative to the feet.
Vec3 PosedObject(const Model* model, uint32_t object) {
    Vec3 p;
    // Reads the offset from the leading bytes of the object's groupWords, so it means something
    // only after PoseCharacterBones has posed this character, as both callers do first.
    std::memcpy(&p, model->objects[object].groupWords, sizeof p);
    return p;
}
Model* CorpseModel(const Character& c) { return MainModelWith(c, kCorpseReachObject); }

// Distance bands of the mine beeps, far to near; the nearest arms the mine.
constexpr float kMineBandLimits[3] = {1024.0f, 512.0f, 256.0f};
constexpr uint32_t kMineDamageBit = 0x10;  // damage bit 4 sets a mine off without arming
constexpr int32_t kCrowdedEffects = 251;   // water effects stop at this many effect objects

// A water effect of type `type` at `p`, when the area defines the type.
void SpawnWaterEffect(const char* type, const Vec3& p) {
    if (GetGfxObjectIndex(type) != 0) SpawnGfxObject(type, p);
}
bool WaterEffectInReach(const Character& c, float unitsPerView) {
    // Effects spawn only below 251 effect objects and within view times unitsPerView of the
    // camera.
    return GfxObjects.count < kCrowdedEffects &&
           Length(Sub(Camera.position, c.position)) <= float(RenderVars.view) * unitsPerView;
}
float Jitter(int32_t n) { return float(RandomIntSigned(n)); }

} // namespace

void UpdateMineCarrier(int32_t index) {
    if (index < 0 || index >= CharacterCount) return;
    Character& c = Characters[index];
    const int32_t id = c.id;
    // Without a model carrying the mine object, the mine sits at the feet.
    Vec3 mine = c.position;
    if (Model* model = MainModelWith(c, kMineObject)) {
        PoseCharacterBones(c, model);
        mine = Add(c.position, PosedObject(model, kMineObject));
    }
    const Player& host = ServerPlayers[0];
    const Vec3 listener = {host.position[0], host.position[1] + 200.0f, host.position[2]};
    float d = Length(Sub(listener, mine));
    if (std::isnan(d)) d = std::numeric_limits<float>::infinity();  // a broken position is far away
    SetEngineFloat(EngineVarIndexes.vector, mine.x);
    SetEngineFloat(EngineVarIndexes.vector + 1, mine.y);
    SetEngineFloat(EngineVarIndexes.vector + 2, mine.z);
    int32_t band = 0;
    while (band < 3 && !(d > kMineBandLimits[band])) ++band;
    if (band == 3) c.stateBits |= kCharacterMineArmed;
    const int32_t procedure = HookProcedures.distantMineBeeps[band];
    if (procedure != c.mineBandProcedure) {
        // Stored first: whatever the procedure does, the change is answered once.
        c.mineBandProcedure = procedure;
        // The band's procedure runs twice, first with param1 1 and then with 0.
        SetEngineFloat(EngineVarIndexes.param1, 1.0f);
        RunProcedure(procedure);
        SetEngineFloat(EngineVarIndexes.param1, 0.0f);
        RunProcedure(procedure);
        if (index >= CharacterCount || c.id != id) return;  // the script removed the carrier
    }
    if (c.mineTimer < 1.0f) c.mineTimer += FrameTime.dt;
    // The carrier explodes only after a second of carrying, once armed or hit with damage bit 4.
    if (!(c.mineTimer >= 1.0f) || !((c.stateBits & kCharacterMineArmed) || (c.variantBits & kMineDamageBit))) return;
    // The explosion script receives the engine's current character index and the carrier's id.
    SetEngineFloat(EngineVarIndexes.param1, EngineFloat(EngineVarIndexes.curChar));
    SetEngineFloat(EngineVarIndexes.param1 + 1, float(c.id));
    // Cleared before the explosion's script, which may remove the carrier and move another
    // record into its index.
    c.stateBits &= ~(kCharacterMineArmed | kCharacterMineCarrier);
    RunProcedure(HookProcedures.gameExplodeMinedCharacter);
}

void SpawnWaterBubble(const Character& c) {
    if (!WaterEffectInReach(c, 362.0f)) return;
    // Each bubble is scattered randomly around the character's feet.
    SpawnWaterEffect("gfx_wbubble", {c.position.x + Jitter(96), c.position.y, c.position.z + Jitter(96)});
}

void SpawnWaterCircles(const Character& c) {
    if (!WaterEffectInReach(c, 360.0f)) return;
    const float water = GetWaterLevel(c.position.x, c.position.z);
    const Vec3 p = {c.position.x + Jitter(64), water, c.position.z + Jitter(64)};
    // The two rings share one point; the two small circles each scatter a further random distance
    // from it.
    SpawnWaterEffect("gfx_wcirclea", p);
    SpawnWaterEffect("gfx_wcircleb", p);
    for (int k = 0; k < 2; ++k) SpawnWaterEffect("gfx_wcircles", {p.x + Jitter(64), water, p.z + Jitter(64)});
}

void PushCorpseOutOfSurfaces(Character& c, const ClipContext& context) {
    Model* model = CorpseModel(c);
    if (!model) return;
    PoseCharacterBones(c, model);
    const Vec3 object = PosedObject(model, kCorpseReachObject);
    // The reach segment runs from 16 units above the feet to the posed reach object, extended 48
    // units beyond it.
    const Vec3 start = {c.position.x, c.position.y + 16.0f, c.position.z};
    const Vec3 reach = Add(c.position, object);
    const Vec3 along = Sub(reach, start);
    const float length = Length(along);
    // A segment of zero or invalid length leaves the corpse where it is.
    if (!(length > 1e-4f)) return;
    const Vec3 tip = Add(reach, Scale(along, 48.0f / length));
    Vec3 end = tip, from = start;
    PushSegmentOutOfSurfaces(context, end, from);
    // The corpse shifts by however far the surfaces pushed the segment's tip.
    c.position = Add(c.position, Sub(end, tip));
}

void PushCorpseOutOfWalls(Character& c) {
    if (!CorpseModel(c)) return;
    ClipContextMain.excludedCharacter = -1;
    ClipContextMain.ownBody = -1;
    // Gathers with no excluded character and no character surfaces, within 256 units beyond the
    // collision radius.
    CollectClipSurfaces(ClipContextMain, c.position.x, c.position.y, c.position.z, CoveredCell(c) ? 329u : kClipTerrain,
                        CollisionRadius(c) + 256.0f, 8);
    PushCorpseOutOfSurfaces(c, ClipContextMain);
}
