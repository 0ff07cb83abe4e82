// The datagram driver (network driver 1): reliable and unreliable messages over a LAN driver,
// and the control messages on each LAN driver's control and accept sockets (connect, server,
// player and rule information). Also the "net_stats", "test" and "test2" commands.
//
// A packet is two big-endian words and a payload: word 0 is the flags (high 16 bits) and the
// whole packet's length (low 16 bits); word 1 is the sequence number. A control packet has no
// word 1; after word 0 comes a code byte and the code's fields, whose int32 values are
// little-endian and whose strings end with a NUL.
//
// A reliable message (at most NET_MAXMESSAGE bytes) goes as a stop-and-wait sequence of
// fragments of at most kDatagramMaxData bytes, each acknowledged and resent after a second.
#pragma once

#include "net/net.h"

#include <cstdint>

inline constexpr int kDatagramHeaderSize = 8;
inline constexpr int kDatagramMaxData = 8000;
inline constexpr int kDatagramMaxPacket = kDatagramHeaderSize + kDatagramMaxData;
inline constexpr double kDatagramResendSeconds = 1.0;
inline constexpr int kDatagramProtocolVersion = 3;
inline constexpr const char* kDatagramGameName = "KORVA";

// Flags of word 0.
namespace PacketFlag {
enum : std::uint32_t {
    Data = 0x00010000,
    Ack = 0x00020000,
    EndOfMessage = 0x00080000,
    Unreliable = 0x00100000,
    Control = 0x80000000,
    LengthMask = 0x0000ffff,
    FlagMask = 0xffff0000,
};
}  // namespace PacketFlag

// Control codes.
namespace ControlCode {
enum : int {
    ConnectRequest = 0x01,
    ServerInfoRequest = 0x02,
    PlayerInfoRequest = 0x03,
    RuleInfoRequest = 0x04,
    Accept = 0x81,
    Reject = 0x82,
    ServerInfoReply = 0x83,
    PlayerInfoReply = 0x84,
    RuleInfoReply = 0x85,
};
}  // namespace ControlCode

// What a player-information reply tells of a client.
struct datagram_player {
    char name[64];
    int colors;
    int frags;
};

// Where the driver reaches upward; host/ fills these. Empty hooks do nothing.
struct datagram_hooks_t {
    // Server: the name, colours and frags of the client in `slot`; false when it has none.
    bool (*player_info)(int slot, datagram_player& out) = nullptr;
    // Screen: redraws while a connect waits.
    void (*update_screen)() = nullptr;
    // Menus: a connect failed (its reason is in dgram_return_reason); a connect started from
    // the menus goes back to the page it came from.
    void (*connect_failed)() = nullptr;
};
extern datagram_hooks_t datagram_hooks;

// The reason the last connect failed, for the menus.
extern char dgram_return_reason[32];

// The counters that "net_stats" prints.
struct datagram_stats {
    int packets_sent;
    int packets_resent;
    int packets_received;
    int duplicates_received;
    int short_packets;
    int dropped_datagrams;
};
extern datagram_stats dgram_stats;

// The driver's slot functions, in table order.
// Registers the commands and starts every LAN driver; -1 (not used) with "-nolan", else 0.
int Datagram_Init();
void Datagram_Listen(bool on);
// One round of the server search on every LAN driver: broadcasts a request (with send first)
// and lists the answers waiting.
void Datagram_SearchForHosts(bool send_first);
// Resolves the name, asks for a connection and waits for the answer (three tries of 2.5 s).
ksocket* Datagram_Connect(const char* host);
// Answers the control requests waiting on the accept sockets; a new connection, or null.
ksocket* Datagram_CheckNewConnections();
// Takes in acknowledgements and fragments: NetReceive. -1 after 21 read errors in a row, or
// when the peer's reliable message grows past NET_MAXMESSAGE.
int Datagram_GetMessage(ksocket* sock);
// Starts a reliable message (at most NET_MAXMESSAGE bytes): 1, or -1 when it cannot be sent.
int Datagram_SendMessage(ksocket* sock, const sizebuf& data);
// Sends an unreliable message: 1, 0 when it is longer than kDatagramMaxData, -1 on failure.
int Datagram_SendUnreliableMessage(ksocket* sock, const sizebuf& data);
// Sends the next fragment when one is due; then whether a new reliable message may start.
bool Datagram_CanSendMessage(ksocket* sock);
bool Datagram_CanSendUnreliableMessage(ksocket* sock);
void Datagram_Close(ksocket* sock);
void Datagram_Shutdown();
