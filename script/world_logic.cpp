/*
 * Runs one frame of world logic in a fixed order unless paused, and records how long the steps
 * take. One stopwatch spans the whole call. A second is lapped after the effect objects, the
 * actions, the game actions and the lights, and each lap's seconds go into WorldLogicTimes.
 */
#include "script/world_logic.h"

#include "core/core.h"
#include "net/net.h"
#include "render/render.h"
#include "script/action_run.h"
#include "script/engine_vars.h"
#include "script/script_vars.h"
#include "script/triggers.h"
#include "sim/sim.h"
#include "world/world.h"

WorldLogicTimesRecord WorldLogicTimes = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f};

namespace {

// Actions and game actions wait for the first frames of a game.
constexpr int32_t kFirstActionFrame = 4;

bool Paused() {
    // Index 0, or an index at or past the float table's capacity, means there is no pause
    // variable, so the game never pauses then.
    const int32_t i = EngineVarIndexes.pause;
    return i > 0 && i < kScriptFloatVarCapacity && ScriptFloatVars.values[i] != 0.0f;
}

float Lap(Stopwatch& watch) { return static_cast<float>(StopwatchLap(watch)); }

}  // namespace

void UpdateWorldLogic(const FrameTimeRecord& time) {
    if (Paused()) return;
    Stopwatch total, step;
    StopwatchLap(total);
    AnimateWaypoints();
    UpdateTriggers();
    if (RecordState.playback != 1) {
        if (NetSession.serverMode) UpdateServerGfxObjects();
        UpdateClientGfxObjects();
    }
    SpawnAmbientEffects();
    UpdateItemRespawns();
    RunEmitters(time);

    // This first lap starts the step watch here, so the gfx time leaves out all the earlier steps.
    StopwatchLap(step);
    UpdateGfxObjects();
    WorldLogicTimes.gfx = Lap(step);
    const bool actionsRun = time.frameCounter >= kFirstActionFrame;
    if (actionsRun) RunActions(0, time);
    WorldLogicTimes.actions = Lap(step);
    if (actionsRun) UpdateGameActions();
    WorldLogicTimes.gameActions = Lap(step);
    ApplyDynamicLights();
    WorldLogicTimes.lights = Lap(step);
    WorldLogicTimes.total = Lap(total);
}
