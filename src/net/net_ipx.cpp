// The IPX LAN driver, with its packets carried over UDP (see the header).
#include "net/net_ipx.h"

#include "core/args.h"
#include "core/console.h"
#include "core/strings.h"
#include "net/lan_ports.h"
#include "net/net_udp.h"
#include "os/error.h"
#include "os/sockets.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Carries IPX-style packets over UDP sockets kept in a small table of slots. Opening a port finds
// a free slot, binds a UDP socket to the shifted port and turns broadcasting on; from then on the
// slot number stands for the socket when sending, receiving and closing. Addresses are converted
// at the edges: CarrierOf turns a 16-byte address into an IPv4 endpoint for a send, and AddressOf
// rebuilds one from a sender's endpoint. Sends and receives share one packet buffer, and WIPX_Init
// must set the bind address before a port is opened.
constexpr int kNetworkOffset = 2;
constexpr int kNodeOffset = 6;
constexpr int kNodeSize = 6;
constexpr int kSocketOffset = 12;
constexpr int kPortSpace = 65535;  // socket numbers and ports 1..65535 map onto each other

struct IpxSlot {
    int handle = -1;  // the carrier's socket; -1 when the slot is free
    // The number for the slot's next packet; it restarts at 0 when the slot is opened again.
    std::int32_t sequence = 0;
};

struct IpxState {
    IpxSlot slots[kIpxSlots];
    lan_ports ports;  // slot numbers
    // Copied into the local endpoint of each socket that WIPX_OpenPort binds; four zero bytes
    // stand for every interface.
    std::uint8_t bind_ip[4] = {};
};

IpxState ipx;
// One packet: the sequence number, then the data.
std::uint8_t packet[kIpxSequenceSize + kIpxMaxData];

// The range is tested before the table is read, so a negative or too large slot number gives false
// instead of an access outside the array.
bool ValidSlot(int slot) {
    return slot >= 0 && slot < kIpxSlots && ipx.slots[slot].handle != -1;
}

int Family(const net_address& address) {
    return address.bytes[0] | (address.bytes[1] << 8);
}

net_address AddressOf(const std::uint8_t ip[4], int udp_port) {
    net_address address = {};
    address.bytes[0] = kIpxFamily;
    std::memcpy(address.bytes + kNodeOffset + 2, ip, 4);
    WIPX_SetPort(address, WIPX_SocketOfCarrierPort(udp_port));
    return address;
}

// Where a packet for `address` goes: a node of all ones is the broadcast.
SysInetEndpoint CarrierOf(const net_address& address) {
    SysInetEndpoint endpoint;
    static constexpr std::uint8_t kAllOnes[kNodeSize] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
    if (std::memcmp(address.bytes + kNodeOffset, kAllOnes, kNodeSize) == 0)
        WINS_BroadcastTarget(endpoint.ip);
    else
        std::memcpy(endpoint.ip, address.bytes + kNodeOffset + 2, 4);
    // The address holds an IPX socket number, which has to be shifted for a broadcast too: socket
    // 26000 is sent to UDP port 22000.
    endpoint.port = WIPX_CarrierPort(WIPX_PortOf(address));
    return endpoint;
}

net_address BroadcastAddress() {
    net_address address = {};
    address.bytes[0] = kIpxFamily;
    std::memset(address.bytes + kNodeOffset, 0xff, kNodeSize);
    WIPX_SetPort(address, net.hostport);
    return address;
}

