/*
 * Owns the UDP sockets of network play. Start-up finds the host name and local IPv4 addresses,
 * then opens and binds one receive and one send socket per address, and on success hands
 * UdpTransport to the tick as its transport. The transport sends on one interface or on all of
 * them, and polls the receive sockets in turn, handing out one datagram at a time from a single
 * buffer. A failed start closes every socket and restores the loopback defaults, keeping the
 * failing bind's text for NetworkBindFailure. Host look-ups, remote console lines and the network
 * report also live here.
 */
#include "net/udp_transport.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/core.h"
#include "net/file_transfer.h"
#include "net/network.h"
#include "net/network_transport.h"
#include "net/players.h"
#include "platform/platform.h"

NetInterfacesRecord NetInterfaces;

namespace {

constexpr uint32_t kErrorColour = 0xFFFF00FF;
constexpr int32_t kRemoteCommandBytes = 126;
constexpr int32_t kRemoteCommandMax = 124;

// The sockets of the started network, one pair per local address.
class UdpTransport final : public NetTransport {
public:
    // Entry k serves NetInterfaces.localAddresses[k]; only the first addressCount entries are
    // opened.
    std::array<platform::UdpSocket, kMaxNetInterfaces> receive;
    std::array<platform::UdpSocket, kMaxNetInterfaces> send;

    // Before any address is known the count is still 1, so callers that loop over interfaces run
    // at least once.
    int32_t InterfaceCount() const override { return NetInterfaces.addressCount > 0 ? NetInterfaces.addressCount : 1; }
    uint32_t InterfaceAddress(int32_t iface) const override {
        // An out-of-range index falls back to the first address rather than failing.
        if (iface < 0 || iface >= NetInterfaces.addressCount) return NetInterfaces.localAddresses[0];
        return NetInterfaces.localAddresses[iface];
    }

    // Sends one datagram on every interface (iface < 0) or on one. The result is true when at
    // least one interface took all `size` bytes.
    bool Send(const uint8_t* data, int32_t size, uint32_t address, int32_t iface) override {
        int32_t first = iface, last = iface;
        if (iface < 0) {
            first = 0;
            // With no addresses, last becomes -1, the loop is skipped and the send reports false.
            last = NetInterfaces.addressCount - 1;
        } else if (iface >= NetInterfaces.addressCount) {
            return false;
        }
        bool whole = false;
        for (int32_t k = first; k <= last; ++k) {
            platform::UdpSocket& socket = send[static_cast<size_t>(k)];
            if (!socket.Writable()) continue;  // a full queue skips this interface for now
            int32_t n = socket.SendTo(data, size, address, kGameWirePort);
            // A short but non-negative count is neither success nor an error message; it only
            // leaves `whole` unset for this interface.
            if (n == size) {
                whole = true;
            } else if (n < 0) {
                char line[64];
                std::snprintf(line, sizeof line, "UDP send error: %d", socket.LastError());
                addmessage(line, kErrorColour);
            }
        }
        return whole;
    }

    // The interfaces are visited in turn, so one busy address cannot hide the others.
    bool Receive(ReceivedDatagram& out) override {
        const int32_t count = NetInterfaces.addressCount;
        for (int32_t tried = 0; tried < count; ++tried) {
            // The start interface moves on by one each time a socket is read. With three
            // interfaces and next_ at 1, the order is 1, 2, 0, and the next call starts after
            // whichever delivered.
            const int32_t k = next_;
            next_ = (next_ + 1) % count;
            uint32_t sender = 0;
            uint16_t port = 0;
            int32_t n = receive[static_cast<size_t>(k)].ReceiveFrom(buffer_.data(), kDatagramBufferSize, sender, port);
            // Zero bytes means nothing is waiting on this socket; the next interface is tried.
            if (n == 0) continue;
            if (n < 0 || n > kDatagramBufferSize) {
                addmessage("UDP receive error.", kErrorColour);
                continue;
            }
            if (DebugVars.network) {
                char line[96];
                std::snprintf(line, sizeof line, "^5[%d]^0 receive %d bytes from %s", FrameTime.frameCounter, n,
                              platform::IPv4Text(sender).c_str());
                addmessage(line, kGreyMessageColour);
            }
            // out.data points into buffer_, so the datagram stays valid only until the next
            // Receive overwrites it.
            out.data = buffer_.data();
            out.size = n;
            out.sender = sender;
            out.iface = k;
            return true;
        }
        return false;
    }

