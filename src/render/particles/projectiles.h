// The projectile list: long-lived point emitters (flames, smoke, sparks, electric flashes,
// lightning) that the client's events and entities, the surface layers and the effects add to,
// and that run their emitters each frame until their lifetime mode ends them. The entries the
// client and the server reach are in render/render.h; this header holds the list itself.
#pragma once

#include "core/mathlib.h"
#include "render/render.h"

inline constexpr int kMaxProjectiles = 340;

struct projectile_t {
    ProjectileKind kind = PRJ_NONE;
    ProjectileMode mode = PRJ_MODE_NONE;  // lifetime mode: how the record ends
    float value = 0;
    float endtime = 0;
    Vec3 origin, second;
    int inuse = 0;
    int extra = 0;
};

extern projectile_t r_projectiles[kMaxProjectiles];

// The spark burst of the surface layers: two flame projectiles at the point, one lasting until
// the list is cleared, one ending after its lifetime.
void R_ProjectileSparkBurst(const Vec3& point);
