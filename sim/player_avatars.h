// The other players' avatars on this machine and the items players pick up. Main thread only.
#pragma once

#include <cstdint>

struct Player;

// The server's item pickup for slot `slot` of ServerPlayers, after its move: every item near
// its feet in its map-sector cell is offered to "player_getitem" ("param1" the item type's
// id), which takes it by leaving "result" at 0.5 or more. A taken entity item is hidden; a
// taken placed item is marked taken and announced with the item-taken game event, which
// queues its return. Nothing while a "play" playback runs or for a dead player.
void PickUpItems(int32_t slot);
// Animates and lights the avatars of the client's players; once per network tick.
void UpdateRemoteAvatars();
// Chooses and advances the lower and upper body animations of a player's avatar (the
// player's track list: 0 idle, 1 walk, 2 run, 3 walk backwards, 4 a scripted one-shot, 5
// death) and turns its legs toward the strafe direction.
void AnimateAvatar(Player& player, float dt);
// Holds both animation records of a player read from a file within what AnimateAvatar makes
// of them (animations 0..5, clocks 0..2^20 ms), so that stepping them cannot overflow.
void BoundAvatarAnimation(Player& player);
// Replays a recorded throw's sound: "param1" = the throw charge, then
// "player_throwobjectsound".
void RunPlaybackPlayerHook(const Player& player);
// 1 when a placed decoration stands in the way at the point (the obstacle state flag).
int32_t TestObstacleNear(float x, float y, float z);
