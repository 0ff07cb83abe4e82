// Effect particles attached to moving things: the trails of rockets, grenades, gibs, tracers
// and energy bolts, the flames, fires and glows that burn on entities, the fields that surround
// an entity (bright field, smoke field, flies, bubble sphere) and the small spawners that the
// behaviour types of the simulation call every frame.
//
// Every emitter stops quietly when the pool runs out. Gated emitters make at most one particle
// per entity every 0.01 s of client time (the entity's fx_time); "pulled" ones first bring a
// timer that lies more than 1 s ahead back to now. Gates and the trail strength move only after
// a particle was made. Smoke and bubble trails spend the entity's trail_strength (9.0 when the
// entity re-appears, 0.05 a particle) and stop at 0.
#pragma once

#include "core/mathlib.h"
#include "render/render.h"

struct clentity_t;
struct fxparticle_t;

// Entity fields (those the client starts are in render.h).
// Flies around `centre`: one for each even entry below count (cut to 162); the count used.
int R_FxFlySwarm(const Vec3& centre, int count);

// The puffs and sparks that trails and torches leave (the trails, flames and glows that the
// client starts are in render.h).
void R_FxTrailPuff(const Vec3& point);
void R_FxTorchSpark(const Vec3& point);

// Spawners of the behaviour types and single puffs.
void R_FxBrownSmoke(const Vec3& point, int alpha);
void R_FxFireSmoke(const Vec3& point, int alpha);
void R_FxFlameJet(const Vec3& point, float spread, float size);
void R_FxDotPuff(const Vec3& point, int alpha);

// The angular speeds of the entity fields (filled on first use): forward(i) at time t.
Vec3 R_FxFieldForward(int index, float time);
