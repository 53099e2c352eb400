// Linking an area's actions and triggers to its sectors and groups, and reloading the action
// script while the area is loaded. Main thread only.
#pragma once

#include <cstdint>

// Resolves every action's default target, prepares its lines, starts the "-started" ones,
// and attaches every trigger to its sector, group and action. A trigger naming a sector and
// group that cannot be resolved exactly halts (the strict lookup's message).
void Link_Actions();
// "d.reloadactions": drops every action, game action, trigger and switch, executes the
// area's "scripts\action.cfg" again and links anew.
void ReloadActions();
