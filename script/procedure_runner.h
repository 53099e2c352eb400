// The procedure runner: executes the compiled lines of a script procedure.
//
// RunProcedure(index) is the engine's one script entry: the frame, the console, actions,
// triggers, emitters, characters and the renderer run procedures through it by number.
// Arguments go into "param1".."param8", "index", "vector.x".. before the call; results come
// back in variables. Nested runs ("call", built-ins, console commands) are recursion,
// bounded at kProcedureCallDepthLimit activations (procedure_runner_local.h). Main thread only.
#pragma once

#include <cstdint>

#include "script/procedure_compiler.h"

// The procedure being run; record 0 of Procedures outside any run. Expressions and
// conditions take their locals from it.
extern ScriptProcedure* CurrentProcedure;

// Runs procedure `index`. Does nothing for index 0 (or one outside the table), while
// "d.noscrips" is set, or when the procedure is locked.
void RunProcedure(int32_t index);
// The variable an assignment line writes: a numeric variable, a local, or the variable one of
// them names; `discarded` when the line names nothing in range.
float* AssignmentTarget(ScriptProcedure& procedure, const ScriptInstruction& line, float& discarded);
