/*
 * Fills in particles for weather, smoke, fire, glows, lines and other effects around a point, in a
 * box or between two ends. A public function hands emit or emit_one a lambda that sets the fields
 * of the particle it is given. Shared helpers set the common fields first and the lambda then adds
 * or replaces the rest, so that order matters. Much of the randomness comes from ANDing r() with a
 * mask, and a mask with gaps in its bits gives a range with gaps. Scales, colours and spreads from
 * callers are bounded before they reach integer arithmetic.
 */
#include "render/particles/fx_ambient.h"

#include "client/client.h"
#include "render/particles/fx_pool.h"
#include "render/particles/fx_vocab.h"

#include <algorithm>
#include <cmath>

using namespace fx;

namespace {

constexpr int kBoxSteps = 2048;         // resolution of a spot on a box's top face
constexpr float kBoxDrop = 10;          // box particles start this far below the top
constexpr int kFogLattice = 4;          // the fog bank's lattice side
constexpr int kCloudLattice = 32;       // the big smoke cloud's lattice side
constexpr int kLatticeLimit = 1 << 20;  // largest jitter or spread that keeps the masks in range
constexpr float kScaleLimit = 1e6f;     // scales beyond this are cut before the integer masks
constexpr int kSpurtBubbleOdds = 7;     // one call in eight of a lava spurt makes a bubble

constexpr int kFlame[3] = {227, 151, 79};
constexpr int kBlue[3] = {79, 151, 227};
constexpr int kEmber[3] = {177, 105, 29};

void Colour(fxparticle_t& p, const int (&c)[3]) {
    colour(p, c[0], c[1], c[2]);
}
void White(fxparticle_t& p) {
    colour(p, 255, 255, 255);
}
int SmokeSet() {
    return R_FxTextureOfKind(FX_TEX_SMOKE);
}
int FlameFlags() {
    return (r() & 1) ? FxFlag::kHotFlame : FxFlag::kFlame;
}
float F(int value) {
    return static_cast<float>(value);
}

// trunc(scale x factor), cut to a range where the masks below stay whole numbers.
int Trunc(float value) {
    // Turning NaN, infinity or a huge float into an int is undefined. The cut at 1,000,000 also
    // keeps the 2m + 1 of Spread near 2,000,000, well inside an int.
    if (!std::isfinite(value)) return 0;
    return static_cast<int>(std::clamp(value, -kScaleLimit, kScaleLimit));
}
float Finite(float value, float fallback) {
    return std::isfinite(value) ? value : fallback;
}
// A colour from outside, brought into a range where truncating each float to a byte is defined.
Vec3 Bytes(const Vec3& c) {
    // NaN is no valid input for std::clamp, so it is tested first and becomes 0; 300 becomes 255
    // and -5 becomes 0.
    const auto byte = [](float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 255.0f) : 0.0f; };
    return {byte(c.x), byte(c.y), byte(c.z)};
}

// (((2m + 1) AND r) - m): a spread of about -m..m that grows with m.
float Spread(int m) {
    // The mask decides which offsets can occur: m = 7 gives 15 and so each whole number from -7 to
    // 8, but m = 2 gives 5, which leaves just -2, -1, 2 and 3.
    return F(((2 * m + 1) & r()) - m);
}

// A random spot of the box's top face, kBoxDrop below it.
Vec3 BoxSpot(const Vec3& c1, const Vec3& c2) {
    // The fraction runs from 0 to 2047/2048, just short of the c2 edge: with x from 0 to 1024, a
    // draw of 512 gives 256. The height comes from c2 alone, so c2 has to be the top corner.
    return {c1.x + (c2.x - c1.x) * F(r() & (kBoxSteps - 1)) / kBoxSteps,
            c1.y + (c2.y - c1.y) * F(r() & (kBoxSteps - 1)) / kBoxSteps, c2.z - kBoxDrop};
}
// Places a particle first and then lets fill set the other fields, so a fill that wrote origin
// would undo the placing. fill is called once for each particle, which is why it is not forwarded.
template <class Fill>
void BoxFall(const Vec3& c1, const Vec3& c2, int count, Fill&& fill) {
    emit(count, [&](fxparticle_t& p) {
        p.origin = BoxSpot(c1, c2);
        fill(p);
    });
}

