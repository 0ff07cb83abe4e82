/*
 * Fills particle records for trails, flames, smoke, glows and swarms, some tied to an entity and
 * some to a bare point. An emitter hands a fill function to emit or emit_one, which gives it a
 * record from the shared pool; the function sets place, motion, look, life and behaviour flags,
 * and the simulation acts on those from then on. Fields a fill leaves alone keep the zeros the
 * record came with. Entity emitters also share state on the entity: fx_time paces the gated ones
 * and the fly cycle, trail_strength drives the fading trails, and previous_origin places the flame
 * clusters. Because fx_time is one timer per entity, two effects on the same entity hold each
 * other back.
 */
#include "render/particles/fx_trails.h"

#include "assets/normals.h"
#include "client/client.h"
#include "core/cvar.h"
#include "render/particles/fx_pool.h"
#include "render/particles/fx_vocab.h"

#include <algorithm>
#include <cmath>

using namespace fx;

namespace {

constexpr float kGateStep = 0.01f;         // one gated particle per entity per 0.01 s
constexpr float kGatePullLimit = 1.0f;     // a timer further ahead than this is stale
constexpr float kTrailStrengthAlpha = 28;  // alpha of a smoke particle per unit of strength
// Strength lost per particle made. A trail that starts at strength 2 begins at alpha 2 * 28 = 56
// and lasts about 2 / 0.05 = 40 particles.
constexpr float kTrailStrengthStep = 0.05f;
// Must not exceed kNumVertexNormals, since both fields pass their loop index straight to Normal.
constexpr int kFieldEntries = 128;    // entries of the bright and smoke fields
constexpr int kFliesCycle = 60;       // seconds of one swarm cycle
constexpr int kFliesGrowing = 20;     // seconds the swarm grows
constexpr int kFliesFull = 19999;     // seconds left beyond which the count stays full
constexpr float kStaleTrailGap = 10;  // a previous origin further away is brought to the origin
constexpr int kFlareSize = 100, kFlareAlpha = 20;
constexpr int kBloodColour = 68;  // first of the four blood reds of the palette
constexpr float kStretchedScale = 60;

constexpr int kFlame[3] = {227, 151, 79};
constexpr int kBlue[3] = {79, 151, 227};
constexpr int kEmber[3] = {177, 105, 29};

// The angular speeds of the fields: pairs of 0..2.55 radians a second.
struct FieldSpeeds {
    // Drawn once, on the first call of R_FxFieldForward, and kept from then on, so that an index
    // follows the same smooth path from frame to frame.
    float pair[kNumVertexNormals][2] = {};
    bool filled = false;
};
FieldSpeeds field_speeds;

// No range check: i must lie in 0..kNumVertexNormals - 1. R_FxFlySwarm clamps its count for this
// reason.
const Vec3& Normal(int i) {
    return Alias_VertexNormals()[i];
}

void Colour(fxparticle_t& p, const int (&c)[3]) {
    colour(p, c[0], c[1], c[2]);
}

// Fire colours: flame 1/2, blue 1/8, ember 3/8.
void FireColour(fxparticle_t& p) {
    const int pick = r() & 7;
    Colour(p, pick < 4 ? kFlame : (pick == 4 ? kBlue : kEmber));
}
// `small` 1/2, `medium` 1/4, `large` 1/4.
float ThreeSizes(float small, float medium, float large) {
    // pick is 0..3: 0 and 1 give small, 2 medium, 3 large.
    const int pick = r() & 3;
    return pick < 2 ? small : (pick == 2 ? medium : large);
}
// Picks exactly one bit of FxFlag::kFlameCycle, with even odds.
int FlameFlags() {
    return (r() & 1) ? FxFlag::kHotFlame : FxFlag::kFlame;
}
int SmokeSet() {
    return R_FxTextureOfKind(FX_TEX_SMOKE);
}

// Lava and sky make no trail.
bool NoTrailIn(int contents) {
    return contents == CONTENTS_LAVA || contents == CONTENTS_SKY;
}

// The bubble of the trails: rising slowly, solid blue-white.
void TrailBubble(fxparticle_t& p, const Vec3& at) {
    p.texture = fx_textures.bubble;
    p.flags = FxFlag::kBubble;
    p.velocity = {0, 0, 20};
    p.size = static_cast<float>((r() & 3) + 1);
    colour(p, 127, 127, 255);
    p.alpha = 200;
    life(p, 10);
    p.origin = at;
}

// The effect timer of an entity: open when it lies in the past. A pulled gate first brings a
// stale timer (more than a second ahead) back to the next step.
bool GateOpen(clentity_t& e, bool pulled) {
    // The comparison is strict, so a timer equal to the current time is still closed. Pulling does
    // not open the gate in the same call: at time 5 a timer of 7 becomes 5.01, this call makes
    // nothing, and the gate opens once the time has passed 5.01. Without a pull the entity would
    // stay silent until time 7. R_FxEntityFlies sets this same timer 60 seconds ahead, which shuts
    // gates that do not pull.
    const float t = now();
    if (pulled && e.fx_time > t + kGatePullLimit) e.fx_time = t + kGateStep;
    return e.fx_time < t;
}
void StepGate(clentity_t& e) {
    e.fx_time = now() + kGateStep;
}

// One particle if the gate is open; the gate moves on only when the particle was made.
template <class Fill>
void Gated(clentity_t* e, bool pulled, Fill&& fill) {
    // The gate is tested before a record is asked for, so a closed gate costs no pool slot. When
    // the pool is full the timer stays put and the next call tries again.
    if (!e || !GateOpen(*e, pulled)) return;
    if (emit_one(fill)) StepGate(*e);
}

float ManhattanGap(const Vec3& a, const Vec3& b) {
    // Sum of the distances along the axes, cut to a whole number. Gaps of 4, 4 and 2.9 sum to 10.9
    // and count as 10, which is not above kStaleTrailGap; a sum of 11 is.
    return std::trunc(std::fabs(a.x - b.x) + std::fabs(a.y - b.y) + std::fabs(a.z - b.z));
}

// The flame clusters between the previous origin and the origin: four when the entity moved on
// every axis, else one at the origin.
template <class Flame>
void FlameClusters(const clentity_t& e, Flame&& flame) {
    const Vec3& o = e.origin;
    const Vec3& prev = e.previous_origin;
    // Each axis must differ, so an entity moving straight along one or two axes gets the single
    // cluster.
    if (prev.x != o.x && prev.y != o.y && prev.z != o.z) {
        // The points are evenly spaced. Going from 0 to 8 on an axis, they fall at 8, 4, 6 and 2;
        // the previous origin itself gets none.
        const Vec3 m = (o + prev) * 0.5f;
        flame(o);
        flame(m);
        flame((m + o) * 0.5f);
        flame((m + prev) * 0.5f);
    } else {
        flame(o);
    }
}

// Smoke and bubble trails share their gate, strength and leaf rules.
template <class Smoke>
void StrengthTrail(const Vec3& point, clentity_t* e, Smoke&& smoke) {
    // The negated test also turns away a strength that is not a number.
    if (!e || !(e->trail_strength > 0)) return;
    const int contents = leaf_contents(point);
    if (NoTrailIn(contents) || !GateOpen(*e, false)) return;
    const float alpha = e->trail_strength * kTrailStrengthAlpha;
    // `smoke` runs after the origin and the strength alpha are set, so it fills in only the rest
    // and could override either. In a liquid it is not called at all: the bubble keeps its own
    // alpha, whatever the strength.
    const bool made = emit_one([&](fxparticle_t& p) {
        if (liquid(contents)) {
            TrailBubble(p, point);
        } else {
            p.origin = point;
            p.alpha = alpha;
            smoke(p);
        }
    });
    // A particle that could not be made costs neither time nor strength. A bubble costs the same
    // as smoke, so a trail through water runs down at the same rate.
    if (!made) return;
    StepGate(*e);
    e->trail_strength -= kTrailStrengthStep;
}

// Direction from pitch and yaw in degrees, with yaw shifted by `yaw_shift` radians.
Vec3 Heading(const Vec3& angles, float yaw_shift = 0) {
    const float pitch = angles[PITCH] * math_deg_to_rad;
    const float yaw = angles[YAW] * math_deg_to_rad + yaw_shift;
    // Unit vector; positive pitch points down, hence the minus. Pitch 0 and yaw 90 give (0, 1, 0),
    // pitch 90 gives (0, 0, -1).
    return {std::cos(yaw) * std::cos(pitch), std::sin(yaw) * std::cos(pitch), -std::sin(pitch)};
}

// A burning particle at the entity's origin, gated and pulled, of the fire family.
void FireFamily(clentity_t* e, float small, float medium, float large, float speed) {
    // The sizes go to ThreeSizes and `speed` is the length of the velocity along the entity's view
    // angles. Bounce 1 turns collision on for these particles, unlike those of SmallGlow.
    Gated(e, true, [&](fxparticle_t& p) {
        life(p, 20);
        FireColour(p);
        p.alpha = 128;
        p.size = ThreeSizes(small, medium, large);
        p.texture = (r() & 1) ? fx_textures.smoke[0] : fx_textures.fire;
        p.bounce = 1;
        p.flags = FlameFlags();
        p.additive = 1;
        p.origin = e->origin;
        p.velocity = Heading(e->angles) * speed;
    });
}

// Falling straight down, slightly spread: fire balls and plasma.
Vec3 Downpour() {
    // The sideways parts are -2..1. The mask 8 keeps a single bit, so the fall speed is either 200
    // or 208, nothing between.
    return {static_cast<float>((r() & 3) - 2), static_cast<float>((r() & 3) - 2),
            static_cast<float>(-200 - (r() & 8))};
}

void PlasmaAt(fxparticle_t& p, const Vec3& at) {
    life(p, 80);
    if (r() & 1)
        colour(p, 250, 250, 250);
    else
        Colour(p, kBlue);
    // Drawn separately from the colour, so white and blue both come in a strong and a
    // half-strength version.
    p.alpha = (r() & 1) ? 250 : 128;
    p.size = ThreeSizes(32, 40, 60);
    p.texture = R_FxTextureOfKind(FX_TEX_SMOKE);
    p.bounce = 1;
    p.flags = FlameFlags();
    p.additive = 1;
    p.origin = at;
    p.velocity = Downpour();
}

// A flame at the entity's feet when `flag` is set; a wide, hot one when the frame is nonzero.
void FeetFlame(fxparticle_t& p, const clentity_t& e, int flag) {
    if (!flag) return;
    p.origin.z = e.origin.z - 2;
    if (e.frame == 0) return;
    p.size = 30;
    p.velocity = {static_cast<float>((r() & 7) - 4), static_cast<float>((r() & 7) - 4), 0};
    p.flags = FxFlag::kHotFlame;
}

// The small flames and glows on an entity: gated, pulled, rising from just above the origin.
void SmallGlow(clentity_t* e, int flag, const int (&c)[3], float seconds, float size) {
    // `size` and `seconds` hold only while FeetFlame leaves them be; a set flag with a nonzero
    // frame forces size 30 but keeps the life.
    Gated(e, true, [&](fxparticle_t& p) {
        p.texture = fx_textures.particle;
        Colour(p, c);
        p.alpha = 128;
        life(p, seconds);
        p.size = size;
        p.flags = FxFlag::kFlame;
        p.additive = 1;
        p.velocity = {static_cast<float>((r() & 3) - 2), static_cast<float>((r() & 3) - 2), 0};
        p.origin = e->origin + Vec3{0, 0, 4};
        FeetFlame(p, *e, flag);
    });
}

// Brown or fiery smoke of a given alpha.
void TintedSmoke(const Vec3& point, int alpha, int texture) {
    // Takes no entity and so has no gate: each call makes one particle if the pool has one. The
    // caller picks the texture beforehand.
    emit_one([&](fxparticle_t& p) {
        life(p, 5);
        colour(p, static_cast<int>(uniform(50, 159)), static_cast<int>(uniform(10, 91)),
               static_cast<int>(uniform(25, 50)));
        p.size = 5;
        p.alpha = static_cast<float>(alpha);
        p.texture = texture;
        p.flags = FxFlag::kPuff;
        p.additive = 1;
        // Half of the puffs get the fading and growing type on top of the kPuff behaviour; the
        // others rely on the flag alone.
        if (r() & 1) p.type = FX_TYPE_GROW_FADE_SLOW;
        p.velocity = {static_cast<float>((r() & 3) - 2), static_cast<float>((r() & 3) - 2),
                      static_cast<float>(r() & 3)};
        p.origin = point;
    });
}

// The velocity comes in ready made, so the callers draw its random numbers before the pool is
// asked, even when no particle results.
void Glow(const Vec3& point, int red, int green, int blue, float alpha, float seconds, int flags, int type,
          const Vec3& velocity) {
    emit_one([&](fxparticle_t& p) {
        colour(p, red, green, blue);
        p.alpha = alpha;
        life(p, seconds);
        p.texture = fx_textures.particle;
        p.flags = flags;
        p.additive = 1;
        p.type = static_cast<std::uint8_t>(type);
        p.size = uniform(1, 4);
        p.velocity = velocity;
        p.origin = point;
    });
}

Vec3 GreenDrift() {
    // The vertical part is never positive: green glows start level or sinking.
    return {uniform(-5, 5), uniform(-5, 5), uniform(-5, 0)};
}

// A smoke column particle at the entity origin; the variants change alpha, size and scale.
void SmokeColumn(clentity_t* e, int alpha_mask, int size_offset, int size_mask, bool scaled) {
    // Not gated, so the density of a column follows how often it is called.
    if (!e) return;
    emit_one([&](fxparticle_t& p) {
        colour(p, 127, 127, 127);
        life(p, 10);
        // The mask is the largest alpha: 63 gives 0..63 and 127 gives 0..127. Zero is possible.
        p.alpha = static_cast<float>(r() & alpha_mask);
        // The mask wraps the sum into 0..size_mask, so the offset shifts which random number gives
        // which size but not the range. With offset -16 and mask 31, a draw of 5 gives -11 & 31 =
        // 21.
        p.size = static_cast<float>((r() + size_offset) & size_mask);
        // The z factor of 1 matters: x and y can both come out 0, and a scale of all zeros would
        // mean uniform.
        if (scaled) p.scale = {static_cast<float>(r() & 3), static_cast<float>(r() & 3), 1};
        p.flags = FxFlag::kColumn;
        p.texture = SmokeSet();
        // Even values from -16 to 14 sideways, 0..15 upward.
        p.velocity = {static_cast<float>((r() & 15) * 2 - 16), static_cast<float>((r() & 15) * 2 - 16),
                      static_cast<float>(r() & 15)};
        p.origin = e->origin;
    });
}

}  // namespace

