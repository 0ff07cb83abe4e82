// Impacts, explosions and bursts of the textured particles.
#include "render/particles/fx_impacts.h"

#include <algorithm>
#include <cmath>

#include "client/client.h"
#include "core/cvar.h"
#include "core/message.h"
#include "render/particles/fx_vocab.h"

namespace {

using namespace fx;

// Colour indices that the palette effect treats specially.
constexpr int kColourBlood = 73;
constexpr int kColourAlien = 20;
constexpr int kColourFlames = 226;
constexpr int kColourProjectile = 225;
// A count of exactly 128 works as a code: R_FxPaletteEffect then ignores the colour and the
// direction and makes a widening burst of sparks or bubbles instead.
constexpr int kSparkBurstCount = 128;
// A count of 255 is a code as well. Its particles are made as usual, and with the extended
// particles on, the explosion effects follow them unless the colour has already ended the
// function.
constexpr int kExplosionCount = 255;
// Message directions are bytes in sixteenths, so a byte of 24 becomes 1.5.
constexpr float kMessageDirectionScale = 1.0f / 16;
// The rail spiral places a point every 8 units and rolls 6 degrees between points, so one full
// turn takes 60 points or 480 units of the line.
constexpr float kRailStep = 8;
constexpr float kRailOffset = 6;
constexpr float kRailTurn = 6;
// R_FxTrail rolls 5 degrees for each unit of its line, which makes a full turn every 72 units.
constexpr float kTrailTurn = 5;

float F(int v) {
    return static_cast<float>(v);
}

// The texture is picked anew at each call, so puffs of one effect that call this for themselves
// don't all look alike.
int SmokeTexture() {
    return R_FxTextureOfKind(FX_TEX_SMOKE);
}

bool Extended() {
    return mod_extendedparticle.value != 0;
}

// The puffs of R_FxTarExplosion and R_FxSmokeAndSparks; position and velocity vary.
void DarkPuff(fxparticle_t& p, const Vec3& at, const Vec3& velocity) {
    p.size = 1;
    p.alpha = 240;
    p.texture = SmokeTexture();
    p.flags = FxFlag::kGrowFadeDrown2;
    p.velocity = velocity;
    // Picks one of the eight palette entries 105 to 112.
    palette(p, 105 + (r() & 7));
    life(p, 5);
    p.origin = at;
    p.additive = 1;
}

// Placement shared by the implosion family: origin + (c x 255 AND r) - c x 127 per axis.
Vec3 ImplosionPlace(const Vec3& origin, int c) {
    // With c = 0 both numbers are 0 and the place is the origin itself. With c = 1 each axis gets
    // -127..128. With c = 2 the mask is 510, so the offsets are even numbers from -254 to 256.
    const int mask = c * 255;
    const int bias = c * 127;
    return origin + Vec3{F((mask & r()) - bias), F((mask & r()) - bias), F((mask & r()) - bias)};
}

// Makes one quad that starts at an offset chosen by c and heads for `origin`. The target stays in
// point2, which is also the far end of the quad when R_FxDrawStretched draws it.
void FocusQuad(fxparticle_t& p, const Vec3& origin, int c, int drawKind) {
    p.texture = fx_textures.focus;
    life(p, 5);
    p.size = 1;
    p.alpha = 100;
    p.flags = FxFlag::kFalling;
    p.point2 = origin;
    colour(p, 255, 255, 255);
    p.type = FX_TYPE_STILL12;
    p.drawKind = drawKind;
    p.origin = ImplosionPlace(origin, c);
    // Both ends must be set before this line. The speed is 60% of the starting distance per
    // second, so the particle would reach the target after about 1.7 seconds.
    p.velocity = (p.point2 - p.origin) * 0.6f;
    p.additive = 1;
}

// The first group of R_FxExplosionSmoke: a falling puff that leaves dot puffs.
void FallingPuff(fxparticle_t& p, const Vec3& at, int texture) {
    p.size = 1;
    // 200 doesn't contain the bit 32, so the alpha is either 200 or 232.
    p.alpha = F((r() & 32) | 200);
    p.texture = texture;
    p.bounce = 1;
    p.flags = FxFlag::kFalling;
    p.velocity = {uniform(-105, 105), uniform(-105, 105), uniform(-105, 195)};
    colour(p, 0, 0, 0);
    // This type adds 8 to the size each second while the rule of kFalling takes 2, so the puff
    // grows as it falls. A caller that wants another trail must set the type after this function.
    p.type = FX_TYPE_DOT_PUFFS;
    life(p, 16);
    p.origin = at;
}

// The second group of R_FxExplosionSmoke: a big rising smoke puff.
void RisingPuff(fxparticle_t& p, const Vec3& origin, int red, int green, int blue) {
    // Sizes run from 23 to 54, and the alpha below is 210 or 242.
    p.size = F((r() & 31) + 23);
    p.alpha = F((r() & 32) | 210);
    p.texture = SmokeTexture();
    p.bounce = 1;
    // The rule of this flag takes 256 alpha per second, so a puff is gone in under a second
    // whatever its life says. It also replaces the sideways velocity whenever the think time has
    // passed.
    p.flags = FxFlag::kRisingSmoke;
    p.velocity = {F((r() & 7) - 4), F((r() & 7) - 4), F((r() & 15) - 4)};
    colour(p, red, green, blue);
    life(p, 16);
    p.origin = origin + Vec3{F((r() & 31) - 16), F((r() & 31) - 16), F((r() & 31) - 8)};
}

// Makes 14 falling puffs and then 8 rising ones in the given colour. The result is false when the
// pool ran out, and a failure in the first group skips the second.
bool ExplosionSmoke(const Vec3& origin, int fallingType, int red, int green, int blue) {
    if (!emit(14, [&](fxparticle_t& p) {
            FallingPuff(p, origin + jitter(6), SmokeTexture());
            // This must come after FallingPuff, which sets the type to FX_TYPE_DOT_PUFFS; the type
            // decides what the puff leaves behind at each step.
            p.type = static_cast<std::uint8_t>(fallingType);
        }))
        return false;
    return emit(8, [&](fxparticle_t& p) { RisingPuff(p, origin, red, green, blue); });
}

// A spark of a bullet or spike: grey or orange, falling, additive.
void ImpactSpark(fxparticle_t& p) {
    p.texture = fx_textures.particle;
    p.size = 1;
    p.alpha = 254;
    life(p, 15);
    if (r() & 1)
        colour(p, 99, 99, 99);
    else
        colour(p, 255, 200, 100);
    // The rule of kFalling takes 2 from the size each second, so a spark of size 1 lasts about
    // half a second and not the 15 seconds of its life.
    p.flags = FxFlag::kFalling;
    p.additive = 1;
}

// Leaves the size to the caller. A size of 0 would get the bubble removed by Retire at its first
// step. Retire also removes it when it comes out of the liquid into air.
void ImpactBubble(fxparticle_t& p) {
    p.texture = fx_textures.bubble;
    p.alpha = 200;
    life(p, 5);
    colour(p, 127, 127, 255);
    p.flags = FxFlag::kBubble;
    p.additive = 0;
}

// Fills in everything but the origin and the velocity, which the caller adds. The fixed end of the
// stretched quad is point2, so the quad lengthens as the particle moves off. The fade takes 128
// alpha per second, which ends an alpha of 100 in about 0.8 seconds even if `seconds` is longer.
void FlareQuad(fxparticle_t& p, const Vec3& origin, float seconds) {
    p.texture = fx_textures.focus;
    p.size = 1;
    p.alpha = 100;
    p.flags = FxFlag::kFade;
    p.point2 = origin;
    p.drawKind = FX_DRAW_STRETCHED;
    colour(p, 255, 255, 255);
    life(p, seconds);
    p.additive = 1;
}

void ImpactFlares(const Vec3& origin, int count, float seconds) {
    emit(count, [&](fxparticle_t& p) {
        FlareQuad(p, origin, seconds);
        // The reach is drawn for each particle separately, which crowds the starting points toward
        // the middle.
        const float a = F(rnd(16));
        p.origin = origin + jitter(a);
        p.velocity = jitter(32);
    });
}

}  // namespace

