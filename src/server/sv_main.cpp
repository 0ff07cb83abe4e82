// The level: variables, map start, client slots, sign-on messages, sounds and particles.
#include "server/sv_main.h"

#include "assets/model.h"
#include "core/cmd.h"
#include "core/console.h"
#include "core/files.h"
#include "core/host_clock.h"
#include "core/message.h"
#include "core/strings.h"
#include "host/host.h"
#include "net/net.h"
#include "net/protocol.h"
#include "os/error.h"
#include "os/terminal.h"
#include "render/render.h"
#include "server/server.h"
#include "server/sv_clients.h"
#include "server/sv_phys.h"
#include "server/sv_send.h"
#include "server/sv_spawn.h"
#include "server/vm/edict.h"
#include "server/vm/interpreter.h"
#include "server/vm/progs.h"
#include "server/world.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Holds the server's global state and turns a map name into a running level. SpawnServer loads the
// world model and the programs, attaches the message buffers, fills the precache lists, spawns the
// entities, lets them settle and records their baselines for sign-on. Host_CheckForNewClients
// gives a new connection the first free slot, and SV_AcceptClient resets that slot and queues the
// server info that begins its sign-on. During play, sounds and particles are appended to
// sv.datagram, or dropped when it is too full. Client slot n owns entity n + 1, and entity 0 is
// the world.
svstatic svs;
svlevel sv;
svclient* host_client = nullptr;
edict* served_player = nullptr;
std::int32_t sv_pointer_x = 0, sv_pointer_y = 0;
std::int32_t sv_autohell_count = 0;
// Five bytes hold the longest name, "*255", with its terminator. Precache entries point into this
// array, so it has to outlive every level.
char local_model_names[kMaxModels][5];
sv_main_hooks_t sv_main_hooks;

cvar_rec fraglimit("fraglimit", "0", CVAR_SERVER);
cvar_rec timelimit("timelimit", "0", CVAR_SERVER);
cvar_rec teamplay("teamplay", "0", CVAR_SERVER);
cvar_rec samelevel("samelevel", "0");
cvar_rec noexit("noexit", "0", CVAR_SERVER);
cvar_rec skill("skill", "1");
cvar_rec mod_turbo("mod_turbo", "0");
cvar_rec deathmatch("deathmatch", "0");
cvar_rec coop("coop", "0");
cvar_rec pausable("pausable", "1");
cvar_rec temp1("temp1", "0");
cvar_rec temp2("temp2", "0");

