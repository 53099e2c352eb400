// The area's game library ("level.dll" in the area's scripts\bin folder, loaded as
// "level.so"): loaded with each area, handed the engine interface through its "Register"
// export, asked for character handlers by name, freed with the area.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "app/engine_interface.h"

// The one record for the area's library; empty until an area with a library loads.
extern DllModule LevelDll;

// Writes the data slots, the function slots and the two table addresses; the file name, the
// handle, the Register address and the unset words are left as they are.
void FillEngineInterface(DllModule& module);
// Takes the name (cut to 255 characters) and clears the Register address; with a name, loads
// the library and keeps its "Register" export (null when missing). Failures are silent.
void LoadGameDll(DllModule& module, const char* fileName);
// The named export of the module's library; null without a library or such an export.
void* GetModuleProc(const DllModule& module, const char* name);
// Frees a loaded library and clears the handle; the Register address is left.
void ReleaseGameDll(DllModule& module);

// Members kept for a game library beside the area's, which nothing loads yet.
// Loads the library named by the module's stored file name (as LoadGameDll does with it);
// whether a library is loaded.
bool LoadGameDllByStoredName(DllModule& module);
// Calls the module's Register with `argument` in place of the module; nothing without one.
void CallGameDllRegister(const DllModule& module, DllModule* argument);
// LoadGameDllByStoredName, then, when a library loaded, CallGameDllRegister with `argument`;
// whether a library is loaded.
bool LoadAndRegisterGameDll(DllModule& module, DllModule* argument);
// A whole second library: fills the interface, loads `fileName` and calls its Register with
// the module itself. Whether a library is loaded.
bool LoadGameModule(DllModule& module, const char* fileName);

// The map loader's step for the area `areaName` (after the previous area was released):
// fills the interface, loads "data\areas\<area>\scripts\bin\level.dll" when present and
// calls its Register with the record. An area without a library loads all the same.
void LoadLevelDll(const char* areaName);
// Frees the area's library when one is loaded; at area release and at exit.
void FreeLevelDll();
