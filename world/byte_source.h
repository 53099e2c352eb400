// A bounds-checked little-endian cursor over a file read whole into memory: every read
// reports whether the bytes were there, so a short file is found at the read that misses.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

static_assert(std::endian::native == std::endian::little,
              "tables are filled from little-endian files by copying");

struct ByteSource {
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t position = 0;

    size_t Remaining() const { return size - position; }
    bool Take(void* out, size_t bytes) {
        if (bytes > Remaining()) return false;
        if (bytes) std::memcpy(out, data + position, bytes);
        position += bytes;
        return true;
    }
    bool Skip(size_t bytes) {
        if (bytes > Remaining()) return false;
        position += bytes;
        return true;
    }
    bool U32(uint32_t& out) {
        uint8_t b[4];
        if (!Take(b, 4)) return false;
        out = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
        return true;
    }
    bool I32(int32_t& out) {
        uint32_t u;
        if (!U32(u)) return false;
        out = static_cast<int32_t>(u);
        return true;
    }
    bool F32(float& out) {
        uint32_t u;
        if (!U32(u)) return false;
        std::memcpy(&out, &u, 4);
        return true;
    }
    // A name field of `field` bytes into `out` (at least `field` bytes): NUL-terminated, a
    // name that fills the field is cut at its last byte.
    bool Name(char* out, size_t field) {
        if (!Take(out, field)) return false;
        out[field - 1] = '\0';
        return true;
    }
};

// The writing side for the same little-endian files: appends to a buffer that is written
// out whole.
inline void AppendBytes(std::vector<uint8_t>& out, const void* data, size_t bytes) {
    const auto* p = static_cast<const uint8_t*>(data);
    out.insert(out.end(), p, p + bytes);
}
inline void AppendU32(std::vector<uint8_t>& out, uint32_t value) {
    const uint8_t b[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    AppendBytes(out, b, 4);
}
inline void AppendI32(std::vector<uint8_t>& out, int32_t value) { AppendU32(out, static_cast<uint32_t>(value)); }
inline void AppendF32(std::vector<uint8_t>& out, float value) {
    uint32_t u;
    std::memcpy(&u, &value, 4);
    AppendU32(out, u);
}
