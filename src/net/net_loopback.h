// The loopback driver (network driver 0): joins a client and a server in the same process
// without sockets. A connection is a pair of records that point at each other; sending copies
// the message into the peer's receive buffer, reading takes the oldest record out of one's own.
//
// A receive buffer holds a queue of records: byte type (1 reliable, 2 unreliable), uint16
// length (little-endian), one pad byte, then the message; each record starts at a multiple of 4.
#pragma once

#include "net/net.h"

inline constexpr int kLoopRecordHeader = 4;
inline constexpr int kLoopRecordAlign = 4;

// Buffer bytes a record of `length` message bytes takes (header and padding included).
constexpr int Loop_RecordSpace(int length) {
    return (length + kLoopRecordHeader + kLoopRecordAlign - 1) & ~(kLoopRecordAlign - 1);
}

// -1 (not used) on a dedicated server, else 0.
int Loop_Init();
void Loop_Listen(bool on);  // nothing to do
// While a local server runs, the one listing: `hostname` (or "local"), its map, its players.
void Loop_FindHosts(bool send_first);
// Only the exact name "local": creates (or reuses) both ends, pairs them, returns the client end
// and leaves the server end for the next Loop_PollNewConnections.
ksocket* Loop_Connect(const char* host);
ksocket* Loop_PollNewConnections();
// Takes the oldest record into net_message: NetReceive. Reading a reliable record lets the peer
// send its next one.
int Loop_GetMessage(ksocket* sock);
// -1 without a peer, or when the peer's buffer cannot take the record ("Loop_SendMessage:
// overflow"); else 1. This end cannot send another reliable message until the peer reads it.
int Loop_SendMessage(ksocket* sock, const sizebuf& data);
// -1 without a peer; 0 (dropped) when the record does not fit; else 1.
int Loop_SendUnreliable(ksocket* sock, const sizebuf& data);
bool Loop_CanSend(ksocket* sock);
bool Loop_CanSendUnreliable(ksocket* sock);
// Unpairs the ends and forgets this one.
void Loop_Disconnect(ksocket* sock);
void Loop_Terminate();  // forgets the two ends

// The two ends (null when not open), for the driver's tests.
ksocket* Loop_ClientEnd();
ksocket* Loop_ServerEnd();
