// Emitters of the short, violent effects of the textured particles: impacts, explosions,
// bursts, focus flashes and the server's generic particle message. Each takes what particles
// the pool has left (an empty pool silently makes fewer, or none; an effect of several groups
// loses its later groups) and fills them in; the simulation does the rest. Points in a liquid
// make bubbles where the effect says so.
#pragma once

#include "core/mathlib.h"
#include "render/particles/fx_presets.h"

// The server's particle message: origin, direction (three signed bytes / 16), count, colour.
void R_FxReadParticleMessage();
// Count 128 is always the yellow spark burst; other counts make palette-coloured particles,
// changed by the colour when mod_extendedparticle is on.
void R_FxPaletteEffect(const Vec3& origin, const Vec3& direction, int colour, int count);
void R_FxBloodDrops(const Vec3& origin, int count);
void R_FxBloodSpatter(const Vec3& origin, const Vec3& velocity, int alpha);
// A colour count below 1 counts as 1.
void R_FxColorExplosion(const Vec3& origin, int firstColour, int colourCount);
void R_FxSparkShower(const Vec3& origin, const Vec3& direction);
void R_FxSpikeImpact(const Vec3& origin, const Vec3& normal);
void R_FxBeamImpact(const Vec3& origin, const Vec3& direction);
void R_FxCustom(const Vec3& origin, const Vec3& colour, const Vec3& velocity, int count, int texture,
                float bounce, float size, int life, int flags);
void R_FxRailTrail(const Vec3& start, const Vec3& end, const Vec3& angles);
void R_FxTrail(const Vec3& start, const Vec3& end, const Vec3& angles);
void R_FxParticleBlast(const Vec3& origin, const Vec3& velocity, int count, const Vec3& colour, int jitter);
void R_FxExplosionFlames(const Vec3& origin);
void R_FxFlameBurst(const Vec3& origin, float scale);
