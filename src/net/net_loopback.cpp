// The loopback driver: a client and a server of one process joined through a pair of records.
#include "net/net_loopback.h"

#include "core/console.h"
#include "core/hooks.h"
#include "core/message.h"
#include "core/strings.h"
#include "os/terminal.h"

#include <cstring>

namespace {

constexpr int kNotUsed = -1;
constexpr const char* kLocalName = "local";
constexpr const char* kUnnamedHost = "UNNAMED";
constexpr const char* kClientAddress = "localhost";
constexpr const char* kServerAddress = "LOCAL";
constexpr int kMaxRecordLength = 0xFFFF;  // what the 16-bit length field can say

struct loop_state {
    ksocket* client = nullptr;
    ksocket* server = nullptr;
    bool connect_pending = false;
};

loop_state loop;

ksocket* PeerOf(const ksocket* sock) {
    return static_cast<ksocket*>(sock->driver_data);
}

void ResetEnd(ksocket* sock) {
    sock->receive_length = 0;
    sock->send_length = 0;
    sock->can_send = 1;
}

// Creates an end when it is missing; null (with the message) when no record is free.
ksocket* EnsureEnd(ksocket*& end, const char* address_text) {
    if (!end) {
        end = NET_AllocKSocket();
        if (!end) {
            Con_Write("Loop_Connect: no ksocket available\n");
            return nullptr;
        }
        Com_StrCopyTo(end->address_text, address_text);
    }
    ResetEnd(end);
    return end;
}

// Appends a record to the peer's queue; false when it does not fit.
bool AppendRecord(ksocket* peer, NetReceive type, const sizebuf& data) {
    const int length = data.cursize;
    if (length < 0 || length > kMaxRecordLength) return false;
    const int space = Loop_RecordSpace(length);
    if (peer->receive_length < 0 || space > kNetReceiveBufferSize - peer->receive_length) return false;
    std::uint8_t* record = peer->receive_buffer + peer->receive_length;
    record[0] = static_cast<std::uint8_t>(type);
    record[1] = static_cast<std::uint8_t>(length & 0xFF);
    record[2] = static_cast<std::uint8_t>(length >> 8);
    record[3] = 0;
    if (length > 0) std::memcpy(record + kLoopRecordHeader, data.data, static_cast<std::size_t>(length));
    peer->receive_length += space;
    return true;
}

}  // namespace

int Loop_Init() {
    return sys_dedicated ? kNotUsed : 0;
}

void Loop_Listen(bool) {}

void Loop_FindHosts(bool) {
    if (!core_hooks.server_active || !core_hooks.server_active()) return;
    net.listing_count = 1;
    server_listing& listing = net.listings[0];
    const char* name = hostname.string ? hostname.string : kUnnamedHost;
    Com_StrCopyTo(listing.name, Com_StrCompare(name, kUnnamedHost) == 0 ? kLocalName : name);
    Com_StrCopyTo(listing.map, net_hooks.level_name ? net_hooks.level_name() : "");
    listing.users = net.activeconnections;
    listing.max_users = NET_MaxClients();
    listing.driver = net.driverlevel;
    Com_StrCopyTo(listing.connect_name, kLocalName);
}

ksocket* Loop_Connect(const char* host) {
    if (!host || Com_StrCompare(host, kLocalName) != 0) return nullptr;
    const bool had_client = loop.client != nullptr;
    if (!EnsureEnd(loop.client, kClientAddress)) return nullptr;
    if (!EnsureEnd(loop.server, kServerAddress)) {
        // A client end made just now would otherwise stay active with no server behind it.
        if (!had_client) {
            NET_FreeKSocket(loop.client);
            loop.client = nullptr;
        }
        return nullptr;
    }
    loop.client->driver_data = loop.server;
    loop.server->driver_data = loop.client;
    loop.connect_pending = true;
    return loop.client;
}

ksocket* Loop_PollNewConnections() {
    if (!loop.connect_pending) return nullptr;
    loop.connect_pending = false;
    if (!loop.client || !loop.server) return nullptr;
    ResetEnd(loop.server);
    ResetEnd(loop.client);
    return loop.server;
}

int Loop_GetMessage(ksocket* sock) {
    if (sock->receive_length == 0) return kNetNothing;
    const int available = sock->receive_length;
    const std::uint8_t* record = sock->receive_buffer;
    const int type = available >= kLoopRecordHeader ? record[0] : 0;
    const int length = available >= kLoopRecordHeader ? record[1] | (record[2] << 8) : 0;
    const int space = Loop_RecordSpace(length);
    if (available < kLoopRecordHeader || available > kNetReceiveBufferSize || space > available ||
        (type != kNetReliable && type != kNetUnreliable) || length > net_message.maxsize) {
        // Only a damaged queue gets here; nothing in it can be trusted.
        sock->receive_length = 0;
        return kNetLost;
    }

    SZ_Empty(net_message);
    SZ_Append(net_message, record + kLoopRecordHeader, length);
    sock->receive_length = available - space;
    if (sock->receive_length > 0)
        std::memmove(sock->receive_buffer, sock->receive_buffer + space,
                     static_cast<std::size_t>(sock->receive_length));

    // Reading a reliable message is its acknowledgement.
    if (type == kNetReliable && PeerOf(sock)) PeerOf(sock)->can_send = 1;
    return type;
}

int Loop_SendMessage(ksocket* sock, const sizebuf& data) {
    ksocket* peer = PeerOf(sock);
    if (!peer) return -1;
    if (!AppendRecord(peer, kNetReliable, data)) {
        // The peer has stopped reading; failing the send drops the connection instead of the program.
        Con_Write("Loop_SendMessage: overflow\n");
        return -1;
    }
    sock->can_send = 0;
    return 1;
}

int Loop_SendUnreliable(ksocket* sock, const sizebuf& data) {
    ksocket* peer = PeerOf(sock);
    if (!peer) return -1;
    return AppendRecord(peer, kNetUnreliable, data) ? 1 : 0;
}

bool Loop_CanSend(ksocket* sock) {
    return PeerOf(sock) && sock->can_send;
}

bool Loop_CanSendUnreliable(ksocket*) {
    return true;
}

void Loop_Disconnect(ksocket* sock) {
    if (ksocket* peer = PeerOf(sock)) peer->driver_data = nullptr;
    sock->driver_data = nullptr;
    ResetEnd(sock);
    if (sock == loop.client) loop.client = nullptr;
    if (sock == loop.server) loop.server = nullptr;
}

void Loop_Terminate() {
    loop = loop_state{};  // the two ends go with the network's connection records
}

ksocket* Loop_ClientEnd() {
    return loop.client;
}

ksocket* Loop_ServerEnd() {
    return loop.server;
}
