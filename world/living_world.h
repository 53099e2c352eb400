// The smaller pieces of the living world: sector ambients, the rain particles around the
// camera, the waypoint animation, and locking and shading sector groups. The emitters are in
// world/emitters.h. Main thread only.
#pragma once

#include <cstdint>

#include "core/core.h"
#include "world/emitters.h"

struct Sector;

constexpr int kMaxAmbientParticles = 8000;

// The rain drops around the camera: particles 0..count - 1 exist.
struct AmbientParticleTable {
    Vec3 positions[kMaxAmbientParticles];
    int32_t count;
};
extern AmbientParticleTable AmbientParticles;

// "Link_SectorAmbients();": each sector piece's ambient name to the index of the last
// ambient record of that exact name; -1 and an errors.log line when none has it.
void Link_SectorAmbients();

// Places particle `i` around the camera: 512 to 4608 units above the marker height of its
// cell for the initial fill, 2560 to 4608 for a respawn. Cells off the marker grid count as
// height 0.
void SpawnAmbientParticle(int32_t i, bool initial);
// Once per drawn scene, from the rain pass: fills or trims the table to "r.wpcount", moves
// every particle 6 units per frame millisecond along "r.wpnv" and respawns those that fell
// below their cell's marker height. Nothing while bit 0x80 of SectorLocator.viewMask is set.
void UpdateAmbientParticles();
// The game reset: no particles.
void ClearAmbientParticles();

// Runs the hook "animate_waypoint" for each waypoint within "r.view" x 512 of the camera,
// with "index" holding its number.
void AnimateWaypoints();

// Sets (on) or clears flag 0x40000000 on the faces of group `group` of the piece.
void SetGroupFaceFlag(Sector& sector, int32_t group, bool on);
// Locks (hides) or unlocks a group: face flags, group flag 0x20 and, with "r.tnl", the
// hardware vertex colours.
void SetGroupLock(Sector& sector, int32_t group, bool lock);
// Shader `shader` (0..255) on the group's faces that are not portals.
void SetGroupShader(Sector& sector, int32_t group, int32_t shader);
// "gr.lock" (lock 1) / "gr.unlock" (lock 0) with "all", "group" or "sector:group".
void GroupLockCommand(const char* text, int lock);
// Registers "gr.lock" and "gr.unlock".
void RegisterLivingWorldCommands();