// The falls of drifting specks: a quarter of them start dying at once (life 0).
void SpeckFall(fxparticle_t& p, int size_mask, int size_offset) {
    life(p, F((r() & 3) * 10));
    // The mask 13 has bits 8, 4 and 1, so with offset 1 the sizes are 1, 2, 5, 6, 9, 10, 13 and
    // 14.
    p.size = F((r() & size_mask) + size_offset);
    p.alpha = F((r() & 8) + 201);
    p.flags = FxFlag::kWander;
}
float Drift() {
    // Masking with 50 leaves 0, 2, 16, 18, 32, 34, 48 or 50, so the drift runs from 0 to 4500 and
    // is not negative. A caller gets both directions by subtracting from it, as R_FxEmberFall
    // does.
    return F(((-14 - r()) & 50) * 90);
}
float Sink() {
    return F((25 - r()) & 75);
}

// The puffs lying on a liquid surface, 255 units across.
Vec3 SurfaceSpot(const Vec3& point) {
    return {point.x + F(r() & 255) - 127, point.y + F(r() & 255) - 127, point.z + 1};
}
// Leaves alpha and colour to the caller, who sets them after this call. Size, life and either
// scale can come out as 0.
void SurfacePuff(fxparticle_t& p, const Vec3& point) {
    p.size = F(r() & 7);
    p.scale = {F((r() + 1) & 15), F((r() + 1) & 15), 0};
    p.texture = SmokeSet();
    p.flags = FxFlag::kMote;
    life(p, F(r() & 15));
    p.origin = SurfaceSpot(point);
}

// Only the height of these is scaled: they are drawn one unit wide and deep.
Vec3 Tall(float z) {
    return {1, 1, z};
}

// Motes and cloud puffs rising into a light.
void Mote(fxparticle_t& p, int alpha_mask) {
    p.size = F(r() & 3);
    p.scale = Tall(F((r() + 1) & 127));
    p.alpha = F(r() & alpha_mask);
    p.texture = SmokeSet();
    p.flags = FxFlag::kMote;
    White(p);
    life(p, F(r() & 7));
}

// Fire colours: flame 1/2, blue 1/8, ember 3/8 (the blue of the spurts is a little darker).
void SpurtColour(fxparticle_t& p) {
    const int pick = r() & 7;
    if (pick < 4)
        Colour(p, kFlame);
    else if (pick == 4)
        colour(p, 70, 151, 227);
    else
        colour(p, 186, 105, 29);
}
// Sizes of the spurts and black smoke: scale x 10 (1/4), x 15 (1/4) or x 7 (1/2), small ones
// 5 larger.
float SpurtSize(float scale) {
    const int pick = r() & 3;
    float size = scale * (pick == 0 ? 10.0f : (pick == 1 ? 15.0f : 7.0f));
    // With scale 1 the sizes are 15, 20 and 12; with scale 20 a pick of 1 gives 300, which stays
    // as it is.
    if (size < 255) size += 5;
    return size;
}

void Bubble(const Vec3& point, int texture) {
    // Checked before a particle is asked for, so a point outside water costs no particle. Only the
    // given point is tested; the bubble itself starts up to 2 units away on each axis.
    if (leaf_contents(point) != CONTENTS_WATER) return;
    emit_one([&](fxparticle_t& p) {
        colour(p, 227, 251, 251);
        life(p, 5);
        p.alpha = uniform(100, 200);
        p.texture = texture;
        p.flags = FxFlag::kBubble;
        p.additive = 1;
        p.size = uniform(1, 3);
        p.velocity = {uniform(-1, 1), uniform(-1, 1), uniform(0, 4)};
        p.origin = point + Vec3{uniform(-2, 2), uniform(-2, 2), uniform(0, 2)};
    });
}

void Line(const Vec3& from, const Vec3& to, const Vec3& c) {
    emit_one([&](fxparticle_t& p) {
        p.texture = fx_textures.bparticle;
        p.bounce = 1;
        p.size = 1;
        p.alpha = 255;
        colour(p, Bytes(c));
        life(p, 0.01f);
        p.additive = 1;
        p.drawKind = FX_DRAW_LINE;
        p.origin = from;
        p.point2 = to;
    });
}

