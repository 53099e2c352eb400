// Helpers for the world tests: a temporary data tree and clean resource tables.
#pragma once

#include <gtest/gtest.h>

#include "core/core.h"
#include "support/engine_state.h"
#include "support/test_support.h"
#include "world/world.h"

namespace test {

// Empties the resource tables and the loader settings before and after a test, and checks
// that the engine's memory in use is back where it started.
class ResourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        Clear();
        baseline_ = MemoryInUse(EngineMemory);
    }
    void TearDown() override {
        Clear();
        EXPECT_EQ(MemoryInUse(EngineMemory), baseline_) << "memory left allocated";
    }
    static void Clear() { ResetResourceState(); }

    TempFolder dir_;
    uint32_t baseline_ = 0;
};

} // namespace test
