// The procedure runner on a loop of variable arithmetic, a conditional jump and a call,
// beside the same loop in Lua 5.4 when it is available.
#include <benchmark/benchmark.h>

#include <chrono>

#include "app/app.h"
#include "core/core.h"
#include "script/script.h"
#include "tests/support/engine_state.h"

#ifdef KESTRO_HAVE_LUA
#include <lua.hpp>
#endif

namespace {

constexpr int kLoopCount = 10000;

// Builds the loop procedure by feeding the script to the console one line at a time, and returns
// the handle that FindProcedure gives for loop_bench. Each benchmark that uses it calls it once,
// outside its timed loop.
int32_t CompileLoopProcedure() {
    ResetConsoleLanguage();
    // Registers the two command words that the script's declaration lines begin with, before any
    // line is run.
    for (const char* name : {"float", "procedure"}) AddCommandName(name);
    // Clears the script state so that each benchmark compiles the globals and both procedures
    // afresh.
    test::ResetScriptState();
    const char* lines[] = {
        "float i", "float s", "float t", "float n = 10000",
        "procedure bump", "{", "t = t + 1", "}",
        "procedure loop_bench", "{", "i = 0", "s = 0", "t = 0",
        ":top", "i = i + 1", "s = s + i", "call bump", "if (i < n) goto top", "}",
    };
    for (const char* line : lines) ExecuteCommandLine(line, 0);
    return FindProcedure("loop_bench", 0);
}

void BM_ProcedureLoop(benchmark::State& state) {
    const int32_t procedure = CompileLoopProcedure();
    // One RunProcedure call runs all 10000 passes of the loop.
    for (auto _ : state) RunProcedure(procedure);
    // Reading s after the last run keeps the loop's work observed. The value is the sum 1 + 2 + …
    // + 10000.
    benchmark::DoNotOptimize(ScriptFloatVars.values[GetVarIndex("s")]);
    // Items are loop passes. For example, 50 iterations count as 500,000 items.
    state.SetItemsProcessed(state.iterations() * kLoopCount);
}
BENCHMARK(BM_ProcedureLoop)->Unit(benchmark::kMicrosecond);

#ifdef KESTRO_HAVE_LUA
constexpr const char* kLuaLoop = R"(
n = 10000
function bump() t = t + 1 end
function loop_bench()
  i = 0 s = 0 t = 0
  ::top::
  i = i + 1
  s = s + i
  bump()
  if i < n then goto top end
end
)";

void BM_LuaLoop(benchmark::State& state) {
    lua_State* lua = luaL_newstate();
    luaL_openlibs(lua);
    // Running the chunk once only defines n and the two global functions. The timed loop then
    // calls loop_bench.
    luaL_dostring(lua, kLuaLoop);
    for (auto _ : state) {
        lua_getglobal(lua, "loop_bench");
        lua_call(lua, 0, 0);
    }
    state.SetItemsProcessed(state.iterations() * kLoopCount);
    lua_close(lua);
}
BENCHMARK(BM_LuaLoop)->Unit(benchmark::kMicrosecond);

// Both loops timed in the same iterations; "ratio" is the runner's time over Lua's.
void BM_ProcedureLoopVersusLua(benchmark::State& state) {
    // Both sides are prepared before timing starts, so neither compile step is counted.
    const int32_t procedure = CompileLoopProcedure();
    lua_State* lua = luaL_newstate();
    luaL_openlibs(lua);
    luaL_dostring(lua, kLuaLoop);
    using Clock = std::chrono::steady_clock;
    double scriptSeconds = 0.0;
    double luaSeconds = 0.0;
    for (auto _ : state) {
        const auto start = Clock::now();
        RunProcedure(procedure);
        const auto middle = Clock::now();
        lua_getglobal(lua, "loop_bench");
        lua_call(lua, 0, 0);
        const auto end = Clock::now();
        // Each side's share of an iteration is summed separately. A slow spell during an iteration
        // therefore falls on both.
        scriptSeconds += std::chrono::duration<double>(middle - start).count();
        luaSeconds += std::chrono::duration<double>(end - middle).count();
    }
    const double loops = static_cast<double>(state.iterations()) * kLoopCount;
    // For example, 0.002 s over 100 iterations is 1,000,000 passes, which gives 2 ns a pass.
    state.counters["runner_ns_per_loop"] = scriptSeconds * 1e9 / loops;
    state.counters["lua_ns_per_loop"] = luaSeconds * 1e9 / loops;
    // A value above 1 means the runner was slower. A Lua total of zero reports 0 rather than
    // dividing by it.
    state.counters["ratio"] = luaSeconds > 0.0 ? scriptSeconds / luaSeconds : 0.0;
    lua_close(lua);
}
BENCHMARK(BM_ProcedureLoopVersusLua)->Unit(benchmark::kMillisecond);
#endif

} // namespace
