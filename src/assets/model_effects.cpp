/*
 * Gives a model slot its light, glow and shadow settings from its file name alone.
 * Mod_AssignEffects puts default values in the slot, asks FindRow for the best row of the constant
 * table, copies that row over the defaults and then applies two rules that tie the fields
 * together. The table needs no setting up, so the slot is the one thing that changes. Effect kind,
 * corona and variant can carry over from what the slot held before the call, and the closing rules
 * act on such carried values too.
 */
#include "assets/model_effects.h"

#include "assets/model.h"

#include <cstring>
#include <string_view>

namespace {

// Zero could not mean "keep", since it is a real setting here: the flame rows set corona 0 and
// player.mdl sets variant 0.
constexpr int kKeep = -1;  // the row leaves corona or variant as it is
// The enum has a fixed 32-bit base type, so -1 is a valid value of it, and it equals none of the
// named kinds. ModelEffect::None in a row would be different: it would clear the slot's effect.
constexpr ModelEffect kKeepEffect = static_cast<ModelEffect>(kKeep);  // ... or the effect kind

// A row names only what it sets; the rest is what a name without a row gets.
struct effect_row {
    // Holds the whole path with its extension, compared byte for byte, so case counts. A star has
    // a meaning only as the last character.
    const char* name;  // a trailing '*' makes it a prefix row
    // The defaults from here to `shadow` equal the values Mod_AssignEffects resets the slot to. A
    // row that leaves a field out therefore writes the same value as having no row, and the two
    // places must be changed together.
    float glow = 0;
    Vec3 colour{};
    bool no_shadow = false;
    bool fullbright = false;
    // The one switch that is on by default, which is why the fx_ rows have to turn it off
    // themselves.
    bool shadow = true;
    ModelEffect effect = kKeepEffect;
    int corona = kKeep;
    // Set by the Footsteps rows alone, which number their models 0 to 6.
    int variant = kKeep;
};

// Values as the slot ends up with them; "prefix*" rows stand for every name under the prefix
// that has no row of its own. Names that share a row are written once each.
constexpr effect_row kEffectRows[] = {
    {.name = "progs/missile.mdl",
     .glow = 6,
     .colour = {0.7f, 0.49f, 0.28f},
     .no_shadow = true,
     .effect = ModelEffect::Missile},
    {.name = "progs/fire*", .no_shadow = true, .effect = ModelEffect::Flame, .corona = 0},
    {.name = "progs/fire.spr", .no_shadow = true, .effect = ModelEffect::Flame, .corona = 0},
    {.name = "progs/flame*",
     .no_shadow = true,
     .fullbright = true,
     .effect = ModelEffect::Flame,
     .corona = 0},
    {.name = "progs/bolt.mdl",
     .glow = 24,
     .colour = {0.2f, 0.06f, 0.06f},
     .no_shadow = true,
     .fullbright = true,
     .effect = ModelEffect::Torch,
     .corona = 10},
    {.name = "progs/k_spike.mdl", .no_shadow = true, .effect = ModelEffect::Torch, .corona = 40},
    {.name = "progs/fire2*", .no_shadow = true, .effect = ModelEffect::Brazier, .corona = 90},
    {.name = "progs/flame2*",
     .no_shadow = true,
     .fullbright = true,
     .effect = ModelEffect::Brazier,
     .corona = 90},
    {.name = "progs/floater.mdl",
     .glow = 94,
     .colour = {0.06f, 0.06f, 0.2f},
     .effect = ModelEffect::BlueFire},
    {.name = "progs/fx_fblue.mdl", .no_shadow = true, .shadow = false, .effect = ModelEffect::BlueFire},
    {.name = "progs/fx_fireblue.mdl", .no_shadow = true, .shadow = false, .effect = ModelEffect::BlueFire},
    {.name = "progs/star2.mdl",
     .glow = 10,
     .colour = {0.06f, 0.06f, 0.2f},
     .no_shadow = true,
     .effect = ModelEffect::BlueFire},
    {.name = "progs/v_spike.mdl",
     .glow = 10,
     .colour = {0.8f, 0.2f, 0.8f},
     .no_shadow = true,
     .effect = ModelEffect::BlueFire},
    {.name = "progs/multimisil.mdl", .glow = 6, .effect = ModelEffect::BlueFlicker},
    {.name = "progs/fx_enginefire.mdl",
     .glow = 30,
     .colour = {0.2f, 0.06f, 0.06f},
     .no_shadow = true,
     .shadow = false,
     .effect = ModelEffect::Fire},
    {.name = "progs/fx_ffire.mdl",
     .glow = 30,
     .colour = {0.2f, 0.06f, 0.06f},
     .no_shadow = true,
     .shadow = false,
     .effect = ModelEffect::Fire},
    {.name = "progs/fx_enginefire2.mdl", .no_shadow = true, .shadow = false, .effect = ModelEffect::FireBall},
    {.name = "progs/fx_fflux.mdl", .no_shadow = true, .shadow = false, .effect = ModelEffect::FireBall},
    {.name = "progs/lavaball.mdl",
     .no_shadow = true,
     .fullbright = true,
     .effect = ModelEffect::FireBall,
     .corona = 220},
    {.name = "progs/fx_bfire.mdl", .no_shadow = true, .shadow = false, .effect = ModelEffect::SmallFlame},
    {.name = "progs/fx_bigfire.mdl", .no_shadow = true, .shadow = false, .effect = ModelEffect::SmallFlame},
    {.name = "progs/fx_fm.mdl", .no_shadow = true, .shadow = false, .effect = ModelEffect::Steam},
    {.name = "progs/fx_fogmaker.mdl", .no_shadow = true, .shadow = false, .effect = ModelEffect::Steam},
    {.name = "progs/fx_fmlit.mdl", .no_shadow = true, .shadow = false, .effect = ModelEffect::FogBank},
    {.name = "progs/fx_fogmakerlite.mdl", .no_shadow = true, .shadow = false, .effect = ModelEffect::FogBank},
    {.name = "progs/fx_waterfall.mdl", .no_shadow = true, .shadow = false, .effect = ModelEffect::Waterfall},
    {.name = "progs/fx_wfall.mdl", .no_shadow = true, .shadow = false, .effect = ModelEffect::Waterfall},
    {.name = "progs/fx_sparkshower.mdl",
     .no_shadow = true,
     .shadow = false,
     .effect = ModelEffect::SparkShower},
    {.name = "progs/fx_sprks.mdl", .no_shadow = true, .shadow = false, .effect = ModelEffect::SparkShower},
    {.name = "progs/glow_*", .glow = 24, .effect = ModelEffect::TintedGlow},
    {.name = "progs/fx_alien.mdl", .no_shadow = true, .shadow = false, .effect = ModelEffect::GreenGlow},
    {.name = "progs/bolt2.mdl",
     .glow = 24,
     .colour = {0.06f, 0.06f, 0.2f},
     .no_shadow = true,
     .fullbright = true,
     .effect = ModelEffect::BlueSparks},
    {.name = "progs/fx_sun.mdl", .no_shadow = true, .shadow = false, .effect = ModelEffect::Sun},
    {.name = "progs/laser.mdl",
     .glow = 24,
     .colour = {0.2f, 0.06f, 0.06f},
     .no_shadow = true,
     .fullbright = true,
     .effect = ModelEffect::Lightning},
    {.name = "progs/s_light.spr",
     .glow = 20,
     .colour = {0.8f, 0.8f, 0.8f},
     .no_shadow = true,
     .effect = ModelEffect::Lightning,
     .corona = 100},
    {.name = "progs/s_spike.mdl", .no_shadow = true, .effect = ModelEffect::SpikeBeam},
    {.name = "progs/spike.mdl", .no_shadow = true, .effect = ModelEffect::SpikeBeam},
    {.name = "progs/fx_lux.mdl", .no_shadow = true, .shadow = false, .effect = ModelEffect::CeilingLight},
    {.name = "progs/fx_glow.mdl", .no_shadow = true, .shadow = false, .effect = ModelEffect::Glow},
    {.name = "progs/gib*", .no_shadow = true, .effect = ModelEffect::BloodBubbles},
    {.name = "progs/grx_*", .effect = ModelEffect::Grass},
    {.name = "progs/candle*", .effect = ModelEffect::Lantern},
    {.name = "progs/lantern*", .effect = ModelEffect::Lantern},
    {.name = "progs/fx_laserbeam.mdl", .no_shadow = true, .shadow = false, .effect = ModelEffect::LaserBeam},
    {.name = "progs/player.mdl", .effect = ModelEffect::Footsteps, .variant = 0},
    {.name = "progs/soldier.mdl", .effect = ModelEffect::Footsteps, .variant = 1},
    {.name = "progs/enforcer.mdl", .effect = ModelEffect::Footsteps, .variant = 2},
    {.name = "progs/demon.mdl", .effect = ModelEffect::Footsteps, .variant = 3},
    {.name = "progs/ogre.mdl", .effect = ModelEffect::Footsteps, .variant = 4},
    {.name = "progs/knight.mdl", .effect = ModelEffect::Footsteps, .variant = 5},
    {.name = "progs/shambler.mdl", .effect = ModelEffect::Footsteps, .variant = 6},
    {.name = "progs/fx_vore.mdl", .no_shadow = true, .shadow = false, .effect = ModelEffect::EnergyTrail},
    {.name = "progs/fx_light.mdl", .no_shadow = true, .shadow = false, .effect = ModelEffect::Light},
    {.name = "progs/fx_glare.mdl", .no_shadow = true, .shadow = false, .effect = ModelEffect::CeilingLamp},
    {.name = "progs/fx_xlux.mdl", .no_shadow = true, .shadow = false, .effect = ModelEffect::HitSparks},
    {.name = "progs/flare.spr", .glow = 40, .colour = {0.7f, 0.7f, 0.7f}},
    {.name = "progs/bigflare.spr", .glow = 40, .colour = {0.7f, 0.7f, 0.7f}},
    {.name = "progs/bolt*", .glow = 24, .no_shadow = true, .fullbright = true},
    {.name = "progs/bolt3.mdl",
     .glow = 24,
     .colour = {0.06f, 0.06f, 0.2f},
     .no_shadow = true,
     .fullbright = true},
    {.name = "progs/boss.mdl", .no_shadow = true},
    {.name = "progs/grenade.mdl", .no_shadow = true},
    {.name = "progs/oldone.mdl", .no_shadow = true},
    {.name = "progs/zom_gib.mdl", .no_shadow = true},
    {.name = "progs/h_*", .no_shadow = true},
    {.name = "progs/v_*", .no_shadow = true},
    {.name = "progs/fx_*", .no_shadow = true, .shadow = false},
    {.name = "progs/gexp.mdl",
     .glow = 20,
     .colour = {0.7f, 0.49f, 0.28f},
     .no_shadow = true,
     .fullbright = true},
    {.name = "progs/plasma.mdl", .glow = 6, .colour = {0, 0.7f, 0}},
    {.name = "progs/quaddama.mdl", .no_shadow = true, .corona = 90},
    {.name = "progs/s_explod.spr", .no_shadow = true, .corona = 10},
};

// The exact row of the name, else the prefix row with the longest prefix that starts it.
const effect_row* FindRow(std::string_view name) {
    // Holds the best prefix row so far; it is returned only once the whole table has been searched
    // without an exact hit.
    const effect_row* best = nullptr;
    std::size_t best_length = 0;
    // Table order does not decide between an exact row and a prefix row. "progs/bolt3.mdl" stands
    // after "progs/bolt*" and still wins, because a prefix match is only remembered while the
    // search goes on.
    for (const effect_row& row : kEffectRows) {
        const std::string_view pattern(row.name);
        if (pattern.ends_with('*')) {
            const std::string_view prefix = pattern.substr(0, pattern.size() - 1);
            // A longer prefix replaces a shorter one wherever it stands. For "progs/fire2.mdl",
            // "progs/fire" matches with 10 characters and "progs/fire2" then takes over with 11,
            // so the model becomes a Brazier with corona 90 and not a Flame. Of two equal prefixes
            // the first would stay. The test of `best` would let a bare "*" row match, whose
            // length 0 is not above the starting 0.
            if (name.starts_with(prefix) && (!best || prefix.size() > best_length)) {
                best = &row;
                // Must change together with `best`, or later prefixes would be measured against
                // the wrong row.
                best_length = prefix.size();
            }
        } else if (name == pattern) {
            // Nothing can beat an exact name, so the search ends here, even when a prefix row was
            // already found.
            return &row;
        }
    }
    // Null when no row fits, as for an empty name or one outside "progs/", since every pattern
    // begins with that folder.
    return best;
}

}  // namespace

