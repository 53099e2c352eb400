// Helpers for the sector tests: clean sector tables around each test and small pieces made
// with the ".csf" writer.
#pragma once

#include <cstring>
#include <string>

#include "tools/kdata/sector_writer.h"
#include "world_test_support.h"

namespace test {

// Empties the sector tables before the memory baseline is taken and again before it is
// checked, so every test also proves that the release gives every block back.
class SectorTest : public ResourceTest {
protected:
    void SetUp() override {
        ClearSectors();
        RenderVars.realshadows = 1;
        RenderVars.subsectors = 1;
        ResourceTest::SetUp();
        dir_.Write("render.log", std::string());  // render.log lines go to an existing log
    }
    void TearDown() override {
        ClearSectors();
        ResourceTest::TearDown();
        RenderVars.realshadows = 0;
        RenderVars.subsectors = 0;
    }
    static void ClearSectors() {
        ResetSectorTables();
        for (uint16_t& m : SectorMarkers) m = kMarkerEmpty;
        for (uint16_t& h : MarkerHeights) h = 0;
    }

    // Writes the file under "sectors/" and loads it; returns the path the engine was given.
    std::string Load(const std::string& name, const std::vector<uint8_t>& bytes) {
        dir_.Write("sectors/" + name + ".csf", bytes);
        std::string path = "sectors\\" + name + ".csf";
        LoadSectorFile(path.c_str());
        return path;
    }
    std::string Load(const std::string& name, const kdata::CsfFile& file) {
        return Load(name, kdata::WriteCsfFile(file));
    }
};

// A closed box from min to max whose quads face outwards, all in group `group`.
inline kdata::CsfPiece BoxPiece(const std::string& name, kdata::CsfVec3 lo, kdata::CsfVec3 hi,
                                uint32_t group = 0) {
    kdata::CsfPiece p;
    p.name = name;
    for (int i = 0; i < 8; ++i)
        p.vertices.push_back({i & 1 ? hi[0] : lo[0], i & 2 ? hi[1] : lo[1], i & 4 ? hi[2] : lo[2]});
    // Corners listed so that (c2 - c0) x (c1 - c0) points out of the box.
    const uint32_t quads[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1},
                                  {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    for (const auto& q : quads) {
        kdata::CsfFace f;
        f.corners = {q[0], q[1], q[2], q[3]};
        f.flags = kdata::CsfStoredFaceFlags(kdata::CsfFaceFlags(0, 0, group));
        p.faces.push_back(f);
    }
    return p;
}

inline kdata::CsfFile OneFile(const kdata::CsfPiece& piece) {
    kdata::CsfFile f;
    f.pieces.push_back(piece);
    return f;
}

} // namespace test
