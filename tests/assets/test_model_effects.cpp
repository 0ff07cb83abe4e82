#include "assets/model.h"
#include "assets/model_effects.h"
#include "core/strings.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr int kUnset = -99;  // a value that no row writes, to see which fields a row keeps
constexpr ModelEffect kUnsetEffect = static_cast<ModelEffect>(kUnset);

struct effect_case {
    const char* name;
    float glow;
    Vec3 colour;
    int no_shadow, fullbright, shadow;
    ModelEffect effect;
    int corona, variant;  // kUnset: the slot's earlier value is kept
};

modelslot_t SlotNamed(const char* name) {
    modelslot_t slot{};
    Com_StrCopyTo(slot.name, name);
    slot.effect = kUnsetEffect;
    slot.corona = slot.variant = kUnset;
    slot.glow_radius = 77;
    slot.glow_colour = {0.5f, 0.5f, 0.5f};
    slot.no_shadow = slot.fullbright = 1;
    slot.shadow = 0;
    return slot;
}

TEST(ModelEffects, RowsApplyByExactNameThenLongestPrefix) {
    const effect_case cases[] = {
        {"progs/missile.mdl", 6, {0.7f, 0.49f, 0.28f}, 1, 0, 1, ModelEffect::Missile, kUnset, kUnset},
        {"progs/fire2_big.mdl", 0, {}, 1, 0, 1, ModelEffect::Brazier, 90, kUnset},  // the longer prefix wins
        {"progs/fireball.mdl", 0, {}, 1, 0, 1, ModelEffect::Flame, 0, kUnset},
        {"progs/fire.spr", 0, {}, 1, 0, 1, ModelEffect::Flame, 0, kUnset},
        {"progs/flame2.mdl", 0, {}, 1, 1, 1, ModelEffect::Brazier, 90, kUnset},
        {"progs/flame.mdl", 0, {}, 1, 1, 1, ModelEffect::Flame, 0, kUnset},
        {"progs/bolt.mdl", 24, {0.2f, 0.06f, 0.06f}, 1, 1, 1, ModelEffect::Torch, 10, kUnset},
        {"progs/bolt3.mdl", 24, {0.06f, 0.06f, 0.2f}, 1, 1, 1, kUnsetEffect, kUnset, kUnset},  // exact over
                                                                                               // "bolt*"
        {"progs/bolt9.mdl", 24, {}, 1, 1, 1, kUnsetEffect, kUnset, kUnset},
        {"progs/v_spike.mdl",
         10,
         {0.8f, 0.2f, 0.8f},
         1,
         0,
         1,
         ModelEffect::BlueFire,
         kUnset,
         kUnset},  // exact over "v_*"
        {"progs/v_axe.mdl", 0, {}, 1, 0, 1, kUnsetEffect, kUnset, kUnset},
        {"progs/fx_enginefire.mdl", 30, {0.2f, 0.06f, 0.06f}, 1, 0, 0, ModelEffect::Fire, kUnset, kUnset},
        {"progs/fx_unknown.mdl", 0, {}, 1, 0, 0, kUnsetEffect, kUnset, kUnset},  // "fx_*": no shadow, kind
                                                                                 // kept
        {"progs/glow_red.mdl", 24, {}, 0, 0, 1, ModelEffect::TintedGlow, kUnset, kUnset},
        {"progs/lavaball.mdl", 0, {}, 1, 1, 1, ModelEffect::FireBall, 220, kUnset},
        {"progs/s_light.spr", 20, {0.8f, 0.8f, 0.8f}, 1, 0, 1, ModelEffect::Lightning, 100, kUnset},
        {"progs/quaddama.mdl", 0, {}, 1, 0, 1, kUnsetEffect, 90, kUnset},
        {"progs/player.mdl", 0, {}, 0, 0, 1, ModelEffect::Footsteps, kUnset, 0},
        {"progs/shambler.mdl", 0, {}, 0, 0, 1, ModelEffect::Footsteps, kUnset, 6},
        {"progs/flare.spr", 40, {0.7f, 0.7f, 0.7f}, 0, 0, 1, kUnsetEffect, kUnset, kUnset},
        {"progs/plasma.mdl", 6, {0, 0.7f, 0}, 0, 0, 1, kUnsetEffect, kUnset, kUnset},
        // Names are compared with their case, and another folder keeps the defaults.
        {"PROGS/MISSILE.MDL", 0, {}, 0, 0, 1, kUnsetEffect, kUnset, kUnset},
        {"maps/e1m1.bsp", 0, {}, 0, 0, 1, kUnsetEffect, kUnset, kUnset},
        {"progs/", 0, {}, 0, 0, 1, kUnsetEffect, kUnset, kUnset},
    };
    for (const effect_case& c : cases) {
        SCOPED_TRACE(c.name);
        modelslot_t slot = SlotNamed(c.name);
        // A corona left from before would force the no-shadow flag; these cases start without.
        if (c.corona == kUnset) slot.corona = 0;
        Mod_AssignEffects(&slot);
        EXPECT_FLOAT_EQ(slot.glow_radius, c.glow);
        EXPECT_EQ(slot.glow_colour, c.colour);
        EXPECT_EQ(slot.no_shadow, c.no_shadow);
        EXPECT_EQ(slot.fullbright, c.fullbright);
        EXPECT_EQ(slot.shadow, c.shadow);
        EXPECT_EQ(slot.effect, c.effect);
        EXPECT_EQ(slot.corona, c.corona == kUnset ? 0 : c.corona);
        EXPECT_EQ(slot.variant, c.variant);
    }
}

TEST(ModelEffects, KeptCoronaAndEffectKindStillDecideShadowAndCorona) {
    // A corona from an earlier load takes the shadow away even where the row leaves it.
    modelslot_t floater = SlotNamed("progs/floater.mdl");
    floater.corona = 5;
    Mod_AssignEffects(&floater);
    EXPECT_EQ(floater.effect, ModelEffect::BlueFire);
    EXPECT_EQ(floater.corona, 5);
    EXPECT_EQ(floater.no_shadow, 1);

    // A kept flame never carries a corona.
    modelslot_t other = SlotNamed("progs/zombie.mdl");
    other.effect = ModelEffect::Flame;
    other.corona = 40;
    Mod_AssignEffects(&other);
    EXPECT_EQ(other.corona, 0);
    EXPECT_EQ(other.no_shadow, 1);  // decided before the corona was dropped
    EXPECT_EQ(other.shadow, 1);

    Mod_AssignEffects(nullptr);  // nothing to do
}

}  // namespace
