// The textured effect particles: one fixed pool of records with a free list and an active
// list running through it, the particle texture set, the per-frame simulation R_FxRun and the
// drawing R_FxDraw (once for the particles in open air, once for those under a liquid). The
// emitters take records from the pool (see fx_vocab.h for the shared vocabulary) and fill in
// what they need; the simulation moves, fades and retires them.
#pragma once

#include <cstdint>

#include "core/mathlib.h"

struct modelslot_t;
struct mnode_t;

inline constexpr int kFxDefaultPoolSize = 40960;
inline constexpr int kFxAlphaMapSide = 32;
inline constexpr int kFxAlphaMapBytes = kFxAlphaMapSide * kFxAlphaMapSide;
inline constexpr int kFxAlphaMaps = 15;

// Behaviour types: what happens to colour, size and alpha, and what a particle spawns, every
// simulated frame.
enum FxType : std::uint8_t {
    FX_TYPE_NONE = 0,
    FX_TYPE_DARKEN = 1,          // each nonzero colour byte decreases by 1
    FX_TYPE_DIM_SOMETIMES = 2,   // half the time the colour dims by 0.999
    FX_TYPE_GROW_FADE_SLOW = 3,  // fade and grow, then the step of type 4 as well
    FX_TYPE_GROW_FADE = 4,
    FX_TYPE_SMOKING = 5,   // fades and leaves fire smoke
    FX_TYPE_BLEEDING = 6,  // leaves blood spatter
    FX_TYPE_GREEN_GLOW = 7,
    FX_TYPE_BLUE_SPARK = 8,
    FX_TYPE_DIM = 9,       // the colour dims by 0.999 every frame
    FX_TYPE_FLICKER = 10,  // timed fading and jolting
    FX_TYPE_DOT_PUFFS = 11,
    FX_TYPE_STILL12 = 12,
    FX_TYPE_RISING_POINT = 13,  // point2 stays 63 units above the origin
    FX_TYPE_FLAME_JET = 16,
    FX_TYPE_ZING = 17,   // re-picks a zing texture every frame
    FX_TYPE_DRIFT = 18,  // velocity eases toward point2, which wanders
    FX_TYPE_MISSILE_FLAME = 19,
};

// Values and bits of the behaviour flags word.
namespace FxFlag {
inline constexpr int kNone = 0;
inline constexpr int kBubble = 0x2;
inline constexpr int kFalling = 0x4;
inline constexpr int kWander = 0x20;
inline constexpr int kRain = 0x40;
inline constexpr int kFlame = 0x4000;
inline constexpr int kHotFlame = 0x8000;
inline constexpr int kRisingSmoke = 0x10000;
inline constexpr int kFade = 0x20000;
inline constexpr int kPuff = 0x40000;
inline constexpr int kColumn = 0x80000;
inline constexpr int kCloud = 0x100000;
inline constexpr int kDying = 0x200000;
inline constexpr int kMote = 0x400000;
inline constexpr int kMist = 0x800000;
inline constexpr int kHoming = 0x1000000;
// Bits that only the bit rules below read; each does what the groups holding it do.
inline constexpr int kGrowFade = 0x1;           // grows, fades fast
inline constexpr int kSettleSlow = 0x8;         // light gravity, fades
inline constexpr int kSinkFade = 0x10;          // heavy gravity, fades
inline constexpr int kGrowFadeDrown = 0x80;     // grows, fades fast, dies in liquid
inline constexpr int kSettleFastFade = 0x100;   // light gravity, fades fastest
inline constexpr int kSettle = 0x200;           // light gravity, fades
inline constexpr int kQuickFade = 0x400;        // fades fast
inline constexpr int kUnruled = 0x800;          // no rule: lives out its life as it was made
inline constexpr int kUnruledToo = 0x1000;      // the same, to tell a second colour apart
inline constexpr int kGrowFadeDrown2 = 0x2000;  // grows, fades fast, dies in liquid
// Bit groups of the bit rules.
inline constexpr int kLightGravityFade = kSettleSlow | kSettleFastFade | kSettle;
inline constexpr int kHeavyGravity = kFalling | kSinkFade;
inline constexpr int kFastFade = kGrowFade | kGrowFadeDrown | kSettleFastFade | kQuickFade | kGrowFadeDrown2;
inline constexpr int kFlameCycle = kFlame | kHotFlame;
inline constexpr int kGrowing = kGrowFade | kGrowFadeDrown | kGrowFadeDrown2;
inline constexpr int kDiesInLiquid = kFalling | kGrowFadeDrown | kGrowFadeDrown2 | kRisingSmoke;
}  // namespace FxFlag

enum FxDrawKind : int {
    FX_DRAW_QUAD = 0,
    FX_DRAW_STRETCHED = 1,
    FX_DRAW_STRETCHED_FLARES = 2,
    FX_DRAW_STRETCHED_FLARES2 = 3,
    FX_DRAW_LINE = 4,
};

// Texture kinds of R_FxTextureOfKind.
enum FxTextureKind : int {
    FX_TEX_FIRE = 1,
    FX_TEX_FIRE_OR_SMOKE = 2,
    FX_TEX_SNOW = 3,
    FX_TEX_ZING = 4,
    FX_TEX_SMOKE = 5,
    FX_TEX_BUILTIN_SMOKE = 6,
    FX_TEX_FLIES = 7,
};

