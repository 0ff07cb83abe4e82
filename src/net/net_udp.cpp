// The UDP LAN driver. Without "-ip" every socket is bound to all interfaces (a socket bound to
// one address hears no broadcast here), and "my address" is found from the interfaces.
#include "net/net_udp.h"

#include "core/args.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/strings.h"
#include "net/lan_ports.h"
#include "os/error.h"
#include "os/sockets.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kHostNameCut = 15;
constexpr int kMaxGroupDigits = 3;
constexpr int kNameOfAddressLength = 63;
constexpr std::uint8_t kLoopbackIp[4] = {127, 0, 0, 1};
constexpr std::uint8_t kBroadcastIp[4] = {255, 255, 255, 255};

struct UdpState {
    std::uint8_t bind_ip[4] = {};   // "-ip", else 0.0.0.0 (every interface)
    std::uint8_t my_ip[4] = {};     // 0 until known
    bool my_address_fixed = false;  // given with "-ip"
    lan_ports ports;
    int broadcast_socket = kNoSocket;  // the one socket made broadcast-capable
};

UdpState udp;

bool IsZero(const std::uint8_t ip[4]) {
    return !ip[0] && !ip[1] && !ip[2] && !ip[3];
}

const char* DottedText(const std::uint8_t ip[4]) {
    return Com_Format("%d.%d.%d.%d", ip[0], ip[1], ip[2], ip[3]);
}

// Delays the interface search until a listen, a broadcast or a name lookup needs the address. A
// nonzero my_ip is kept, so one set by "-ip" or WINS_SetMyAddress is not replaced, and a found
// address is not looked up again.
void ResolveMyAddress() {
    if (!IsZero(udp.my_ip)) return;
    WINS_MachineAddress(udp.my_ip);
    Com_StrCopyTo(net.tcpip_address, DottedText(udp.my_ip));
}

// Frees the single broadcast slot when its socket closes. Otherwise the next socket to broadcast
// would end in the fatal error of WINS_SendBroadcast, or, if the system reused the handle number,
// would skip being made broadcast-capable.
void ForgetBroadcast(int socket) {
    if (socket == udp.broadcast_socket) udp.broadcast_socket = kNoSocket;
}

SysInetEndpoint EndpointOf(const net_address& address) {
    SysInetEndpoint endpoint;
    WINS_AddressBytes(address, endpoint.ip);
    endpoint.port = WINS_PortOf(address);
    return endpoint;
}

int Family(const net_address& address) {
    return address.bytes[0] | (address.bytes[1] << 8);
}

}  // namespace

net_address WINS_MakeAddress(const std::uint8_t ip[4], int port) {
    net_address address = {};
    address.bytes[0] = kInetFamily & 0xff;
    address.bytes[1] = (kInetFamily >> 8) & 0xff;
    WINS_SetPort(address, port);
    std::memcpy(address.bytes + 4, ip, 4);
    return address;
}

void WINS_AddressBytes(const net_address& address, std::uint8_t ip[4]) {
    std::memcpy(ip, address.bytes + 4, 4);
}

void WINS_SetMyAddress(const std::uint8_t ip[4]) {
    std::memcpy(udp.my_ip, ip, 4);
    Com_StrCopyTo(net.tcpip_address, DottedText(udp.my_ip));
}

void WINS_NameHostFromMachine(const char* machine) {
    if (Com_StrCompare(hostname.string ? hostname.string : "", "UNNAMED") != 0) return;
    bool numeric = true;
    for (const char* c = machine; *c; ++c) {
        if (!std::isdigit(static_cast<unsigned char>(*c)) && *c != '.') numeric = false;
    }
    char name[256];
    Com_StrCopyTo(name, machine);
    if (!numeric) {
        if (char* dot = std::strchr(name, '.')) *dot = 0;
        // For a shorter name this writes past its terminator but inside the 256-byte buffer, so it
        // changes nothing.
        name[kHostNameCut] = 0;
    }
    Cvar_Set("hostname", name);
}

bool WINS_ArgumentAddress(std::uint8_t ip[4]) {
    const int index = Com_FindArg("-ip");
    if (!index) return false;
    if (index >= com_argc - 1) Sys_Fatal("NET_Init: you must specify an IP address after -ip");
    const char* text = com_argv[index + 1];
    // The all-ones address is no address of a machine.
    if (!Sys_ParseInetAddress(text, ip) || std::memcmp(ip, kBroadcastIp, 4) == 0)
        Sys_Fatal("%s is not a valid IP address", text);
    return true;
}

