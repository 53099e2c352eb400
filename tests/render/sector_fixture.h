// In-memory sector pieces for the scene tests: quads added to a store that owns the arrays,
// a piece pointed at its store, and the tables emptied again (the records own nothing).
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "render/scene_local.h"
#include "world/world.h"

namespace test {

struct PieceStore {
    std::vector<Vec3> positions;
    std::vector<SectorFace> faces;
    std::vector<std::array<uint32_t, 4>> colours;
    std::vector<std::array<float, 8>> uvs;
    std::vector<int32_t> textures;
};

// A quad of four corners in order (bottom left, top left, top right, bottom right as the
// viewer sees its front), one colour on every corner.
inline void AddQuad(PieceStore& store, const std::array<Vec3, 4>& corners, Vec3 normal, uint32_t flags,
                    uint32_t colour = 0xFF804020u) {
    const uint16_t first = uint16_t(store.positions.size());
    for (const Vec3& c : corners) store.positions.push_back(c);
    SectorFace f{};
    for (int k = 0; k < 4; ++k) f.corners[k] = uint16_t(first + k);
    f.flags = flags;
    f.normal = normal;
    store.faces.push_back(f);
    store.colours.push_back({colour, colour, colour, colour});
    store.uvs.push_back({0, 1, 1, 0, 0, 0, 1, 1});
    store.textures.push_back(0);
}

// Points piece `index` at the store's arrays, with its box, flags and no materials.
inline void FillPiece(int index, PieceStore& store, const SectorBox& box, uint32_t flags) {
    Sector& s = Sectors[index];
    std::snprintf(s.name, sizeof s.name, "piece%d", index);
    s.positions = store.positions.data();
    s.vertexCount = int32_t(store.positions.size());
    s.faces = store.faces.data();
    s.faceCount = int32_t(store.faces.size());
    s.cornerColors = reinterpret_cast<uint32_t(*)[4]>(store.colours.data());
    s.uvs = reinterpret_cast<float(*)[8]>(store.uvs.data());
    s.textureNumbers = store.textures.data();
    s.flags = flags;
    s.rawBox = box;
    s.center = {(box.minX + box.maxX) / 2, (box.minY + box.maxY) / 2, (box.minZ + box.maxZ) / 2};
    s.radius = 0.5f * std::sqrt((box.maxX - box.minX) * (box.maxX - box.minX) +
                                (box.maxY - box.minY) * (box.maxY - box.minY) +
                                (box.maxZ - box.minZ) * (box.maxZ - box.minZ));
    s.ambientIndex = -1;
    for (uint16_t& f : s.firstFaceByShader) f = kNoMaterialFace;
    if (index + 1 > SectorCount) SectorCount = index + 1;
}

// One sector file of `pieces` pieces from sector 0, the camera in its first piece.
inline void OneFileWithCameraInPieceZero(int pieces) {
    SectorFiles.count = 1;
    SectorFiles.files[0] = SectorFileEntry{};
    SectorFiles.files[0].sectorCount = pieces;
    CameraLocation = CameraLocationRecord{};
    CameraLocation.inPortalSector = 1;
    CameraLocation.sector = 0;
}

inline void ClearSectorRecords() {
    for (int i = 0; i < kMaxSectors; ++i) std::memset(static_cast<void*>(&Sectors[i]), 0, sizeof(Sector));
    SectorCount = 0;
    SectorFiles.count = 0;
    CameraLocation = CameraLocationRecord{};
    SectorLocator.viewMask = 0;
    ResetSceneState();
}

} // namespace test
