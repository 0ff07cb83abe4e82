// The two ports that every LAN driver keeps besides its connections: the control port (a port
// the system picks, for searches and connection requests) and the accept port (the host port,
// open while the host listens). Each driver passes its own open and close entries.
#pragma once

#include "net/net.h"

struct lan_ports {
    int control = kNoSocket;
    int accept = kNoSocket;
};

// Opens the accept port on `port` (nothing when it is open already; Sys_Fatal with `failure`
// when it cannot be opened), or closes it.
void Lan_Listen(lan_ports& ports, bool on, int port, int (*open_port)(int port),
                int (*close_port)(int socket), const char* failure);
// Stops listening and closes the control port.
void Lan_ClosePorts(lan_ports& ports, int (*close_port)(int socket));
