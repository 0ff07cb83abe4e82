// The client connection: start-up, connect and drop, the sign-on replies, the dynamic lights
// and the two entry points of the host frame.
#include "client/cl_main.h"
#include "client/view.h"

#include "assets/model.h"
#include "client/cl_demo.h"
#include "client/cl_ents.h"
#include "client/cl_parse.h"
#include "client/cl_tent.h"
#include "client/client.h"
#include "client/input.h"
#include "core/cmd.h"
#include "core/console.h"
#include "core/error.h"
#include "core/hooks.h"
#include "core/host_clock.h"
#include "core/memory.h"
#include "core/message.h"
#include "core/strings.h"
#include "host/host.h"
#include "net/net.h"
#include "net/protocol.h"
#include "os/clock.h"
#include "render/render.h"
#include "server/server.h"
#include "sound/sound.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Host frames drive this code: CL_ReadFromServer advances cl.time and drains the waiting messages,
// CL_WriteToServer then sends what the client has to say. Outgoing text gathers in
// cl_link.message, where the sign-on replies are appended, and stays there until a send succeeds
// or a reset, a drop or demo playback empties it. cl_link holds the connection and outlives a
// level, while cl and the entity, light and fragment tables are wiped by CL_ResetLevelState. Parts
// that lie above the client are reached through cl_hooks, so each hook is tested before it is
// called.
client_hooks_t cl_hooks;

// Name and colour reach the server in the reply to Signon::Spawn.
cvar_rec cl_name("_cl_name", "player", CVAR_ARCHIVE);
cvar_rec cl_color("_cl_color", "0", CVAR_ARCHIVE);
cvar_rec cl_shownet("cl_shownet", "0");
cvar_rec cl_nolerp("cl_nolerp", "0");
cvar_rec cl_grenclassic("cl_grenclassic", "0", CVAR_ARCHIVE);
cvar_rec lookspring("lookspring", "0", CVAR_ARCHIVE);
cvar_rec lookstrafe("lookstrafe", "0", CVAR_ARCHIVE);
cvar_rec sensitivity("sensitivity", "3", CVAR_ARCHIVE);
cvar_rec in_mlook("in_mlook", "1", CVAR_ARCHIVE);
cvar_rec m_pitch("m_pitch", "0.022", CVAR_ARCHIVE);
cvar_rec m_yaw("m_yaw", "0.022", CVAR_ARCHIVE);
cvar_rec m_forward("m_forward", "1", CVAR_ARCHIVE);
cvar_rec m_side("m_side", "0.8", CVAR_ARCHIVE);
cvar_rec autofovmax("autofovmax", "50", CVAR_ARCHIVE);
cvar_rec mod_predator("mod_predator", "0");
cvar_rec mod_hdigits("mod_hdigits", "3");
cvar_rec mod_kiu("mod_kiu", "0");
cvar_rec mod_prydon("mod_prydon", "0");
cvar_rec mod_handicap("mod_handicap", "0");
cvar_rec mousehud("mousehud", "0");
cvar_rec mod_showlight("mod_showlight", "0");
cvar_rec mod_cityofangels("mod_cityofangels", "0");
cvar_rec mod_showspeed("mod_showspeed", "0");
cvar_rec centerprint_blend("centerprint_blend", "1");
cvar_rec center_newfont("center_newfont", "1");
cvar_rec r_cloudz("r_cloudz", "0");
cvar_rec r_cloudscale("r_cloudscale", "32000");
cvar_rec mod_extendedparticle("mod_extendedparticle", "1", CVAR_ARCHIVE);
cvar_rec r_autofluor("r_autofluor", "2");
cvar_rec mod_progs("mod_progs", "game.dat");
cvar_rec timedemo_profile("timedemo_profile", "normal");
cvar_rec cl_fxprog("cl_fxprog", "0", CVAR_ARCHIVE);
// Non-zero makes CL_ReadFromServer run cl.time backwards, but only during demo playback.
cvar_rec dem_rewind("dem_rewind", "0");
cvar_rec cl_parsesay("cl_parsesay", "0");
cvar_rec cl_loadlocs("cl_loadlocs", "0");
cvar_rec cl_locfiles("cl_locfiles", "0");
cvar_rec sv_triggers("sv_triggers", "0", CVAR_SERVER);
cvar_rec cl_triggers("cl_triggers", "0", CVAR_ARCHIVE);
cvar_rec cl_autoswitch("cl_autoswitch", "0");

