// The lines that the procedure runner and the effect-object interpreter both execute: waves,
// assignments, object data, the console bridges, "case", "goto", "loop", "if", "command",
// "model", "wav" and the two audio settings.
//
// Each runner hands every line to RunCommonOp, which runs the shared ones and passes the rest
// to the runner's own dispatch. Where the two runners differ on a shared line, the difference
// is a compile-time rule. RunCommonOp is forced inline so that the shared lines, the bulk of
// most procedures, cost one dispatch: the procedure runner runs many lines every frame.
// Main thread only.
#pragma once

#include <cstdint>
#include <cstdio>

#include "core/core.h"
#include "script/engine_vars.h"
#include "script/engine_vars_local.h"
#include "script/expression_eval.h"
#include "script/procedure_compiler.h"
#include "script/procedure_compiler_local.h"
#include "script/procedure_runner.h"
#include "audio/audio.h"
#include "script/runner_services.h"
#include "script/script_objects.h"
#include "script/script_vars.h"
#include "sim/sim.h"

// How a runner treats the shared lines on which the two runners differ.
struct CommonOpRules {
    // "set_value" passes `ax` truncated to an integer ("%d") rather than as a float ("%f").
    bool setValueAsInteger;
    // "case" raises its upper bound to its lower bound + 0.01 when it is below that, in the
    // line for good, so that a range written with equal bounds matches its lower bound.
    bool caseRaisesUpperBound;
};

// The procedure a "call" line names, looked up (and a miss reported) on each run until found;
// the index is kept in the line's first cache word. 0 when there is none. A negative word is
// a shader list's remembered miss (render/shader_commands.cpp), looked up again here.
inline int32_t CalledProcedure(ScriptInstruction& line) {
    if (line.cache <= 0) line.cache = FindProcedure(LineText(line), 1);
    return line.cache;
}

// Sets the line index so that the next line run is `target`; a missing label (-1) or a target
// past the end ends the run. Returns false to end it.
inline bool JumpToLine(const ScriptProcedure& procedure, int32_t& lineIndex, int32_t target) {
    if (target < 0 || target > procedure.lineCount) return false;
    lineIndex = target - 1;
    return true;
}

// Runs one line of `procedure`: a shared line here, any other by `ownLine()`, the runner's own
// dispatch. `lineIndex` is the runner's index of the line, which jumps and wave expressions
// move. Returns false when the run ends.
template <CommonOpRules Rules, typename OwnLine>
[[gnu::always_inline]] inline bool RunCommonOp(ScriptProcedure& procedure, int32_t& lineIndex, ScriptInstruction& line,
                                               OwnLine&& ownLine) {
    float& ax = ScriptFloatVars.values[kVarAx];
    switch (line.opcode) {
    case kOpModel:
    case kOpWav: SelectScriptResource(line.opcode, LineText(line), &line.cache); break;
    case kOpSin:
    case kOpTriangle:
    case kOpSawtooth:
    case kOpSRand:
    case kOpRand:
    case kOpMinMax: ApplyWave(line); break;
    case kOpAssignVar:
    case kOpAssignVarIndirect:
    case kOpAssignLocal:
    case kOpAssignLocalIndirect: {
        float discarded = 0.0f;
        EvalExpression(line, &lineIndex, AssignmentTarget(procedure, line, discarded));
        break;
    }
    case kOpAssignString: StringOperation(line, OperandInt(line, 2)); break;
    case kOpGetObjectData: GetObjectData(line); break;
    case kOpSetObjectData: SetObjectData(line); break;
    case kOpGetValue:
        ExecuteCommand(LineText(line), 0);
        ax = LastConsoleValue;
        break;
    case kOpSetValue: {
        char command[kCommandTextSize];
        if constexpr (Rules.setValueAsInteger)
            std::snprintf(command, sizeof command, "%s %d", LineText(line), TruncToInt(ax));
        else
            std::snprintf(command, sizeof command, "%s %f", LineText(line), static_cast<double>(ax));
        ExecuteCommand(command, 0);
        break;
    }
    case kOpCase:
        if constexpr (Rules.caseRaisesUpperBound) {
            if (line.operand[1] < line.operand[0] + 0.01f) line.operand[1] = line.operand[0] + 0.01f;
        }
        if (!(line.operand[0] <= ax && ax < line.operand[1])) ++lineIndex;
        break;
    case kOpGoto: return JumpToLine(procedure, lineIndex, line.cache);
    case kOpLoop: {
        float& cx = ScriptFloatVars.values[kVarCx];
        cx -= 1.0f;
        if (cx > 0.5f) return JumpToLine(procedure, lineIndex, line.cache);
        cx = 0.0f;
        break;
    }
    case kOpIf:
        if (!EvalCondition(line)) lineIndex += line.cache2;
        break;
    case kOpCommand: ExecuteCommandLine(LineText(line), 0); break;
    case kOpAudioSetExtData:
        SetScriptAudioExtData(TruncToInt(line.operand[0]), line.operand[1], line.operand[2], line.operand[3]);
        break;
    case kOpAudioSetAmbient:
        if (line.operand[0] >= 1.0f) ListenerAmbientOverride = TruncToInt(line.operand[0]);
        break;
    default: return ownLine();
    }
    return true;
}
