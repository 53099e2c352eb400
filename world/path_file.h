// The path file reader. Path files are text: decimal numbers separated by white space or
// line ends, in one of two layouts chosen by the first word.
//
// Plain layout (keyFormat 1): eleven numbers a key, into the key words
//   5, 0, 1, 2, 3, 4, 6, 7, 8, 9, 10
// with words 3 and 4 in degrees.
// "PATHFILE" layout (keyFormat 2; the first word contains "PATHFILE"): 25 numbers a key,
// into the key words
//   5, 6, 0, 1, 2, 15..23, 12, 13, 14, 3, 4, 11, 7, 9, 8, 10, 25
// with words 3, 4 and 11 in degrees, wrapped into [0, 2pi] once converted.
// Key words are the 26 floats of PathKey in memory order (core/spline.h). Keys are read
// until one is incomplete (it does not count), at most kPathMaxKeys.
//
// Main thread only.
#pragma once

#include <cstdio>

#include "core/core.h"

constexpr float kDegreesToRadians = 0.017453292f;

// Loads the file into `path`: keys, keyCount, keyFormat, totalTime (the sum of time over
// all keys but the last), then the arc lengths. `origin` is left to the path's users.
// Returns false, with a console line, when the name is null, the file cannot be opened
// or it holds no complete key; the record then holds no path (keyCount 0).
bool LoadPathFile(PathRecord& path, const char* fileName);

// Read the keys of an open file positioned after the first word (25-number layout) or,
// after rewinding it, from its start (eleven-number layout); set keyCount and keyFormat.
void ReadPathKeys25(PathRecord& path, std::FILE* file);
void ReadPathKeys11(PathRecord& path, std::FILE* file);
