// LAN driver 0 ("Winsock TCPIP"): the datagram protocol's packets over UDP/IPv4. It owns the
// control socket (a port the system picks; searches and connection requests), the accept
// socket (the host port, open while listening) and one socket per connection. Sockets are the
// system's handles; every socket is non-blocking.
//
// An address is 16 bytes: family (int16, little-endian, 2), port (big-endian), the IPv4
// address (4 bytes as on the wire), 8 zero bytes.
#pragma once

#include "net/net.h"

#include <cstdint>

inline constexpr int kInetFamily = 2;
// A name lookup holds the frame this long at most.
inline constexpr double kNameLookupSeconds = 2.0;

// Start-up: `hostname` from the machine name, "-ip", the control socket. The socket or kNoSocket
// (with "-noudp" or when no control socket opens). Fatal for a bad "-ip".
int WINS_Init();
// Closes the accept and control sockets.
void WINS_Terminate();
// Opens the accept socket on the host port (fatal when it cannot), or closes it.
void WINS_Listen(bool on);
// A socket bound to the port on my address (every interface without "-ip"), or kNoSocket. Fatal
// when the bind fails.
int WINS_OpenPort(int port);
int WINS_ClosePort(int socket);
int WINS_AttachPeer(int socket, const net_address& address);  // nothing to do: 0
// The accept socket when a packet waits on it, else kNoSocket.
int WINS_PeekAccept();
// Bytes read, 0 when nothing waits, -1 on error.
int WINS_ReceiveFrom(int socket, std::uint8_t* buffer, int length, net_address& from);
int WINS_SendTo(int socket, const std::uint8_t* buffer, int length, const net_address& to);
// Sends to the broadcast address on the host port; only one socket may ever broadcast (fatal).
int WINS_SendBroadcast(int socket, const std::uint8_t* buffer, int length);
// "a.b.c.d:port" in a buffer that the next call overwrites.
const char* WINS_FormatAddress(const net_address& address);
// Reads "a.b.c.d:port"; missing parts read 0. Always 0.
int WINS_ParseAddress(const char* text, net_address& address);
// The socket's own address; 0.0.0.0 and 127.0.0.1 read as my address.
int WINS_LocalAddressOf(int socket, net_address& address);
// The peer's host name (at most 63 characters), else its address text.
int WINS_NameOfAddress(const net_address& address, char* name, int name_size);
// A host name (host port), or a full or partial dotted address with an optional ":port": the
// groups given replace the last bytes of my address. 0, or -1 when it does not resolve.
int WINS_ResolveName(const char* name, net_address& address);
// -1 for another family or address, 1 when only the port differs, 0 when equal.
int WINS_CompareAddresses(const net_address& a, const net_address& b);
int WINS_PortOf(const net_address& address);
int WINS_SetPort(net_address& address, int port);

// Shared with the IPX driver.
// Sets `hostname` from the machine name while it is still "UNNAMED": a name of digits and dots
// whole, any other cut at its first '.' and at 15 characters.
void WINS_NameHostFromMachine(const char* machine);
// The "-ip" address; false without the switch. Fatal when the switch is last or its value is
// not an address.
bool WINS_ArgumentAddress(std::uint8_t ip[4]);
// The machine's address for others to reach: "-ip", else the first interface that is up and
// not loopback, else 127.0.0.1.
void WINS_MachineAddress(std::uint8_t ip[4]);
// Where a search is broadcast: 255.255.255.255, or with a loopback "-ip" that address itself
// (so that a search on loopback stays there).
void WINS_BroadcastTarget(std::uint8_t ip[4]);

// Takes `ip` as my address (for tests, and for hosts that know better than the interfaces).
void WINS_SetMyAddress(const std::uint8_t ip[4]);

// The 16-byte form of an IPv4 address and port, and back.
net_address WINS_MakeAddress(const std::uint8_t ip[4], int port);
void WINS_AddressBytes(const net_address& address, std::uint8_t ip[4]);
