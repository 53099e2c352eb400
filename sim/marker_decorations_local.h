// The decorations of the marker grid as the collision gathering and the traces place them:
// the cell's record, its foot at the marker height and the cell's quarter turns.
#pragma once

#include <cstdint>

#include "core/core.h"
#include "world/world.h"

struct PlacedDecoration {
    int32_t record;  // decoration model record index
    DecorationModelInfo info;
    Vec3 foot;       // the cell's centre at the marker height
    float cosTurn, sinTurn;
    // A vertex of the record's model in the world.
    Vec3 Place(const Vec3& p) const {
        return {cosTurn * p.x + sinTurn * p.z + foot.x, p.y + foot.y, cosTurn * p.z - sinTurn * p.x + foot.z};
    }
};

// The decoration at marker cell (i, j). Markers from 256 up name sector files and never a
// record; a lower one must name a record in use with models. False for none, for a cell off
// the grid and for anything else.
bool DecorationAtCell(int32_t i, int32_t j, PlacedDecoration& out);
