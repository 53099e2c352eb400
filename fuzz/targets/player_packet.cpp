// A player's packet as a server takes it: read, handed to the slot of its sender, and the
// server's step over the players that follows.
#include <cstring>

#include "fuzz/fuzz_support.h"
#include "net/net.h"

FUZZ_TARGET(player_packet) {
    fuzz::ResetScripts();
    std::memset(ServerPlayers, 0, sizeof ServerPlayers);
    NetSession = NetSessionRecord{};
    ClearGameEvents();
    PlayerPacket packet;
    const int32_t n = static_cast<int32_t>(size < 65536 ? size : 65536);
    if (ReadPlayerPacket(data, n, packet)) {
        fuzz::Guarded([&] {
            HandlePlayerPacket(packet, 0x0A000002u, 0);
            UpdateServerPlayers();
        });
    }
    std::memset(ServerPlayers, 0, sizeof ServerPlayers);
    NetSession = NetSessionRecord{};
}
