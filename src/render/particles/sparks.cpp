/*
 * Simulates and draws untextured particles from one fixed pool. Every record sits either in the
 * free list or in one of the lists of the shared spark state, and each list has its own way of
 * moving. The spawning functions take records from the free list and push them to the front of a
 * list; R_SparkRun moves and fades them and gives expired ones back. R_SparkDraw runs that step
 * when the client clock has changed and then draws the particles as small fans facing the view.
 * R_SparkInit must come first because it allocates the pool, and R_SparkClear empties all lists at
 * once.
 */
#include "render/particles/sparks.h"

#include "assets/collision.h"
#include "client/client.h"
#include "core/args.h"
#include "core/console.h"
#include "core/host_clock.h"
#include "core/memory.h"
#include "render/batch.h"
#include "render/gl_state.h"
#include "render/r_setup.h"
#include "render/render.h"
#include "server/server.h"

#include <GL/gl.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>

spark_state_t spark;

cvar_rec r_particles("r_particles", "1", CVAR_ARCHIVE);
cvar_rec gl_trail("gl_trail", "1");
cvar_rec r_particle_dist("r_particle_dist", "20");

namespace {

// Far more than any hunk holds: keeps the byte count of the pool inside an int.
constexpr int kSparkMaximumPool = 1 << 20;

constexpr float kSparkGravityScale = 8;
constexpr float kEmberGravityScale = 0.25f;
constexpr float kStreakGravityScale = 10;
// The bounce factors say how much of the speed into a surface is taken away: 1 would slide along
// it and 2 mirrors it. A fall of 100 onto a floor becomes a rise of 50 at 1.5, 100 at 2 and 30 at
// 1.3, while 0.1 leaves a fall of 90, so an ember keeps pressing on the floor instead of jumping.
constexpr float kSparkBounce = 1.5f;
constexpr float kBouncerBounce = 2;
constexpr float kEmberBounce = 0.1f;
constexpr float kDotBounce = 1.3f;
constexpr float kRestSpeed = 0.2f;
constexpr float kBouncerFadeFloor = 0.8f;  // bouncers fade from 1 to 0.2
constexpr float kCleanupMaxSize = 150;
constexpr float kStreakMaxSize = 200;
constexpr float kStreakMaxLength = 120;
// Speeds up movement only. Lifetimes and fades are measured on the unscaled client clock.
constexpr float kTimeScale = 1.5f;
// With sv_gravity at 800 and a dt of 0.015 the step's gravity is 800 x 0.01225 x 0.015 = 0.147, so
// a spark, at scale 8, loses about 1.18 of upward speed.
constexpr float kGravityStep = 0.00125f * 9.8f;

float Uniform(float a, float b) {
    return a + static_cast<float>(Math_Rand15()) * (b - a) / kRandMax;
}
// Gives 0 up to (range - 1) / 255, so Grey(182) stays at or below about 0.71.
float Grey(int range) {
    return static_cast<float>(Math_Rand15() % range) / 255.0f;
}

// A whole speed of at least 1 (a zero divisor otherwise), NaN and huge values tamed.
int WholeSpeed(float speed) {
    // Written as a negation so that NaN ends here too. A divisor of 1 makes every velocity
    // component 0 in R_SparkSpawn.
    if (!(speed >= 1)) return 1;
    if (speed > 1e6f) return 1000000;
    return static_cast<int>(speed);
}
float FiniteOr(float value, float fallback) {
    return std::isfinite(value) ? value : fallback;
}

SparkList ListOfKind(int kind) {
    switch (kind) {
        case SPARK_PUFF:
            return SPARK_LIST_PUFFS;
        case SPARK_BOUNCE:
            return SPARK_LIST_BOUNCERS;
        case SPARK_EMBER:
            return SPARK_LIST_EMBERS;
        case SPARK_DOT:
            return SPARK_LIST_DOTS;
        default:
            return SPARK_LIST_SPARKS;
    }
}

// The record comes back in no list and with its old contents. The caller must fill in what its
// list reads and then call PushFront, or the record is lost to the pool until the next rebuild.
sparkparticle_t* TakeFree() {
    sparkparticle_t* p = spark.free_list;
    if (p) spark.free_list = p->next;
    return p;
}
void PushFront(SparkList list, sparkparticle_t* p) {
    p->next = spark.lists[list];
    spark.lists[list] = p;
    ++spark.live;
}

// An all-zero impact stands for "nothing hit", which is what R_SparkTrace returns when there is no
// world to test.
bool IsHit(const Vec3& impact) {
    return impact.x != 0 || impact.y != 0 || impact.z != 0;
}
// Moves a particle that left `from` to where its path meets the world, if it does.
void StopAtWorld(const Vec3& from, sparkparticle_t* p) {
    // The random offset given at spawning can land behind a wall. Tracing from the spawn point
    // keeps the particle on the near side.
    Vec3 impact, normal;
    R_SparkTrace(from, p->origin, &impact, &normal);
    if (IsHit(impact)) p->origin = impact;
}
// The path old..*point: on a hit the point goes to the impact and the velocity is reflected
// with factor k. Returns 1 on a hit.
int Bounce(const Vec3& old, Vec3* point, Vec3* velocity, float k) {
    Vec3 impact, normal;
    R_SparkTrace(old, *point, &impact, &normal);
    if (!IsHit(impact)) return 0;
    *velocity -= normal * (k * Dot(*velocity, normal));
    *point = impact;
    return 1;
}
float Speed(const Vec3& v) {
    return std::sqrt(Dot(v, v));
}

// 1 at birth to 0 at death; 0 for a particle without a lifespan.
float FadeOf(const sparkparticle_t* p, float now, float depth = 1) {
    // Born at 10 and dying at 12, a particle has a fade of 0.5 at 11, or 0.6 with a depth of 0.8.
    // The span test also covers a puff whose death time was just set to 0.
    const float span = p->die - p->spawnTime;
    if (!(span > 0)) return 0;
    return 1 - depth * (now - p->spawnTime) / span;
}

struct step_env_t {
    float now;
    float dt;
    float gravity;  // g' of this step
    // A shift in units for each time it is added; it is not scaled by dt.
    Vec3 half_wind;
};

// Unlinks p's successor q into the free list. A bouncer leaves a puff where it was.
void RemoveAfter(SparkList list, sparkparticle_t* prev, sparkparticle_t* q) {
    // Copied first because q goes to the head of the free list below, and the spawn at the end
    // takes that same record and overwrites it. For the same reason the puff finds a record even
    // when the pool was empty.
    const Vec3 where = q->origin;
    if (prev)
        prev->next = q->next;
    else
        spark.lists[list] = q->next;
    // From here on q->next leads into the free list, so callers must read the successor again from
    // the predecessor or the list head, not from q.
    q->next = spark.free_list;
    spark.free_list = q;
    --spark.live;
    if (list == SPARK_LIST_BOUNCERS) R_SparkSpawn(where, 1, 4, 1, SPARK_PUFF, Vec3(1, 1, 1) * Grey(255));
}

// A size of 0 or less counts as dead, so puffs, bouncers and embers spawned with a speed of 0
// vanish at the next clean-up, since their size is derived from the speed.
bool DeadForCleanup(const sparkparticle_t* p, float now) {
    return p->die <= now || p->size > kCleanupMaxSize || p->size <= 0;
}

void Cleanup(SparkList list, const step_env_t& env) {
    // A dead particle at the front would otherwise stay until a newer one hides it.
    while (spark.lists[list] && DeadForCleanup(spark.lists[list], env.now))
        RemoveAfter(list, nullptr, spark.lists[list]);
    for (sparkparticle_t* p = spark.lists[list]; p; p = p->next) {
        // The lists are singly linked, so the walk looks one record ahead: unlinking q needs its
        // predecessor p.
        while (sparkparticle_t* q = p->next) {
            p->origin += env.half_wind;
            if (!DeadForCleanup(q, env.now)) break;
            RemoveAfter(list, p, q);
        }
    }
}

void StepPuff(sparkparticle_t* p, const step_env_t& env) {
    const Vec3 old = p->origin;
    p->origin += p->velocity * env.dt;
    // The drift is one of -1.5, -0.5, 0.5 or 1.5, times dt / 16, on each axis. It averages to 0,
    // so puffs waver without moving off in one direction.
    for (int axis = 0; axis < 3; ++axis)
        p->origin[axis] += (static_cast<float>(Math_Rand15() % 4) - 1.5f) * env.dt / 16;
    Vec3 impact, normal;
    R_SparkTrace(old, p->origin, &impact, &normal);
    // A puff that touches the world ends here. Its fade becomes 0 on the next line, so it is
    // already invisible when drawn, and the next clean-up takes the record back.
    if (IsHit(impact)) p->die = 0;
    p->fade = FadeOf(p, env.now);
    // Growth follows the fade: 1/16 unit a step when new, half of that at mid-life.
    p->size += p->fade / 16;
    p->origin += env.half_wind;
}
void StepBouncer(sparkparticle_t* p, const step_env_t& env) {
    const Vec3 old = p->origin;
    p->origin += p->velocity * env.dt;
    // There is no gravity here and the factor of 2 keeps the full speed, so apart from the wind a
    // bouncer flies straight between hits.
    Bounce(old, &p->origin, &p->velocity, kBouncerBounce);
    p->fade = FadeOf(p, env.now, kBouncerFadeFloor);
    p->origin += env.half_wind;
}
void StepDot(sparkparticle_t* p, const step_env_t& env) {
    const Vec3 old = p->origin;
    p->origin += p->velocity * env.dt;
    // The position has already moved with the old velocity, and the fall is added before the
    // bounce, so a hit reflects this step's gravity too.
    p->velocity.z -= kSparkGravityScale * env.gravity;
    Bounce(old, &p->origin, &p->velocity, kDotBounce);
    p->fade = FadeOf(p, env.now);
    p->origin += env.half_wind;
}
void StepSpark(sparkparticle_t* p, const step_env_t& env) {
    const Vec3 old = p->origin;
    p->origin += p->velocity * env.dt;
    // The weightless ones are those that R_SparkSegment makes for type 1.
    if (p->mode != SPARK_MODE_WEIGHTLESS) p->velocity.z -= kSparkGravityScale * env.gravity;
    Bounce(old, &p->origin, &p->velocity, kSparkBounce);
    p->origin += env.half_wind;
    p->fade = FadeOf(p, env.now);
}
void StepEmber(sparkparticle_t* p, const step_env_t& env) {
    // A resting ember costs no trace and takes no gravity or wind; only its fade goes on until it
    // dies.
    if (!p->resting) {
        const Vec3 old = p->origin;
        p->origin += p->velocity * env.dt;
        p->velocity.z -= env.gravity * kEmberGravityScale;
        // Rest is tested only after a hit, so an ember that is slow in mid-air, for example at the
        // top of its path, does not freeze there.
        if (Bounce(old, &p->origin, &p->velocity, kEmberBounce) && Speed(p->velocity) < kRestSpeed)
            p->resting = 1;
        p->origin += env.half_wind;
    }
    p->fade = FadeOf(p, env.now);
}
// Each end of a streak moves and settles on its own.
void StepStreakEnd(Vec3* point, sparkparticle_t* p, const step_env_t& env) {
    const Vec3 old = *point;
    *point += p->velocity * env.dt;
    if (Bounce(old, point, &p->velocity, kEmberBounce) && Speed(p->velocity) < kRestSpeed) p->resting = 1;
}
void StepStreak(sparkparticle_t* p, const step_env_t& env) {
    // Streaks are created with zero velocity, so gravity in this mode is what sets them moving.
    if (p->mode == SPARK_MODE_FALLING_STREAK) p->velocity.z -= kStreakGravityScale * env.gravity;
    // Both ends share one velocity. When the first end hits something, the second already moves
    // with the changed velocity in the same step.
    StepStreakEnd(&p->origin, p, env);
    StepStreakEnd(&p->point2, p, env);
    p->fade = FadeOf(p, env.now);
    p->origin += env.half_wind;
}

bool DeadInStep(SparkList list, const sparkparticle_t* q, float now) {
    // Puffs grow while they live, so they can also end by passing the size limit. The other lists
    // end by time alone here.
    if (list == SPARK_LIST_PUFFS) return DeadForCleanup(q, now);
    return q->die <= now;
}

void StepList(SparkList list, void (*step)(sparkparticle_t*, const step_env_t&), const step_env_t& env) {
    while (spark.lists[list] && DeadInStep(list, spark.lists[list], env.now))
        RemoveAfter(list, nullptr, spark.lists[list]);
    // The head was tested above and each successor is tested before the walk reaches it, so a step
    // function never gets a dead particle. Puffs left by removed bouncers go into another list and
    // do not disturb this walk.
    for (sparkparticle_t* p = spark.lists[list]; p; p = p->next) {
        step(p, env);
        while (sparkparticle_t* q = p->next) {
            if (list == SPARK_LIST_STREAKS && (q->size > kStreakMaxSize || q->size < 0)) {
                // Converting a float outside the range of int is undefined, so the size is clamped
                // before it is printed.
                Con_Write("bad particle %d\n", static_cast<int>(std::fmax(-1e9f, std::fmin(q->size, 1e9f))));
                ++spark.bad_reports;
            }
            if (!DeadInStep(list, q, env.now)) break;
            RemoveAfter(list, p, q);
        }
    }
}

// The nine-vertex fan of one particle.
void DrawFan(const sparkparticle_t* p, const float rim[4], const Vec3& centre, float size) {
    const Vec3& up = r_frame.up;
    const Vec3& right = r_frame.right;
    Batch_Begin(BatchPrimitive::Polygon, BATCH_COLOUR);
    // Colour and alpha both carry the fade. Under the additive blend of R_SparkDraw the centre
    // therefore dims with its square: a fade of 0.5 adds a quarter of the colour.
    Batch_Colour(p->color.x * p->fade, p->color.y * p->fade, p->color.z * p->fade, p->fade);
    Batch_Vertex(p->origin.x, p->origin.y, p->origin.z);
    Batch_Colour(rim[0], rim[1], rim[2], rim[3]);
    // The first and last rim vertices use the same table entry, because kSparkFanSteps and 0 both
    // give k = 0. That closes the circle.
    for (int n = kSparkFanSteps; n >= 0; --n) {
        const int k = n % kSparkFanSteps;
        const Vec3 v = centre + (up * spark.fan_sine[k] + right * spark.fan_cosine[k]) * size;
        Batch_Vertex(v.x, v.y, v.z);
    }
    Batch_End();
}

void DrawList(SparkList list) {
    static constexpr float kBlackRim[4] = {0, 0, 0, 0};
    // The rim alpha is 0, so nothing is added at the very edge. The red shows only between centre
    // and rim, where the interpolated alpha is above 0.
    static constexpr float kDarkRedRim[4] = {0.25f, 0, 0, 0};
    for (const sparkparticle_t* p = spark.lists[list]; p; p = p->next) {
        switch (list) {
            case SPARK_LIST_PUFFS:
                DrawFan(p, kBlackRim, p->origin, p->size);
                break;
            case SPARK_LIST_BOUNCERS:
            case SPARK_LIST_EMBERS:
                DrawFan(p, kDarkRedRim, p->origin, p->size);
                break;
            default: {
                // The rim takes half the particle's own colour. For sparks its centre lies a
                // quarter of the velocity behind the origin, so a speed of 80 pulls the disc 20
                // units back and gives the spark a tail.
                const float rim[4] = {p->color.x * p->fade / 2, p->color.y * p->fade / 2,
                                      p->color.z * p->fade / 2, 0};
                if (list == SPARK_LIST_DOTS)
                    DrawFan(p, rim, p->origin, 1);
                else
                    DrawFan(p, rim, p->origin - p->velocity * 0.25f, p->size);
            }
        }
    }
}

// "-particles" N: N records, at least 512; a missing or unreadable number keeps the default.
int PoolSize() {
    const char* value = Com_ArgValue("-particles");
    if (!value) return kSparkDefaultPool;
    // strtol reports overflow through errno but does not reset it on success, so an older error
    // would otherwise be read as a bad number. Trailing text, as in "2000x", also keeps the
    // default.
    errno = 0;
    char* end = nullptr;
    const long n = std::strtol(value, &end, 10);
    if (end == value || *end || errno) return kSparkDefaultPool;
    Con_Write("Can't set custom amount of particles.");
    if (n < kSparkMinimumPool) return kSparkMinimumPool;
    if (n > kSparkMaximumPool) return kSparkMaximumPool;
    return static_cast<int>(n);
}

// Drops every live particle without visiting it and chains the whole pool in array order. Old
// contents stay in the records, and no puffs appear for the bouncers lost this way.
void RebuildFreeList() {
    for (sparkparticle_t*& head : spark.lists) head = nullptr;
    spark.free_list = spark.pool_size ? spark.pool : nullptr;
    for (int i = 0; i < spark.pool_size; ++i)
        spark.pool[i].next = i + 1 < spark.pool_size ? &spark.pool[i + 1] : nullptr;
    spark.live = 0;
}

void Emit(const Vec3& p, int count, float speed, float life, int kind, const Vec3& colour) {
    R_SparkSpawn(p, count, speed, life, kind, colour);
}

const Vec3 kOrange(1, 0.5f, 0);
const Vec3 kAmber(1, 0.55f, 0);
const Vec3 kWhite(1, 1, 1);

// The light-grey puff colour of trail styles 0 and 1: far above 1, so it draws clamped.
Vec3 TrailPuffColour() {
    Vec3 c;
    for (int axis = 0; axis < 3; ++axis) c[axis] = static_cast<float>(Math_Rand15() % 128) / 128 + 128;
    return c;
}

}  // namespace

