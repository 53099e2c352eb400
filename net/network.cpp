#include "net/network.h"

#include <cstdio>

#include "core/core.h"
#include "sim/sim.h"

NetSessionRecord NetSession;

// The tick so far: the local player's input step, and the local client taking the world the
// local server loaded (its first tick after a "map" load).
void UpdateNetwork(void (*readLocalInput)()) {
    if (RunFlags.gameRunning && NetSession.serverMode == 1 && NetSession.serverAddress == NetSession.ownAddress) NetSession.worldLoaded = 1;
    if (readLocalInput) readLocalInput();
    UpdateCamera();
}

void ReInitGame() { NetSession.worldLoaded = 0; }


void AddressToText(uint32_t address, char* out, int size) {
    if (!out || size <= 0) return;
    std::snprintf(out, static_cast<size_t>(size), "%u.%u.%u.%u", (address >> 24) & 255u,
                  (address >> 16) & 255u, (address >> 8) & 255u, address & 255u);
}
