// Start-up and shutdown of the host: every subsystem in a fixed order, and the configuration
// saved at the end.
#include "host/host.h"
#include "assets/palette.h"
#include "core/host_clock.h"
#include "server/server.h"

#include "assets/model.h"
#include "assets/notexture.h"
#include "assets/scripts_texture.h"
#include "assets/terrain.h"
#include "assets/texture_manager.h"
#include "assets/wad.h"
#include "client/chase.h"
#include "client/cl_demo.h"
#include "client/cl_main.h"
#include "client/cl_progs.h"
#include "client/cl_tent.h"
#include "client/client.h"
#include "client/keys.h"
#include "client/teamplay.h"
#include "client/view.h"
#include "core/args.h"
#include "core/cmd.h"
#include "core/console.h"
#include "core/cvar_commands.h"
#include "core/files.h"
#include "core/hooks.h"
#include "core/memory.h"
#include "core/token.h"
#include "net/net.h"
#include "os/error.h"
#include "os/terminal.h"
#include "platform/capture.h"
#include "platform/input_devices.h"
#include "platform/vid.h"
#include "render/r_liquid.h"
#include "render/r_setup.h"
#include "render/r_sky.h"
#include "render/r_textures.h"
#include "server/host_cheats.h"
#include "server/host_commands.h"
#include "server/pr_builtins.h"
#include "server/pr_builtins_fx.h"
#include "server/sv_clients.h"
#include "server/sv_main.h"
#include "server/sv_native.h"
#include "server/vm/edict.h"
#include "sound/cd_audio.h"
#include "sound/sound.h"
#include "ui/draw.h"
#include "ui/menus/menu.h"
#include "ui/quickmenu.h"
#include "ui/screen.h"
#include "ui/statusbar.h"

#include <string>

startparams host_params;
double host_lastframeclock = 0;
double host_worldclock = 0;
bool host_ready = false;
int host_hunkmark = 0;
int host_maxclients = 1;
int host_maxclientslimit = kMinClientSlots;

cvar_rec max_fps("max_fps", "800", CVAR_ARCHIVE);
cvar_rec host_framerate("host_framerate", "0");
cvar_rec host_speeds("host_speeds", "0");
cvar_rec serverprofile("serverprofile", "0");

namespace {

constexpr double kBytesPerMegabyte = 1048576.0;
constexpr int kDefaultClients = 8;
constexpr int kMaxClients = 16;
constexpr int kStartupScriptRuns = 4;  // up to three "wait"s in the start-up scripts pass at once
constexpr const char* kHostMarkName = "-HOST_HUNKLEVEL-";

bool shutdown_entered = false;

// The host's variables, in the order in which "config.cfg" and "cvarlist" know them.
cvar_rec* const host_variables[] = {
    &show_fps,
    &max_fps,
    &host_framerate,
    &host_delayer,
    &slowmo,
    &host_speeds,
    &sys_ticrate,
    &serverprofile,
    &fraglimit,
    &timelimit,
    &teamplay,
    &samelevel,
    &noexit,
    &skill,
    &mod_turbo,
    &developer,
    &debug_textures_open,
    &debug_textures_fail,
    &deathmatch,
    &coop,
    &pausable,
    &temp1,
    &temp2,
};

double RealClock() {
    return host_realclock;
}
double WorldClock() {
    return host_worldclock;
}

// The hooks through which the lower layers reach the host and the server.
void InstallHostHooks() {
    core_hooks.real_clock = RealClock;
    rscript_hooks.real_clock = RealClock;
    rscript_hooks.world_clock = WorldClock;
    Host_InstallServerHooks();
    Host_InstallClientHooks();
}

void PrintBanner() {
    Con_Write("\nBrimvale game engine\n");
    Con_Write("Host ready: %d client slots\n", host_maxclientslimit);
}

// The value of a client-count switch: the next argument, or the default when it is last.
int ClientCountAfter(int index) {
    if (index + 1 >= com_argc) return kDefaultClients;
    return Com_ParseInt(com_argv[index + 1]);
}

void WriteConfiguration() {
    std::string text;
    // Key bindings come first, then the archived and user variables.
    Key_SaveBindings(text);
    Cvar_AppendArchived(text);
    const std::string path = std::string(com_gamedir) + "/config.cfg";
    if (!Com_ReplaceFile(path.c_str(), text.data(), text.size())) Con_Write("Couldn't write config.cfg.\n");
}

}  // namespace

void Host_RegisterVariables() {
    for (cvar_rec* variable : host_variables) Cvar_RegisterVariable(variable);
}

