// The network: connection records, the driver tables, the network clock, the server search
// and the timed polls. Every conversation between a client and a server goes through a
// `ksocket` owned by a network driver: the loopback driver (client and server in one process)
// or the datagram driver (packets over a LAN driver). Everything runs on the main thread.
#pragma once

#include "core/cvar.h"

#include <cstdint>

struct sizebuf;

// The largest reliable message a driver carries whole. The server drops a client whose
// reliable message grows past it.
inline constexpr int NET_MAXMESSAGE = 64000;
// The largest unreliable message a driver must carry (the server's datagram).
inline constexpr int kNetMaxUnreliable = 8000;
// Room in a connection's receive buffer: a largest reliable and a largest unreliable message,
// each with the loopback driver's 4-byte record header.
inline constexpr int kNetReceiveBufferSize = (NET_MAXMESSAGE + 4) + (kNetMaxUnreliable + 4);
// The incoming message holds one whole message of either kind.
inline constexpr int kNetMessageSize = NET_MAXMESSAGE;

inline constexpr int kDefaultHostPort = 26000;
inline constexpr int kNetAddressSize = 16;
inline constexpr int kNetAddressTextSize = 64;
inline constexpr int kMaxServerListings = 8;
inline constexpr int kMaxNetDrivers = 2;
inline constexpr int kMaxLanDrivers = 2;

// The drivers' places in the network-driver table.
enum NetDriverIndex : int { kLoopbackDriver = 0, kDatagramDriver = 1 };

// What a driver's GetMessage (and NET_GetMessage) returns.
enum NetReceive : int { kNetLost = -1, kNetNothing = 0, kNetReliable = 1, kNetUnreliable = 2 };

// A peer's socket address as the LAN driver stores it.
struct net_address {
    std::uint8_t bytes[kNetAddressSize];
};

// One connection. The records come from the hunk at start-up and are never freed; a record is
// either in the free list (disconnected) or in the active list.
struct ksocket {
    ksocket* next;
    std::int32_t disconnected;
    double connect_time;
    double last_message_time;
    double last_send_time;   // when the last reliable fragment left
    std::int32_t can_send;   // 1: a reliable message may be started; 0: one is unacknowledged
    std::int32_t send_next;  // the next fragment of the current reliable message is due
    std::int32_t driver;     // NetDriverIndex
    std::int32_t lan_driver;
    std::int32_t socket;
    void* driver_data;  // for the loopback driver, the peer record

    std::uint32_t ack_sequence;
    std::uint32_t send_sequence;
    std::uint32_t unreliable_send_sequence;
    std::int32_t send_length;
    std::uint8_t send_buffer[NET_MAXMESSAGE];

    std::uint32_t receive_sequence;
    std::uint32_t unreliable_receive_sequence;
    std::int32_t receive_length;
    std::uint8_t receive_buffer[kNetReceiveBufferSize];

    net_address address;
    char address_text[kNetAddressTextSize];  // "UNSET ADDRESS" until the driver fills it
};

// A network driver: its operations in slot order and the control socket its Init returned.
struct netdriver {
    const char* name;
    std::int32_t initialized;
    int (*Init)();  // the control socket, or -1 when the driver is not used
    void (*Listen)(bool on);
    void (*FindHosts)(bool send_first);
    ksocket* (*Connect)(const char* host);
    ksocket* (*PollNewConnections)();
    int (*GetMessage)(ksocket* sock);                        // NetReceive, into net_message
    int (*SendMessage)(ksocket* sock, const sizebuf& data);  // -1 failed, 0 not sent, 1 sent
    int (*SendUnreliable)(ksocket* sock, const sizebuf& data);
    bool (*CanSend)(ksocket* sock);
    bool (*CanSendUnreliable)(ksocket* sock);
    void (*Disconnect)(ksocket* sock);
    void (*Terminate)();
    std::int32_t control_socket;
};

// A LAN driver's socket value for "none": none open, or none could be had.
inline constexpr int kNoSocket = -1;

// A LAN driver under the datagram driver: its operations in slot order.
struct landriver {
    const char* name;
    std::int32_t initialized;
    std::int32_t control_socket;
    int (*Init)();  // the control socket, or kNoSocket
    void (*Terminate)();
    void (*Listen)(bool on);
    int (*OpenPort)(int port);  // a socket, or kNoSocket
    int (*ClosePort)(int socket);
    int (*AttachPeer)(int socket, const net_address& address);
    int (*PeekAccept)();  // the socket with a packet waiting, or kNoSocket
    int (*ReceiveFrom)(int socket, std::uint8_t* buffer, int length, net_address& from);
    int (*SendTo)(int socket, const std::uint8_t* buffer, int length, const net_address& to);
    int (*SendBroadcast)(int socket, const std::uint8_t* buffer, int length);
    const char* (*FormatAddress)(const net_address& address);
    int (*ParseAddress)(const char* text, net_address& address);
    int (*LocalAddressOf)(int socket, net_address& address);
    int (*NameOfAddress)(const net_address& address, char* name, int name_size);
    int (*ResolveName)(const char* name, net_address& address);
    int (*CompareAddresses)(const net_address& a, const net_address& b);  // -1, 0 or 1 (port differs)
    int (*PortOf)(const net_address& address);
    int (*SetPort)(net_address& address, int port);
};

