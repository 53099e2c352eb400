// How the network tick reaches other machines: a datagram transport with two sides. The
// in-process side holds datagrams in memory for peers in the same process (tests stand in
// for other machines with it); the UDP side puts the same datagrams on sockets. The own
// machine's client and server use neither: they meet by direct calls in the tick.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

// A datagram as the receive loop gets it; `data` stays valid until the next Receive.
struct ReceivedDatagram {
    const uint8_t* data = nullptr;
    int32_t size = 0;
    uint32_t sender = 0;  // IPv4 address in host byte order: who sent it, as the network says
    int32_t iface = 0;    // the local interface it arrived on
};

class NetTransport {
public:
    virtual ~NetTransport() = default;
    // The local interfaces (at least 1) and their addresses.
    virtual int32_t InterfaceCount() const = 0;
    virtual uint32_t InterfaceAddress(int32_t iface) const = 0;
    // Sends `size` bytes to `address` on interface `iface`, or on every interface for -1;
    // true when at least one send took all the bytes.
    virtual bool Send(const uint8_t* data, int32_t size, uint32_t address, int32_t iface) = 0;
    // The next waiting datagram; false when none waits.
    virtual bool Receive(ReceivedDatagram& out) = 0;
};

// The in-process side. Deliver queues a datagram as if it had arrived from `sender`; what
// the tick sends is kept in `sent` for whoever stands on the other end.
class InProcessTransport : public NetTransport {
public:
    struct Datagram {
        std::vector<uint8_t> bytes;
        uint32_t address = 0;  // the sender on arrival, the destination when sent
        int32_t iface = 0;
    };
    explicit InProcessTransport(uint32_t ownAddress) : ownAddress_(ownAddress) {}
    int32_t InterfaceCount() const override { return 1; }
    uint32_t InterfaceAddress(int32_t) const override { return ownAddress_; }
    bool Send(const uint8_t* data, int32_t size, uint32_t address, int32_t iface) override;
    bool Receive(ReceivedDatagram& out) override;
    void Deliver(const uint8_t* data, int32_t size, uint32_t sender, int32_t iface = 0);
    std::deque<Datagram> sent;

private:
    uint32_t ownAddress_;
    std::deque<Datagram> waiting_;
    Datagram current_;
};

// The transport the tick uses. Until one is set (and after setting null) the machine has no
// peers: nothing arrives and sends go nowhere. The caller keeps the transport alive while it is set.
void SetNetTransport(NetTransport* transport);
NetTransport& ActiveNetTransport();

// Datagram kinds (the first byte).
constexpr uint8_t kDatagramPlayerPacket = 11;
constexpr uint8_t kDatagramServerState = 12;
constexpr uint8_t kDatagramRemoteCommand = 13;
constexpr uint8_t kDatagramFileRequest = 14;
constexpr uint8_t kDatagramFileBlock = 15;
// A flood of datagrams must not hold the frame: the rest wait for the next tick.
constexpr int32_t kDatagramsPerTick = 256;

// Sends a datagram through the active transport; 1 when it left whole, else 0.
int32_t SendDatagram(const uint8_t* data, int32_t size, uint32_t address, int32_t iface);
// True for this machine's own address and the addresses of the active transport's interfaces.
bool IsOwnAddress(uint32_t address);
// The receive loop of the tick: takes up to kDatagramsPerTick waiting datagrams and hands
// player packets (in server mode), server states, remote console lines and file requests and
// blocks on by their sender; other kinds are dropped. While this machine is its own server,
// every datagram from one of its own addresses is dropped.
void ReceiveDatagrams();
