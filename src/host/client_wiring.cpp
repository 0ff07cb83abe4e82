// The seams between the client and the layers around it: what the core, the network, the
// movement input, the host commands and the local server ask of the client, and the client's
// calls into the view, the renderer and the screen.
#include "host/client_wiring.h"
#include "assets/alias_k2k3.h"
#include "assets/image.h"
#include "assets/map_loader.h"
#include "assets/model.h"
#include "assets/palette.h"
#include "assets/terrain.h"
#include "client/chase.h"
#include "client/cl_demo.h"
#include "client/cl_ents.h"
#include "client/cl_main.h"
#include "client/cl_parse.h"
#include "client/cl_progs.h"
#include "client/cl_tent.h"
#include "client/cl_trace.h"
#include "client/cl_world.h"
#include "client/client.h"
#include "client/input.h"
#include "client/keys.h"
#include "client/teamplay.h"
#include "client/view.h"
#include "core/console.h"
#include "core/hooks.h"
#include "core/memory.h"
#include "core/strings.h"
#include "host/host.h"
#include "net/net.h"
#include "net/net_datagram.h"
#include "os/window.h"
#include "platform/capture.h"
#include "platform/input_devices.h"
#include "platform/vid.h"
#include "render/particles/fx_ambient.h"
#include "render/particles/fx_impacts.h"
#include "render/particles/fx_pool.h"
#include "render/particles/fx_trails.h"
#include "render/particles/projectiles.h"
#include "render/r_alias.h"
#include "render/r_flares.h"
#include "render/r_frame.h"
#include "render/r_light.h"
#include "render/r_liquid.h"
#include "render/r_modelfx.h"
#include "render/r_setup.h"
#include "render/r_sky.h"
#include "render/r_surface.h"
#include "server/host_commands.h"
#include "server/pr_builtins.h"
#include "server/server.h"
#include "server/sv_clients.h"
#include "server/sv_main.h"
#include "server/sv_move.h"
#include "server/sv_native.h"
#include "server/sv_send.h"
#include "server/sv_user.h"
#include "server/vm/edict.h"
#include "sound/cd_audio.h"
#include "sound/sound.h"
#include "sound/sound_out.h"
#include "ui/crosshair.h"
#include "ui/draw.h"
#include "ui/hud_slots.h"
#include "ui/menus/menu.h"
#include "ui/menus/menu_net.h"
#include "ui/quickmenu.h"
#include "ui/screen.h"
#include "ui/text.h"

#include <string>

