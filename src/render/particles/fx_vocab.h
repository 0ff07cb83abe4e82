// The small vocabulary that every emitter of the textured particles speaks, so that an emitter
// reads as a few lines saying what is special about it:
//     emit(16, [&](fxparticle_t& p) { p.origin = origin + jitter(16); p.alpha = 200; });
// Random notation: r() is one 15-bit draw (0..32767), fresh at each use; rnd(n) is
// trunc(r x n / 32767) (0..n-1, and n only when r is 32767); uniform(a, b) is a + r x (b - a) /
// 32767. Every helper is safe for any count, length, jitter or palette index a message or the
// game logic may give: no division by zero, no index outside the palette, no endless loop.
#pragma once

#include <cmath>
#include <cstdlib>
#include <type_traits>

#include "assets/model.h"
#include "assets/palette.h"
#include "client/client.h"
#include "render/particles/fx_pool.h"

namespace fx {

// No line walk takes more steps than this, whatever the length and step it is given.
inline constexpr int kMaxLineSteps = 65536;

inline int r() {
    return Math_Rand15();
}
inline int rnd(int n) {
    return static_cast<int>(static_cast<long long>(r()) * n / kRandMask);
}
inline float uniform(float a, float b) {
    return a + static_cast<float>(r()) * (b - a) / kRandMax;
}
// True when uniform 0..out_of falls below `below` (a chance of below in out_of).
inline bool chance(float below, float out_of) {
    return uniform(0, out_of) < below;
}
// uniform -a..a on each axis.
inline Vec3 jitter(float a) {
    return {uniform(-a, a), uniform(-a, a), uniform(-a, a)};
}
// uniform -a..b on each axis.
inline Vec3 uniform3(float a, float b) {
    return {uniform(a, b), uniform(a, b), uniform(a, b)};
}
// (r AND mask) - bias on each axis, a fresh r per axis.
inline Vec3 masked(int mask, int bias) {
    return {static_cast<float>((r() & mask) - bias), static_cast<float>((r() & mask) - bias),
            static_cast<float>((r() & mask) - bias)};
}

// The level time of the client clock.
inline float now() {
    return static_cast<float>(cl.time);
}
// die = now + seconds.
inline void life(fxparticle_t& p, float seconds) {
    p.die = now() + seconds;
}

inline void colour(fxparticle_t& p, int red, int green, int blue) {
    p.color[0] = static_cast<std::uint8_t>(red);
    p.color[1] = static_cast<std::uint8_t>(green);
    p.color[2] = static_cast<std::uint8_t>(blue);
}
// A colour given as a vector of floats, each truncated to a byte.
inline void colour(fxparticle_t& p, const Vec3& c) {
    colour(p, static_cast<int>(c.x) & 0xFF, static_cast<int>(c.y) & 0xFF, static_cast<int>(c.z) & 0xFF);
}
// Palette entry `index`; any index is wrapped into the palette.
inline void palette(fxparticle_t& p, int index) {
    const std::uint8_t* e = vid_rgbapalette[index & (kPaletteSize - 1)];
    colour(p, e[0], e[1], e[2]);
}

// Contents of the client world's leaf at a point; empty without a world.
inline int leaf_contents(const Vec3& point) {
    if (!cl.worldmodel || !cl.worldmodel->nodes) return CONTENTS_EMPTY;
    const mleaf_t* leaf = Mod_PointInLeaf(point, cl.worldmodel);
    return leaf ? leaf->contents : CONTENTS_EMPTY;
}
// Anything other than empty and solid counts as liquid.
inline bool liquid(int contents) {
    return contents != CONTENTS_EMPTY && contents != CONTENTS_SOLID;
}

// The spark-or-bubble rule: in empty or solid space a bouncing additive spark (texture particle
// or flare) of the given colour, in a liquid a plain rising bubble.
inline void spark_or_bubble(fxparticle_t& p, int contents, int red, int green, int blue) {
    if (!liquid(contents)) {
        p.texture = (r() & 1) ? fx_textures.flare : fx_textures.particle;
        p.bounce = 1.5f;
        p.flags = FxFlag::kFalling;
        p.additive = 1;
        colour(p, red, green, blue);
    } else {
        p.texture = fx_textures.bubble;
        p.bounce = 0;
        colour(p, 127, 127, 255);
        p.flags = FxFlag::kBubble;
        p.additive = 0;
    }
}

// Takes up to `count` particles and hands each to fill (as fill(p) or fill(p, i), i counting
// from 0). Returns false when the pool ran out before the count was made.
template <class Fill>
bool emit(int count, Fill&& fill) {
    for (int i = 0; i < count; ++i) {
        fxparticle_t* p = R_FxTakeParticle();
        if (!p) return false;
        if constexpr (std::is_invocable_v<Fill&, fxparticle_t&, int>)
            fill(*p, i);
        else
            fill(*p);
    }
    return true;
}
// One particle; false when the pool is full.
template <class Fill>
bool emit_one(Fill&& fill) {
    return emit(1, [&](fxparticle_t& p) { fill(p); });
}

// Walks from start toward end in steps of `step` units until the length is used up, calling
// visit(point, i) at each step (the start included). A step of 0 or less, or a start equal to
// the end, makes no steps; no walk takes more than kMaxLineSteps.
template <class Visit>
void walk_line(const Vec3& start, const Vec3& end, float step, Visit&& visit) {
    Vec3 direction = end - start;
    float length =
        std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
    if (!(step > 0) || !(length > 0) || !std::isfinite(length)) return;
    direction = direction * (step / length);
    Vec3 point = start;
    for (int i = 0; length > 0 && i < kMaxLineSteps; ++i) {
        if constexpr (std::is_invocable_r_v<bool, Visit&, const Vec3&, int>) {
            if (!visit(point, i)) return;
        } else {
            visit(point, i);
        }
        point = point + direction;
        length -= step;
    }
}

}  // namespace fx
