// The area's game library, loaded per area and handed the engine interface.
#pragma once

#include <cstdint>

// The map loader's step for the area `areaName` (after the previous area was released):
// loads the area's library when present. An area without a library loads all the same.
void LoadLevelDll(const char* areaName);
// Frees a game library that is still loaded; also the exit handler's work.
void FreeLevelDll();

// A placed character's handler named `name`: the script procedure of that name first; when
// there is none, the area library's export of that name. Either result may be 0/null; returns
// false when neither exists (the area loader reports it).
bool FindCharacterHandler(const char* name, uint32_t& procedure, void*& libraryHandler);
