// Little-endian fields of datagrams, read and written byte by byte (the offsets on the wire
// are not aligned).
#pragma once

#include <bit>
#include <cstdint>

inline void Put16(uint8_t* out, uint32_t v) {
    out[0] = static_cast<uint8_t>(v);
    out[1] = static_cast<uint8_t>(v >> 8);
}
inline void Put32(uint8_t* out, uint32_t v) {
    Put16(out, v);
    Put16(out + 2, v >> 16);
}
inline void PutFloat(uint8_t* out, float v) { Put32(out, std::bit_cast<uint32_t>(v)); }
inline uint32_t Get16(const uint8_t* in) { return static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8; }
inline uint32_t Get32(const uint8_t* in) { return Get16(in) | Get16(in + 2) << 16; }
inline float GetFloat(const uint8_t* in) { return std::bit_cast<float>(Get32(in)); }
