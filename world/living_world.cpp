/*
 * Runs the parts of the world that live between frames. At load, sector pieces are linked to their
 * ambients by name. Each frame, a pool of ambient particles around the camera moves along a render
 * vector and is respawned when it drops below the marker heights. The waypoint animation procedure
 * runs once for each waypoint in view range. Sector groups are locked or reshaded on request, face
 * by face. Locking is also reachable from the gr.lock and gr.unlock console commands.
 * AmbientParticles is the state shared by the spawn, update and clear calls.
 */
#include "world/living_world.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/core.h"
#include "render/render.h"
#include "script/script.h"
#include "sim/sim.h"
#include "world/sector.h"
#include "world/sector_local.h"
#include "world/sector_locator.h"
#include "world/sector_locator_local.h"
#include "world/sound_zones.h"
#include "world/terrain_layers.h"

AmbientParticleTable AmbientParticles;

namespace {

constexpr float kRainSpread = 5120.0f;

// Marker height of the 256-unit cell under (x, z); 0 off the grid.
float MarkerHeightAt(float x, float z) {
    // The negated range test also sends NaN coordinates to height 0.
    if (!(x >= 0.0f && z >= 0.0f && x < kMarkerGridSide * kMarkerCellSize && z < kMarkerGridSide * kMarkerCellSize))
        return 0.0f;
    const int32_t column = TruncToInt(x) / 256;
    const int32_t row = TruncToInt(z) / 256;
    return static_cast<float>(MarkerHeights[row * kMarkerGridSide + column]);
}

// Console handlers ignore the command name and pass the argument text on.
void LockCommand(const char*, const char* value) { GroupLockCommand(value, 1); }
void UnlockCommand(const char*, const char* value) { GroupLockCommand(value, 0); }

bool ValidGroup(const Sector& sector, int32_t group) {
    // Group 0 is always accepted; other groups must be at most groupCount and inside the slot
    // table.
    return group >= 0 && group < kSectorGroupSlots && (group == 0 || group <= sector.groupCount);
}

} // namespace

void Link_SectorAmbients() {
    for (int32_t i = 0; i < SectorCount && i < kMaxSectors; ++i) {
        Sector& s = Sectors[i];
        // Terminated before the comparison so a full name buffer cannot run past its end.
        s.ambientName[kSectorAmbientNameSize - 1] = '\0';
        if (!s.ambientName[0]) continue;
        // Reset only for named pieces; a piece with an empty name keeps whatever index it had.
        s.ambientIndex = -1;
        for (int32_t j = 0; j < kMaxAmbients; ++j)
            if (std::strcmp(Ambients[j].name, s.ambientName) == 0) s.ambientIndex = j;
        if (s.ambientIndex == -1) {
            char line[kSectorAmbientNameSize + 32];
            std::snprintf(line, sizeof line, "Ambient not found: %s\n", s.ambientName);
            ErrorBeep();
            printloge(line);
        }
    }
}

void SpawnAmbientParticle(int32_t i, bool initial) {
    if (i < 0 || i >= kMaxAmbientParticles) return;
    const int32_t spread = static_cast<int32_t>(kRainSpread);
    const float x = Camera.position.x + static_cast<float>(RandomIntSigned(spread));
    const float z = Camera.position.z + static_cast<float>(RandomIntSigned(spread));
    const float h = MarkerHeightAt(x, z);
    const int32_t steps = initial ? RandomInt(16) : RandomInt(8) + 8;
    // Example: marker height 100 and 10 steps put the particle at 100 + 512 + 2560 = 3172.
    AmbientParticles.positions[i] = {x, h + 512.0f + static_cast<float>(steps) * 256.0f, z};
}

void UpdateAmbientParticles() {
    // With view-mask bit 0x80 set, particles are neither counted nor moved, so they freeze in
    // place.
    if (SectorLocator.viewMask & 0x80) return;
    int32_t limit = RenderVars.wpcount;
    if (limit < 0) limit = 0;
    if (limit > kMaxAmbientParticles) limit = kMaxAmbientParticles;
    // The pool follows RenderVars.wpcount each frame: extra particles are dropped and missing ones
    // are spawned as initial spawns.
    if (AmbientParticles.count > limit) AmbientParticles.count = limit;
    while (AmbientParticles.count < limit) SpawnAmbientParticle(AmbientParticles.count++, true);

    const float* n = RenderVars.wpnv;
    // Normalises the direction and moves 6 units per millisecond; the small constant keeps a zero
    // vector from dividing by zero. Example: 16 ms moves 96 units.
    const float scale =
        static_cast<float>(FrameTime.ms) * 6.0f / std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2] + 1.1920929e-7f);
    const Vec3 step = {n[0] * scale, n[1] * scale, n[2] * scale};
    for (int32_t i = 0; i < AmbientParticles.count; ++i) {
        Vec3& p = AmbientParticles.positions[i];
        p = {p.x + step.x, p.y + step.y, p.z + step.z};
        // A particle that has fallen below the ground marker is respawned over the camera.
        if (MarkerHeightAt(p.x, p.z) > p.y) SpawnAmbientParticle(i, false);
    }
}