// Returns a unit vector that turns with time, at a yaw and a pitch rate belonging to the index.
// The same index and time give the same result within a run, so callers can rebuild a particle's
// place every frame without storing it.
Vec3 R_FxFieldForward(int index, float time) {
    if (!field_speeds.filled) {
        for (auto& pair : field_speeds.pair) {
            pair[0] = static_cast<float>(r() & 255) * 0.01f;
            pair[1] = static_cast<float>(r() & 255) * 0.01f;
        }
        field_speeds.filled = true;
    }
    // The double modulo brings any index into the table, negative ones too: -1 becomes
    // kNumVertexNormals - 1.
    const int i = ((index % kNumVertexNormals) + kNumVertexNormals) % kNumVertexNormals;
    const float a = field_speeds.pair[i][0] * time;
    const float b = field_speeds.pair[i][1] * time;
    return {std::cos(a) * std::cos(b), std::sin(a) * std::cos(b), -std::sin(b)};
}

// Fills a 4 x 4 x 4 lattice around the origin, 64 bubbles at 8 unit spacing with 0..3 units of
// scatter, and sends them outward at 50..113 units a second. They live only 0.2 to 0.34 seconds.
void R_FxBubbleSphere(clentity_t* entity) {
    if (!entity) return;
    const Vec3 o = entity->origin;
    for (int u = 0; u < 4; ++u) {
        for (int v = 0; v < 4; ++v) {
            const bool made = emit(4, [&](fxparticle_t& p, int w) {
                p.origin = o + Vec3{static_cast<float>(-16 + 8 * u + (r() & 3)),
                                    static_cast<float>(-16 + 8 * v + (r() & 3)),
                                    static_cast<float>(8 * w + (r() & 3))};
                Vec3 dir{static_cast<float>(-128 + 64 * v), static_cast<float>(-128 + 64 * u),
                         static_cast<float>(64 * w)};
                Math_MakeUnit(dir);
                p.velocity = dir * static_cast<float>(50 + (r() & 63));
                life(p, 0.2f + static_cast<float>(r() & 7) * 0.02f);
                colour(p, r() % 6 + 150, r() % 6 + 150, r() % 6 + 150);
                p.size = 2;
                p.alpha = 200;
                p.bounce = 1;
                p.flags = FxFlag::kSettle;
                p.texture = fx_textures.bubble;
            });
            // A row that came up short means the pool is empty, so the remaining rows are not
            // tried.
            if (!made) return;
        }
    }
}

