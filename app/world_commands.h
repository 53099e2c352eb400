// The console commands that act on the loaded world: shader-list, sector, portal and emitter
// locks, an emitter's position into script variables, the marker heights over a sector, the
// sky gradients and the list of live effect objects; with the argument splitters and the
// emitter lookup that other commands share. Main thread only.
#pragma once

#include <cstdint>

#include "world/terrain_layers.h"

struct Sector;

constexpr uint32_t kShaderResetRequest = 0x8000;  // the shader executor acts once and clears it
constexpr uint32_t kEmitterLockSound = 0x10;
constexpr uint32_t kEmitterLockGfx = 0x20;
constexpr uint32_t kEmitterLockLight = 0x40;
constexpr uint32_t kEmitterLockAll = 0x70;
constexpr int kSplitNameSize = 64;  // each splitter output: 63 characters and a NUL

constexpr int kSkyTableSide = 256;
constexpr int kSkyVertexColours = 16384;  // room for the largest sky model
// One sky's colour table (row = second index) and the colour per vertex of its model, which
// the renderer uses when it draws that sky.
struct SkyGradient {
    uint32_t table[kSkyTableSide * kSkyTableSide];
    uint32_t vertexColours[kSkyVertexColours];
    int32_t vertexCount;
};
extern SkyGradient SkySphereGradient;
extern SkyGradient SkyPlaneGradient;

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
// "r.loadskyspheregradient" / "r.loadskyplanegradient" with an image in "data\textures".
void LoadSkySphereGradient(const char* name);
void LoadSkyPlaneGradient(const char* name);
// "d.dumpgfx": one line per live effect object, on the HUD and in "render.log".
void DumpGfxObjects();

// Index of the first emitter of `sector` from `first` on named exactly `name`; -1 when none
// or for a null name.
int32_t FindEmitter(const Sector& sector, const char* name, int32_t first);
// Cuts `text` at its first ":" that is not its first character: sector before, group after;
// without one the whole text is the sector. Both outputs (kSplitNameSize bytes) are emptied
// first; a null text leaves them empty. Longer parts are cut. The text is not changed.
void SplitSectorGroup(const char* text, char* sector, char* group);
// "name sector:group": the text keeps the name before its first blank; the rest after that
// blank is split at its first ":" (without one it is all sector). Without a blank only the
// outputs are emptied.
void SplitNameSectorGroup(char* text, char* sector, char* group);
