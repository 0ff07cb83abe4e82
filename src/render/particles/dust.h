// The dust motes that float around the viewer while r_autodust is set: respawned on a sphere
// around the view origin, rising by r_dustspeed every 0.01 s of client time, drawn as grey points
// that shrink with distance.
#pragma once

#include "core/cvar.h"
#include "core/mathlib.h"
#include "render/render.h"

inline constexpr int kMaxDustMotes = 1024;
inline constexpr float kDustRange = 4096;  // motes beyond this respawn around the viewer

struct dustmote_t {
    Vec3 origin;
    float distance = 0;
    float next_rise = 0;
    int respawn = 0;
};
extern dustmote_t dust_motes[kMaxDustMotes];

extern cvar_rec r_autodust, r_dustspeed;

// Respawns the marked motes 2048..4095 units from the view origin, marks those beyond
// kDustRange, and raises the others when their next rise is due. Nothing with r_autodust 0.
void Dust_Move();
// Draws the live motes as smoothed points (the particle drawing's frame is set up). Needs GL.
void Dust_Draw();
