// Linking an area's actions and triggers to its sectors and groups, and reloading the action
// script while the area is loaded. Main thread only.
#pragma once

#include <cstdint>

constexpr int kEnumExportLimit = 15;

// Fills an action's points, export entries and export variables from its "vectorr",
// "center", "export" and "enum_exports" lines and sums its section times into the duration.
// Halts with "Too many 'vectorr' commands.", "Too many 'center' commands." or "Too many
// enumexport iterations." before a table would overflow.
void PrepareActionCommands(int32_t a);
// Resolves every action's default target, prepares its lines, starts the "-started" ones,
// and attaches every trigger to its sector, group and action. A trigger naming a sector and
// group that cannot be resolved exactly halts (the strict lookup's message).
void Link_Actions();
// "d.reloadactions": drops every action, game action, trigger and switch, executes the
// area's "scripts\action.cfg" again and links anew.
void ReloadActions();