cvar_rec sv_maxvelocity("sv_maxvelocity", "2000");
cvar_rec sv_gravity("sv_gravity", "800", CVAR_ARCHIVE | CVAR_SERVER);
cvar_rec sv_friction("sv_friction", "4", CVAR_SERVER);
cvar_rec edgefriction("edgefriction", "2");
cvar_rec sv_stopspeed("sv_stopspeed", "100");
cvar_rec sv_maxspeed("sv_maxspeed", "320", CVAR_ARCHIVE | CVAR_SERVER);
cvar_rec sv_accelerate("sv_accelerate", "10");
cvar_rec sv_idealpitchscale("sv_idealpitchscale", "0.8");
cvar_rec sv_aim("sv_aim", "1000");
cvar_rec sv_nostep("sv_nostep", "0");
cvar_rec mod_smartroute("mod_smartroute", "1", CVAR_SERVER);
cvar_rec sp_nofarsound("sp_nofarsound", "0", CVAR_ARCHIVE);
cvar_rec impaim("impaim", "0", CVAR_ARCHIVE);
cvar_rec sv_stepheight("sv_stepheight", "18");
cvar_rec sv_jumpstep("sv_jumpstep", "1");
cvar_rec sv_skyvalue("sv_skyvalue", "1");
cvar_rec sv_skydim("sv_skydim", "32");
cvar_rec sv_skyspeedscale("sv_skyspeedscale", "2");
cvar_rec sv_skyflattern("sv_skyflattern", "16");
cvar_rec r_autolava("r_autolava", "2");
cvar_rec r_autohell("r_autohell", "0");
cvar_rec r_autotele("r_autotele", "1");
cvar_rec r_autosnow("r_autosnow", "0");
cvar_rec r_autorain("r_autorain", "0");
cvar_rec r_autometeor("r_autometeor", "0");
cvar_rec r_autofogwater("r_autofogwater", "1");
cvar_rec r_autofogfog("r_autofogfog", "0");
cvar_rec r_autowindx("r_autowindx", "0");
cvar_rec r_autowindy("r_autowindy", "0");
cvar_rec r_autowindz("r_autowindz", "0");
cvar_rec r_autobubbleglobal("r_autobubbleglobal", "1");
cvar_rec r_autolightday("r_autolightday", "0");
cvar_rec r_autozing("r_autozing", "0");
cvar_rec r_autosteam("r_autosteam", "40");
cvar_rec r_autofoot("r_autofoot", "2");
cvar_rec r_beamadjust("r_beamadjust", "2");
cvar_rec r_autograss("r_autograss", "1");
cvar_rec r_grassdensity("r_grassdensity", "0.8");
cvar_rec r_grasspeed("r_grasspeed", "10");
cvar_rec r_hearthbeat("r_hearthbeat", "0");
// The default only matters when the game folder's path yields no name; SV_Setup otherwise replaces
// it.
cvar_rec gamedir("gamedir", "ov1");

