// The seams between the client and the layers around it: what the core, the network, the
// movement input, the host commands and the local server ask of the client, and the client's
// calls into the view, the renderer and the screen.
#include "assets/map_loader.h"
#include "assets/model.h"
#include "assets/terrain.h"
#include "client/chase.h"
#include "client/cl_demo.h"
#include "client/cl_ents.h"
#include "client/cl_main.h"
#include "client/cl_parse.h"
#include "client/cl_trace.h"
#include "client/client.h"
#include "client/input.h"
#include "client/keys.h"
#include "client/view.h"
#include "core/hooks.h"
#include "core/strings.h"
#include "host/host.h"
#include "net/net.h"
#include "net/net_datagram.h"
#include "os/window.h"
#include "platform/input_devices.h"
#include "render/r_light.h"
#include "render/r_setup.h"
#include "server/host_commands.h"
#include "server/pr_builtins.h"
#include "server/sv_clients.h"
#include "server/sv_move.h"
#include "server/sv_send.h"
#include "ui/screen.h"
#include "ui/text.h"

#include <string>

namespace {

// The most of the clipboard that a paste takes into the console line.
constexpr int kClipboardPasteSize = 1024;

bool Connected() {
    return cl_link.state == ca_connected;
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

void AddCameraPoint(const Vec3& origin, const Vec3& angles) {
    Camera_AddPoint(origin, angles);
}

void RecalcView() {
    scr.recalc = true;
}

bool LocalOutput() {
    return !SV_NeedsNetMessages();
}

int ScreenHeight() {
    return static_cast<int>(scr.height);
}

bool ClipboardText(std::string& out) {
    char text[kClipboardPasteSize];
    if (!Win_ClipboardText(text, sizeof text)) return false;
    out = text;
    return true;
}

}  // namespace

void Host_InstallClientHooks() {
    core_hooks.client_connected = Connected;
    core_hooks.demo_playback = DemoPlayback;
    core_hooks.client_message = ClientMessage;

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
    input_hooks.stop_pitch_drift = View_StopDrift;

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

    sv_send_hooks.demo_active = DemoActive;
    sv_client_hooks.drop_connection = CL_DropConnection;
    move_hooks.host_display = HostDisplay;
    pf_hooks.view_origin = ViewOrigin;
    pf_hooks.client_stat = ClientStat;
    map_loader_hooks.parse_sky_keys = Mod_ParseSkyKeys;

    cl_hooks.show_loading_plaque = SCR_ShowLoadingPlaque;
    cl_hooks.hide_loading_plaque = SCR_HideLoadingPlaque;
    cl_hooks.recalc_view = RecalcView;
    cl_hooks.center_print = SCR_SetCenterText;
    cl_hooks.new_map = R_ResetForNewMap;
    cl_hooks.translate_player_skin = R_TranslateSkin;
    cl_hooks.update_entities = CL_UpdateEntities;
    cl_hooks.add_camera_point = AddCameraPoint;
    cl_hooks.device_move = Input_Move;
    cl_hooks.damage = View_ParseDamage;
    cl_hooks.add_efrags = R_LinkEntityFrags;

    core_hooks.hide_loading_plaque = SCR_HideLoadingPlaque;
    key_hooks.console_full_screen = SCR_ConsoleFullScreen;
    key_hooks.redraw_screen = SCR_RefreshScreen;
    key_hooks.screen_height = ScreenHeight;
    key_hooks.clipboard_text = ClipboardText;
    env_hooks.client_world = CL_TraceWorldModel;
    pf_hooks.local_output = LocalOutput;
    datagram_hooks.update_screen = SCR_RefreshScreen;
}