// A meteor falling at 150 units a second, leaving flames and smoke.
void Meteor(fxparticle_t& p, const Vec3& at) {
    p.size = 5;
    p.alpha = 5;
    life(p, 35);
    p.texture = fx_textures.particle;
    White(p);
    p.additive = 1;
    p.type = FX_TYPE_MISSILE_FLAME;
    p.origin = at;
    p.velocity = {0, 0, -150};
}

}  // namespace

void R_FxGreySmokePuff(const Vec3& point) {
    emit_one([&](fxparticle_t& p) {
        SurfacePuff(p, point);
        p.alpha = uniform(0.1f, 3.0f);
        colour(p, 64, 64, 64);
    });
}

void R_FxWhiteSmokePuff(const Vec3& point) {
    emit_one([&](fxparticle_t& p) {
        SurfacePuff(p, point);
        p.alpha = uniform(0.1f, 32);
        p.texture = R_FxTextureOfKind(FX_TEX_SMOKE);
        White(p);
        p.velocity = {0, 0, uniform(0, 10)};
    });
}

void R_FxSurfaceMist(const Vec3& point, float red, float green, float blue, float maxAlpha) {
    emit_one([&](fxparticle_t& p) {
        p.size = uniform(1, 3);
        const float s = uniform(8, 260);
        p.scale = {s, s, 0};
        // A NaN or infinite maxAlpha is replaced by 10, which makes both limits equal.
        p.alpha = uniform(10, Finite(maxAlpha, 10));
        p.texture = R_FxTextureOfKind(FX_TEX_BUILTIN_SMOKE);
        p.flags = FxFlag::kMist;
        colour(p, Bytes({red, green, blue}));
        life(p, uniform(0, 100));
        p.origin = SurfaceSpot(point);
    });
}

void R_FxRedSmokePuff(const Vec3& point) {
    emit_one([&](fxparticle_t& p) {
        SurfacePuff(p, point);
        p.alpha = F(r() & 7);
        colour(p, 250, 100, 100);
        p.additive = 1;
    });
}

void R_FxCloudPuff(const Vec3& point) {
    emit_one([&](fxparticle_t& p) {
        Mote(p, 15);
        // Half the puffs land at -15 to 48 on x and y and the other half at -63 to 64, so they lie
        // denser near the point.
        if (r() & 1)
            p.origin = {point.x + F(r() & 63) - 15, point.y + F(r() & 63) - 15, point.z - 1};
        else
            p.origin = {point.x + F(r() & 127) - 63, point.y + F(r() & 127) - 63, point.z - 1};
    });
}

void R_FxLightMote(const Vec3& point, int spread) {
    spread = std::clamp(spread, 0, kLatticeLimit);
    emit_one([&](fxparticle_t& p) {
        Mote(p, 3);
        // spread works as a bit mask: 63 gives offsets from -31 to 32, while 64 has a single bit
        // and gives just -32 or 32.
        p.origin = {point.x + F(spread & r()) - F(spread / 2), point.y + F(spread & r()) - F(spread / 2),
                    point.z - 1};
    });
}

void R_FxRisingSmoke(const Vec3& point) {
    emit_one([&](fxparticle_t& p) {
        p.size = F((r() & 31) + 23);
        p.alpha = uniform(210, 240);
        p.texture = R_FxTextureOfKind(FX_TEX_SMOKE);
        p.bounce = 1;
        p.flags = FxFlag::kRisingSmoke;
        p.velocity = {F((r() & 7) - 4), F((r() & 7) - 4), F((r() & 15) - 2)};
        colour(p, 220, 220, 220);
        life(p, 25);
        p.origin = point + Vec3{F((r() & 31) - 16), F((r() & 31) - 16), uniform(-16, 16)};
    });
}

void R_FxSnowFall(const Vec3& c1, const Vec3& c2, int count) {
    BoxFall(c1, c2, count, [](fxparticle_t& p) {
        life(p, 10);
        p.alpha = 220;
        p.size = uniform(1, 4);
        p.texture = R_FxTextureOfKind(FX_TEX_SNOW);
        p.flags = FxFlag::kWander;
        p.additive = 1;
        White(p);
        p.velocity = {0, 0, -50};
    });
}