namespace {

constexpr const char* kServerVersionFormat = "%c\n Brimvale Server  - Standar %4.2f( Progs %i CRC)\n";
constexpr float kServerVersion = 1.09f;
constexpr int kColouredTextMarker = 2;
constexpr int kMaxSkill = 3;
constexpr double kReconnectWait = 5.0;
constexpr int kReconnectMessageSize = 128;
constexpr double kSettleFrameSeconds = 0.1;
// Floats, because the entity fields they are written to store numbers as floats.
constexpr float kSolidBsp = 4.0f;
constexpr float kMoveTypePush = 7.0f;
constexpr const char* kPlayerModel = "progs/player.mdl";
constexpr int kParticleDirectionScale = 16;

// Where a map's world model is looked for, in order.
constexpr const char* kWorldModelFormats[] = {
    "maps/%s.bsp",
    "maps/cs/%s.bsp",
    "maps/tfc/%s.bsp",
    "maps/hl/%s.bsp",
};

// Everything SV_Setup registers. A variable added above has to be listed here too, unless other
// code registers it.
cvar_rec* const server_variables[] = {
    &sv_maxvelocity, &sv_gravity,       &sv_friction,        &edgefriction,
    &sv_stopspeed,   &sv_maxspeed,      &sv_accelerate,      &sv_idealpitchscale,
    &sv_aim,         &sv_nostep,        &mod_smartroute,     &sp_nofarsound,
    &impaim,         &sv_stepheight,    &sv_jumpstep,        &sv_skyvalue,
    &sv_skydim,      &sv_skyspeedscale, &sv_skyflattern,     &r_autolava,
    &r_autohell,     &r_autotele,       &r_autosnow,         &r_autorain,
    &r_autometeor,   &r_autofogwater,   &r_autofogfog,       &r_autowindx,
    &r_autowindy,    &r_autowindz,      &r_autobubbleglobal, &r_autolightday,
    &r_autozing,     &r_autosteam,      &r_autofoot,         &r_beamadjust,
    &r_autograss,    &r_grassdensity,   &r_grasspeed,        &r_hearthbeat,
    &gamedir,
};

// The game folder's own name (the last part of the folder path).
const char* GameFolderName() {
    const char* tail = Com_PathTail(com_gamedir);
    return tail && *tail ? tail : gamedir.string;
}

void LoadMapshots(const char* mapname) {
    sv_autohell_count = 0;
    if (!sv_main_hooks.load_loading_picture) return;
    char picture[kModelNameSize];
    // For a map "start" this asks for gfx/mapshots/start and then gfx/mapshots/startname.
    std::snprintf(picture, sizeof picture, "gfx/mapshots/%s", mapname);
    sv_main_hooks.load_loading_picture(picture, "gfx/mapshots/blankpic", false);
    std::snprintf(picture, sizeof picture, "gfx/mapshots/%sname", mapname);
    sv_main_hooks.load_loading_picture(picture, "gfx/mapshots/blankname", true);
}

// Tells every client to reconnect, and the local client at once.
void AnnounceReconnect() {
    std::uint8_t storage[kReconnectMessageSize];
    sizebuf message;
    SZ_Attach(message, storage, sizeof storage);
    SV_PutStuffText(message, "reconnect\n");
    NET_SendToAll(message, kReconnectWait);
    // The local client gets the command directly instead of waiting for the message; a dedicated
    // server has no local client.
    if (!sys_dedicated) Cmd_RunLine("reconnect\n", CmdSource::Command);
}

// Rounds the variable to a whole number and writes it back, so later readers see the settled
// value. 1.6 becomes 2 and -3 becomes 0; 5 becomes 3 unless mod_turbo is set, which lifts the
// upper limit but not the lower.
void SettleSkill() {
    int current = static_cast<int>(skill.value + 0.5f);
    if (current < 0) current = 0;
    if (current > kMaxSkill && !mod_turbo.value) current = kMaxSkill;
    Cvar_SetNumber("skill", static_cast<float>(current));
}

// Loads the world model from the first place that has it; false when none does.
bool LoadWorldModel(const char* mapname) {
    // The name is built in sv.modelname itself, so the path that succeeds stays there for precache
    // entry 1.
    for (const char* format : kWorldModelFormats) {
        std::snprintf(sv.modelname, sizeof sv.modelname, format, mapname);
        if (modelslot_t* model = Mod_LoadByName(sv.modelname, false)) {
            sv.worldmodel = model;
            return true;
        }
    }
    // Leaves the plain file name, not the last folder tried, for FailSpawn to print.
    std::snprintf(sv.modelname, sizeof sv.modelname, "%s.bsp", mapname);
    return false;
}

// With no buffer, snprintf just returns the length it would need. That length excludes the
// terminator, so 63 characters is the most that fits in 64 bytes. The longest pattern,
// "maps/tfc/%s.bsp", adds 13, which limits a map name to 50 characters.
bool NameFitsEveryPlace(const char* mapname) {
    for (const char* format : kWorldModelFormats) {
        const int length = std::snprintf(nullptr, 0, format, mapname);
        if (length < 0 || length >= kLevelNameSize) return false;
    }
    return true;
}

// Prints sv.modelname, so callers must have set it. The level stays inactive, and SpawnServer
// returns right after.
void FailSpawn() {
    Con_Write("Couldn't spawn server %s\n", sv.modelname);
    sv.active = 0;
}

// Entry 0 is the empty name in both lists, so index 0 can mean "none". Model 1 is the world, and
// its submodel i goes to entry i + 1: "*1" is model 2. The loop starts at 1 because submodel 0 is
// the world itself, and stops at entry 255. The lists hold pointers, so the names must stay in
// place while the level lives.
void SetupPrecacheLists() {
    sv.sound_precache[0] = "";
    sv.model_precache[0] = "";
    sv.model_precache[1] = sv.modelname;
    for (int i = 1; i < sv.worldmodel->numsubmodels && i + 1 < kMaxModels; ++i) {
        sv.model_precache[i + 1] = local_model_names[i];
        sv.models[i + 1] = Mod_LoadByName(local_model_names[i], false);
    }
}

void SetupWorldEntity() {
    edict* world = EDICT_NUM(0);
    ED_ClearEdict(world);
    world->free = 0;
    // Matches the world's place in the precache list.
    world->set_float(EntityField::ModelIndex, 1.0f);
    world->set_int(EntityField::Model, PR_SetString(sv.worldmodel->name));
    world->set_float(EntityField::Solid, kSolidBsp);
    world->set_float(EntityField::MoveType, kMoveTypePush);
}

// Only one of the two mode globals is set, and coop wins when both variables are on.
void SetupProgramGlobals() {
    if (coop.value)
        PR_GlobalFloat(GlobalWord::Coop) = coop.value;
    else
        PR_GlobalFloat(GlobalWord::Deathmatch) = deathmatch.value;
    PR_GlobalInt(GlobalWord::MapName) = PR_SetString(sv.name);
    PR_GlobalFloat(GlobalWord::ServerFlags) = static_cast<float>(svs.serverflags);
}

// The field order is part of the protocol. Position and angle alternate by axis: x coordinate, x
// angle, then y and z likewise.
void WriteBaseline(int number, const edict_baseline& base) {
    MSG_PutByte(sv.signon, Svc::SpawnBaseline);
    MSG_PutShort(sv.signon, number);
    MSG_PutByte(sv.signon, base.modelindex);
    MSG_PutByte(sv.signon, base.frame);
    MSG_PutByte(sv.signon, base.colormap);
    MSG_PutByte(sv.signon, base.skin);
    for (int i = 0; i < 3; ++i) {
        MSG_PutCoord(sv.signon, base.origin[i]);
        MSG_PutAngle(sv.signon, base.angles[i]);
    }
}

// The compact sound message loses the entity, so it is used only when every client reads it.
bool EveryClientSpeaksCompact() {
    // Inactive slots do not count, so a server without clients answers true. SV_AcceptClient
    // starts each client at the standard protocol, so a new client makes this false until its
    // protocol is raised.
    for (int i = 0; i < svs.maxclients; ++i) {
        const svclient& client = svs.clients[i];
        if (client.active && client.protocol <= kProtocolStandard) return false;
    }
    return true;
}

// The list ends at its first null entry. The search starts at 1, which leaves 0 free to report an
// unknown sound.
int SoundIndex(const char* sample) {
    for (int i = 1; i < kMaxSounds && sv.sound_precache[i]; ++i)
        if (std::strcmp(sample, sv.sound_precache[i]) == 0) return i;
    return 0;
}

}  // namespace

