// The sockets and datagrams of network play as start-up, shutdown and the console's network
// commands reach them.
//
// Sockets arrive with the network work; until then each call has the least behaviour stated.
#pragma once

#include <cstdint>

// Own address, host name "Local", UDP port 27000; once at start-up.
void SetNetworkDefaults();
// Closes the sockets when the network was started; once at shutdown.
void ShutdownNetwork();
// The address of `host`; 0 when the host is not found ("localhost" only until a resolver
// exists).
uint32_t ResolveHostAddress(const char* host);
// Sends one console line to be run on `host` ("n.remotecommand").
void SendRemoteCommand(const char* command, const char* host);
// The network report ("n.info").
void PrintNetworkInfo();
