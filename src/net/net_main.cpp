// The network's main part: the pool of connection records, start-up and shutdown, opening,
// accepting, reading, sending and closing connections, the send to every client, and the
// "listen", "maxplayers" and "port" commands.
#include "net/net.h"

#include "core/args.h"
#include "core/cmd.h"
#include "core/console.h"
#include "core/hooks.h"
#include "core/memory.h"
#include "core/message.h"
#include "core/strings.h"
#include "core/token.h"
#include "os/clock.h"
#include "os/error.h"
#include "os/terminal.h"

#include <vector>

// Keeps a fixed pool of connection records and passes work on them to the driver each record is
// tagged with. Loops over the driver table use the shared net.driverlevel as their index, and
// NET_AllocKSocket copies it into a new record, so a driver has to allocate while it is the
// current one. Records move between a free and an active list; opening or accepting takes one out,
// and closing first tells the driver and then gives it back. NET_Init must run first, since it
// builds the pool and starts the drivers.
net_state net;

// Seconds without a message before NET_GetMessage closes a connection; the loopback is exempt.
cvar_rec net_messagetimeout("net_messagetimeout", "300");
cvar_rec hostname("hostname", "UNNAMED");

// Functions supplied from outside the network code. Each is tested before it is called, and an
// unset one has a fallback, such as one client or the system clock.
net_hooks_t net_hooks;

