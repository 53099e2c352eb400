// The sockets and datagrams of network play as start-up, shutdown and the console's network
// commands reach them.
//
// Each local IPv4 address gets a receive socket bound to it and the game port and a send
// socket bound to it alone, so what leaves interface k carries address k as its source.
// Until the network is started the machine plays alone (the tick has no peers).
#pragma once

#include <cstdint>

// The game port as the network carries it: every datagram goes to and from UDP 30825.
constexpr uint16_t kGameWirePort = 30825;
constexpr int32_t kMaxNetInterfaces = 8;
// The largest datagram taken in; states of many objects stay well inside it.
constexpr int32_t kDatagramBufferSize = 64535;

struct NetInterfacesRecord {
    int32_t started = 0;
    uint16_t port = 27000;  // the stored value; its bytes swapped give the wire port
    int32_t addressCount = 0;
    char addressTexts[kMaxNetInterfaces][32] = {};
    uint32_t localAddresses[kMaxNetInterfaces] = {};  // host byte order
    char hostName[128] = {};
};
extern NetInterfacesRecord NetInterfaces;

// Own address, host name "Local", UDP port 27000; once at start-up.
void SetNetworkDefaults();
// Limits the network to one local address (0: every address of the machine). Two programs
// on one machine each take their own loopback address (127.0.0.1, 127.0.0.2) this way.
void SetNetworkBindAddress(uint32_t address);
// The start-up steps, in this order; each logs its failure to render.log.
bool StartNetwork();
bool CreateSockets();
bool BindSockets();
// All three and, on success, the sockets become the tick's transport ("n.start").
bool StartNetworkPlay();
// After a start that failed binding: the address and port it could not take and why, e.g.
// "127.0.0.1 UDP port 30825 (Address already in use)"; empty otherwise.
const char* NetworkBindFailure();
// Ends a running download (its partial file removed) and closes the sockets when the network
// was started; once at shutdown.
void ShutdownNetwork();
// The address of `host` (a name or dotted text); 0 when the host is not found.
uint32_t ResolveHostAddress(const char* host);
// The host name of an address or of dotted text; empty when the look-up fails.
const char* LookupHostName(uint32_t address);
const char* LookupHostNameByText(const char* dotted);
// Sends one console line to be run on `host` ("n.remotecommand").
void SendRemoteCommand(const char* command, const char* host);
// Whether a datagram from `sender` may act here: it comes from the server this machine joined
// or, in server mode, from a joined player.
bool IsKnownPeer(uint32_t sender);
// A remote console line (kind 13) from `sender`: run only while "n.remoteconsole" is on and
// the sender is the server or a joined player; every line run is logged.
void HandleRemoteCommand(const uint8_t* data, int32_t size, uint32_t sender);
// The receive step for callers outside the tick: datagrams, then the running download.
void PollNetwork();
// The network report ("n.info").
void PrintNetworkInfo();