void R_FxSnowFall2(const Vec3& c1, const Vec3& c2, int count) {
    BoxFall(c1, c2, count, [](fxparticle_t& p) {
        SpeckFall(p, 13, 1);
        p.texture = R_FxTextureOfKind(FX_TEX_SNOW);
        p.additive = 1;
        // A separate draw for each byte; the mask leaves even numbers from 0 to 30, so the specks
        // are dark and uneven in tint.
        for (std::uint8_t& byte : p.color) byte = static_cast<std::uint8_t>((r() - 9) & 30);
        p.velocity = {Drift(), Drift(), Sink()};
    });
}

void R_FxEmberFall(const Vec3& c1, const Vec3& c2, int count) {
    BoxFall(c1, c2, count, [](fxparticle_t& p) {
        SpeckFall(p, 13, 11);
        p.texture = (r() & 1) ? fx_textures.smoke[1] : fx_textures.smoke[0];
        p.additive = 1;
        Colour(p, kFlame);
        // Moves the range of 0 to 4500 down to -1140 to 3360, so the embers can drift either way
        // but lean toward positive x and y.
        p.velocity = {Drift() - 1140, Drift() - 1140, Sink()};
    });
}

namespace {
// smoke1, each later one of smoke2, smoke3 and particle taking over with probability 1/2.
int DustTexture() {
    // The last coin that succeeds wins, so the odds are 1/2 for particle, 1/4 for smoke[2] and 1/8
    // each for smoke[1] and smoke[0].
    int texture = fx_textures.smoke[0];
    if (r() & 1) texture = fx_textures.smoke[1];
    if (r() & 1) texture = fx_textures.smoke[2];
    if (r() & 1) texture = fx_textures.particle;
    return texture;
}
}  // namespace

void R_FxDustFall(const Vec3& c1, const Vec3& c2, int count) {
    BoxFall(c1, c2, count, [](fxparticle_t& p) {
        SpeckFall(p, 13, 11);
        p.texture = DustTexture();
        p.additive = 1;
        colour(p, 250, 250, 250);
        p.velocity = {Drift(), Drift(), Sink()};
    });
}

void R_FxAshFall(const Vec3& c1, const Vec3& c2, int count) {
    BoxFall(c1, c2, count, [](fxparticle_t& p) {
        SpeckFall(p, 43, 41);
        p.texture = DustTexture();
        p.velocity = {Drift() - 1000, Drift() - 1000, Sink()};
    });
}

void R_FxRainFall(const Vec3& c1, const Vec3& c2, int count) {
    BoxFall(c1, c2, count, [](fxparticle_t& p) {
        life(p, 10);
        p.scale = Tall(100);
        p.alpha = 200;
        p.texture = fx_textures.particle;
        p.flags = FxFlag::kRain;
        p.size = F((r() & 3) + 1);
        White(p);
        p.velocity = {0, 0, -400};
    });
}

void R_FxFogBank(clentity_t* entity) {
    if (!entity) return;
    const Vec3 o = entity->origin;
    for (int u = 0; u < kFogLattice; ++u) {
        for (int v = 0; v < kFogLattice; ++v) {
            // The coin ends the whole bank, not just this cell: at best the first puff appears in
            // half of the calls and the second in a quarter, so a call makes about one on average.
            if (r() & 1) return;
            const bool made = emit_one([&](fxparticle_t& p) {
                p.texture = fx_textures.smoke[2];
                p.bounce = 1;
                p.size = 6;
                p.alpha = 221;
                colour(p, 255, 222, 222);
                life(p, 35);
                p.flags = (r() & 1) ? FxFlag::kSettleFastFade : FxFlag::kGrowFade;
                p.additive = 1;
                // r() & 17 is 0, 1, 16 or 17, so the puffs lie from -20 to 27 around the entity on
                // x and y. The height grows with both u and v, from -40 up to 27.
                p.origin = {o.x - 20 + F(10 * u + (r() & 17)), o.y - 20 + F(10 * v + (r() & 17)),
                            o.z - 40 + F(10 * u + 10 * v + (r() & 7))};
                // x takes v and y takes u, the reverse of the placing. In z the product lies
                // between about -72 and 52, so with 120 added the velocity is upward, at about 48
                // to 172.
                p.velocity = {F((-16 + 8 * v + (r() & 7)) * (r() & 113)) * 0.003f,
                              F((-16 + 8 * u + (r() & 7)) * (r() & 113)) * 0.003f,
                              F((r() & 113) * ((r() & 7) - 32 + 8 * u + 8 * v)) * 0.02f + 120};
            });
            if (!made) return;
        }
    }
}

