#include <gtest/gtest.h>

#include "script/procedure_fixture.h"
#include "script/script.h"
#include "sim/sim.h"

namespace {

using PlayerControls = test::ProcedureTest;

TEST_F(PlayerControls, RunTheScriptsControlsHookEachCall) {
    RunCfg("float steps\nprocedure client_work_controls\n{\nsteps = steps + 1\n}\n");
    HookProcedures.clientWorkControls = 0;
    RunPlayerControls();  // no such hook: nothing runs
    EXPECT_EQ(Var("steps"), 0.0f);

    HookProcedures.clientWorkControls = FindProcedure("client_work_controls", 0);
    RunPlayerControls();
    RunPlayerControls();
    EXPECT_EQ(Var("steps"), 2.0f);
    HookProcedures.clientWorkControls = 0;
}

} // namespace
