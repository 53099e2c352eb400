// Little-endian fields at fixed offsets of the simulation's records whose byte form is a file
// or wire format (effect objects in states and saved games, the characters' saved block).
// Callers hand buffers at least as long as the record's byte form.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/core.h"

namespace record_bytes {

inline void PutU32(uint8_t* record, size_t at, uint32_t value) {
    for (int k = 0; k < 4; ++k) record[at + k] = uint8_t(value >> (8 * k));
}
inline void PutU16(uint8_t* record, size_t at, uint16_t value) {
    record[at] = uint8_t(value);
    record[at + 1] = uint8_t(value >> 8);
}
inline void PutI32(uint8_t* record, size_t at, int32_t value) { PutU32(record, at, uint32_t(value)); }
inline void PutF32(uint8_t* record, size_t at, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    PutU32(record, at, bits);
}
inline void PutFloats(uint8_t* record, size_t at, const float* values, int count) {
    for (int k = 0; k < count; ++k) PutF32(record, at + 4 * size_t(k), values[k]);
}
inline void PutVec3(uint8_t* record, size_t at, const Vec3& v) {
    PutF32(record, at, v.x);
    PutF32(record, at + 4, v.y);
    PutF32(record, at + 8, v.z);
}

inline uint32_t GetU32(const uint8_t* record, size_t at) {
    uint32_t value = 0;
    for (int k = 0; k < 4; ++k) value |= uint32_t(record[at + k]) << (8 * k);
    return value;
}
inline uint16_t GetU16(const uint8_t* record, size_t at) {
    return uint16_t(record[at] | record[at + 1] << 8);
}
inline int32_t GetI32(const uint8_t* record, size_t at) { return int32_t(GetU32(record, at)); }
inline float GetF32(const uint8_t* record, size_t at) {
    const uint32_t bits = GetU32(record, at);
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}
inline void GetFloats(const uint8_t* record, size_t at, float* values, int count) {
    for (int k = 0; k < count; ++k) values[k] = GetF32(record, at + 4 * size_t(k));
}
inline Vec3 GetVec3(const uint8_t* record, size_t at) {
    return {GetF32(record, at), GetF32(record, at + 4), GetF32(record, at + 8)};
}

inline bool AllFinite(const float* values, int count) {
    for (int k = 0; k < count; ++k)
        if (!std::isfinite(values[k])) return false;
    return true;
}

} // namespace record_bytes
