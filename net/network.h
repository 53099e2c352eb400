// Network play as the frame, start-up and shutdown reach it.
#pragma once

#include <cstdint>

// 1 while the client holds a loaded world.
extern int32_t WorldLoaded;
// Own address, host name "Local", UDP port 27000; once at start-up.
void SetNetworkDefaults();
// Closes the sockets when the network was started; once at shutdown.
void ShutdownNetwork();
// The network tick of one frame; ends with the camera and the audio listener.
void UpdateNetwork();

// Addresses are IPv4 in host byte order; 0 is none. The console's network commands parse
// their values and hand them here; sockets, downloads and remote commands arrive with the
// network work, until then each call has the least behaviour stated.
extern uint32_t ServerAddress;  // where the client connects
extern uint32_t OwnAddress;     // this machine (127.0.0.1 until sockets exist)
extern int32_t ServerMode;      // 1 while this machine serves (the start value), 0 client
// 0 when the host is not found; "localhost" only until a resolver exists.
uint32_t ResolveHostAddress(const char* host);
// Dotted text "a.b.c.d" (at least 16 bytes).
void AddressToText(uint32_t address, char* out, int size);
// Sends one console line to be run on `host`: nothing yet.
void SendRemoteCommand(const char* command, const char* host);
// Fetches `file` from `host`, and stops a running fetch: nothing yet.
void StartDownload(const char* file, const char* host);
void CancelDownload();
// The network report ("n.info"): nothing yet.
void PrintNetworkInfo();
// Re-initialises the game session after an area load: nothing yet.
void ReInitGame();