int Send(int slot, const std::uint8_t* buffer, int length, const net_address& to) {
    // The length limit is what keeps the copy below inside the packet buffer, which has room for
    // kIpxMaxData bytes after the sequence number.
    if (!ValidSlot(slot) || length < 0 || length > kIpxMaxData) return -1;
    IpxSlot& entry = ipx.slots[slot];
    // The number is used up even when the send then fails, so a receiver may see a gap.
    const std::uint32_t sequence = static_cast<std::uint32_t>(entry.sequence++);
    // Lowest byte first: sequence 258 (0x102) is written as 02 01 00 00.
    for (int i = 0; i < kIpxSequenceSize; ++i) packet[i] = static_cast<std::uint8_t>(sequence >> (8 * i));
    std::memcpy(packet + kIpxSequenceSize, buffer, static_cast<std::size_t>(length));
    return Sys_UdpSend(entry.handle, packet, length + kIpxSequenceSize, CarrierOf(to));
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The hexadecimal pair at `position`, or -1.
int PairAt(const char* text, int length, int position) {
    // Both digits must lie inside the text, so a text that ends halfway through a pair is refused.
    // "3f" gives 3 * 16 + 15 = 63.
    if (position + 1 >= length) return -1;
    const int high = HexDigit(text[position]);
    const int low = HexDigit(text[position + 1]);
    return high < 0 || low < 0 ? -1 : high * 16 + low;
}

}  // namespace

int WIPX_CarrierPort(int socket) {
    if (socket <= 0) return 0;
    // Works on 0..65534 and adds 1 at the end, so the result stays in 1..65535 and never becomes
    // 0, which means any port. Adding kPortSpace keeps the dividend from going negative: socket
    // 4001 gives port 1, and socket 4000 wraps to 65535.
    return (socket - 1 + kPortSpace - kIpxPortShift) % kPortSpace + 1;
}

int WIPX_SocketOfCarrierPort(int port) {
    if (port <= 0) return 0;
    // The exact inverse of WIPX_CarrierPort: port 65535 gives (65534 + 4000) % 65535 + 1 = 4000.
    return (port - 1 + kIpxPortShift) % kPortSpace + 1;
}

int WIPX_Init() {
    if (!Com_FindArg("-ipx")) return kNoSocket;
    // The reset marks the slots free. It and the bind address must come before the control port is
    // opened, because WIPX_OpenPort reads both.
    ipx = IpxState{};
    WINS_ArgumentAddress(ipx.bind_ip);

    char machine[256];
    if (Sys_MachineName(machine, sizeof machine)) WINS_NameHostFromMachine(machine);

    ipx.ports.control = WIPX_OpenPort(0);
    if (ipx.ports.control == kNoSocket) {
        Con_Write("WIPX_Init: Unable to open control socket\n");
        return kNoSocket;
    }
    net_address own;
    WIPX_LocalAddressOf(ipx.ports.control, own);
    Com_StrCopyTo(net.ipx_address, WIPX_FormatAddress(own));
    // Cuts at the last colon to drop the port but keep the one between network and node, leaving
    // text such as "00000000:0000c0a80105".
    if (char* colon = Com_StrFindLast(net.ipx_address, ':')) *colon = 0;
    Con_Write("Winsock IPX Initialized\n");
    net.ipx_available = true;
    return ipx.ports.control;
}

void WIPX_Terminate() {
    Lan_ClosePorts(ipx.ports, WIPX_ClosePort);
    net.ipx_available = false;
}

void WIPX_Listen(bool on) {
    Lan_Listen(ipx.ports, on, net.hostport, WIPX_OpenPort, WIPX_ClosePort,
               "WIPX_Listen: Unable to open accept socket\n");
}

int WIPX_OpenPort(int port) {
    int slot = 0;
    while (slot < kIpxSlots && ipx.slots[slot].handle != -1) ++slot;
    if (slot == kIpxSlots) return kNoSocket;

    SysInetEndpoint local;
    std::memcpy(local.ip, ipx.bind_ip, 4);
    local.port = WIPX_CarrierPort(port);
    const int handle = Sys_UdpOpen(local);
    // Tested ahead of the other failures because a failed bind ends the program, while the rest
    // just return kNoSocket.
    if (handle == kSysUdpBindFailed) Sys_Fatal("Winsock IPX bind failed\n");
    if (handle < 0) return kNoSocket;
    // Every IPX socket can broadcast.
    if (!Sys_UdpAllowBroadcast(handle)) {
        Sys_UdpClose(handle);
        return kNoSocket;
    }
    // The slot is claimed after the last step that can fail, so an early return leaves it free.
    ipx.slots[slot].handle = handle;
    ipx.slots[slot].sequence = 0;
    return slot;
}

