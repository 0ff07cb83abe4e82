// The projectile list and the lightning walk that its lightning kind and the beams draw with.
#include "render/particles/projectiles.h"

#include <cmath>
#include <cstdlib>

#include "client/client.h"
#include "core/console.h"
#include "render/particles/fx_ambient.h"
#include "render/particles/fx_impacts.h"
#include "render/particles/sparks.h"
#include "render/r_setup.h"

// Slots are in no particular order. inuse marks a taken one, and each pass walks the whole array,
// so a record can end anywhere without the others moving.
projectile_t r_projectiles[kMaxProjectiles];

namespace {

constexpr float kProjectileMinValue = 0.1f;
constexpr float kProjectileFadeStep = 0.1f;
// Added to the time left so that the divisions in Age do not meet a zero on a frame where the
// clock equals the end time.
constexpr float kProjectileFadeGuard = 0.001f;
// Lightning projectiles make 3 arcs a second; a long frame is not made up for without end.
constexpr float kArcsPerSecond = 3;
constexpr int kMaxArcsPerFrame = 30;

constexpr int kGlowStepMin = 2, kGlowStepRange = 159;  // 2..160 units
constexpr int kGlowChance = 10;

float Percent() {
    return Math_Random01() * 100;
}

void RunEmitter(projectile_t& p) {
    const float step = static_cast<float>(cl.frametime);
    switch (p.kind) {
        case PRJ_FLAME:
            R_FxFlameBurst(p.origin, p.value);
            break;
        case PRJ_BURNING_BOX:
            R_FxBurningBox(p.origin, p.value);
            break;
        case PRJ_EMBERS:
            R_FxEmberGlow(p.origin, p.value);
            break;
        case PRJ_PALE_GLOW:
            R_FxPaleGlow(p.origin, p.value);
            break;
        case PRJ_BLACK_SMOKE:
            R_FxBlackSmoke(p.origin, p.value);
            break;
        case PRJ_SMOKE_SPARKS:
            if (std::rand() & 1) R_FxSmokeAndSparks(p.origin);
            break;
        case PRJ_ELECTRIC:
            if ((1 + Math_Random01() * 109) * step > 90) R_FxElectricFlash(p.origin);
            if ((1 + Math_Random01() * 1000) * step > 990) R_FxImpactFlare(p.origin);
            if (Math_Random01() * 1000 * step > 998) R_SparkBurst12(p.origin);
            break;
        case PRJ_SPARK_SHOWER:
            if ((1 + Math_Random01() * 1000) * step > 980) R_FxSparkShower(p.origin, Vec3{});
            break;
        case PRJ_LIGHTNING:
            for (int i = 0; i < kMaxArcsPerFrame && static_cast<float>(i) < kArcsPerSecond * step; ++i) {
                // Each arc ends at a random point in a box around the origin. With a value of 2
                // the half-width of that box is a whole number from 10 to 200 units.
                const float a = std::trunc(10 + Math_Random01() * (p.value * 100 - 10));
                const Vec3 to = p.origin + Vec3{(Math_Random01() * 2 - 1) * a, (Math_Random01() * 2 - 1) * a,
                                                (Math_Random01() * 2 - 1) * a};
                R_FxLightningGlow(p.origin, to);
                if (Percent() < 2) R_FxParticleLine(p.origin, to, true);
            }
            break;
        default:
            break;
    }
}

// Fades are taken per call, not per second. From a value of 1 with 4 s left, one call leaves about
// 0.75 in PRJ_FADE_TO_END, 0.9 in PRJ_FADE_STEADY and about 0.975 in PRJ_FADE_SOFT.
void Age(projectile_t& p) {
    const float left = std::fabs(static_cast<float>(cl.time) - p.endtime) + kProjectileFadeGuard;
    switch (p.mode) {
        case PRJ_TIMED:
            if (p.endtime < cl.time) p.inuse = 0;
            return;
        case PRJ_FADE_TO_END:
            p.value -= p.value / left;
            break;
        case PRJ_FADE_STEADY:
            p.value -= kProjectileFadeStep;
            break;
        case PRJ_ONE_FRAME:
            p.inuse = 0;
            return;
        case PRJ_FADE_SOFT:
            p.value -= kProjectileFadeStep * p.value / left;
            break;
        default:
            // Modes without a case, such as PRJ_UNTIL_CLEARED, leave before the value test, so a
            // small value does not end them.
            return;
    }
    if (p.value < kProjectileMinValue) p.inuse = 0;
}

}  // namespace

void R_ProjectileAdd(const Vec3& origin, const Vec3& second, ProjectileKind kind, ProjectileMode mode,
                     float lifetime, float value, int extra) {
    // The first free slot is taken. When all are in use the new entry is dropped with a console
    // message, and no running one is replaced.
    for (projectile_t& p : r_projectiles) {
        if (p.inuse) continue;
        p.kind = kind;
        p.mode = mode;
        p.value = value;
        p.endtime = static_cast<float>(cl.time) + lifetime;
        p.origin = origin;
        p.second = second;
        p.inuse = 1;
        p.extra = extra;
        return;
    }
    Con_Write("OVERFLOW: PRJ flood\n");
}

void R_ProjectileClear() {
    for (projectile_t& p : r_projectiles) p = projectile_t{};
}

void R_ProjectileRun() {
    // Records keep their slots while the run is held back; they neither emit nor age. A PRJ_TIMED
    // record whose end passed in the meantime still emits once on the next run, because RunEmitter
    // comes before Age.
    if (r_staticfx.value == 0 || cl.paused || key_dest != KeyDest::Game) return;
    for (projectile_t& p : r_projectiles) {
        if (!p.inuse) continue;
        RunEmitter(p);
        Age(p);
    }
}

void R_ProjectileSparkBurst(const Vec3& point) {
    // The lifetime has no effect on this first record, since its mode never tests the end time.
    R_ProjectileAdd(point, Vec3{}, PRJ_FLAME, PRJ_UNTIL_CLEARED, kProjectileLifetime, 1, 2);
    R_ProjectileAdd(point, Vec3{}, PRJ_FLAME, PRJ_TIMED, kProjectileLifetime, 1, 2);
}

void R_FxParticleLine(const Vec3& from, const Vec3& to, bool steps) {
    Vec3 dir = to - from;
    const float length = Math_MakeUnit(dir);
    Vec3 last = from;
    float walked = 0;
    // About one stop in ten becomes a joint where one glow ends and the next begins. Without
    // steps, or when no joint was drawn, the glow after the loop spans the whole line.
    for (;;) {
        walked += static_cast<float>(kGlowStepMin + std::rand() % kGlowStepRange);
        if (walked >= length) break;
        const Vec3 point = from + dir * walked;
        if (steps && std::rand() % kGlowChance == 0) {
            R_FxLightningGlow(last, point);
            last = point;
        }
    }
    R_FxLightningGlow(last, to);
}