namespace {

constexpr int kMinPort = 1;
constexpr int kMaxPort = 65534;
constexpr const char* kUnsetAddress = "UNSET ADDRESS";
constexpr int kHostNameSize = 128;
// Seconds slept between polls in NET_OpenConnection, so that waiting for a search doesn't spin the
// processor.
constexpr double kSearchWaitStep = 0.001;

// Kept only so that configuration files keep them: no driver here talks to a serial line.
cvar_rec config_com_port("_config_com_port", "0x3f8", CVAR_ARCHIVE);
cvar_rec config_com_irq("_config_com_irq", "4", CVAR_ARCHIVE);
cvar_rec config_com_baud("_config_com_baud", "57600", CVAR_ARCHIVE);
cvar_rec config_com_modem("_config_com_modem", "1", CVAR_ARCHIVE);
cvar_rec config_modem_dialtype("_config_modem_dialtype", "T", CVAR_ARCHIVE);
cvar_rec config_modem_clear("_config_modem_clear", "ATZ", CVAR_ARCHIVE);
cvar_rec config_modem_init("_config_modem_init", "", CVAR_ARCHIVE);
cvar_rec config_modem_hangup("_config_modem_hangup", "AT H", CVAR_ARCHIVE);

cvar_rec* const net_variables[] = {
    &net_messagetimeout,    &hostname,           &config_com_port,
    &config_com_irq,        &config_com_baud,    &config_com_modem,
    &config_modem_dialtype, &config_modem_clear, &config_modem_init,
    &config_modem_hangup,
};

// The most clients there can be, which sizes the pool and caps "maxplayers"; NET_MaxClients gives
// the number currently allowed.
int ClientSlotLimit() {
    return net_hooks.client_slot_limit ? net_hooks.client_slot_limit() : 1;
}

bool ServerActive() {
    return core_hooks.server_active && core_hooks.server_active();
}

// A record is tagged while its driver is current; any other tag is a fault of the caller.
netdriver& DriverOf(const ksocket* sock) {
    // Also catches a record allocated after a full driver loop ran out, when net.driverlevel
    // equals net_numdrivers.
    if (sock->driver < 0 || sock->driver >= net_numdrivers) Sys_Fatal("bad network driver %i", sock->driver);
    return net_drivers[sock->driver];
}

// The value of the first port switch present, or the default.
int PortFromArguments() {
    int index = Com_FindArg("-port");
    if (!index) index = Com_FindArg("-udpport");
    if (!index) index = Com_FindArg("-ipxport");
    if (!index) return kDefaultHostPort;
    // The switch must have an argument after it: with com_argc 3, a "-port" at index 2 is the last
    // one and stops the program.
    if (index >= com_argc - 1) Sys_Fatal("NET_Init: you must specify a number after -port");
    return Com_ParseInt(com_argv[index + 1]);
}

void MakeRecords() {
    // Sized by the limit rather than the current maximum, so raising "maxplayers" later needs no
    // new records. A limit of 16 gives 17 records, or 16 on a dedicated server.
    int count = ClientSlotLimit();
    if (!sys_dedicated) ++count;  // the local client's end of the loopback
    ksocket* records = Hunk_AllocArray<ksocket>(count, "ksocket");
    net.active_sockets = nullptr;
    net.free_sockets = nullptr;
    // Runs backwards because each record is pushed on the front, which leaves the free list in
    // array order.
    for (int i = count - 1; i >= 0; --i) {
        records[i].next = net.free_sockets;
        records[i].disconnected = 1;
        net.free_sockets = &records[i];
    }
}

void StartDrivers() {
    for (net.driverlevel = 0; net.driverlevel < net_numdrivers; ++net.driverlevel) {
        netdriver& driver = net_drivers[net.driverlevel];
        const int control = driver.Init();
        // A driver that declines to start stays uninitialized, and the later loops pass over it.
        if (control == -1) continue;
        driver.initialized = 1;
        driver.control_socket = control;
        // Start-up listening is applied here, once the driver is marked as running; later changes
        // go through the "listen" command.
        if (net.listening) driver.Listen(true);
    }
}

void ListenCmd() {
    if (Cmd_ArgCount() < 2) {
        Con_Write("\"listen\" is \"%u\"\n", net.listening ? 1u : 0u);
        return;
    }
    net.listening = Com_ParseInt(Cmd_ArgAt(1)) != 0;
    for (net.driverlevel = 0; net.driverlevel < net_numdrivers; ++net.driverlevel) {
        if (net_drivers[net.driverlevel].initialized) net_drivers[net.driverlevel].Listen(net.listening);
    }
}

void MaxPlayersCmd() {
    if (Cmd_ArgCount() < 2) {
        Con_Write("\"maxplayers\" is \"%u\"\n", static_cast<unsigned>(NET_MaxClients()));
        return;
    }
    if (ServerActive()) {
        Con_Write("maxplayers can not be changed while a server is running.\n");
        return;
    }
    int count = Com_ParseInt(Cmd_ArgAt(1));
    // The count is held within 1..limit: 0 becomes 1, and with a limit of 16 a request for 40
    // becomes 16, which is the case that prints the new value.
    if (count < 1) count = 1;
    const int limit = ClientSlotLimit();
    if (count > limit) {
        count = limit;
        Con_Write("\"maxplayers\" set to \"%u\"\n", static_cast<unsigned>(count));
    }
    // One player needs no listening socket; several do.
    if (count == 1 && net.listening) Cbuf_AddText("listen 0\n");
    // Both changes are queued as command text, and are skipped when the listening state already
    // fits.
    if (count > 1 && !net.listening) Cbuf_AddText("listen 1\n");
    if (net_hooks.set_max_clients) net_hooks.set_max_clients(count);
    if (count == 1) {
        Cvar_Set("deathmatch", "0");
        Cvar_Set("coop", "0");
    } else {
        // With several players exactly one of the two modes ends up on: coop if it was already
        // set, otherwise deathmatch.
        Cvar_Set("deathmatch", Cvar_NumberOf("coop") != 0 ? "0" : "1");
    }
}

void PortCmd() {
    if (Cmd_ArgCount() < 2) {
        Con_Write("\"port\" is \"%u\"\n", static_cast<unsigned>(net.hostport));
        return;
    }
    const int port = Com_ParseInt(Cmd_ArgAt(1));
    if (port < kMinPort || port > kMaxPort) {
        Con_Write("Bad value, must be between 1 and 65534\n");
        return;
    }
    // Stored before the commands below are queued, so the reopened socket takes the new port.
    net.hostport = port;
    if (net.listening) {
        // Reopens the listening socket on the new port.
        Cbuf_AddText("listen 0\n");
        Cbuf_AddText("listen 1\n");
    }
}

// The listing of that name (any case), or -1.
int ListingNamed(const char* name) {
    // The second bound keeps the scan inside the array even if the count is larger than it.
    for (int i = 0; i < net.listing_count && i < kMaxServerListings; ++i) {
        if (Com_StrCompareNoCase(name, net.listings[i].name) == 0) return i;
    }
    return -1;
}

// Where a client stands in NET_SendToAll.
enum class Delivery { Done, Sending, Acknowledging, Lost };

}  // namespace

