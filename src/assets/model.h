// The model table: every map, brush submodel, alias model (three formats), sprite and picture
// model lives in one fixed table of slots keyed by name, and the in-memory records of a map.
// Loaders fill a slot through `loadmodel`; the renderer's own words in these records are
// marked as such and stay zero here.
#pragma once

#include "assets/model_effects.h"
#include "core/mathlib.h"
#include "core/memory.h"

#include <cstdint>

inline constexpr int MAX_MOD_KNOWN = 2048;
inline constexpr int kMaxMapHulls = 4;
inline constexpr int kMaxLightStyles = 4;  // styles of one surface
inline constexpr int kNumAmbients = 4;
inline constexpr int kModelNameSize = 256;
inline constexpr int kMapTextureNameSize = 16;
inline constexpr int kVisRowSize = 4096;

enum class ModelType : std::int32_t { Brush = 0, Sprite = 1, Alias = 2, Picture = 3, K3Mesh = 4 };
enum class AliasFormat : std::int32_t { None = 0, K1 = 1, K2 = 2 };

// Leaf and clip contents.
enum Contents : std::int32_t {
    CONTENTS_EMPTY = -1,
    CONTENTS_SOLID = -2,
    CONTENTS_WATER = -3,
    CONTENTS_SLIME = -4,
    CONTENTS_LAVA = -5,
    CONTENTS_SKY = -6,
};

// Surface flags.
enum SurfaceFlag : std::int32_t {
    SURF_PLANEBACK = 0x2,
    SURF_DRAWSKY = 0x4,
    SURF_DRAWTURB = 0x10,
    SURF_DRAWTILED = 0x20,
    SURF_UNDERWATER = 0x80,
    SURF_LAYERED = 0x100,
    SURF_MIRROR = 0x8000,
};

enum TexinfoFlag : std::int32_t { TEX_SPECIAL = 1 };

struct mvertex_t {
    Vec3 position;
};

struct medge_t {
    std::uint16_t v[2];
};

struct texture_t;

struct mtexinfo_t {
    float vecs[2][4];  // two texture axes: x, y, z, offset
    float mipadjust;
    texture_t* texture;
    std::int32_t flags;
};

// A map texture.
struct texture_t {
    char name[kMapTextureNameSize];
    std::int32_t width, height;
    std::int32_t gl_texturenum;
    std::int32_t anim_total, anim_min, anim_max;
    texture_t* anim_next;
    texture_t* alternate_anims;
    std::int32_t fullbright;   // the fullbright layer's texture number, -1 none
    std::int32_t transparent;  // alpha flag
    std::int32_t rscript;      // texture-script index, 0 none
    std::int32_t special;
    std::int32_t water_fx, lava_fx, tele_fx, sky_light, sky_rain, sky_snow, no_draw;
    std::int32_t fx_colour[3];
};

struct glpoly_t;  // warp polygons of liquid and sky surfaces (the splitter's)

struct msurface_t {
    std::int32_t visframe;  // the renderer's
    mplane_t* plane;
    std::int32_t flags;
    std::int32_t firstedge;
    std::int32_t numedges;
    std::int16_t texturemins[2];
    std::int16_t extents[2];
    std::int32_t light_s, light_t;  // the renderer's lightmap position
    glpoly_t* polys;
    msurface_t* texturechain;  // the renderer's
    mtexinfo_t* texinfo;
    std::int32_t dlightframe, dlightbits;  // the renderer's
    std::int32_t lightmaptexturenum;       // the renderer's
    std::uint8_t styles[kMaxLightStyles];
    std::int32_t cached_light[kMaxLightStyles];  // the renderer's
    std::int32_t cached_dlight;                  // the renderer's
    std::int32_t lightstamp;                     // the renderer's: the dynamic light that last tested it
    std::uint8_t* samples;
};

struct mleaf_t;

// Nodes and leafs share their first words, so that a child pointer may be either.
struct mnode_t {
    std::int32_t contents;  // 0 for a node
    std::int32_t visframe;  // the renderer's
    float minmaxs[6];
    mnode_t* parent;
    mplane_t* plane;
    mnode_t* children[2];
    std::uint16_t firstsurface;
    std::uint16_t numsurfaces;
};

