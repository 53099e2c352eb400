// An area's life: starting it from the "map" command, loading it from its folder under
// "data\areas", ending it and releasing it again.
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

#include "world/world.h"

// The "map" command's operation: starts the named area ("." for the current one): stops
// recording, releases the textures, resets the game, loads the area and starts the game on
// the own machine. An unknown or malformed name prints "Map not found." and changes nothing.
void StartMap(const char* name);
// "map_end": the area stays loaded until the next load or exit releases it.
void EndMap();
// Loads the area `area` (becomes CurrentMapName). A name that is no area name loads nothing
// and writes "Map not found." to "errors.log". Fatal errors are those of the file readers.
void LoadMap(const char* area);
// Saves the counts of the script tables as they stand (StartupCounts): what the start-up
// scripts defined, which every area release keeps. InitEngine calls it after those scripts.
void SaveStartupCounts();
// Gives back everything of the current area and restores the start-up counts of the script
// tables; safe when nothing is loaded.
void ReleaseResources();
// Clears the game state before a load; returns 1.
int ResetGame();
