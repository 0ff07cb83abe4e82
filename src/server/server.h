// The server's records: `svs` lives as long as the program and holds the client slots; `sv`
// is wiped and rebuilt each time a map starts; `host_client` is the client being served.
// Every server file includes this one header for the shared state; each part's own entry
// points live in its own header (sv_main.h, sv_send.h, sv_user.h, world.h, sv_phys.h ...).
#pragma once

#include "core/cvar.h"
#include "core/host_clock.h"
#include "core/mathlib.h"
#include "core/message.h"
#include "net/protocol.h"

#include <cstdint>

struct edict;
struct ksocket;
struct modelslot_t;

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

// The game's rules, which the host registers among its own variables (in the configuration's
// order) and the game program, the menus and the status bar read: scores and time that end a
// level, the mode (deathmatch, coop, teamplay), the difficulty, and two spare values for maps.
extern cvar_rec fraglimit, timelimit, teamplay, samelevel, noexit, skill, mod_turbo, deathmatch, coop,
    pausable, temp1, temp2;
