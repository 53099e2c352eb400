// A server's state as a client takes it: the checks, the copy, the events and messages, the
// players and objects, the prediction.
#include <cstring>

#include "fuzz/fuzz_support.h"
#include "net/net.h"

namespace {

constexpr uint32_t kPeer = 0x0A000001u;

void ClearClient() {
    std::memset(ClientPlayers, 0, sizeof ClientPlayers);
    std::memset(ServerStateBuffer, 0, sizeof ServerStateBuffer);
    NetSession = NetSessionRecord{};
    ClearGameEvents();
}

} // namespace

FUZZ_TARGET(server_state) {
    fuzz::ResetScripts();
    ClearClient();
    NetSession.serverMode = 0;
    NetSession.serverAddress = kPeer;
    const int32_t n = static_cast<int32_t>(size < 65536 ? size : 65536);
    ServerStateLayout layout;
    const bool good = CheckServerState(data, n, layout);
    fuzz::Guarded([&] {
        ReceiveServerState(data, n, kPeer, 0);
        if (good) UpdateClient(ServerStateBuffer, kServerStateBufferSize);
    });
    ClearClient();
}