// Reads the clock and keeps the result in net.time. New records and the message timeout use that
// stored value, so the public calls refresh it before they reach a driver.
double NET_RefreshTime() {
    net.time = net_hooks.clock ? net_hooks.clock() : Sys_Seconds();
    return net.time;
}

int NET_MaxClients() {
    return net_hooks.max_clients ? net_hooks.max_clients() : 1;
}

void NET_Init() {
    net.hostport = PortFromArguments();
    // A dedicated server listens without being asked, as it has no local player.
    net.listening = Com_FindArg("-listen") != 0 || sys_dedicated;
    net.activeconnections = 0;
    MakeRecords();

    SZ_Create(net_message, kNetMessageSize);
    for (cvar_rec* variable : net_variables) Cvar_RegisterVariable(variable);
    Cmd_AddCommand("slist", NET_ServerListCmd);
    Cmd_AddCommand("listen", ListenCmd);
    Cmd_AddCommand("maxplayers", MaxPlayersCmd);
    Cmd_AddCommand("port", PortCmd);

    NET_RefreshTime();
    // Comes after the port, the listening flag and the pool are set, since a driver may be told to
    // listen as soon as it has started.
    StartDrivers();

    // The address texts are filled in by the drivers as they start, so they can be shown only now;
    // an empty one is skipped.
    if (net.ipx_address[0]) Con_DevWrite("IPX address %s\n", net.ipx_address);
    if (net.tcpip_address[0]) Con_DevWrite("TCP/IP address %s\n", net.tcpip_address);
}

void NET_Teardown() {
    NET_RefreshTime();
    // Takes the head of the list again on each pass, because freeing a record unlinks it.
    // Connections are closed before the drivers stop, while Disconnect can still use the driver.
    while (ksocket* sock = net.active_sockets) {
        DriverOf(sock).Disconnect(sock);
        NET_FreeKSocket(sock);
    }
    for (net.driverlevel = 0; net.driverlevel < net_numdrivers; ++net.driverlevel) {
        netdriver& driver = net_drivers[net.driverlevel];
        if (!driver.initialized) continue;
        driver.Terminate();
        driver.initialized = 0;
    }
}

ksocket* NET_AllocKSocket() {
    if (!net.free_sockets) return nullptr;
    // A second limit besides the pool: with room for 16 clients but "maxplayers" at 4, four active
    // connections give null although records are still free.
    if (net.activeconnections >= NET_MaxClients()) return nullptr;

    ksocket* sock = net.free_sockets;
    net.free_sockets = sock->next;
    sock->next = net.active_sockets;
    net.active_sockets = sock;

    sock->disconnected = 0;
    sock->connect_time = net.time;
    sock->last_message_time = net.time;
    Com_StrCopyTo(sock->address_text, kUnsetAddress);
    sock->address = {};
    // Ties the record to the driver being run, and later calls on it are routed by this number.
    // The driver must then fill in its own socket, address or data.
    sock->driver = net.driverlevel;
    sock->socket = 0;
    sock->driver_data = nullptr;
    sock->can_send = 1;
    sock->send_next = 0;
    sock->ack_sequence = 0;
    sock->send_sequence = 0;
    sock->unreliable_send_sequence = 0;
    sock->send_length = 0;
    sock->receive_sequence = 0;
    sock->unreliable_receive_sequence = 0;
    // A reused record keeps its old buffer bytes; setting the lengths to 0 is what empties it.
    sock->receive_length = 0;
    return sock;
}

void NET_FreeKSocket(ksocket* sock) {
    // Walks the links rather than the records, so the first one needs no special case. A record
    // that isn't on the active list, such as one freed twice, is fatal.
    ksocket** link = &net.active_sockets;
    while (*link && *link != sock) link = &(*link)->next;
    if (!*link) Sys_Fatal("NET_FreeKSocket: not active\n");
    *link = sock->next;
    sock->next = net.free_sockets;
    net.free_sockets = sock;
    // The public calls test this flag to refuse a record that has been given back. The driver
    // isn't told here, so its Disconnect has to come first.
    sock->disconnected = 1;
}

