// The spark particles: small untextured additive discs for sparks, embers and puffs of smoke
// that bounce off the world. One pool taken once at start-up, one singly linked live list per
// kind (newest first), a spawn core, a handful of emitters, one step and one draw per frame.
// Nothing here allocates after R_SparkInit.
#pragma once

#include "core/cvar.h"
#include "core/mathlib.h"
#include "render/render.h"

// Particle kinds as the spawn core takes them.
enum SparkKind : int {
    SPARK_SPARK = 0,   // falling spark (gravity 8 g', bounce 1.5)
    SPARK_SPARK1 = 1,  // same list and behaviour as SPARK_SPARK
    SPARK_PUFF = 2,    // growing puff that dies on touching the world
    SPARK_BOUNCE = 3,  // bouncing spark (bounce 2) that leaves a puff when it dies
    SPARK_EMBER = 4,   // slow ember that comes to rest
    SPARK_DOT = 5,     // falling dot, drawn blended with radius 1
};
inline constexpr int kSparkKinds = 6;

// The live lists (kinds 0 and 1 share one), plus the streak list that nothing draws.
enum SparkList : int {
    SPARK_LIST_SPARKS = 0,
    SPARK_LIST_PUFFS,
    SPARK_LIST_BOUNCERS,
    SPARK_LIST_EMBERS,
    SPARK_LIST_DOTS,
    SPARK_LIST_STREAKS,
    SPARK_LIST_COUNT
};

// Particle modes.
enum SparkMode : int {
    SPARK_MODE_NORMAL = 0,
    SPARK_MODE_FALLING_STREAK = 1,
    SPARK_MODE_WEIGHTLESS = 2,  // no gravity for the spark list
};

inline constexpr int kSparkDefaultPool = 8192;
inline constexpr int kSparkMinimumPool = 512;
inline constexpr int kSparkFanSteps = 7;  // rim vertices per turn of the disc (8 drawn: closed)

struct sparkparticle_t {
    Vec3 origin;
    Vec3 point2;  // far end of a streak
    Vec3 color;   // red, green, blue, normally 0..1
    sparkparticle_t* next;
    Vec3 velocity;  // units per second
    float fade;     // 1 at birth falling to 0 at death, recomputed every step
    float die;      // client time of death
    float spawnTime;
    int resting;  // 1 once a slow particle has come to rest
    float size;   // disc radius (puffs grow)
    int mode;     // SparkMode
};

// The pool and its lists. Records are not cleared when they return to the free list.
struct spark_state_t {
    sparkparticle_t* pool = nullptr;
    int pool_size = 0;
    sparkparticle_t* free_list = nullptr;
    sparkparticle_t* lists[SPARK_LIST_COUNT] = {};
    int live = 0;  // particles on the live lists, streaks included
    float fan_sine[kSparkFanSteps] = {};
    float fan_cosine[kSparkFanSteps] = {};
    double last_time = -1;  // client time of the last step (-1: none since the last clear)
    int bad_reports = 0;    // streaks reported with a size outside 0..200
};
extern spark_state_t spark;

// Registered here; nothing in this system reads them.
extern cvar_rec r_particles, gl_trail, r_particle_dist;

// Renderer start-up (before the other particle system): the pool ("particles-all", 8192
// records, or "-particles" N with at least 512), the fan table, empty lists, the variables.
void R_SparkInit();
// Per map: every list empty, the free list rebuilt in array order, live count 0.
void R_SparkClear();

// The spawn core: up to `count` particles of `kind` at `origin`; nothing while keys go anywhere
// but the game, for a count below 1 or a kind outside 0..5. Stops on an empty free list and
// returns the number made.
int R_SparkSpawn(const Vec3& origin, int count, float speed, float life, int kind, const Vec3& colour);
// Particles (and for types 2 and 4 a streak) along from..to; type 1 is a short spray whose
// length follows the frame interval. Types outside 0..5 make nothing.
void R_SparkSegment(const Vec3& from, const Vec3& to, int type, float life, float size, const Vec3& colour);
// One streak from..to; nothing for a zero or longer than 120-unit segment or an empty pool.
void R_SparkStreak(const Vec3& from, const Vec3& to, float life, float size, const Vec3& colour);
// Line test through the world's hull 0 when gl_bounceparticles is set: impact point and normal
// are all zero when nothing was hit (callers take a nonzero point as a hit). With bouncing off
// the impact point is `end` itself and the normal zero.
void R_SparkTrace(const Vec3& start, const Vec3& end, Vec3* impact, Vec3* normal);

// One simulation step over every list (nothing while the client is paused).
void R_SparkRun();
// Draws the puff, ember, bouncer and spark lists additively, then the dots blended. Needs GL.
void R_SparkDrawLists();
// The frame's call: steps when the client time advanced and draws; nothing with gl_particles 0.
void R_SparkDraw();
