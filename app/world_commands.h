// The console commands that act on the loaded world: shader-list, sector, portal and emitter
// locks, an emitter's position into script variables, the marker heights over a sector, the
// sky gradients and the list of live effect objects. Main thread only.
#pragma once

#include <cstdint>

#include "world/world.h"

struct Sector;

constexpr uint32_t kShaderResetRequest = 0x8000;  // the shader executor acts once and clears it
constexpr uint32_t kEmitterLockSound = 0x10;
constexpr uint32_t kEmitterLockGfx = 0x20;
constexpr uint32_t kEmitterLockLight = 0x40;
constexpr uint32_t kEmitterLockAll = 0x70;

// Registers the commands with the console language (from RegisterCoreCommands).
void RegisterWorldCommands();

// "s.lock", "s.unlock", "s.reset": the named shader list (lower-cased) or "all".
void LockShader(const char* name);
void UnlockShader(const char* name);
void ResetShader(const char* name);
// "sc.lock" / "sc.unlock": the sector's lock word becomes `lock`.
void LockSector(const char* name, int lock);
// "portal.lock" / "portal.unlock" with "pieceA->pieceB" ("pieceA->" for unlinked portals).
void LockPortal(const char* text, int lock);
// "em.lock" and its forms with "sector:emitter": the emitter's flags gain (lock 1) or lose
// (lock 0) `mask`.
void LockEmitter(const char* text, int lock, uint32_t mask);
// "em.vector": "vector.x", "vector.y", "vector.z" become the emitter's world position.
void EmitterVector(const char* text);
// "gen_sectorhmap": raises MarkerHeights under every upward face of the sector; never lowers.
void GenSectorHeightMap(const char* name);
// "d.dumpgfx": one line per live effect object, on the HUD and in "render.log".
void DumpGfxObjects();

