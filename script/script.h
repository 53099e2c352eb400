// Scripting and world logic: what the other subsystems may use of it.
#pragma once

#include "script/expression_eval.h"
#include "script/script_vars.h"