// Whether a child pointer of the node tree holds a leaf (negative contents) or a node (0).
inline constexpr std::int32_t kNodeContents = 0;
inline bool Mod_IsLeaf(const mnode_t* node) {
    return node->contents < kNodeContents;
}

struct entfrag_t;

struct mleaf_t {
    std::int32_t contents;  // negative
    std::int32_t visframe;  // the renderer's
    float minmaxs[6];
    mnode_t* parent;
    std::uint8_t* compressed_vis;
    entfrag_t* efrags;
    msurface_t** firstmarksurface;
    std::int32_t nummarksurfaces;
    std::int32_t key;  // the renderer's
    std::uint8_t ambient_sound_level[kNumAmbients];
};

struct mclipnode_t {
    std::int32_t planenum;
    std::int16_t children[2];  // negative values are contents
};

struct hull_t {
    mclipnode_t* clipnodes;
    mplane_t* planes;
    std::int32_t firstclipnode;
    std::int32_t lastclipnode;
    Vec3 clip_mins;
    Vec3 clip_maxs;
    Vec3 clip_size;  // version-30 maps only
};

struct dmodel_t {
    Vec3 mins, maxs;
    Vec3 origin;
    std::int32_t headnode[kMaxMapHulls];
    std::int32_t visleafs;
    std::int32_t firstface, numfaces;
};

struct aliasmesh_t;
struct picinfo_t;
struct envgrid_t;

// One slot of the model table.
struct modelslot_t {
    char name[kModelNameSize];
    std::int32_t needs_load;
    ModelType type;
    AliasFormat alias_format;
    std::int32_t frame_count;
    std::int32_t sync_type;
    float glow_radius;
    Vec3 glow_colour;
    std::int32_t no_shadow;
    std::int32_t fullbright;
    std::int32_t shadow;
    std::int32_t model_flags;
    Vec3 mins, maxs;
    float radius;
    ModelEffect effect;
    std::int32_t effect_values[3];
    std::int32_t corona;
    std::int32_t builtin_fx;
    std::int32_t k3_version;  // K3 meshes: the file's version

    // Model-script switches, copied from a model script (Mod_ApplyMscript), in this order.
    struct {
        std::int32_t use_FIRE2, use_FIRELAMP, use_BLUEFIRE2, use_BLUEFIRE, use_DOWFIRE, use_ENGINEFIRE2,
            use_BIGFIRE, use_FOGMAKER, use_FOGMAKERLITE, use_WATERFALL, use_SPARKSHOWER, use_ALIENBLOOD,
            use_BOLTFX, use_SUN, use_LASER, use_SPIKE, glow, use_LUX, use_GIB, use_GRASS, use_GRASS2,
            use_LUX2, use_LASERBEAM, use_VORE, use_LIGHT, has_script_effects, use_WALLSMOKE, use_FLIES1;
    } script;
    std::int32_t variant;  // effect kind 27: which of its seven variants

    picinfo_t* picture;
    std::int32_t hl_format;
    envgrid_t* env_grid;

    // Brush data.
    std::int32_t firstmodelsurface, nummodelsurfaces;
    std::int32_t numsubmodels;
    dmodel_t* submodels;
    std::int32_t numplanes;
    mplane_t* planes;
    std::int32_t numleafs;  // not counting the outside leaf 0
    mleaf_t* leafs;
    std::int32_t numvertexes;
    mvertex_t* vertexes;
    std::int32_t numedges;
    medge_t* edges;
    std::int32_t numnodes;
    mnode_t* nodes;
    std::int32_t numtexinfo;
    mtexinfo_t* texinfo;
    std::int32_t numsurfaces;
    msurface_t* surfaces;
    std::int32_t numsurfedges;
    std::int32_t* surfedges;
    std::int32_t numclipnodes;
    mclipnode_t* clipnodes;
    std::int32_t nummarksurfaces;
    msurface_t** marksurfaces;
    hull_t hulls[kMaxMapHulls];  // a version-29 map has three: its hull 3 is a copy of hull 1
    std::int32_t numtextures;
    texture_t** textures;
    std::uint8_t* visdata;
    std::uint8_t* lightdata;
    char* entities;
    std::int32_t visdata_size;    // bytes at visdata
    std::int32_t lightdata_size;  // bytes at lightdata (RGB for both versions)

    // Alias and K3 meshes live in the cache; sprites point here directly at hunk data.
    cache_owner cache;
};

