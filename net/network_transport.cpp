#include "net/network_transport.h"

#include "net/file_transfer.h"
#include "net/network.h"
#include "net/udp_transport.h"

namespace {

// The own machine alone: nothing arrives and nothing leaves. Its client and server meet by
// direct calls, not through a transport.
class NoPeerTransport final : public NetTransport {
public:
    int32_t InterfaceCount() const override { return 1; }
    uint32_t InterfaceAddress(int32_t) const override { return 0x7F000001u; }
    bool Send(const uint8_t*, int32_t, uint32_t, int32_t) override { return false; }
    bool Receive(ReceivedDatagram&) override { return false; }
};

constinit NoPeerTransport OwnMachineTransport;
NetTransport* Active = nullptr;

} // namespace

bool InProcessTransport::Send(const uint8_t* data, int32_t size, uint32_t address, int32_t iface) {
    if (!data || size <= 0) return false;
    sent.push_back({std::vector<uint8_t>(data, data + size), address, iface});
    return true;
}

bool InProcessTransport::Receive(ReceivedDatagram& out) {
    if (waiting_.empty()) return false;
    current_ = std::move(waiting_.front());
    waiting_.pop_front();
    out.data = current_.bytes.data();
    out.size = static_cast<int32_t>(current_.bytes.size());
    out.sender = current_.address;
    out.iface = current_.iface;
    return true;
}

void InProcessTransport::Deliver(const uint8_t* data, int32_t size, uint32_t sender, int32_t iface) {
    if (!data || size <= 0) return;
    waiting_.push_back({std::vector<uint8_t>(data, data + size), sender, iface});
}

void SetNetTransport(NetTransport* transport) { Active = transport; }

NetTransport& ActiveNetTransport() { return Active ? *Active : OwnMachineTransport; }

int32_t SendDatagram(const uint8_t* data, int32_t size, uint32_t address, int32_t iface) {
    if (address == 0) return 0;  // no one: 0.0.0.0 would reach this machine
    return ActiveNetTransport().Send(data, size, address, iface) ? 1 : 0;
}

bool IsOwnAddress(uint32_t address) {
    if (address == 0) return false;
    if (address == NetSession.ownAddress) return true;
    const NetTransport& transport = ActiveNetTransport();
    for (int32_t k = 0; k < transport.InterfaceCount(); ++k)
        if (transport.InterfaceAddress(k) == address) return true;
    return false;
}

void ReceiveDatagrams() {
    NetTransport& transport = ActiveNetTransport();
    ReceivedDatagram d;
    for (int32_t n = 0; n < kDatagramsPerTick && transport.Receive(d); ++n) {
        if (!d.data || d.size < 1) continue;
        // A machine that is its own server hands its client's packets and its own state over
        // by direct calls, never through a socket: a datagram from its own address is
        // someone else's forgery (any local process can send one) and would pass every
        // check that trusts the server or a joined player.
        if (IsOwnAddress(NetSession.serverAddress) && IsOwnAddress(d.sender)) continue;
        switch (d.data[0]) {
        case kDatagramPlayerPacket: {
            PlayerPacket packet;
            if (NetSession.serverMode && ReadPlayerPacket(d.data, d.size, packet))
                HandlePlayerPacket(packet, d.sender, d.iface);
            break;
        }
        case kDatagramServerState:
            if (NetSession.serverAddress != 0) ReceiveServerState(d.data, d.size, d.sender, d.iface);
            break;
        case kDatagramRemoteCommand: HandleRemoteCommand(d.data, d.size, d.sender); break;
        case kDatagramFileRequest: SendFileBlock(d.data, d.size, d.sender, d.iface); break;
        case kDatagramFileBlock: ReceiveFileBlock(d.data, d.size, d.sender); break;
        default: break;
        }
    }
}