// One server found by a search.
struct server_listing {
    char name[16];
    char map[16];
    char connect_name[32];
    std::int32_t users;
    std::int32_t max_users;  // 0: the driver does not know (printed without users)
    std::int32_t driver;
    std::int32_t lan_driver;
    net_address address;
};

// A timed poll: run by NET_RunPolls once its time has come. The owner keeps the record.
struct net_poll {
    net_poll* next;
    double next_time;
    void (*procedure)(void* argument);
    void* argument;
};

// The driver tables (net_drivers.cpp). A driver plugs in by adding its row and raising the count.
extern netdriver net_drivers[kMaxNetDrivers];
extern int net_numdrivers;
extern landriver net_landrivers[kMaxLanDrivers];
extern int net_numlandrivers;

// The network's shared state, read by the drivers, the server and the menus.
struct net_state {
    // The network clock: refreshed by every entry point before it calls a driver.
    double time = 0;
    // The driver (and LAN driver) being called while the network loops over them.
    int driverlevel = 0;
    int landriverlevel = 0;
    bool listening = false;           // the drivers accept connections
    int hostport = kDefaultHostPort;  // the port listened on
    // Connections the server holds: raised when it takes one, lowered when it drops one.
    int activeconnections = 0;
    ksocket* active_sockets = nullptr;
    ksocket* free_sockets = nullptr;

    // Message counters (non-loopback connections only).
    int messages_sent = 0;
    int messages_received = 0;
    int unreliable_sent = 0;
    int unreliable_received = 0;

    // The server search: listings found, and the flags the menus set before starting a search.
    server_listing listings[kMaxServerListings] = {};
    int listing_count = 0;
    bool slist_in_progress = false;
    bool slist_silent = false;  // no printing; cleared when the search ends
    bool slist_local = true;    // the loopback driver answers too; set again when the search ends

    // The LAN drivers' own addresses, printed at start-up when they have one.
    bool tcpip_available = false;
    bool ipx_available = false;
    char tcpip_address[kNetAddressTextSize] = "";
    char ipx_address[kNetAddressTextSize] = "";
};
extern net_state net;

extern cvar_rec net_messagetimeout;
extern cvar_rec hostname;

// Where the network reaches upward; host/ fills these at start-up. An empty hook behaves as a
// host without a server: one player, one slot, no level, no clients. Whether a local server
// runs is asked through core_hooks.server_active.
struct net_hooks_t {
    // The clock in seconds; empty reads Sys_Seconds (tests set a fake one).
    double (*clock)() = nullptr;
    // Server: the number of players admitted (maxclients), setting it, and the slots allocated.
    int (*max_clients)() = nullptr;
    void (*set_max_clients)(int count) = nullptr;
    int (*client_slot_limit)() = nullptr;
    // Server: the map name of the running level.
    const char* (*level_name)() = nullptr;
    // Server: the connection of client slot `slot` (below max_clients), null when it has none,
    // and whether the slot is active.
    ksocket* (*client_connection)(int slot, bool* active) = nullptr;
    // Server: makes slot `slot` the client being served; max_clients means past the last slot.
    void (*select_client)(int slot) = nullptr;
};
extern net_hooks_t net_hooks;

// Start-up: the port switches, the connection records, the incoming message, the variables
// and commands, and every driver's Init (and Listen when listening). Fatal when "-port" is last.
void NET_Init();
// Closes every connection, terminates every driver.
void NET_Teardown();
// Runs every poll whose time has come, in order of time (once per host frame).
void NET_RunPolls();
// Schedules `poll` after `delay` seconds; a poll already waiting is moved.
void NET_SchedulePoll(net_poll& poll, double delay);
// The "slist" command: starts a server search (nothing while one runs).
void NET_ServerListCmd();
// The client's connect: "local", a listed server's name, or a host name for the drivers; an
// empty name connects to the only server a search finds. Null when nothing connects.
ksocket* NET_OpenConnection(const char* host);
// The server's next new connection, or null.
ksocket* NET_AcceptNewConnection();
// Reads one message into net_message: NetReceive. A non-loopback connection silent for more
// than net_messagetimeout seconds is closed (-1).
int NET_GetMessage(ksocket* sock);
// -1 on failure (no or closed connection, or a message longer than NET_MAXMESSAGE), else the
// driver's answer (1 sent, 0 not sent).
int NET_SendMessage(ksocket* sock, const sizebuf& data);
int NET_SendUnreliable(ksocket* sock, const sizebuf& data);
// A reliable message may be sent now.
bool NET_ReadyToSend(ksocket* sock);
// Disconnects through the driver and frees the record; nothing for a missing or closed one.
void NET_CloseConnection(ksocket* sock);
// Sends a reliable message to every active client, waiting at most `limit` seconds for the
// remote ones to acknowledge it. Returns the number of clients it did not reach.
int NET_SendToAll(const sizebuf& data, double limit);
// For the drivers: a fresh active record tagged with net.driverlevel, or null when none is
// free or the server has as many connections as players.
ksocket* NET_AllocKSocket();
// For the drivers: returns an active record to the free list (fatal when it is not active).
void NET_FreeKSocket(ksocket* sock);
// Refreshes and returns the network clock.
double NET_RefreshTime();
// The server's player count (maxclients); 1 when no server has said.
int NET_MaxClients();
// Prints the listing header, every listing and the trailer, as a search prints them.
void NET_PrintServerList();
