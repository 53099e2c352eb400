// Little-endian byte buffers: the base of every data-file writer in kdata.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace kdata {

class ByteWriter {
public:
    void U8(uint8_t v) { bytes_.push_back(v); }
    void U16(uint16_t v) { U8(uint8_t(v)), U8(uint8_t(v >> 8)); }
    void U32(uint32_t v) { U16(uint16_t(v)), U16(uint16_t(v >> 16)); }
    void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
    void F32(float v) {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        U32(bits);
    }
    void Bytes(const void* data, size_t size) {
        const auto* p = static_cast<const uint8_t*>(data);
        bytes_.insert(bytes_.end(), p, p + size);
    }
    void Bytes(const std::vector<uint8_t>& data) { Bytes(data.data(), data.size()); }
    // A string in a fixed field: cut to size - 1 characters, NUL-padded.
    void FixedString(std::string_view text, size_t size) {
        size_t n = text.size() < size ? text.size() : (size ? size - 1 : 0);
        Bytes(text.data(), n);
        bytes_.insert(bytes_.end(), size - n, 0);
    }
    void Zeros(size_t count) { bytes_.insert(bytes_.end(), count, 0); }
    // Overwrites a 32-bit value already written, for sizes known only afterwards.
    void PatchU32(size_t offset, uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes_[offset + i] = uint8_t(v >> (8 * i));
    }

    size_t Size() const { return bytes_.size(); }
    const std::vector<uint8_t>& Data() const { return bytes_; }
    std::vector<uint8_t> Take() { return std::move(bytes_); }

private:
    std::vector<uint8_t> bytes_;
};

// Writes bytes to a path of the operating system (not through the engine's resolver),
// creating missing folders. Returns false on failure.
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
bool WriteTextFile(const std::string& path, std::string_view text);

} // namespace kdata