// Mins and maxs are relative to the origin. A box from -24 to 32 in height has its centre 4 units
// above the origin.
Vec3 SV_EntityCentre(const edict* entity) {
    const Vec3 mins = entity->get_vector(EntityField::Mins);
    const Vec3 maxs = entity->get_vector(EntityField::Maxs);
    return entity->get_vector(EntityField::Origin) + (mins + maxs) * 0.5f;
}

const char* SV_EntityClassName(const edict* entity) {
    return PR_GetString(entity->get_int(EntityField::ClassName));
}

edict* SV_World() {
    return EDICT_NUM(0);
}

void SV_Setup() {
    for (cvar_rec* variable : server_variables) Cvar_RegisterVariable(variable);
    SV_RegisterSendVariables();
    Cvar_Set("gamedir", GameFolderName());
    for (int i = 0; i < kMaxModels; ++i)
        std::snprintf(local_model_names[i], sizeof local_model_names[i], "*%i", i);
}

void SV_ResetDatagram() {
    SZ_Empty(sv.datagram);
}

// A null or empty name gives 0, the "no model" index. Any other name must already be precached: an
// unknown one ends the program instead of returning a wrong index.
int SV_ModelIndex(const char* name) {
    if (!name || !*name) return 0;
    for (int i = 0; i < kMaxModels && sv.model_precache[i]; ++i)
        if (std::strcmp(sv.model_precache[i], name) == 0) return i;
    Sys_Fatal("SV_ModelIndex: model %s not precached", name);
}

