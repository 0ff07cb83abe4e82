// The seams between the local server and the layers below it, and the server's part of a frame.
#include "assets/image.h"
#include "assets/terrain.h"
#include "core/hooks.h"
#include "core/host_clock.h"
#include "core/strings.h"
#include "host/host.h"
#include "net/net.h"
#include "net/net_datagram.h"
#include "server/server.h"
#include "server/sv_clients.h"
#include "server/sv_main.h"
#include "server/sv_phys.h"
#include "server/sv_send.h"
#include "server/sv_user.h"
#include "server/vm/edict.h"
#include "server/vm/progs.h"
#include "server/world.h"

namespace {

bool ServerActive() {
    return sv.active != 0;
}

void PrintToAll(const char* text) {
    SV_PrintToAll("%s", text);
}

int MaxClients() {
    return svs.maxclients;
}

void SetMaxClients(int count) {
    if (count > svs.maxclientslimit) count = svs.maxclientslimit;
    svs.maxclients = count;
    host_maxclients = count;
}

int ClientSlotLimit() {
    return svs.maxclientslimit;
}

const char* LevelName() {
    return sv.name;
}

ksocket* ClientConnection(int slot, bool* active) {
    if (slot < 0 || slot >= svs.maxclients) {
        if (active) *active = false;
        return nullptr;
    }
    if (active) *active = svs.clients[slot].active != 0;
    return svs.clients[slot].netconnection;
}

// A slot past the last one leaves no client selected.
void SelectClient(int slot) {
    host_client = slot >= 0 && slot < svs.maxclients ? &svs.clients[slot] : nullptr;
}

double LevelTime() {
    return sv.time;
}

bool LevelRunning() {
    return sv.state == ServerState::Active;
}

modelslot_t* ServerWorld() {
    return sv.active ? sv.worldmodel : nullptr;
}

// What a player-information reply tells of the client in a slot.
bool PlayerInfo(int slot, datagram_player& out) {
    if (slot < 0 || slot >= svs.maxclients || !svs.clients[slot].active) return false;
    const svclient& client = svs.clients[slot];
    Com_StrCopyTo(out.name, client.name);
    out.colors = client.colors;
    out.frags = client.player ? static_cast<int>(client.player->get_float(EntityField::Frags)) : 0;
    return true;
}

// The map whose folder of the theme is searched for images; the level record is cleared when
// the server stops, and the name is set before the world loads.
const char* ServerMapName() {
    return sv.name;
}

float EntityMinsZ(const edict* entity) {
    return entity->get_vector(EntityField::Mins).z;
}

void SetOnGround(edict* entity, bool on_ground) {
    if (on_ground)
        entity->set_flag(EntityFlag::OnGround);
    else
        entity->clear_flag(EntityFlag::OnGround);
}

}  // namespace

void Host_InstallServerHooks() {
    core_hooks.server_active = ServerActive;
    core_hooks.print_to_all = PrintToAll;
    net_hooks.max_clients = MaxClients;
    net_hooks.set_max_clients = SetMaxClients;
    net_hooks.client_slot_limit = ClientSlotLimit;
    net_hooks.level_name = LevelName;
    net_hooks.client_connection = ClientConnection;
    net_hooks.select_client = SelectClient;
    vm_hooks.unlink_entity = SV_UnlinkEntity;
    vm_hooks.level_time = LevelTime;
    vm_hooks.server_active = LevelRunning;
    env_hooks.server_world = ServerWorld;
    env_hooks.entity_mins_z = EntityMinsZ;
    env_hooks.set_on_ground = SetOnGround;
    image_hooks.server_map_name = ServerMapName;
    datagram_hooks.player_info = PlayerInfo;
}

void Host_RunServerFrame(bool keys_to_game) {
    if (!sv.active) return;
    PR_GlobalFloat(GlobalWord::FrameTime) = static_cast<float>(host_frameseconds);
    SV_ResetDatagram();
    Host_CheckForNewClients();
    SV_ProcessClients();
    if (!sv.paused && (svs.maxclients > 1 || keys_to_game)) SV_Physics();
    SV_SendAllClientMessages();
}
