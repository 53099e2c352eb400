// The area being played: its name and the folder every area path is built from. Written
// only by the area load and "map_end"; read by the readers that resolve area paths.
#pragma once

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
