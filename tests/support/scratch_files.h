// Temporary folders and the files in them, for the unit and end-to-end tests, the fuzz
// targets and the benchmarks. Nothing here touches the engine.
#pragma once

#include <string>
#include <string_view>

namespace test {

// A new empty folder "<prefix>-XXXXXX" in the system's temporary folder; the process stops
// with a report when none can be made.
std::string MakeTempFolder(const char* prefix);
// One temporary folder for the life of the process: made on first use, removed at exit.
const std::string& ScratchFolder();

// Writes `bytes` to `relative` (with '/') under `folder`, making the folders between.
void WriteFileUnder(std::string_view folder, std::string_view relative, std::string_view bytes);
// The bytes of `relative` under `folder`; "" when it is missing.
std::string ReadFileUnder(std::string_view folder, std::string_view relative);

} // namespace test
