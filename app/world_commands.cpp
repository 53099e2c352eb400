/*
 * The console commands that change the loaded world, each a thin handler that forwards its value
 * text to a public function. The public functions look up a shader list, sector, portal or emitter
 * by name and set or clear flag bits on it, or write script variables, marker heights or log
 * lines. A name that is not found is reported on the HUD and in the error log, sometimes with a
 * beep, and processing goes on. Emitter commands share FindSectorEmitter, which splits
 * "sector:emitter" and checks both indexes before any access.
 */
#include "app/world_commands.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/core.h"
#include "platform/platform.h"
#include "render/render.h"
#include "script/script.h"
#include "sim/sim.h"
#include "world/world.h"

namespace {

// Sets or clears `set` and `clear` bits on the named list or, for "all", on every list.
void ChangeShaders(const char* value, uint32_t set, uint32_t clear) {
    if (!value) return;
    char name[kCommandTextSize];
    // The value is lower-cased into a bounded buffer, so strcmp compares list names against the
    // lower-cased text, not the text as typed.
    CopyLower(name, sizeof name, value);
    bool all = std::strcmp(name, "all") == 0;
    // With a name, the loop returns at the first list whose name matches, so only one list changes
    // even if several share that name; with "all", every list is changed.
    for (int32_t i = 0; i < Shaders.count; ++i) {
        ScriptProcedure& list = Shaders.records[i];
        if (!all && std::strcmp(list.name, name) != 0) continue;
        // The clear mask is applied after the set mask, so a bit given in both ends up cleared.
        list.flags = (list.flags | set) & ~clear;
        if (!all) return;
    }
    // Reached with a name only when no list matched; "all" on an empty table prints nothing.
    if (!all) ConsolePrint("Shader not found.");
}

// A soft world-command error: HUD and console line, "errors.log".
void ReportWorldError(const char* text) {
    // The same text goes to the HUD in grey and to the error log, so a failed script command is
    // visible in both.
    addmessage(text, kGreyMessageColour);
    printloge(text);
}

// Every handler ignores the command name in its first parameter and passes only the value text;
// each lock/unlock pair differs only in the lock value or mask it passes.
void CmdShaderLock(const char*, const char* value) { LockShader(value); }
void CmdShaderUnlock(const char*, const char* value) { UnlockShader(value); }
void CmdShaderReset(const char*, const char* value) { ResetShader(value); }
void CmdSectorLock(const char*, const char* value) { LockSector(value, 1); }
void CmdSectorUnlock(const char*, const char* value) { LockSector(value, 0); }
void CmdPortalLock(const char*, const char* value) { LockPortal(value, 1); }
void CmdPortalUnlock(const char*, const char* value) { LockPortal(value, 0); }
void CmdEmitterVector(const char*, const char* value) { EmitterVector(value); }
void CmdEmLock(const char*, const char* value) { LockEmitter(value, 1, kEmitterLockAll); }
void CmdEmUnlock(const char*, const char* value) { LockEmitter(value, 0, kEmitterLockAll); }
void CmdEmLockSfx(const char*, const char* value) { LockEmitter(value, 1, kEmitterLockSound); }
void CmdEmUnlockSfx(const char*, const char* value) { LockEmitter(value, 0, kEmitterLockSound); }
void CmdEmLockGfx(const char*, const char* value) { LockEmitter(value, 1, kEmitterLockGfx); }
void CmdEmUnlockGfx(const char*, const char* value) { LockEmitter(value, 0, kEmitterLockGfx); }
void CmdEmLockLight(const char*, const char* value) { LockEmitter(value, 1, kEmitterLockLight); }
void CmdEmUnlockLight(const char*, const char* value) { LockEmitter(value, 0, kEmitterLockLight); }
void CmdGenSectorHeightMap(const char*, const char* value) { GenSectorHeightMap(value); }
void CmdSkySphere(const char*, const char* value) { LoadSkySphereGradient(value); }
void CmdSkyPlane(const char*, const char* value) { LoadSkyPlaneGradient(value); }
void CmdDumpGfx(const char*, const char*) { DumpGfxObjects(); }

// Finds the sector and emitter of "sector:emitter"; reports and returns false when either is
// unknown.
bool FindSectorEmitter(const char* text, int32_t& sector, int32_t& emitter) {
    char sectorName[kSplitNameSize], emitterName[kSplitNameSize];
    SplitSectorGroup(text, sectorName, emitterName);
    int32_t group = 0;
    // Starting at -1 means a lookup that never writes the index fails the range check below
    // instead of using a stale value.
    sector = -1;
    // A null text passes a null sector name; the group result is not used.
    FindSectorGroup(text ? sectorName : nullptr, emitterName, sector, group);
    if (sector < 0 || sector >= SectorCount) {
        addmessage("Invalid sector name", kGreyMessageColour);
        return false;
    }
    // A negative index from FindEmitter means the sector has no emitter of that name.
    emitter = FindEmitter(Sectors[sector], emitterName, 0);
    if (emitter < 0) {
        addmessage("Invalid emitter name", kGreyMessageColour);
        return false;
    }
    return true;
}

} // namespace