// One particle. A record is all zeros when it leaves the free list.
struct fxparticle_t {
    int texture = 0;
    int contents = 0;    // leaf contents after the last step (-1 empty, -2 solid, -3.. liquids, -6 sky)
    float die = 0;       // level time at which the life ends
    float think = 0;     // level time of the next timed behaviour step
    float alpha = 0;     // 0..255
    float alphaMax = 0;  // cap on the drawn opacity, 0 none
    float size = 0;      // quad scale; the half width of a stretched quad
    Vec3 scale;          // per-axis factors of size; all 0 means uniform
    float bounce = 0;    // collision factor, 0 no collision
    std::uint8_t color[3] = {};
    std::uint8_t type = 0;   // FxType
    std::uint8_t trail = 0;  // 1: a bubble left behind by a rising bubble, which leaves none itself
    Vec3 origin;
    Vec3 velocity;
    Vec3 point2;  // far end of a stretched quad or line, homing target, drift target of type 18
    Vec3 point2Velocity;
    int flags = 0;
    int additive = 0;
    fxparticle_t* next = nullptr;
    fxparticle_t* prev = nullptr;
    int drawKind = 0;   // FxDrawKind
    int flareSize = 0;  // largest white flare of draw kinds 2 and 3
    int angle = 0;      // rotation counter of a spinning quad
    int spin = 0;       // added to angle at each draw, 0 no rotation
};

// The pool: `records` holds `size` particles, `active` runs newest first.
struct fxpool_t {
    fxparticle_t* records = nullptr;
    int size = 0;
    fxparticle_t* free = nullptr;
    fxparticle_t* active = nullptr;
    int active_count = 0;
};
extern fxpool_t fx_pool;

// Texture numbers of the particle texture set (0 before R_FxLoadTextures). Slots of one group
// are consecutive.
struct fxtextures_t {
    int particle, bparticle, fly[3], flareglow;
    int smoke[4], b_smoke[4];  // smoke1..4 and the built-in b_smoke1..4
    int blood, bubble, snow[3], rain, fire, fcycle[6], flare, bolt, money, flama, circle, focus, zing[4];
};
extern fxtextures_t fx_textures;

// The other effect assets loaded with the texture set.
struct fxassets_t {
    modelslot_t* grass = nullptr;  // "textures/grass.mdl", null when missing
    int cloud_texture = 0;         // the cloud plane's texture, 0 none
    int detail_texture = 0;
    int geo_detail_texture = 0;
};
extern fxassets_t fx_assets;

// Calls into other effect parts. R_FxInit points every empty one at its part; a null hook is
// left out. Hooks so that a test runs one emitter without the parts it would start.
struct fx_hooks_t {
    void (*fire_smoke)(const Vec3& origin, int alpha) = nullptr;                // behaviour type 5
    void (*green_glow2)(const Vec3& origin) = nullptr;                          // type 7
    void (*blue_spark2)(const Vec3& origin) = nullptr;                          // type 8
    void (*dot_puff)(const Vec3& origin, int alpha) = nullptr;                  // type 11
    void (*flame_jet)(const Vec3& origin, float spread, float size) = nullptr;  // type 16
    void (*missile_flame)(const Vec3& origin) = nullptr;                        // type 19
    void (*trail_puff)(const Vec3& origin) = nullptr;                           // type 19
    void (*bubble)(const Vec3& origin) = nullptr;                               // rising bubbles
    void (*splash)(const Vec3& origin) = nullptr;                               // a rain drop landing
    void (*fog_puff)(const Vec3& origin) = nullptr;                             // r_autofogfog
    void (*flare_white)(const Vec3& origin, int size, int mode, int alpha) = nullptr;
    void (*flare_coloured)(const Vec3& origin, int size, int mode, int alpha, int r, int g, int b) = nullptr;
    void (*spark_explosion)(const Vec3& origin) = nullptr;  // the untextured sparks
    void (*debug_line)(const Vec3& from, const Vec3& to, float r, float g, float b) = nullptr;
    void (*dust_move)() = nullptr;
    void (*dust_draw)() = nullptr;
};
extern fx_hooks_t fx_hooks;

// Renderer start-up: "-particles N" sizes the pool (default 40960; a missing, non-numeric or
// non-positive N keeps the default), links every record into the free list, fills fx_hooks,
// loads the assets.
void R_FxInit();
// The pool size that "-particles N" on the command line asks for, or the default.
int R_FxPoolSizeFromArgs();
// Loads the effect assets and the particle texture set; built-in alpha maps stand in for
// missing images.
void R_FxLoadTextures();
// Per map: zeroes the pool and rebuilds the free list in array order.
void R_FxClear();
// The allocation step: the free head moved to the front of the active list, or null when the
// pool is full (or not made yet).
fxparticle_t* R_FxTakeParticle();
// Retires p and returns the active particle that followed it. Flags 0: p lives on; flags
// 0x100000: p becomes a fading 0x20000 particle.
fxparticle_t* R_FxFreeParticle(fxparticle_t* p);
// A texture number of the given kind (FxTextureKind; other values give the particle texture).
int R_FxTextureOfKind(int kind);
// One simulation step of every active particle (not in the mirror pass).
void R_FxRun();
// Draws the active particles under a liquid (nonzero) or in open air (zero).
void R_FxDraw(int underLiquid);
// Line against the client world's point hull from clip node `node` (SV_RecursiveHullCheck): 1 and
// the impact, 1/32 in front of the plane, and its normal on a hit; 0 for a clear line, a line
// that never leaves solid, a node outside the hull or no world.
int R_FxTraceLine(int node, const Vec3& start, const Vec3& end, Vec3* impact, Vec3* normal);
// Draws one particle of draw kinds 1..3.
void R_FxDrawStretched(fxparticle_t* p);
// "pointfile": shows the points of "maps/<level>.pts" as particles.
void R_PointFileCmd();
// Built-in alpha map `index` (0..14), 32 x 32 bytes row by row.
const std::uint8_t* R_FxAlphaMap(int index);
