// Renderer start-up and the per-map reset: the renderer's console variables and commands, the
// player-skin textures, and the fog zones (small scripts that set the zone fog towards which
// the current fog blends). Other parts read these variables directly.
#pragma once

#include "core/cvar.h"
#include "render/render.h"

inline constexpr int kPlayerSkinTextures = 16;  // one per player slot
inline constexpr int kTimeRefreshViews = 128;
inline constexpr float kTimeRefreshYawStep = 2.8125f;  // 128 steps make a full turn
inline constexpr int kMatrixViews = 255;
inline constexpr double kMatrixViewSeconds = 0.04;
inline constexpr float kMatrixViewDistance = 100;
inline constexpr int kSkinMaxWidth = 512;
inline constexpr int kSkinMaxHeight = 256;
// The two colour ranges of a player's skin that the translation moves.
inline constexpr int kTopRangeStart = 16;
inline constexpr int kBottomRangeStart = 96;
inline constexpr int kColourRangeSize = 16;

// The variables that R_Startup registers, in its order (those that other folders read are in
// render.h).
extern cvar_rec r_norefresh, r_drawviewmodel, r_shadows, r_wateralpha, r_dynamic, r_drawflares, r_mirroralpha,
    r_novis, r_speeds, gl_finish, gl_far, gl_stencilshadows, gl_clear, gl_nocolors, gl_keeptjunctions,
    gl_doubleeys, gl_fogstart, gl_fogend, gl_fogsky, sbar_aux_alpha, r_wave, gl_glows, gl_envmap, gl_caustics,
    gl_nodrawrscript, gl_fbr, skybox_spin, gl_showpolys, gl_wireframe, gl_wireonly, gl_particles,
    gl_bounceparticles, r_dosky, watermap, gl_cull, gl_sun_x, gl_sun_y, gl_sun_z, gl_sun, r_ambient2,
    gl_emulatesoftwaremode, gl_smallparticles, gl_themefolder, gl_decalfolder, gl_detail, gl_fontalt,
    gl_dither, gl_detailscale, zone_foggreen, zone_fogblue, zone_fogred, zone_speed, zone_enable, zone_start,
    zone_end, softshadow, sound_eco, mod_zwater, gl_geocaustics;
// Timed commands (the rest, read by the client, are in render.h).
extern cvar_rec cronotime;

// The first of the 16 player-skin texture numbers (0 before R_Startup).
extern int r_playerskin_textures;

// Registers the renderer's variables and commands and reserves the player-skin textures.
// Called once by the host's start-up.
void R_Startup();
// Registers the four crono variables (part of R_Startup).
void R_CronoStartup();
// Prepares the renderer for the client's new map: light styles, world entity, fragments,
// dynamic-light stamps and the lightmaps.
void R_ResetForNewMap();
// Uploads the colour-translated skin of player `slot` (0..15) to its reserved texture. A skin
// whose size is not a multiple of 4 is reported (developer) and translated all the same.
void R_TranslateSkin(int slot);
// The pixels of the latest translation, rows of min(gl_max_size, 512) by min(gl_max_size, 256).
const std::uint32_t* R_TranslatedSkin();

// The zone commands.
void R_LoadZone_f();
void R_SaveZone_f();
void R_Zone_f();
void R_AutoToZone_f();
void R_TimeRefresh_f();
void R_MatrixEffect_f();

// Hooks of the start-up that other parts fill: the point-file reader and freeing the HUD
// picture slots. Hooks because the HUD lies in ui/, and the point file is read only once the
// effects have started (a dedicated server has none).
struct render_setup_hooks_t {
    void (*read_pointfile)() = nullptr;
    void (*free_hud_slots)() = nullptr;
};
extern render_setup_hooks_t render_setup_hooks;