void RegisterWorldCommands() {
    RegisterConsoleCommand("s.lock", CmdShaderLock);
    RegisterConsoleCommand("s.unlock", CmdShaderUnlock);
    RegisterConsoleCommand("s.reset", CmdShaderReset);
    RegisterConsoleCommand("sc.lock", CmdSectorLock);
    RegisterConsoleCommand("sc.unlock", CmdSectorUnlock);
    RegisterConsoleCommand("portal.lock", CmdPortalLock);
    RegisterConsoleCommand("portal.unlock", CmdPortalUnlock);
    RegisterConsoleCommand("em.vector", CmdEmitterVector);
    RegisterConsoleCommand("em.lock", CmdEmLock);
    RegisterConsoleCommand("em.unlock", CmdEmUnlock);
    RegisterConsoleCommand("em.lock_sfx", CmdEmLockSfx);
    RegisterConsoleCommand("em.unlock_sfx", CmdEmUnlockSfx);
    RegisterConsoleCommand("em.lock_gfx", CmdEmLockGfx);
    RegisterConsoleCommand("em.unlock_gfx", CmdEmUnlockGfx);
    RegisterConsoleCommand("em.lock_light", CmdEmLockLight);
    RegisterConsoleCommand("em.unlock_light", CmdEmUnlockLight);
    RegisterConsoleCommand("gen_sectorhmap", CmdGenSectorHeightMap);
    RegisterConsoleCommand("r.loadskyspheregradient", CmdSkySphere);
    RegisterConsoleCommand("r.loadskyplanegradient", CmdSkyPlane);
    RegisterConsoleCommand("d.dumpgfx", CmdDumpGfx);
}

void LockShader(const char* name) { ChangeShaders(name, kProcedureLocked, 0); }
void UnlockShader(const char* name) { ChangeShaders(name, 0, kProcedureLocked); }
void ResetShader(const char* name) { ChangeShaders(name, kShaderResetRequest, 0); }

void LockSector(const char* name, int lock) {
    if (!name) return;
    char lower[kCommandTextSize];
    CopyLower(lower, sizeof lower, name);
    int32_t sector = -1;
    // A negative return means not found; the message shows the lower-cased name that was searched
    // for.
    if (FindSector(lower, sector) < 0) {
        char text[kCommandTextSize + 48];
        std::snprintf(text, sizeof text, "SC.LOCK: Sector not found (%s)\n", lower);
        ErrorBeep();
        ReportWorldError(text);
        return;
    }
    // Any nonzero lock is stored as 1.
    Sectors[sector].lockWord = lock ? 1 : 0;
}

void LockPortal(const char* text, int lock) {
    if (!text) return;
    char lower[kCommandTextSize];
    CopyLower(lower, sizeof lower, text);
    // Only the first "->" splits the text; text without an arrow is ignored without a message.
    char* arrow = std::strstr(lower, "->");
    if (!arrow) return;
    *arrow = '\0';
    const char* pieceA = lower;
    const char* pieceB = arrow + 2;

    int matched = 0;
    // Each sector file's range of sectors is walked, and indexes outside the global table are
    // skipped. Every sector named pieceA is visited, so duplicate names in several files are all
    // changed.
    for (int32_t f = 0; f < SectorFiles.count; ++f) {
        const SectorFileEntry& file = SectorFiles.files[f];
        for (int32_t i = 0; i < file.sectorCount; ++i) {
            int32_t index = file.firstSector + i;
            if (index < 0 || index >= SectorCount) continue;
            Sector& piece = Sectors[index];
            if (std::strcmp(piece.name, pieceA) != 0 || !piece.faces) continue;
            for (int32_t k = 0; k < piece.faceCount; ++k) {
                SectorFace& face = piece.faces[k];
                if (!(face.flags & kFacePortal)) continue;
                // The face's shader bits hold the linked sector's index relative to its file's
                // first sector.
                uint32_t link = FaceShaderBits(face.flags);
                bool match;
                if (*pieceB) {
                    // For example, with firstSector 40 and link 3 the linked sector is
                    // Sectors[43]. A match needs a real link inside the file and the table, and
                    // the linked sector's name equal to pieceB.
                    int32_t linked = file.firstSector + static_cast<int32_t>(link);
                    match = link != kPortalNoLink && static_cast<int32_t>(link) < file.sectorCount &&
                            linked < SectorCount && std::strcmp(Sectors[linked].name, pieceB) == 0;
                } else {
                    // An empty pieceB, as in "a->", matches only portals with no link.
                    match = link == kPortalNoLink;
                }
                if (!match) continue;
                if (lock) face.flags |= kFaceFlag01;
                else face.flags &= ~kFaceFlag01;
                // Every matching portal face of every matching sector is counted; the count
                // decides only whether the not-found message appears.
                ++matched;
            }
        }
    }
    if (matched == 0) {
        char message[kCommandTextSize + 48];
        // The message quotes the text as given, not the lower-cased copy.
        std::snprintf(message, sizeof message, "PORTAL.LOCK: Portal not found (%s)\n", text);
        platform::Beep(100, 1);
        ReportWorldError(message);
    }
}

