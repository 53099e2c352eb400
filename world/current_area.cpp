/*
 * Holds the current map name and area folder, and checks candidate area names character by
 * character.
 */
#include "world/current_area.h"

#include <cstddef>

char CurrentMapName[kMapNameSize] = "";
char CurrentAreaFolder[kAreaFolderSize] = "";

bool IsAreaName(const char* name) {
    if (!name) return false;
    size_t length = 0;
    for (const char* p = name; *p; ++p, ++length) {
        char c = *p;
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '_' || c == '-';
        if (!ok) return false;
    }
    // An empty name, or one of 80 or more characters, is refused.
    return length >= 1 && length < kMapNameSize;
}
