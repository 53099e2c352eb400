// Path files in both layouts, then followed at a few distances as the script built-ins do.
#include <cmath>

#include "core/core.h"
#include "fuzz/fuzz_support.h"
#include "world/world.h"

FUZZ_TARGET(path_file) {
    fuzz::ResetResources();
    fuzz::WriteScratchFile("data/paths/fuzz.pth", data, size);
    static PathRecord path;
    bool loaded = false;
    fuzz::Guarded([&] { loaded = LoadPathFile(path, "data\\paths\\fuzz.pth"); });
    if (!loaded) return;
    PathPoint point{};
    for (float d : {0.0f, 0.5f, 10.0f, path.totalLength, -1.0f})
        fuzz::Guarded([&] { PathPointAtDistance(0, 0, 0, path, d, point, 1.0f); });
}
