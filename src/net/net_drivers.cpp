// The driver tables. The network tries the drivers in this order; a driver plugs in by adding
// its row at its NetDriverIndex (or its LAN-driver place) and raising the count.
#include "net/lan_ports.h"
#include "net/net.h"
#include "net/net_datagram.h"
#include "net/net_ipx.h"
#include "net/net_loopback.h"
#include "net/net_udp.h"
#include "os/error.h"

// Two tables of function pointers let network code call a driver by row without knowing which one
// it is, and two helpers open and close the sockets a LAN driver keeps in its lan_ports. The rows
// are filled by position, so their entries must keep the struct's field order. Both helpers use
// kNoSocket to mark a closed port, which makes repeated calls harmless.
netdriver net_drivers[kMaxNetDrivers] = {
    {
        "Loopback",
        0,
        Loop_Init,
        Loop_Listen,
        Loop_FindHosts,
        Loop_Connect,
        Loop_PollNewConnections,
        Loop_GetMessage,
        Loop_SendMessage,
        Loop_SendUnreliable,
        Loop_CanSend,
        Loop_CanSendUnreliable,
        Loop_Disconnect,
        Loop_Terminate,
        0,
    },
    {
        "Datagram",
        0,
        Datagram_Init,
        Datagram_Listen,
        Datagram_SearchForHosts,
        Datagram_Connect,
        Datagram_CheckNewConnections,
        Datagram_GetMessage,
        Datagram_SendMessage,
        Datagram_SendUnreliableMessage,
        Datagram_CanSendMessage,
        Datagram_CanSendUnreliableMessage,
        Datagram_Close,
        Datagram_Shutdown,
        0,
    },
};
// Must equal the number of rows filled above; any row beyond them is zeroed and has null function
// pointers.
int net_numdrivers = 2;

landriver net_landrivers[kMaxLanDrivers] = {
    {
        "Winsock TCPIP",
        0,
        0,
        WINS_Init,
        WINS_Terminate,
        WINS_Listen,
        WINS_OpenPort,
        WINS_ClosePort,
        WINS_AttachPeer,
        WINS_PeekAccept,
        WINS_ReceiveFrom,
        WINS_SendTo,
        WINS_SendBroadcast,
        WINS_FormatAddress,
        WINS_ParseAddress,
        WINS_LocalAddressOf,
        WINS_NameOfAddress,
        WINS_ResolveName,
        WINS_CompareAddresses,
        WINS_PortOf,
        WINS_SetPort,
    },
    {
        "Winsock IPX",
        0,
        0,
        WIPX_Init,
        WIPX_Terminate,
        WIPX_Listen,
        WIPX_OpenPort,
        WIPX_ClosePort,
        WIPX_AttachPeer,
        WIPX_PeekAccept,
        WIPX_ReceiveFrom,
        WIPX_SendTo,
        WIPX_SendBroadcast,
        WIPX_FormatAddress,
        WIPX_ParseAddress,
        WIPX_LocalAddressOf,
        WIPX_NameOfAddress,
        WIPX_ResolveName,
        WIPX_CompareAddresses,
        WIPX_PortOf,
        WIPX_SetPort,
    },
};
int net_numlandrivers = 2;

// Asking to listen while already listening keeps the open socket, even if the port differs; to
// change ports, turn listening off first.
void Lan_Listen(lan_ports& ports, bool on, int port, int (*open_port)(int port),
                int (*close_port)(int socket), const char* failure) {
    // This path uses neither open_port nor failure, so Lan_ClosePorts can pass null for both.
    if (!on) {
        if (ports.accept != kNoSocket) {
            close_port(ports.accept);
            // Forgetting the handle stops a later call from closing it again, and lets listening
            // be turned on anew.
            ports.accept = kNoSocket;
        }
        return;
    }
    if (ports.accept != kNoSocket) return;
    ports.accept = open_port(port);
    // The text goes through "%s", so a percent sign in it is printed as it stands.
    if (ports.accept == kNoSocket) Sys_Fatal("%s", failure);
}

void Lan_ClosePorts(lan_ports& ports, int (*close_port)(int socket)) {
    Lan_Listen(ports, false, 0, nullptr, close_port, nullptr);
    // The control socket is independent of listening: Lan_Listen leaves it alone, and only this
    // full shutdown closes it.
    if (ports.control != kNoSocket) {
        close_port(ports.control);
        ports.control = kNoSocket;
    }
}
