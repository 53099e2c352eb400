// Physics tests over flat terrain at a fixed height, with no sectors and no characters.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "core/core.h"
#include "sim/sim.h"
#include "world/world.h"
#include "box_mesh.h"

namespace test {

class FlatGroundTest : public ::testing::Test {
public:
    static constexpr float kGround = 1000.0f;
    static constexpr float kX = 100000.0f + 256.0f;
    static constexpr float kZ = 100000.0f + 256.0f;

protected:
    void SetUp() override {
        EnsurePhysics();
        ResetPhysicsBodies();
        std::fill(std::begin(TerrainHeights), std::end(TerrainHeights), static_cast<uint16_t>(kGround));
        std::fill(std::begin(TerrainTextureIndex), std::end(TerrainTextureIndex), static_cast<uint16_t>(0));
        SectorCount = 0;
        CharacterCount = 0;
        // The characters an earlier test handed to the step stand in no test's way.
        RequestPhysicsStep();
        DebugVars.physics = 1;
    }
    void TearDown() override {
        DebugVars.physics = 0;
        ResetPhysicsBodies();
        std::fill(std::begin(TerrainTextureIndex), std::end(TerrainTextureIndex), kNoTerrainTexture);
        std::fill(std::begin(TerrainHeights), std::end(TerrainHeights), static_cast<uint16_t>(0));
    }
};

}  // namespace test
