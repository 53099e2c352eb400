// Console lines as typed at the console: each line of the input runs through
// ExecuteCommandLine with echo, history and macros, on a fresh console language with the
// demo's command names.
#include <string>

#include "core/core.h"
#include "fuzz/fuzz_support.h"

FUZZ_TARGET(console_line) {
    fuzz::ResetConsole();
    std::string text(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        fuzz::Guarded([&] { ExecuteCommandLine(line.c_str(), 1); });
        start = end + 1;
    }
    fuzz::ResetConsole();
}
