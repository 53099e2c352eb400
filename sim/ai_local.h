// What the AI's senses, behaviours and the game-action executor share: angles, the type values
// they read, the attack-state switch and the target points of other characters. Main thread
// only.
#pragma once

#include <cstdint>

#include "core/core.h"

struct Character;
struct PathNet;

// The world angle whose facing (-sin a, 0, -cos a) points along (v.x, v.z).
float WorldAngle(const Vec3& v);
// a - b brought into -pi..pi.
float AngleBetween(float a, float b);

// "r.view" x 512: one view range in world units.
float ViewRangeUnits();
// The host player's height (ServerPlayers record 0).
float HostPlayerHeight();
float HostPlayerHealth();

// AI state ATTACK unless the character already retreats or attacks in ATTACK2..ATTACK6.
void SetStateAttack(Character& c);
// A standing character that wakes up: blends from its slot into a run (slot 6), or a jump
// (slot 12) when it stands more than 256 units above the terrain.
void WakeStandingCharacter(Character& c);

// The point 128 units to the left or right of the position, across the xz direction to the
// attack target.
Vec3 SideStepGoal(const Character& c, bool right);
// A move goal at least range / 3 away (|dx| + |dz|) within the map, at terrain height.
void ChooseRandomWalkGoal(Character& c, float range);
// A fire chance by the target distance and the type's fire rate; one draw.
bool FireChance(const Character& c);
bool IsInMeleeRange(const Character& c);

// Where another character is aimed at: object 3 of its posed main model, or half its
// collision height above its feet when the model has no such object.
Vec3 CharacterAimPoint(Character& target);

// The network of a sector by table index; null when it has none.
const PathNet* SectorPathNetByIndex(int32_t sector);

// The steering's pieces: whether a point ahead is blocked for the character (map edge,
// terrain steps, decorations), how many samples along `heading` toward the goal are blocked
// (100 for a wall on a covered cell), and the steering itself with a given score.
bool IsPointBlocked(const Character& c, Vec3 p);
int32_t ScoreHeadingObstruction(Character& c, float heading);
void SteerAroundObstaclesWith(Character& c, int32_t (*score)(Character&, float));
// Turns the heading by a weave while the host player aims at the character.
void DodgePlayerAim(Character& c);