int R_FxFlySwarm(const Vec3& centre, int count) {
    // Keeps Normal(i) inside its table and turns a negative count into no flies.
    count = std::clamp(count, 0, kNumVertexNormals);
    const float t = now();
    // Every second index is used, so a count of 16 draws 8 flies. The return value is the clamped
    // count, not the number of particles made.
    for (int i = 0; i < count; i += 2) {
        const bool made = emit_one([&](fxparticle_t& p) {
            // The place depends on time alone: the sine carries a fly along its normal through the
            // centre and out on the other side, offset by i so that they do not move in step,
            // while the turning vector adds a circle of radius 32. With a life of 0.01 s the swarm
            // must be emitted anew each frame to stay visible.
            p.origin =
                centre + Normal(i) * (64 * std::sin(t + static_cast<float>(i))) + R_FxFieldForward(i, t) * 32;
            colour(p, 155, 100, 100);
            p.size = 1;
            life(p, 0.01f);
            p.alpha = 200;
            p.texture = R_FxTextureOfKind(FX_TEX_FLIES);
        });
        if (!made) break;
    }
    return count;
}

void R_FxEntityFlies(clentity_t* entity) {
    if (!entity) return;
    const double t = now();
    double start;
    // fx_time holds the end of the running cycle, so the start needs no field of its own: it is
    // the end minus 60 seconds. A timer in the past begins a new cycle.
    if (entity->fx_time < t) {
        entity->fx_time = static_cast<float>(t + kFliesCycle);
        start = t;
    } else {
        start = static_cast<double>(entity->fx_time) - kFliesCycle;
    }
    const double since = std::trunc(t - start);
    long long n;
    if (since >= 0 && since < kFliesGrowing) {
        // Multiplying before dividing keeps the whole-number division from losing the fraction.
        // Ten seconds in, this gives 10 * kNumVertexNormals / 20, half the table.
        n = static_cast<long long>(since) * kNumVertexNormals / kFliesGrowing;
    } else {
        const double left = std::trunc(static_cast<double>(entity->fx_time) - t);
        if (!(left <= kFliesFull))
            n = kNumVertexNormals;
        else
            n = static_cast<long long>(std::max(left, 0.0)) * kNumVertexNormals / kFliesGrowing;
    }
    // Only a tenth of the computed number is passed on, and R_FxFlySwarm halves that again by
    // skipping odd indices.
    R_FxFlySwarm(entity->origin, static_cast<int>(static_cast<double>(n) * 0.1));
}

