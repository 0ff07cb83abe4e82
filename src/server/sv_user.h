// What each client sent: no-operations, disconnects, moves and string commands; and the
// player's movement (walking, swimming, flying, water jumps) from its latest move.
#pragma once

struct usercmd_t;

// The string commands a client may run on the server (first word, without case).
bool SV_ClientMayRun(const char* line);
// Once per server frame: reads every active client, drops the broken ones, moves the spawned.
void SV_ProcessClients();
// Reads all pending messages of host_client; false means the client is to be dropped.
bool SV_ReadClientMessage();
// Reads the body of a move message into `cmd` and served_player's buttons and view angles.
void SV_ReadMoveCommand(usercmd_t& cmd);
// Applies host_client's move command to served_player.
void SV_ApplyMoveCommand();
// The ideal pitch of served_player from the slope ahead of it.
void SV_ComputeIdealPitch();
// Appends svc rexec and the formatted text (at most 1023 characters) to host_client's message.
[[gnu::format(printf, 1, 2)]] void SV_ExecOnClient(const char* format, ...);

// Narrow hooks into the client; empty hooks behave as a host whose keys go to the game.
struct sv_user_hooks_t {
    bool (*keys_to_game)() = nullptr;
};
extern sv_user_hooks_t sv_user_hooks;