// Queues one sound in the datagram, placed at the centre of the entity's box. Arguments out of
// range end the program, while an unknown sample only prints a line and a nearly full datagram
// drops the sound silently.
void SV_StartSound(edict* entity, int channel, const char* sample, int volume, float attenuation) {
    if (volume < 0 || volume > kDefaultSoundVolume) Sys_Fatal("SV_StartSound: volume = %i", volume);
    // Written as a negated range so that NaN, for which every comparison is false, is rejected as
    // well.
    if (!(attenuation >= 0 && attenuation <= kMaxSoundAttenuation))
        Sys_Fatal("SV_StartSound: attenuation = %f", static_cast<double>(attenuation));
    if (channel < 0 || channel > kMaxSoundChannel) Sys_Fatal("SV_StartSound: channel = %i", channel);
    // Tested before the first byte is written, so an event is either queued whole or not at all.
    if (sv.datagram.cursize > kDatagramEventLimit) return;

    const int index = sample ? SoundIndex(sample) : 0;
    if (!index) {
        Con_Write("SV_StartSound: %s not precacheed\n", sample ? sample : "");
        return;
    }
    const Vec3 centre = SV_EntityCentre(entity);
    // The compact form has no room for volume, attenuation or channel, so all three must have the
    // values the client assumes.
    if (volume == kDefaultSoundVolume && attenuation == kDefaultSoundAttenuation && channel == 0 &&
        EveryClientSpeaksCompact()) {
        MSG_PutByte(sv.datagram, Svc::SoundCompact);
        MSG_PutByte(sv.datagram, index);
    } else {
        // The mask tells the client which optional bytes follow. A value left at its default is
        // not sent, and the client must fill it in.
        int mask = 0;
        if (volume != kDefaultSoundVolume) mask |= SoundBit::Volume;
        if (attenuation != kDefaultSoundAttenuation) mask |= SoundBit::Attenuation;
        MSG_PutByte(sv.datagram, Svc::Sound);
        MSG_PutByte(sv.datagram, mask);
        if (mask & SoundBit::Volume) MSG_PutByte(sv.datagram, volume);
        // Sent in steps of 1/64: an attenuation of 0.5 travels as 32.
        if (mask & SoundBit::Attenuation) MSG_PutByte(sv.datagram, static_cast<int>(attenuation * 64));
        // The channel takes the low kSoundChannelBits bits and the entity number the bits above,
        // so a channel must never need more bits than that.
        MSG_PutShort(sv.datagram, channel | (NUM_FOR_EDICT(entity) << kSoundChannelBits));
        MSG_PutByte(sv.datagram, index);
    }
    // Both forms of the message end with the position.
    for (int i = 0; i < 3; ++i) MSG_PutCoord(sv.datagram, centre[i]);
}

void SV_QueueParticleEffect(const Vec3& origin, const Vec3& direction, int color, int count) {
    if (sv.datagram.cursize > kDatagramEventLimit) return;
    MSG_PutByte(sv.datagram, Svc::Particle);
    for (int i = 0; i < 3; ++i) MSG_PutCoord(sv.datagram, origin[i]);
    for (int i = 0; i < 3; ++i) {
        // Directions travel as signed bytes in sixteenths: 0.5 is sent as 8, while 10 would be 160
        // and is pinned to 127. The remaining fraction is cut off.
        const float scaled = direction[i] * kParticleDirectionScale;
        // NaN and huge values have no integer form: pin them before converting.
        const float pinned = std::isnan(scaled) ? 0.0f : std::clamp(scaled, -128.0f, 127.0f);
        MSG_PutChar(sv.datagram, static_cast<int>(pinned));
    }
    // Count goes before colour here, the reverse of the parameter order.
    MSG_PutByte(sv.datagram, count);
    MSG_PutByte(sv.datagram, color);
}

