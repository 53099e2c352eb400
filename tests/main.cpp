/*
 * Runs every test with the platform's halt handler throwing test::HaltError, so a test can catch a
 * halt as an exception.
 */
#include <gtest/gtest.h>

#include "app/app.h"
#include "platform/platform.h"
#include "support/test_support.h"

namespace {
// A null text is passed on as an empty string, so the error is never built from a null pointer.
void ThrowingHalt(const char* text, int status) { throw test::HaltError(text ? text : "", status); }
} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    platform::SetHaltHandler(ThrowingHalt);
    RegisterHaltHooks();
    return RUN_ALL_TESTS();
}
