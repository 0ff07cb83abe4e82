// The point emitters: effects that need nothing but a point, which the game program starts by
// name through its builtins and the client starts from its messages and entities. Each stops
// quietly when its pool runs out. The other emitters of each particle system are in its own
// header (fx_ambient.h, fx_impacts.h, fx_trails.h, sparks.h), which includes this one.
#pragma once

#include "core/mathlib.h"

struct fxparticle_t;

// Impacts and explosions (fx_impacts).
void R_FxImpactFlare(const Vec3& point);
void R_FxGunshotDust(const Vec3& point);
void R_FxExplosionSmoke(const Vec3& point);
void R_FxTarExplosion(const Vec3& point);
void R_FxSparkBurst232(const Vec3& point);
void R_FxSmokeAndSparks(const Vec3& point);
void R_FxImplosion(const Vec3& point);
void R_FxFocusRing(const Vec3& point);
void R_FxFocusFlare(const Vec3& point);
void R_FxFocusFlicker(const Vec3& point);
void R_FxFocusBurst(const Vec3& point);
void R_FxGlowToPoint(const Vec3& point);
void R_FxSmallExplosion(const Vec3& point);
void R_FxImpactSmoke(const Vec3& point);
void R_FxExplosionSmall3(const Vec3& point);
void R_FxTwoToneBurst(const Vec3& point);
void R_FxLavaBurst(const Vec3& point);
void R_FxTeleportFlash(const Vec3& point);
void R_FxTwinkle(const Vec3& point);
void R_FxAlienExplosion(const Vec3& point);

// Puffs, smoke, weather, liquids and the marker (fx_ambient).
void R_FxGreySmokePuff(const Vec3& point);
void R_FxWhiteSmokePuff(const Vec3& point);
void R_FxRedSmokePuff(const Vec3& point);
void R_FxCloudPuff(const Vec3& point);
void R_FxRisingSmoke(const Vec3& point);
void R_FxSteam(const Vec3& point);
void R_FxBigSmokeCloud(const Vec3& point);
void R_FxSnowflake(const Vec3& point);
void R_FxRaindrop(const Vec3& point);
void R_FxMeteor(const Vec3& point);
// The same meteor at the point itself; the particle, or null when the pool is empty.
fxparticle_t* R_FxMeteor2(const Vec3& point);
void R_FxPinkPuff(const Vec3& point);
void R_FxFogPuff(const Vec3& point);
// Nothing unless the point lies in water.
void R_FxBubble(const Vec3& point);
void R_FxBloodBubble(const Vec3& point);
void R_FxSplash(const Vec3& point);
void R_FxMarker(const Vec3& point);

// Flashes, flames and glows (fx_trails).
void R_FxElectricFlash(const Vec3& point);
void R_FxMissileFlame(const Vec3& point);
void R_FxPlasmaGlow2(const Vec3& point);
void R_FxGreenGlow(const Vec3& point);
void R_FxBlueSpark(const Vec3& point);
void R_FxGreenGlow2(const Vec3& point);
void R_FxBlueSpark2(const Vec3& point);

// Bursts of bouncing sparks (sparks).
void R_SparkBurst128(const Vec3& point);
void R_SparkBurst3(const Vec3& point);
void R_SparkBurst12(const Vec3& point);
void R_SparkBigBurst(const Vec3& point);
void R_SparkBurst256(const Vec3& point);
void R_SparkSingle(const Vec3& point);
void R_SparkSmoke16(const Vec3& point);
// Fog around a point: R_FxFogBank for a place that stands in for an entity (one kept place, so
// that its timing carries from call to call).
void R_FxFogBankAt(const Vec3& point);
