// The host: starts every subsystem in a fixed order, runs one frame at a time, turns errors
// back into a safe state, and saves the configuration and stops everything at the end.
#pragma once

#include "core/cvar.h"

#include <cstdint>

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
extern double host_realclock;
extern double host_lastframeclock;
extern double host_frameseconds;
extern double host_worldclock;
extern int host_framenumber;
extern bool host_ready;
extern int host_hunkmark;
extern std::uint8_t* host_palette;
extern std::uint8_t* host_colormap;
extern int host_maxclients;       // players the local server admits
extern int host_maxclientslimit;  // client slots allocated (at least 8)

extern cvar_rec show_fps, max_fps, host_framerate, host_delayer, slowmo, host_speeds, sys_ticrate,
    serverprofile, fraglimit, timelimit, teamplay, samelevel, noexit, skill, mod_turbo, deathmatch, coop,
    pausable, temp1, temp2;

void Host_Startup(const startparams& params);
void Host_RunFrame(float elapsed);
void Host_FrameBody(float elapsed);
void Host_Teardown();
void Host_DecideMaxClients();
void Host_RegisterVariables();  // the host's console variables, in their order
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
