// A console with the procedure blocks, the engine variables and a clean runner.
#pragma once

#include <string>

#include "core/console_fixture.h"
#include "script/procedure_compiler.h"

namespace test {

class ProcedureTest : public ConsoleTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes `text` to "t.cfg" and executes it as a configuration file.
    void RunCfg(const std::string& text);
    // Value of a numeric script variable by name (fails the test when it does not exist).
    float Var(const char* name) const;
    void SetVar(const char* name, float value);
    const char* Str(const char* name) const;
    // The compiled procedure named `name` (fails the test when it does not exist).
    const ScriptProcedure& Proc(const char* name) const;
    // Runs the procedure by name.
    void Run(const char* name);
};

} // namespace test
