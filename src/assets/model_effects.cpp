#include "assets/model_effects.h"

#include "assets/model.h"

#include <cstring>
#include <string_view>

namespace {

constexpr int kKeep = -1;            // the row leaves effect kind, corona or variant as they are
constexpr int kFlameEffectKind = 2;  // flames draw their own light and carry no corona

struct effect_row {
    const char* name;  // a trailing '*' makes it a prefix row
    float glow;
    float r, g, b;
    int no_shadow;
    int fullbright;
    int shadow;
    int effect = kKeep;
    int corona = kKeep;
    int variant = kKeep;
};

// Values as the slot ends up with them; "prefix*" rows stand for every name under the prefix
// that has no row of its own. Names that share a row are written once each.
constexpr effect_row kEffectRows[] = {
    {"progs/missile.mdl", 6, 0.7f, 0.49f, 0.28f, 1, 0, 1, 1},
    {"progs/fire*", 0, 0, 0, 0, 1, 0, 1, kFlameEffectKind, 0},
    {"progs/fire.spr", 0, 0, 0, 0, 1, 0, 1, kFlameEffectKind, 0},
    {"progs/flame*", 0, 0, 0, 0, 1, 1, 1, kFlameEffectKind, 0},
    {"progs/bolt.mdl", 24, 0.2f, 0.06f, 0.06f, 1, 1, 1, 3, 10},
    {"progs/k_spike.mdl", 0, 0, 0, 0, 1, 0, 1, 3, 40},
    {"progs/fire2*", 0, 0, 0, 0, 1, 0, 1, 4, 90},
    {"progs/flame2*", 0, 0, 0, 0, 1, 1, 1, 4, 90},
    {"progs/floater.mdl", 94, 0.06f, 0.06f, 0.2f, 0, 0, 1, 6},
    {"progs/fx_fblue.mdl", 0, 0, 0, 0, 1, 0, 0, 6},
    {"progs/fx_fireblue.mdl", 0, 0, 0, 0, 1, 0, 0, 6},
    {"progs/star2.mdl", 10, 0.06f, 0.06f, 0.2f, 1, 0, 1, 6},
    {"progs/v_spike.mdl", 10, 0.8f, 0.2f, 0.8f, 1, 0, 1, 6},
    {"progs/multimisil.mdl", 6, 0, 0, 0, 0, 0, 1, 7},
    {"progs/fx_enginefire.mdl", 30, 0.2f, 0.06f, 0.06f, 1, 0, 0, 8},
    {"progs/fx_ffire.mdl", 30, 0.2f, 0.06f, 0.06f, 1, 0, 0, 8},
    {"progs/fx_enginefire2.mdl", 0, 0, 0, 0, 1, 0, 0, 9},
    {"progs/fx_fflux.mdl", 0, 0, 0, 0, 1, 0, 0, 9},
    {"progs/lavaball.mdl", 0, 0, 0, 0, 1, 1, 1, 9, 220},
    {"progs/fx_bfire.mdl", 0, 0, 0, 0, 1, 0, 0, 10},
    {"progs/fx_bigfire.mdl", 0, 0, 0, 0, 1, 0, 0, 10},
    {"progs/fx_fm.mdl", 0, 0, 0, 0, 1, 0, 0, 11},
    {"progs/fx_fogmaker.mdl", 0, 0, 0, 0, 1, 0, 0, 11},
    {"progs/fx_fmlit.mdl", 0, 0, 0, 0, 1, 0, 0, 12},
    {"progs/fx_fogmakerlite.mdl", 0, 0, 0, 0, 1, 0, 0, 12},
    {"progs/fx_waterfall.mdl", 0, 0, 0, 0, 1, 0, 0, 13},
    {"progs/fx_wfall.mdl", 0, 0, 0, 0, 1, 0, 0, 13},
    {"progs/fx_sparkshower.mdl", 0, 0, 0, 0, 1, 0, 0, 14},
    {"progs/fx_sprks.mdl", 0, 0, 0, 0, 1, 0, 0, 14},
    {"progs/glow_*", 24, 0, 0, 0, 0, 0, 1, 15},
    {"progs/fx_alien.mdl", 0, 0, 0, 0, 1, 0, 0, 16},
    {"progs/bolt2.mdl", 24, 0.06f, 0.06f, 0.2f, 1, 1, 1, 17},
    {"progs/fx_sun.mdl", 0, 0, 0, 0, 1, 0, 0, 18},
    {"progs/laser.mdl", 24, 0.2f, 0.06f, 0.06f, 1, 1, 1, 19},
    {"progs/s_light.spr", 20, 0.8f, 0.8f, 0.8f, 1, 0, 1, 19, 100},
    {"progs/s_spike.mdl", 0, 0, 0, 0, 1, 0, 1, 20},
    {"progs/spike.mdl", 0, 0, 0, 0, 1, 0, 1, 20},
    {"progs/fx_lux.mdl", 0, 0, 0, 0, 1, 0, 0, 21},
    {"progs/fx_glow.mdl", 0, 0, 0, 0, 1, 0, 0, 22},
    {"progs/gib*", 0, 0, 0, 0, 1, 0, 1, 23},
    {"progs/grx_*", 0, 0, 0, 0, 0, 0, 1, 24},
    {"progs/candle*", 0, 0, 0, 0, 0, 0, 1, 25},
    {"progs/lantern*", 0, 0, 0, 0, 0, 0, 1, 25},
    {"progs/fx_laserbeam.mdl", 0, 0, 0, 0, 1, 0, 0, 26},
    {"progs/player.mdl", 0, 0, 0, 0, 0, 0, 1, kCharacterEffectKind, kKeep, 0},
    {"progs/soldier.mdl", 0, 0, 0, 0, 0, 0, 1, kCharacterEffectKind, kKeep, 1},
    {"progs/enforcer.mdl", 0, 0, 0, 0, 0, 0, 1, kCharacterEffectKind, kKeep, 2},
    {"progs/demon.mdl", 0, 0, 0, 0, 0, 0, 1, kCharacterEffectKind, kKeep, 3},
    {"progs/ogre.mdl", 0, 0, 0, 0, 0, 0, 1, kCharacterEffectKind, kKeep, 4},
    {"progs/knight.mdl", 0, 0, 0, 0, 0, 0, 1, kCharacterEffectKind, kKeep, 5},
    {"progs/shambler.mdl", 0, 0, 0, 0, 0, 0, 1, kCharacterEffectKind, kKeep, 6},
    {"progs/fx_vore.mdl", 0, 0, 0, 0, 1, 0, 0, 33},
    {"progs/fx_light.mdl", 0, 0, 0, 0, 1, 0, 0, 34},
    {"progs/fx_glare.mdl", 0, 0, 0, 0, 1, 0, 0, 39},
    {"progs/fx_xlux.mdl", 0, 0, 0, 0, 1, 0, 0, 41},
    {"progs/flare.spr", 40, 0.7f, 0.7f, 0.7f, 0, 0, 1},
    {"progs/bigflare.spr", 40, 0.7f, 0.7f, 0.7f, 0, 0, 1},
    {"progs/bolt*", 24, 0, 0, 0, 1, 1, 1},
    {"progs/bolt3.mdl", 24, 0.06f, 0.06f, 0.2f, 1, 1, 1},
    {"progs/boss.mdl", 0, 0, 0, 0, 1, 0, 1},
    {"progs/grenade.mdl", 0, 0, 0, 0, 1, 0, 1},
    {"progs/oldone.mdl", 0, 0, 0, 0, 1, 0, 1},
    {"progs/zom_gib.mdl", 0, 0, 0, 0, 1, 0, 1},
    {"progs/h_*", 0, 0, 0, 0, 1, 0, 1},
    {"progs/v_*", 0, 0, 0, 0, 1, 0, 1},
    {"progs/fx_*", 0, 0, 0, 0, 1, 0, 0},
    {"progs/gexp.mdl", 20, 0.7f, 0.49f, 0.28f, 1, 1, 1},
    {"progs/plasma.mdl", 6, 0, 0.7f, 0, 0, 0, 1},
    {"progs/quaddama.mdl", 0, 0, 0, 0, 1, 0, 1, kKeep, 90},
    {"progs/s_explod.spr", 0, 0, 0, 0, 1, 0, 1, kKeep, 10},
};

// The exact row of the name, else the prefix row with the longest prefix that starts it.
const effect_row* FindRow(std::string_view name) {
    const effect_row* best = nullptr;
    std::size_t best_length = 0;
    for (const effect_row& row : kEffectRows) {
        const std::string_view pattern(row.name);
        if (pattern.ends_with('*')) {
            const std::string_view prefix = pattern.substr(0, pattern.size() - 1);
            if (name.starts_with(prefix) && (!best || prefix.size() > best_length)) {
                best = &row;
                best_length = prefix.size();
            }
        } else if (name == pattern) {
            return &row;
        }
    }
    return best;
}

}  // namespace

void Mod_AssignEffects(modelslot_t* slot) {
    if (!slot) return;
    slot->shadow = 1;
    slot->glow_radius = 0;
    slot->glow_colour = {};
    slot->no_shadow = 0;
    slot->fullbright = 0;

    if (const effect_row* row = FindRow(std::string_view(slot->name, strnlen(slot->name, kModelNameSize)))) {
        slot->glow_radius = row->glow;
        slot->glow_colour = {row->r, row->g, row->b};
        slot->no_shadow = row->no_shadow;
        slot->fullbright = row->fullbright;
        slot->shadow = row->shadow;
        if (row->effect != kKeep) slot->effect = row->effect;
        if (row->corona != kKeep) slot->corona = row->corona;
        if (row->variant != kKeep) slot->variant = row->variant;
    }

    if (slot->corona != 0 || slot->fullbright) slot->no_shadow = 1;
    if (slot->effect == kFlameEffectKind) slot->corona = 0;
}