    // Closes every socket, opened or not, and restarts the receive rotation at interface 0.
    void Reset() {
        for (auto& s : receive) s.Close();
        for (auto& s : send) s.Close();
        next_ = 0;
    }

private:
    // DatagramBuffer: the datagram just received.
    std::array<uint8_t, kDatagramBufferSize> buffer_{};
    // The interface the next Receive reads first.
    int32_t next_ = 0;
};

// The single transport instance; StartNetworkPlay installs it and ShutdownNetwork removes it.
UdpTransport Udp;
// Set by SetNetworkBindAddress; 0 lets StartNetwork take every local address.
uint32_t BindAddress = 0;
// Text of the last failed bind; cleared at the start of each StartNetworkPlay.
std::string BindFailure;

} // namespace

void SetNetworkDefaults() {
    NetSession.ownAddress = 0x7F000001u;
    // Resets started, the address count and all texts, so a failed start leaves no partial
    // interface list.
    NetInterfaces = NetInterfacesRecord{};
    NetInterfaces.localAddresses[0] = 0x7F000001u;
    std::snprintf(NetInterfaces.hostName, sizeof NetInterfaces.hostName, "Local");
}

void SetNetworkBindAddress(uint32_t address) { BindAddress = address; }

bool StartNetwork() {
    std::string host = platform::HostName();
    if (host.empty()) {
        printlog("Network: Can't get host name");
        return false;
    }
    // The host name is truncated to fit hostName's 128 bytes.
    std::snprintf(NetInterfaces.hostName, sizeof NetInterfaces.hostName, "%s", host.c_str());
    printlogf("Network: host name: %s", NetInterfaces.hostName);
    std::vector<uint32_t> addresses;
    // A bind address replaces the machine's list, so the network then runs on that single
    // interface.
    if (BindAddress != 0)
        addresses.push_back(BindAddress);
    else
        addresses = platform::LocalIPv4Addresses(kMaxNetInterfaces);
    // Counts from zero again, so a repeated start does not append to an earlier list.
    NetInterfaces.addressCount = 0;
    for (uint32_t address : addresses) {
        const int32_t k = NetInterfaces.addressCount++;
        NetInterfaces.localAddresses[k] = address;
        AddressToText(address, NetInterfaces.addressTexts[k], sizeof NetInterfaces.addressTexts[k]);
        printlogf("Network: local IP: %s", NetInterfaces.addressTexts[k]);
    }
    if (NetInterfaces.addressCount == 0) {
        printlog("Network: Can't get IP address");
        return false;
    }
    return true;
}

bool CreateSockets() {
    // All sockets are opened before any is bound. The first failure stops the loop, and
    // StartNetworkPlay then closes whatever was opened.
    for (int32_t k = 0; k < NetInterfaces.addressCount; ++k) {
        if (!Udp.receive[static_cast<size_t>(k)].Open() || !Udp.send[static_cast<size_t>(k)].Open()) {
            printlog("Network: Error creating sockets");
            return false;
        }
        // Only send sockets get the broadcast option; receive sockets only listen on the game
        // port.
        if (!Udp.send[static_cast<size_t>(k)].EnableBroadcast()) {
            printlog("Network: Error set broadcast option");
            return false;
        }
    }
    printlog("Network: sockets allocated");
    return true;
}

