// The other players' avatars on this machine and the items players pick up. Main thread only.
#pragma once

#include <cstdint>

// The server's item pickup for slot `slot` of ServerPlayers, after its move. Nothing is
// picked up until the item work arrives.
void PickUpItems(int32_t slot);
// Animates and lights the avatars of the client's other players; once per network tick.
void UpdateRemoteAvatars();
// 1 when a placed decoration stands in the way at the point (the obstacle state flag).
int32_t TestObstacleNear(float x, float y, float z);
