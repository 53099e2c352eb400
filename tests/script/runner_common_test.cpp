#include <gtest/gtest.h>

#include <string>

#include "procedure_fixture.h"
#include "script/engine_vars.h"
#include "script/gfx_object_runner.h"
#include "script/procedure_runner.h"
#include "sim/sim.h"

namespace {

using RunnerCommonOps = test::ProcedureTest;

void RunAsProcedure(int32_t index) { RunProcedure(index); }
void RunOnEffectObject(int32_t index) {
    GfxObject self{};
    RunGfxObjectProcedure(index, &self);
}

// The shared lines on which the two runners differ: "case" with equal bounds and the number
// that "set_value" hands to the console.
TEST_F(RunnerCommonOps, CaseAndSetValueFollowEachRunnersRules) {
    const struct {
        const char* procedure;
        void (*run)(int32_t);
        float upperBound;  // the "case" line's second operand after the run
        float ran;         // whether the line after "case 1, 1" ran for ax = 1
        float level;       // after "set_value level" with ax = -2.75
    } cases[] = {
        {"viarunner", RunAsProcedure, 1.01f, 1.0f, -2.75f},
        {"viaeffect", RunOnEffectObject, 1.0f, 0.0f, -2.0f},
    };
    std::string text = "float ran\nfloat level\n";
    for (const auto& c : cases)
        text += std::string("procedure ") + c.procedure +
                "\n{\nax = 1\ncase 1, 1\nran = 1\nax = -2.75\nset_value level\n}\n";
    RunCfg(text);
    for (const auto& c : cases) {
        SetVar("ran", 0.0f);
        SetVar("level", 0.0f);
        c.run(FindProcedure(c.procedure, 0));
        EXPECT_EQ(Var("ran"), c.ran) << c.procedure;
        EXPECT_EQ(Var("level"), c.level) << c.procedure;
        const ScriptProcedure& procedure = Proc(c.procedure);
        int caseLines = 0;
        for (int32_t i = 0; i < procedure.lineCount; ++i) {
            if (procedure.lines[i].opcode != kOpCase) continue;
            EXPECT_FLOAT_EQ(procedure.lines[i].operand[1], c.upperBound) << c.procedure;
            ++caseLines;
        }
        EXPECT_EQ(caseLines, 1) << c.procedure;
    }
}

} // namespace