namespace {

constexpr int kMapFolderLength = 5;  // "maps/"

// Records shared with the server or the renderer: whichever starts first registers them.
void RegisterShared(cvar_rec* variable) {
    // The first record registered under a name stays the live one, so calling this again for the
    // same name is harmless.
    if (!Cvar_Lookup(variable->name)) Cvar_RegisterVariable(variable);
}

// Only queues the command: it leaves with the next successful send in CL_WriteToServer.
void PutStringCommand(const char* text) {
    MSG_PutByte(cl_link.message, Clc::StringCmd);
    MSG_PutString(cl_link.message, text);
}

// The quick menu's loading progress lives in its variables; a host without the menu has none.
void SetMenuText(const char* name, const char* text) {
    if (Cvar_Lookup(name)) Cvar_Set(name, text);
}

void ClearQuickMenu() {
    if (cl_hooks.clear_quick_menu) cl_hooks.clear_quick_menu();
}

// An unset hook counts as no local server, so a client-only program takes the remote path
// everywhere.
bool LocalServerRunning() {
    return core_hooks.server_active && core_hooks.server_active();
}

double RealTime() {
    return core_hooks.real_clock ? core_hooks.real_clock() : Sys_Seconds();
}

void RegisterVariables() {
    Cvar_RegisterVariable(&cl_name);
    Cvar_RegisterVariable(&cl_color);
    CL_InputRegisterVariables();
    for (cvar_rec* variable :
         {&cl_shownet, &cl_nolerp, &cl_grenclassic, &lookspring, &lookstrafe, &sensitivity, &in_mlook,
          &m_pitch, &m_yaw, &m_forward, &m_side, &autofovmax, &mod_predator})
        Cvar_RegisterVariable(variable);
    RegisterShared(&r_efflies);
    Cvar_RegisterVariable(&mod_hdigits);
    Cvar_RegisterVariable(&mod_kiu);
    Cvar_RegisterVariable(&mod_prydon);
    RegisterShared(&mod_tenebrae);
    Cvar_RegisterVariable(&mod_handicap);
    RegisterShared(&mod_lsig);
    RegisterShared(&mod_showbbox);
    Cvar_RegisterVariable(&mousehud);
    RegisterShared(&mod_mousehud);
    for (cvar_rec* variable : {&mod_focus,         &mod_showlight,  &mod_cityofangels, &mod_showspeed,
                               &centerprint_blend, &center_newfont, &r_aspect,         &r_cloudplane,
                               &r_cloudz,          &r_cloudimage,   &r_cloudscale,     &mod_extendedparticle,
                               &r_autofluor,       &mod_progs,      &timedemo_profile, &cl_fxprog,
                               &dem_rewind,        &cl_parsesay,    &cl_loadlocs,      &cl_locfiles,
                               &sv_triggers,       &cl_triggers,    &cl_autoswitch})
        RegisterShared(variable);
}

}  // namespace

void CL_ClientStartup() {
    // The buffer has to exist before anything is queued, so it is created ahead of the rest of
    // start-up.
    SZ_Create(cl_link.message, kClientMessageSize);
    CL_InputSetup();
    RegisterVariables();
    Cmd_AddCommand("entities", CL_EntitiesCmd);
    Cmd_AddCommand("disconnect", CL_DisconnectCmd);
    Demo_Setup();
    Cmd_AddCommand("fog", CL_FogCmd);
    Cmd_AddCommand("viewpos", CL_ViewposCmd);
    Cmd_AddCommand("mapname", CL_MapnameCmd);
    Cmd_AddCommand("cl_messages", CL_MessagesCmd);
}

// Order matters here: cl and the tables are blanked first, and only then is the fragment free
// list, which lives in both, built again.
void CL_ResetLevelState() {
    // With a local server active this program is also running the level, so its memory is left
    // alone.
    if (!LocalServerRunning()) Host_FreeLevelMemory();

    static const client_state_t blank_state{};
    cl = blank_state;
    // The view's own damage kick and stair smoothing belong to the old level too.
    View_NewLevel();
    if (cl_hooks.reset_triggers) cl_hooks.reset_triggers();
    // Replies queued before this point are lost, so anything meant for the new level must be
    // appended after the reset.
    SZ_Empty(cl_link.message);

    std::memset(cl_entfrags, 0, sizeof cl_entfrags);
    for (clentity_t& entity : cl_entities) entity = clentity_t{};
    for (dynlight_t& light : cl_dlights) light = dynlight_t{};
    for (lightstylerec_t& style : cl_lightstyle) style = lightstylerec_t{};
    for (clentity_t& entity : cl_temp_entities) entity = clentity_t{};
    if (cl_hooks.clear_temp_entities) cl_hooks.clear_temp_entities();
    Flare_ClearAll();  // lasting flares of the old level would stay in the table
    if (cl_hooks.restart_sky_script) cl_hooks.restart_sky_script();
    S_HaltAllSounds(true);

    // Chains the whole fragment table into one free list, entry 0 to 1 to 2 and so on, with a null
    // link on the last. Run before the wipes above, the list head in cl and the links in the table
    // would both be erased.
    cl.free_efrags = &cl_entfrags[0];
    for (int i = 0; i < MAX_ENTFRAGS - 1; ++i) cl_entfrags[i].entitynext = &cl_entfrags[i + 1];
    cl_entfrags[MAX_ENTFRAGS - 1].entitynext = nullptr;

    // Runs last, so the console program sees the new level's empty state and a working free list.
    if (cl_fxprog.value) CL_CallConsoleProgram("NewMap");
}