void R_FxFogBankAt(const Vec3& point) {
    // R_FxFogBank reads nothing but origin, so the other fields can stay as they are. The record
    // is static and shared between calls, so calls must not overlap.
    static clentity_t place;
    place.origin = point;
    R_FxFogBank(&place);
}

void R_FxSteam(const Vec3& point) {
    emit_one([&](fxparticle_t& p) {
        p.texture = R_FxTextureOfKind(FX_TEX_SMOKE);
        p.bounce = 1;
        p.alpha = 250;
        p.size = uniform(5, 22);
        p.alphaMax = uniform(5, 40);
        life(p, 32);
        p.angle = static_cast<int>(uniform(0, 360));
        if (r() & 1)
            colour(p, 219, 211, 227);
        else
            colour(p, 222, 222, 222);
        p.flags = FxFlag::kRisingSmoke;
        p.velocity = {uniform(-10, 10), uniform(-10, 10), uniform(-5, 20)};
        p.origin = point + Vec3{uniform(-10, 10), uniform(-10, 10), uniform(-10, 30)};
    });
}

void R_FxBigSmokeCloud(const Vec3& point) {
    for (int u = 0; u < kCloudLattice; ++u) {
        // Each emit makes one row, with v as the number of the puff in that row; the full cloud is
        // 32 * 32 = 1024 puffs.
        const bool made = emit(kCloudLattice, [&](fxparticle_t& p, int v) {
            p.texture = fx_textures.smoke[2];
            p.bounce = 1;
            p.size = 28;
            p.alpha = 200;
            life(p, 45);
            colour(p, 222, 222, 222);
            p.flags = FxFlag::kGrowFade;
            p.additive = 1;
            p.origin = point + Vec3{F(-128 + 8 * v + (r() & 7)), F(-128 + 8 * u + (r() & 7)), F(r() & 63)};
            // On x and y the first factor has the sign of the puff's place: v = 0 gives -128 to
            // -121 and v = 31 gives 120 to 127. Puffs therefore move away from the centre, or
            // stand still on an axis where either factor is 0.
            p.velocity = {F((-128 + 8 * v + (r() & 7)) * (r() & 113)),
                          F((-128 + 8 * u + (r() & 7)) * (r() & 113)), F((r() & 113) * 256 + 50)};
        });
        if (!made) return;
    }
}

void R_FxLavaSpurt(const Vec3& point, float scale) {
    emit_one([&](fxparticle_t& p) {
        life(p, 20);
        SpurtColour(p);
        p.alpha = F(r() & 63);
        p.size = SpurtSize(scale);
        p.texture = R_FxTextureOfKind(FX_TEX_FIRE_OR_SMOKE);
        p.flags = FlameFlags();
        // Has to follow the normal settings, since it replaces texture, size, alpha and flags.
        // Colour, life and the velocity below are common to both kinds.
        if ((r() & 7) == kSpurtBubbleOdds) {
            p.texture = fx_textures.bubble;
            p.bounce = 1;
            p.size = 3;
            p.alpha = 3;
            p.flags = FxFlag::kBubble;
        }
        p.additive = 1;
        const int m = Trunc(scale * 7);
        p.velocity = {Spread(m), Spread(m), F(100 - (r() & 8))};
        // The mask keeps j within 0 to 63 whatever the scale, so the spurt starts at most 64 units
        // from the point on x and y.
        const int j = (r() + Trunc(scale * 32)) & 63;
        p.origin = {point.x + Spread(j), point.y + Spread(j), point.z};
    });
}

void R_FxBlackSmoke(const Vec3& point, float scale) {
    emit_one([&](fxparticle_t& p) {
        life(p, 20);
        p.alpha = F(r() & 127);
        p.size = SpurtSize(scale);
        p.texture = SmokeSet();
        if (r() & 1) p.flags = FxFlag::kCloud;
        const int m = Trunc(scale * 2);
        p.velocity = {Spread(m), Spread(m), F(30 - (r() & 8))};
        const int j = (r() + Trunc(scale * 7)) & 63;
        // Starts between 2j and 3j above the point, so a puff with a wider scatter also starts
        // higher: j = 63 gives 126 to 189.
        p.origin = {point.x + Spread(j), point.y + Spread(j), point.z + F((r() & j) + 2 * j)};
    });
}