void R_SparkInit() {
    for (cvar_rec* variable : {&r_particles, &gl_trail, &r_particle_dist}) Cvar_RegisterVariable(variable);
    // The reset also forgets the old pool pointer, so it has to come before the new size and pool
    // are stored.
    spark = spark_state_t{};
    spark.pool_size = PoolSize();
    spark.pool = Hunk_AllocArray<sparkparticle_t>(spark.pool_size, "particles-all");
    for (int i = 0; i < kSparkFanSteps; ++i) {
        const double angle = i * 2 * kPi / kSparkFanSteps;
        spark.fan_sine[i] = static_cast<float>(std::sin(angle));
        spark.fan_cosine[i] = static_cast<float>(std::cos(angle));
    }
    RebuildFreeList();
}

void R_SparkClear() {
    RebuildFreeList();
    // A negative time tells R_SparkRun that there is no earlier step, so the first run after a
    // clear uses a dt of 0.
    spark.last_time = -1;
}

// Returns how many particles were made, which is below count when the pool runs out. Nothing is
// made unless the game has the keyboard focus, and this holds for the puffs of dying bouncers too.
int R_SparkSpawn(const Vec3& origin, int count, float speed, float life, int kind, const Vec3& colour) {
    if (key_dest != KeyDest::Game || count <= 0) return 0;
    if (kind < 0 || kind >= kSparkKinds) return 0;  // no list would hold it
    const float now = static_cast<float>(cl.time);
    speed = FiniteOr(speed, 0);
    life = FiniteOr(life, 0);
    const SparkList list = ListOfKind(kind);
    int made = 0;
    while (made < count) {
        sparkparticle_t* p = TakeFree();
        if (!p) break;
        // Between 0.5 and 1.48 times the speed: a speed of 4 gives sizes from 2 to 5.92. Sparks
        // and dots replace it with 1.
        p->size = speed * (0.5f + 0.02f * static_cast<float>(Math_Rand15() % 50));
        switch (kind) {
            case SPARK_SPARK:
            case SPARK_SPARK1: {
                p->origin = origin;
                p->size = 1;
                // The speed is the width of the range, not its limit: 300 gives whole values from
                // -150 to 149 on each axis.
                const int m = WholeSpeed(speed);
                for (int axis = 0; axis < 3; ++axis)
                    p->velocity[axis] = static_cast<float>((Math_Rand15() % m) - m / 2);
                break;
            }
            case SPARK_PUFF:
                for (int axis = 0; axis < 3; ++axis) p->origin[axis] = origin[axis] + Uniform(-3, 3);
                StopAtWorld(origin, p);
                for (int axis = 0; axis < 3; ++axis) p->velocity[axis] = Uniform(-3, 3);
                break;
            case SPARK_BOUNCE: {
                // Speed scales both scatter and velocity. At 25 the factor is 1, giving offsets of
                // -40 to 39 units and velocities of -20 to 19.
                const float m = speed * 0.04f;
                for (int axis = 0; axis < 3; ++axis)
                    p->origin[axis] = origin[axis] + m * static_cast<float>((Math_Rand15() % 80) - 40);
                StopAtWorld(origin, p);
                for (int axis = 0; axis < 3; ++axis)
                    p->velocity[axis] = m * static_cast<float>((Math_Rand15() % 40) - 20);
                break;
            }
            case SPARK_EMBER:
                // Whole-number division makes the offsets -7 to 7. For embers the speed argument
                // affects only the size.
                for (int axis = 0; axis < 3; ++axis)
                    p->origin[axis] = origin[axis] + static_cast<float>(((Math_Rand15() % 30) - 15) / 2);
                StopAtWorld(origin, p);
                for (int axis = 0; axis < 3; ++axis)
                    p->velocity[axis] = static_cast<float>((Math_Rand15() % 40) - 20);
                break;
            default:  // SPARK_DOT
                p->origin = origin;
                p->size = 1;  // the clean-up would take a zero-speed dot at once
                p->velocity.x = static_cast<float>((Math_Rand15() % 20) - 10);
                p->velocity.y = static_cast<float>((Math_Rand15() % 20) - 10);
                // The range is -15 to 4, against -10 to 9 sideways, so dots mostly start downward.
                p->velocity.z = static_cast<float>((Math_Rand15() % 20) - 15);
                break;
        }
        p->resting = 0;
        p->mode = SPARK_MODE_NORMAL;
        p->spawnTime = now;
        p->color = colour;
        // Up to 0.96 s is added at random, so a batch thins out instead of vanishing in one frame.
        p->die = now + life + 0.04f * static_cast<float>(Math_Rand15() % 25);
        PushFront(list, p);
        ++made;
    }
    return made;
}