// May be called in any state: with no demo and no connection it just stops the sounds and clears
// the playback and sign-on fields.
void CL_DropConnection() {
    S_HaltAllSounds(true);

    // Playback is tested first, so ending a demo never sends a disconnect to a server.
    if (cl_link.demoplayback) {
        Demo_EndPlayback();
    } else if (cl_link.state == ca_connected) {
        if (cl_link.demorecording) Demo_StopRecording();
        Con_DevWrite("Sending clc_disconnect\n");
        // Unsent reliable data is thrown away so that the farewell carries the disconnect byte
        // alone.
        SZ_Empty(cl_link.message);
        MSG_PutByte(cl_link.message, Clc::Disconnect);
        // Sent unreliably because the connection is closed straight after, leaving no time to wait
        // for an acknowledgement.
        NET_SendUnreliable(cl_link.netcon, cl_link.message);
        SZ_Empty(cl_link.message);
        NET_CloseConnection(cl_link.netcon);
        cl_link.netcon = nullptr;
        cl_link.state = ca_disconnected;
        // The connection is already null and the state disconnected here, so a shutdown that
        // called back into this function would find nothing left to drop.
        if (LocalServerRunning()) Host_ShutdownServer(false);
    }
    cl_link.demoplayback = 0;
    cl_link.timedemo = 0;
    cl_link.signon = 0;
}

void CL_DisconnectCmd() {
    CL_DropConnection();
    // Covers a local server still running when there was no connection to drop, or when only a
    // demo was ended.
    if (LocalServerRunning()) Host_ShutdownServer(false);
}

void CL_EstablishConnection(const char* host) {
    if (cl_link.state == ca_dedicated) return;
    if (cl_link.demoplayback) return;
    CL_DropConnection();
    cl_link.netcon = NET_OpenConnection(host);
    // The lines below count on Host_Error not returning, as they mark the link connected without
    // testing netcon again.
    if (!cl_link.netcon) Host_Error("CL_Connect: connect failed\n");
    Con_DevWrite("CL_EstablishConnection: connected to %s\n", host);
    // -1 switches the demo loop off, so CL_PlayNextDemo does nothing once a real connection is
    // made.
    host_demoloop.next = -1;
    cl_link.state = ca_connected;
    cl_link.signon = 0;
}

// Works from cl_link.signon alone, so the stage must be set before the call. A value outside the
// four stages queues nothing.
void CL_SendSignonStage() {
    if (cl_hooks.reset_frame_count) cl_hooks.reset_frame_count();
    char text[kMaxMessageString];
    switch (cl_link.signon) {
        case Signon::Prespawn:
            PutStringCommand("prespawn");
            ClearQuickMenu();
            SetMenuText("menu_0", "Loading level..");
            SetMenuText("menu_1", "pre-spawn");
            SetMenuText("menu_mode", "1");
            break;
        case Signon::Spawn: {
            // Read by name: the host may hold these settings in records of its own.
            std::snprintf(text, sizeof text, "name \"%s\"\n", cl_name.string);
            PutStringCommand(text);
            // One number packs two colours, the first in the bits above the low four and the
            // second in the low four: 77 is sent as "color 4 13".
            const int colour = static_cast<int>(cl_color.value);
            std::snprintf(text, sizeof text, "color %i %i\n", colour >> 4, colour & 15);
            PutStringCommand(text);
            std::snprintf(text, sizeof text, "spawn %s", cl_link.spawnparms);
            PutStringCommand(text);
            SetMenuText("menu_2", "Name setup & spawnparms");
            break;
        }
        case Signon::Begin:
            PutStringCommand("begin");
            SetMenuText("menu_3", "begin");
            Cache_Report();
            break;
        // The last stage has no reply. It takes down the loading display, and from now on
        // CL_WriteToServer sends moves.
        case Signon::Done:
            ClearQuickMenu();
            SetMenuText("menu_mode", "0");
            if (cl_hooks.hide_loading_plaque) cl_hooks.hide_loading_plaque();
            break;
        default:
            break;
    }
}

