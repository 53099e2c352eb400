// What only the world folder itself uses of the sector file.
#pragma once

#include "world/sector_file.h"

// Replaces the last three characters of the path by "csf" and loads that file when the
// result contains ".csf".
void LoadSectorExp(const char* path);
