// UDP datagram sockets over IPv4, nonblocking, and the host's addresses and names.
//
// Addresses are IPv4 in host byte order (127.0.0.1 is 0x7F000001); 0 is none. Ports are
// plain numbers; the byte order on the wire is this layer's business. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// One nonblocking UDP socket; closed on destruction. Move-only.
class UdpSocket {
public:
    UdpSocket() = default;
    ~UdpSocket();
    UdpSocket(UdpSocket&& other) noexcept;
    UdpSocket& operator=(UdpSocket&& other) noexcept;
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    // A fresh socket; false (and errno in LastError) when the system refuses one.
    bool Open();
    bool EnableBroadcast();
    // Binds to `address` (0 any) and `port` (0 any free one).
    bool Bind(uint32_t address, uint16_t port);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }

    // True when a send would not block / a datagram waits (a zero-time poll).
    bool Writable() const;
    bool Readable() const;
    // Bytes sent, or -1 on failure.
    int32_t SendTo(const uint8_t* data, int32_t size, uint32_t address, uint16_t port);
    // The next datagram into `buffer`: its full length (larger than `capacity` when it did
    // not fit, the rest cut off), 0 when none waits, -1 on failure.
    int32_t ReceiveFrom(uint8_t* buffer, int32_t capacity, uint32_t& sender, uint16_t& senderPort);
    // The port the socket is bound to (0 when unbound).
    uint16_t LocalPort() const;
    int LastError() const { return error_; }

private:
    int fd_ = -1;
    int error_ = 0;
};

// The host's name (empty when the system gives none).
std::string HostName();
// The IPv4 addresses of the interfaces that are up, loopback ones last, in a stable order;
// at most `limit`.
std::vector<uint32_t> LocalIPv4Addresses(int limit);
// The first IPv4 address of a host name or dotted text; 0 when it does not resolve.
// Blocking while the resolver works.
uint32_t ResolveIPv4(const char* name);
// The host name of an address; empty when the look-up fails.
std::string ReverseLookup(uint32_t address);
// Dotted text "a.b.c.d".
std::string IPv4Text(uint32_t address);

} // namespace platform
