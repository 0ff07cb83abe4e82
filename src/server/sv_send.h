// What each client hears at the end of a server frame: frags and reliable broadcasts, one
// datagram per spawned client (time, its own player data, the entities it can see),
// keep-alives while it signs on, and its pending reliable message.
#pragma once

#include "core/cvar.h"
#include "server/server.h"

struct edict;
struct sizebuf;
struct Vec3;

// Registers this part's variables (SV_Setup calls it).
void SV_RegisterSendVariables();
// Once per server frame, after the physics.
void SV_SendAllClientMessages();
// Damage, angle fix and the player's own data into `message` (also used by the sign-on).
void SV_WriteClientData(edict* player, sizebuf& message);
// The entities `player` can see, as updates against their baselines. A message that fills up
// drops the least important entities first and never carries half an update.
void SV_WriteEntityUpdates(edict* player, sizebuf& message);
// After sending: one-frame effects cleared, fades, automatic animation, flies on corpses.
void SV_EntityFrameUpdate();
// Whether output meant for clients must go as network messages rather than straight to the
// local console, command buffer or display.
bool SV_NeedsNetMessages();
// The pointer test of picture-model entities (with `mod_mousehud` on).
void SV_PointerHitEntity(edict* entity);

// Narrow hooks into the layers above the server; empty hooks do nothing.
struct sv_send_hooks_t {
    // Effects: one red line on the host's own display (the bounding-box view).
    void (*red_line)(const Vec3& from, const Vec3& to) = nullptr;
    // Menus: the max-players value of the game-options page.
    int (*menu_maxplayers)() = nullptr;
    // Client: a demo is being recorded or played back.
    bool (*demo_active)() = nullptr;
};
extern sv_send_hooks_t sv_send_hooks;
