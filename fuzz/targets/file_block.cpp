// File requests and blocks from other machines, through the receive loop: once at a host
// serving its data folder to a joined player, once at a downloader fetching from that host.
#include "fuzz/fuzz_support.h"
#include "net/net.h"

namespace {

constexpr uint32_t kOwn = 0x7F000001u;
constexpr uint32_t kPeer = 0x0A000001u;
constexpr size_t kLargestDatagram = 65536;

} // namespace

FUZZ_TARGET(file_block) {
    fuzz::ResetConsole();
    const uint8_t served[] = "a file the host serves, shorter than a block";
    fuzz::WriteScratchFile("data/served.bin", served, sizeof served);
    fuzz::ResetNetSession();
    InProcessTransport transport(kOwn);
    SetNetTransport(&transport);
    const int32_t n = static_cast<int32_t>(size < kLargestDatagram ? size : kLargestDatagram);

    NetSession.serverMode = 1;
    ServerPlayers[0].used = 1;
    ServerPlayers[0].id = static_cast<int32_t>(kPeer);
    transport.Deliver(data, n, kPeer);
    fuzz::Guarded([] { ReceiveDatagrams(); });

    fuzz::ResetNetSession();
    StartDownload("served.bin", "10.0.0.1");
    transport.Deliver(data, n, kPeer);
    fuzz::Guarded([] {
        ReceiveDatagrams();
        RequestFileBlock();
    });
    CancelDownload();

    SetNetTransport(nullptr);
    fuzz::ResetNetSession();
}