void R_FxElectricFlash(const Vec3& point) {
    emit(4, [&](fxparticle_t& p) {
        colour(p, 200, 200, 255);
        p.size = 2;
        life(p, 0.01f);
        p.alpha = 155;
        p.texture = R_FxTextureOfKind(FX_TEX_ZING);
        p.bounce = 1;
        p.additive = 1;
        p.drawKind = FX_DRAW_STRETCHED;
        // Each of the four streaks starts at its own jittered place, and all end at the point,
        // which is their far end point2.
        p.origin = point + jitter(15);
        p.point2 = point;
    });
}

void R_FxBrightField(clentity_t* entity) {
    if (!entity) return;
    const float t = now();
    // Nothing moves here: velocities stay zero and the motion comes from emitting the whole field
    // again at its new places on each call.
    emit(kFieldEntries, [&](fxparticle_t& p, int i) {
        p.origin = entity->origin + Normal(i) * 64 + R_FxFieldForward(i, t) * 16;
        p.texture = fx_textures.particle;
        p.size = 2;
        p.alpha = 200;
        life(p, 0.01f);
        colour(p, 255, 243, 27);
        p.additive = 1;
    });
}

void R_FxSmokeField(clentity_t* entity) {
    if (!entity) return;
    const float t = now();
    emit(kFieldEntries, [&](fxparticle_t& p, int i) {
        p.origin = entity->origin + Normal(i) * 64 + R_FxFieldForward(i, t) * 16;
        p.size = 12;
        p.alpha = 200;
        // Ten times the life of the bright field, so fields emitted every frame overlap and blur
        // together.
        life(p, 0.1f);
        p.texture = fx_textures.smoke[0];
        if (r() & 1) p.texture = fx_textures.smoke[1];
        // This second draw overrides the first, which leaves 1/2 particle, 1/4 smoke[0] and 1/4
        // smoke[1].
        if (r() & 1) p.texture = fx_textures.particle;
    });
}

