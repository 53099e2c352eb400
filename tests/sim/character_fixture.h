// Characters for the simulation tests: records of one test type added to the character table,
// the frame state the character update reads saved and put back, and a main model whose
// objects stand at chosen points.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/core.h"
#include "render/render.h"
#include "sim/sim.h"
#include "world/world.h"

namespace test {

// The next record of the character table, zeroed, then: alive in `state`, of `type` (type
// number 1), scale 1, in no sector, playing the walk slot, at `position`.
inline Character& AddCharacter(CharacterType& type, int32_t id, float health, int32_t state,
                               const Vec3& position) {
    Character& c = Characters[CharacterCount++];
    std::memset(static_cast<void*>(&c), 0, sizeof c);
    c.id = id;
    c.health = health;
    c.aiState = state;
    c.typeRecord = &type;
    c.type = 1;
    c.scale = 1.0f;
    c.sector = -1;
    c.slot = c.blendFromSlot = kSlotWalk;
    c.position = position;
    return c;
}

// An empty character table.
inline void ClearCharacters() {
    std::memset(static_cast<void*>(Characters), 0, sizeof Characters);
    CharacterCount = 0;
}

// The game switches, drawing settings and frame clock a test changes, put back by Restore().
struct SavedFrameState {
    GameVarsRecord game = GameVars;
    RenderVarsRecord render = RenderVars;
    FrameTimeRecord time = FrameTime;
    void Restore() const {
        GameVars = game;
        RenderVars = render;
        FrameTime = time;
    }
};

// A scratch model without faces whose `objects` objects stand at the origin, except object
// `index` at `at`. Released with ReleaseScratchModel.
inline Model* ModelWithObjectAt(uint32_t objects, uint32_t index, const Vec3& at) {
    Model* model = CreateScratchModel(0, 1);
    model->objectCount = objects;
    for (uint32_t i = 0; i < objects; ++i) {
        const Vec3 p = i == index ? at : Vec3{0.0f, 0.0f, 0.0f};
        std::memcpy(model->restObjects[i].groupWords, &p, sizeof p);
        model->restObjects[i].objectWord = uint16_t(-1);
    }
    return model;
}

} // namespace test
