// Texture scripts ("scripts/textures.txt"): per texture name, an image to draw instead,
// animation frames, scrolling, waving, transparency, grass and detail layers, surface effects
// and a chain of further stages. Read once at start-up into a fixed table; an entry's images
// and models are loaded whenever a map texture or the console background asks for it.
#pragma once

#include <cstdint>
#include <string>

struct modelslot_t;

inline constexpr int kMaxRscripts = 512;  // entry 0 stays empty: "no script"
inline constexpr int kRscriptNameSize = 56;
inline constexpr int kRscriptMaxFrames = 20;
inline constexpr int kRscriptGrassSize = 255;
inline constexpr int kRscriptGrass2Size = 257;
inline constexpr int kRscriptDetailSize = 256;
inline constexpr int kRscriptStageSize = 60;

struct rscript_t {
    char name[kRscriptNameSize];
    char map[kRscriptNameSize];  // "map" image; the name when empty
    std::int32_t texture;        // texture number of the map image (at load)
    float texscale;
    std::int32_t usemap, useturb, usescroll, useturbvert, useanim, usegrass, usegrass2;
    char grassmodel[kRscriptGrassSize];
    char grass2model[kRscriptGrass2Size];
    float grassvalue, grass2value;
    modelslot_t* grassslot;  // at load
    modelslot_t* grass2slot;
    std::int32_t usedetail;
    char detailname[kRscriptDetailSize];
    std::int32_t detailtexture;  // at load
    float detailvalue;
    std::int32_t usesmokefire;
    std::int32_t smokefire_count;
    float smokefire_value;
    // Stored, read by nothing: the keywords have no effect.
    std::int32_t water, flight, frain, fsnow, ftele, fullbrights, liquid, issky, istele;
    std::int32_t nodraw;
    float turb_a, turb_b;
    float turbvert_value;
    float scroll_s, scroll_t;  // texture units per second
    float alpha;
    std::int32_t blendfunc;
    std::int32_t envmap;
    float animtime;           // seconds per frame
    std::int32_t anim_count;  // at most kRscriptMaxFrames
    char anim_names[kRscriptMaxFrames][kRscriptNameSize];
    std::int32_t anim_textures[kRscriptMaxFrames];  // at load
    std::int32_t anim_frame;                        // current frame
    double anim_time;                               // start of the current frame
    std::int32_t next_stage;                        // index, 0 none (at load)
    char stage_name[kRscriptStageSize];
};

extern rscript_t rscripts[kMaxRscripts];

// The clocks the stage logic runs on (the host's world and real clocks). Unset, both read 0.
struct rscript_hooks_t {
    double (*world_clock)() = nullptr;
    double (*real_clock)() = nullptr;
};
extern rscript_hooks_t rscript_hooks;

// Reads "<game folder>/scripts/textures.txt", else "scripts/textures.txt" through the search
// path, into the table. A missing file prints a complaint and leaves the table empty.
// Entries beyond the table, frames beyond 20, are dropped with a message.
void R_LoadRscripts();
// The first entry whose name equals the texture name (any case), loaded; 0 when none.
int R_RscriptFind(const char* name);
// Links the stage chain (a stage that leads back into the chain ends it there, with a
// message) and loads the entry's images and grass models; missing grass models and detail
// images clear their flags. Index 0, an index outside the table and an empty entry do nothing.
void R_RscriptLoadEntry(int index);
// The texture of the current animation frame, advanced by the world clock. An entry without
// frames gives its map texture; an animtime of 0 or less holds the frame.
int R_RscriptFrameTexture(int index);
// The texture coordinates of a scripted surface at the real clock: scrolled, waved and
// scaled. Index 0 or outside the table returns the coordinate unchanged; a turb divisor of 0
// drops the wave.
float R_RscriptTexS(float s, int index);
float R_RscriptTexT(float t, int index);