// Makes up to two particles, a long-lived smoke puff and a 0.1 second flame on top of it. In a
// liquid a single bubble replaces both. No gate applies.
void R_FxMissileFlame(const Vec3& point) {
    const int contents = leaf_contents(point);
    if (NoTrailIn(contents)) return;
    if (liquid(contents)) {
        emit_one([&](fxparticle_t& p) { TrailBubble(p, point); });
        return;
    }
    const bool smoke = emit_one([&](fxparticle_t& p) {
        colour(p, 187, 187, 187);
        p.alpha = 250;
        p.size = 3;
        life(p, 10);
        p.texture = R_FxTextureOfKind(FX_TEX_SMOKE);
        p.flags = FxFlag::kGrowFade;
        p.angle = static_cast<int>(uniform(0, 180));
        p.origin = point;
    });
    // No room for the smoke means no room for the flame either.
    if (!smoke) return;
    emit_one([&](fxparticle_t& p) {
        colour(p, 187, 187, 187);
        p.alpha = 100;
        p.size = 11;
        life(p, 0.1f);
        p.texture = R_FxTextureOfKind(FX_TEX_FIRE);
        p.flags = FxFlag::kFlame;
        p.velocity = {static_cast<float>((r() & 15) - 8), static_cast<float>((r() & 15) - 8), uniform(0, 30)};
        p.additive = 1;
        p.origin = point;
    });
}

void R_FxMissileTrail(clentity_t* entity) {
    if (!entity) return;
    // The gap counts only while the previous x is exactly 0. With a previous origin of (0, 0, 0)
    // and an origin of (500, 200, 50), FlameClusters would strew flames toward the centre of the
    // map; after the reset both points are equal and it makes one cluster.
    if (entity->previous_origin.x == 0 &&
        ManhattanGap(entity->previous_origin, entity->origin) > kStaleTrailGap)
        entity->previous_origin = entity->origin;
    if (fx_hooks.flare_white) fx_hooks.flare_white(entity->origin, kFlareSize, 0, kFlareAlpha);
    // Up to four clusters of two particles each, so one call can take eight records.
    // previous_origin is not moved on here.
    FlameClusters(*entity, R_FxMissileFlame);
}

