// Placed entities bound to physics bodies, for the tests that trace bodies: a trace meets a
// body only through the model of the entity that rides it, as an area's crates are met.
#pragma once

#include <cstdio>

#include "core/core.h"
#include "script/script.h"
#include "sim/sim.h"
#include "support/engine_state.h"
#include "support/temp_folder.h"
#include "tools/kdata/model_writer.h"
#include "world/world.h"

namespace test {

// Entity type 1 shows a box of half sizes (hx, hy, hz) ("box.cmf" in a folder of its own); the
// entity table and the type table are as they were once the object goes.
class BodyEntities {
public:
    explicit BodyEntities(float half) : BodyEntities(half, half, half) {}
    BodyEntities(float hx, float hy, float hz) {
        ResetResourceState();
        kdata::ModelFileDesc model;
        model.objects = {kdata::BoxObject({-hx, -hy, -hz}, {hx, hy, hz})};
        dir.Write("data/models/box.cmf", kdata::ModelFile(model));
        ClearPlacedContent();
        savedTypeCount = EntityTypeCount;
        savedType = EntityTypes[1];
        EntityTypeCount = 2;
        EntityTypes[1] = EntityType{};
        std::snprintf(EntityTypes[1].modelName, sizeof EntityTypes[1].modelName, "box.cmf");
    }
    ~BodyEntities() {
        ReleaseEntityModels();
        ClearPlacedContent();
        EntityTypes[1] = savedType;
        EntityTypeCount = savedTypeCount;
        ResetResourceState();
    }
    BodyEntities(const BodyEntities&) = delete;
    BodyEntities& operator=(const BodyEntities&) = delete;

    // A box entity riding `body`. Its placement, which a trace of the placed entities would
    // meet, is put 8,000 units from the body along z, out of the tests' way.
    int32_t Ride(int32_t body) {
        const PhysicsBodyState& p = PhysicsBodies.bodies[body];
        const int32_t entity = AddEntity(EntityPlacement{}, 1, p.position.x, p.position.y, p.position.z + 8000.0f, -1);
        if (entity >= 0) SetPhysicsObjectEntity(body, entity);
        return entity;
    }

private:
    TempFolder dir;
    int32_t savedTypeCount = 0;
    EntityType savedType{};
};

} // namespace test