// Queues everything a client needs to start loading the level. It needs client.player and filled
// precache lists, and it runs both for a new connection and for clients carried over to a new map.
void SV_WriteServerInfo(svclient& client) {
    sizebuf& message = client.message;
    MSG_PutByte(message, Svc::Print);
    char banner[kMaxMessageString];
    std::snprintf(banner, sizeof banner, kServerVersionFormat, kColouredTextMarker,
                  static_cast<double>(kServerVersion), static_cast<int>(pr_crc));
    MSG_PutString(message, banner);

    MSG_PutByte(message, Svc::ServerInfo);
    MSG_PutLong(message, kProtocolStandard);
    MSG_PutByte(message, svs.maxclients);
    // Coop overrides deathmatch here too, in agreement with SetupProgramGlobals.
    const bool deathmatch_game = !coop.value && deathmatch.value;
    MSG_PutByte(message, static_cast<int>(deathmatch_game ? GameType::Deathmatch : GameType::CoopOrSingle));
    edict* world = EDICT_NUM(0);
    const char* title = PR_StringOrNull(world->get_int(EntityField::Message));
    MSG_PutString(message, title ? title : "");
    // Each precache list ends with an empty name.
    for (int i = 1; i < kMaxModels && sv.model_precache[i]; ++i) MSG_PutString(message, sv.model_precache[i]);
    MSG_PutString(message, "");
    for (int i = 1; i < kMaxSounds && sv.sound_precache[i]; ++i) MSG_PutString(message, sv.sound_precache[i]);
    MSG_PutString(message, "");

    // The world's `sounds` field chooses the music; the message has two track bytes, and both get
    // the same number.
    const int track = static_cast<int>(world->get_float(EntityField::Sounds));
    MSG_PutByte(message, Svc::CdTrack);
    MSG_PutByte(message, track);
    MSG_PutByte(message, track);

    MSG_PutByte(message, Svc::SetView);
    MSG_PutShort(message, NUM_FOR_EDICT(client.player));

    MSG_PutByte(message, Svc::SignonNum);
    MSG_PutByte(message, Signon::Prespawn);

    // The client is back at the start of sign-on: until it spawns again, SV_PrintToAll leaves it
    // out.
    client.sendsignon = true;
    client.spawned = 0;
}

// The slot's netconnection must be set before the call. The whole record is wiped, so what has to
// survive, the connection and a loaded game's spawn parameters, is copied out first and restored
// afterwards.
void SV_AcceptClient(int slot) {
    svclient& client = svs.clients[slot];
    ksocket* connection = client.netconnection;
    Con_DevWrite("Client %s connected\n", connection ? connection->address_text : "");

    edict* player = EDICT_NUM(slot + 1);
    float saved_parms[kNumSpawnParms];
    if (sv.loadgame) std::memcpy(saved_parms, client.spawn_parms, sizeof saved_parms);

    // The wipe below would lose the only pointer to storage the buffer grew into.
    if (client.message.owns_heap_storage) std::free(client.message.data);
    std::memset(static_cast<void*>(&client), 0, sizeof client);
    client.netconnection = connection;
    client.active = 1;
    client.spawned = 0;
    client.player = player;
    Com_StrCopyTo(client.name, "unconnected");
    SZ_Attach(client.message, client.msgbuf, kMaxClientMessage);
    client.message.allowoverflow = 1;
    client.protocol = kProtocolStandard;

    if (sv.loadgame) {
        std::memcpy(client.spawn_parms, saved_parms, sizeof saved_parms);
    } else {
        // The game program leaves a new player's parameters in consecutive globals starting at
        // SpawnParm1, and they are copied before another call can overwrite them. A loaded game
        // skips this, since its saved values must win.
        PR_ExecuteProgram(PR_GlobalInt(GlobalWord::SetNewParms));
        for (int i = 0; i < kNumSpawnParms; ++i)
            client.spawn_parms[i] = pr_globals[static_cast<int>(GlobalWord::SpawnParm1) + i].f;
    }
    SV_WriteServerInfo(client);
}

