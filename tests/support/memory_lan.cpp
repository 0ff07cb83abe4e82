/*
 * Carries datagrams between numbered in-memory sockets whose whole state sits in memory_net. A
 * send logs the packet, finds the socket holding the destination address, draws for loss and
 * duplication, and queues the packet there; a receive takes the front of its own socket's queue.
 * The driver row exposes this through functions that capture nothing, so they all act on that one
 * network. Installing the driver replaces the network first, which also puts the random generator
 * back at its seed.
 */
#include "support/memory_lan.h"

#include <cstdio>
#include <cstring>

memory_lan memory_net;

namespace {

constexpr int kFamily = 9;

// Each call advances the shared generator, even for a chance of 0, so the order of calls decides
// what a seeded run does.
bool Chance(double p) {
    return std::uniform_real_distribution<double>(0, 1)(memory_net.random) < p;
}

void Deliver(int socket, const memory_packet& packet) {
    auto& queue = memory_net.queues[socket];
    // The index runs from 0 to size - 1, so an overtaking packet lands ahead of at least the last
    // one: with 3 waiting it goes in at 0, 1 or 2.
    if (!queue.empty() && Chance(memory_net.reorder))
        queue.insert(queue.begin() + static_cast<long>(memory_net.random() % queue.size()), packet);
    else
        queue.push_back(packet);
}

int Send(int socket, const std::uint8_t* data, int length, const net_address& to) {
    memory_packet packet{memory_net.sockets[socket], std::vector<std::uint8_t>(data, data + length)};
    // Logged before the draws, so lost packets and those without a receiver are in the record too.
    memory_net.sent.push_back(packet);
    const int target = memory_net.SocketAt(to);
    // A lost packet still reports its full length, as a datagram sender learns nothing of the
    // loss.
    if (target == -1 || Chance(memory_net.loss)) return length;
    Deliver(target, packet);
    if (Chance(memory_net.duplicate)) Deliver(target, packet);
    return length;
}

int Receive(int socket, std::uint8_t* buffer, int length, net_address& from) {
    auto& queue = memory_net.queues[socket];
    // The pump runs only when nothing waits. If it returns true, this read ends empty-handed; if
    // false, the queue is looked at again, since the pump may have filled it.
    if (queue.empty() && memory_net.pump && memory_net.pump()) return 0;
    if (queue.empty()) return 0;
    const memory_packet packet = queue.front();
    queue.pop_front();
    const int size =
        static_cast<int>(packet.bytes.size()) < length ? static_cast<int>(packet.bytes.size()) : length;
    // A packet longer than the buffer is cut, and its rest is gone because it has left the queue.
    if (size > 0) std::memcpy(buffer, packet.bytes.data(), static_cast<std::size_t>(size));
    from = packet.from;
    return size;
}

}  // namespace

int memory_lan::Open(int host, int port) {
    const int socket = next_socket++;
    // Port 0 asks for a port of its own: socket 100 gets 5000 + 100 = 5100.
    sockets[socket] = MemoryLan_Address(host, port ? port : kMemoryLanFirstPort + socket);
    if (!for_next_socket.empty()) {
        queues[socket] = for_next_socket;
        for_next_socket.clear();
    }
    return socket;
}

int memory_lan::SocketAt(const net_address& to) const {
    // The whole address is compared; should two sockets share one, the lower number wins, as the
    // map is in key order.
    for (const auto& [socket, address] : sockets)
        if (std::memcmp(address.bytes, to.bytes, kNetAddressSize) == 0) return socket;
    return -1;
}

void memory_lan::Inject(int socket, const net_address& from, const std::vector<std::uint8_t>& bytes) {
    queues[socket].push_back({from, bytes});
}

// Family, host, port (big-endian).
net_address MemoryLan_Address(int host, int port) {
    net_address address = {};
    address.bytes[0] = kFamily;
    address.bytes[4] = static_cast<std::uint8_t>(host);
    // The high byte comes first: port 5100 is stored as 19, 236, since 19 * 256 + 236 = 5100.
    address.bytes[2] = static_cast<std::uint8_t>(port >> 8);
    address.bytes[3] = static_cast<std::uint8_t>(port);
    return address;
}

int MemoryLan_PortOf(const net_address& address) {
    return (address.bytes[2] << 8) | address.bytes[3];
}

landriver MemoryLan_Driver() {
    landriver row = {};
    row.name = "Memory LAN";
    row.Init = [] { return memory_net.control_socket = memory_net.Open(kMemoryLanClientHost, 0); };
    row.Terminate = [] {};
    row.Listen = [](bool on) {
        // Turning listening off leaves the socket open, so turning it on again opens no second
        // one.
        if (on && memory_net.accept_socket == -1)
            memory_net.accept_socket = memory_net.Open(kMemoryLanServerHost, net.hostport);
    };
    row.OpenPort = [](int port) { return memory_net.Open(kMemoryLanServerHost, port); };
    row.ClosePort = [](int socket) {
        memory_net.sockets.erase(socket);
        memory_net.queues.erase(socket);
        return 0;
    };
    row.AttachPeer = [](int, const net_address&) { return 0; };
    row.PeekAccept = [] {
        const int accept = memory_net.accept_socket;
        return accept != -1 && !memory_net.queues[accept].empty() ? accept : -1;
    };
    row.ReceiveFrom = Receive;
    row.SendTo = Send;
    row.SendBroadcast = [](int socket, const std::uint8_t* data, int length) {
        memory_net.broadcasts.push_back(
            {memory_net.sockets[socket], std::vector<std::uint8_t>(data, data + length)});
        return length;
    };
    row.FormatAddress = [](const net_address& a) {
        // One buffer serves all calls, so the text lasts only until the next one.
        static char text[32];
        std::snprintf(text, sizeof text, "mem%d:%d", a.bytes[4], MemoryLan_PortOf(a));
        return static_cast<const char*>(text);
    };
    row.ParseAddress = [](const char* text, net_address& a) {
        int host = 0, port = 0;
        if (std::sscanf(text, "mem%d:%d", &host, &port) != 2) return -1;
        a = MemoryLan_Address(host, port);
        return 0;
    };
    row.LocalAddressOf = [](int socket, net_address& a) {
        a = memory_net.sockets[socket];
        return 0;
    };
    row.NameOfAddress = [](const net_address& a, char* name, int size) {
        std::snprintf(name, static_cast<std::size_t>(size), "host%d", a.bytes[4]);
        return 0;
    };
    row.ResolveName = [](const char* name, net_address& a) {
        if (std::strcmp(name, "server") != 0) return -1;
        a = MemoryLan_Address(kMemoryLanServerHost, net.hostport);
        return 0;
    };
    row.CompareAddresses = [](const net_address& a, const net_address& b) {
        // Gives -1 for different hosts, 1 for the same host on another port and 0 for a full
        // match.
        if (a.bytes[0] != b.bytes[0] || a.bytes[4] != b.bytes[4]) return -1;
        return MemoryLan_PortOf(a) == MemoryLan_PortOf(b) ? 0 : 1;
    };
    row.PortOf = MemoryLan_PortOf;
    row.SetPort = [](net_address& a, int port) {
        a.bytes[2] = static_cast<std::uint8_t>(port >> 8);
        a.bytes[3] = static_cast<std::uint8_t>(port);
        return 0;
    };
    return row;
}

void MemoryLan_Install() {
    memory_net = memory_lan{};
    net_landrivers[0] = MemoryLan_Driver();
    net_numlandrivers = 1;
}
