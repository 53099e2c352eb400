#include "app/startup.h"

#include <cmath>
#include <cstring>

#include "app/run_state.h"
#include "app/area.h"
#include "audio/audio.h"
#include "core/core.h"
#include "app/console_commands.h"
#include "app/console_var_table.h"
#include "app/frame.h"
#include "app/game_library.h"
#include "app/input.h"
#include "app/window.h"
#include "net/net.h"
#include "platform/platform.h"
#include "render/render.h"
#include "script/script.h"
#include "sim/sim.h"
#include "world/world.h"

AppRunRecord AppRun;

namespace {

constexpr const char* kInstanceLockName = "KestroMutex";
constexpr uint32_t kBackgroundFrameMs = 50;
constexpr float kPi = 3.14159265358979f;

void AllocateStartupBlocks() {
    TerrainColorBuffer = static_cast<uint8_t*>(AllocOrHalt(EngineMemory, kTerrainColorBufferSize));
    MeshInit(GlassMesh);
    GlassMesh.faceCount = 4096;
    GlassMesh.vertexCount = 16384;
    MeshAlloc(GlassMesh, EngineMemory, 0x407F);
    ShadowModel = CreateScratchModel(kShadowModelRoom, kShadowModelRoom);
}

// The runtime generator is warmed by a time-dependent number of draws, so table contents
// differ from run to run as they always have.
void FillRandomTable() {
    uint32_t warmUp = platform::Milliseconds() & 1023;
    for (uint32_t i = 0; i < warmUp; ++i) RuntimeRand();
    for (int32_t& entry : RandomTable) entry = RuntimeRand() * 1024 / 32767;
}

void FillWaveTables() {
    for (int k = 0; k < kWaveTableSize; ++k) {
        float angle = static_cast<float>(k) * 2.0f * kPi / 512.0f;
        WaveSinTable[k] = std::sin(angle);
        WaveCosTable[k] = std::cos(angle);
    }
}

void LogCpu(const CpuInfo& cpu) {
    printlog("CPU info:");
    printlogf("Physical Processors: %d", cpu.packages);
    printlogf("Logical Processors: %d", cpu.logical);
    printlogf("MMX:    %d", cpu.HasMmx() ? 1 : 0);
    printlogf("MMX_EXT:%d", cpu.HasMmxExt() ? 1 : 0);
    printlogf("SSE:    %d", cpu.HasSse() ? 1 : 0);
    printlogf("SSE2:   %d", cpu.HasSse2() ? 1 : 0);
}

// Pumps the window's messages; runs a frame whenever the queue is empty. Returns the quit
// message's code.
int RunMessageLoop() {
    for (;;) {
        platform::WindowMessage message;
        while (platform::PollMessage(message)) {
            if (message.kind == platform::MessageKind::Quit) return message.code;
            WindowProc(message);
        }
        switch (AppRun.appState) {
        case 0:
            ApplyWindowSize();
            if (AppRun.appActive) {
                RunFrame();
            } else if (AppRun.runsInBackground) {
                // In the background at most about 20 frames a second, enough for the peers.
                const uint32_t start = platform::Milliseconds();
                RunFrame();
                const uint32_t spent = platform::Milliseconds() - start;
                if (spent < kBackgroundFrameMs) platform::SleepMs(kBackgroundFrameMs - spent);
            } else {
                platform::SleepMs(100);
            }
            break;
        case 1:
            TearDownWindow();
            AppRun.appState = 2;
            break;
        default:
            platform::SleepMs(1);  // torn down: waiting for the quit message
            break;
        }
    }
}

void Shutdown() {
    ShutdownNetwork();
    FreeEngine();
    // The "saveconfig" procedure first, so what it writes sees the final state; then the
    // console history.
    RunSaveConfig();
    SaveHistoryFile();
    ReleaseResources();
    FreePhysics();
    platform::ShowCursor(true);
    printlog("Game normal shutdown.");
    LogUploadStats();
}

// What a fatal halt releases above the core, and how an empty halt text asks for the quit.
void HaltSilence() { AudioStop(); }
void HaltRequestQuit() { AppRun.appState = 1; }
void HaltTearDown() {
    // A halt from the worker's own step must not wait for that step to end.
    if (!OnWorkerThread()) WaitForIdleWorker();
    Shutdown3DHardware();
    ShutdownMouseDevice();
    UnloadAudioDriver();
    FreeEngine();
}

} // namespace

void RegisterHaltHooks() { SetHaltHooks({HaltSilence, HaltRequestQuit, HaltTearDown}); }

void ResetConsoleLanguage() {
    ResetConsoleVars();
    ResetConsoleCommands();
    ResetScriptVars();
    RegisterScriptVarCommands();
}