int WIPX_ClosePort(int slot) {
    if (!ValidSlot(slot)) return 0;
    Sys_UdpClose(ipx.slots[slot].handle);
    // Makes the slot available to the next WIPX_OpenPort; a second close of the same number then
    // stops at ValidSlot.
    ipx.slots[slot].handle = -1;
    return 0;
}

// Sends name their destination packet by packet, so a slot needs no fixed peer.
int WIPX_AttachPeer(int, const net_address&) {
    return 0;
}

int WIPX_PeekAccept() {
    if (ipx.ports.accept == kNoSocket) return kNoSocket;
    const int bytes = Sys_UdpPendingBytes(ipx.slots[ipx.ports.accept].handle);
    if (bytes < 0) Sys_Fatal("WIPX: ioctlsocket (FIONREAD) failed\n");
    if (bytes) return ipx.ports.accept;
    Sys_UdpPeek(ipx.slots[ipx.ports.accept].handle);  // an empty datagram must not block the queue
    return kNoSocket;
}

int WIPX_ReceiveFrom(int slot, std::uint8_t* buffer, int length, net_address& from) {
    if (!ValidSlot(slot) || length < 0) return 0;
    // The read is bounded by the packet buffer whatever the caller's buffer holds.
    const int room = (length < kIpxMaxData ? length : kIpxMaxData) + kIpxSequenceSize;
    SysInetEndpoint endpoint;
    const int got = Sys_UdpReceive(ipx.slots[slot].handle, packet, room, &endpoint);
    // Covers errors, an empty queue and packets too short for a sequence number. The caller's
    // `from` is left unchanged in these cases.
    if (got < kIpxSequenceSize) return 0;
    from = AddressOf(endpoint.ip, endpoint.port);
    // Cannot exceed the caller's `length`, because `room` allowed just 4 bytes more: with length
    // 100, at most 104 bytes are read and 100 copied. The sequence number is skipped without being
    // looked at.
    const int data = got - kIpxSequenceSize;
    std::memcpy(buffer, packet + kIpxSequenceSize, static_cast<std::size_t>(data));
    return data;
}

int WIPX_SendTo(int slot, const std::uint8_t* buffer, int length, const net_address& to) {
    return Send(slot, buffer, length, to);
}

int WIPX_SendBroadcast(int slot, const std::uint8_t* buffer, int length) {
    return Send(slot, buffer, length, BroadcastAddress());
}

const char* WIPX_FormatAddress(const net_address& address) {
    static char text[48];
    const std::uint8_t* n = address.bytes + kNetworkOffset;
    const std::uint8_t* h = address.bytes + kNodeOffset;
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x:%02x%02x%02x%02x%02x%02x:%u", n[0], n[1], n[2], n[3],
                  h[0], h[1], h[2], h[3], h[4], h[5], static_cast<unsigned>(WIPX_PortOf(address)));
    return text;
}

