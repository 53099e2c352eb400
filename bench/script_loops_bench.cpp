// The procedure runner beside Lua 5.4 and LuaJIT's interpreter (its compiler off) on four
// idiomatic loops, all three timed in the same benchmark iterations:
//   locals   arithmetic on the procedure's locals (Lua: `local`)
//   globals  the same arithmetic on global variables
//   call     one call per iteration of a procedure that bumps a counter (Lua: a local
//            function with an upvalue)
//   strings  a number formatted into a text and a piece appended to it
// Counters: `runner_ns`, `lua_ns`, `luajit_ns` per loop iteration in processor time, and the
// runner's time over each (`vs_lua`, `vs_luajit`). Lua 5.4 is linked when the build finds it; LuaJIT is
// loaded at run time from the library its development package installs, so that its C
// interface, which shares Lua's names, stays apart from Lua 5.4's. Either missing leaves its
// columns at 0.
#include <benchmark/benchmark.h>

#include <cstring>
#include <ctime>
#include <string>

#include <dlfcn.h>

#include "app/app.h"
#include "core/core.h"
#include "script/script.h"
#include "tests/support/engine_state.h"

#ifdef KESTRO_HAVE_LUA
#include <lua.hpp>
#endif

namespace {

constexpr int kLoopCount = 10000;

// The arithmetic loop on the runner's variables `i`, `s` and `n`.
std::string RunnerArithmetic(const std::string& i, const std::string& s, const std::string& n) {
    return s + " = 0\n" + i + " = 0\n:top\n" + s + " = " + s + " + " + i + " * 2\n" + i + " = " + i +
           " + 1\nif (" + i + " < " + n + ") goto top\n";
}

// The runner's four loops. Locals are declared between a procedure's header and its body.
std::string RunnerScript() {
    return "float i\nfloat s\nfloat t\nfloat n = 10000\nstring label\n"
           "procedure bump\n{\nt = t + 1\n}\n"
           "procedure loop_locals\nfloat li\nfloat ls\nfloat ln = 10000\n{\n" +
           RunnerArithmetic("li", "ls", "ln") +
           "}\n"
           "procedure loop_globals\n{\n" +
           RunnerArithmetic("i", "s", "n") +
           "}\n"
           "procedure loop_call\nfloat ci\nfloat cn = 10000\n{\n"
           "ci = 0\n:top\ncall bump\nci = ci + 1\nif (ci < cn) goto top\n}\n"
           "procedure loop_strings\nfloat si\nfloat sn = 10000\n{\n"
           "si = 0\n:top\nax = si\nstr \"item %d\"\nlabel = str_ax\nlabel += \":\"\nsi = si + 1\n"
           "if (si < sn) goto top\n}\n";
}

// The same loops as a Lua programmer writes them; the text is valid for both Lua 5.4 and
// LuaJIT. Each function returns what the runner's loop leaves in its variables.
std::string LuaScript() {
    const std::string arithmetic = R"(
  ::top::
  s = s + i * 2
  i = i + 1
  if i < n then goto top end
  return i
end
)";
    return "n = 10000\nfunction loop_locals()\n  local s, i, n = 0, 0, 10000" + arithmetic +
           "function loop_globals()\n  s = 0 i = 0" + arithmetic + R"(
local t = 0
local function bump() t = t + 1 end
function loop_call()
  local i, n = 0, 10000
  ::top::
  bump()
  i = i + 1
  if i < n then goto top end
  return i
end
function loop_strings()
  local i, n, label = 0, 10000, ""
  ::top::
  label = "item " .. i
  label = label .. ":"
  i = i + 1
  if i < n then goto top end
  return label
end
)";
}

enum class Loop { kLocals, kGlobals, kCall, kStrings };

const char* LoopName(Loop loop) {
    switch (loop) {
    case Loop::kLocals: return "loop_locals";
    case Loop::kGlobals: return "loop_globals";
    case Loop::kCall: return "loop_call";
    case Loop::kStrings: return "loop_strings";
    }
    return "";
}

void LoadRunnerLoops() {
    ResetConsoleLanguage();
    for (const char* name : {"float", "string", "procedure"}) AddCommandName(name);
    test::ResetScriptState();
    const std::string script = RunnerScript();
    size_t start = 0;
    while (start < script.size()) {
        size_t end = script.find('\n', start);
        if (end == std::string::npos) end = script.size();
        const std::string line = script.substr(start, end - start);
        ExecuteCommandLine(line.c_str(), 0);
        start = end + 1;
    }
}

// What the runner's loop leaves, in the form the Lua function returns it.
std::string RunnerResult(Loop loop) {
    switch (loop) {
    case Loop::kStrings: return ScriptStringVars.values[GetStrVarIndex("label")];
    case Loop::kGlobals: return std::to_string(static_cast<int>(ScriptFloatVars.values[GetVarIndex("i")]));
    default: {
        const ScriptProcedure& procedure = Procedures.records[FindProcedure(LoopName(loop), 0)];
        return std::to_string(static_cast<int>(procedure.locals[1]));
    }
    }
}

#ifdef KESTRO_HAVE_LUA
struct Lua54 {
    lua_State* state = nullptr;
    Lua54() {
        state = luaL_newstate();
        luaL_openlibs(state);
        if (luaL_dostring(state, LuaScript().c_str()) != LUA_OK) {
            lua_close(state);
            state = nullptr;
        }
    }
    ~Lua54() {
        if (state) lua_close(state);
    }
    std::string Run(Loop loop) {
        lua_getglobal(state, LoopName(loop));
        lua_call(state, 0, 1);
        const char* result = lua_tostring(state, -1);
        std::string text = result ? result : "";
        lua_settop(state, 0);
        return text;
    }
};
#else
struct Lua54 {
    void* state = nullptr;
    std::string Run(Loop) { return ""; }
};
#endif