// The reads must keep this order, because each call takes the next bytes of the message: three
// coordinates, three direction bytes, the count and then the colour. They happen before any
// particle is made, so a full pool can't leave bytes behind for the next reader.
void R_FxReadParticleMessage() {
    Vec3 origin, direction;
    for (int i = 0; i < 3; ++i) origin[i] = MSG_GetCoord();
    for (int i = 0; i < 3; ++i) direction[i] = F(MSG_GetChar()) * kMessageDirectionScale;
    const int count = MSG_GetByte();
    const int colour = MSG_GetByte();
    R_FxPaletteEffect(origin, direction, colour, count);
}

// Two parameters double as codes. The count can select the spark burst or add an explosion, and
// with mod_extendedparticle on the colour selects extra effects. The parameter `colour` hides the
// helper fx::colour in here, so the particles are coloured through `palette`.
void R_FxPaletteEffect(const Vec3& origin, const Vec3& direction, int colour, int count) {
    if (count == kSparkBurstCount) {
        emit(kSparkBurstCount, [&](fxparticle_t& p, int i) {
            // The reach grows with the index: after the factor of one half, particle 100 may start
            // up to 50 units from the origin on each axis.
            const float spread = F(i);
            p.origin =
                origin +
                Vec3{uniform(-spread, spread), uniform(-spread, spread), uniform(-spread, spread)} * 0.5f;
            p.size = 2;
            p.alpha = 200;
            life(p, 5);
            spark_or_bubble(p, leaf_contents(p.origin), 255, 243, 147);
            p.velocity = masked(511, 256);
        });
        return;
    }
    const bool extended = Extended();
    const bool whole = emit(count, [&](fxparticle_t& p, int i) {
        // The integer division gives pairs of particles the same reach; numbers 18 and 19 both get
        // 9 units.
        const float spread = F(i / 2);
        p.origin = origin + jitter(spread);
        p.texture = fx_textures.blood;
        p.size = 2;
        p.alpha = 200;
        life(p, 5);
        palette(p, colour + (r() & 3));
        p.flags = FxFlag::kSinkFade;
        p.velocity = direction * 15;
        // Leaves only this particle's setup; the emitter goes on with the next one.
        if (!extended) return;
        if (colour == kColourBlood) {
            p.type = FX_TYPE_BLEEDING;
            p.bounce = 1;
            // Replaces the palette entry chosen above, so extended blood doesn't use the colour
            // number that was passed in.
            palette(p, 125 + rnd(25));
        } else if (colour == kColourAlien) {
            p.type = FX_TYPE_GREEN_GLOW;
        } else {
            p.texture = fx_textures.particle;
            p.additive = 1;
        }
    });
    // The follow-up effects need particles of their own, so they are skipped once the pool has run
    // out.
    if (!whole || !extended) return;
    // Blood goes on to the count test below, so a count of 255 gives it the explosion too. The
    // other three named colours return and never get there.
    switch (colour) {
        case kColourBlood:
            R_FxBloodDrops(origin, 5);
            break;
        case kColourAlien:
            R_FxAlienExplosion(origin);
            return;
        case kColourFlames:
            R_FxFlameBurst(origin, 3);
            return;
        case kColourProjectile:
            R_ProjectileAdd(origin, origin, PRJ_ELECTRIC, PRJ_FADE_TO_END, kProjectileLifetime, 1, 2);
            return;
        default:
            break;
    }
    if (count == kExplosionCount) {
        R_FxExplosionSmoke(origin);
        // The hook may be unset, in which case the explosion goes on without its sparks.
        if (fx_hooks.spark_explosion) fx_hooks.spark_explosion(origin);
        R_FxExplosionSmall3(origin);
    }
}

