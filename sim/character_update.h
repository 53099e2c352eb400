// The character update of every frame: scripts, animation clock and slots, light, the living
// update (AI decisions, turning and movement with collision) and the dying update with the
// corpse fade. Main thread only.
#pragma once

#include <cstdint>

#include "core/core.h"

struct Character;
struct ClipContext;

// The point the AI treats as the player: the host player with y raised by half its height.
extern Vec3 AiTargetPoint;
// Character index x 12345 + the game ms, set before each character's update.
extern int32_t CharacterUpdateSeed;
// The statistics overlay's counters of the frame's update ("AI", "AI_Trace", "AI_Collision"):
// characters updated, clip surfaces gathered, and the ms spent gathering, in sight traces and
// in the whole update. The frame clock clears them, so a frame without an update shows 0.
struct CharacterUpdateCounters {
    int32_t updated;
    int32_t surfaces;
    double gatherMs;
    double traceMs;
    double updateMs;
};
extern CharacterUpdateCounters CharacterCounters;

// Updates every character; once per frame with a world loaded.
void UpdateCharacters();
void UpdateLivingCharacter(Character& c);
void UpdateDeadCharacter(Character& c);
void UpdateIdleCharacter(Character& c);

// Starts animation slot `slot` of the character ("setch_newphase"), or its damaged variant
// ("setch_newdmphase").
void SetCharacterPhase(int32_t character, int32_t slot);
void SetCharacterDamagedPhase(int32_t character, int32_t slot);
// Chooses the hit animation for a hit of `damage` ("select_hit_ani").
void SelectHitAnimation(int32_t character, int32_t damage);

// Slot operations; a slot without a track is never selected.
// Slot and time 0.
void SetCharacterAnimation(Character& c, int32_t slot);
// Slot, time 0, event mask 0; the yaw carried by the animation is added and the applied root
// offset cleared.
void SetAnimationSlot(Character& c, int32_t slot);
// Time 0, event mask 0, then `slot`, else `fallback`, else the slot stays.
void ChooseAnimationSlot(Character& c, int32_t slot, int32_t fallback);
// The frame's ms on the slot's clock: a looping track wraps, a play-once track holds at its
// last ms; either way the end is reported in animationEnded.
void AdvanceAnimationTime(Character& c);
// The cross-fade clock (256 ms) and the blend-from slot's own clock.
void AdvanceBlendTime(Character& c);
// A slot changed since the frame began starts a cross-fade from that slot.
void StartHitBlend(Character& c);
// The animation's root offset moves the character.
void ApplyRootMotion(Character& c);

void UpdateSurroundings(Character& c);
// Fades a corpse and removes it after 17 s; true when character `index` was removed (the
// last record now sits in its index).
bool UpdateCorpseFade(int32_t index);
bool IsCharacterOutOfPlay(const Character& c);

void TurnAndMove(Character& c);
void MoveCharacter(Character& c);
// Moves by `d` through the surfaces gathered around the character.
void MoveCharacterBy(Character& c, const Vec3& d);
void UnstickCharacter(Character& c);
void AlignToGround(Character& c, float halfLength, float halfWidth, float rate);
void AimAtTarget(Character& c);
// Moves a dying character so that its reach, from 16 units above the feet to 48 units past
// object 4 of its posed main model, leaves the walls gathered around it. A model without
// that object is left alone.
void PushCorpseOutOfWalls(Character& c);
// The same against surfaces already gathered in `context`.
void PushCorpseOutOfSurfaces(Character& c, const ClipContext& context);

// A mine carrier's frame: the beeps of its distance band from the host player (the band's
// procedure runs twice when the band changes, with "param1" 1 then 0, and never more that
// frame), arming within 256 units, and once its mine timer has run a second while armed (or
// with damage bit 4) the script's explosion "game_explodeminedcharacter" with "param1" the
// index and "param2" the id; the carrier then stops being one. The mine sits at object 3 of
// the posed main model, at the feet for a model without it.
void UpdateMineCarrier(int32_t index);
// Water effects near the camera while the effect list has room: a bubble around the
// character, or rings on the water surface around it.
void SpawnWaterBubble(const Character& c);
void SpawnWaterCircles(const Character& c);
