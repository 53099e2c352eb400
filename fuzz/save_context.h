// The small running area the saved-game and record-file targets read into: one sector with
// two groups, one action, two physics bodies, three character types, two area variables and
// no shader lists, waypoints or items. fuzz/seeds/mkseeds.cpp writes its seeds for exactly
// these counts.
#pragma once

#include <cstdio>
#include <cstring>

#include "core/core.h"
#include "fuzz/fuzz_support.h"
#include "net/net.h"
#include "script/script.h"
#include "sim/sim.h"
#include "world/world.h"

namespace fuzz {

inline void EnterSaveContext() {
    ResetScripts();
    ResetArea();
    Shaders.count = 0;
    StartupCounts.floatVars = ScriptFloatVars.count;
    DeclareFloatVar("left");
    DeclareFloatVar("right");
    std::snprintf(CurrentMapName, sizeof CurrentMapName, "fuzz");
    CharacterTypeCount = 4;
    SectorCount = 1;
    Sectors[0].groupCount = 2;
    for (int g = 0; g <= 2; ++g) {
        SectorGroup& group = Sectors[0].groups[g];
        for (Mat3* m : {&group.matrix, &group.previousMatrix, &group.baseMatrix, &group.motionRotation})
            m->m[0] = m->m[4] = m->m[8] = 1.0f;
    }
    Actions.count = 1;
    PhysicsWorldInstance.bodyCount = 2;
    for (int b = 0; b < 2; ++b) {
        PhysicsWorldInstance.bodies[b].currentSlot = 0;
        PhysicsWorldInstance.bodies[b].otherSlot = 1;
    }
}

inline void LeaveSaveContext() {
    StopRecordAndPlayback();
    PhysicsWorldInstance.bodyCount = 0;
    std::memset(PhysicsWorldInstance.bodies, 0, 2 * sizeof(PhysicsBody));
    FreeSector(Sectors[0]);
    std::memset(&Sectors[0], 0, sizeof(Sector));
    SectorCount = 0;
    std::memset(Characters, 0, sizeof Characters);
    CharacterCount = 0;
    CharacterTypeCount = 1;
    GfxObjects.count = 0;
    ServerGfxObjects.count = ClientGfxObjects.count = 0;
    CurrentMapName[0] = '\0';
    ResetScripts();
}

} // namespace fuzz
