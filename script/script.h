// Scripting and world logic: what the other subsystems may use of it.
#pragma once

#include "script/actions.h"
#include "script/builtins.h"
#include "script/definition_blocks.h"
#include "script/engine_vars.h"
#include "script/expression_eval.h"
#include "script/message_queues.h"
#include "script/procedure_compiler.h"
#include "script/procedure_runner.h"
#include "script/script_objects.h"
#include "script/script_vars.h"
#include "script/hooks.h"
#include "script/world_logic.h"
#include "script/setup_types.h"
#include "script/area_links.h"
#include "script/gfx_object_runner.h"