void LockEmitter(const char* text, int lock, uint32_t mask) {
    int32_t sector = -1, emitter = -1;
    if (!FindSectorEmitter(text, sector, emitter)) return;
    Emitter& e = Sectors[sector].emitters[emitter];
    // kEmitterLockAll holds the sound, gfx and light bits together, so "em.lock" changes all three
    // at once.
    if (lock) e.flags |= mask;
    else e.flags &= ~mask;
}

void EmitterVector(const char* text) {
    int32_t sector = -1, emitter = -1;
    if (!FindSectorEmitter(text, sector, emitter)) return;
    const Sector& s = Sectors[sector];
    const Emitter& e = s.emitters[emitter];
    int32_t v = EngineVarIndexes.vector;
    // An index of 0 or below means the "vector" variables are not declared. Otherwise three
    // consecutive float slots receive x, y and z.
    if (v <= 0) return;
    // World position is sector origin plus emitter offset: origin (1024, 0, 512) with offset (10,
    // 20, 30) gives (1034, 20, 542).
    ScriptFloatVars.values[v] = s.origin.x + e.position.x;
    ScriptFloatVars.values[v + 1] = s.origin.y + e.position.y;
    ScriptFloatVars.values[v + 2] = s.origin.z + e.position.z;
}

void GenSectorHeightMap(const char* name) {
    if (!name) return;
    int32_t index = -1;
    // Unlike LockSector, the name is used as given, without lower-casing.
    if (FindSector(name, index) < 0) {
        printlogef("Generate Sector Height Map: sector not found %s", name);
        ErrorBeep();
        return;
    }
    const Sector& sector = Sectors[index];
    if (!sector.faces || !sector.positions) return;
    for (int32_t k = 0; k < sector.faceCount; ++k) {
        const SectorFace& face = sector.faces[k];
        // Only faces whose normal points mostly upward (y at least 0.5) raise the grid.
        if (face.normal.y < 0.5f) continue;
        // The height starts at 0, so a face with every corner below the sector's local zero counts
        // as height 0.
        float h = 0.0f;
        float minX = 0.0f, maxX = 0.0f, minZ = 0.0f, maxZ = 0.0f;
        for (int c = 0; c < 4; ++c) {
            // This return ends the whole command; cells raised by earlier faces keep their new
            // heights.
            if (face.corners[c] >= sector.vertexCount) return;  // damaged piece: leave the grid
            const Vec3& p = sector.positions[face.corners[c]];
            if (p.y > h) h = p.y;
            if (c == 0 || p.x < minX) minX = p.x;
            if (c == 0 || p.x > maxX) maxX = p.x;
            if (c == 0 || p.z < minZ) minZ = p.z;
            if (c == 0 || p.z > maxZ) maxZ = p.z;
        }
        int32_t height = TruncToInt(h + sector.origin.y);
        // The grid holds 16 bits: a taller face is kept at the top instead of wrapping.
        if (height > 65535) height = 65535;
        // Each cell covers 256 world units: an x span from 700 to 1100 truncates to cells 2 to 4.
        // The division truncates toward zero before the clamp below.
        int32_t x0 = TruncToInt(minX + sector.origin.x) / 256, x1 = TruncToInt(maxX + sector.origin.x) / 256;
        int32_t z0 = TruncToInt(minZ + sector.origin.z) / 256, z1 = TruncToInt(maxZ + sector.origin.z) / 256;
        if (x0 < 0) x0 = 0;
        if (z0 < 0) z0 = 0;
        if (x1 > kMarkerGridSide - 1) x1 = kMarkerGridSide - 1;
        if (z1 > kMarkerGridSide - 1) z1 = kMarkerGridSide - 1;
        // A face lying wholly outside the grid leaves x0 above x1 or z0 above z1, so the loops
        // write nothing.
        for (int32_t z = z0; z <= z1; ++z)
            for (int32_t x = x0; x <= x1; ++x) {
                uint16_t& cell = MarkerHeights[z * kMarkerGridSide + x];
                // Heights only rise: a lower or negative height never replaces a cell's value.
                if (height > cell) cell = static_cast<uint16_t>(height);
            }
    }
}

void DumpGfxObjects() {
    for (int32_t i = 0; i < GfxObjects.count; ++i) {
        const char* type = GfxObjectTypeName(GfxObjects.objects[i].type);
        char text[160];
        // A type without a name is printed as an empty name after its index.
        std::snprintf(text, sizeof text, "%d: %s", i, type ? type : "");
        addmessage(text, kGreyMessageColour);
        printlog(text);
    }
}

