// A temporary working folder that the engine's relative names resolve under while it lives.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace test {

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
