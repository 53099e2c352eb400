#include "core/text.h"

#include <cstdio>

void CopyCut(char* out, size_t size, const char* text) { std::snprintf(out, size, "%s", text ? text : ""); }
