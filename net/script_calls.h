// What the script built-ins ask of network play and persistence: game events, saved games,
// the recording's data stream, the shot event's basis and the client player's view.
//
// Not built yet: events and stream writes are dropped, loads and saves do nothing, stream
// reads leave the values, the basis is the identity. Main thread only.
#pragma once

#include <cstdint>

#include "core/matrix_math.h"
#include "core/vector_math.h"

// A game event of `kind` with its nine words.
void QueueGameEvent(int32_t kind, const int32_t words[9]);
// The same, appended to the recording only.
void AddRecordEvent(int32_t kind, const int32_t words[9]);
void LoadSavedGame(const char* name);
void SaveGame(const char* name);
// Reads or writes `count` floats (0..48) between the recording and `values`.
void ReadStreamData(float* values, int32_t count);
void WriteStreamData(const float* values, int32_t count);
// The 3 x 3 basis the shot event built from its direction.
const Mat3& ShotEventBasis();
// Poses the body of the client's player record 0 and gives its eye point.
void ClientPlayerEyePoint(Vec3& eye);
