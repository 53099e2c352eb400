// A decoder library that lacks its update entry point: binding it must fail with the name of
// the missing one.
#include <cstdint>

#define EXPORT extern "C" __attribute__((visibility("default")))

EXPORT int32_t OGG_GetVersion() { return 7; }
EXPORT int32_t OGG_OpenStream(int32_t, void*, const void*, int32_t) { return 1; }
EXPORT int32_t OGG_CloseStream(int32_t) { return 1; }
EXPORT int32_t OGG_Play(int32_t) { return 1; }
EXPORT int32_t OGG_SetGain(int32_t, int32_t) { return 1; }
