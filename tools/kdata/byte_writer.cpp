/*
 * Writes a byte buffer or a text to an operating-system path, creating missing parent folders
 * first; the text form goes through the same byte path.
 */
#include "tools/kdata/byte_writer.h"

#include <filesystem>
#include <fstream>

namespace kdata {

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::filesystem::path p(path);
    std::error_code ec;
    // A folder that cannot be made is not reported here; the open below then fails and returns
    // false.
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path(), ec);
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // False as well when the write fails after the file opened.
    return static_cast<bool>(out);
}

bool WriteTextFile(const std::string& path, std::string_view text) {
    return WriteFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}

} // namespace kdata