namespace {

// The most of the clipboard that a paste takes into the console line.
constexpr int kClipboardPasteSize = 1024;

bool Connected() {
    return cl_link.state == ca_connected;
}

sound_listener_t SoundListener() {
    return sound_listener_t{cl.viewentity, cl.worldmodel};
}

bool DemoPlayback() {
    return cl_link.demoplayback != 0;
}

sizebuf* ClientMessage() {
    return &cl_link.message;
}

int ClientStat(int index) {
    return index >= 0 && index < MAX_CL_STATS ? cl.stats[index] : 0;
}

int SignonStage() {
    return cl_link.signon;
}

int MaxClients() {
    return cl.maxclients;
}

double ServerTime() {
    return cl.mtime[0];
}

int Items() {
    return cl.items;
}

Vec3* ViewAngles() {
    return &cl.viewangles;
}

void StoreCommand(const usercmd_t& command) {
    cl.cmd = command;
}

int CountMove() {
    return ++cl.movemessages;
}

bool SendUnreliable(const sizebuf& message) {
    return NET_SendUnreliable(cl_link.netcon, message) != -1;
}

void ResetSignon() {
    cl_link.signon = 0;
}

void SetMapCommand(const char* text) {
    Com_StrCopyTo(cl_link.mapstring, text);
}

void SetSpawnParms(const char* text) {
    Com_StrCopyTo(cl_link.spawnparms, text);
}

bool InIntermission() {
    return cl.intermission != INTERMISSION_NONE;
}

const char* LevelTitle() {
    return cl.levelname;
}

modelslot_t* ModelAt(int index) {
    return index >= 0 && index < kMaxPrecache ? cl.model_precache[index] : nullptr;
}

void SetModelAt(int index, modelslot_t* model) {
    if (index >= 0 && index < kMaxPrecache) cl.model_precache[index] = model;
}

bool DemoActive() {
    return cl_link.demorecording || cl_link.demoplayback;
}

bool HostDisplay() {
    return cl_link.state != ca_dedicated;
}

bool ViewOrigin(Vec3& origin) {
    if (cl_link.state != ca_connected || cl.viewentity < 0 || cl.viewentity >= MAX_EDICTS) return false;
    origin = cl_entities[cl.viewentity].origin;
    return true;
}

void RecalcView() {
    scr.recalc = true;
}

// A sound by name at a point, loaded on first use; false when it cannot be loaded.
bool PlayNamedSoundAt(const char* name, const Vec3& origin, int entity, int channel, float volume,
                      float attenuation) {
    sfx_t* sfx = S_CacheSoundName(name);
    if (!sfx || !S_LoadSample(sfx)) return false;
    S_PlaySoundAt(entity, channel, sfx, origin, volume, attenuation);
    return true;
}

bool LocalOutput() {
    return !SV_NeedsNetMessages();
}

int ScreenHeight() {
    return static_cast<int>(scr.height);
}

// The loading screen's map shot and name plate, each falling back to its blank picture.
void LoadLoadingPicture(const char* picture, const char* fallback, bool name_plate) {
    if (!scr.initialized) return;
    int texture = GL_TextureFromImageFile(picture, false, false);
    if (!texture) texture = GL_TextureFromImageFile(fallback, false, false);
    (name_plate ? draw_textures.mapshot_name : draw_textures.mapshot) = texture;
}

// A game-logic line colour is a palette index; the line takes that entry's colour.
void PaletteLine(const Vec3& from, const Vec3& to, int colour) {
    if (!host_palette || colour < 0 || colour > 255) return;
    const std::uint8_t* rgb = host_palette + colour * 3;
    R_FxColorLine(from, to,
                  Vec3{static_cast<float>(rgb[0]), static_cast<float>(rgb[1]), static_cast<float>(rgb[2])});
}

bool ClipboardText(std::string& out) {
    char text[kClipboardPasteSize];
    if (!Win_ClipboardText(text, sizeof text)) return false;
    out = text;
    return true;
}

// The core: the client's state for commands and the console, its sounds and screen.
void WireCore() {
    core_hooks.client_connected = Connected;
    core_hooks.demo_playback = DemoPlayback;
    core_hooks.client_message = ClientMessage;
    core_hooks.local_sound = S_LocalSound;
    core_hooks.expand_macros = CL_ParseMacroString;
    core_hooks.screen_width = [] { return static_cast<int>(scr.width); };
}

// The datagram driver: the screen while it waits, the menu when a connection fails.
void WireNetwork() {
    datagram_hooks.update_screen = SCR_RefreshScreen;
    datagram_hooks.connect_failed = M_NetConnectFailed;
}

// The loaders and the terrain: sky keys and textures, the client's world, particle textures.
void WireAssets() {
    map_loader_hooks.parse_sky_keys = Mod_ParseSkyKeys;
    map_loader_hooks.build_sky_textures = R_BuildSkyTextures;
    env_hooks.client_world = CL_TraceWorldModel;
    env_hooks.marker = R_FxMarker;
    k3_texture_hooks.particle_texture = [] { return fx_textures.particle; };
    k3_texture_hooks.detail_texture = [] { return fx_assets.detail_texture; };
}

// The movement input: the client's state and connection.
void WireInput() {
    input_hooks.signon_stage = SignonStage;
    input_hooks.max_clients = MaxClients;
    input_hooks.server_time = ServerTime;
    input_hooks.items = Items;
    input_hooks.stat = ClientStat;
    input_hooks.view_angles = ViewAngles;
    input_hooks.store_command = StoreCommand;
    input_hooks.count_move = CountMove;
    input_hooks.send_unreliable = SendUnreliable;
    input_hooks.drop_connection = CL_DropConnection;
}

// The key handling: the screen, the clipboard, the menus.
void WireKeys() {
    key_hooks.console_full_screen = SCR_ConsoleFullScreen;
    key_hooks.redraw_screen = SCR_RefreshScreen;
    key_hooks.screen_height = ScreenHeight;
    key_hooks.clipboard_text = ClipboardText;
    key_hooks.toggle_main_menu = M_ToggleMenuCmd;
    key_hooks.open_main_menu = M_OpenMainPage;
    key_hooks.menu_key = M_HandleKey;
    key_hooks.quick_menu_key = QuickMenu_HandleKey;
    key_hooks.close_quick_menu = QuickMenu_CloseCmd;
}

// The client: the screen, renderer, camera, game programs and locations it drives (the hooks
// that need none of them are in Host_WireClientWithoutScreen).
void WireClientScreen() {
    cl_hooks.set_sky_box = R_ChangeSkybox;
    cl_hooks.show_loading_plaque = SCR_ShowLoadingPlaque;
    cl_hooks.hide_loading_plaque = SCR_HideLoadingPlaque;
    cl_hooks.recalc_view = RecalcView;
    cl_hooks.new_map = R_ResetForNewMap;
    cl_hooks.translate_player_skin = R_TranslateSkin;
    cl_hooks.device_move = Input_Move;
    cl_hooks.restart_sky_script = Sky_ResetScriptCycle;
    cl_hooks.clear_quick_menu = QuickMenu_ClearCmd;
    cl_hooks.reset_frame_count = [] { scr.fps_frames = 1; };
}

// The host commands: the client's connection and level, demos, the screen and menus.
void WireHostCommands() {
    hostcmd_hooks.drop_connection = CL_DropConnection;
    hostcmd_hooks.establish_connection = CL_EstablishConnection;
    hostcmd_hooks.disconnect = CL_DisconnectCmd;
    hostcmd_hooks.reset_signon = ResetSignon;
    hostcmd_hooks.set_map_command = SetMapCommand;
    hostcmd_hooks.set_spawn_parms = SetSpawnParms;
    hostcmd_hooks.intermission = InIntermission;
    hostcmd_hooks.level_title = LevelTitle;
    hostcmd_hooks.stat = ClientStat;
    hostcmd_hooks.model_at = ModelAt;
    hostcmd_hooks.set_model_at = SetModelAt;
    hostcmd_hooks.end_demo_playback = Demo_EndPlayback;
    hostcmd_hooks.play_next_demo = CL_PlayNextDemo;
    hostcmd_hooks.show_loading_plaque = SCR_ShowLoadingPlaque;
    hostcmd_hooks.sky_name = R_SkyBoxName;
    hostcmd_hooks.open_quit_page = M_OpenQuitPage;
    hostcmd_hooks.extra_map_count = [] {
        M_ScanExtraMaps();
        return M_ExtraMapCount();
    };
    hostcmd_hooks.extra_map_name = M_ExtraMapName;
}

// The local server: the client's connection, its sounds and effects on the host's own screen.
void WireServer() {
    sv_send_hooks.demo_active = DemoActive;
    sv_client_hooks.drop_connection = CL_DropConnection;
    move_hooks.host_display = HostDisplay;

    // The spike ricochet of the touch code, on the host's own speakers.
    move_hooks.sound_at = [](const char* name, const Vec3& point) {
        PlayNamedSoundAt(name, point, -1, 0, 1, 1);
    };
    move_hooks.splash = R_FxSplash;
    sv_main_hooks.clear_client_effects = [] {
        R_ProjectileClear();
        Flare_ClearAll();
    };
    sv_send_hooks.menu_maxplayers = M_NetMenuMaxPlayers;

    // Effects that the server shows on the host's own screen.
    native_hooks.particle_line = [](const Vec3& from, const Vec3& to) { R_FxParticleLine(from, to, true); };
    native_hooks.red_line = R_FxRedLine;
    sv_send_hooks.red_line = R_FxRedLine;
    sv_main_hooks.load_loading_picture = LoadLoadingPicture;
    sv_main_hooks.end_center_print = [] { scr_center.time_left = 0; };
    sv_user_hooks.keys_to_game = [] { return key_dest == KeyDest::Game; };
}

// The game program's builtins and machine: the client's view, sounds, effects and HUD.
void WireGameProgram() {
    pf_hooks.view_origin = ViewOrigin;
    pf_hooks.client_stat = ClientStat;

    // The server's own sounds in single play: the game logic's start sound and sound objects,
    // and the listener sound of the extension built-ins.
    pf_hooks.play_sound_at = [](int entnum, int channel, int index, const Vec3& origin, float volume,
                                float attenuation) {
        if (index <= 0 || index >= kMaxPrecache || !cl.sound_precache[index]) return;
        S_PlaySoundAt(entnum, channel, cl.sound_precache[index], origin, volume, attenuation);
    };
    pf_hooks.play_local_sound = [](const char* name, int channel, float volume) {
        if (sfx_t* sfx = S_CacheSoundName(name))
            S_PlaySoundAt(cl.viewentity, channel, sfx, Vec3{}, volume, 0);
    };
    pf_hooks.local_output = LocalOutput;
    vm_hooks.client_time = [] { return cl.time; };

    // A dedicated server has no screen to load pictures for.
    pf_hooks.hud_load = [](const char* file, const char* tag, int code, int x, int y) {
        if (scr.initialized) HUD_LoadFile(file, tag, code, x, y);
    };

    // Effects that the server and the game logic show on the host's own screen.
    pf_hooks.palette_effect = R_FxPaletteEffect;
    pf_hooks.color_line = PaletteLine;
    pf_hooks.centre_print = SCR_SetCenterText;
    pf_hooks.current_precache_name = CL_CurrentPrecacheName;
}

// The renderer: sky and liquid surfaces, the effects they spawn, flares, model effects, the HUD.
void WireRender() {
    surface_hooks.draw_sky_box = R_DrawSkyBox;
    surface_hooks.draw_sky_chain = R_DrawSkyChain;
    surface_hooks.sky_box_loaded = R_SkyBoxLoaded;
    surface_hooks.draw_liquid_surface = R_DrawLiquidSurface;
    surface_hooks.draw_layers = R_DrawSurfaceLayers;
    surface_hooks.draw_chrome = R_DrawEntityLayer;
    surface_hooks.draw_stage_layers = R_DrawStageLayers;
    surface_fx_hooks.raindrop = R_FxRaindrop;
    surface_fx_hooks.snowflake = R_FxSnowflake;
    surface_fx_hooks.light_mote = R_FxLightMote;
    surface_fx_hooks.colour_blobs = R_FxColorBlobs;
    surface_fx_hooks.lava_spurt = [](const Vec3& p, int n) { R_FxLavaSpurt(p, static_cast<float>(n)); };
    surface_fx_hooks.surface_mist = [](const Vec3& p, const int* c, int alpha) {
        R_FxSurfaceMist(p, static_cast<float>(c[0]), static_cast<float>(c[1]), static_cast<float>(c[2]),
                        static_cast<float>(alpha));
    };
    surface_fx_hooks.red_smoke_puff = R_FxRedSmokePuff;
    surface_fx_hooks.grey_smoke_puff = R_FxGreySmokePuff;
    surface_fx_hooks.white_smoke_puff = R_FxWhiteSmokePuff;
    surface_fx_hooks.focus_ring = R_FxFocusRing;
    surface_fx_hooks.implosion = R_FxImplosion;
    surface_fx_hooks.bubble = R_FxBubble;
    surface_fx_hooks.meteor = R_FxMeteor;
    surface_fx_hooks.cloud_puff = R_FxCloudPuff;
    surface_fx_hooks.spark_burst = R_ProjectileSparkBurst;
    surface_fx_hooks.white_flare = Flare_AddWhite;
    surface_fx_hooks.sky_script_active = [] { return sky_script.loaded; };
    surface_fx_hooks.sky_advance_script = Sky_AdvanceScriptCycle;
    surface_fx_hooks.sky_apply_colour = Sky_ApplyScriptColor;
    fx_hooks.flare_white = [](const Vec3& at, int size, int kind, int alpha) {
        Flare_AddWhite(at, size, kind, alpha);
    };
    fx_hooks.flare_coloured = [](const Vec3& at, int size, int kind, int alpha, int r, int g, int b) {
        Flare_AddColored(at, size, kind, alpha, r, g, b);
    };
    alias_hooks.model_effects = R_ModelEffects;
    surface_hooks.model_effects = R_ModelEffects;
    fx_hooks.fire_smoke = R_FxFireSmoke;
    fx_hooks.green_glow2 = R_FxGreenGlow2;
    fx_hooks.blue_spark2 = R_FxBlueSpark2;
    fx_hooks.dot_puff = R_FxDotPuff;
    fx_hooks.flame_jet = R_FxFlameJet;
    fx_hooks.missile_flame = R_FxMissileFlame;
    fx_hooks.trail_puff = R_FxTrailPuff;
    fx_hooks.bubble = R_FxBubble;
    fx_hooks.splash = R_FxSplash;
    fx_hooks.fog_puff = R_FxFogPuff;
    alias_hooks.fx_bubble = R_FxBubble;
    alias_hooks.fx_flame = R_FxFlame;
    alias_hooks.fx_brown_smoke = R_FxBrownSmoke;
    render_frame_hooks.add_picture_slot = [](clentity_t* entity) { HUD_AddEntitySlot(entity); };
    render_setup_hooks.free_hud_slots = HUD_ClearSlots;
    render_frame_hooks.between_passes = [] {
        if (s_volume.value != 0) S_MixExtra();
    };
}

// The screen: the heartbeat sound, the capture, the window messages and the frame's end.
void WireScreen() {
    screen_hooks.sound_exists = [](const char* name) { return S_CacheSoundName(name) != nullptr; };
    screen_hooks.play_sound = [](const char* name, const Vec3& origin, float volume, float attenuation) {
        sfx_t* sfx = S_FindName(name);
        sample_cache* sc = S_LoadSample(sfx);
        if (!sc) return;
        sc->loop_start = -1;  // the heartbeat is started again by the status bar, never looped
        S_PlaySoundAt(-1, 0, sfx, origin, volume, attenuation);
    };
    screen_hooks.capture_frame = Capture_VideoFrame;
    screen_hooks.finish_frame = [] {
        if (vid.started) GL_FinishFrame();
    };
    screen_hooks.pump_messages = Sys_PumpMessages;
}

// The mixer: the film capture's clock and sound, and the mouse read during a slow frame.
void WireSound() {
    sound_hooks.capture_sound_time = Capture_AdvanceSoundTime;
    sound_hooks.capturing = Capture_IsActive;
    sound_hooks.capture_block = Capture_SoundFrame;
    sound_hooks.poll_input = Input_AccumulateMouse;
}

}  // namespace

void Host_WireClientWithoutScreen() {
    cl_hooks.center_print = SCR_SetCenterText;
    cl_hooks.start_sound = S_PlaySoundAt;
    sound_hooks.listener = SoundListener;
    cl_hooks.add_efrags = R_LinkEntityFrags;
    cl_hooks.parse_temp_entity = CL_ParseTEnt;
    cl_hooks.clear_temp_entities = CL_ClearTempEntities;
    cl_hooks.hud_show = HUD_Show;
    cl_hooks.hud_hide = HUD_Hide;
    cl_hooks.hud_move = HUD_Move;
    cl_hooks.hud_change = HUD_ChangePicture;
    cl_hooks.hud_show_extended = HUD_ShowExtended;
    cl_hooks.reset_triggers = CL_ResetTriggers;
}

void Host_InstallClientHooks() {
    WireCore();
    WireNetwork();
    WireAssets();
    WireInput();
    WireKeys();
    WireClientScreen();
    Host_WireClientWithoutScreen();
    WireHostCommands();
    WireServer();
    WireGameProgram();
    WireRender();
    WireScreen();
    WireSound();
}