// The colour is drawn once per call, so all particles of one batch share a shade.
int R_SparkEmit(const Vec3& origin, int count, float speed, float life, int kind) {
    Vec3 colour;
    switch (kind) {
        case SPARK_PUFF:
            colour = kWhite * Grey(255);
            break;
        case SPARK_BOUNCE:
            colour = kAmber;
            break;
        case SPARK_EMBER:
            colour = Vec3(static_cast<float>(Math_Rand15() % 64) / 256, 0, 0);
            break;
        case SPARK_DOT:
            colour = kWhite * Grey(182);
            break;
        default:
            colour = kOrange;
            break;
    }
    return R_SparkSpawn(origin, count, speed, life, kind, colour);
}

void R_SparkSegment(const Vec3& from, const Vec3& to, int type, float life, float size, const Vec3& colour) {
    if (type < 0 || type >= kSparkKinds) return;
    // Points from `to` back to `from`, so the type 1 particles, which get four times this as
    // velocity, fly backward along the path.
    const Vec3 delta = from - to;
    float d = type == 1 ? 5 * static_cast<float>(cl.frametime) : Speed(delta);
    // d is a divisor below. It is 0 for a segment without length and, with type 1, for a frame
    // without duration; neither makes anything.
    if (!std::isfinite(d) || d == 0) return;
    // Sets the number of particles, one for every 4 units: 40 units give 10, or 5 for type 2,
    // which halves the count after laying its streak.
    float c = d / 4;
    const float now = static_cast<float>(cl.time);
    life = FiniteOr(life, 0);

    if (type == 2 || type == 4) {
        sparkparticle_t* s = TakeFree();
        if (!s) return;
        s->origin = from;
        s->point2 = to;
        // The streak lasts 0.1 s longer than the life asked for, and its size is fixed at 2
        // whatever the caller passed.
        s->die = now + life + 0.1f;
        s->spawnTime = now;
        s->color = colour;
        s->size = 2;
        s->resting = 0;
        s->velocity = {};
        s->mode = type == 4 ? SPARK_MODE_FALLING_STREAK : SPARK_MODE_NORMAL;
        PushFront(SPARK_LIST_STREAKS, s);
        if (type == 4) return;
        c /= 2;
    }

    int i = 0;
    // The body runs before the test, so even a very short segment makes one particle. For type 1
    // at a frame time of 0.016 the count is 0.02, which means exactly one.
    do {
        sparkparticle_t* p = TakeFree();
        if (!p) return;
        for (int axis = 0; axis < 3; ++axis)
            p->velocity[axis] = static_cast<float>(((Math_Rand15() % 16) - 8) / 2);
        // The segment type is also read as a particle kind to choose the list, and with it the way
        // the particle moves.
        SparkList list = ListOfKind(type);
        if (type == 0) {
            // Sideways speeds run from -64 to 60 and the upward speed from 0 to 124, so these
            // particles are thrown up before they fall.
            p->velocity.x = static_cast<float>((Math_Rand15() % 32) * 4 - 64);
            p->velocity.y = static_cast<float>((Math_Rand15() % 32) * 4 - 64);
            p->velocity.z = static_cast<float>((Math_Rand15() % 32) * 4);
        } else if (type == 1) {
            for (int axis = 0; axis < 3; ++axis)
                p->velocity[axis] = 4 * delta[axis] +
                                    static_cast<float>((Math_Rand15() % 32) - 16) * std::sin(Uniform(0, 360));
        }
        p->size = size;
        p->mode = type == 1 ? SPARK_MODE_WEIGHTLESS : SPARK_MODE_NORMAL;
        p->resting = 0;
        p->spawnTime = now;
        p->color = colour;
        p->die = now + life;
        for (int axis = 0; axis < 3; ++axis)
            p->origin[axis] = from[axis] + static_cast<float>(i) * delta[axis] / d +
                              static_cast<float>(((Math_Rand15() % 16) - 8) / 8);
        PushFront(list, p);
        ++i;
    } while (static_cast<float>(i) < c);
}

