// Actions, triggers and their console commands over a clean console, with a small
// hand-made sector table: "hall" (groups "door" and "lift") and "yard" (group "gate").
#pragma once

#include <string>
#include <vector>

#include "net/net.h"
#include "procedure_fixture.h"

namespace test {

class ActionTest : public ProcedureTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The action-control events of the frame as (action, code, b, c).
    std::vector<std::vector<int>> Events() const;
    int32_t ActionIndex(const char* name) const;
    // Console lines since SetUp, or render.log lines, without the "EXECUTE:" echoes.
    std::vector<std::string> Printed() const;
    std::vector<std::string> LoggedLines() const;
};

} // namespace test
