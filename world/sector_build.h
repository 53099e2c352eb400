// The build of a sector piece after it is read: face normals and centres, the decoded face
// flags and colours, the sorted edge table, the groups with their lists and bounds, the
// piece's boxes, the first face of each shader, the subsectors and the light-map fallback.
// Main thread only.
#pragma once

#include <cstdint>

#include "world/sector.h"

// Box, light box, centre and radius from the raw box.
void CalcSectorBounds(Sector& sector);
// The group's box from its vertices as they stand (the empty box for a group without
// vertices). Whoever rewrites a group's vertices calls it afterwards.
void CalcGroupBox(const Sector& sector, SectorGroup& group);