void R_FxGrenadeTrail(const Vec3& from, const Vec3& to, clentity_t* entity) {
    // The strength only switches this trail on; unlike in StrengthTrail it is neither used up nor
    // turned into alpha.
    if (!entity || !(entity->trail_strength > 0)) return;
    const int contents = leaf_contents(from);
    if (NoTrailIn(contents)) return;
    Vec3 step = from - to;
    Math_MakeUnit(step);
    const double interval = std::clamp(cl.frametime, 0.0, 1000.0);
    // Rounded up, so any frame that took time makes at least one puff: 0.016 s gives ceil(0.048) =
    // 1, 0.5 s gives 2, and 0 gives none.
    const int count = static_cast<int>(std::ceil(3 * interval));
    // The clamp keeps the value within a colour byte.
    const float grey = std::clamp(cl_grenclassic.value, 0.0f, 255.0f);
    Vec3 at = from;
    emit(count, [&](fxparticle_t& p) {
        // `at` adds up over the puffs, each 1 to 3 units beyond the last, starting at `from` and
        // leading away from `to`. The liquid test still uses the contents at `from` for all of
        // them.
        at += step * uniform(1, 3);
        if (liquid(contents)) {
            TrailBubble(p, at);
            return;
        }
        p.origin = at;
        life(p, 10);
        colour(p, Vec3{grey, grey, grey});
        p.alpha = 250;
        p.size = 8;
        p.texture = R_FxTextureOfKind(FX_TEX_SMOKE);
        p.flags = FxFlag::kGrowFade;
        p.bounce = 1;
        // Caps the drawn opacity, so the fade from alpha 250 shows only once alpha falls below the
        // cap.
        p.alphaMax = 20;
        if (entity->engine_class == EngineClass::StretchedTrail) {
            const int pick = r() & 3;
            p.scale = pick < 2 ? Vec3{1, kStretchedScale, 1}
                               : (pick == 2 ? Vec3{kStretchedScale, 1, 1} : Vec3{1, 1, kStretchedScale});
            // Assigned, not added: a stretched puff drops kGrowFade. One axis is 60 times the
            // others, half the time y, else x or z equally.
            p.flags = FxFlag::kDying;
        }
        p.velocity = {static_cast<float>((r() & 15) - 8), static_cast<float>((r() & 15) - 8),
                      static_cast<float>((r() & 31) - 7)};
    });
}

void R_FxSmokeColumn1(clentity_t* entity) {
    SmokeColumn(entity, 63, -16, 31, false);
}
void R_FxSmokeColumn2(clentity_t* entity) {
    SmokeColumn(entity, 63, 1, 7, true);
}
void R_FxSmokeColumn3(clentity_t* entity) {
    SmokeColumn(entity, 127, 0, 31, false);
}

// Out of liquid this draws fading grey circles; StrengthTrail makes the real bubbles inside one.
// Origin and alpha are already set when the fill runs.
void R_FxBubbleTrail(const Vec3& point, clentity_t* entity) {
    StrengthTrail(point, entity, [](fxparticle_t& p) {
        p.texture = fx_textures.circle;
        colour(p, 187, 187, 187);
        p.size = 2;
        life(p, 10);
        p.flags = FxFlag::kFade;
    });
}

// Ungated and with a fixed alpha, so it needs no entity. It rises at 15..46 units a second.
void R_FxTrailPuff(const Vec3& point) {
    const int contents = leaf_contents(point);
    if (NoTrailIn(contents)) return;
    emit_one([&](fxparticle_t& p) {
        if (liquid(contents)) {
            TrailBubble(p, point);
            return;
        }
        p.alpha = 230;
        p.size = 12;
        life(p, 10);
        p.flags = FxFlag::kWander;
        p.texture = SmokeSet();
        p.type = FX_TYPE_GROW_FADE;
        p.velocity = {static_cast<float>((r() & 15) - 8), static_cast<float>((r() & 15) - 8),
                      static_cast<float>((r() & 31) + 15)};
        p.origin = point;
    });
}

void R_FxSmokeTrail(const Vec3& point, clentity_t* entity, int style) {
    StrengthTrail(point, entity, [&](fxparticle_t& p) {
        p.size = 12;
        life(p, 10);
        p.texture = SmokeSet();
        // 256 is the value of FxFlag::kSettleFastFade: style 1 settles under light gravity and
        // fades fastest, every other style wanders.
        p.flags = style == 1 ? 256 : FxFlag::kWander;
        p.type = FX_TYPE_GROW_FADE_SLOW;
        p.velocity = {static_cast<float>((r() & 15) - 8), static_cast<float>((r() & 15) - 8),
                      static_cast<float>((r() & 31) + 15)};
    });
}

void R_FxBloodTrail(const Vec3& point, clentity_t* entity) {
    Gated(entity, false, [&](fxparticle_t& p) {
        life(p, 10);
        // Picks one of the palette entries 68..71.
        palette(p, kBloodColour + (r() & 3));
        p.angle = static_cast<int>(uniform(0, 255));
        p.alpha = 200;
        p.size = 4;
        p.texture = fx_textures.blood;
        p.flags = FxFlag::kSinkFade;
        p.type = FX_TYPE_BLEEDING;
        p.velocity = masked(15, 8);
        p.origin = point + masked(3, 2);
    });
}

