// Sector pieces as an area load leaves them: written as a ".csf" file and read back by the
// sector reader, which builds each group's face and vertex lists and box and keeps the group
// faces out of the subsectors; the groups numbered globally; the file placed in one
// map-sector cell. Tests of what meets moving groups start from this layout, so they fail
// when the gathering of group faces does.
#pragma once

#include <cstring>

#include "core/core.h"
#include "support/temp_folder.h"
#include "tools/kdata/sector_writer.h"
#include "world/placed_content_local.h"
#include "world/world.h"

namespace test {

// A face of a piece from its four corners; its normal comes out of the reader as
// (c2 - c0) x (c1 - c0). `group` is the piece's group number (0 for the static part).
inline void AddCsfQuad(kdata::CsfPiece& piece, const kdata::CsfVec3 (&corners)[4], uint32_t group = 0) {
    kdata::CsfFace f;
    const uint32_t first = static_cast<uint32_t>(piece.vertices.size());
    for (uint32_t k = 0; k < 4; ++k) {
        piece.vertices.push_back(corners[k]);
        f.corners[k] = first + k;
    }
    f.flags = kdata::CsfStoredFaceFlags(kdata::CsfFaceFlags(0, 0, group));
    piece.faces.push_back(f);
}

// An upward-facing floor over [x0, x1] x [z0, z1] at height y.
inline void AddCsfFloor(kdata::CsfPiece& piece, float y, float x0, float x1, float z0, float z1,
                        uint32_t group = 0) {
    AddCsfQuad(piece, {{x0, y, z0}, {x1, y, z0}, {x1, y, z1}, {x0, y, z1}}, group);
}

// Loads the file's pieces as the first sectors, places the file with its origin at (0, 0, 0)
// in map-sector cell (column, row) and gives the groups their global numbers.
inline void LoadSectorPieces(const kdata::CsfFile& file, int32_t column, int32_t row) {
    ResetSectorTables();
    for (MapSectorCell& cell : MapSectorCells) cell.objectCount = 0;
    {
        TempFolder folder;
        folder.Write("sectors/pieces.csf", kdata::WriteCsfFile(file));
        LoadSectorFile("sectors\\pieces.csf");
    }
    CreateGGroups();
    MapSectorCell& cell = MapSectorCells[row * kMapSectorGridSide + column];
    cell.objectCount = 1;
    cell.slots[0] = MapSectorSlot{};
    cell.slots[0].kind = kSlotSectorFile;
    cell.slots[0].index = 0;
}

// Gives every block of the pieces back and forgets their global groups.
inline void ReleaseSectorPieces() {
    const int32_t globals = GGroups.next;
    for (int32_t g = 1; g < globals && g < kGGroupSlots; ++g) GGroups.groups[g] = GGroup{};
    ResetSectorTables();
    for (MapSectorCell& cell : MapSectorCells) cell.objectCount = 0;
}

} // namespace test
