// Loading an area from its folder under "data\areas" and releasing it again.
//
// LoadMap runs its phases in a fixed order, each announced in "render.log": release of the
// previous area, the game library, the ".map" terrain layers, the area's scripts, the
// ".rsc" resource list with the sector files, the linking steps, the items and characters,
// the post-load links and the area's start-up script. ReleaseResources gives everything of
// the area back and returns the script tables to what the start-up scripts left.
//
// Main thread only, inside the handling of one console line; no frame runs meanwhile.
#pragma once

#include <cstdint>

constexpr int kMapNameSize = 80;  // 79 characters and a NUL
constexpr int kAreaFolderSize = 96;

// The area the "map" command chose, lower case; empty while none is loaded.
extern char CurrentMapName[kMapNameSize];
// "data\areas\<name>\": the folder every area path is built from; relative path names are
// looked up under it. Empty while no area is loaded.
extern char CurrentAreaFolder[kAreaFolderSize];

// True for a name of 1 to 79 letters, digits, "_" and "-": the only names that may become a
// folder under "data\areas".
bool IsAreaName(const char* name);

// Loads the area named by CurrentMapName. A name that is no area name loads nothing and
// writes "Map not found." to "errors.log". Fatal errors are those of the file readers.
void LoadMap();
// Saves the counts of the script tables as they stand (StartupCounts): what the start-up
// scripts defined, which every area release keeps. InitEngine calls it after those scripts.
void SaveStartupCounts();
// Gives back everything of the current area and restores the start-up counts of the script
// tables; safe when nothing is loaded.
void ReleaseResources();
// Clears the game state before a load; returns 1.
int ResetGame();