void R_FxTracerTrail(const Vec3& from, const Vec3& to, clentity_t* entity, int colour_index) {
    Gated(entity, false, [&](fxparticle_t& p) {
        p.origin = from;
        p.alpha = 200;
        palette(p, colour_index);
        life(p, 0.3f);
        // Setting bit 8 on a draw of 0..3 gives sizes 8 to 11.
        p.size = static_cast<float>((r() & 3) | 8);
        p.texture = R_FxTextureOfKind(FX_TEX_FIRE_OR_SMOKE);
        p.additive = 1;
        p.type = FX_TYPE_DIM;
        const Vec3 d = to - from;
        // Sideways to the path in the horizontal plane, left or right with even odds. A step of
        // (10, 0, 2) gives (0, 50, 2) or (0, -50, 2).
        p.velocity = (r() & 1) ? Vec3{-5 * d.y, 5 * d.x, d.z} : Vec3{5 * d.y, -5 * d.x, d.z};
    });
}

void R_FxGlowTracer(const Vec3& from, const Vec3& to, clentity_t* entity, int colour_index) {
    // With equal points the glow would have no velocity, so nothing is made and the gate does not
    // move.
    if (!entity || to == from) return;
    Gated(entity, false, [&](fxparticle_t& p) {
        p.origin = from;
        p.alpha = 180;
        palette(p, colour_index);
        life(p, 0.3f);
        p.texture = fx_textures.particle;
        p.additive = 1;
        // The mask 13 has no bit 2, so the sizes are 0, 1, 4, 5, 8, 9, 12 and 13.
        p.size = static_cast<float>(r() & 13);
        // Ten times the step per second over a 0.3 second life carries it about three times the
        // step: points 10 units apart give a run of 30.
        p.velocity = (to - from) * 10;
        if (r() & 1) p.type = FX_TYPE_GREEN_GLOW;
    });
}

void R_FxEnergyTrail(const Vec3& point, clentity_t* entity) {
    Gated(entity, false, [&](fxparticle_t& p) {
        p.texture = fx_textures.bolt;
        colour(p, 187, 115, 159);
        life(p, 0.6f);
        p.alpha = 200;
        p.size = 12;
        p.flags = FxFlag::kRisingSmoke;
        p.additive = 1;
        p.velocity = masked(15, 8);
        p.origin = point + masked(3, 2);
    });
}

void R_FxTorchFlame(clentity_t* entity, int /*flag*/) {
    if (!entity) return;
    // Either test alone resets the previous origin here, so an entity with previous x at 0 gets
    // one spark and not four.
    if (entity->previous_origin.x == 0 ||
        ManhattanGap(entity->previous_origin, entity->origin) > kStaleTrailGap)
        entity->previous_origin = entity->origin;
    FlameClusters(*entity, R_FxTorchSpark);
}

void R_FxTorchSpark(const Vec3& point) {
    emit_one([&](fxparticle_t& p) {
        p.texture = fx_textures.particle;
        Colour(p, kFlame);
        p.alpha = 128;
        life(p, 5);
        p.size = 10;
        p.flags = FxFlag::kFlame;
        p.additive = 1;
        // The conversion cuts toward zero, so anything between -1 and 1 becomes 0, which means no
        // rotation.
        p.spin = static_cast<int>(uniform(-5, 5));
        p.velocity = {static_cast<float>((r() & 3) - 2), static_cast<float>((r() & 3) - 2), 0};
        p.origin = point + Vec3{0, 0, 4};
    });
}

void R_FxFlame(clentity_t* entity, int flag) {
    if (!entity) return;
    emit_one([&](fxparticle_t& p) {
        Colour(p, kFlame);
        p.alpha = 128;
        life(p, 5);
        p.size = static_cast<float>((r() & 7) + 1);
        p.texture = R_FxTextureOfKind(FX_TEX_FIRE);
        p.flags = FxFlag::kFlame;
        p.additive = 1;
        p.velocity = masked(3, 2);
        p.origin = entity->origin + masked(3, 2);
        FeetFlame(p, *entity, flag);
    });
}

void R_FxSmallFlame(clentity_t* entity, int flag) {
    SmallGlow(entity, flag, kFlame, 10, 90);
}

void R_FxFire(clentity_t* entity) {
    FireFamily(entity, 25, 40, 60, 160);
}

void R_FxFire2(clentity_t* entity) {
    FireFamily(entity, 5, 6, 8, 16);
}

void R_FxBlueFlame(clentity_t* entity) {
    if (!entity) return;
    emit_one([&](fxparticle_t& p) {
        p.alpha = 128;
        Colour(p, kBlue);
        life(p, 5);
        p.size = static_cast<float>((r() & 31) + 7);
        p.texture = fx_textures.particle;
        // One draw sets both factors, so the flame keeps its proportions in x and y.
        const float s = (r() & 1) ? 2.0f : 1.0f;
        p.scale = {s, s, 0};
        p.flags = FlameFlags();
        p.additive = 1;
        p.origin = entity->origin;
        const float h = static_cast<float>((r() & 31) + 1);
        const float pitch = entity->angles[PITCH] * math_deg_to_rad;
        const float yaw = entity->angles[YAW] * math_deg_to_rad;
        // This is Heading times -20 * h: the flame shoots out opposite to the view direction at 20
        // to 640 units a second.
        p.velocity = {-20 * h * std::cos(pitch) * std::cos(yaw), -20 * h * std::cos(pitch) * std::sin(yaw),
                      20 * h * std::sin(pitch)};
    });
}

