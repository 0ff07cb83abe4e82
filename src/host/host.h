// The host: starts every subsystem in a fixed order, runs one frame at a time, turns errors
// back into a safe state, and saves the configuration and stops everything at the end.
#pragma once

#include "core/cvar.h"

struct startparams {
    const char* basedir = nullptr;   // the root of all game folders
    const char* cachedir = nullptr;  // always null at start
    int argc = 0;
    const char** argv = nullptr;
    void* membase = nullptr;
    int memsize = 0;
};

inline constexpr int kStandardMinMemory = 5570560;
inline constexpr int kAddonMinMemory = 6619136;
inline constexpr int kMinClientSlots = 8;

extern startparams host_params;
extern double host_lastframeclock;  // host_realclock of the last frame that ran
extern double host_worldclock;      // the scripts' world time: 1 at start-up, then the frames' sum
extern bool host_ready;             // start-up finished (the configuration may be written)
extern int host_hunkmark;           // the low-hunk mark below which level memory starts
extern int host_maxclients;         // players the local server admits
extern int host_maxclientslimit;    // client slots allocated (at least 8)

extern cvar_rec max_fps, host_framerate, host_speeds, serverprofile;

// Checks the heap against the game's minimum ("-minmemory" asks for just that), then starts every
// subsystem in order, runs the start-up scripts and sets host_ready. Sys_Fatal on too little memory.
void Host_Startup(const startparams& params);
// One frame of `elapsed` real seconds: Host_FrameBody, timed and reported every few frames when
// serverprofile is set. The main loop calls this one.
void Host_RunFrame(float elapsed);
// The frame itself (clocks, messages, commands, network, server, client, screen, sound), or
// nothing while max_fps says it is too soon; a Host_Error or Host_EndGame inside it is caught
// and turned into the host's recovery.
void Host_FrameBody(float elapsed);
// Writes the configuration (once start-up finished, not on a dedicated server) and stops CD
// audio, the network and sound output. A second call only says "recursive shutdown".
void Host_Teardown();
// The player count from "-dedicated [n]" or "-listen [n]" (1 without either, 16 at most), the
// client slots to allocate, and deathmatch on for more than one player. Sys_Fatal on both switches.
void Host_DecideMaxClients();
void Host_RegisterVariables();  // the host's console variables, in their order
// Frees everything a level loaded: memory packs, models (flagged for reload), the hunk above
// host_hunkmark, the server's level and the client's level state.
void Host_FreeLevelMemory();
// Runs the command buffer once, turning a Host_Error or Host_EndGame inside it into the
// host's recovery (used by start-up, where no frame is running yet).
void Host_RunCommands();
// Dispatches pending window-system messages; a quit message (or signal) ends the program.
void Sys_PumpMessages();

// Points the lower layers' server hooks at the local server (start-up).
void Host_InstallServerHooks();
// Points the hooks that earlier layers declared for the client at the client (start-up).
void Host_InstallClientHooks();
// The server's part of a frame, while a level runs: new clients, their messages and moves,
// the physics (unless paused, or a single player's keys are elsewhere), and what they hear.
void Host_RunServerFrame(bool keys_to_game);

// The fatal-error path: log, the dedicated console's frame and wait, the shutdown.
// Returns the process's exit status (1).
int Host_HandleFatal(const char* message);