bool BindSockets() {
    for (int32_t k = 0; k < NetInterfaces.addressCount; ++k) {
        const uint32_t address = NetInterfaces.localAddresses[k];
        // The send socket takes its address too: peers know a machine by the source address.
        platform::UdpSocket& receive = Udp.receive[static_cast<size_t>(k)];
        platform::UdpSocket& send = Udp.send[static_cast<size_t>(k)];
        // The receive socket owns the game port on this address. The send socket is bound to port
        // 0, which lets the system choose a free port while fixing the source address.
        const bool received = receive.Bind(address, kGameWirePort);
        if (!received || !send.Bind(address, 0)) {
            printlog("Network: Error binding sockets");
            // Another program may hold the address and port (two programs on one machine, each
            // on a loopback address of its own): the user needs to know which to change.
            char line[160];
            // Names whichever socket failed: the receive socket first, since the send bind is only
            // tried after it succeeded.
            if (!received)
                std::snprintf(line, sizeof line, "%s UDP port %u (%s)", NetInterfaces.addressTexts[k],
                              unsigned{kGameWirePort}, std::strerror(receive.LastError()));
            else
                std::snprintf(line, sizeof line, "%s for sending (%s)", NetInterfaces.addressTexts[k],
                              std::strerror(send.LastError()));
            BindFailure = line;
            printlogf("Network: can't take %s", line);
            return false;
        }
    }
    printlog("Network: sockets binded");
    return true;
}

bool StartNetworkPlay() {
    // A second start is a no-op that reports success.
    if (NetInterfaces.started) return true;
    BindFailure.clear();
    // The steps run in order and stop at the first failure, because each needs the previous one's
    // result: addresses, then sockets, then binds.
    if (!StartNetwork() || !CreateSockets() || !BindSockets()) {
        // Undoes a partial start. This closes the sockets and resets NetSession.ownAddress to
        // loopback, so the machine plays alone as before.
        Udp.Reset();
        SetNetworkDefaults();
        return false;
    }
    NetInterfaces.started = 1;
    // From now on this machine is its first address: a peer at the loopback sentinel
    // (127.0.0.1) must not be taken for the own server.
    const uint32_t before = NetSession.ownAddress, own = NetInterfaces.localAddresses[0];
    // A server address equal to the old own address (this machine serving itself) follows it to
    // the new address.
    if (NetSession.serverAddress == before) NetSession.serverAddress = own;
    NetSession.ownAddress = own;
    // A game already running (the network started from the console after the area loaded)
    // keys its own player by the old address: it moves to the new one, or the own state
    // would be sent out to the old address as to a stranger and the own player given up as
    // lost, which stops the game before it could join anyone.
    for (int32_t i = 0; i < kMaxPlayers; ++i)
        for (Player* p : {&ServerPlayers[i], &ClientPlayers[i]})
            if (p->used && static_cast<uint32_t>(p->id) == before) p->id = static_cast<int32_t>(own);
    // Only after every socket is bound does the tick start sending and receiving through UDP.
    SetNetTransport(&Udp);
    return true;
}

const char* NetworkBindFailure() { return BindFailure.c_str(); }

void ShutdownNetwork() {
    // A download cut short by the quit leaves no partial file behind, as "n.ftpstop" does not.
    CancelDownload();
    if (!NetInterfaces.started) return;
    Udp.Reset();
    // Detaches the transport only if UDP is still the active one, so a transport installed
    // elsewhere is left in place.
    if (&ActiveNetTransport() == &Udp) SetNetTransport(nullptr);
    NetInterfaces.started = 0;
    printlog("Winsock closed.");
}

uint32_t ResolveHostAddress(const char* host) { return platform::ResolveIPv4(host); }

const char* LookupHostName(uint32_t address) {
    // The returned pointer refers to this static string and stays valid only until the next
    // look-up.
    static std::string name;
    name = platform::ReverseLookup(address);
    return name.empty() ? nullptr : name.c_str();
}

const char* LookupHostNameByText(const char* dotted) {
    uint32_t address = ResolveHostAddress(dotted);
    // Text that does not resolve (address 0) gives nullptr without a reverse look-up.
    return address ? LookupHostName(address) : nullptr;
}

