// A wall for the trace tests: sector 0, placed with its file at `origin`, holds one quad 600
// units east of the origin facing west (1000 high, 1000 wide), with material 3 and sector
// group 1 (global group 33). The arrays belong to the wall; Remove detaches them.
// PlaceAsGroup lists the face as the sector build does: in group 1's own face list (with its
// box), none in the subsector's; MoveGroup then shifts the group's vertices along x.
#pragma once

#include <vector>

#include "core/core.h"
#include "world/world.h"

namespace test {

struct WallSector {
    std::vector<Vec3> positions{{600, 0, -500}, {600, 1000, -500}, {600, 1000, 500}, {600, 0, 500}};
    SectorFace face{};
    uint16_t subsectorFace = 0;
    std::vector<uint16_t> groupVertices;

    void Place(const Vec3& origin) {
        face = SectorFace{};
        for (uint16_t c = 0; c < 4; ++c) face.corners[c] = c;
        face.flags = (3u << 8) | (1u << 24);
        face.normal = {-1, 0, 0};
        Sector& s = Sectors[0];
        s = Sector{};
        s.vertexCount = 4;
        s.faceCount = 1;
        s.positions = positions.data();
        s.faces = &face;
        s.box = {500, 700, -100, 1100, -600, 600};
        s.subsectorCount = 1;
        s.subsectors[0].box = s.box;
        s.subsectors[0].faces = &subsectorFace;
        s.subsectors[0].faceCount = 1;
        s.groupCount = 2;
        s.groups[1].globalNumber = 33;
        SectorCount = 1;
        SectorFiles.count = 1;
        SectorFiles.files[0].firstSector = 0;
        SectorFiles.files[0].sectorCount = 1;
        AddMapSectorObject(1, 0, origin.x, origin.y, origin.z, 0, 0.0f, 0, 0);
    }
    void PlaceAsGroup(const Vec3& origin) {
        Place(origin);
        Sector& s = Sectors[0];
        s.subsectors[0].faceCount = 0;
        groupVertices = {0, 1, 2, 3};
        s.groups[1].faces = &subsectorFace;
        s.groups[1].faceCount = 1;
        s.groups[1].vertices = groupVertices.data();
        s.groups[1].vertexCount = 4;
        CalcGroupBox(s, s.groups[1]);
    }
    void MoveGroup(float dx) {
        for (Vec3& p : positions) p.x += dx;
        CalcGroupBox(Sectors[0], Sectors[0].groups[1]);
    }
    static void Remove() {
        ClearPlacedContent();
        ClearSectorFiles();
        Sectors[0] = Sector{};
        SectorCount = 0;
    }
};

} // namespace test
