// The simulation's placeholders: every function and variable here has the least behaviour its
// callers need until the topic named in its marker is built. When that topic's file defines
// one of them, the stub here goes (the link fails while both exist).
#include "sim/sim.h"

// PENDING(physics_world): the physics world's buffers, bodies and step; spawning, linking,
// pushing and removing bodies; waking sleeping bodies when sleep is turned off.
namespace {
int gPhysicsSleepAllowed = 1;
} // namespace
void SetPhysicsSleep(int allowed) { gPhysicsSleepAllowed = allowed != 0; }
void InitPhysicsWorld() {}
void FreePhysicsBuffers() {}
void StepPhysics() {}
void DrawPhysicsDebug() {}
void LinkNextBodyToGrid() {}
void ResetPhysicsBodies() {}
PhysicsBodyListRecord PhysicsBodies;
int32_t SpawnPhysicsObject(int32_t, const Vec3&, float, float, float) { return -1; }
void SetPhysicsObjectEntity(int32_t, int32_t) {}
int32_t SpawnPhysicsItem(const char*, const Vec3&) { return -1; }
void ThrowPhysicsBody(int32_t, const Vec3&, float) {}

// PENDING(bool_damage): the knife model and work meshes, and cutting characters' models.
void PrepareDamageMeshes() {}
void FreeDamageMeshes() {}
bool MakeBoolDamage(int32_t, int32_t, bool) { return false; }
bool MakeBoolDamageAt(int32_t, int32_t, int32_t, int32_t, bool) { return false; }

// PENDING(glass_fracture): breaking glass panes into particles.
void SpawnGlassParticles(float, float, float, float, float, float, float, int32_t, int32_t) {}

// PENDING(radial_damage): explosions hurting and pushing the player, bodies and characters.
void MakeRadialDamage(const Vec3&, float, float, int32_t, int32_t) {}

// PENDING(trace): segment traces against sectors, terrain, bodies and characters; the floor
// trace; the scripts' traces and the "tracer" view of the shared record.
void TraceSegment(TraceRecord& record, uint32_t) { record.segments[0].hitKind = -1; }
void TraceFloor(const Vec3&, int32_t& sector, int32_t& floorGroup) {
    sector = -1;
    floorGroup = 0;
}
void BindTraceRecords() {}
void TraceMultiVectors() {}
void TraceVector(int32_t) {}
bool GetTraceView(int32_t, float*) { return false; }
bool SetTraceView(int32_t, const float*) { return false; }

// PENDING(gfx_objects): the type table with its hook procedures, the server and client
// lists, the script views of the three lists and the release of the objects' models.
void Create_GFX_VTL() {}
int32_t AddServerGfxObject(const GfxObject&) { return -1; }
int32_t SpawnGameObject(int32_t, const Vec3&, int32_t) { return -1; }
bool GetGfxObjectView(GfxObjectList, int32_t, float*) { return false; }
bool SetGfxObjectView(GfxObjectList, int32_t, const float*) { return false; }
void ReleaseGfxObjectModels() {}
bool TakeServerGfxObjectBodyPose(int32_t, Mat3&) { return false; }
bool IsClientGfxHookProcedure(int32_t) { return false; }
int32_t WriteServerGfxObjectsForState(uint8_t*, int32_t) { return 0; }
void ReplaceClientGfxObjectsFromState(const uint8_t*, int32_t) {}

// PENDING(gfx_object_update): stepping, colliding and ending the objects of the three lists.
void UpdateServerGfxObjects() {}
void UpdateClientGfxObjects() {}
void UpdateGfxObjects() {}

// PENDING(ambient_effects): the air bubbles and other effects spawned around the camera.
void SpawnAmbientEffects() {}

// PENDING(dynamic_lights): the full light record (colour, fade times, direction) and the
// lights the scripts add.
void AddDynamicLightFromData(const float*) {}

// PENDING(item_respawns): the queue of picked-up items that come back.
void UpdateItemRespawns() {}
void QueueItemRespawn(int32_t, int32_t, int32_t) {}

