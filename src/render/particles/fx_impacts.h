// Emitters of the short, violent effects of the textured particles: impacts, explosions,
// bursts, focus flashes and the server's generic particle message. Each takes what particles
// the pool has left (an empty pool silently makes fewer, or none; an effect of several groups
// loses its later groups) and fills them in; the simulation does the rest. Points in a liquid
// make bubbles where the effect says so.
#pragma once

#include "core/mathlib.h"
#include "render/render.h"

void R_FxBloodDrops(const Vec3& origin, int count);
void R_FxBloodSpatter(const Vec3& origin, const Vec3& velocity, int alpha);
