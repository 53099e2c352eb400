#include "net/network.h"

#include "core/input.h"

int32_t WorldLoaded = 0;
int32_t ServerMode = 0;

// Sockets, the server and the client arrive with the network work.
void SetNetworkDefaults() {}
void ShutdownNetwork() {}
// The tick so far: the local player's input step.
void UpdateNetwork() { ReadNetLocalInput(); }
