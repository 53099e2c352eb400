#include "net/network.h"

#include <cstdio>

#include "core/core.h"

int32_t WorldLoaded = 0;

// The tick so far: the local player's input step, and the local client taking the world the
// local server loaded (its first tick after a "map" load).
void UpdateNetwork(void (*readLocalInput)()) {
    if (GameRunning && ServerMode == 1 && ServerAddress == OwnAddress) WorldLoaded = 1;
    if (readLocalInput) readLocalInput();
}

void ReInitGame() { WorldLoaded = 0; }

uint32_t ServerAddress = 0;
uint32_t OwnAddress = 0x7F000001u;
int32_t ServerMode = 1;

void AddressToText(uint32_t address, char* out, int size) {
    if (!out || size <= 0) return;
    std::snprintf(out, static_cast<size_t>(size), "%u.%u.%u.%u", (address >> 24) & 255u,
                  (address >> 16) & 255u, (address >> 8) & 255u, address & 255u);
}