// Does nothing unless the origin is in open air. The drops are drifters: TypeStep pulls their
// velocity halfway toward point2 at each step, so point2 holds a velocity here and not a place.
void R_FxBloodDrops(const Vec3& origin, int count) {
    if (leaf_contents(origin) != CONTENTS_EMPTY) return;
    emit(count, [&](fxparticle_t& p) {
        p.origin = origin;
        p.texture = fx_textures.blood;
        p.size = 1;
        p.bounce = 1;
        p.flags = FxFlag::kGrowFade;
        p.alpha = uniform(70, 90);
        p.velocity = jitter(35);
        palette(p, 125 + rnd(25));
        p.type = FX_TYPE_DRIFT;
        life(p, 136);
        p.spin = static_cast<int>(uniform(-100, 100));
        p.angle = static_cast<int>(uniform(0, 200));
        p.point2 = jitter(35);
    });
}

// Makes a single dark speck. R_FxRun reaches this through TypeStep for each bleeding particle at
// each step, so its cost grows with their number. The alpha passed in has no effect; specks start
// at 120.
void R_FxBloodSpatter(const Vec3& origin, const Vec3& velocity, int /*alpha*/) {
    emit_one([&](fxparticle_t& p) {
        p.origin = origin + jitter(3);
        life(p, 25);
        palette(p, 64 + rnd(8));
        // Darkens the palette colour to a fifth, so a channel of 200 becomes 40. It has to follow
        // `palette`, which writes the colour.
        for (std::uint8_t& c : p.color) c = static_cast<std::uint8_t>(c * 0.2f);
        p.alpha = 120;
        p.bounce = 1;
        p.texture = fx_textures.bparticle;
        p.flags = FxFlag::kSettle;
        p.size = uniform(0.5f, 3);
        p.angle = static_cast<int>(uniform(0, 255));
        p.velocity = velocity + Vec3{F((r() & 3) - 2), F((r() & 3) - 2), uniform(-3, 3)};
    });
}

