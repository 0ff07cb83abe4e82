// Ambient effect particles: snow, rain, embers, dust and ash over a box; fog banks, fog puffs,
// steam and smoke columns; mist, bubbles and spurts over liquid surfaces; the motes, drops and
// blobs of the surface layers; the burning effects placed in a map; meteors and cloud puffs of
// the sky; and the debugging lines and markers drawn with particles.
//
// Every emitter stops quietly when the pool runs out (a box emitter then makes fewer than its
// count). Box emitters start each particle at a random spot of the box's top face, 10 units
// below it: x = c1.x + (c2.x - c1.x) x (r AND 2047) / 2048, y likewise, z = c2.z - 10.
#pragma once

#include "core/mathlib.h"
#include "render/render.h"

struct clentity_t;
struct fxparticle_t;

// Surface layers (the puffs of a single point are in render.h, like every point emitter).
// A flat sheet of mist in the given colour (bytes), alpha 10..maxAlpha.
void R_FxSurfaceMist(const Vec3& point, float red, float green, float blue, float maxAlpha);
// `spread` is the width of the square the mote lands in (a negative one counts as 0).
void R_FxLightMote(const Vec3& point, int spread);

// Burning effects; `scale` grows size, speed and spread.
void R_FxLavaSpurt(const Vec3& point, float scale);

// Blobs: `count` blobs of `colour` (bytes) moving at `velocity`, living `life` seconds; a nonzero
// jitter j spreads them over -j..j-1 per axis (a negative jitter counts as 0).
void R_FxColorBlobs(const Vec3& origin, const Vec3& velocity, int count, const Vec3& colour, int jitter,
                    int life);

// Lines and markers.
void R_FxRedLine(const Vec3& from, const Vec3& to);
// `colour` holds bytes; each channel of a line is drawn either off (0) or full.
void R_FxColorLine(const Vec3& from, const Vec3& to, const Vec3& colour);
void R_FxModelBeam(const Vec3& from, const Vec3& to);
