/*
 * Makes temporary folders with mkdtemp, keeps one shared scratch folder that is made on first use
 * and removed when the process exits, and writes and reads whole files under a folder in binary
 * mode.
 */
#include "tests/support/scratch_files.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace test {

namespace {

// Empty until ScratchFolder first makes the folder; RemoveScratch reads it at exit.
std::string gScratch;

void RemoveScratch() {
    std::error_code ignored;
    if (!gScratch.empty()) std::filesystem::remove_all(gScratch, ignored);
}

} // namespace

std::string MakeTempFolder(const char* prefix) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    // mkdtemp fills in the X's in place, so it needs a writable, null-terminated copy of the
    // pattern.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data())) {
        std::perror("mkdtemp");
        std::abort();
    }
    return buffer.data();
}

const std::string& ScratchFolder() {
    if (gScratch.empty()) {
        gScratch = MakeTempFolder("kestro-scratch");
        // Registered once only, because gScratch is no longer empty on later calls.
        std::atexit(RemoveScratch);
    }
    return gScratch;
}

void WriteFileUnder(std::string_view folder, std::string_view relative, std::string_view bytes) {
    std::filesystem::path full = std::filesystem::path(folder) / relative;
    std::filesystem::create_directories(full.parent_path());
    // Truncates any existing file, so the result holds exactly `bytes`.
    std::ofstream(full, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFileUnder(std::string_view folder, std::string_view relative) {
    std::ifstream in(std::filesystem::path(folder) / relative, std::ios::binary);
    // A missing or unreadable file gives "", the same as an empty file.
    if (!in) return "";
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

} // namespace test