void R_FxTarExplosion(const Vec3& origin) {
    const int contents = leaf_contents(origin);
    if (!emit(64, [&](fxparticle_t& p) {
            // The velocity gets its own statement because C++ leaves the order of evaluating
            // arguments open; this fixes which random numbers go to the velocity and which to the
            // place.
            const Vec3 velocity = masked(3, 2);
            DarkPuff(p, origin + masked(31, 16), velocity);
        }))
        return;
    // The contents were looked up once at the centre, so sparks that start across a liquid's
    // surface still follow the centre.
    emit(256, [&](fxparticle_t& p) {
        p.size = 2;
        p.alpha = 250;
        life(p, 2);
        spark_or_bubble(p, contents, 255, 200, 100);
        p.origin = origin + masked(31, 16);
        p.velocity = masked(511, 256);
    });
}

void R_FxSparkBurst232(const Vec3& origin) {
    // One lookup serves the whole burst and changes only the texture; the colour and the motion
    // are the same in liquid and in air.
    const bool wet = liquid(leaf_contents(origin));
    emit(232, [&](fxparticle_t& p) {
        p.size = 2;
        p.alpha = 150;
        p.type = FX_TYPE_DIM;
        life(p, 3);
        p.texture = wet ? fx_textures.bubble : fx_textures.particle;
        colour(p, 255, 200, 100);
        p.flags = FxFlag::kSettle;
        p.origin = origin + jitter(8);
        p.velocity = jitter(255);
        p.additive = 1;
    });
}

void R_FxSmokeAndSparks(const Vec3& origin) {
    const int contents = leaf_contents(origin);
    if (!emit(64, [&](fxparticle_t& p) {
            const Vec3 velocity = jitter(32);
            DarkPuff(p, origin + jitter(16), velocity);
        }))
        return;
    emit(16, [&](fxparticle_t& p) {
        p.size = 2;
        p.alpha = 250;
        // Smoking sparks call the fire_smoke hook at each step, so this effect goes on taking
        // particles from the pool after the 80 made here.
        p.type = FX_TYPE_SMOKING;
        life(p, 2);
        spark_or_bubble(p, contents, 255, 200, 200);
        p.origin = origin + masked(31, 16);
        p.velocity = jitter(256);
    });
}

void R_FxImplosion(const Vec3& origin) {
    emit(16, [&](fxparticle_t& p, int i) {
        p.texture = fx_textures.flareglow;
        life(p, 5);
        p.size = 1;
        p.alpha = 200;
        p.flags = FxFlag::kHoming;
        p.point2 = origin;
        colour(p, 255, 255, 255);
        // Indices below 10 give 0 and the rest give 1. The first ten therefore start on the target
        // itself, where the homing rule sends them into their dying fade at their first step,
        // while the others fly in from up to 128 units per axis.
        p.origin = ImplosionPlace(origin, static_cast<int>(i * 0.1f));
        p.velocity = (p.point2 - p.origin) * 0.6f;
        p.additive = 1;
    });
}

void R_FxFocusRing(const Vec3& origin) {
    emit(16, [&](fxparticle_t& p, int i) {
        FocusQuad(p, origin, static_cast<int>(i * 0.1f), FX_DRAW_STRETCHED_FLARES2);
        // The upper limit for the random size of the flares that R_FxDrawStretched adds now and
        // then.
        p.flareSize = 200;
    });
}

void R_FxFocusFlare(const Vec3& origin) {
    // Integer division makes rings of growing reach: indices 0 to 9 sit on the origin, 10 to 19
    // use c = 1, 20 to 29 use c = 2 and the last two use c = 3.
    emit(32, [&](fxparticle_t& p, int i) { FocusQuad(p, origin, i / 10, FX_DRAW_STRETCHED); });
}

void R_FxFocusFlicker(const Vec3& origin) {
    emit(16, [&](fxparticle_t& p, int i) {
        const int k = 25 * i;
        FlareQuad(p, origin, 0.5f);
        float a;
        // The chance of a flare falls with the index. Index 0 makes the product 0 and always
        // passes; index 1 passes about 2 times in 25. The wide type keeps the product from
        // overflowing an int.
        if (static_cast<long long>(r()) * k / kRandMask < 2) {
            // Overrides the plain stretched kind that FlareQuad has just set, so it must come
            // after that call.
            p.drawKind = FX_DRAW_STRETCHED_FLARES;
            p.flareSize = 50;
            a = 4;
        } else {
            a = F(rnd(64));
        }
        p.origin = origin + jitter(a);
        p.velocity = jitter(32);
    });
}

void R_FxImpactFlare(const Vec3& origin) {
    ImpactFlares(origin, 16, 0.5f);
}

void R_FxFocusBurst(const Vec3& origin) {
    // So short a life puts the quads into the dying fade almost at once, which leaves a brief
    // flash.
    ImpactFlares(origin, 32, 0.005f);
}