void R_FxBurningBox(const Vec3& point, float scale) {
    int e = Trunc(scale * 7);
    int k = Trunc(scale * 31);
    emit(6, [&](fxparticle_t& p) {
        life(p, 20);
        const int pick = r() & 7;
        Colour(p, pick < 4 ? kFlame : (pick < 7 ? kEmber : kBlue));
        p.alpha = F(r() & 127);
        const int sizes = r() & 3;
        p.size = scale * (sizes == 0 ? 20.0f : (sizes == 1 ? 30.0f : 15.0f));
        const int textures = r() & 3;
        p.texture =
            textures < 2 ? fx_textures.smoke[0] : (textures == 2 ? fx_textures.fire : fx_textures.smoke[1]);
        // Takes over from the choice above half the time, leaving 1/4 for smoke[0] and 1/8 each
        // for fire and smoke[1].
        if (r() & 1) p.texture = fx_textures.flama;
        p.bounce = 1;
        p.flags = FlameFlags();
        p.additive = 1;
        // After this step e is 0 or 1 whatever the scale was. Spread(0) is 0 or 1 and Spread(1)
        // runs from -1 to 2, so the sideways speed stays within -1 to 2. The step for k below does
        // the same for the starting place.
        e = (e + r()) & 1;
        p.velocity = {Spread(e), Spread(e), F(100 - (r() & 8))};
        k = (k + r()) & 1;
        p.origin = {point.x + Spread(k), point.y + Spread(k), point.z};
    });
}

void R_FxEmberGlow(const Vec3& point, float scale) {
    int c = Trunc(scale * 127);
    emit(6, [&](fxparticle_t& p) {
        life(p, 20);
        if (r() & 1) Colour(p, kFlame);
        p.texture = fx_textures.circle;
        p.alpha = 60;
        p.flags = FxFlag::kPuff;
        p.additive = 1;
        p.size = scale * 2;
        c = (c + r()) & 1;
        // c is 0 or 1 here, so the speeds are -50, 0, 50 or 100 on each axis.
        p.velocity = {Spread(c) * 50, Spread(c) * 50, 0};
        p.origin = point;
    });
}

void R_FxPaleGlow(const Vec3& point, float size) {
    emit_one([&](fxparticle_t& p) {
        life(p, 20);
        if (r() & 1) colour(p, 227, 251, 252);
        p.texture = fx_textures.circle;
        p.size = size;
        p.alpha = 60;
        p.flags = FxFlag::kPuff;
        p.additive = 1;
        p.origin = point;
    });
}

void R_FxSnowflake(const Vec3& point) {
    emit_one([&](fxparticle_t& p) {
        p.alpha = 80;
        p.size = F((r() - 2) & 3);
        p.texture = R_FxTextureOfKind(FX_TEX_SNOW);
        p.flags = FxFlag::kWander;
        White(p);
        life(p, 15);
        p.additive = 1;
        p.origin = point + masked(127, 63);
        p.velocity = {0, 0, -F((r() + 20) & 63)};
    });
}

void R_FxRaindrop(const Vec3& point) {
    emit_one([&](fxparticle_t& p) {
        p.size = F(~r() & 1);
        p.alpha = 70;
        p.texture = fx_textures.particle;
        p.flags = FxFlag::kRain;
        White(p);
        p.scale = Tall(F((r() + 1) & 63));
        life(p, 2);
        p.additive = 1;
        p.origin = point + masked(127, 63);
        p.velocity = {0, 0, -F((r() - 128) & 511)};
    });
}

void R_FxMeteor(const Vec3& point) {
    emit_one([&](fxparticle_t& p) { Meteor(p, point + masked(127, 63)); });
}

fxparticle_t* R_FxMeteor2(const Vec3& point) {
    // Stays null when emit_one does not run the lambda, so the caller has to test the result
    // before using it.
    fxparticle_t* made = nullptr;
    emit_one([&](fxparticle_t& p) {
        Meteor(p, point);
        made = &p;
    });
    return made;
}

