// The built-in console commands of the engine core.
#pragma once

// Registers the commands with the console language; at start-up, before any script runs.
void RegisterCoreCommands();
// The "map" command's operation: starts the named area ("." for the current one).
void StartMap(const char* name);
