// The network tick and the session: what the frame, the area load and the console's network
// commands reach of network play.
#pragma once

#include <cstdint>

// The session of network play: whether a world is loaded, who serves and where the client
// connects. Addresses are IPv4 in host byte order; 0 is none.
struct NetSessionRecord {
    // WorldLoaded: 1 while the client holds a loaded world.
    int32_t worldLoaded = 0;
    // ServerAddress: where the client connects.
    uint32_t serverAddress = 0;
    // OwnAddress: this machine (127.0.0.1 until sockets exist).
    uint32_t ownAddress = 0x7F000001u;
    // ServerMode: 1 while this machine serves (the start value), 0 client.
    int32_t serverMode = 1;
};
extern NetSessionRecord NetSession;

// The network tick of one frame; ends with the camera and the audio listener. The program
// hands in its step that reads the local player's keyboard and mouse into the player
// record (the client's part of the tick runs it before it packs the player).
void UpdateNetwork(void (*readLocalInput)());
// Re-initialises the game session after an area load.
void ReInitGame();

// Dotted text "a.b.c.d" (at least 16 bytes).
void AddressToText(uint32_t address, char* out, int size);