ksocket* NET_OpenConnection(const char* host_name) {
    char host[kHostNameSize] = "";
    if (host_name) Com_StrCopyTo(host, host_name);
    const bool named = host[0] != 0;
    int drivers = net_numdrivers;
    NET_RefreshTime();

    bool search = true;
    if (named) {
        if (Com_StrCompareNoCase(host, "local") == 0) {
            // Limits the loop below to index 0, so a local game doesn't reach the network drivers.
            drivers = 1;  // the loopback driver alone
            search = false;
        } else if (int listing = ListingNamed(host); listing >= 0) {
            Com_StrCopyTo(host, net.listings[listing].connect_name);
            search = false;
        }
    }

    if (search) {
        // A search for a given name runs silently; one without a name shows its progress.
        net.slist_silent = named;
        NET_ServerListCmd();
        // Blocks the caller until the search ends. NET_RunPolls is what moves it forward, so
        // leaving that call out would make this loop endless.
        while (net.slist_in_progress) {
            NET_RunPolls();
            if (net.slist_in_progress) Sys_Sleep(kSearchWaitStep);
        }
        if (!named) {
            // Without a name there must be exactly one server to choose; none or several give
            // null.
            if (net.listing_count != 1) return nullptr;
            Com_StrCopyTo(host, net.listings[0].connect_name);
            Con_Write("Connecting to...\n%s @ %s\n\n", net.listings[0].name, host);
        } else if (int listing = ListingNamed(host); listing >= 0) {
            // When still no listing matches, `host` stays as typed, so a driver can try it as an
            // address.
            Com_StrCopyTo(host, net.listings[listing].connect_name);
        }
    }

    for (net.driverlevel = 0; net.driverlevel < drivers; ++net.driverlevel) {
        netdriver& driver = net_drivers[net.driverlevel];
        if (!driver.initialized) continue;
        // The first driver to return a connection wins, in table order.
        if (ksocket* sock = driver.Connect(host)) return sock;
    }

    if (named) {
        Con_Write("\n");
        NET_PrintServerList();
    }
    return nullptr;
}

ksocket* NET_AcceptNewConnection() {
    NET_RefreshTime();
    for (net.driverlevel = 0; net.driverlevel < net_numdrivers; ++net.driverlevel) {
        netdriver& driver = net_drivers[net.driverlevel];
        if (!driver.initialized) continue;
        // The loopback is polled even when not listening, so a local player can join a game closed
        // to the network.
        if (net.driverlevel != kLoopbackDriver && !net.listening) continue;
        // Hands over one connection per call; any others wait for later calls.
        if (ksocket* sock = driver.PollNewConnections()) return sock;
    }
    return nullptr;
}

int NET_GetMessage(ksocket* sock) {
    if (!sock) return kNetLost;
    if (sock->disconnected) {
        Con_Write("NET_GetMessage: disconnected socket\n");
        return kNetLost;
    }
    NET_RefreshTime();
    const int result = DriverOf(sock).GetMessage(sock);
    // Loopback results are returned as they are, with no timeout and no counting.
    if (sock->driver == kLoopbackDriver) return result;

    // The time must be exceeded, not just reached: with the last message at 100 and a limit of
    // 300, silence closes the connection after 400. The record is then back in the pool, and the
    // caller must drop its pointer.
    if (result == kNetNothing && net.time - sock->last_message_time > net_messagetimeout.value) {
        NET_CloseConnection(sock);
        return kNetLost;
    }
    if (result == kNetReliable || result == kNetUnreliable) {
        sock->last_message_time = net.time;
        if (result == kNetReliable)
            ++net.messages_received;
        else
            ++net.unreliable_received;
    }
    return result;
}

int NET_SendMessage(ksocket* sock, const sizebuf& data) {
    if (!sock) return -1;
    if (sock->disconnected) {
        Con_Write("NET_SendMessage: disconnected socket\n");
        return -1;
    }
    // Refused before the driver sees it, so the connection stays open and ready for a shorter
    // message.
    if (data.cursize > NET_MAXMESSAGE) {
        Con_DevWrite("NET_SendMessage: %i bytes is too long\n", data.cursize);
        return -1;
    }
    NET_RefreshTime();
    const int result = DriverOf(sock).SendMessage(sock, data);
    // Counts messages the driver accepted, not ones known to have arrived.
    if (result == 1 && sock->driver != kLoopbackDriver) ++net.messages_sent;
    return result;
}

