/*
 * Empty bodies for the script built-ins' network, stream and save calls; the shot basis is always
 * the identity matrix.
 */
#include "net/script_calls.h"

namespace {
const Mat3 kIdentity = {{1, 0, 0, 0, 1, 0, 0, 0, 1}};
} // namespace

void QueueGameEvent(int32_t, const int32_t*) {}
void AddRecordEvent(int32_t, const int32_t*) {}
void LoadSavedGame(const char*) {}
void SaveGame(const char*) {}
void ReadStreamData(float*, int32_t) {}
void WriteStreamData(const float*, int32_t) {}
const Mat3& ShotEventBasis() { return kIdentity; }
void ClientPlayerEyePoint(Vec3&) {}
