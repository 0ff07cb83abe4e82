// The client connection: start-up, connecting and dropping, the replies to the four sign-on
// stages, the dynamic lights, the attract loop's next demo, and the two entry points of the
// host frame (reading everything the server sent, and sending the move and the reliable
// message back).
#pragma once

#include "client/client.h"
#include "core/cvar.h"
#include "core/mathlib.h"

// The client's calls into the parts that draw its world. host/ fills them as those parts
// start; an empty hook does nothing, or answers as a program without that part would (nothing
// drawn). Hooks because the screen, the renderer, the HUD, the quick menu and the input
// devices lie above client/, and the tests listen to the sounds and the temporary entities.
struct client_hooks_t {
    // Screen: the loading plaque, the frame counter the sign-on resets, the recalculate-view
    // flag, and centre text.
    void (*show_loading_plaque)() = nullptr;
    void (*hide_loading_plaque)() = nullptr;
    void (*reset_frame_count)() = nullptr;
    void (*recalc_view)() = nullptr;
    void (*center_print)(const char* text) = nullptr;
    // Sound: plays one (the tests listen here).
    void (*start_sound)(int entity, int channel, sfx_t* sound, const Vec3& origin, float volume,
                        float attenuation) = nullptr;
    // Renderer: a new map is ready; a player's skin is rebuilt from its translation; a static
    // entity is linked into the leaves it touches; the sky box changes.
    void (*new_map)() = nullptr;
    void (*translate_player_skin)(int slot) = nullptr;
    void (*add_efrags)(clentity_t* entity) = nullptr;
    void (*set_sky_box)(const char* name) = nullptr;
    // The renderer restarts the animated sky script at each level.
    void (*restart_sky_script)() = nullptr;
    // Temporary entities: reads one message (empty: the rest of the message is skipped, as
    // nothing after it can be framed); clears their tables.
    void (*parse_temp_entity)() = nullptr;
    void (*clear_temp_entities)() = nullptr;
    // HUD slots: show (origin code, tag, picture, x, y), hide, move, change the picture, and
    // the extended slot, which answers the position it placed the slot at.
    void (*hud_show)(int origin, const char* tag, const char* picture, int x, int y) = nullptr;
    void (*hud_hide)(const char* tag) = nullptr;
    void (*hud_move)(const char* tag, int origin, int x, int y) = nullptr;
    void (*hud_change)(const char* tag, const char* picture) = nullptr;
    void (*hud_show_extended)(int origin, const char* tag, const char* picture, int x, int y, int kind,
                              int count, int step_x, int step_y, int* placed_x, int* placed_y) = nullptr;
    // Teamplay: the trigger flag of a level is cleared (the message fuzzer keeps its own).
    void (*reset_triggers)() = nullptr;
    // Quick menu: emptied (loading progress starts and ends with it).
    void (*clear_quick_menu)() = nullptr;
    // Mouse and joystick add their part to the move command.
    void (*device_move)(usercmd_t& command) = nullptr;
};
extern client_hooks_t cl_hooks;

// The client's variables (the server and the renderer own a few more that it registers too).
// The ones other folders read are declared in client/client.h.
extern cvar_rec cl_shownet, cl_nolerp, autofovmax, mod_predator, mousehud, mod_showspeed, mod_progs,
    timedemo_profile, dem_rewind, cl_parsesay, cl_loadlocs, cl_locfiles, sv_triggers, cl_triggers,
    cl_autoswitch;

// Registers the client's variables and commands (the demo player's among them) and creates the
// client message: once, after the command and variable systems start.
void CL_ClientStartup();
// Empties the per-level state and every client table for a new level (the server info).
void CL_ResetLevelState();
// "disconnect".
void CL_DisconnectCmd();
// Connects to a host ("local" for this machine's server); Host_Error "CL_Connect: connect
// failed\n" when nothing answers. Nothing on a dedicated server or during a demo.
void CL_EstablishConnection(const char* host);
// Appends the reply to the sign-on stage just reached (cl_link.signon) to the client message.
void CL_SendSignonStage();
// Shrinks every live light by its decay over the last frame (once per host frame).
void CL_FadeDlights();
// Advances the client time, reads and parses every waiting message, then updates the
// entities. Host_Error "CL_ReadFromServer: lost server connection" when the connection is lost.
int CL_ReadFromServer();
// Sends this frame's move (at Signon::Done) and the reliable client message.
void CL_WriteToServer();

// Console commands.
void CL_EntitiesCmd();
void CL_FogCmd();
void CL_ViewposCmd();
void CL_MapnameCmd();