void R_FxPinkPuff(const Vec3& point) {
    emit_one([&](fxparticle_t& p) {
        p.size = F((r() + 12) & 31);
        p.alpha = F((r() + 8) & 31);
        p.texture = SmokeSet();
        p.bounce = 1;
        p.flags = FxFlag::kFlame;
        life(p, 8);
        colour(p, 255, 100, 110);
        p.origin = point + masked(127, 63);
    });
}

void R_FxFogPuff(const Vec3& point) {
    emit(6, [&](fxparticle_t& p) {
        life(p, 20);
        p.size = F(r() & 7);
        p.scale = {F(r() & 127), F(r() & 127), 0};
        White(p);
        p.alpha = F(r() & 31);
        p.texture = SmokeSet();
        p.additive = 1;
        p.origin = {point.x + F(r() & 63) - 32, point.y + F(r() & 63) - 32, point.z};
    });
}

void R_FxColorBlobs(const Vec3& origin, const Vec3& velocity, int count, const Vec3& colour_bytes, int jitter,
                    int seconds) {
    const int j = std::clamp(jitter, 0, kLatticeLimit);
    emit(count, [&](fxparticle_t& p) {
        p.size = 1;
        p.scale = {F((r() + 1) & 31), F((r() + 1) & 31), F((r() + 1) & 31)};
        p.alpha = 80;
        p.texture = fx_textures.particle;
        colour(p, Bytes(colour_bytes));
        p.additive = 1;
        life(p, F(seconds));
        p.origin = origin;
        // With j = 0 the first argument would be -1, a mask with all bits set, so the exact origin
        // is kept instead; j = 16 gives 31 and 16.
        if (j != 0) p.origin += masked(2 * j - 1, j);
        p.velocity = velocity;
    });
}

void R_FxBubble(const Vec3& point) {
    Bubble(point, fx_textures.bubble);
}

void R_FxBloodBubble(const Vec3& point) {
    Bubble(point, fx_textures.blood);
}

void R_FxSplash(const Vec3& point) {
    emit(8, [&](fxparticle_t& p) {
        p.size = uniform(2, 6);
        p.alpha = F((r() & 32) | 10);
        p.texture = R_FxTextureOfKind(FX_TEX_SMOKE);
        p.bounce = 1;
        p.flags = FxFlag::kRisingSmoke;
        // Sideways speeds are -4 to 3 and the vertical one is -4 to 11, so a quarter of the drops
        // start downward.
        p.velocity = {F((r() & 7) - 4), F((r() & 7) - 4), F((r() & 15) - 4)};
        colour(p, 120, 150, 130);
        life(p, 16);
        p.origin = point + uniform3(0, 4);
    });
}

void R_FxLightningGlow(const Vec3& from, const Vec3& to) {
    // The three particles share both ends but draw their own size and colour, so one call can mix
    // white and blue.
    emit(3, [&](fxparticle_t& p) {
        p.texture = R_FxTextureOfKind(FX_TEX_ZING);
        p.bounce = 1;
        life(p, 0.01f);
        p.alpha = 255;
        p.size = uniform(4, 6);
        if (r() & 1)
            White(p);
        else
            Colour(p, kBlue);
        p.additive = 1;
        p.drawKind = FX_DRAW_STRETCHED;
        p.type = FX_TYPE_ZING;
        p.origin = from;
        p.point2 = to;
    });
}

void R_FxRedLine(const Vec3& from, const Vec3& to) {
    Line(from, to, {255, 0, 0});
}

void R_FxColorLine(const Vec3& from, const Vec3& to, const Vec3& colour_bytes) {
    Line(from, to, colour_bytes);
}

void R_FxModelBeam(const Vec3& from, const Vec3& to) {
    emit(3, [&](fxparticle_t& p) {
        p.texture = fx_textures.bparticle;
        p.bounce = 1;
        p.size = 1;
        White(p);
        p.additive = 1;
        p.drawKind = FX_DRAW_STRETCHED;
        p.origin = from;
        p.point2 = to;
        life(p, 0.1f);
        p.alpha = 255;
    });
}

void R_FxMarker(const Vec3& point) {
    emit(3, [&](fxparticle_t& p) {
        p.texture = fx_textures.circle;
        p.bounce = 1;
        life(p, 0.1f);
        p.alpha = 255;
        White(p);
        p.additive = 1;
        p.origin = point;
        // A separate draw for each of the three, so circles of slightly different size lie over
        // each other at the point.
        p.size = uniform(4, 6);
    });
}