void WINS_MachineAddress(std::uint8_t ip[4]) {
    if (WINS_ArgumentAddress(ip)) return;
    if (!Sys_FirstInterfaceAddress(ip)) std::memcpy(ip, kLoopbackIp, 4);
}

void WINS_BroadcastTarget(std::uint8_t ip[4]) {
    std::uint8_t given[4];
    // Comparing the first byte accepts the whole 127.x.x.x range, not just 127.0.0.1. The call
    // comes first in the condition because `given` is not filled when there is no "-ip".
    if (WINS_ArgumentAddress(given) && given[0] == kLoopbackIp[0])
        std::memcpy(ip, given, 4);
    else
        std::memcpy(ip, kBroadcastIp, 4);
}

int WINS_Init() {
    if (Com_FindArg("-noudp")) return kNoSocket;

    char machine[256];
    if (!Sys_MachineName(machine, sizeof machine)) {
        Con_DevWrite("Winsock TCP/IP Initialization failed.\n");
        return kNoSocket;
    }
    WINS_NameHostFromMachine(machine);

    udp = UdpState{};
    if (WINS_ArgumentAddress(udp.bind_ip)) {
        std::memcpy(udp.my_ip, udp.bind_ip, 4);
        udp.my_address_fixed = true;
        Com_StrCopyTo(net.tcpip_address, com_argv[Com_FindArg("-ip") + 1]);
    } else {
        // A placeholder for display, replaced once ResolveMyAddress or WINS_SetMyAddress supplies
        // a real address.
        Com_StrCopyTo(net.tcpip_address, "INADDR_ANY");
    }

    udp.ports.control = WINS_OpenPort(0);
    if (udp.ports.control == kNoSocket) {
        Con_Write("WINS_Init: Unable to open control socket\n");
        return kNoSocket;
    }
    Con_Write("Winsock TCP/IP Initialized\n");
    net.tcpip_available = true;
    return udp.ports.control;
}

void WINS_Terminate() {
    Lan_ClosePorts(udp.ports, WINS_ClosePort);
    net.tcpip_available = false;
}

void WINS_Listen(bool on) {
    if (on && udp.ports.accept == kNoSocket) ResolveMyAddress();
    Lan_Listen(udp.ports, on, net.hostport, WINS_OpenPort, WINS_ClosePort,
               "WINS_Listen: Unable to open accept socket\n");
}

// A failed bind stops the program with the address and port in the message. Other negative results
// are folded into kNoSocket, so callers have one value to test.
int WINS_OpenPort(int port) {
    SysInetEndpoint local;
    std::memcpy(local.ip, udp.bind_ip, 4);
    local.port = port;
    const int socket = Sys_UdpOpen(local);
    if (socket == kSysUdpBindFailed)
        Sys_Fatal("Unable to bind to %s",
                  Com_Format("%d.%d.%d.%d:%d", local.ip[0], local.ip[1], local.ip[2], local.ip[3], port));
    return socket < 0 ? kNoSocket : socket;
}

int WINS_ClosePort(int socket) {
    ForgetBroadcast(socket);
    Sys_UdpClose(socket);
    return 0;
}

int WINS_AttachPeer(int, const net_address&) {
    return 0;
}

int WINS_PeekAccept() {
    if (udp.ports.accept == kNoSocket) return kNoSocket;
    return Sys_UdpPeek(udp.ports.accept) > 0 ? udp.ports.accept : kNoSocket;
}

// `from` is written only when bytes arrived; on 0 or -1 the caller's old address remains.
int WINS_ReceiveFrom(int socket, std::uint8_t* buffer, int length, net_address& from) {
    SysInetEndpoint endpoint;
    const int got = Sys_UdpReceive(socket, buffer, length, &endpoint);
    if (got > 0) from = WINS_MakeAddress(endpoint.ip, endpoint.port);
    return got;
}

int WINS_SendTo(int socket, const std::uint8_t* buffer, int length, const net_address& to) {
    return Sys_UdpSend(socket, buffer, length, EndpointOf(to));
}

// The first successful call claims the broadcast slot, and later calls on that socket go straight
// to sending. The slot is set after the system grants the capability, so a refused socket is tried
// afresh next time. The target is rebuilt on each call and follows changes to the host port.
int WINS_SendBroadcast(int socket, const std::uint8_t* buffer, int length) {
    if (socket != udp.broadcast_socket) {
        if (udp.broadcast_socket != kNoSocket) Sys_Fatal("Attempted to use multiple broadcasts sockets\n");
        ResolveMyAddress();
        if (!Sys_UdpAllowBroadcast(socket)) {
            Con_Write("Unable to make socket broadcast capable\n");
            return -1;
        }
        udp.broadcast_socket = socket;
    }
    SysInetEndpoint target;
    WINS_BroadcastTarget(target.ip);
    target.port = net.hostport;
    return Sys_UdpSend(socket, buffer, length, target);
}