void Host_CheckForNewClients() {
    // Takes every connection that is waiting, not just one per call.
    while (ksocket* connection = NET_AcceptNewConnection()) {
        int slot = 0;
        while (slot < svs.maxclients && svs.clients[slot].active) ++slot;
        if (slot == svs.maxclients) {
            // The drivers refuse a full server first; a connection that still gets here is closed.
            Con_DevWrite("Host_CheckForNewClients: no free clients\n");
            NET_CloseConnection(connection);
            continue;
        }
        // Stored first, because SV_AcceptClient reads the connection from the slot. The count
        // raised below is lowered again by SV_RemoveClient.
        svs.clients[slot].netconnection = connection;
        SV_AcceptClient(slot);
        net.activeconnections++;
    }
}

// Records each entity's starting state and writes it to the sign-on buffer. It runs after the
// settling frames, so that origins and frames are those of entities at rest.
void SV_BuildBaselines() {
    for (int e = 0; e < pr_edicts.count; ++e) {
        edict* entity = EDICT_NUM(e);
        if (entity->free) continue;
        // Past the client entities, one without a model is left out. Client entities are kept even
        // when no player is in them yet. With maxclients 4, entities 1 to 4 always get a baseline,
        // and entity 5 only if it has a model.
        if (e > svs.maxclients && !entity->get_float(EntityField::ModelIndex)) continue;
        edict_baseline& base = entity->baseline;
        base.origin = entity->get_vector(EntityField::Origin);
        base.angles = entity->get_vector(EntityField::Angles);
        base.frame = PR_FloatToInt(entity->get_float(EntityField::Frame)) & 0xFFFF;
        base.skin = PR_FloatToInt(entity->get_float(EntityField::Skin)) & 0xFF;
        base.effects = 0;
        // Client entities all use the player model, with their own number as colour map, so each
        // can show its player's colours.
        if (e > 0 && e <= svs.maxclients) {
            base.colormap = e;
            base.modelindex = SV_ModelIndex(kPlayerModel);
        } else {
            base.colormap = 0;
            base.modelindex = SV_ModelIndex(PR_StringOrNull(entity->get_int(EntityField::Model)));
        }
        WriteBaseline(e, base);
    }
}

// Carries players over to the next level: the game program puts each active client's state into
// the spawn parameter globals, and they are copied to the client slot, which outlives the level.
// It must run while the old level's program and entities still exist.
void SV_StoreChangeParms() {
    svs.serverflags = PR_FloatToInt(PR_GlobalFloat(GlobalWord::ServerFlags));
    for (int i = 0; i < svs.maxclients; ++i) {
        host_client = &svs.clients[i];
        if (!host_client->active) continue;
        // The program function works on `self`, so it has to point to this client's player before
        // each call.
        PR_GlobalInt(GlobalWord::Self) = EDICT_TO_PROG(host_client->player);
        PR_ExecuteProgram(PR_GlobalInt(GlobalWord::SetChangeParms));
        for (int j = 0; j < kNumSpawnParms; ++j)
            host_client->spawn_parms[j] = pr_globals[static_cast<int>(GlobalWord::SpawnParm1) + j].f;
    }
    host_client = nullptr;
}

