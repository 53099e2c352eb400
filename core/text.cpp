#include "core/text.h"

#include <cctype>
#include <cstdio>

void CopyCut(char* out, size_t size, const char* text) { std::snprintf(out, size, "%s", text ? text : ""); }

void CopyLower(char* out, size_t size, const char* text) {
    if (size == 0) return;
    size_t i = 0;
    for (; text && text[i] && i + 1 < size; ++i)
        out[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
    out[i] = '\0';
}
