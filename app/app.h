// The program's top layer: what the entry point, the tests and the tools may use of it.
// Start-up and shutdown, the frame and its worker, an area's life, the window, input and
// key bindings, the console-variable table, the command sets that act on several subsystems
// and the area's game library. No subsystem includes this folder; they reach the program
// through the hooks it registers (SetHaltHooks, ConsoleHooks, the area-library lookup) and
// the steps it hands them as parameters.
#pragma once

#include "app/area.h"
#include "app/console_commands.h"
#include "app/console_var_table.h"
#include "app/engine_interface.h"
#include "app/frame.h"
#include "app/game_library.h"
#include "app/input.h"
#include "app/key_bindings.h"
#include "app/resource_preload.h"
#include "app/run_state.h"
#include "app/startup.h"
#include "app/window.h"
#include "app/world_commands.h"