void R_SparkStreak(const Vec3& from, const Vec3& to, float life, float size, const Vec3& colour) {
    if (from == to) return;
    const float length = Speed(to - from);
    // Longer streaks are dropped, not shortened. The negated test also rejects a NaN length.
    if (!(length <= kStreakMaxLength)) return;
    sparkparticle_t* s = TakeFree();
    if (!s) return;
    const float now = static_cast<float>(cl.time);
    s->origin = from;
    s->point2 = to;
    s->color = colour;
    s->die = now + FiniteOr(life, 0);
    s->spawnTime = now;
    s->resting = 0;
    s->mode = SPARK_MODE_NORMAL;
    s->velocity = {};
    s->size = size;
    PushFront(SPARK_LIST_STREAKS, s);
}

void R_SparkTrail(const Vec3& from, const Vec3& to, int style) {
    enum class TrailPart { Segment, Streak, Embers };
    struct trail_row {
        int style;
        TrailPart part;
        int type = 0;  // segments: the segment type
        float life = 0, size = 0;
        Vec3 colour{};
        bool puff_colour = false;  // a fresh pale colour at each call in place of `colour`
    };
    constexpr int kEmberCount = 20;
    constexpr float kEmberSpeed = 1;
    // Each style runs every row of its number, in order.
    static const trail_row kTrailRows[] = {
        {SparkTrail::AmberPuff, TrailPart::Segment, 3, 0.1f, 6, kAmber},
        {SparkTrail::AmberPuff, TrailPart::Segment, 2, 1, 1, {}, true},
        {SparkTrail::Puff, TrailPart::Segment, 2, 1, 2, {}, true},
        {SparkTrail::Red, TrailPart::Segment, 4, 2, 3, Vec3(0.8f, 0, 0)},
        {SparkTrail::Green, TrailPart::Segment, 4, 2, 2, Vec3(0, 1, 0)},
        {SparkTrail::Embers, TrailPart::Embers, SPARK_EMBER, 2},
        {SparkTrail::Yellow, TrailPart::Segment, 4, 2, 2, Vec3(1, 0.85f, 0)},
        {SparkTrail::Pink, TrailPart::Segment, 4, 2, 2, Vec3(1, 0, 0.75f)},
        {SparkTrail::Crackle, TrailPart::Streak, 0, 2.5f, 1.5f, Vec3(0.5f, 0.5f, 0.75f)},
        {SparkTrail::PinkStreak, TrailPart::Streak, 0, 1, 1, Vec3(1, 0.7f, 0.7f)},
        {SparkTrail::DarkRedStreak, TrailPart::Streak, 0, 3, 0.1f, Vec3(0.5f, 0.1f, 0.1f)},
        {SparkTrail::WhiteStreak, TrailPart::Streak, 0, 0.5f, 2, kWhite},
        {SparkTrail::Rocket, TrailPart::Segment, 1, 0.5f, 1, kOrange},
        {SparkTrail::OrangeDust, TrailPart::Segment, 0, 0.5f, 0.5f, kOrange},
    };
    // All rows are scanned, so a style may have several, and a style without a row draws nothing.
    // Yellow, for example, runs one type 4 segment, which is a single falling streak living 2.1 s.
    for (const trail_row& row : kTrailRows) {
        if (row.style != style) continue;
        switch (row.part) {
            case TrailPart::Segment:
                R_SparkSegment(from, to, row.type, row.life, row.size,
                               row.puff_colour ? TrailPuffColour() : row.colour);
                break;
            case TrailPart::Streak:
                R_SparkStreak(from, to, row.life, row.size, row.colour);
                break;
            case TrailPart::Embers:
                // Embers appear only at the end of the path; `from` plays no part in them.
                R_SparkEmit(to, kEmberCount, kEmberSpeed, row.life, row.type);
                break;
        }
    }
}

