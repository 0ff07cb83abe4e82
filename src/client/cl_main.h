// The client connection: start-up, connecting and dropping, the replies to the four sign-on
// stages, the dynamic lights, the attract loop's next demo, and the two entry points of the
// host frame (reading everything the server sent, and sending the move and the reliable
// message back).
#pragma once

#include "client/client.h"
#include "core/cvar.h"
#include "core/mathlib.h"

// The client's calls into the parts that draw, play and script its world. host/ fills them as
// those parts start; an empty hook does nothing, or answers as a program without that part
// would (no demo, no sound, no HUD program, nothing drawn).
struct client_hooks_t {
    // Screen: the loading plaque, the frame counter the sign-on resets, the recalculate-view
    // flag, and centre text.
    void (*show_loading_plaque)() = nullptr;
    void (*hide_loading_plaque)() = nullptr;
    void (*reset_frame_count)() = nullptr;
    void (*recalc_view)() = nullptr;
    void (*center_print)(const char* text) = nullptr;
    // Sound: stop everything; the sound of a precache name; play one; stop one; a looping
    // static sound; open and close a batch of precaches.
    void (*stop_all_sounds)() = nullptr;
    sfx_t* (*precache_sound)(const char* name) = nullptr;
    void (*keep_sound)(const char* name) = nullptr;
    void (*start_sound)(int entity, int channel, sfx_t* sound, const Vec3& origin, float volume,
                        float attenuation) = nullptr;
    void (*stop_sound)(int entity, int channel) = nullptr;
    void (*static_sound)(sfx_t* sound, const Vec3& origin, float volume, float attenuation) = nullptr;
    void (*begin_precaching)() = nullptr;
    void (*end_precaching)() = nullptr;
    // CD audio: plays a track, always looping.
    void (*play_cd_track)(int track) = nullptr;
    // Renderer: a new map is ready; a player's skin is rebuilt from its translation; a static
    // entity is linked into the leaves it touches; the sky box changes.
    void (*new_map)() = nullptr;
    void (*translate_player_skin)(int slot) = nullptr;
    void (*add_efrags)(clentity_t* entity) = nullptr;
    void (*set_sky_box)(const char* name) = nullptr;
    // The renderer restarts the animated sky script at each level.
    void (*restart_sky_script)() = nullptr;
    // Entities: interpolates and relinks the entities with their effects; the temporary
    // entities and beams likewise; reads one temporary-entity message (empty: the rest of
    // the message is skipped, as nothing after it can be framed); clears their tables.
    void (*update_entities)() = nullptr;
    void (*update_temp_entities)() = nullptr;
    void (*parse_temp_entity)() = nullptr;
    void (*clear_temp_entities)() = nullptr;
    // View: the damage kick and colour shift (armour, blood, source).
    void (*damage)(int armour, int blood, const Vec3& from) = nullptr;
    // View: a camera point of a static entity.
    void (*add_camera_point)(const Vec3& origin, const Vec3& angles) = nullptr;
    // HUD slots: show (origin code, tag, picture, x, y), hide, move, change the picture, and
    // the extended slot, which answers the position it placed the slot at.
    void (*hud_show)(int origin, const char* tag, const char* picture, int x, int y) = nullptr;
    void (*hud_hide)(const char* tag) = nullptr;
    void (*hud_move)(const char* tag, int origin, int x, int y) = nullptr;
    void (*hud_change)(const char* tag, const char* picture) = nullptr;
    void (*hud_show_extended)(int origin, const char* tag, const char* picture, int x, int y, int kind,
                              int count, int step_x, int step_y, int* placed_x, int* placed_y) = nullptr;
    // Client programs: a function of the HUD program by name (0 none); calls one with a float;
    // runs a function of the console program by name when it exists.
    int (*hud_function)(const char* name) = nullptr;
    void (*call_hud_function)(int function, float argument) = nullptr;
    void (*console_program_call)(const char* name) = nullptr;
    // Teamplay: a printed line goes to the message triggers; a named trigger fires; the health
    // triggers; the location file of a map is loaded; the trigger flag of a level is cleared.
    void (*message_trigger)(const char* text) = nullptr;
    void (*named_trigger)(const char* name) = nullptr;
    void (*health_trigger)(int health) = nullptr;
    void (*reset_locations)() = nullptr;
    void (*load_locations)(const char* path) = nullptr;
    void (*reset_triggers)() = nullptr;
    // Quick menu: emptied (loading progress starts and ends with it).
    void (*clear_quick_menu)() = nullptr;
    // Mouse and joystick add their part to the move command.
    void (*device_move)(usercmd_t& command) = nullptr;
    // Memory: the cache report of a finished load.
    void (*report_cache)() = nullptr;
};
extern client_hooks_t cl_hooks;

// The client's variables (the server and the renderer own a few more that it registers too).
extern cvar_rec cl_name, cl_color, cl_shownet, cl_nolerp, cl_grenclassic, lookspring, lookstrafe, sensitivity,
    in_mlook, m_pitch, m_yaw, m_forward, m_side, autofovmax, mod_predator, mod_hdigits, mod_kiu, mod_prydon,
    mod_handicap, mousehud, mod_showlight, mod_cityofangels, mod_showspeed, centerprint_blend, center_newfont,
    r_cloudz, r_cloudimage, r_cloudscale, mod_extendedparticle, r_autofluor, mod_progs, timedemo_profile,
    cl_fxprog, dem_rewind, cl_parsesay, cl_loadlocs, cl_locfiles, sv_triggers, cl_triggers, cl_autoswitch;

// Registers the client's variables and commands (the demo player's among them) and creates the
// client message: once, after the command and variable systems start.
void CL_ClientStartup();
// Empties the per-level state and every client table for a new level (the server info).
void CL_ResetLevelState();
// Ends a demo playback or the connection (telling the server), and a running local server.
void CL_DropConnection();
// "disconnect".
void CL_DisconnectCmd();
// Connects to a host ("local" for this machine's server); Host_Error "CL_Connect: connect
// failed\n" when nothing answers. Nothing on a dedicated server or during a demo.
void CL_EstablishConnection(const char* host);
// Appends the reply to the sign-on stage just reached (cl_link.signon) to the client message.
void CL_SendSignonStage();
// The attract loop's next demo: queued as "playdemo" in front of the command buffer.
void CL_PlayNextDemo();
// A light for `key`: the one with that key (non-zero keys), else the first dead one, else
// light 0; zeroed, keyed, white.
dynlight_t* CL_NewDlight(int key);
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