const char* WINS_FormatAddress(const net_address& address) {
    static char text[32];
    const std::uint8_t* ip = address.bytes + 4;
    std::snprintf(text, sizeof text, "%d.%d.%d.%d:%d", ip[0], ip[1], ip[2], ip[3], WINS_PortOf(address));
    return text;
}

int WINS_ParseAddress(const char* text, net_address& address) {
    int a = 0, b = 0, c = 0, d = 0, port = 0;
    std::sscanf(text, "%d.%d.%d.%d:%d", &a, &b, &c, &d, &port);
    const std::uint8_t ip[4] = {static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b),
                                static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(d)};
    address = WINS_MakeAddress(ip, port);
    return 0;
}

int WINS_LocalAddressOf(int socket, net_address& address) {
    SysInetEndpoint endpoint;
    Sys_UdpLocalEndpoint(socket, endpoint);
    if (IsZero(endpoint.ip) || std::memcmp(endpoint.ip, kLoopbackIp, 4) == 0)
        std::memcpy(endpoint.ip, udp.my_ip, 4);
    address = WINS_MakeAddress(endpoint.ip, endpoint.port);
    return 0;
}

int WINS_NameOfAddress(const net_address& address, char* name, int name_size) {
    std::uint8_t ip[4];
    WINS_AddressBytes(address, ip);
    char found[kNameOfAddressLength + 1];
    // The fallback text includes the port, while a name that was found does not.
    if (Sys_LookupAddress(ip, found, sizeof found, kNameLookupSeconds))
        Com_StrCopyBounded(name, found, static_cast<std::size_t>(name_size));
    else
        Com_StrCopyBounded(name, WINS_FormatAddress(address), static_cast<std::size_t>(name_size));
    return 0;
}

int WINS_ResolveName(const char* name, net_address& address) {
    // The first character alone decides: a name starting with a digit is never looked up, so
    // "3com" fails in the parser below with -1.
    if (!std::isdigit(static_cast<unsigned char>(name[0]))) {
        std::uint8_t ip[4];
        if (!Sys_LookupHost(name, ip, kNameLookupSeconds)) return -1;
        address = WINS_MakeAddress(ip, net.hostport);
        return 0;
    }

    // A full or partial dotted address: the groups replace the last bytes of my address.
    int groups[4];
    int count = 0;
    const char* c = name;
    while (true) {
        int digits = 0;
        int value = 0;
        while (std::isdigit(static_cast<unsigned char>(*c))) {
            // The digit limit keeps the value at 999 or less, so it cannot overflow before the
            // range check.
            if (++digits > kMaxGroupDigits) return -1;
            value = value * 10 + (*c++ - '0');
        }
        // Rejects an empty group ("10..5" or a trailing dot), a value over 255, and a fifth group
        // before it could be written past the end of the array.
        if (digits == 0 || value > 255 || count == 4) return -1;
        groups[count++] = value;
        if (*c == '.') {
            ++c;
            continue;
        }
        if (*c == ':' || *c == 0) break;
        return -1;
    }
    int port = net.hostport;
    if (*c == ':') port = std::atoi(c + 1);

    // my_ip must be known before the copy, as a partial address takes its leading bytes from it.
    ResolveMyAddress();
    std::uint8_t ip[4];
    std::memcpy(ip, udp.my_ip, 4);
    for (int i = 0; i < count; ++i) ip[4 - count + i] = static_cast<std::uint8_t>(groups[i]);
    address = WINS_MakeAddress(ip, port);
    return 0;
}

// The port is compared last, so a result of 1 guarantees the same machine address. The trailing
// zero bytes take no part.
int WINS_CompareAddresses(const net_address& a, const net_address& b) {
    if (Family(a) != Family(b)) return -1;
    if (std::memcmp(a.bytes + 4, b.bytes + 4, 4) != 0) return -1;
    if (WINS_PortOf(a) != WINS_PortOf(b)) return 1;
    return 0;
}

int WINS_PortOf(const net_address& address) {
    return (address.bytes[2] << 8) | address.bytes[3];
}

// Stores the high byte first and keeps the low 16 bits; WINS_PortOf reverses it, so 0x65, 0x90
// reads back as 26000.
int WINS_SetPort(net_address& address, int port) {
    address.bytes[2] = static_cast<std::uint8_t>((port >> 8) & 0xff);
    address.bytes[3] = static_cast<std::uint8_t>(port & 0xff);
    return 0;
}