void R_FxGlowToPoint(const Vec3& origin) {
    emit(32, [&](fxparticle_t& p) {
        p.texture = fx_textures.particle;
        p.size = 1;
        life(p, 15);
        p.alpha = 200;
        p.flags = FxFlag::kHoming;
        p.point2 = origin;
        colour(p, 255, 255, 255);
        p.origin = origin + masked(127, 63);
        // The velocity points away from point2 at a tenth of the offset per second: a particle 60
        // units out moves at 6 units a second.
        p.velocity = (p.origin - p.point2) * 0.1f;
        p.additive = 1;
    });
}

void R_FxSmallExplosion(const Vec3& origin) {
    const int contents = leaf_contents(origin);
    if (!emit(64, [&](fxparticle_t& p) {
            // Gives sizes of 2, 4, 6 or 8. The flame rule takes 2 per second, so the smallest
            // puffs vanish after about a second and the largest last until their life of 3 seconds
            // ends.
            p.size = F((r() & 6) + 2);
            p.alpha = F((r() & 32) | 200);
            p.texture = SmokeTexture();
            p.flags = FxFlag::kFlame;
            p.velocity = masked(3, 2);
            colour(p, 0, 0, 0);
            life(p, 3);
            p.origin = origin + masked(16, 7);
        }))
        return;
    emit(256, [&](fxparticle_t& p) {
        p.alpha = 100;
        // Either 1 or 3, since the bit 1 is always set.
        p.size = F((r() & 2) | 1);
        life(p, 3);
        spark_or_bubble(p, contents, 255, 243, 255);
        p.origin = origin + masked(31, 16);
        p.velocity = masked(128, 64);
    });
}

void R_FxExplosionSmoke(const Vec3& origin) {
    ExplosionSmoke(origin, FX_TYPE_DOT_PUFFS, 40, 20, 10);
}

void R_FxAlienExplosion(const Vec3& origin) {
    ExplosionSmoke(origin, FX_TYPE_BLUE_SPARK, 90, 250, 90);
}

void R_FxImpactSmoke(const Vec3& origin) {
    if (leaf_contents(origin) != CONTENTS_EMPTY) return;
    emit_one([&](fxparticle_t& p) { FallingPuff(p, origin, SmokeTexture()); });
}

void R_FxGunshotDust(const Vec3& origin) {
    if (leaf_contents(origin) != CONTENTS_EMPTY) return;
    emit_one([&](fxparticle_t& p) {
        p.size = 1;
        // Caps the drawn alpha at 20 while the real one starts far higher. The dust keeps a steady
        // faint look until its alpha has fallen below 20, and the random start varies how long
        // that takes.
        p.alphaMax = 20;
        p.alpha = uniform(90, 255);
        p.texture = SmokeTexture();
        p.bounce = 1;
        p.flags = FxFlag::kGrowFade;
        p.velocity = jitter(35);
        colour(p, 235, 235, 235);
        life(p, 136);
        p.spin = static_cast<int>(uniform(-100, 100));
        p.angle = static_cast<int>(uniform(0, 200));
        p.origin = origin;
    });
}

void R_FxExplosionSmall3(const Vec3& origin) {
    const bool wet = liquid(leaf_contents(origin));
    // The smoke comes first, so a nearly empty pool gives up the sparks or bubbles and not the
    // smoke.
    if (!emit(8, [&](fxparticle_t& p) { RisingPuff(p, origin, 40, 20, 10); })) return;
    emit(64, [&](fxparticle_t& p) {
        p.size = 1;
        p.alpha = 200;
        life(p, 13);
        if (!wet) {
            p.texture = (r() & 1) ? fx_textures.flare : fx_textures.particle;
            // Above 1, so a hit throws the spark back with half of its speed into the surface; see
            // Retire.
            p.bounce = 1.5f;
            colour(p, 33, 33, 33);
            p.flags = FxFlag::kGrowFade;
        } else {
            p.texture = fx_textures.bubble;
            colour(p, 127, 127, 255);
            p.flags = FxFlag::kBubble;
        }
        p.origin = origin + Vec3{F((r() & 31) - 16), F((r() & 31) - 16), F((r() & 31) - 8)};
        p.velocity = {F((r() & 255) - 128), F((r() & 255) - 128), F((r() & 255) - 16)};
    });
}

void R_FxColorExplosion(const Vec3& origin, int firstColour, int colourCount) {
    // Keeps the remainder below from dividing by zero when the caller passes a count of 0 or less.
    const int colours = std::max(1, colourCount);
    int made = 0;
    emit(384, [&](fxparticle_t& p) {
        p.alpha = 200;
        p.size = F((r() & 3) + 1);
        life(p, 5);
        p.origin = origin + masked(31, 16);
        // Each particle looks up its own spot, so a burst across a surface is part sparks and part
        // bubbles.
        if (!liquid(leaf_contents(p.origin))) {
            p.texture = fx_textures.particle;
            p.flags = FxFlag::kFalling;
            p.additive = 1;
            palette(p, firstColour + made % colours);
            // Counts the coloured sparks alone, so bubbles leave no holes in the cycle. With a
            // first colour of 64 and three colours, the sparks run 64, 65, 66, 64 and so on.
            ++made;
        } else {
            p.texture = fx_textures.bubble;
            colour(p, 127, 127, 255);
            p.flags = FxFlag::kBubble;
        }
        p.velocity = masked(511, 256);
    });
}

