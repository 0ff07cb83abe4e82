// The level: the server's variables, the start of a map, the acceptance of connections into
// client slots, the sign-on messages every client receives, and the sounds and particle
// effects that travel in the level's datagram.
#pragma once

#include "core/cvar.h"
#include "core/mathlib.h"
#include "server/server.h"

struct edict;
struct svclient;

inline constexpr int kMaxSoundAttenuation = 4;
// Room a sound or particle message needs: a fuller datagram drops it silently.
inline constexpr int kDatagramEventLimit = 7984;

extern cvar_rec sv_maxvelocity, sv_friction, edgefriction, sv_stopspeed, sv_maxspeed, sv_accelerate,
    sv_idealpitchscale, sv_aim, sv_nostep, mod_smartroute, sp_nofarsound, sv_stepheight, sv_jumpstep;
// Registered here; the ones the renderer and the status bar read are in server.h.
extern cvar_rec sv_skyflattern, gamedir;

// Once at start-up: the variables (then `gamedir` = the game folder) and the local model names.
void SV_Setup();
// Starts the level `mapname`. On failure prints "Couldn't spawn server %s\n" and leaves no
// level running (the previous one is already gone). A name too long for its files is refused.
void SpawnServer(const char* mapname);
// Takes every pending connection into a free slot; none free is fatal.
void Host_CheckForNewClients();
// Fills slot `slot` for its new connection (already set) and writes the server information.
void SV_AcceptClient(int slot);
// The sign-on server information into the client's reliable message.
void SV_WriteServerInfo(svclient& client);
// Baselines of the level's entities into the sign-on buffer.
void SV_BuildBaselines();
// Before a level change: the server flags and every active client's spawn parameters.
void SV_StoreChangeParms();
// Empties the level's datagram (start of every server frame).
void SV_ResetDatagram();
// The precache index of a model name; 0 for null or empty; a name not precached is fatal.
int SV_ModelIndex(const char* name);
// Queues a positional sound in the datagram. Volume 0..255, attenuation 0..4 and channel 0..7,
// else fatal. A sound not precached prints a message and is not sent.
void SV_StartSound(edict* entity, int channel, const char* sample, int volume, float attenuation);
// Queues a particle effect in the datagram (dropped when the datagram is nearly full).
void SV_QueueParticleEffect(const Vec3& origin, const Vec3& direction, int color, int count);
// The entity's centre: origin + (mins + maxs) / 2.
Vec3 SV_EntityCentre(const edict* entity);

// Narrow hooks into the client and the screen; empty hooks do nothing.
struct sv_main_hooks_t {
    // Screen: a picture for the loading screen (the map shot, or with `name_plate` the map's
    // name plate), or the fallback when it is missing.
    void (*load_loading_picture)(const char* picture, const char* fallback, bool name_plate) = nullptr;
    // Screen: ends any centre-print text.
    void (*end_center_print)() = nullptr;
    // Client: empties the projectile list and the flare slots.
    void (*clear_client_effects)() = nullptr;
};
extern sv_main_hooks_t sv_main_hooks;
