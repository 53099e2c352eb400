/*
 * Serialises CsfFile sector data into a UBFC chunk stream. WriteCsfFile writes one piece chunk per
 * CsfPiece, then the texture count and 64-byte names when there are any, then the raw extra
 * chunks. Inside a piece, WriteCsfPiece writes the header, geometry, faces, lights, objects and
 * emitters sections as nested chunks. Each is opened by BeginChunk and closed by EndChunk with the
 * position BeginChunk returned. The AI nodes, light maps, raw chunks and an optional end mark
 * follow. Record lists are stored field by field, with one FieldChunk per member across all
 * records.
 */
#include "tools/kdata/sector_writer.h"

#include "tools/kdata/chunk_writer.h"
#include "world/world.h"

namespace kdata {

namespace {

// One sub-chunk per record field: `count` elements of `bytes`, each written by `write`.
template <typename T, typename Write>
void FieldChunk(ByteWriter& out, uint32_t id, const std::vector<T>& records, uint32_t bytes,
                Write write) {
    // The chunk holds one field of every record before the next field's chunk starts. Its size is
    // declared up front as bytes times the record count, so `write` must emit exactly `bytes` per
    // record; three faces, for example, give a 96-byte UV chunk. An empty list writes no chunk at
    // all.
    if (records.empty()) return;
    WriteChunkHeader(out, id, bytes * uint32_t(records.size()));
    for (const T& r : records) write(r);
}

void Floats(ByteWriter& out, const float* values, size_t n) {
    for (size_t i = 0; i < n; ++i) out.F32(values[i]);
}

void TextChunk(ByteWriter& out, uint32_t id, const std::string& text, size_t field) {
    // The chunk holds the text plus one more byte, cut to `field` bytes. So "abc" in a 64-byte
    // field gives a 4-byte chunk, and a 70-character name gives 64.
    const size_t n = text.size() + 1 < field ? text.size() + 1 : field;
    WriteChunkHeader(out, id, uint32_t(n));
    out.FixedString(text, n);
}

void WriteFaces(ByteWriter& out, const CsfPiece& p) {
    const auto& f = p.faces;
    // Every face field iterates p.faces in the same order as the corners chunk, so entry i in each
    // chunk belongs to face i.
    FieldChunk(out, kCsfFaceFlags, f, 4, [&](const CsfFace& x) { out.U32(x.flags); });
    FieldChunk(out, kCsfShaderWords, f, 4, [&](const CsfFace& x) { out.U32(x.shaderWord); });
    FieldChunk(out, kCsfFaceWords, f, 4, [&](const CsfFace& x) { out.U32(x.faceWord); });
    FieldChunk(out, kCsfCornerColors, f, 16, [&](const CsfFace& x) {
        for (uint32_t c : x.colors) out.U32(c);
    });
    FieldChunk(out, kCsfTextureNumbers, f, 4, [&](const CsfFace& x) { out.I32(x.texture); });
    FieldChunk(out, kCsfLightMapNumbers, f, 4, [&](const CsfFace& x) { out.I32(x.lightMap); });
    FieldChunk(out, kCsfUvs, f, 32, [&](const CsfFace& x) { Floats(out, x.uvs.data(), 8); });
    FieldChunk(out, kCsfLightMapUvs, f, 32,
               [&](const CsfFace& x) { Floats(out, x.lightMapUvs.data(), 8); });
    FieldChunk(out, kCsfThirdUvs, f, 32,
               [&](const CsfFace& x) { Floats(out, x.thirdUvs.data(), 8); });
}

void WriteLights(ByteWriter& out, const CsfPiece& p) {
    const auto& l = p.lights;
    FieldChunk(out, kCsfLightField1, l, 12, [&](const CsfLight& x) { Floats(out, x.field1.data(), 3); });
    FieldChunk(out, kCsfLightField2, l, 4, [&](const CsfLight& x) { out.U32(x.field2); });
    FieldChunk(out, kCsfLightField3, l, 4, [&](const CsfLight& x) { out.U32(x.field3); });
    FieldChunk(out, kCsfLightField4, l, 12, [&](const CsfLight& x) { Floats(out, x.field4.data(), 3); });
    FieldChunk(out, kCsfLightField5, l, 2, [&](const CsfLight& x) { out.U16(x.field5); });
    FieldChunk(out, kCsfLightField6, l, 1, [&](const CsfLight& x) { out.U8(x.field6); });
    FieldChunk(out, kCsfLightField7, l, 1, [&](const CsfLight& x) { out.U8(x.field7); });
}

void WriteGroups(ByteWriter& out, const CsfPiece& p) {
    const auto& g = p.groups;
    FieldChunk(out, kCsfGroupName, g, 64, [&](const CsfGroup& x) { out.FixedString(x.name, 64); });
    FieldChunk(out, kCsfGroupFlags, g, 4, [&](const CsfGroup& x) { out.U32(x.flags); });
    FieldChunk(out, kCsfGroupPivot, g, 12, [&](const CsfGroup& x) { Floats(out, x.pivot.data(), 3); });
    FieldChunk(out, kCsfGroupMatrix, g, 36, [&](const CsfGroup& x) { Floats(out, x.matrix.data(), 9); });
    FieldChunk(out, kCsfGroupWord1, g, 4, [&](const CsfGroup& x) { out.U32(x.words[0]); });
    FieldChunk(out, kCsfGroupWord2, g, 4, [&](const CsfGroup& x) { out.U32(x.words[1]); });
    FieldChunk(out, kCsfGroupWord3, g, 4, [&](const CsfGroup& x) { out.U32(x.words[2]); });
}

void WriteObjects(ByteWriter& out, const CsfPiece& p) {
    const auto& o = p.objects;
    using O = CsfObject;
    FieldChunk(out, kCsfObjectType, o, 32, [&](const O& x) { out.FixedString(x.type, 32); });
    FieldChunk(out, kCsfObjectWord1, o, 4, [&](const O& x) { out.U32(x.word1); });
    FieldChunk(out, kCsfObjectPosition, o, 12, [&](const O& x) { Floats(out, x.position.data(), 3); });
    FieldChunk(out, kCsfObjectMatrix, o, 36, [&](const O& x) { Floats(out, x.matrix.data(), 9); });
    FieldChunk(out, kCsfObjectFlags, o, 4, [&](const O& x) { out.U32(x.flags); });
    FieldChunk(out, kCsfObjectYaw, o, 4, [&](const O& x) { out.I32(x.yaw); });
    FieldChunk(out, kCsfObjectParam1, o, 4, [&](const O& x) { out.I32(x.param1); });
    FieldChunk(out, kCsfObjectParam2, o, 4, [&](const O& x) { out.I32(x.param2); });
    FieldChunk(out, kCsfObjectGroupId, o, 4, [&](const O& x) { out.U32(x.groupId); });
    FieldChunk(out, kCsfObjectGameMode, o, 4, [&](const O& x) { out.I32(x.gameMode); });
    FieldChunk(out, kCsfObjectSkillMask, o, 4, [&](const O& x) { out.U32(x.skillMask); });
    FieldChunk(out, kCsfObjectAngle2, o, 4, [&](const O& x) { out.F32(x.angle2); });
    FieldChunk(out, kCsfObjectAngle3, o, 4, [&](const O& x) { out.F32(x.angle3); });
    FieldChunk(out, kCsfObjectVariant, o, 4, [&](const O& x) { out.U32(x.variantBits); });
    FieldChunk(out, kCsfObjectAnimSlot, o, 4, [&](const O& x) { out.I32(x.animationSlot); });
    FieldChunk(out, kCsfObjectValue, o, 4, [&](const O& x) { out.I32(x.value); });
    FieldChunk(out, kCsfObjectText, o, 32, [&](const O& x) { out.FixedString(x.text, 32); });
    FieldChunk(out, kCsfObjectItem, o, 32, [&](const O& x) { out.FixedString(x.itemName, 32); });
}

void WriteEmitters(ByteWriter& out, const CsfPiece& p) {
    const auto& e = p.emitters;
    using E = CsfEmitter;
    FieldChunk(out, kCsfEmitterRotation, e, 36, [&](const E& x) { Floats(out, x.rotation.data(), 9); });
    FieldChunk(out, kCsfEmitterPosition, e, 12, [&](const E& x) { Floats(out, x.position.data(), 3); });
    FieldChunk(out, kCsfEmitterFlags, e, 4, [&](const E& x) { out.U32(x.flags); });
    FieldChunk(out, kCsfEmitterName, e, 32, [&](const E& x) { out.FixedString(x.name, 32); });
    // texts[t] goes to the t-th id here, and below words[0] goes to kCsfEmitterWord2. The lambdas
    // capture t and w by reference, which holds because FieldChunk calls them before the loop
    // moves on.
    const uint32_t textIds[8] = {kCsfEmitterText1, kCsfEmitterText2, kCsfEmitterText3,
                                 kCsfEmitterText4, kCsfEmitterText5, kCsfEmitterText6,
                                 kCsfEmitterText7, kCsfEmitterText8};
    for (int t = 0; t < 8; ++t)
        FieldChunk(out, textIds[t], e, 64, [&](const E& x) { out.FixedString(x.texts[t], 64); });
    FieldChunk(out, kCsfEmitterWord1, e, 4, [&](const E& x) { out.U32(x.word1); });
    const uint32_t wordIds[10] = {kCsfEmitterWord2, kCsfEmitterWord3,  kCsfEmitterWord4,
                                  kCsfEmitterWord5, kCsfEmitterWord6,  kCsfEmitterWord7,
                                  kCsfEmitterWord8, kCsfEmitterWord9,  kCsfEmitterWord10,
                                  kCsfEmitterWord11};
    for (int w = 0; w < 10; ++w)
        FieldChunk(out, wordIds[w], e, 4, [&](const E& x) { out.F32(x.words[w]); });
    FieldChunk(out, kCsfEmitterBox, e, 12, [&](const E& x) { Floats(out, x.box.data(), 3); });
    FieldChunk(out, kCsfEmitterLightValues, e, 32,
               [&](const E& x) { Floats(out, x.lightValues.data(), 8); });
}

void WriteAiNodes(ByteWriter& out, const CsfPiece& p) {
    const auto& n = p.aiNodes;
    // Without nodes nothing is written, not even the zero word or the count chunk.
    if (n.empty()) return;
    using N = CsfAiNode;
    WriteCsfU32(out, kCsfAiUnused, 0);
    WriteCsfU32(out, kCsfAiNodeCount, uint32_t(n.size()));
    FieldChunk(out, kCsfAiPositions, n, 12, [&](const N& x) { Floats(out, x.position.data(), 3); });
    FieldChunk(out, kCsfAiNames, n, 64, [&](const N& x) { out.FixedString(x.name, 64); });
    const uint32_t wordIds[6] = {kCsfAiWord1, kCsfAiWord2, kCsfAiWord3,
                                 kCsfAiWord4, kCsfAiWord5, kCsfAiWord6};
    for (int w = 0; w < 6; ++w)
        FieldChunk(out, wordIds[w], n, 4, [&](const N& x) { out.U32(x.words[w]); });
    FieldChunk(out, kCsfAiText, n, 32, [&](const N& x) { out.FixedString(x.text, 32); });
    FieldChunk(out, kCsfAiWord7, n, 4, [&](const N& x) { out.U32(x.word7); });
}

void WriteLightMaps(ByteWriter& out, const CsfPiece& p) {
    // Each map is its own chunk with nested width, height and texel chunks. The texel chunk size
    // comes from the texel vector's length, independently of width and height.
    if (p.lightMaps.empty()) return;
    WriteCsfU32(out, kCsfLightMapUnused, 0);
    for (const CsfLightMap& map : p.lightMaps) {
        const size_t parent = BeginChunk(out, kCsfLightMap);
        WriteCsfU32(out, kCsfLightMapWidth, uint32_t(map.width));
        WriteCsfU32(out, kCsfLightMapHeight, uint32_t(map.height));
        WriteChunkHeader(out, kCsfLightMapTexels, uint32_t(4 * map.texels.size()));
        for (uint32_t t : map.texels) out.U32(t);
        EndChunk(out, parent);
    }
}

} // namespace

// A chunk carrying one 4-byte value.
void WriteCsfU32(ByteWriter& out, uint32_t id, uint32_t value) {
    WriteChunkHeader(out, id, 4);
    out.U32(value);
}

void WriteCsfPiece(ByteWriter& out, const CsfPiece& p) {
    const size_t piece = BeginChunk(out, kCsfPiece);

    const size_t header = BeginChunk(out, kCsfSectionHeader);
    TextChunk(out, kCsfName, p.name, 64);
    if (!p.ambientName.empty()) TextChunk(out, kCsfAmbientName, p.ambientName, 128);
    // The 32 bytes declared here cover flags, waterScale and every word of p.properties, so these
    // must add up to 32 bytes.
    WriteChunkHeader(out, kCsfProperties, 32);
    out.U32(p.flags);
    out.I32(p.waterScale);
    for (uint32_t w : p.properties) out.U32(w);
    WriteCsfU32(out, kCsfSoundEnvironment, p.soundEnvironment);
    // These counts come from the vectors, so they match the record chunks written later.
    WriteCsfU32(out, kCsfLightCount, uint32_t(p.lights.size()));
    WriteCsfU32(out, kCsfObjectCount, uint32_t(p.objects.size()));
    WriteCsfU32(out, kCsfGroupCount, uint32_t(p.groups.size()));
    WriteCsfU32(out, kCsfEmitterCount, uint32_t(p.emitters.size()));
    EndChunk(out, header);

    const size_t geometry = BeginChunk(out, kCsfSectionGeometry);
    WriteCsfU32(out, kCsfVertexCount, uint32_t(p.vertices.size()));
    WriteCsfU32(out, kCsfFaceCount, uint32_t(p.faces.size()));
    // The size is declared as 16 bytes per face, so each corners array must hold four words.
    WriteChunkHeader(out, kCsfCorners, uint32_t(16 * p.faces.size()));
    for (const CsfFace& f : p.faces)
        for (uint32_t c : f.corners) out.U32(c);
    FieldChunk(out, kCsfPositions, p.vertices, 12, [&](const CsfVec3& v) { Floats(out, v.data(), 3); });
    EndChunk(out, geometry);

    const size_t faces = BeginChunk(out, kCsfSectionFaces);
    WriteFaces(out, p);
    EndChunk(out, faces);

    // The lights section carries the group fields too, after the light fields.
    const size_t lights = BeginChunk(out, kCsfSectionLights);
    WriteLights(out, p);
    WriteGroups(out, p);
    EndChunk(out, lights);

    const size_t objects = BeginChunk(out, kCsfSectionObjects);
    WriteObjects(out, p);
    EndChunk(out, objects);

    const size_t emitters = BeginChunk(out, kCsfSectionEmitters);
    WriteEmitters(out, p);
    EndChunk(out, emitters);

    // AI nodes, light maps and raw extra chunks sit inside the piece chunk but outside every
    // section.
    WriteAiNodes(out, p);
    WriteLightMaps(out, p);
    for (const CsfRawChunk& raw : p.extra) {
        WriteChunkHeader(out, raw.id, uint32_t(raw.payload.size()));
        out.Bytes(raw.payload);
    }
    if (p.endMark) WriteChunkHeader(out, kCsfPieceEnd, 0);
    EndChunk(out, piece);
}

std::vector<uint8_t> WriteCsfFile(const CsfFile& file) {
    ByteWriter out;
    WriteUbfcHeader(out);
    for (const CsfPiece& piece : file.pieces) WriteCsfPiece(out, piece);
    // Textures are listed once per file, after all pieces. With no textures, neither chunk is
    // written.
    if (!file.textures.empty()) {
        WriteCsfU32(out, kCsfTextureCount, uint32_t(file.textures.size()));
        WriteChunkHeader(out, kCsfTextureNames, uint32_t(64 * file.textures.size()));
        for (const std::string& name : file.textures) out.FixedString(name, 64);
    }
    for (const CsfRawChunk& raw : file.extra) {
        WriteChunkHeader(out, raw.id, uint32_t(raw.payload.size()));
        out.Bytes(raw.payload);
    }
    return out.Take();
}

// Wraps any body bytes as the file's only piece chunk, sized from the body length. None of
// WriteCsfPiece's structure is imposed on the body.
std::vector<uint8_t> CsfFileFromPieceBody(const std::vector<uint8_t>& body) {
    ByteWriter out;
    WriteUbfcHeader(out);
    WriteChunkHeader(out, kCsfPiece, uint32_t(body.size()));
    out.Bytes(body);
    return out.Take();
}

} // namespace kdata