// The flags 2048 and 4096 have no rule of their own; a size, alpha and texture let the burst
// show for its one second of life before it dies.
void R_FxTwoToneBurst(const Vec3& origin) {
    emit(384, [&](fxparticle_t& p, int i) {
        life(p, 1);
        p.additive = 1;
        p.origin = origin + masked(31, 16);
        p.velocity = masked(511, 256);
        p.texture = fx_textures.particle;
        p.size = 2;
        p.alpha = 200;
        if (i % 2 == 0) {
            p.flags = FxFlag::kUnruled;
            palette(p, 66 + (r() & 7));
        } else {
            p.flags = FxFlag::kUnruledToo;
            palette(p, 150 + (r() & 7));
        }
    });
}

void R_FxSparkShower(const Vec3& origin, const Vec3& direction) {
    const bool wet = liquid(leaf_contents(origin));
    // In a liquid the puff is skipped without ending the effect; in air a failure here means an
    // empty pool, and the sparks aren't tried.
    if (!wet && !emit_one([&](fxparticle_t& p) {
            p.size = 1;
            p.alpha = uniform(100, 150);
            p.texture = SmokeTexture();
            colour(p, 187, 187, 187);
            life(p, 5);
            p.flags = FxFlag::kGrowFadeDrown;
            p.origin = origin;
            p.velocity = {F((r() & 3) - 1), F((r() & 3) - 1), uniform(6, 12)};
        }))
        return;
    emit(10, [&](fxparticle_t& p) {
        // Needed for the bubble case, since ImpactBubble sets no size.
        p.size = 1;
        if (!wet)
            ImpactSpark(p);
        else
            ImpactBubble(p);
        p.origin = origin + masked(7, 4);
        p.velocity = direction + masked(127, 64);
    });
}

void R_FxSpikeImpact(const Vec3& origin, const Vec3& normal) {
    // The unit copy places the puff one unit off the surface. The sparks below use the normal as
    // it was passed, so a longer one throws them harder.
    Vec3 n = normal;
    Math_MakeUnit(n);
    const bool wet = liquid(leaf_contents(origin));
    if (!wet && !emit_one([&](fxparticle_t& p) {
            p.size = 1;
            p.alpha = 200;
            p.texture = SmokeTexture();
            p.flags = FxFlag::kGrowFadeDrown;
            p.additive = 1;
            life(p, 5);
            colour(p, 187, 187, 187);
            p.origin = origin + n;
            p.velocity = masked(3, 1);
        }))
        return;
    emit(123, [&](fxparticle_t& p) {
        p.origin = origin;
        if (!wet) {
            ImpactSpark(p);
        } else {
            ImpactBubble(p);
            // Sizes vary for bubbles only; a spark keeps the size from ImpactSpark.
            p.size = uniform(1, 6);
        }
        for (int i = 0; i < 3; ++i) p.velocity[i] = normal[i] * uniform(1, 10) + uniform(-32, 32);
    });
}

void R_FxBeamImpact(const Vec3& origin, const Vec3& direction) {
    if (!emit_one([&](fxparticle_t& p) {
            p.size = 1;
            p.alpha = 200;
            p.texture = SmokeTexture();
            life(p, 5);
            p.flags = FxFlag::kGrowFadeDrown;
            p.origin = origin;
            p.velocity = masked(3, 1);
        }))
        return;
    emit(46, [&](fxparticle_t& p) {
        ImpactSpark(p);
        // Replaces the falling flag from ImpactSpark, so these sparks rise under the flame rule.
        p.flags = FxFlag::kFlame;
        p.origin = origin;
        p.velocity.x = direction.x * uniform(1, 10) + uniform(-32, 32);
        p.velocity.y = direction.y * uniform(1, 10) + uniform(-32, 32);
        // The wider upper limit sends the spray upward on average.
        p.velocity.z = direction.z * uniform(1, 10) + uniform(-32, 64);
    });
}