// LuaJIT 2.1's C interface, reached through the library loader: its names are Lua 5.1's,
// which Lua 5.4 linked into the same program also defines.
struct LuaJit {
    using State = void;
    State* (*newState)() = nullptr;
    void (*openLibs)(State*) = nullptr;
    int (*loadString)(State*, const char*) = nullptr;
    int (*pcall)(State*, int, int, int) = nullptr;
    void (*getField)(State*, int, const char*) = nullptr;
    const char* (*toLString)(State*, int, size_t*) = nullptr;
    int (*toBoolean)(State*, int) = nullptr;
    void (*setTop)(State*, int) = nullptr;
    int (*setMode)(State*, int, int) = nullptr;
    void (*close)(State*) = nullptr;
    void* library = nullptr;
    State* state = nullptr;
    bool compilerOff = false;  // what the interpreter itself reports after the switch

    static constexpr int kGlobalsIndex = -10002;
    static constexpr int kModeEngine = 0;
    static constexpr int kModeOff = 0;

    template <typename F>
    bool Find(F& function, const char* name) {
        function = reinterpret_cast<F>(dlsym(library, name));
        return function != nullptr;
    }

    LuaJit() {
#ifdef KESTRO_LUAJIT_LIBRARY
        // Its own symbols first, so that its calls into its own interface never land in Lua 5.4.
        library = dlopen(KESTRO_LUAJIT_LIBRARY, RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND);
#endif
        if (!library) return;
        if (!Find(newState, "luaL_newstate") || !Find(openLibs, "luaL_openlibs") ||
            !Find(loadString, "luaL_loadstring") || !Find(pcall, "lua_pcall") || !Find(getField, "lua_getfield") ||
            !Find(toLString, "lua_tolstring") || !Find(setTop, "lua_settop") || !Find(setMode, "luaJIT_setmode") ||
            !Find(toBoolean, "lua_toboolean") || !Find(close, "lua_close"))
            return;
        state = newState();
        openLibs(state);
        setMode(state, 0, kModeEngine | kModeOff);  // the interpreter only
        if (loadString(state, "return jit.status()") == 0 && pcall(state, 0, 1, 0) == 0)
            compilerOff = toBoolean(state, -1) == 0;
        setTop(state, 0);
        if (loadString(state, LuaScript().c_str()) != 0 || pcall(state, 0, 0, 0) != 0) {
            close(state);
            state = nullptr;
        }
    }
    ~LuaJit() {
        if (state) close(state);
        if (library) dlclose(library);
    }
    std::string Run(Loop loop) {
        getField(state, kGlobalsIndex, LoopName(loop));
        if (pcall(state, 0, 1, 0) != 0) return "error";
        const char* result = toLString(state, -1, nullptr);
        std::string text = result ? result : "";
        setTop(state, 0);
        return text;
    }
};

// The processor time of this thread: on a shared machine, wall time would charge each language
// with the time other processes took from it.
double ThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

template <typename F>
double Seconds(F&& run) {
    const double start = ThreadSeconds();
    run();
    return ThreadSeconds() - start;
}

void BM_ScriptLoop(benchmark::State& state, Loop loop) {
    LoadRunnerLoops();
    const int32_t procedure = FindProcedure(LoopName(loop), 0);
    Lua54 lua;
    LuaJit luajit;
    double runnerSeconds = 0.0, luaSeconds = 0.0, luajitSeconds = 0.0;
    std::string runnerResult, luaResult, luajitResult;
    for (auto _ : state) {
        runnerSeconds += Seconds([&] { RunProcedure(procedure); });
        if (lua.state) luaSeconds += Seconds([&] { luaResult = lua.Run(loop); });
        if (luajit.state) luajitSeconds += Seconds([&] { luajitResult = luajit.Run(loop); });
    }
    runnerResult = RunnerResult(loop);
    if (luajit.state && !luajit.compilerOff) {
        state.SkipWithError("LuaJIT's compiler is still on");
        return;
    }
    // The three must have done the same work, or the times compare nothing.
    if ((lua.state && luaResult != runnerResult) || (luajit.state && luajitResult != runnerResult)) {
        state.SkipWithError(("results differ: runner '" + runnerResult + "', Lua '" + luaResult + "', LuaJIT '" +
                             luajitResult + "'").c_str());
        return;
    }
    const double loops = static_cast<double>(state.iterations()) * kLoopCount;
    state.counters["runner_ns"] = runnerSeconds * 1e9 / loops;
    state.counters["lua_ns"] = luaSeconds * 1e9 / loops;
    state.counters["luajit_ns"] = luajitSeconds * 1e9 / loops;
    state.counters["vs_lua"] = luaSeconds > 0.0 ? runnerSeconds / luaSeconds : 0.0;
    state.counters["vs_luajit"] = luajitSeconds > 0.0 ? runnerSeconds / luajitSeconds : 0.0;
}
BENCHMARK_CAPTURE(BM_ScriptLoop, locals, Loop::kLocals)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ScriptLoop, globals, Loop::kGlobals)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ScriptLoop, call, Loop::kCall)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ScriptLoop, strings, Loop::kStrings)->Unit(benchmark::kMillisecond);

} // namespace
