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
#include "render/particles/fx_presets.h"

struct clentity_t;
struct fxparticle_t;

// Entity fields.
void R_FxBubbleSphere(clentity_t* entity);
// Flies around `centre`: one for each even entry below count (cut to 162); the count used.
int R_FxFlySwarm(const Vec3& centre, int count);
// A swarm that grows over 20 s and thins out over the next 40 s (the entity's fx_time).
void R_FxEntityFlies(clentity_t* entity);
void R_FxBrightField(clentity_t* entity);
void R_FxSmokeField(clentity_t* entity);

// Trails.
// Rocket: a white flare and one or four flame clusters between the previous origin and the
// origin; a stale previous origin (x 0, far away) is brought to the origin.
void R_FxMissileTrail(clentity_t* entity);
void R_FxGrenadeTrail(const Vec3& from, const Vec3& to, clentity_t* entity);
void R_FxSmokeColumn1(clentity_t* entity);
void R_FxSmokeColumn2(clentity_t* entity);
void R_FxSmokeColumn3(clentity_t* entity);
void R_FxBubbleTrail(const Vec3& point, clentity_t* entity);
void R_FxTrailPuff(const Vec3& point);
// Style 1 makes the smoke fall and fade (flags 0x100), else it wanders.
void R_FxSmokeTrail(const Vec3& point, clentity_t* entity, int style);
void R_FxBloodTrail(const Vec3& point, clentity_t* entity);
// `colour` is a palette index (taken modulo 256).
void R_FxTracerTrail(const Vec3& from, const Vec3& to, clentity_t* entity, int colour);
// Nothing without an entity or when the two points are the same.
void R_FxGlowTracer(const Vec3& from, const Vec3& to, clentity_t* entity, int colour);
void R_FxEnergyTrail(const Vec3& point, clentity_t* entity);

// Flames and glows on entities; `flag` set puts a flame at the entity's feet (frame nonzero: a
// wide, hot one).
void R_FxTorchFlame(clentity_t* entity, int flag);
void R_FxTorchSpark(const Vec3& point);
void R_FxFlame(clentity_t* entity, int flag);
void R_FxSmallFlame(clentity_t* entity, int flag);
void R_FxFire(clentity_t* entity);
void R_FxFire2(clentity_t* entity);
void R_FxBlueFlame(clentity_t* entity);
void R_FxDrip(clentity_t* entity);
void R_FxFireBall(clentity_t* entity);
void R_FxPlasmaGlow(clentity_t* entity);
void R_FxBlueGlow(clentity_t* entity, int flag);

// Spawners of the behaviour types and single puffs.
void R_FxBrownSmoke(const Vec3& point, int alpha);
void R_FxFireSmoke(const Vec3& point, int alpha);
void R_FxFlameJet(const Vec3& point, float spread, float size);
void R_FxDotPuff(const Vec3& point, int alpha);

// The angular speeds of the entity fields (filled on first use): forward(i) at time t.
Vec3 R_FxFieldForward(int index, float time);
