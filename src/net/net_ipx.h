// LAN driver 1 ("Winsock IPX"): the datagram protocol's packets in IPX form, started only with
// "-ipx". Sockets are small slot numbers, and every packet carries a 4-byte sequence number
// (the slot's own count, machine byte order) in front of the data.
//
// This system has no IPX, so the packets travel over UDP: a node number is two zero bytes and
// the IPv4 address, the network number is 0, and a socket number maps one to one onto a UDP
// port kIpxPortShift below it (wrapping), away from the UDP driver's ports so that both can
// listen at once. "-ip" chooses the address here too.
//
// An address is 16 bytes, 14 used: family (int16, little-endian, 6), network (4 bytes), node
// (6 bytes), socket number (big-endian; the driver calls it the port), 2 unused.
#pragma once

#include "net/net.h"

#include <cstdint>

inline constexpr int kIpxFamily = 6;
inline constexpr int kIpxSlots = 18;
inline constexpr int kIpxSequenceSize = 4;
inline constexpr int kIpxMaxData = 8008;  // the datagram protocol's largest packet
inline constexpr int kIpxPortShift = 4000;

// Start-up with "-ipx": `hostname` from the machine name, the control slot, my address text.
// The control slot, or kNoSocket.
int WIPX_Init();
void WIPX_Terminate();
// Opens the accept slot on the host port (fatal when it cannot), or closes it.
void WIPX_Listen(bool on);
// The first free slot bound to the socket number `port` (0: any), or kNoSocket when all 18 are taken
// or no socket opens. Fatal when the bind fails.
int WIPX_OpenPort(int port);
int WIPX_ClosePort(int slot);
int WIPX_AttachPeer(int slot, const net_address& address);  // nothing to do: 0
// The accept slot when a packet waits on it, else kNoSocket. Fatal when the count cannot be read.
int WIPX_PeekAccept();
// The data after the sequence number (at most `length` bytes): its size, or 0 for an error,
// nothing waiting or a packet shorter than the sequence number.
int WIPX_ReceiveFrom(int slot, std::uint8_t* buffer, int length, net_address& from);
// The slot's next sequence number and the data: the bytes sent (4 more than `length`), 0 when
// it would block, -1 on error.
int WIPX_SendTo(int slot, const std::uint8_t* buffer, int length, const net_address& to);
int WIPX_SendBroadcast(int slot, const std::uint8_t* buffer, int length);
// "nnnnnnnn:nnnnnnnnnnnn:port" (hexadecimal network and node) in a buffer that the next call
// overwrites. NameOfAddress gives the same text.
const char* WIPX_FormatAddress(const net_address& address);
// Reads the form above; -1 when a hexadecimal pair does not read.
int WIPX_ParseAddress(const char* text, net_address& address);
int WIPX_LocalAddressOf(int slot, net_address& address);
int WIPX_NameOfAddress(const net_address& address, char* name, int name_size);
// By length: 12 a node alone (network 0, host port), 21 network and node (host port), 22..27
// a full address; any other length -1.
int WIPX_ResolveName(const char* name, net_address& address);
// -1 for another family, another network (when both start with a non-zero byte) or another
// node; 1 when only the port differs; 0 when equal.
int WIPX_CompareAddresses(const net_address& a, const net_address& b);
int WIPX_PortOf(const net_address& address);
int WIPX_SetPort(net_address& address, int port);

// The UDP port that carries IPX socket number `socket`, and back (0 stays 0).
int WIPX_CarrierPort(int socket);
int WIPX_SocketOfCarrierPort(int port);
