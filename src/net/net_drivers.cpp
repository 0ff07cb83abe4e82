// The driver tables. The network tries the drivers in this order; a driver plugs in by adding
// its row at its NetDriverIndex (or its LAN-driver place) and raising the count.
#include "net/net.h"
#include "net/net_loopback.h"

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
};
int net_numdrivers = 1;

landriver net_landrivers[kMaxLanDrivers] = {};
int net_numlandrivers = 0;
