/*
 * Each service does the least: no physics object is made (-1), the floor trace finds no sector and
 * group 0, and the rest do nothing.
 */
#include "sim/area_services.h"

int32_t SpawnPhysicsObject(int32_t, const Vec3&, float, float, float) { return -1; }
void SetPhysicsObjectEntity(int32_t, int32_t) {}
void ResetPhysicsBodies() {}

void TraceFloor(const Vec3&, int32_t& sector, int32_t& floorGroup) {
    sector = -1;
    floorGroup = 0;
}

void PrepareDamageMeshes() {}
void FreeDamageMeshes() {}
void PreCalcSectorsAI() {}
void Create_GFX_VTL() {}
void FreeWaypointGraph() {}
void ReleaseGfxObjectModels() {}
void ClearGameObjects() {}
