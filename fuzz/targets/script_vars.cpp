// Script variable declarations and macros: each line of the input is a "float", "string" or
// "#define" declaration (chosen by its first byte), then a console line that uses them.
#include <string>

#include "core/core.h"
#include "fuzz/fuzz_support.h"
#include "script/script.h"

FUZZ_TARGET(script_vars) {
    fuzz::ResetConsole();
    std::string text(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start + 1, end > start ? end - start - 1 : 0);
        const char kind = text[start];
        fuzz::Guarded([&] {
            switch (kind % 4) {
            case 0: DeclareFloatVar(line.c_str()); break;
            case 1: DeclareStringVar(line.c_str()); break;
            case 2: AddDefine(line.c_str()); break;
            default: ExecuteCommandLine(line.c_str(), 0); break;
            }
        });
        start = end + 1;
    }
    for (int i = 1; i < ScriptFloatVars.count; ++i) (void)GetVarIndex(ScriptFloatVars.names[i]);
    for (int i = 1; i < ScriptStringVars.count; ++i) (void)GetStrVarIndex(ScriptStringVars.names[i]);
    fuzz::ResetConsole();
}