void InitEngine() {
    RegisterHaltHooks();
    ResetConsoleLanguage();
    // A fresh program's action tables are zero: writing them whole would only fault in 24 MB.
    ResetScriptTables(ActionRecordClear::kUsed);
    ResetSetupTypes();
    RegisterCoreCommands();
    RegisterScreenshotCommands();
    RegisterHudCommands();
    RegisterLivingWorldCommands();
    RunFlags.needRVM = 1;
    RunFlags.needRDI = 1;
    ExternalStartPlace = StartPlaceRecord{};

    AllocateStartupBlocks();
    FillRandomTable();
    FillWaveTables();

    for (uint32_t& colour : LightColorBuffer) colour = 0x00808080;
    Sun.sunDirection[0] = -2048.0f;
    Sun.sunDirection[1] = 2896.7468f;
    Sun.sunDirection[2] = -2048.0f;
    CreateDefaultSectorLightMap();

    LoadCommandList();
    RegisterEngineVars();
    RegisterInputVars();
    SetEngineFloat(EngineVarIndexes.curChar, -1.0f);
    SetEngineFloat(EngineVarIndexes.curPlayer, -1.0f);

    ExecuteCfgFile("data\\scripts\\init.cfg");
    ExecuteCfgFile("data\\scripts\\_list.cfg");

    SaveStartupCounts();

    printlogf("Scripts compiled: %d", CompiledProcedureCount());
    printlogf("Vars alocated   : %d+%d", ScriptFloatVars.count, ScriptStringVars.count);
    printlogf("Startup memory allocated: %d", static_cast<int32_t>(MemoryInUse(EngineMemory)));
    LookupHookProcedures();
    ExecuteCommandLine("@m_load data\\scripts\\bin\\main.dll", 0);
    printlog("Init Engine: Ok.");
    KeepStartupTextures();
}

void FreeEngine() {
    StartupCounts = StartupCountsRecord{};
    if (TerrainColorBuffer) MemFree(EngineMemory, TerrainColorBuffer);
    TerrainColorBuffer = nullptr;
    MeshFree(GlassMesh);
    ReleaseScratchModel(ShadowModel);
    ReleaseDefaultSectorLightMap();
}

void LoadCommonResources() {
    printlog("Loading common resources...");
    LoadCommonResourceFiles();
    printlog("...Done.");
}

void ScanCommandLine(int argc, char** argv) {
    // argv[0] is the program's own path, which may contain any key text.
    for (int i = 1; i < argc; ++i)
        if (argv[i] && std::strstr(argv[i], "-map")) AppRun.mapStartPending = 1;
}

void ProcessCommandLine(int argc, char** argv) {
    AppRun.mapStartPending = 0;
    for (int i = 0; i < argc; ++i) {
        const char* arg = argv[i];
        if (!arg) continue;
        printlogf("Process param: %s", arg);
        if (i == 0) continue;  // the program's own path
        // The number stands after the key's two characters, wherever the key is.
        if (std::strstr(arg, "x=")) {
            ExternalStartPlace.flag = 1;
            ExternalStartPlace.x = 512.0f * ReadLeadingFloat(arg + 2);
        }
        if (std::strstr(arg, "y=")) {
            ExternalStartPlace.flag = 1;
            ExternalStartPlace.z = 512.0f * ReadLeadingFloat(arg + 2);
        }
        if (std::strstr(arg, "-map") && i + 1 < argc) {
            StartMap(argv[i + 1]);
            ++i;
        }
    }
}

void LogUploadStats() {
    printlogf("upload_tex_time = %d", TextureState.uploadTexTime);
    printlogf("upload_tex_cnt = %d", TextureState.uploadTexCount);
}

void TearDownWindow() {
    WaitForIdleWorker();
    Shutdown3DHardware();
    ShutdownMouseDevice();
    UnloadAudioDriver();
    platform::MinimizeMainWindow();
    platform::DestroyMainWindow();
    StopWorkerThread();
}

int KestrovarMain(int argc, char** argv) {
    platform::KeepFreedMemory();
    if (!platform::AcquireInstanceLock(kInstanceLockName)) {
        platform::MessageBox("Kestrovar has already launched.", "Kestrovar");
        return 0;
    }
    InitLogs();
    InitPhysics(EngineMemory);
    PreInitRenderer();
    InitEngine();
    SetNetworkDefaults();
    LoadCommonResources();
    ScanCommandLine(argc, argv);
    ExecuteCfgFile("autoexec.cfg");
    ProcessCommandLine(argc, argv);

    CpuInfo cpu;
    DetectCpu(cpu);
    LogCpu(cpu);
    BindTraceRecords();
    // The package count the identification reports is not a processor count on current
    // machines; what the system reports decides whether the worker exists.
    AppRun.multiCpu = platform::ProcessorCount() > 1 ? 1 : 0;

    // A "quit" run by the start-up scripts must survive the loop's reset of the run state,
    // or the program would ignore it and run on.
    bool quitRequested = AppRun.appState == 1;
    int quitCode = 0;
    do {
        AppRun.restartRequested = false;
        AppRun.appState = quitRequested ? 1 : 0;
        quitRequested = false;
        // The tear-down released the device and the mouse device; a new window does not
        // always bring an activation change to ask for them again, so each lifetime does.
        RunFlags.needRVM = 1;
        RunFlags.needRDI = 1;
        CreateMainWindow();
        if (AudioVars.driver != 0)
            LoadAudioDriver(platform::MainWindowHandle(), AudioVars.driver);
        StepFrameTime();
        if (AppRun.multiCpu) StartWorkerThread();
        AppRun.appActive = true;
        AppRun.runsInBackground = false;
        printlog("Entering messages loop.");
        quitCode = RunMessageLoop();
    } while (AppRun.restartRequested);

    Shutdown();
    platform::ReleaseInstanceLock();
    return quitCode;
}

void RunExitHandlers() {
    FreeLevelDll();
    StopWorkerThread();
}
