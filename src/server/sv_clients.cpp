// The host's side of the local server's clients: printing and commands for them, dropping one,
// and ending the server.
#include "server/sv_clients.h"

#include "core/cmd.h"
#include "core/console.h"
#include "core/hooks.h"
#include "core/memory.h"
#include "core/message.h"
#include "core/strings.h"
#include "net/net.h"
#include "net/protocol.h"
#include "os/terminal.h"
#include "server/server.h"
#include "server/sv_send.h"
#include "server/vm/edict.h"
#include "server/vm/interpreter.h"
#include "server/vm/progs.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

// Allocates the client slots of svs, queues text and slot updates in each client's reliable
// message, and closes clients singly or all together. Removing a client, printing to one and
// sending it commands act on host_client, so it must be set first. Shutdown has a fixed order:
// pending messages, the disconnect notice, the removal of each client, and only then the wiping of
// the level and the slots. A message buffer may have grown onto the heap, so its storage is
// released before the record around it is zeroed.
sv_client_hooks_t sv_client_hooks;

namespace {

constexpr int kPrintBufferSize = 1024;
constexpr double kShutdownFlushSeconds = 3.0;
constexpr double kShutdownNoticeSeconds = 5.0;

// A buffer that grew past its own storage holds memory from the run-time allocator.
void ReleaseGrownStorage(sizebuf& buffer) {
    // Storage that is not on the heap is an array inside the owning record and must not be freed.
    if (buffer.owns_heap_storage) std::free(buffer.data);
    buffer.owns_heap_storage = false;
    // The buffer has no storage from here on: SZ_Attach must run before the next write.
    buffer.data = nullptr;
}

// Sends what is pending for every client, for at most a few seconds.
void FlushReliableMessages() {
    const double start = NET_RefreshTime();
    int waiting;
    // A pass that finds no client waiting ends the loop, and so does the 3 second limit, which
    // keeps one stalled connection from blocking the shutdown.
    do {
        waiting = 0;
        for (int i = 0; i < svs.maxclients; ++i) {
            svclient& client = svs.clients[i];
            if (!client.active || !client.message.cursize) continue;
            if (NET_ReadyToSend(client.netconnection)) {
                NET_SendMessage(client.netconnection, client.message);
                // Emptied once sent, so a further pass for slower clients does not send it again.
                SZ_Empty(client.message);
            } else {
                NET_GetMessage(client.netconnection);
                ++waiting;
            }
        }
    } while (waiting && NET_RefreshTime() - start <= kShutdownFlushSeconds);
}

// Blanks the slot's name, score and colours on the other clients. SV_RemoveClient calls it after
// clearing `active`, so the removed client is passed over.
void TellEveryoneSlotIsEmpty(int slot) {
    for (int i = 0; i < svs.maxclients; ++i) {
        svclient& client = svs.clients[i];
        if (!client.active) continue;
        MSG_PutByte(client.message, Svc::UpdateName);
        MSG_PutByte(client.message, slot);
        MSG_PutString(client.message, "");
        MSG_PutByte(client.message, Svc::UpdateFrags);
        MSG_PutByte(client.message, slot);
        MSG_PutShort(client.message, 0);
        MSG_PutByte(client.message, Svc::UpdateColors);
        MSG_PutByte(client.message, slot);
        MSG_PutByte(client.message, 0);
    }
}

// The disconnect function finds its player through `self`. The old value is put back so that game
// code already running with its own `self` is not disturbed.
void RunDisconnectFunction(edict* player) {
    const int saved_self = PR_GlobalInt(GlobalWord::Self);
    PR_GlobalInt(GlobalWord::Self) = EDICT_TO_PROG(player);
    PR_ExecuteProgram(PR_GlobalInt(GlobalWord::ClientDisconnect));
    PR_GlobalInt(GlobalWord::Self) = saved_self;
}

void PutPrint(svclient& client, const char* text) {
    MSG_PutByte(client.message, Svc::Print);
    MSG_PutString(client.message, text);
}

}  // namespace

// `slots` sizes the array and `maxclients` says how many are in use; maxclients must not exceed
// slots, because the loops over it index this array. Zeroed slots read as inactive.
void SV_AllocateClients(int maxclients, int slots) {
    svs.maxclients = maxclients;
    svs.maxclientslimit = slots;
    const std::size_t bytes = sizeof(svclient) * static_cast<std::size_t>(slots);
    svs.clients = static_cast<svclient*>(Hunk_AllocName(static_cast<int>(bytes), "clients"));
    std::memset(static_cast<void*>(svs.clients), 0, bytes);
}

int SV_ActiveClientCount() {
    int count = 0;
    for (int i = 0; i < svs.maxclients; ++i)
        if (svs.clients[i].active) ++count;
    return count;
}

