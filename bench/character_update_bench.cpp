// The characters' frame with many of them standing together: n characters of the demo guard's
// model (its bones and vertices, the type's walking track lengths, no scripts) in a square
// 64 units apart near the camera, so that every one of them is within reach of every other's
// clip gathering. `us_per_character` is the processor time of one UpdateCharacters per
// character: it must stay flat as the count grows (within 1.5x from 10 to 160), and 160
// guards must take at most 4 ms a frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/core.h"
#include "platform/platform.h"
#include "render/render.h"
#include "sim/sim.h"
#include "tests/support/engine_state.h"
#include "world/world.h"

namespace {

// The guard's model, read once from the demo tree (only read, never written).
Model* GuardModel() {
    static Model* model = [] {
        platform::SetRootFolder(KESTRO_DEMO_TREE);
        test::ResetConsoleState();
        test::ResetResourceState();
        char name[] = "characters\\demo\\guard.cmf";
        int32_t slot = 0;
        GetModel(name, &slot);
        return ResourceLookup.currentModelSet ? ResourceLookup.currentModel : nullptr;
    }();
    return model;
}

void BM_CharacterUpdate(benchmark::State& state) {
    Model* model = GuardModel();
    if (!model) {
        state.SkipWithError("the demo guard's model did not load");
        return;
    }
    const GameVarsRecord savedGame = GameVars;
    const RenderVarsRecord savedRender = RenderVars;
    const FrameTimeRecord savedTime = FrameTime;
    GameVars.characters = 1;
    RenderVars.view = 36;
    Camera.position = {0.0f, 0.0f, 0.0f};
    FrameTime.ms = 16;
    FrameTime.dt = 0.016f;
    static CharacterType guard;
    std::memset(static_cast<void*>(&guard), 0, sizeof guard);
    guard.health = 100.0f;
    guard.turnSpeed = 2.0f;
    guard.boundWidth = 24.0f;
    guard.centreObject = guard.bodyObject = -1;
    guard.modelSet.modelCount = 1;
    guard.modelSet.models[0] = model;
    for (int slot : {0, 1}) guard.animTracks[slot].lengthMs = 1000;
    const int n = int(state.range(0));
    const int side = int(std::ceil(std::sqrt(double(n))));
    std::vector<Vec3> places;
    for (int i = 0; i < n; ++i) places.push_back({100.0f + 64.0f * float(i % side), 0.0f, 100.0f + 64.0f * float(i / side)});
    std::memset(static_cast<void*>(Characters), 0, sizeof Characters);
    CharacterCount = 0;
    for (int i = 0; i < n; ++i) {
        Character& c = Characters[CharacterCount++];
        c.id = i + 1;
        c.health = 100.0f;
        c.aiState = kAiWalk;  // walking: each gathers the surfaces and the others around it
        c.typeRecord = &guard;
        c.type = 1;
        c.scale = c.spawnScale = 1.0f;
        c.sector = -1;
        c.slot = c.blendFromSlot = 1;
        c.yaw = 0.3f * float(i);
    }
    for (auto _ : state) {
        // Back where they stood, walking again (with no goal the AI may stop them).
        for (int i = 0; i < n; ++i) {
            Characters[i].position = places[size_t(i)];
            Characters[i].aiState = kAiWalk;
        }
        UpdateCharacters();
    }
    state.counters["updated"] = double(CharacterCounters.updated);  // characters that gathered and moved
    state.counters["us_per_character"] =
        benchmark::Counter(double(state.iterations()) * double(n) * 1e-6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    std::memset(static_cast<void*>(Characters), 0, sizeof Characters);
    CharacterCount = 0;
    GameVars = savedGame;
    RenderVars = savedRender;
    FrameTime = savedTime;
}
BENCHMARK(BM_CharacterUpdate)->Arg(10)->Arg(40)->Arg(160)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

} // namespace
