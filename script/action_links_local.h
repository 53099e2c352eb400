// The action linker's own steps: preparing one action's lines.
#pragma once

#include <cstdint>

#include "script/action_links.h"

constexpr int kEnumExportLimit = 15;

// Fills an action's points, export entries and export variables from its "vectorr",
// "center", "export" and "enum_exports" lines and sums its section times into the duration.
// Halts with "Too many 'vectorr' commands.", "Too many 'center' commands." or "Too many
// enumexport iterations." before a table would overflow.
void PrepareActionCommands(int32_t a);
