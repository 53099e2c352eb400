/*
 * Makes a fresh scratch folder the platform root folder for one object's lifetime, so relative
 * writes, reads and existence checks land inside it. The destructor puts back the root saved at
 * construction, then deletes the whole tree and ignores any error.
 */
#include "tests/support/temp_folder.h"

#include <filesystem>

#include "platform/platform.h"
#include "tests/support/scratch_files.h"

namespace test {

TempFolder::TempFolder() : path_(MakeTempFolder("kestro-test")) {
    previousRoot_ = platform::RootFolder();
    platform::SetRootFolder(path_);
}

TempFolder::~TempFolder() {
    platform::SetRootFolder(previousRoot_);
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void TempFolder::Write(std::string_view relative, std::string_view bytes) const {
    WriteFileUnder(path_, relative, bytes);
}

void TempFolder::Write(std::string_view relative, const std::vector<uint8_t>& bytes) const {
    // Views the vector's bytes as chars so both overloads share one write path.
    Write(relative, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string TempFolder::Read(std::string_view relative) const { return ReadFileUnder(path_, relative); }

bool TempFolder::Exists(std::string_view relative) const {
    return std::filesystem::exists(std::filesystem::path(path_) / relative);
}

} // namespace test
