#include "world/sector_names.h"

#include <cstring>

namespace {

void CopyCut(char* out, const char* text, size_t length) {
    if (length > kSplitNameSize - 1) length = kSplitNameSize - 1;
    std::memcpy(out, text, length);
    out[length] = '\0';
}

} // namespace

void SplitSectorGroup(const char* text, char* sector, char* group) {
    sector[0] = group[0] = '\0';
    if (!text) return;
    const char* colon = text[0] ? std::strchr(text + 1, ':') : nullptr;
    if (!colon) {
        CopyCut(sector, text, std::strlen(text));
        return;
    }
    CopyCut(sector, text, static_cast<size_t>(colon - text));
    CopyCut(group, colon + 1, std::strlen(colon + 1));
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
        CopyCut(sector, rest, std::strlen(rest));
        return;
    }
    CopyCut(sector, rest, static_cast<size_t>(colon - rest));
    CopyCut(group, colon + 1, std::strlen(colon + 1));
}