int NET_SendUnreliable(ksocket* sock, const sizebuf& data) {
    if (!sock) return -1;
    if (sock->disconnected) {
        Con_Write("NET_SendMessage: disconnected socket\n");
        return -1;
    }
    if (data.cursize > NET_MAXMESSAGE) {
        Con_DevWrite("NET_SendUnreliable: %i bytes is too long\n", data.cursize);
        return -1;
    }
    NET_RefreshTime();
    const int result = DriverOf(sock).SendUnreliable(sock, data);
    if (result == 1 && sock->driver != kLoopbackDriver) ++net.unreliable_sent;
    return result;
}

// Concerns reliable messages: the answer stays false while the driver still waits for the last one
// to be acknowledged.
bool NET_ReadyToSend(ksocket* sock) {
    if (!sock || sock->disconnected) return false;
    NET_RefreshTime();
    return DriverOf(sock).CanSend(sock);
}

void NET_CloseConnection(ksocket* sock) {
    // Closing null or an already closed record does nothing, which spares NET_FreeKSocket a record
    // it would treat as fatal.
    if (!sock || sock->disconnected) return;
    NET_RefreshTime();
    DriverOf(sock).Disconnect(sock);
    NET_FreeKSocket(sock);
}

// Sends one reliable message to each active client and waits up to `limit` seconds for the
// acknowledgements. Returns how many clients were not confirmed, so 0 means success; without the
// client_connection hook there are no slots and the result is 0.
int NET_SendToAll(const sizebuf& data, double limit) {
    const int slots = net_hooks.client_connection ? NET_MaxClients() : 0;
    std::vector<Delivery> state(static_cast<std::size_t>(slots > 0 ? slots : 0), Delivery::Done);
    std::vector<ksocket*> connection(state.size(), nullptr);

    int pending = 0;
    for (int i = 0; i < slots; ++i) {
        if (net_hooks.select_client) net_hooks.select_client(i);
        bool active = false;
        ksocket* sock = net_hooks.client_connection(i, &active);
        if (!sock || !active) continue;
        connection[i] = sock;
        // Reading is what acknowledges a loopback message, and the local client can't read while
        // this function runs, so it is sent once and not waited for.
        if (sock->driver == kLoopbackDriver) {
            NET_SendMessage(sock, data);
            continue;
        }
        state[i] = Delivery::Sending;
        ++pending;
    }

    // A lost connection never acknowledges: it counts as not reached but is not waited for.
    int lost = 0;
    const double start = NET_RefreshTime();
    // The count is rebuilt on each pass, and the loop ends when no client is left waiting.
    while (pending) {
        pending = 0;
        for (int i = 0; i < slots; ++i) {
            Delivery& delivery = state[i];
            if (delivery != Delivery::Sending && delivery != Delivery::Acknowledging) continue;
            if (net_hooks.select_client) net_hooks.select_client(i);
            ksocket* sock = connection[i];
            if (NET_ReadyToSend(sock)) {
                // Being ready again after the send means this message was acknowledged. In the
                // Sending state it just means an earlier message is out of the way and this one
                // can go.
                if (delivery == Delivery::Acknowledging) {
                    delivery = Delivery::Done;
                    continue;
                }
                delivery = NET_SendMessage(sock, data) == -1 ? Delivery::Lost : Delivery::Acknowledging;
            } else if (NET_GetMessage(sock) == kNetLost) {
                delivery = Delivery::Lost;  // takes in acknowledgements; -1 means gone
            }
            if (delivery == Delivery::Lost)
                ++lost;
            else
                ++pending;
        }
        // Tested after a full pass, so even a limit of 0 gives each client one try.
        if (NET_RefreshTime() - start > limit) break;
    }
    // The loops above leave some client selected; this passes the number one past the last slot
    // instead.
    if (net_hooks.select_client) net_hooks.select_client(slots);
    // With four clients, one lost and one still unacknowledged when time runs out, the result is
    // 2.
    return pending + lost;
}
