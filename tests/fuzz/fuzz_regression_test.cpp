// Replays every input kept in fuzz/regressions/<target>/ through its fuzz target, so that
// each crash, hang or leak the fuzzers found stays mended. A finding aborts the binary.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "core/core.h"
#include "fuzz/fuzz_support.h"
#include "support/test_support.h"

namespace {

// Threads the process runs now.
int ThreadCount() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
    return count;
}

std::vector<uint8_t> ReadBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(FuzzRegressions, EveryFolderNamesATarget) {
    ASSERT_GT(fuzz::TargetCount(), 0);
    for (const auto& entry : std::filesystem::directory_iterator(KESTRO_FUZZ_REGRESSIONS)) {
        if (!entry.is_directory()) continue;
        EXPECT_NE(fuzz::FindTarget(entry.path().filename().string()), nullptr)
            << "no fuzz target for " << entry.path();
    }
}

TEST(FuzzRegressions, KeptInputsRunClean) {
    test::TempFolder folder;  // puts the engine's root back when the replay ends
    const int threads = ThreadCount();
    int replayed = 0;
    for (int t = 0; t < fuzz::TargetCount(); ++t) {
        const fuzz::Target& target = fuzz::TargetAt(t);
        std::filesystem::path dir = std::filesystem::path(KESTRO_FUZZ_REGRESSIONS) / target.name;
        if (!std::filesystem::is_directory(dir)) continue;
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            if (!entry.is_regular_file()) continue;
            SCOPED_TRACE(entry.path().string());
            std::vector<uint8_t> bytes = ReadBytes(entry.path());
            target.body(bytes.data(), bytes.size());
            ++replayed;
        }
    }
    RecordProperty("replayed", replayed);
    // Nothing a target started goes on running (an audio driver would go on decoding music
    // and mixing under the tests that come after).
    EXPECT_LE(ThreadCount(), threads);
}

} // namespace