int WIPX_ParseAddress(const char* text, net_address& address) {
    constexpr int kNetworkPairs[4] = {0, 2, 4, 6};
    // Character positions in the fixed layout: network digits at 0..7, a colon at 8, node digits
    // at 9..20, a colon at 21 and the port from 22.
    constexpr int kNodePairs[kNodeSize] = {9, 11, 13, 15, 17, 19};
    constexpr int kPortPosition = 22;
    const int length = Com_StrLen(text);
    net_address parsed = {};
    parsed.bytes[0] = kIpxFamily;
    for (int i = 0; i < 4; ++i) {
        const int value = PairAt(text, length, kNetworkPairs[i]);
        if (value < 0) return -1;
        parsed.bytes[kNetworkOffset + i] = static_cast<std::uint8_t>(value);
    }
    for (int i = 0; i < kNodeSize; ++i) {
        const int value = PairAt(text, length, kNodePairs[i]);
        if (value < 0) return -1;
        parsed.bytes[kNodeOffset + i] = static_cast<std::uint8_t>(value);
    }
    // A text without port digits gives port 0. The result is built in `parsed` and copied out
    // last, so a failed parse leaves the caller's address alone.
    WIPX_SetPort(parsed, length > kPortPosition ? std::atoi(text + kPortPosition) : 0);
    address = parsed;
    return 0;
}

int WIPX_LocalAddressOf(int slot, net_address& address) {
    SysInetEndpoint endpoint;
    if (ValidSlot(slot)) Sys_UdpLocalEndpoint(ipx.slots[slot].handle, endpoint);
    // A socket on every interface is reached through the machine's own address.
    if (!endpoint.ip[0] && !endpoint.ip[1] && !endpoint.ip[2] && !endpoint.ip[3])
        WINS_MachineAddress(endpoint.ip);
    address = AddressOf(endpoint.ip, endpoint.port);
    return 0;
}

int WIPX_NameOfAddress(const net_address& address, char* name, int name_size) {
    // Copies the text out of the static buffer, so the caller's name survives later formatting
    // calls.
    Com_StrCopyBounded(name, WIPX_FormatAddress(address), static_cast<std::size_t>(name_size));
    return 0;
}

int WIPX_ResolveName(const char* name, net_address& address) {
    constexpr int kNodeOnly = 12;
    constexpr int kNetworkAndNode = 21;
    constexpr int kFullShortest = 22;
    constexpr int kFullLongest = 27;
    const int length = Com_StrLen(name);
    char text[kFullLongest + 16];
    // The shorter forms are completed to the full layout so that one parser handles them. With
    // host port 26000, "0000c0a80105" becomes "00000000:0000c0a80105:26000".
    if (length == kNodeOnly)
        std::snprintf(text, sizeof text, "00000000:%s:%u", name, static_cast<unsigned>(net.hostport));
    else if (length == kNetworkAndNode)
        std::snprintf(text, sizeof text, "%s:%u", name, static_cast<unsigned>(net.hostport));
    else if (length >= kFullShortest && length <= kFullLongest)
        Com_StrCopyTo(text, name);
    else
        return -1;
    return WIPX_ParseAddress(text, address);
}

int WIPX_CompareAddresses(const net_address& a, const net_address& b) {
    if (Family(a) != Family(b)) return -1;
    const std::uint8_t* network_a = a.bytes + kNetworkOffset;
    const std::uint8_t* network_b = b.bytes + kNetworkOffset;
    // A network whose first byte is 0 matches any other, so the addresses AddressOf builds, with
    // network 0, are told apart by node and port.
    if (network_a[0] && network_b[0] && std::memcmp(network_a, network_b, 4) != 0) return -1;
    if (std::memcmp(a.bytes + kNodeOffset, b.bytes + kNodeOffset, kNodeSize) != 0) return -1;
    if (WIPX_PortOf(a) != WIPX_PortOf(b)) return 1;
    return 0;
}

int WIPX_PortOf(const net_address& address) {
    return (address.bytes[kSocketOffset] << 8) | address.bytes[kSocketOffset + 1];
}

int WIPX_SetPort(net_address& address, int port) {
    // High byte first, unlike the family field: 26000 (0x6590) is stored as 65 90. Bits above the
    // low 16 are dropped.
    address.bytes[kSocketOffset] = static_cast<std::uint8_t>((port >> 8) & 0xff);
    address.bytes[kSocketOffset + 1] = static_cast<std::uint8_t>(port & 0xff);
    return 0;
}
