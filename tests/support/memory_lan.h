// A LAN driver that lives in memory, for tests and fuzz targets that run the datagram driver
// without opening a socket. A socket is a number with an address ("memHOST:PORT"), a packet
// waits in its socket's queue until read, and the network loses, duplicates and reorders
// packets as the caller sets it to. No clock: the caller's network hooks keep time.
#pragma once

#include "net/net.h"

#include <cstdint>
#include <deque>
#include <map>
#include <random>
#include <vector>

inline constexpr int kMemoryLanServerHost = 1;
inline constexpr int kMemoryLanClientHost = 2;
// Ports for sockets opened without one start here, counted by socket number.
inline constexpr int kMemoryLanFirstPort = 5000;

struct memory_packet {
    net_address from;
    std::vector<std::uint8_t> bytes;
};

struct memory_lan {
    std::map<int, net_address> sockets;  // socket -> its own address
    std::map<int, std::deque<memory_packet>> queues;
    int next_socket = 100;
    int accept_socket = -1;
    int control_socket = -1;
    // The chance that a packet is lost, arrives twice, or overtakes the ones waiting.
    double loss = 0, duplicate = 0, reorder = 0;
    std::mt19937 random{1234};
    std::vector<memory_packet> sent;  // every packet handed to SendTo, as sent
    std::vector<memory_packet> broadcasts;
    // Packets for the next socket opened, which does not exist yet (the answer to a connect).
    std::deque<memory_packet> for_next_socket;
    bool (*pump)() = nullptr;  // runs the far end while a connect waits

    int Open(int host, int port);
    int SocketAt(const net_address& to) const;  // -1 when no socket has that address
    // Puts raw bytes in front of a socket, as if `from` had sent them.
    void Inject(int socket, const net_address& from, const std::vector<std::uint8_t>& bytes);
};

// The one network the driver's functions work on.
extern memory_lan memory_net;

net_address MemoryLan_Address(int host, int port);
int MemoryLan_PortOf(const net_address& address);
// The driver's row for net_landrivers, over memory_net.
landriver MemoryLan_Driver();
// A fresh memory_net, and the driver as the only LAN driver (before NET_Init).
void MemoryLan_Install();