void R_FxDrip(clentity_t* entity) {
    Gated(entity, true, [&](fxparticle_t& p) {
        life(p, 20);
        FireColour(p);
        if (r() & 1) {
            // The mask 129 keeps bits 128 and 1, so each byte becomes 0, 1, 128 or 129 on its own.
            // A draw of 120 gives 130 & 129 = 128.
            for (std::uint8_t& byte : p.color) byte = static_cast<std::uint8_t>((r() + 10) & 129);
        }
        p.alpha = 128;
        p.size = ThreeSizes(25, 40, 60);
        p.texture = fx_textures.rain;
        p.flags = FxFlag::kGrowFadeDrown2;
        p.additive = 1;
        p.origin = entity->origin;
        const float q = Math_QuantiseAngle(now() * 100);
        // The angle advances 100 degrees a second and the sine repeats every 180, so the stream
        // swings through 5 radians either way once in 1.8 seconds.
        p.velocity = Heading(entity->angles, 5 * std::sin(q * kPiF / 90)) * 160;
    });
}

void R_FxFireBall(clentity_t* entity) {
    Gated(entity, true, [&](fxparticle_t& p) {
        life(p, 20);
        FireColour(p);
        p.alpha = 128;  // as the other fires: an alpha of 0 would retire the ball at once
        p.size = ThreeSizes(25, 40, 60);
        p.texture = R_FxTextureOfKind(FX_TEX_FIRE);
        p.bounce = 1;
        p.flags = FlameFlags();
        p.additive = 1;
        p.origin = entity->origin;
        p.velocity = Downpour();
    });
}

void R_FxPlasmaGlow(clentity_t* entity) {
    Gated(entity, true, [&](fxparticle_t& p) { PlasmaAt(p, entity->origin); });
}

// The ungated form of R_FxPlasmaGlow: every call asks for a particle.
void R_FxPlasmaGlow2(const Vec3& point) {
    emit_one([&](fxparticle_t& p) { PlasmaAt(p, point); });
}

void R_FxBlueGlow(clentity_t* entity, int flag) {
    SmallGlow(entity, flag, kBlue, 5, 10);
}

void R_FxBrownSmoke(const Vec3& point, int alpha) {
    TintedSmoke(point, alpha, SmokeSet());
}

void R_FxFireSmoke(const Vec3& point, int alpha) {
    TintedSmoke(point, alpha, R_FxTextureOfKind(FX_TEX_FIRE));
}

void R_FxFlameJet(const Vec3& point, float spread, float size) {
    emit_one([&](fxparticle_t& p) {
        Colour(p, kFlame);
        life(p, 5);
        p.alpha = 128;
        p.size = size;
        p.texture = fx_textures.particle;
        p.flags = FxFlag::kFlame;
        p.additive = 1;
        p.velocity = jitter(spread);
        p.origin = point + Vec3{0, 0, 4};
    });
}

void R_FxDotPuff(const Vec3& point, int alpha) {
    emit_one([&](fxparticle_t& p) {
        colour(p, 227, 251, 251);
        life(p, 5);
        p.texture = fx_textures.particle;
        p.size = 3;
        p.alpha = static_cast<float>(alpha);
        p.flags = FxFlag::kGrowFade;
        p.additive = 1;
        p.velocity = jitter(1);
        p.origin = point;
    });
}

void R_FxGreenGlow(const Vec3& point) {
    // Type 7 spawns through the green_glow2 hook while it lives. R_FxGreenGlow2 below has no type,
    // so glows made by it do not spawn more in turn.
    Glow(point, 7, 251, 9, 128, 5, FxFlag::kFlame, FX_TYPE_GREEN_GLOW, GreenDrift());
}

void R_FxBlueSpark(const Vec3& point) {
    // Faint and short, alpha 10 for one second, because type 8 spawns through the blue_spark2
    // hook. R_FxBlueSpark2 is the brighter, longer-lived kind, with no type and hence no
    // offspring.
    Glow(point, 90, 90, 250, 10, 1, FxFlag::kFade, FX_TYPE_BLUE_SPARK, jitter(5));
}

void R_FxGreenGlow2(const Vec3& point) {
    Glow(point, 7, 251, 9, 128, 5, FxFlag::kFlame, FX_TYPE_NONE, GreenDrift());
}

void R_FxBlueSpark2(const Vec3& point) {
    Glow(point, 90, 90, 250, 128, 5, FxFlag::kHotFlame, FX_TYPE_NONE, jitter(5));
}
