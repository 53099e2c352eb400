// Shared unit-test helpers: halts that throw and a temporary working folder.
#pragma once

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "support/temp_folder.h"

namespace test {

// Thrown by the halt handler every test binary installs, so fatal paths can be asserted.
struct HaltError : std::runtime_error {
    int status;
    HaltError(const std::string& text, int s) : std::runtime_error(text), status(s) {}
};

} // namespace test

// Asserts that `statement` halts with exactly `text`.
#define EXPECT_HALT(statement, text)                                       \
    do {                                                                   \
        try {                                                              \
            statement;                                                     \
            ADD_FAILURE() << "expected a halt: " << (text);                \
        } catch (const ::test::HaltError& halt_) {                         \
            EXPECT_EQ(std::string(halt_.what()), std::string(text));       \
        }                                                                  \
    } while (0)
