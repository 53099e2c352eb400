// What a moving sector group carries of the placed content: items and entities in the 3 x 3
// map-sector cells around a cell.
#include <gtest/gtest.h>

#include "core/core.h"
#include "world/placed_content_local.h"
#include "world/world.h"

namespace {

// Every carried point moves 10 up and its yaw turns by 1.
void Lift(Vec3& position, float& yaw, const void* context) {
    position.y += 10.0f;
    yaw += 1.0f;
    ++*static_cast<int*>(const_cast<void*>(context));
}

// Items shown, of some value, in a sector and on the group ride it; so do entities on the
// group that lie in a sector and have no body. Only cells next to the given one are scanned.
TEST(GroupCarry, ItemsAndEntitiesOnTheGroupInTheCellsAroundAreCarried) {
    ClearPlacedContent();
    MapSectorCell& cell = MapSectorCells[0];
    cell.objectCount = 5;
    for (int k = 0; k < 5; ++k) {
        MapSectorSlot& slot = cell.slots[k];
        slot = MapSectorSlot{};
        slot.kind = kSlotItem;
        slot.param1 = 1;
        slot.sector = 0;
        slot.floorGroup = 5;
    }
    cell.slots[1].state = 255;  // taken
    cell.slots[2].param1 = 0;   // of no value
    cell.slots[3].floorGroup = 6;
    cell.slots[4].sector = -1;
    EntityCount = 3;
    cell.entityCount = 3;
    for (int k = 0; k < 3; ++k) {
        Entities[k] = Entity{};
        Entities[k].sector = 0;
        Entities[k].floorGroup = 5;
        Entities[k].physicsObject = -1;
        cell.entities[k] = uint16_t(k);
    }
    Entities[1].physicsObject = 0;  // rides its body instead
    Entities[2].floorGroup = 0;

    int carried = 0;
    CarryPlacedContentOnGroup(1, 1, 5, Lift, &carried);
    EXPECT_EQ(carried, 2);
    EXPECT_EQ(cell.slots[0].currentPosition.y, 10.0f);
    EXPECT_EQ(cell.slots[0].yaw, 1.0f);
    for (int k = 1; k < 5; ++k) EXPECT_EQ(cell.slots[k].currentPosition.y, 0.0f) << k;
    EXPECT_EQ(Entities[0].position.y, 10.0f);
    EXPECT_EQ(Entities[0].yaw, 1.0f);
    EXPECT_EQ(Entities[1].position.y, 0.0f);
    EXPECT_EQ(Entities[2].position.y, 0.0f);

    carried = 0;
    CarryPlacedContentOnGroup(2, 2, 5, Lift, &carried);  // cell (0, 0) is not a neighbour
    CarryPlacedContentOnGroup(-1, -1, 5, Lift, &carried);  // its neighbour, mostly off the grid
    EXPECT_EQ(carried, 2);
    ClearPlacedContent();
}

} // namespace
