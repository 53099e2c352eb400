// Writer of ".csf" sector files: pieces with every sub-chunk the engine's reader takes, the
// texture names, and raw sub-chunks for damaged or unusual files.
//
// Fields are written as the file stores them: face flags with bits 0x02 to 0x10 inverted and
// corner colours rotated right by 8 bits (CsfStoredFaceFlags, CsfStoredColor give those
// forms of the engine's values).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/kdata/byte_writer.h"

namespace kdata {

using CsfVec3 = std::array<float, 3>;
using CsfMat3 = std::array<float, 9>;  // row-major
constexpr CsfMat3 kCsfIdentity = {1, 0, 0, 0, 1, 0, 0, 0, 1};

constexpr uint32_t CsfStoredFaceFlags(uint32_t flags) { return flags ^ 0x1Eu; }
constexpr uint32_t CsfStoredColor(uint32_t color) { return (color >> 8) | (color << 24); }
// Face flags word from its parts (engine form).
constexpr uint32_t CsfFaceFlags(uint32_t kind, uint32_t shader, uint32_t group, uint32_t low = 0) {
    return low | (kind & 0x3F) << 8 | (shader & 0xFF) << 16 | (group & 0x3F) << 24;
}

struct CsfFace {
    std::array<uint32_t, 4> corners{};  // a triangle repeats its third corner
    uint32_t flags = CsfStoredFaceFlags(0);
    uint32_t shaderWord = 0;
    uint32_t faceWord = 0;  // 0x8000: light-map reference face
    std::array<uint32_t, 4> colors{};
    int32_t texture = 0;
    int32_t lightMap = 0;   // 1: the piece's own light map
    std::array<float, 8> uvs{}, lightMapUvs{}, thirdUvs{};
};

struct CsfLight {
    CsfVec3 field1{};
    uint32_t field2 = 0, field3 = 0;
    CsfVec3 field4{};
    uint16_t field5 = 0;
    uint8_t field6 = 0, field7 = 0;
};

struct CsfGroup {
    std::string name;  // written in a 64-byte field
    uint32_t flags = 0;
    CsfVec3 pivot{};
    CsfMat3 matrix = kCsfIdentity;
    std::array<uint32_t, 3> words{};
};

struct CsfObject {
    std::string type;
    uint32_t word1 = 0;
    CsfVec3 position{};
    CsfMat3 matrix = kCsfIdentity;
    uint32_t flags = 0;
    int32_t yaw = 0, param1 = 0, param2 = 0;
    uint32_t groupId = 0;
    int32_t gameMode = 0;
    uint32_t skillMask = 0;
    float angle2 = 0, angle3 = 0;
    uint32_t variantBits = 0;
    int32_t animationSlot = 0, value = 0;
    std::string text, itemName;
};

struct CsfEmitter {
    CsfMat3 rotation = kCsfIdentity;
    CsfVec3 position{};
    uint32_t flags = 0;
    std::string name;
    std::array<std::string, 8> texts;  // texts 1 to 8
    uint32_t word1 = 0;
    std::array<float, 10> words{};     // words 2 to 11
    CsfVec3 box{};
    std::array<float, 8> lightValues{};
};

struct CsfAiNode {
    CsfVec3 position{};
    std::string name;
    std::array<uint32_t, 6> words{};  // words 1 to 6
    std::string text;
    uint32_t word7 = 0;
};

struct CsfLightMap {
    int32_t width = 0, height = 0;
    std::vector<uint32_t> texels;  // width x height, A8R8G8B8
};

struct CsfRawChunk {
    uint32_t id = 0;
    std::vector<uint8_t> payload;
};

struct CsfPiece {
    std::string name, ambientName;
    uint32_t flags = 0;
    int32_t waterScale = 0;
    std::array<uint32_t, 6> properties{};
    uint32_t soundEnvironment = 0;
    std::vector<CsfVec3> vertices;
    std::vector<CsfFace> faces;
    std::vector<CsfLight> lights;
    std::vector<CsfGroup> groups;  // groups 1, 2, ...
    std::vector<CsfObject> objects;
    std::vector<CsfEmitter> emitters;
    std::vector<CsfAiNode> aiNodes;
    std::vector<CsfLightMap> lightMaps;
    std::vector<CsfRawChunk> extra;  // written last, before the end mark
    bool endMark = true;
};

struct CsfFile {
    std::vector<CsfPiece> pieces;
    std::vector<std::string> textures;  // 64-byte names
    std::vector<CsfRawChunk> extra;     // top-level chunks written after the textures
};

// The whole file: "UBFC", the pieces, the texture count and names, the extra chunks.
std::vector<uint8_t> WriteCsfFile(const CsfFile& file);
// One piece chunk (id 1) with its sub-chunks.
void WriteCsfPiece(ByteWriter& out, const CsfPiece& piece);
// One sub-chunk holding a 32-bit value.
void WriteCsfU32(ByteWriter& out, uint32_t id, uint32_t value);
// A file of one piece chunk whose body is the given bytes (sub-chunks written by the caller).
std::vector<uint8_t> CsfFileFromPieceBody(const std::vector<uint8_t>& body);

} // namespace kdata