void Host_DecideMaxClients() {
    host_maxclients = 1;
    cl_link.state = ca_disconnected;
    if (int index = Com_FindArg("-dedicated")) {
        cl_link.state = ca_dedicated;
        host_maxclients = ClientCountAfter(index);
    }
    if (int index = Com_FindArg("-listen")) {
        if (sys_dedicated) Sys_Fatal("Only one of -dedicated or -listen can be specified");
        host_maxclients = ClientCountAfter(index);
    }
    if (host_maxclients < 1) host_maxclients = kDefaultClients;
    if (host_maxclients > kMaxClients) host_maxclients = kMaxClients;
    host_maxclientslimit = host_maxclients < kMinClientSlots ? kMinClientSlots : host_maxclients;
    SV_AllocateClients(host_maxclients, host_maxclientslimit);
    Cvar_SetNumber("deathmatch", host_maxclients > 1 ? 1.0f : 0.0f);
}

void Host_Startup(const startparams& params) {
    const int minimum = com_standard_game ? kStandardMinMemory : kAddonMinMemory;
    host_params = params;
    if (Com_FindArg("-minmemory")) host_params.memsize = minimum;
    if (host_params.memsize < minimum)
        Sys_Fatal("Only %4.1f megs of memory available, can't execute game",
                  host_params.memsize / kBytesPerMegabyte);
    host_params.argc = com_argc;
    host_params.argv = com_argv;

    InstallHostHooks();
    Memory_Init(host_params.membase, host_params.memsize);
    Cbuf_Setup();
    Cmd_Setup();
    View_Startup();
    Chase_Setup();
    Com_Setup(host_params.basedir);
    Host_RegisterCommands();
    Host_RegisterVariables();
    Host_DecideMaxClients();
    host_worldclock = 1.0;

    W_LoadWadFile("gfx.wad");
    Key_Startup();
    Con_Setup();
    M_RegisterCommands();
    PR_InitVM();
    PR_RegisterServerBuiltins();
    PR_RegisterEffectBuiltins();
    NAT_RegisterBuiltin();
    Mod_Setup();
    NET_Init();
    SV_Setup();
    Script_Init();

    Con_Write("Exe: %s %s\n", __TIME__, __DATE__);
    if (host_params.memsize) Con_Write("%4.1f megabyte heap\n", host_params.memsize / kBytesPerMegabyte);
    R_MakeNoTexture();
    PrintBanner();

    if (!sys_dedicated) {
        host_palette = Com_LoadToHunk("gfx/palette.lmp");
        if (!host_palette) Sys_Fatal("Couldn't load gfx/palette.lmp");
        host_colormap = Com_LoadToHunk("gfx/colormap.lmp");
        if (!host_colormap) Sys_Fatal("Couldn't load gfx/colormap.lmp");
        VID_StartVideo(host_palette);
        // Textures go to GL from here on: the 2-D pictures load before the renderer starts.
        R_InstallTextureHooks();
        Draw_Startup();
        SCR_InitScreen();
        Cmd_AddCommand("rotate90", Host_Rotate90Cmd);
        R_Startup();
        R_LiquidStartup();
        R_SkyStartup();
        S_SoundInit(host_params.memsize);
        CDAudio_Init();
        StatusBar_Init();
        CL_ClientStartup();
        CL_TeamplayStartup();
        QuickMenu_Init();
        CL_TempEntitySetup();
        Input_Init();
    }

    Env_Init();

    Cbuf_PrependText("exec korva.rc\n");
    for (int run = 0; run < kStartupScriptRuns; ++run) Host_RunCommands();
    // The client programs see cl_fxprog as the scripts left it, and stay below the hunk mark.
    if (!sys_dedicated) CL_LoadClientProgs();

    Hunk_AllocName(0, kHostMarkName);
    host_hunkmark = Hunk_LowUsed();

    host_ready = true;
    cmd_registration_closed = true;
    Sys_ConsolePrint("========Korva Initialized=========\n");
}

void Host_FreeLevelMemory() {
    if (developer.value) Con_Write("Clearing memory\n");
    Com_DropMemoryPacks();
    Mod_FlagAllForReload();
    R_ResetLavaSparks();
    if (host_hunkmark) Hunk_FreeToLowMark(host_hunkmark);
    SV_ClearLevel();
    // The client's level lived in the memory just freed: until the next level's sign-on, its
    // world model, scores and precache lists would read what the new level writes there.
    static const client_state_t blank_level{};
    cl = blank_level;
    cl_link.signon = 0;
}

void Host_Teardown() {
    if (shutdown_entered) {
        Con_Write("recursive shutdown\n");
        return;
    }
    shutdown_entered = true;
    scr_disabled_for_loading = true;
    if (host_ready && !sys_dedicated) WriteConfiguration();
    CDAudio_Shutdown();
    NET_Teardown();
    S_CloseOutput();
    if (!sys_dedicated) {
        Capture_Shutdown();  // before the demo ends, so that a demo capture does not quit again
        Demo_Shutdown();
        Input_Shutdown();
        VID_StopVideo();
    }
}