// The order of the steps matters: the reset comes first so that a row can override it, and the two
// rules come last so that they see the final effect, corona and fullbright values.
void Mod_AssignEffects(modelslot_t* slot) {
    if (!slot) return;
    // These five fields start afresh, so nothing from an earlier load of the slot survives in
    // them. Effect, corona and variant are left out on purpose of the reset and stay as they were.
    slot->shadow = 1;
    slot->glow_radius = 0;
    slot->glow_colour = {};
    slot->no_shadow = 0;
    slot->fullbright = 0;

    // The length is capped at the size of the name array, so the read stays inside it even if no
    // terminator is found. The row points into the static table and needs no freeing.
    if (const effect_row* row = FindRow(std::string_view(slot->name, strnlen(slot->name, kModelNameSize)))) {
        slot->glow_radius = row->glow;
        slot->glow_colour = row->colour;
        // The row's bools become 0 or 1 in the slot's integer fields.
        slot->no_shadow = row->no_shadow;
        slot->fullbright = row->fullbright;
        slot->shadow = row->shadow;
        // A row may change only the looks: "progs/flare.spr" sets a glow of 40 and leaves the
        // slot's effect kind alone.
        if (row->effect != kKeepEffect) slot->effect = row->effect;
        // A row value of 0 passes this test and clears the corona, as "progs/fire*" does.
        if (row->corona != kKeep) slot->corona = row->corona;
        if (row->variant != kKeep) slot->variant = row->variant;
    }

    // Runs for names without a row as well. With corona 90 already in the slot, "progs/player.mdl"
    // has a row that sets neither corona nor no_shadow, yet the slot ends with no_shadow 1. The
    // separate `shadow` field is not touched.
    if (slot->corona != 0 || slot->fullbright) slot->no_shadow = 1;
    // Has to follow the line above: a flame that came in with a corona still gets no_shadow from
    // it before the corona is cleared. The test reads the slot, so it also covers a Flame kind set
    // before this call.
    if (slot->effect == ModelEffect::Flame) slot->corona = 0;  // flames draw their own light
}
