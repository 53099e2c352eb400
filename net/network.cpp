#include "net/network.h"

int32_t WorldLoaded = 0;

// Sockets, the server and the client arrive with the network work.
void SetNetworkDefaults() {}
void ShutdownNetwork() {}
void UpdateNetwork() {}
