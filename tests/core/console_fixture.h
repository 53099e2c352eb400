// A clean console language over a temporary working folder, with a command-name list.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/test_support.h"

namespace test {

class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes "data/scripts/commands.txt" with the names (one a line) and loads it.
    void ListCommands(const std::vector<std::string>& names);
    // The render.log lines without their stamps.
    std::vector<std::string> RenderLogLines() const;
    std::vector<std::string> ErrorLogLines() const;
    // Console lines, oldest first, printed since SetUp.
    std::vector<std::string> NewConsoleLines() const;

    TempFolder folder;
};

} // namespace test