void R_SparkTrace(const Vec3& start, const Vec3& end, Vec3* impact, Vec3* normal) {
    // With bouncing off, the end itself comes back with a zero normal, so Bounce leaves both
    // position and velocity as they were.
    if (!gl_bounceparticles.value) {
        *impact = end;
        *normal = {};
        return;
    }
    tracehit trace{};
    const modelslot_t* world = cl.worldmodel;
    // Only the world model's first hull is tested, so entities do not stop particles. Without a
    // world the zeroed trace is returned and reads as no hit.
    if (world && world->hulls[0].clipnodes)
        SV_RecursiveHullCheck(&world->hulls[0], world->hulls[0].firstclipnode, 0, 1, start, end, trace);
    *impact = trace.endpos;
    *normal = trace.plane.normal;
}

void R_SparkRun() {
    const double time = cl.time;
    const double last = spark.last_time;
    // Stored before the pause test, so time that passes during a pause is not made up in one large
    // step afterwards.
    spark.last_time = time;
    if (cl.paused) return;
    // No movement on the first run after a clear or when the clock has gone back. Otherwise 0.02 s
    // at a host_delayer of 1 gives a dt of 0.03.
    const float dt =
        last < 0 || time < last ? 0.0f : static_cast<float>((time - last) * host_delayer.value * kTimeScale);
    step_env_t env;
    env.now = static_cast<float>(time);
    env.dt = dt;
    env.gravity = sv_gravity.value * kGravityStep * dt;
    const cvar_rec* wind[3] = {&r_autowindx, &r_autowindy, &r_autowindz};
    for (int axis = 0; axis < 3; ++axis) env.half_wind[axis] = wind[axis]->value * 0.5f;

    for (SparkList list : {SPARK_LIST_SPARKS, SPARK_LIST_SPARKS, SPARK_LIST_PUFFS, SPARK_LIST_BOUNCERS,
                           SPARK_LIST_EMBERS, SPARK_LIST_DOTS})
        Cleanup(list, env);

    // The clean-up above has already turned expired bouncers into puffs, so those new puffs get
    // their first step and their fade before they are drawn.
    StepList(SPARK_LIST_PUFFS, StepPuff, env);
    StepList(SPARK_LIST_BOUNCERS, StepBouncer, env);
    StepList(SPARK_LIST_DOTS, StepDot, env);
    StepList(SPARK_LIST_SPARKS, StepSpark, env);
    StepList(SPARK_LIST_EMBERS, StepEmber, env);
    StepList(SPARK_LIST_STREAKS, StepStreak, env);
}