// The stored index names the demo to play now and is stepped afterwards; wrapping is left to the
// next call. With two names listed it plays 0, then 1, then finds slot 2 empty and starts again at
// 0.
void CL_PlayNextDemo() {
    int& next = host_demoloop.next;
    if (next == -1) return;
    if (cl_hooks.show_loading_plaque) cl_hooks.show_loading_plaque();
    if (next < 0 || next >= kMaxDemos || !host_demoloop.names[next][0]) {
        next = 0;
        if (!host_demoloop.names[0][0]) {
            Con_Write("No demos listed with startdemos\n");
            // With an empty list the loop turns itself off, so the message is not printed again on
            // later calls.
            next = -1;
            return;
        }
    }
    char line[kDemoNameSize + 16];
    // The precision caps the name at kDemoNameSize - 1 characters; the 16 spare bytes hold
    // "playdemo ", the newline and the terminator.
    std::snprintf(line, sizeof line, "playdemo %.*s\n", kDemoNameSize - 1, host_demoloop.names[next]);
    // Goes in front of the buffered commands, so the demo starts before whatever was already
    // waiting.
    Cbuf_PrependText(line);
    ++next;
}

// Picks a slot in three steps: the light already owned by this key, then a dark or expired one,
// then slot 0. The slot comes back reset except for its key, so the caller must set radius and
// die. The pointer leads into the shared table and should not be kept, since a later call may hand
// the same slot out again.
dynlight_t* CL_NewDlight(int key) {
    dynlight_t* chosen = nullptr;
    // Key 0 means no owner, so such lights never replace each other by key.
    if (key) {
        for (dynlight_t& light : cl_dlights)
            if (light.key == key) {
                chosen = &light;
                break;
            }
    }
    if (!chosen) {
        for (dynlight_t& light : cl_dlights)
            if (light.radius == 0 || light.die < cl.time) {
                chosen = &light;
                break;
            }
    }
    // With every slot live, slot 0 is sacrificed, so the result is never null.
    if (!chosen) chosen = &cl_dlights[0];
    *chosen = dynlight_t{};
    chosen->key = key;
    return chosen;
}

void CL_StartSound(int entity, int channel, sfx_t* sound, const Vec3& origin, float volume,
                   float attenuation) {
    if (cl_hooks.start_sound) cl_hooks.start_sound(entity, channel, sound, origin, volume, attenuation);
}

void CL_FadeDlights() {
    // This is the step made by CL_ReadFromServer, together with any correction CL_UpdateEntities
    // made to cl.time, so it is negative when the clock runs backwards. For example, 0.05 seconds
    // at a decay of 300 takes 15 off the radius.
    const float elapsed = static_cast<float>(cl.time - cl.oldtime);
    for (dynlight_t& light : cl_dlights) {
        if (light.radius == 0 || light.die < cl.time) continue;
        light.radius -= elapsed * light.decay;
        // Exactly 0 is what marks a slot as free in CL_NewDlight; a negative radius would miss
        // that test.
        if (light.radius < 0) light.radius = 0;
    }
}

int CL_ReadFromServer() {
    // Kept before the clock moves, since CL_FadeDlights measures the frame as cl.time -
    // cl.oldtime.
    cl.oldtime = cl.time;
    if (dem_rewind.value && cl_link.demoplayback)
        cl.time -= host_frameseconds;
    else
        cl.time += host_frameseconds;

    // Tries at least one message whatever the state, then goes on until none is waiting or parsing
    // a message has ended the connection.
    do {
        const int result = CL_GetMessage();
        if (result == kDemoLost) Host_Error("CL_ReadFromServer: lost server connection");
        if (result == kDemoNothing) break;
        // Stamped from the real clock, because cl.time follows the host frames and can run
        // backwards in a demo.
        cl.last_received_message = static_cast<float>(RealTime());
        CL_ParseServerMessage();
    } while (cl_link.state == ca_connected);

    // Runs after the last message so that entities are placed from the newest server frames. The
    // temporary entities follow, because this call rebuilds the visible list and would discard
    // anything added earlier.
    CL_UpdateEntities();
    CL_UpdateTempEntities();
    return 0;
}