void R_FxLavaBurst(const Vec3& origin) {
    // The two loops only decide how many particles are made; a and b don't enter into their
    // places. The random steps make the number vary, with 16 x 16 = 256 as the most.
    for (int a = -8; a <= 7; a += 1 + rnd(3))
        for (int b = -8; b <= 7; b += 1 + rnd(3)) {
            const bool made = emit_one([&](fxparticle_t& p) {
                p.texture = R_FxTextureOfKind(FX_TEX_FIRE);
                p.size = 2;
                p.bounce = 1;
                p.alpha = 200;
                colour(p, 163, 39, 11);
                life(p, 5);
                p.flags = FxFlag::kFalling;
                // Each step of this type makes further flames and a flare through the hooks. Its
                // growth of 2 per second cancels the shrinking of the falling rule.
                p.type = FX_TYPE_FLAME_JET;
                int g = rnd(3), h = rnd(3);
                if (g + h < 6) {
                    g += rnd(8);
                    h += rnd(8);
                }
                // One height serves all three axes, so the sideways offset widens with it: at l =
                // 10 and g = 3 the particle starts 30 units to the side, and at l = 0 it starts at
                // the origin.
                const float l = std::trunc(uniform(-2, 16));
                const float sx = (r() & 1) ? 1.0f : -1.0f;
                const float sy = (r() & 1) ? 1.0f : -1.0f;
                p.origin = origin + Vec3{l * sx * F(g), l * sy * F(h), l};
                p.velocity = (p.origin - origin) * 2;
                // Replaces the upward part set on the line above, adding 128 to 255 so that the
                // burst shoots up.
                p.velocity.z = uniform(128, 255) + (p.origin.z - origin.z) * 2;
                p.additive = 1;
            });
            if (!made) return;
        }
}

void R_FxTeleportFlash(const Vec3& origin) {
    // Up to 512 particles on an 8 x 8 x 8 grid with 4 units between cells.
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j)
            for (int k = 0; k < 8; ++k) {
                const bool made = emit_one([&](fxparticle_t& p) {
                    p.texture = fx_textures.bolt;
                    p.size = uniform(1, 10);
                    colour(p, 255, 255, 255);
                    p.flags = FxFlag::kSettleFastFade;
                    p.alpha = uniform(100, 200);
                    life(p, 1);
                    p.origin = origin + Vec3{F(-16 + 4 * i + (r() & 7)), F(-16 + 4 * j + (r() & 7)),
                                             F(-16 + 4 * k + (r() & 7))};
                    // The velocity follows the cell, so the grid spreads as it moves. On x it runs
                    // from -48..-17 in the first cells to 8..39 in the last, while z is shifted 40
                    // higher and mostly rises.
                    p.velocity = {F(-48 + 8 * i + (r() & 31)), F(-48 + 8 * j + (r() & 31)),
                                  F(-8 + 8 * k + (r() & 31))};
                    p.additive = 1;
                });
                // Leaves all three loops at once, since an empty pool would refuse the remaining
                // cells too.
                if (!made) return;
            }
}

// The count's particles all start at the same place with the same velocity, so a larger count
// makes a brighter spot and not a wider one. The texture and flags go in unchecked; with flags of
// kNone, R_FxFreeParticle keeps the particles until their time is up.
void R_FxCustom(const Vec3& origin, const Vec3& colourVector, const Vec3& velocity, int count, int texture,
                float bounce, float size, int seconds, int flags) {
    emit(count, [&](fxparticle_t& p) {
        p.texture = texture;
        p.alpha = 200;
        p.bounce = bounce;
        p.size = size;
        life(p, F(seconds));
        colour(p, colourVector);
        p.flags = flags;
        p.additive = 1;
        p.origin = origin;
        p.velocity = velocity;
    });
}

// Winds a chain of line particles around the path. The roll angle advances at each point, and the
// point lies 6 units along the turned right vector.
void R_FxRailTrail(const Vec3& start, const Vec3& end, const Vec3& angles) {
    Vec3 turning = angles;
    Vec3 previous;
    walk_line(start, end, kRailStep, [&](const Vec3& at, int i) {
        turning.z += kRailTurn;
        Vec3 forward, right, up;
        Math_AnglesToVectors(turning, &forward, &right, &up);
        const Vec3 point = at + right * kRailOffset;
        // The first point has no predecessor to be joined to.
        if (i > 0) R_FxParticleLine(previous, point, true);
        previous = point;
    });
}

// Makes one particle per unit of the line, each thrown outward along a right vector that turns as
// the walk goes on. A long line can use up much of the pool.
void R_FxTrail(const Vec3& start, const Vec3& end, const Vec3& angles) {
    Vec3 turning = angles;
    walk_line(start, end, 1, [&](const Vec3& at, int) {
        Vec3 forward, right, up;
        Math_AnglesToVectors(turning, &forward, &right, &up);
        const bool made = emit_one([&](fxparticle_t& p) {
            p.alpha = 250;
            p.size = 4;
            life(p, 55);
            p.flags = FxFlag::kQuickFade;
            palette(p, 208 + (r() & 7));
            p.texture = fx_textures.flama;
            p.origin = at + right;
            p.velocity = right * 80;
            p.additive = 1;
        });
        turning.z += kTrailTurn;
        // Tells walk_line whether the pool still had a particle.
        return made;
    });
}

