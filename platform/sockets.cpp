/*
 * Wraps IPv4 UDP sockets and host-address lookups over BSD sockets. Addresses and ports cross the
 * interface in host order and are converted to network order only inside SocketAddress and on
 * results read back. Each UdpSocket owns one descriptor, -1 when closed, and keeps the errno of
 * its last failed call in error_; calls on a closed socket fail with EBADF. The free functions
 * return 0 or empty when the system fails them.
 */
#include "platform/sockets.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {

sockaddr_in SocketAddress(uint32_t address, uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(address);
    return a;
}

bool PollFor(int fd, short events) {
    if (fd < 0) return false;
    pollfd p{fd, events, 0};
    // Zero timeout, so it answers at once; a closed socket is never ready.
    return poll(&p, 1, 0) == 1 && (p.revents & events) != 0;
}

// The top byte is the first dotted part: 0x7F000001 >> 24 is 127, so all of 127.x.x.x counts.
bool IsLoopback(uint32_t address) { return (address >> 24) == 127; }

} // namespace

UdpSocket::~UdpSocket() { Close(); }

// The source's descriptor is set to -1 so its destructor leaves the moved descriptor open.
UdpSocket::UdpSocket(UdpSocket&& other) noexcept : fd_(other.fd_), error_(other.error_) { other.fd_ = -1; }

UdpSocket& UdpSocket::operator=(UdpSocket&& other) noexcept {
    if (this != &other) {
        // The old descriptor is closed before taking the other's, else it would leak.
        Close();
        fd_ = other.fd_;
        error_ = other.error_;
        other.fd_ = -1;
    }
    return *this;
}

bool UdpSocket::Open() {
    Close();
    // Nonblocking, so ReceiveFrom returns at once with EAGAIN when nothing waits.
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd_ < 0) error_ = errno;
    return fd_ >= 0;
}

bool UdpSocket::EnableBroadcast() {
    int on = 1;
    if (fd_ >= 0 && setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) == 0) return true;
    error_ = fd_ >= 0 ? errno : EBADF;
    return false;
}

bool UdpSocket::Bind(uint32_t address, uint16_t port) {
    sockaddr_in a = SocketAddress(address, port);
    if (fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return true;
    error_ = fd_ >= 0 ? errno : EBADF;
    return false;
}

void UdpSocket::Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

bool UdpSocket::Writable() const { return PollFor(fd_, POLLOUT); }
bool UdpSocket::Readable() const { return PollFor(fd_, POLLIN); }

int32_t UdpSocket::SendTo(const uint8_t* data, int32_t size, uint32_t address, uint16_t port) {
    if (fd_ < 0 || !data || size < 0) {
        error_ = EBADF;
        return -1;
    }
    sockaddr_in a = SocketAddress(address, port);
    // MSG_NOSIGNAL keeps a failed send from raising SIGPIPE; the failure comes back as -1 with
    // errno kept.
    ssize_t n = sendto(fd_, data, static_cast<size_t>(size), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&a), sizeof a);
    if (n < 0) error_ = errno;
    return static_cast<int32_t>(n);
}

int32_t UdpSocket::ReceiveFrom(uint8_t* buffer, int32_t capacity, uint32_t& sender, uint16_t& senderPort) {
    if (fd_ < 0 || !buffer || capacity <= 0) {
        error_ = EBADF;
        return -1;
    }
    sockaddr_in a{};
    socklen_t length = sizeof a;
    // MSG_TRUNC makes the result the datagram's real length, so a cut one is recognised.
    ssize_t n = recvfrom(fd_, buffer, static_cast<size_t>(capacity), MSG_TRUNC, reinterpret_cast<sockaddr*>(&a), &length);
    if (n < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
        error_ = errno;
        return -1;
    }
    // The sender is filled in even for an empty datagram, before that one is reported as -1.
    sender = ntohl(a.sin_addr.s_addr);
    senderPort = ntohs(a.sin_port);
    if (n == 0) return -1;  // an empty datagram carries no kind: as good as a failed one
    // The full length could exceed what int32_t holds, so it is clamped to INT32_MAX.
    return static_cast<int32_t>(std::min<ssize_t>(n, INT32_MAX));
}

uint16_t UdpSocket::LocalPort() const {
    sockaddr_in a{};
    socklen_t length = sizeof a;
    if (fd_ < 0 || getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &length) != 0) return 0;
    return ntohs(a.sin_port);
}

std::string HostName() {
    char name[256] = {};
    // The size leaves the last byte of the zeroed buffer untouched, so a truncated name still ends
    // in a terminator.
    if (gethostname(name, sizeof name - 1) != 0) return {};
    return name;
}

std::vector<uint32_t> LocalIPv4Addresses(int limit) {
    std::vector<uint32_t> outside, loopback;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return {};
    for (ifaddrs* i = list; i; i = i->ifa_next) {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_UP)) continue;
        uint32_t address = ntohl(reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr);
        auto& into = IsLoopback(address) ? loopback : outside;
        if (std::find(into.begin(), into.end(), address) == into.end()) into.push_back(address);
    }
    freeifaddrs(list);
    outside.insert(outside.end(), loopback.begin(), loopback.end());
    // A negative limit keeps every address; 0 returns none.
    if (limit >= 0 && static_cast<int>(outside.size()) > limit) outside.resize(static_cast<size_t>(limit));
    return outside;
}

uint32_t ResolveIPv4(const char* name) {
    if (!name || !*name) return 0;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &found) != 0 || !found) return 0;
    uint32_t address = 0;
    for (addrinfo* a = found; a && address == 0; a = a->ai_next)
        if (a->ai_family == AF_INET && a->ai_addr) address = ntohl(reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr.s_addr);
    freeaddrinfo(found);
    return address;
}

std::string ReverseLookup(uint32_t address) {
    sockaddr_in a = SocketAddress(address, 0);
    char host[NI_MAXHOST] = {};
    // NI_NAMEREQD makes the look-up fail instead of returning dotted text, so an unnamed address
    // gives an empty string.
    if (getnameinfo(reinterpret_cast<sockaddr*>(&a), sizeof a, host, sizeof host, nullptr, 0, NI_NAMEREQD) != 0) return {};
    return host;
}

std::string IPv4Text(uint32_t address) {
    char text[INET_ADDRSTRLEN] = {};
    in_addr a{htonl(address)};
    inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

} // namespace platform
