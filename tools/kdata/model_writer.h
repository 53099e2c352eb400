// Model files (".cmf"): a "UBFC" chunk, the header, texture names and up to four model
// objects, each a run of sub-chunks ended by 0x3000. Empty arrays are not written.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/kdata/byte_writer.h"

namespace kdata {

struct ModelObjectDesc {
    std::vector<std::array<float, 3>> positions;
    std::vector<std::array<uint32_t, 3>> faces;  // corner indices
    std::vector<uint32_t> faceFlags;             // low halves
    std::vector<uint16_t> faceFlagsHigh;
    std::vector<uint32_t> faceTextures;
    std::vector<uint8_t> faceTags;
    // Per face: (u, v) of corners 0 to 3; written as u0..u3 then v0..v3.
    std::vector<std::array<float, 8>> uvs1, uvs2;
    std::vector<std::string> objectNames;
    std::vector<std::array<uint32_t, 3>> objectGroups;
    std::vector<uint16_t> objectWords;
    std::vector<uint16_t> vertexObjects;
    // Counts written instead of the array sizes, to make lying files.
    std::optional<uint32_t> faceCount, vertexCount, objectCount;
    bool countsAfterFaces = false;  // write the count chunks after the faces chunk
    bool writeEnd = true;           // the 0x3000 chunk
};

struct ModelFileDesc {
    float scale = 1.0f;
    std::array<uint32_t, 11> headerWords{};  // word 4 is replaced by scale
    bool writeHeader = true;
    std::vector<std::string> textures;       // relative to the data folder
    bool writeTextureCount = true;
    std::vector<ModelObjectDesc> objects;
    std::vector<uint8_t> extraChunk;         // an unknown chunk (id 0x7777) before the objects
};

std::vector<uint8_t> ModelFile(const ModelFileDesc& desc);

// A box object from lo to hi: eight corners, twelve triangles facing outwards, texture 0.
ModelObjectDesc BoxObject(std::array<float, 3> lo, std::array<float, 3> hi);

} // namespace kdata
