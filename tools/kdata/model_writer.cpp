/*
 * Builds ".cmf" model files as chunk streams. ModelFile writes the UBFC header, the optional
 * header chunk, the texture count and names, an optional 0x7777 chunk, and then one WriteObject
 * run per object. Optional overrides and flags in the descriptors let callers write counts that
 * disagree with the arrays, move the count chunks, or leave out the end chunk. BoxObject fills a
 * ModelObjectDesc with a ready-made shape.
 */
#include "tools/kdata/model_writer.h"

#include <cstring>

#include "tools/kdata/chunk_writer.h"

namespace kdata {

namespace {

void CountChunk(ByteWriter& out, uint32_t id, uint32_t value) { WriteChunk(out, id, &value, 4); }

// Each face's eight floats are held interleaved (u0, v0, u1, ...) but written as the four u values
// and then the four v values.
void FaceUvChunk(ByteWriter& out, uint32_t id, const std::vector<std::array<float, 8>>& uvs) {
    if (uvs.empty()) return;
    size_t at = BeginChunk(out, id);
    for (const auto& f : uvs) {
        for (int c = 0; c < 4; ++c) out.F32(f[c * 2]);
        for (int c = 0; c < 4; ++c) out.F32(f[c * 2 + 1]);
    }
    EndChunk(out, at);
}

void WriteObject(ByteWriter& out, const ModelObjectDesc& o) {
    // A zero-size chunk with id 1 opens the object, and its sub-chunks follow as separate chunks
    // after it.
    WriteChunkHeader(out, 1, 0);
    auto counts = [&] {
        CountChunk(out, 0x2011, o.faceCount ? *o.faceCount : uint32_t(o.faces.size()));
        CountChunk(out, 0x2012, o.vertexCount ? *o.vertexCount : uint32_t(o.positions.size()));
    };
    if (!o.countsAfterFaces) counts();
    size_t at = BeginChunk(out, 0x2013);
    // Each face takes 16 bytes: its three corner indices and a zero word.
    for (const auto& f : o.faces) {
        out.U32(f[0]);
        out.U32(f[1]);
        out.U32(f[2]);
        out.U32(0);
    }
    EndChunk(out, at);
    if (o.countsAfterFaces) counts();
    if (!o.faceFlags.empty()) WriteChunk(out, 0x2017, o.faceFlags.data(), uint32_t(o.faceFlags.size() * 4));
    if (!o.faceTextures.empty())
        WriteChunk(out, 0x201C, o.faceTextures.data(), uint32_t(o.faceTextures.size() * 4));
    FaceUvChunk(out, 0x2020, o.uvs1);
    FaceUvChunk(out, 0x2021, o.uvs2);
    if (!o.positions.empty()) {
        at = BeginChunk(out, 0x2023);
        for (const auto& p : o.positions)
            for (float v : p) out.F32(v);
        EndChunk(out, at);
    }
    uint32_t objects = o.objectCount ? *o.objectCount : uint32_t(o.objectNames.size());
    // The count chunk appears when the count is nonzero or names exist, so an objectCount override
    // of 0 still writes 0 when names are present.
    if (objects || !o.objectNames.empty()) CountChunk(out, 0xF010, objects);
    if (!o.objectNames.empty()) {
        at = BeginChunk(out, 0xF011);
        for (const auto& n : o.objectNames) out.FixedString(n, 32);
        EndChunk(out, at);
    }
    if (!o.objectGroups.empty()) {
        at = BeginChunk(out, 0xF012);
        for (const auto& g : o.objectGroups)
            for (uint32_t w : g) out.U32(w);
        EndChunk(out, at);
    }
    if (!o.objectWords.empty()) WriteChunk(out, 0xF014, o.objectWords.data(), uint32_t(o.objectWords.size() * 2));
    if (!o.faceTags.empty()) WriteChunk(out, 0xF022, o.faceTags.data(), uint32_t(o.faceTags.size()));
    if (!o.faceFlagsHigh.empty())
        WriteChunk(out, 0xF023, o.faceFlagsHigh.data(), uint32_t(o.faceFlagsHigh.size() * 2));
    if (!o.vertexObjects.empty())
        WriteChunk(out, 0xF030, o.vertexObjects.data(), uint32_t(o.vertexObjects.size() * 2));
    if (o.writeEnd) WriteChunkHeader(out, 0x3000, 0);
}

} // namespace

std::vector<uint8_t> ModelFile(const ModelFileDesc& desc) {
    ByteWriter out;
    WriteUbfcHeader(out);
    if (desc.writeHeader) {
        std::array<uint32_t, 11> words = desc.headerWords;
        // The float's bit pattern goes into word 4 unchanged, so a scale of 1.0f stores
        // 0x3F800000.
        std::memcpy(&words[4], &desc.scale, 4);
        WriteChunk(out, 0xF001, words.data(), 44);
    }
    // The count chunk needs at least one texture. With writeTextureCount false, the names chunk is
    // written without it.
    if (desc.writeTextureCount && !desc.textures.empty()) CountChunk(out, 2, uint32_t(desc.textures.size()));
    if (!desc.textures.empty()) {
        size_t at = BeginChunk(out, 3);
        for (const auto& t : desc.textures) out.FixedString(t, 128);
        EndChunk(out, at);
    }
    if (!desc.extraChunk.empty()) WriteChunk(out, 0x7777, desc.extraChunk.data(), uint32_t(desc.extraChunk.size()));
    for (const auto& o : desc.objects) WriteObject(out, o);
    return out.Take();
}

ModelObjectDesc BoxObject(std::array<float, 3> lo, std::array<float, 3> hi) {
    ModelObjectDesc object;
    // Bits 0, 1 and 2 of i pick hi over lo for x, y and z, so corner 5 (binary 101) is (hi x, lo
    // y, hi z).
    for (int i = 0; i < 8; ++i)
        object.positions.push_back({i & 1 ? hi[0] : lo[0], i & 2 ? hi[1] : lo[1], i & 4 ? hi[2] : lo[2]});
    const uint32_t quads[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    // Each quad splits into triangles (q0, q1, q2) and (q0, q2, q3), giving twelve faces.
    for (const auto& q : quads) {
        object.faces.push_back({q[0], q[1], q[2]});
        object.faces.push_back({q[0], q[2], q[3]});
    }
    object.faceTextures.assign(object.faces.size(), 0);
    return object;
}

} // namespace kdata
