// What the area load and release ask of the simulation: physics objects for placed props,
// the floor trace, the work meshes of the boolean damage, the AI and effect-object set-up.
// Until the simulation work fills them each does the least. Main thread only.
#pragma once

#include <cstdint>

#include "core/vector_math.h"

// Spawns a physics object of `physItemType` at `position` with three angles (radians); its
// index, or -1 when none was made.
int32_t SpawnPhysicsObject(int32_t physItemType, const Vec3& position, float yaw,
                           float angle2, float angle3);
// Tells physics object `object` which entity it belongs to.
void SetPhysicsObjectEntity(int32_t object, int32_t entity);
// Removes every physics body and resets the physics world.
void ResetPhysicsBodies();

// The floor trace from `from` straight down: the sector under the point (-1 none) and the
// global number of the sector group it hits (0 for a floor of no group).
void TraceFloor(const Vec3& from, int32_t& sector, int32_t& floorGroup);

// The three work meshes of the boolean damage.
void PrepareDamageMeshes();
void FreeDamageMeshes();

// "PreCalcSectorsAI();": the AI's per-sector tables.
void PreCalcSectorsAI();
// "Create_GFX_VTL();": the effect objects' vertex tables.
void Create_GFX_VTL();
// Frees the waypoint graph's node and link blocks.
void FreeWaypointGraph();
// The game reset: releases the models of the live effect objects and empties the main,
// server and client lists, the dynamic lights, the flares and the item respawn queue.
void ReleaseGfxObjectModels();
void ClearGameObjects();
