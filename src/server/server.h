// The server as the rest of the program sees it, and the server's shared records: `svs` lives
// as long as the program and holds the client slots; `sv` is wiped and rebuilt each time a map
// starts; `host_client` is the client being served.
// This is the one server header that the client, the renderer, the screen and the platform
// layer include. Every server file includes it for the shared state; entry points used only
// inside the server live in each part's own header (sv_main.h, sv_send.h, world.h ...).
#pragma once

#include "core/cvar.h"
#include "core/host_clock.h"
#include "core/mathlib.h"
#include "core/message.h"
#include "net/protocol.h"
// The VM as others see it: the client runs its own programs (fx.dat, clhud.dat, conproc.dat) on
// the same machine, so it needs the progset record, the calls, string values and the builtins.
#include "server/vm/builtins.h"

#include <cstdint>

struct edict;
struct ksocket;
struct modelslot_t;

// ---- The level and its clients ----

inline constexpr int kMaxModels = 256;
inline constexpr int kMaxSounds = 256;
inline constexpr int kMaxLightStyleSlots = 255;
inline constexpr int kNumSpawnParms = 16;
inline constexpr int kNumPingTimes = 16;
inline constexpr int kMaxDatagram = 8000;
inline constexpr int kMaxSignonBuffer = 32768;
inline constexpr int kMaxClientMessage = 64000;
inline constexpr int kClientNameSize = 32;
inline constexpr int kLevelNameSize = 64;
inline constexpr int kDroppedFrags = -999999;

// The last move command of a client.
struct usercmd_t {
    Vec3 viewangles;
    float forwardmove = 0;
    float sidemove = 0;
    float upmove = 0;
};

struct svclient {
    std::int32_t active;
    std::int32_t spawned;
    std::int32_t dropasap;
    bool sendsignon;
    double last_message;
    ksocket* netconnection;
    usercmd_t cmd;
    sizebuf message;  // allowoverflow, over msgbuf
    std::uint8_t msgbuf[kMaxClientMessage];
    edict* player;  // entity number slot + 1
    char name[kClientNameSize];
    std::int32_t colors;
    float ping_times[kNumPingTimes];
    std::int32_t num_pings;
    float spawn_parms[kNumSpawnParms];
    std::int32_t old_frags;
    std::int32_t protocol;
};

struct svstatic {
    std::int32_t maxclients;
    std::int32_t maxclientslimit;
    svclient* clients;
    std::int32_t serverflags;
    std::int32_t changelevel_issued;
};

enum class ServerState : std::int32_t { Loading = 0, Active = 1 };

struct svlevel {
    std::int32_t active;
    std::int32_t paused;
    std::int32_t loadgame;
    double time;
    std::int32_t lastcheck;
    double lastchecktime;
    char name[kLevelNameSize];
    char modelname[kLevelNameSize];
    modelslot_t* worldmodel;
    const char* model_precache[kMaxModels];
    modelslot_t* models[kMaxModels];
    const char* sound_precache[kMaxSounds];
    const char* lightstyles[kMaxLightStyleSlots];
    std::int32_t num_edicts;
    std::int32_t max_edicts;
    edict* edicts;
    ServerState state;
    sizebuf datagram;
    std::uint8_t datagram_buf[kMaxDatagram];
    sizebuf reliable_datagram;
    std::uint8_t reliable_datagram_buf[kMaxDatagram];
    sizebuf signon;
    std::uint8_t signon_buf[kMaxSignonBuffer];
};

extern svstatic svs;
extern svlevel sv;
extern svclient* host_client;  // the client being served; null when none
extern edict* served_player;   // host_client's entity while its messages are read
extern std::int32_t sv_pointer_x, sv_pointer_y;
extern std::int32_t sv_autohell_count;
extern char local_model_names[kMaxModels][5];

// The length of this host frame, as the physics and the moves step by it.
inline float SV_FrameTime() {
    return static_cast<float>(host_frameseconds);
}
// The world entity (number 0).
edict* SV_World();

// ---- What the client asks of a local level ----

// A line from `start` to `end` through the running level's world and entities, passing over
// entity number `pass` (the line starts inside its box; the world or a number past the edicts in
// use passes over none). Sets *stop where the line stops; returns the entity hit (the world too),
// or null when none.
const edict* SV_TraceLine(const Vec3& start, const Vec3& end, int pass, Vec3* stop);
// The class name of an entity (a bad string value is a program error).
const char* SV_EntityClassName(const edict* entity);

// ---- Variables ----

// The game's rules, which the host registers among its own variables (in the configuration's
// order) and the game program, the menus and the status bar read: scores and time that end a
// level, the mode (deathmatch, coop, teamplay), the difficulty, and two spare values for maps.
extern cvar_rec fraglimit, timelimit, teamplay, samelevel, noexit, skill, mod_turbo, deathmatch, coop,
    pausable, temp1, temp2;

// Server variables that the renderer and the effects read.
extern cvar_rec sv_gravity, sv_skyvalue, sv_skydim, sv_skyspeedscale, r_autolava, r_autohell, r_autotele,
    r_autosnow, r_autorain, r_autometeor, r_autofogwater, r_autofogfog, r_autowindx, r_autowindy, r_autowindz,
    r_autobubbleglobal, r_autolightday, r_autozing, r_autofoot, r_beamadjust, r_autograss, r_grassdensity,
    r_grasspeed;
// Entity display switches of the server's messages; the client reads and registers them too.
extern cvar_rec mod_showbbox, r_efflies, mod_mousehud;

// ---- Host commands ----

// Ends the local server: flushes pending reliable messages (at most 3 s), tells every client, drops them all
// and clears the level and the client array.
void Host_ShutdownServer(bool crash);

inline constexpr int kMaxDemos = 8;
inline constexpr int kDemoNameSize = 16;

// The demo loop: the names queued by "startdemos" and the next one to play (-1: the loop is off).
// The client's demo player reads it.
struct demo_loop_t {
    char names[kMaxDemos][kDemoNameSize];
    int next = 0;
};
extern demo_loop_t host_demoloop;

// "demopause": while set, demo playback and recording stand still.
extern cvar_rec demopause;
// "quit": on the console or a dedicated host the program ends; elsewhere the quit page opens.
void Host_QuitCmd();

// Set while the noclip cheat is on: the view drift and the mouse leave the pitch alone.
extern bool noclip_anglehack;

// ---- The view roll ----

// The roll of the view that sideways motion gives; the server's client think uses it for the
// player's model and the client's view for the camera.
// "cl_rollspeed" (side speed for the full roll) and "cl_rollangle" (the full roll in degrees);
// registered by the client's view start-up, or by View_RegisterRollVariables.
extern cvar_rec cl_rollspeed, cl_rollangle;
// Registers the two variables (for hosts without the client's view).
void View_RegisterRollVariables();
// The roll in degrees: cl_rollangle scaled by the side speed up to cl_rollspeed, with the side's sign.
float View_RollAngle(const Vec3& angles, const Vec3& velocity);

// ---- The program as the video start-up reports it ----

// The names that the extension check answers, separated by blanks (the video start-up prints it).
const char* PR_ExtensionList();

// ---- Console variables other parts of the program read ----

// The steam puffs of the renderer, the status bar's heartbeat, the client's precise aim.
extern cvar_rec r_autosteam, r_hearthbeat, impaim;
// Where "telecheat" last sent the player (the automap marks it).
extern cvar_rec telecheat_x, telecheat_y, telecheat_z;