// Positions are left as they are; the next update spawns fresh ones up to the limit.
void ClearAmbientParticles() { AmbientParticles.count = 0; }

void AnimateWaypoints() {
    if (DebugVars.theMatrixHasYou) return;
    // Waypoints farther than view * 512 units from the camera are skipped.
    const float range = static_cast<float>(RenderVars.view) * 512.0f;
    float view[kWaypointViewSize];
    for (int32_t w = 0; GetWaypointView(w, view); ++w) {
        const float dx = view[1] - Camera.position.x;
        const float dy = view[2] - Camera.position.y;
        const float dz = view[3] - Camera.position.z;
        if (std::sqrt(dx * dx + dy * dy + dz * dz) > range) continue;
        // The waypoint's index is published in the engine index variable just before the hook
        // runs, so the procedure knows which waypoint it is handling.
        ScriptFloatVars.values[EngineVarIndexes.index] = static_cast<float>(w);
        RunProcedure(HookProcedures.animateWaypoint);
    }
}

void SetGroupFaceFlag(Sector& sector, int32_t group, bool on) {
    if (!ValidGroup(sector, group) || !sector.faces) return;
    const SectorGroup& g = sector.groups[group];
    for (int32_t k = 0; k < g.faceCount && g.faces; ++k) {
        const uint16_t f = g.faces[k];
        // Face indices past the piece's face count are skipped rather than written.
        if (f >= sector.faceCount) continue;
        if (on) sector.faces[f].flags |= kFaceLockedGroup;
        else sector.faces[f].flags &= ~kFaceLockedGroup;
    }
}

void SetGroupLock(Sector& sector, int32_t group, bool lock) {
    if (!ValidGroup(sector, group)) return;
    SetGroupFaceFlag(sector, group, lock);
    // Locking sets the face flags, then the group flag, then updates the TNL copy when that path
    // is active.
    if (lock) sector.groups[group].flags |= kGroupLocked;
    else sector.groups[group].flags &= ~kGroupLocked;
    if (RenderVars.tnl) ShowSectorGroupTNL(sector, group, lock);
}

void SetGroupShader(Sector& sector, int32_t group, int32_t shader) {
    if (!ValidGroup(sector, group) || !sector.faces) return;
    // Only the low 8 bits of the shader are used, written into both the flags field and the shader
    // word; portal faces are left alone.
    const uint32_t bits = static_cast<uint32_t>(shader) & 0xFF;
    const SectorGroup& g = sector.groups[group];
    for (int32_t k = 0; k < g.faceCount && g.faces; ++k) {
        const uint16_t f = g.faces[k];
        if (f >= sector.faceCount) continue;
        SectorFace& face = sector.faces[f];
        if (face.flags & kFacePortal) continue;
        face.flags = (face.flags & ~(0xFFu << kFaceShaderShift)) | (bits << kFaceShaderShift);
        face.shaderWord = (face.shaderWord & ~0xFFu) | bits;
    }
}

void GroupLockCommand(const char* value, int lock) {
    if (!value) return;
    char text[256];
    // The argument is copied, truncated to 255 characters, and lowercased, so group matching
    // ignores case.
    std::snprintf(text, sizeof text, "%s", value);
    LowerCase(text);
    const bool all = std::strcmp(text, "all") == 0;
    const char* sectorPart = "all";
    const char* groupPart = text;
    // "hall:door" splits into sector "hall" and group "door"; text without a colon names a group
    // in every sector.
    if (char* colon = std::strchr(text, ':')) {
        *colon = '\0';
        sectorPart = text;
        groupPart = colon + 1;
    }
    const bool everySector = std::strcmp(sectorPart, "all") == 0;
    for (int32_t fi = 0; fi < SectorFiles.count && fi < kMaxSectorFiles; ++fi) {
        const SectorFileEntry& file = SectorFiles.files[fi];
        for (int32_t pi = 0; pi < file.sectorCount; ++pi) {
            const int32_t si = file.firstSector + pi;
            if (si < 0 || si >= SectorCount || si >= kMaxSectors) continue;
            Sector& s = Sectors[si];
            if (!everySector && std::strcmp(s.name, sectorPart) != 0) continue;
            // Groups are numbered from 1, so group 0 is never changed by the commands.
            for (int32_t g = 1; g <= s.groupCount && g < kSectorGroupSlots; ++g) {
                char name[kSectorNameSize];
                std::snprintf(name, sizeof name, "%s", s.groups[g].name);
                LowerCase(name);
                if (all || std::strcmp(name, groupPart) == 0) {
                    SetGroupLock(s, g, lock != 0);
                    // With a single group name, only the first match in file order changes.
                    if (!all) return;
                }
            }
            // A named sector is searched only in the first piece of that name.
            if (!everySector) return;
        }
    }
    // "all" never reports a miss, even when nothing was locked.
    if (!all) ConsolePrint("sector/group not found.");
}

void RegisterLivingWorldCommands() {
    RegisterConsoleCommand("gr.lock", LockCommand);
    RegisterConsoleCommand("gr.unlock", UnlockCommand);
}
