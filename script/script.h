// Scripting and world logic: what the other subsystems may use of it. Each topic header
// here is one the other folders call into; the rest of the folder is private to it.
#pragma once

#include "script/action_interpreter.h"
#include "script/action_threads.h"
#include "script/actions.h"
#include "script/area_links.h"
#include "script/builtins.h"
#include "script/engine_vars.h"
#include "script/expression_compiler.h"
#include "script/expression_eval.h"
#include "script/gfx_object_runner.h"
#include "script/group_motion.h"
#include "script/hooks.h"
#include "script/message_queues.h"
#include "script/procedure_compiler.h"
#include "script/procedure_runner.h"
#include "script/saved_blocks.h"
#include "script/script_vars.h"
#include "script/setup_types.h"
#include "script/trigger_blocks.h"
#include "script/triggers.h"
#include "script/world_logic.h"
