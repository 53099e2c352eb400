// Datagrams from other machines: the same bytes arrive once at a client as its server's state
// and once at a server as a player's packet, through the receive loop and the tick steps that
// use what they left.
#include "fuzz/fuzz_support.h"
#include "net/net.h"

namespace {

constexpr uint32_t kOwn = 0x7F000001u;
constexpr uint32_t kPeer = 0x0A000001u;
constexpr size_t kLargestDatagram = 65536;

} // namespace

FUZZ_TARGET(datagram) {
    fuzz::ResetScripts();
    fuzz::ResetNetSession();
    InProcessTransport transport(kOwn);
    SetNetTransport(&transport);
    const int32_t n = static_cast<int32_t>(size < kLargestDatagram ? size : kLargestDatagram);

    NetSession.serverMode = 0;
    NetSession.serverAddress = kPeer;
    transport.Deliver(data, n, kPeer);
    fuzz::Guarded([&] {
        ReceiveDatagrams();
        UpdateClient(ServerStateBuffer, kServerStateBufferSize);
        CheckServerTimeout();
    });

    fuzz::ResetNetSession();
    NetSession.serverAddress = kOwn;
    transport.Deliver(data, n, kPeer);
    fuzz::Guarded([&] {
        ReceiveDatagrams();
        UpdateServerPlayers();
        SendServerState();
    });

    SetNetTransport(nullptr);
    fuzz::ResetNetSession();
}
