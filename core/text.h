// Small text helpers shared by every subsystem: bounded copies and case folding on the
// engine's fixed-size character arrays. Safe to call from any thread.
#pragma once

#include <cstddef>

// Copies `text` (null reads as "") into `out` of `size` bytes, cut to fit and terminated.
void CopyCut(char* out, size_t size, const char* text);
// Copies `text` lower-cased (ASCII) into `out` of `size` bytes, cut to fit and terminated.
void CopyLower(char* out, size_t size, const char* text);
