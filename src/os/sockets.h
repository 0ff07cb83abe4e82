// UDP over IPv4 for the LAN drivers: non-blocking datagram sockets, broadcast, the machine's
// name and addresses, and name lookups that hold the caller for a bounded time only.
#pragma once

#include <cstdint>

// An IPv4 address (bytes in wire order: a.b.c.d) and a port in host order.
struct SysInetEndpoint {
    std::uint8_t ip[4] = {0, 0, 0, 0};
    int port = 0;
};

// What Sys_UdpOpen gives instead of a handle.
enum SysUdpOpenFailure : int { kSysUdpNoSocket = -1, kSysUdpBindFailed = -2 };

// A new non-blocking UDP socket bound to `local` (0.0.0.0 binds every interface; port 0 lets
// the system choose): its handle (0 or more), kSysUdpNoSocket or kSysUdpBindFailed.
int Sys_UdpOpen(const SysInetEndpoint& local);
void Sys_UdpClose(int handle);
// Lets the socket send to broadcast addresses.
bool Sys_UdpAllowBroadcast(int handle);
// Reads one datagram (cut to `length`): its length, 0 when nothing waits (or an earlier send
// was refused), -1 on any other error. With `peek` the datagram stays queued. `from` may be null.
int Sys_UdpReceive(int handle, std::uint8_t* buffer, int length, SysInetEndpoint* from, bool peek = false);
// Sends one datagram: the bytes sent, 0 when the socket would block, -1 on error.
int Sys_UdpSend(int handle, const std::uint8_t* data, int length, const SysInetEndpoint& to);
// The size of the next waiting datagram (0 for an empty one), or -1 when none waits. An empty
// datagram is taken off the queue, so that it cannot hold up the ones behind it.
int Sys_UdpPeek(int handle);
// The size of the next waiting datagram (0 when none), or -1 on error.
int Sys_UdpPendingBytes(int handle);
// The address and port the socket is bound to.
bool Sys_UdpLocalEndpoint(int handle, SysInetEndpoint& out);

// The machine's name, cut to fit `size`.
bool Sys_MachineName(char* out, int size);
// Reads a numeric IPv4 address ("a.b.c.d" and the shorter forms the C library accepts).
bool Sys_ParseInetAddress(const char* text, std::uint8_t ip[4]);
// The first address of an interface that is up and not the loopback one.
bool Sys_FirstInterfaceAddress(std::uint8_t ip[4]);
// Forward and reverse name lookups; each gives up after `limit` seconds (the lookup itself
// finishes in the background and its answer is dropped).
bool Sys_LookupHost(const char* name, std::uint8_t ip[4], double limit);
bool Sys_LookupAddress(const std::uint8_t ip[4], char* name, int size, double limit);