void SpawnServer(const char* requested) {
    // The name may live in the level record (a restart), which is wiped below.
    char mapname[kLevelNameSize * 2];
    Com_StrCopyTo(mapname, requested ? requested : "");
    if (static_cast<int>(mapshots.value)) LoadMapshots(mapname);
    if (!*hostname.string) Cvar_Set("hostname", "UNNAMED");
    if (sv_main_hooks.end_center_print) sv_main_hooks.end_center_print();
    Con_DevWrite("SpawnServer: %s\n", mapname);
    svs.changelevel_issued = 0;

    // Clients must hear of the change while the old level is still marked active, since the memory
    // release below ends it.
    if (sv.active) AnnounceReconnect();
    // The two modes exclude each other, and coop wins.
    if (coop.value) Cvar_SetNumber("deathmatch", 0);
    SettleSkill();

    // Everything of the old level goes here, including the level record, so sv.name can only be
    // filled afterwards.
    Host_FreeLevelMemory();
    Com_StrCopyTo(sv.name, mapname);

    // A name whose file names would be cut could load another map: it is refused whole.
    if (!NameFitsEveryPlace(mapname)) {
        Com_StrCopyTo(sv.modelname, mapname);
        FailSpawn();
        return;
    }
    if (!LoadWorldModel(mapname)) {
        FailSpawn();
        return;
    }
    sv.models[1] = sv.worldmodel;
    if (sv_main_hooks.clear_client_effects) sv_main_hooks.clear_client_effects();
    PR_LoadServerProgsets();

    // Creates the entity array, so it has to precede every use of EDICT_NUM and the sv.edicts
    // pointer below.
    ED_SetupLevel(svs.maxclients);
    sv.max_edicts = kMaxEdicts;
    sv.edicts = reinterpret_cast<edict*>(pr_edicts.base);

    // The buffers lie over arrays inside the level record, and the wipe took their storage away,
    // so they are attached anew for each map.
    SZ_Attach(sv.datagram, sv.datagram_buf, kMaxDatagram);
    SZ_Attach(sv.reliable_datagram, sv.reliable_datagram_buf, kMaxDatagram);
    SZ_Attach(sv.signon, sv.signon_buf, kMaxSignonBuffer);
    // Writers check their room first; a write that still does not fit grows the buffer, and
    // the sender leaves out what no longer fits, so nothing here can end the program.
    sv.datagram.allowoverflow = 1;
    sv.reliable_datagram.allowoverflow = 1;
    sv.signon.allowoverflow = 1;

    sv.num_edicts = pr_edicts.count;
    // Entities 1 to maxclients are reserved for the players, so the slots are linked to them
    // before the map's own entities are spawned.
    for (int i = 0; i < svs.maxclients; ++i) svs.clients[i].player = EDICT_NUM(i + 1);

    sv.state = ServerState::Loading;
    sv.paused = 0;
    // The clock does not start at 0, so a time field still at zero already lies in the past.
    sv.time = 1.0;

    if (sv.worldmodel->numvertexes == -1) {
        FailSpawn();
        return;
    }
    // The order from here matters: the world entity refers to model index 1, and the spawn
    // functions run by the entity load need the lists, the world and the program globals in place.
    SV_ResetWorldLinks();
    SetupPrecacheLists();
    SetupWorldEntity();
    SetupProgramGlobals();
    ED_LoadFromFile(sv.worldmodel->entities ? sv.worldmodel->entities : "");

    // The two physics frames below step 0.1 s each, whatever the length of the real host frame, so
    // that entities can drop and settle before their baselines are taken.
    host_frameseconds = kSettleFrameSeconds;
    // Done after the entity load, so angles given to the world in the map's text do not last.
    EDICT_NUM(0)->set_vector(EntityField::Angles, Vec3{});

    sv.active = 1;
    sv.state = ServerState::Active;
    SV_Physics();
    SV_Physics();
    // Counted again, because the entity load and the physics frames may have added entities.
    sv.num_edicts = pr_edicts.count;
    SV_BuildBaselines();

    // Clients that stayed connected through the map change get the new level's info here; later
    // arrivals get it from SV_AcceptClient.
    for (int i = 0; i < svs.maxclients; ++i)
        if (svs.clients[i].active) SV_WriteServerInfo(svs.clients[i]);
    Con_DevWrite("Server spawned.\n");
}