void SendRemoteCommand(const char* command, const char* host) {
    if (!command || !host) return;
    const uint32_t address = ResolveHostAddress(host);
    if (address == 0) {
        ConsolePrint("Host not found.");
        return;
    }
    // Every remote command datagram is the full 126 bytes, zero-filled.
    uint8_t datagram[kRemoteCommandBytes] = {};
    datagram[0] = kDatagramRemoteCommand;
    // Text is cut at 124 bytes. A 200-character command sends its first 124 characters in bytes 1
    // to 124, and byte 125 stays zero as the terminator HandleRemoteCommand looks for.
    const size_t length = std::min<size_t>(std::strlen(command), kRemoteCommandMax);
    std::memcpy(datagram + 1, command, length);
    // Interface -1 sends the command out of every local address.
    SendDatagram(datagram, kRemoteCommandBytes, address, -1);
}

bool IsKnownPeer(uint32_t sender) {
    // Address 0 never counts as a peer, even when serverAddress is 0.
    if (sender == 0) return false;
    if (sender == NetSession.serverAddress) return true;
    // A client accepts only its server. A server also accepts any used player slot whose id (the
    // player's address) matches.
    if (!NetSession.serverMode) return false;
    for (int32_t i = 0; i < PlayerSlotCount; ++i)
        if (ServerPlayers[i].used && static_cast<uint32_t>(ServerPlayers[i].id) == sender) return true;
    return false;
}

void HandleRemoteCommand(const uint8_t* data, int32_t size, uint32_t sender) {
    // Four bytes is the smallest accepted datagram: the kind byte and at least three more.
    if (!NetVars.remoteconsole || !data || size < 4 || data[0] != kDatagramRemoteCommand) return;
    if (!IsKnownPeer(sender)) return;
    const char* text = reinterpret_cast<const char*>(data + 1);
    // The text after the kind byte must end in a zero inside the datagram; otherwise it is dropped
    // instead of being read past its end.
    const void* end = std::memchr(text, 0, static_cast<size_t>(size - 1));
    if (!end) return;
    char from[32];
    AddressToText(sender, from, sizeof from);
    printlogf("Network: remote command from %s: %s", from, text);
    ExecuteCommandLine(text, 0);
}

void PollNetwork() {
    // Datagrams are handled first, then the next block of a running download is requested.
    ReceiveDatagrams();
    RequestFileBlock();
}

void PrintNetworkInfo() {
    if (!NetInterfaces.started) {
        ConsolePrint("WinSock not started.");
        return;
    }
    char text[32];
    ConsolePrint("==== network info ====");
    ConsolePrintf("Local host name: %s", NetInterfaces.hostName);
    for (int32_t k = 0; k < NetInterfaces.addressCount; ++k) ConsolePrintf("Local IP address: %s", NetInterfaces.addressTexts[k]);
    ConsolePrint("== server info ==");
    const uint32_t now = TimeNow();
    if (NetSession.serverMode) {
        ConsolePrint("SERVER type: Local.");
        for (int32_t i = 0; i < PlayerSlotCount; ++i) {
            const Player& p = ServerPlayers[i];
            if (!p.used) continue;
            AddressToText(static_cast<uint32_t>(p.id), text, sizeof text);
            // LPD is the milliseconds since the player was last heard. The difference is taken
            // unsigned before the cast, so it stays correct across a clock wrap.
            ConsolePrintf("CLIENT %d  IP: %s  Ping: %d   LPD: %d", i, text, p.ping, static_cast<int32_t>(now - p.lastHeard));
        }
    } else {
        AddressToText(NetSession.serverAddress, text, sizeof text);
        // LPDelay is the same for the remote server's last message.
        ConsolePrintf("SERVER type: Remote IP: %s  LPDelay: %d", text, static_cast<int32_t>(now - NetSession.lastServerTime));
        for (int32_t i = 0; i < PlayerSlotCount; ++i) {
            const Player& p = ClientPlayers[i];
            if (!p.used) continue;
            AddressToText(static_cast<uint32_t>(p.id), text, sizeof text);
            ConsolePrintf("CLIENT %d  IP: %s  Ping: %d", i, text, p.ping);
        }
    }
    ConsolePrint("== client info ==");
    if (NetSession.worldLoaded) {
        AddressToText(NetSession.serverAddress, text, sizeof text);
        ConsolePrintf("SERVER IP: %s", text);
    } else {
        ConsolePrint("SERVER bot connected.");
    }
}