// Leaves the three buffers without storage, so nothing may be written to them until SpawnServer
// attaches them again.
void SV_ClearLevel() {
    ReleaseGrownStorage(sv.datagram);
    ReleaseGrownStorage(sv.reliable_datagram);
    ReleaseGrownStorage(sv.signon);
    std::memset(static_cast<void*>(&sv), 0, sizeof sv);
}

void Host_ShutdownServer(bool crash) {
    if (!sv.active) return;
    // Cleared first, so a nested call returns at once. It also means that SV_RemoveClient below
    // does not run the game program's disconnect function.
    sv.active = 0;
    if (sv_client_hooks.drop_connection && core_hooks.client_connected && core_hooks.client_connected())
        sv_client_hooks.drop_connection();

    FlushReliableMessages();

    // The notice is a single byte, so four bytes of storage are plenty.
    std::uint8_t storage[4];
    sizebuf notice;
    SZ_Attach(notice, storage, sizeof storage);
    MSG_PutByte(notice, Svc::Disconnect);
    if (const int failed = NET_SendToAll(notice, kShutdownNoticeSeconds))
        Con_Write("Host_ShutdownServer: NET_SendToAll failed for %u clients\n",
                  static_cast<unsigned>(failed));

    // SV_RemoveClient takes its client from host_client, so each slot is put there in turn.
    for (int i = 0; i < svs.maxclients; ++i) {
        host_client = &svs.clients[i];
        if (host_client->active) SV_RemoveClient(crash);
    }
    host_client = nullptr;

    SV_ClearLevel();
    // Covers every allocated slot, not just the maxclients in use.
    for (int i = 0; i < svs.maxclientslimit; ++i) {
        ReleaseGrownStorage(svs.clients[i].message);
        std::memset(static_cast<void*>(&svs.clients[i]), 0, sizeof(svclient));
    }
}

void SV_RemoveClient(bool crash) {
    svclient* client = host_client;
    if (!client || !client->active) return;
    // After a crash neither a farewell message nor game code is attempted; the connection is just
    // closed and the slot cleared.
    if (!crash) {
        if (NET_ReadyToSend(client->netconnection)) {
            MSG_PutByte(client->message, Svc::Disconnect);
            NET_SendMessage(client->netconnection, client->message);
        }
        if (sv.active && client->player && client->spawned) RunDisconnectFunction(client->player);
        Sys_ConsolePrint("Client %s removed\n", client->name);
    }

    // Must come after the farewell above, which still needs the connection.
    NET_CloseConnection(client->netconnection);
    client->netconnection = nullptr;
    client->active = 0;
    client->spawned = 0;
    client->name[0] = 0;
    client->old_frags = kDroppedFrags;
    // What was queued for the departed client is never sent: start the slot's message afresh.
    ReleaseGrownStorage(client->message);
    SZ_Attach(client->message, client->msgbuf, kMaxClientMessage);
    client->message.allowoverflow = 1;
    net.activeconnections--;

    // The slot number is the client's distance from the start of the array.
    TellEveryoneSlotIsEmpty(static_cast<int>(client - svs.clients));
}

void SV_PrintToClient(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string formatted = Com_VFormat(kPrintBufferSize, format, args);
    va_end(args);
    const char* text = formatted.c_str();
    // Without network clients the text goes straight to the local console, and host_client may be
    // null.
    if (!SV_NeedsNetMessages()) {
        Con_WriteText(text);
        return;
    }
    if (host_client) PutPrint(*host_client, text);
}

void SV_PrintToAll(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string formatted = Com_VFormat(kPrintBufferSize, format, args);
    va_end(args);
    const char* text = formatted.c_str();
    if (!SV_NeedsNetMessages()) {
        Con_WriteText(text);
        return;
    }
    // Clients that are connected but have not spawned yet get nothing.
    for (int i = 0; i < svs.maxclients; ++i) {
        svclient& client = svs.clients[i];
        if (client.active && client.spawned) PutPrint(client, text);
    }
}

// No line end is added: the caller's text must bring its own newline, as in "reconnect\n", for the
// command to be complete.
void Host_SendClientCommands(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string formatted = Com_VFormat(kPrintBufferSize, format, args);
    va_end(args);
    const char* text = formatted.c_str();
    if (!SV_NeedsNetMessages()) {
        Cbuf_AddText(text);
        return;
    }
    if (!host_client) return;
    SV_PutStuffText(host_client->message, text);
}

void SV_PutStuffText(sizebuf& message, const char* text) {
    MSG_PutByte(message, Svc::StuffText);
    MSG_PutString(message, text);
}