void R_FxParticleBlast(const Vec3& origin, const Vec3& velocity, int count, const Vec3& colourVector,
                       int jitterBy) {
    emit(count, [&](fxparticle_t& p) {
        p.size = 1;
        // Each axis gets a whole number from 0 to 31 that multiplies the size, so the quads come
        // out unevenly stretched along the world axes.
        p.scale = {F((r() + 1) & 31), F((r() + 1) & 31), F((r() + 1) & 31)};
        p.alpha = 80;
        p.texture = fx_textures.particle;
        colour(p, colourVector);
        life(p, 15);
        p.origin = origin;
        if (jitterBy != 0) {
            // The mask 2j - 1 of a negative or huge jitter is taken as it comes; only the
            // arithmetic is kept inside int.
            const long long j = jitterBy;
            // With j = 16 the mask is 31 and the offsets are -16..15. A j that isn't a power of
            // two leaves gaps: j = 3 gives the mask 5 and the offsets -3, -2, 1 and 2.
            const int mask = static_cast<int>((2 * j - 1) & 0x7FFFFFFF);
            for (int a = 0; a < 3; ++a) p.origin[a] += static_cast<float>((r() & mask) - j);
        }
        p.velocity = velocity;
        p.additive = 1;
    });
}

void R_FxExplosionFlames(const Vec3& origin) {
    // Drawn once, so all the flames of one call have the same whole-number size.
    const float s = std::trunc(uniform(3, 12));
    emit(12, [&](fxparticle_t& p) {
        colour(p, 227, 151, 79);
        p.alpha = 128;
        life(p, 5);
        p.texture = fx_textures.particle;
        p.flags = FxFlag::kFlame;
        p.size = s;
        p.velocity = jitter(28);
        p.origin = origin + Vec3{0, 0, 4};
        p.additive = 1;
    });
}

void R_FxTwinkle(const Vec3& origin) {
    emit(256, [&](fxparticle_t& p) {
        p.alpha = 200;
        p.flags = FxFlag::kFlame;
        p.size = 1;
        life(p, 1);
        // Flickering particles get random kicks and lose alpha each time their think time passes,
        // while the flame rule shrinks their size of 1 away in about half a second.
        p.type = FX_TYPE_FLICKER;
        palette(p, 206 + r() % 6);
        p.texture = fx_textures.particle;
        p.origin = origin;
        p.velocity = masked(128, 64);
    });
}

void R_FxFlameBurst(const Vec3& origin, float scale) {
    // The clamps keep the conversion to int defined and leave room for doubling the values below.
    // A scale of 3 gives k = 96 and m = 21.
    int k = static_cast<int>(std::clamp(scale * 32, -1e6f, 1e6f));
    const int m = static_cast<int>(std::clamp(scale * 7, -1e6f, 1e6f));
    int j = 0;
    emit(6, [&](fxparticle_t& p) {
        // Each particle's reach feeds into the next one's through k, and the mask keeps it within
        // 0..63.
        j = (r() + k) & 63;
        k = j;
        p.type = FX_TYPE_DIM_SOMETIMES;
        life(p, 20);
        // Half of the flames get the first colour, one in eight the blue one and the remaining
        // three in eight the darker one.
        const int pick = r() & 7;
        if (pick < 4)
            colour(p, 227, 151, 79);
        else if (pick == 4)
            colour(p, 79, 151, 227);
        else
            colour(p, 177, 105, 29);
        p.alpha = 128;
        const int size_pick = r() & 3;
        // The last case covers two of the four picks. With a scale of 3 the sizes are 30, 45 or
        // 21, and the next line raises them to 35, 50 or 26.
        p.size = size_pick == 0 ? scale * 10 : size_pick == 1 ? scale * 15 : scale * 7;
        if (p.size < 255) p.size += 5;
        p.texture = R_FxTextureOfKind(FX_TEX_FIRE);
        p.bounce = 1;
        p.flags = (r() & 1) ? FxFlag::kFlame : FxFlag::kHotFlame;
        // The sideways range is -m..m+1, or -21..22 for a scale of 3. The upward speed is either
        // 92 or 100, as the mask keeps a single bit.
        p.velocity = {F(((2 * m + 1) & r()) - m), F(((2 * m + 1) & r()) - m), F(100 - (r() & 8))};
        p.origin = origin + Vec3{F(((2 * j + 1) & r()) - j), F(((2 * j + 1) & r()) - j), 0};
        p.additive = 1;
    });
}