void CL_WriteToServer() {
    if (cl_link.state != ca_connected) return;

    // Before sign-on is complete only the queued replies go out, without a move.
    if (cl_link.signon == Signon::Done) {
        usercmd_t command;
        // The base move comes first because the devices add to it, and both can turn the view that
        // is copied in below.
        CL_BuildBaseMove(command);
        if (cl_hooks.device_move) cl_hooks.device_move(command);
        // The move carries the view as it stands after the keys and the mouse have turned it.
        command.viewangles = cl.viewangles;
        CL_SendMove(command);
    }

    if (cl_link.demoplayback) {
        // A demo has no server to receive the replies, so they are dropped rather than left to
        // pile up in the buffer.
        SZ_Empty(cl_link.message);
        return;
    }
    if (!cl_link.message.cursize) return;
    // A busy connection is not an error: the message is kept and tried again on the next call,
    // with later commands appended to it.
    if (!NET_ReadyToSend(cl_link.netcon)) {
        Con_DevWrite("CL_WriteToServer: can't send\n");
        return;
    }
    if (NET_SendMessage(cl_link.netcon, cl_link.message) == -1)
        Host_Error("CL_WriteToServer: lost server connection");
    // Emptied only after a successful send, so no reliable command is lost on the early returns
    // above that keep it.
    SZ_Empty(cl_link.message);
}

void CL_EntitiesCmd() {
    // Bounded by the table size as well as the count, so a large num_entities cannot read past
    // cl_entities.
    for (int i = 0; i < cl.num_entities && i < MAX_EDICTS; ++i) {
        const clentity_t& entity = cl_entities[i];
        Con_Write("%3i:", i);
        if (!entity.model) {
            Con_Write("EMPTY\n");
            continue;
        }
        Con_Write("%s:%2i  (%5.1f,%5.1f,%5.1f) [%5.1f %5.1f %5.1f]\n", entity.model->name, entity.frame,
                  static_cast<double>(entity.origin.x), static_cast<double>(entity.origin.y),
                  static_cast<double>(entity.origin.z), static_cast<double>(entity.angles.x),
                  static_cast<double>(entity.angles.y), static_cast<double>(entity.angles.z));
    }
}

void CL_FogCmd() {
    // The count includes the command name itself, so below 2 means no colour was given and the
    // current one is printed.
    if (Cmd_ArgCount() < 2) {
        Con_Write("\"fog\" is \"%f %f %f\"\n", static_cast<double>(Cvar_NumberOf("gl_fogred")),
                  static_cast<double>(Cvar_NumberOf("gl_foggreen")),
                  static_cast<double>(Cvar_NumberOf("gl_fogblue")));
        return;
    }
    // Only the numbers change: the texts keep what the configuration saves.
    if (cvar_rec* enable = Cvar_Lookup("gl_fogenable")) enable->value = 1;
    const char* colours[3] = {"gl_fogred", "gl_foggreen", "gl_fogblue"};
    // A colour variable that is not registered is skipped, so the command also works without the
    // part that owns them.
    for (int i = 0; i < 3; ++i)
        if (cvar_rec* colour = Cvar_Lookup(colours[i]))
            colour->value = static_cast<float>(std::atof(Cmd_ArgAt(i + 1)));
}

void CL_ViewposCmd() {
    // An out-of-range view entity falls back to entity 0 instead of indexing outside the table.
    const int view = cl.viewentity >= 0 && cl.viewentity < MAX_EDICTS ? cl.viewentity : 0;
    const Vec3& origin = cl_entities[view].origin;
    // Casting to int cuts toward zero, so 12.7 prints as 12 and -12.7 as -12.
    Con_Write("Viewpos: (%i %i %i) %i %i %i\n", static_cast<int>(origin.x), static_cast<int>(origin.y),
              static_cast<int>(origin.z), static_cast<int>(cl.viewangles.x),
              static_cast<int>(cl.viewangles.y), static_cast<int>(cl.viewangles.z));
}

void CL_MapnameCmd() {
    char name[kModelNameSize] = {};
    if (cl.worldmodel) {
        const char* full = cl.worldmodel->name;
        // Skips the folder by length without comparing it: "maps/e1m1.bsp" leaves "e1m1.bsp", and
        // the extension is cut next. A name of five characters or fewer gives an empty tail rather
        // than a pointer past its end.
        const char* tail = Com_StrLen(full) > kMapFolderLength ? full + kMapFolderLength : "";
        Com_CutExtension(tail, name, sizeof name);
    }
    // With no world loaded the zeroed buffer prints as an empty name.
    Con_Write("\"mapname\" is \"%s\"\n", name);
}
