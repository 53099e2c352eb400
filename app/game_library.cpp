/*
 * Gives the engine's data and functions to game libraries and manages their load, registration and
 * release. FillEngineInterface writes engine addresses and functions into a DllModule. LoadGameDll
 * opens the named library and keeps its "Register" export. Register is then called with a module
 * pointer, so the library can read the filled interface. LevelDll is the shared record for the
 * area's library, and LoadLevelDll runs the whole sequence for each area.
 */
#include "app/game_library.h"

#include <cstdio>
#include <cstring>

#include "audio/audio.h"
#include "app/frame.h"
#include "core/core.h"
#include "net/net.h"
#include "platform/platform.h"
#include "sim/sim.h"
#include "world/world.h"

// Global so that the lookup set in LoadLevelDll can read whichever library is loaded when it is
// called.
DllModule LevelDll;

namespace {

// Handed to libraries as data slot 8; nothing in the engine reads or writes it.
int32_t SpareEngineWord = 0;

} // namespace

// Most data slots hold addresses of engine globals rather than their values, so the library sees
// later changes, such as each frame's FrameTime.dt.
void FillEngineInterface(DllModule& module) {
    EngineInterface& e = module.engine;
    e.characterCount = &CharacterCount;
    e.frameSeconds = &FrameTime.dt;
    e.tick200 = &FrameTime.tick200;
    e.tick1 = &FrameTime.tick1;
    e.clockSeconds = &FrameTime.clockSeconds;
    e.cameraPosition = &Camera.position.x;
    e.cameraLocation = &CameraLocation;
    e.waypointGraph = WaypointGraphRecord();  // filled later in the area load, by PreCalcSectorsAI
    e.spareWord = &SpareEngineWord;
    e.characterTypes = CharacterTypes;
    e.currentCharacterType = PlaybackSubject.playbackCharacterType;
    e.currentCharacter = PlaybackSubject.playbackCharacter;
    e.characters = Characters;
    e.clientPlayers = ClientPlayers;
    e.serverPlayers = ServerPlayers;
    e.playerViewOrigin = &Camera.playerViewOrigin.x;

    e.printlog = printlog;
    e.getWav = GetWav;
    e.addVoice = AddVoice;
    e.addmessage = addmessage;
    e.findRouteInNet = FindRouteInNet;
    e.findNearestNodeInNet = FindNearestNodeInNet;
    e.findRoute = FindRoute;
    e.findNearestNode = FindNearestNode;
    e.canSeePlayer = CanSeePlayer;
    e.findNodeInSightOfPlayer = FindNodeInSightOfPlayer;
    e.findNearestVisibleNode = FindNearestVisibleNode;
    e.hasLineToPlayer = HasLineToPlayer;
    e.findEvadePoint = FindEvadePoint;
    e.isTargetInAttackRange = IsTargetInAttackRange;
    e.findPathNodeByName = FindPathNodeByName;
    e.pickAnimationVariant = PickAnimationVariant;

    module.extModels = ExtModels;
    module.wavs = Wavs;
}

void LoadGameDll(DllModule& module, const char* fileName) {
    // Clearing the whole buffer means a shorter name leaves no tail of the previous one; snprintf
    // cuts longer names to the buffer size minus one.
    std::memset(module.fileName, 0, sizeof module.fileName);
    if (fileName) std::snprintf(module.fileName, sizeof module.fileName, "%s", fileName);
    module.registerProc = nullptr;
    // Without a name the handle is left as it was, so callers release first.
    if (module.fileName[0] == '\0') return;
    module.handle = platform::LoadLibrary(module.fileName);
    if (module.handle)
        module.registerProc =
            reinterpret_cast<GameRegisterFn>(platform::FindSymbol(module.handle, "Register"));
}

bool LoadGameDllByStoredName(DllModule& module) {
    // A local copy is needed because LoadGameDll clears module.fileName before copying from its
    // argument; passing module.fileName itself would load an empty name.
    char name[sizeof module.fileName];
    std::memcpy(name, module.fileName, sizeof name);
    // Forces a terminator even when the stored name fills the buffer.
    name[sizeof name - 1] = '\0';
    ReleaseGameDll(module);  // a library still held must not leak its handle
    LoadGameDll(module, name);
    return module.handle != nullptr;
}

void CallGameDllRegister(const DllModule& module, DllModule* argument) {
    // The handle is checked too, because ReleaseGameDll leaves registerProc set, and a freed
    // library's Register must not be called.
    if (module.handle && module.registerProc) module.registerProc(argument);
}

bool LoadAndRegisterGameDll(DllModule& module, DllModule* argument) {
    if (!LoadGameDllByStoredName(module)) return false;
    CallGameDllRegister(module, argument);
    return true;
}

bool LoadGameModule(DllModule& module, const char* fileName) {
    // Filling comes before loading, so Register already sees the filled slots.
    FillEngineInterface(module);
    ReleaseGameDll(module);
    LoadGameDll(module, fileName);
    CallGameDllRegister(module, &module);
    return module.handle != nullptr;
}

void* GetModuleProc(const DllModule& module, const char* name) {
    if (!module.handle || !name) return nullptr;
    return platform::FindSymbol(module.handle, name);
}

void ReleaseGameDll(DllModule& module) {
    if (module.handle) platform::FreeLibrary(module.handle);
    module.handle = nullptr;
}

void LoadLevelDll(const char* areaName) {
    // The lambda reads LevelDll at call time, so it returns null after FreeLevelDll.
    SetAreaLibraryLookup([](const char* name) { return GetModuleProc(LevelDll, name); });
    printlog("Loading level .dll's:");
    FillEngineInterface(LevelDll);
    char folder[128];
    // Example: "town" gives "data\areas\town\scripts\bin\level.dll"; a null name gives
    // "data\areas\\scripts\bin\level.dll".
    std::snprintf(folder, sizeof folder, "data\\areas\\%s\\", areaName ? areaName : "");
    char path[256];
    std::snprintf(path, sizeof path, "%sscripts\\bin\\level.dll", folder);
    // A library still held (an area loaded without its release) must not leak its handle.
    ReleaseGameDll(LevelDll);
    LoadGameDll(LevelDll, path);
    if (LevelDll.handle && LevelDll.registerProc) LevelDll.registerProc(&LevelDll);
}

void FreeLevelDll() { ReleaseGameDll(LevelDll); }