// Corner `i` of a brush surface: where its i-th surface edge starts, an edge taken backwards
// (a negative surface edge) starting at its second vertex.
inline const Vec3& Mod_SurfaceVertex(const modelslot_t& model, const msurface_t& surface, int i) {
    const std::int32_t index = model.surfedges[surface.firstedge + i];
    const medge_t& edge = model.edges[index >= 0 ? index : -index];
    return model.vertexes[index >= 0 ? edge.v[0] : edge.v[1]].position;
}

extern modelslot_t mod_known[MAX_MOD_KNOWN];
extern int mod_numknown;
extern modelslot_t* loadmodel;  // the slot being loaded
extern char mod_loadname[32];   // its base name; every hunk block of the load is named so
extern std::uint8_t mod_allvisible[kVisRowSize];

// Undoes a load that did not finish: leaving scope before `done` is set returns the hunk to the
// mark taken when the guard was made and leaves the slot marked for loading. With `hunk_data`
// the slot's data pointer points into that hunk range (a sprite), so it is forgotten too.
struct ModelLoadGuard {
    modelslot_t* mod;
    bool hunk_data = false;
    HunkMark hunk;
    bool done = false;
    ~ModelLoadGuard() {
        if (done) {
            hunk.keep();
            return;
        }
        if (hunk_data) mod->cache.data = nullptr;
        mod->needs_load = 1;
    }
};
// Ends a load whose data lies on the hunk from the guard's mark on, beginning at `start`: that
// range moves into the slot's cache block and the hunk returns to the mark. A cache that has
// no room leaves the slot without data.
void Mod_MoveHunkToCache(modelslot_t* mod, ModelLoadGuard& guard, const void* start);

// Names that start with this are served by the built-in effect model, never read from disk.
inline constexpr char kBuiltinFxPrefix[] = "progs/fx_";
// Names that start with this are picture models, whatever their file holds.
inline constexpr char kPictureModelPrefix[] = "pics/";
inline constexpr int kModelFileBufferSize = 1024;  // files this small are read without the hunk
inline constexpr int kFirstFullbrightIndex = 224;  // palette indices from here up glow

// Registers `gl_subdivide_size` and fills the all-visible row. Called once at start-up.
void Mod_Setup();
// The slot of that exact name (case counts), added when new. Fatal
// "mod_numknown == MAX_MOD_KNOWN" when the table is full. An empty name is never added: it
// returns the zeroed slot past the last one without counting it.
modelslot_t* Mod_FindName(const char* name);
// Mod_FindName, then Mod_LoadModel.
modelslot_t* Mod_LoadByName(const char* name, bool must_exist);
// Loads the slot when it needs it (an alias slot also when its cached mesh was evicted) and
// returns it. A missing file is fatal "Mod_NumForName: %s not found" with `must_exist`, else null
// (and the slot is tried again next time). A loader's HostError passes through, with the slot
// emptied and marked for loading again. A null slot prints a message and returns null.
modelslot_t* Mod_LoadModel(modelslot_t* slot, bool must_exist);
// An alias or K3 model's mesh in the cache (touched), reloaded when it was evicted. Fatal
// "Mod_Extradata: caching failed" when it is still absent.
void* Mod_Extradata(modelslot_t* slot);
// The leaf of the model's node tree that holds the point; a point on a plane is in front.
// Fatal "Mod_PointInLeaf: bad model" for null; null for a model without nodes.
mleaf_t* Mod_PointInLeaf(const Vec3& point, modelslot_t* model);
// The decoded visibility row of a leaf: bit i of byte i / 8 for leaf i + 1. Leaf 0 and leafs
// without visibility data see everything. Valid until the next call (one static buffer).
std::uint8_t* Mod_LeafVisBits(mleaf_t* leaf, modelslot_t* model);
// Marks every used slot but the alias models for loading again (when level memory is freed).
void Mod_FlagAllForReload();
// Touches a loaded alias or K3 model's cache block, so that it is evicted last.
void Mod_KeepCached(const char* name);
// 1 when any of the `count` palette indices is a fullbright colour (above 223).
int Mod_HasFullbrightPixels(const std::uint8_t* pixels, int count);
void Mod_ListCached();  // the "mcache" command: each slot's cached mesh and name