// PENDING(poses): sampling tracks into the shared pose and posing models, characters and the
// player's body.
void ResetPose(bool) {}
void SampleTrackIntoPose(int32_t) {}
void PoseCurrentModel() {}
void PoseCharacterSkeleton(int32_t) {}
bool GetCharacterBox(int32_t, float*) { return false; }
void ClientPlayerEyePoint(Vec3&) {}
bool GetPoseSample(int32_t, float*) { return false; }
bool SetPoseSample(int32_t, const float*) { return false; }

// PENDING(characters): the full character record, script-made characters, and what the
// scripts and the console read and change of a character.
bool AddScriptCharacter(const Vec3&, int32_t, int32_t, int32_t, float, int32_t, int32_t) { return false; }
void RemoveCharacter(int32_t) {}
bool GetCharacterId(int32_t, int32_t&) { return false; }
int32_t FindCharacterById(int32_t) { return -1; }
int32_t CountLivingCharactersById(int32_t) { return 0; }
int32_t CountLivingCharactersByGroupId(int32_t) { return 0; }
void SetCharacterState(int32_t, int32_t) {}
bool SetCharacterDamageBit(int32_t, int32_t, bool) { return false; }
void MineCharacter(int32_t) {}
void DetonateCharacter(int32_t) {}
int32_t ScriptCharacterCount() { return 0; }
void SetScriptCharacterCount(int32_t) {}
bool GetCharacterView(int32_t, float*) { return false; }
bool SetCharacterView(int32_t, const float*) { return false; }
bool GetCharacterDamageInfo(int32_t, float*) { return false; }
bool SetCharacterDamageCounters(int32_t, const float*) { return false; }

// PENDING(character_update): the per-frame character update and its animation slots.
void UpdateCharacters() {}
void SetCharacterPhase(int32_t, int32_t) {}
void SetCharacterDamagedPhase(int32_t, int32_t) {}
void SelectHitAnimation(int32_t, int32_t) {}

// PENDING(ai_states): the AI's states and behaviours the game library asks about.
int32_t FindEvadePoint(Character*, float*) { return 0; }
int32_t IsTargetInAttackRange(Character*) { return 0; }
int32_t PickAnimationVariant(Character*, int32_t slot) { return slot; }

// PENDING(path_nets): path-node networks and the route search.
int32_t FindRouteInNet(const PathNet*, int32_t, int32_t) { return -1; }
float FindNearestNodeInNet(const PathNet*, const float*, int32_t* node) {
    if (node) *node = -1;
    return -1.0f;
}
int32_t FindRoute(int32_t, int32_t) { return -1; }
float FindNearestNode(const float*, int32_t* node) {
    if (node) *node = -1;
    return -1.0f;
}
void FindPathNodeByName(const PathNet*, const char*, int32_t*) {}

// PENDING(ai_senses): what characters see and hear of the player.
int32_t CanSeePlayer(Character*) { return 0; }
void FindNodeInSightOfPlayer(Character*, int32_t* node) {
    if (node) *node = -1;
}
void FindNearestVisibleNode(Character*, int32_t* node, float* distance) {
    if (node) *node = -1;
    if (distance) *distance = -1.0f;
}
int32_t HasLineToPlayer(Character*) { return 0; }
void MakeNoise(float) {}

// PENDING(waypoint_graph): linking the waypoint graph and the AI's per-sector tables.
WaypointGraphRecord* WaypointGraph = nullptr;
void PreCalcSectorsAI() {}
void FreeWaypointGraph() {}

// PENDING(character_game_actions): the game-action executor.
bool GetCharacterGameAction(int32_t, CharacterGameActionState&) { return false; }
void ClearCharacterGameAction(int32_t) {}
void UpdateGameActions() {}
void LaunchCharacterGameAction(int32_t, int32_t) {}

// PENDING(player_movement): the player's movement, body and view direction.
void MovePlayer(Player&, float, int32_t) {}
int32_t PlayerBodyIndex(int32_t) { return -1; }
Vec3 HostPlayerDirection() { return {0.0f, 0.0f, 0.0f}; }

// PENDING(player_avatars): item pickup and the remote players' avatars.
void PickUpItems(int32_t) {}
void UpdateRemoteAvatars() {}


// PENDING(dynamic_lights): the light record carries no colour yet; a light adds nothing.
void DynamicLightAmounts(const DynamicLight&, float amounts[3]) { amounts[0] = amounts[1] = amounts[2] = 0.0f; }
