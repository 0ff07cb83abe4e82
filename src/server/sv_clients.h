// The host's side of the local server's clients: printing and sending commands to them,
// dropping one, and ending the server.
#pragma once

#include "server/server.h"

struct sizebuf;

// Allocates the client array of svs (at least 8 slots) on the hunk ("clients").
void SV_AllocateClients(int maxclients, int slots);
// Drops host_client. Without `crash` it is told and the game logic's disconnect runs.
void SV_RemoveClient(bool crash);
// Text for host_client (a message, or the local console when no network output is needed).
[[gnu::format(printf, 1, 2)]] void SV_PrintToClient(const char* format, ...);
// Text for every spawned client.
[[gnu::format(printf, 1, 2)]] void SV_PrintToAll(const char* format, ...);
// Writes a command-text message (the client appends the text to its command buffer).
void SV_PutStuffText(sizebuf& message, const char* text);
// Command text for host_client to run (or the local command buffer).
[[gnu::format(printf, 1, 2)]] void Host_SendClientCommands(const char* format, ...);
// The number of active clients.
int SV_ActiveClientCount();
// Empties the level record (storage a buffer grew into is given back first).
void SV_ClearLevel();

// Narrow hooks into the client; empty hooks do nothing.
struct sv_client_hooks_t {
    // Client: drops the local client's connection.
    void (*drop_connection)() = nullptr;
};
extern sv_client_hooks_t sv_client_hooks;
