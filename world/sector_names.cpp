/*
 * Splits the "sector:group" style names into the caller's two kSplitNameSize buffers; CopySpan and
 * CopyCut do the bounded copies.
 */
#include "world/sector_names.h"

#include <cstring>

#include "core/core.h"

void SplitSectorGroup(const char* text, char* sector, char* group) {
    sector[0] = group[0] = '\0';
    if (!text) return;
    // A colon in the first place does not count, so ":x" is all sector. An empty text skips the
    // search, because text + 1 would lie past its terminator.
    const char* colon = text[0] ? std::strchr(text + 1, ':') : nullptr;
    if (!colon) {
        CopyCut(sector, kSplitNameSize, text);
        return;
    }
    CopySpan(sector, kSplitNameSize, text, colon);
    CopyCut(group, kSplitNameSize, colon + 1);
}

void SplitNameSectorGroup(char* text, char* sector, char* group) {
    sector[0] = group[0] = '\0';
    if (!text) return;
    char* blank = std::strchr(text, ' ');
    if (!blank) return;
    *blank = '\0';
    const char* rest = blank + 1;
    const char* colon = std::strchr(rest, ':');
    if (!colon) {
        CopyCut(sector, kSplitNameSize, rest);
        return;
    }
    CopySpan(sector, kSplitNameSize, rest, colon);
    CopyCut(group, kSplitNameSize, colon + 1);
}