void R_SparkDrawLists() {
    GlState state;
    state.Disable(GL_TEXTURE_2D);
    for (SparkList list : {SPARK_LIST_PUFFS, SPARK_LIST_EMBERS, SPARK_LIST_BOUNCERS, SPARK_LIST_SPARKS})
        DrawList(list);
    // Dots use ordinary alpha blending and can darken what lies behind them; the lists before them
    // keep the blend set by the caller.
    state.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    DrawList(SPARK_LIST_DOTS);
}

void R_SparkDraw() {
    if (!gl_particles.value) return;
    // Several draws at the same client time move the particles only once.
    if (cl.time != spark.last_time) R_SparkRun();
    GlState state;
    if (gl_fogenable.value) state.Disable(GL_FOG);
    // Without depth writes the overlapping fans do not cut holes into each other.
    state.DepthWrite(false).BlendFunc(GL_SRC_ALPHA, GL_ONE).TexEnv(GL_MODULATE);
    R_SparkDrawLists();
}

void R_SparkExplosion(const Vec3& p) {
    Emit(p, 64, 300, 2, SPARK_SPARK, kOrange);
    Emit(p, 32, 200, 2, SPARK_SPARK, kOrange);
    // The bouncers leave a puff each when they expire, so smoke follows the sparks.
    Emit(p, 20, 25, 1, SPARK_BOUNCE, kAmber);
}
void R_SparkBurst128(const Vec3& p) {
    Emit(p, 128, 200, 2, SPARK_SPARK, Vec3(0, 0, 1));
}
void R_SparkBurst3(const Vec3& p) {
    Emit(p, 3, 50, 2, SPARK_SPARK, Vec3(0.4f, 0.4f, 0.9f));
}
void R_SparkRing8(const Vec3& p) {
    // For embers the 50 sets only the size, 25 to 74 units, not how fast they move.
    Emit(p, 8, 50, 2, SPARK_EMBER, kWhite);
}
void R_SparkBurst12(const Vec3& p) {
    Emit(p, 12, 50, 2, SPARK_SPARK, Vec3(0.7f, 0.7f, 1));
}
void R_SparkBigBurst(const Vec3& p) {
    // Asks for more records than a pool of the minimum size holds. The sparks are served first, so
    // when they use up the pool no bouncers appear.
    Emit(p, 1500, 1000, 10, SPARK_SPARK, kOrange);
    Emit(p, 35, 55, 5, SPARK_BOUNCE, kAmber);
}
void R_SparkBurst256(const Vec3& p) {
    // The random extra life still applies, so these last from 0.1 to about 1.06 s.
    Emit(p, 256, 200, 0.1f, SPARK_SPARK, Vec3(0.9f, 0.9f, 0.9f));
}
void R_SparkSingle(const Vec3& p) {
    Emit(p, 1, 0.2f, 4, SPARK_PUFF, kWhite * Grey(255));
}
void R_SparkSmoke16(const Vec3& p) {
    // A speed of 0 works here because dots get a fixed size of 1 and a velocity that does not
    // depend on it.
    Emit(p, 16, 0, 1, SPARK_DOT, kWhite);
}
