// Model scripts ("scripts/models.txt"): per model name, effect switches, a corona, glow
// values, fullbright and shadow settings and effect bit masks, read once at start-up into a
// fixed table and copied into every slot of the same name when its model loads.
#pragma once

#include <cstdint>

struct modelslot_t;

inline constexpr int kMaxMscripts = 512;  // entry 0 stays empty: "no script"
inline constexpr int kMscriptNameSize = 56;

struct mscript_t {
    char name[kMscriptNameSize];
    std::int32_t corona;  // 1 after "corona"
    std::int32_t use_FIRE2, use_FIRELAMP, use_BLUEFIRE2, use_BLUEFIRE, use_DOWFIRE, use_ENGINEFIRE2,
        use_BIGFIRE, use_FOGMAKER, use_FOGMAKERLITE, use_WATERFALL, use_SPARKSHOWER, use_ALIENBLOOD,
        use_BOLTFX, use_SUN, use_LASER, use_SPIKE, glow, use_LUX, use_GIB, use_GRASS, use_GRASS2, use_LUX2,
        use_LASERBEAM, use_FOOTSOUND, use_LIGHT, use_VORE;
    std::int32_t has_effects;  // 1 after "effects" or "flags"
    std::int32_t use_WALLSMOKE, use_FLIES1;
    float effects[3];    // "effects": the first two or-ed together over repeated lines, the third replaced
    std::int32_t flags;  // "flags", or-ed together
    std::int32_t fullbright;
    float glow_colour[3];
    std::int32_t glow_radius;
    std::int32_t noshadown;
    std::int32_t corona_value;
};

extern mscript_t mscripts[kMaxMscripts];

// Reads "<game folder>/scripts/models.txt", else "scripts/models.txt" through the search
// path, into the table. A missing file prints a complaint and leaves the table empty.
// Entries beyond the table are dropped with a message.
void Mod_LoadMscripts();
// Copies the entry named like the model (any case) into the slot; when the slot's effect kind
// is then still 0 it becomes ModelEffect::Scripted. Returns the entry index, 0 when none.
// Called by every model loader after Mod_AssignEffects.
int Mod_FinishMscript(const char* name, modelslot_t* slot);
// Copies entry `index` into the slot: switches, fullbright and no-shadow flags, corona (when
// the entry has one), non-zero flags and effect values. An empty entry is skipped; a null slot
// is complained about.
void Mod_ApplyMscript(int index, modelslot_t* slot);
