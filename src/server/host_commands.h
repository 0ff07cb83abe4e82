// The host's console commands: registration of every host command, and the game, connection
// and sign-on commands. The same names serve commands typed on this machine and string commands
// sent by a connected client; a handler tells them apart by Cmd_Source().
#pragma once

#include "core/cvar.h"
#include "server/server.h"

struct modelslot_t;

// What the host commands need of the client, the demo player, the screen, the menus and the
// renderer; host/ fills these as those parts start. An empty hook behaves as a program without
// that part: no client connects, nothing is drawn, no demo plays.
struct hostcmd_hooks_t {
    // Client: ends the connection (and a demo recording).
    void (*drop_connection)() = nullptr;
    // Client: connects to a host ("local" for this machine's server).
    void (*establish_connection)(const char* host) = nullptr;
    // Client: the "disconnect" command (drops the connection and ends any local server).
    void (*disconnect)() = nullptr;
    // Client: the sign-on stage goes back to 0, so the client signs on again.
    void (*reset_signon)() = nullptr;
    // Client: the text of the last "map" line, and the spawn parameter text sent at sign-on.
    void (*set_map_command)(const char* text) = nullptr;
    void (*set_spawn_parms)(const char* text) = nullptr;
    // Client: the intermission is shown; the level title of the server information; a statistic.
    bool (*intermission)() = nullptr;
    const char* (*level_title)() = nullptr;
    int (*stat)(int index) = nullptr;
    // Client: its model table (the model viewer replaces an entry).
    modelslot_t* (*model_at)(int index) = nullptr;
    void (*set_model_at)(int index, modelslot_t* model) = nullptr;
    // Demo player: ends the playback; starts the next demo of the loop.
    void (*end_demo_playback)() = nullptr;
    void (*play_next_demo)() = nullptr;
    // Screen: shows the loading plaque.
    void (*show_loading_plaque)() = nullptr;
    // Menus: opens the quit confirmation page (unless it is open); the extra-map table.
    void (*open_quit_page)() = nullptr;
    int (*extra_map_count)() = nullptr;
    const char* (*extra_map_name)(int index) = nullptr;
    // Renderer: the name of the loaded sky, or null when none is loaded.
    const char* (*sky_name)() = nullptr;
};
extern hostcmd_hooks_t hostcmd_hooks;

// Registers the 49 host commands and their four variables (host start-up, once).
void Host_RegisterCommands();

// Small shared steps of the host commands.
// The client drops its connection (nothing without a client).
void Host_DropClientConnection();
// The client's "disconnect": drops the connection and ends any local server.
void Host_DisconnectLocal();
// The loading plaque, and the client's sign-on stage back to 0.
void Host_ShowLoadingPlaque();
void Host_ResetSignon();
// The demo loop stops (the next-demo number becomes -1).
void Host_StopDemoLoop();
// A demo is being played back.
bool Host_DemoPlayback();
// A local client is connected to a server.
bool Host_ClientConnected();
