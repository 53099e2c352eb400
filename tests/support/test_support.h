// Shared test helpers: a temporary working folder and halts that throw.
#pragma once

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace test {

// Thrown by the halt handler every test binary installs, so fatal paths can be asserted.
struct HaltError : std::runtime_error {
    int status;
    HaltError(const std::string& text, int s) : std::runtime_error(text), status(s) {}
};

// A fresh folder that the engine's relative names resolve under while it lives.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }
    // Writes a file (folders created) given a path relative to the folder, with '/'.
    void Write(std::string_view relative, std::string_view bytes) const;
    void Write(std::string_view relative, const std::vector<uint8_t>& bytes) const;
    std::string Read(std::string_view relative) const;  // "" when missing
    bool Exists(std::string_view relative) const;

private:
    std::string path_;
    std::string previousRoot_;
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
