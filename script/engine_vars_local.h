// What only the script folder uses of the engine variables and hooks: the registers addressed
// by fixed index, the start-up lookup of the hooks and the shader-list lookup by name.
#pragma once

#include <cstdint>

#include "script/engine_vars.h"

// Variables addressed by fixed index.
constexpr int32_t kVarAx = kValueVariable;  // the value register
constexpr int32_t kVarCx = 3;     // the counter of "loop"
constexpr int32_t kStrVarAx = 1;  // the text register "str_ax"

// Start-up, after "init.cfg" and "_list.cfg": looks every hook up by name in a fixed order,
// reporting each missing one ("Procedure not found in cfg: %s" in "errors.log").
void FindHookProcedures();

// Index (from 0) of the first shader list named exactly `name`; 0 also when none matches.
int32_t GetShaderIndex(const char* name);
