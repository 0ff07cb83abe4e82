/*
 * Drives the pool of spark records through spawning, stepping, dying and clearing, and checks that
 * records move between the free list and the live lists without loss. The clock is moved by hand:
 * Step adds to cl.time and calls R_SparkRun, so no host loop is needed. The tests share the
 * globals spark and cl and the console variables, which is why Start, or Reset between cases,
 * comes before the spawning. FloorWorld lends them a world to bounce off while it is in scope. The
 * last test draws single particles and reads the pixels back.
 */
#include "render/particles/sparks.h"

#include "assets/model.h"
#include "client/client.h"
#include "core/console.h"
#include "core/host_clock.h"
#include "render/r_setup.h"
#include "render/render.h"
#include "server/server.h"
#include "support/console_capture.h"
#include "support/core_env.h"
#include "support/gl_env.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// A world whose hull 0 is one plane: open above z = 0, solid below.
struct FloorWorld {
    modelslot_t model{};
    mplane_t plane{};
    mclipnode_t node{};
    // The plane's distance stays 0 from its initialiser, so child 0, the front side, is the space
    // above z = 0 and child 1 the space below.
    FloorWorld() {
        plane.normal = {0, 0, 1};
        plane.type = PLANE_Z;
        node.planenum = 0;
        node.children[0] = CONTENTS_EMPTY;
        node.children[1] = CONTENTS_SOLID;
        model.type = ModelType::Brush;
        model.hulls[0].clipnodes = &node;
        model.hulls[0].planes = &plane;
        model.hulls[0].firstclipnode = 0;
        model.hulls[0].lastclipnode = 0;
        // The global points into this object, so the object must stay where it is while sparks are
        // stepped, and the destructor takes the pointer away again.
        cl.worldmodel = &model;
    }
    ~FloorWorld() { cl.worldmodel = nullptr; }
};

// Empty lists at client time 10, stepped from there; bouncing off the world off.
void Reset() {
    R_SparkClear();
    key_dest = KeyDest::Game;
    cl.time = 10;
    cl.paused = 0;
    // Set to the same 10 as the clock, so that a case does not start with time left over from the
    // case before it.
    spark.last_time = cl.time;
    gl_particles.value = 1;
    gl_bounceparticles.value = 0;
}
void Start(const std::vector<std::string>& args = {}) {
    // The arguments have to be in place before R_SparkInit below, which takes the pool size from
    // the -particles switch.
    TestCore_Start(args);
    // The time scale, gravity and wind the sparks move by, as the host and the server register them.
    for (cvar_rec* variable : {&host_delayer, &sv_gravity, &r_autowindx, &r_autowindy, &r_autowindz})
        TestCore_SetVariable(*variable, variable->default_text);
    R_SparkInit();
    Reset();
}

int Length(const sparkparticle_t* p) {
    int n = 0;
    for (; p; p = p->next) ++n;
    return n;
}
int FreeCount() {
    return Length(spark.free_list);
}
int LiveInLists() {
    int n = 0;
    for (const sparkparticle_t* head : spark.lists) n += Length(head);
    return n;
}
// Every record is either free or on exactly one live list, and the live count says so.
void ExpectAccounted() {
    // The count and the lists are kept separately, so both are compared. A record dropped from its
    // live list but not given back would make the sum below smaller than pool_size.
    EXPECT_EQ(spark.live, LiveInLists());
    EXPECT_EQ(FreeCount() + LiveInLists(), spark.pool_size);
}
void Step(double seconds) {
    cl.time += seconds;
    R_SparkRun();
}
// Steps until every list is empty (bounded); returns the steps taken or -1.
int RunUntilEmpty() {
    // 400 steps of 0.05 cover 20 seconds of client time. The test for an empty pool comes before
    // the step, so a pool that empties on the very last step still gives -1.
    for (int i = 0; i < 400; ++i) {
        if (spark.live == 0) return i;
        Step(0.05);
    }
    return -1;
}

TEST(Sparks, EveryKindAppearsMovesDiesAndReturnsToTheFreeList) {
    struct Case {
        int kind;
        int count;
        float speed;
        SparkList list;
    };
    const Case cases[] = {
        {SPARK_SPARK, 1, 100, SPARK_LIST_SPARKS},  // alone: the dead one is the head of its list
        {SPARK_SPARK, 40, 100, SPARK_LIST_SPARKS},   {SPARK_SPARK1, 10, 50, SPARK_LIST_SPARKS},
        {SPARK_PUFF, 12, 4, SPARK_LIST_PUFFS},       {SPARK_BOUNCE, 1, 25, SPARK_LIST_BOUNCERS},
        {SPARK_BOUNCE, 20, 25, SPARK_LIST_BOUNCERS}, {SPARK_EMBER, 8, 50, SPARK_LIST_EMBERS},
        {SPARK_DOT, 1, 0, SPARK_LIST_DOTS},          {SPARK_DOT, 16, 0, SPARK_LIST_DOTS},
    };
    Start();
    FloorWorld floor;
    for (bool bounce : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << "kind " << c.kind << " count " << c.count << " bounce " << bounce);
            // Reset switches bouncing off, so the case's own setting has to come after it.
            Reset();
            gl_bounceparticles.value = bounce ? 1 : 0;
            const Vec3 at(8, 8, 64);
            ASSERT_EQ(R_SparkEmit(at, c.count, c.speed, 1, c.kind), c.count);
            EXPECT_EQ(Length(spark.lists[c.list]), c.count);
            ExpectAccounted();

            std::vector<Vec3> before;
            // Positions are kept in list order and compared by place after one step. The test asks
            // that one of them moved, not all.
            for (const sparkparticle_t* p = spark.lists[c.list]; p; p = p->next) before.push_back(p->origin);
            Step(0.05);
            ExpectAccounted();
            if (c.kind != SPARK_PUFF || bounce) {  // a puff in no world is taken at once
                int moved = 0, i = 0;
                for (const sparkparticle_t* p = spark.lists[c.list]; p; p = p->next, ++i)
                    if (!(p->origin == before[static_cast<std::size_t>(i)])) ++moved;
                EXPECT_GT(moved, 0);
            }
            // Dying bouncers leave puffs behind, so emptying the lists means waiting for those
            // second particles as well.
            EXPECT_GE(RunUntilEmpty(), 0);
            ExpectAccounted();
            EXPECT_EQ(FreeCount(), kSparkDefaultPool);
            for (const sparkparticle_t* head : spark.lists) EXPECT_EQ(head, nullptr);
        }
    }
}

TEST(Sparks, ABouncerLeavesOneGreyPuffWhereItDiesAtTheHeadOrBehindAnother) {
    Start();
    for (bool behind : {false, true}) {
        SCOPED_TRACE(behind ? "successor" : "head");
        Reset();
        // The bouncer made with 0 as its fourth argument is the one that dies in the step of 1.5
        // seconds; the one made with 50 outlasts it.
        R_SparkSpawn({100, 0, 0}, 1, 25, 0, SPARK_BOUNCE, {1, 0.55f, 0});
        if (behind) R_SparkSpawn({-100, 0, 0}, 1, 25, 50, SPARK_BOUNCE, {1, 0.55f, 0});
        // A new record goes to the head of its list, so after the second spawn the dying bouncer
        // is one place behind. This covers unlinking from the middle as well as from the head.
        sparkparticle_t* dying =
            behind ? spark.lists[SPARK_LIST_BOUNCERS]->next : spark.lists[SPARK_LIST_BOUNCERS];
        const Vec3 where = dying->origin;
        Step(1.5);
        EXPECT_EQ(Length(spark.lists[SPARK_LIST_BOUNCERS]), behind ? 1 : 0);
        ASSERT_EQ(Length(spark.lists[SPARK_LIST_PUFFS]), 1);
        const sparkparticle_t* puff = spark.lists[SPARK_LIST_PUFFS];
        EXPECT_LE(std::fabs(puff->origin.x - where.x), 10.0f);  // jitter and one step
        // The bouncer was orange (1, 0.55, 0), so three equal channels show that the puff has a
        // colour of its own.
        EXPECT_EQ(puff->color.x, puff->color.y);
        EXPECT_EQ(puff->color.y, puff->color.z);
        ExpectAccounted();
    }
}

TEST(Sparks, SparksBounceOffTheFloor) {
    Start();
    FloorWorld floor;
    gl_bounceparticles.value = 1;
    R_SparkSpawn({0, 0, 1}, 1, 100, 50, SPARK_SPARK, {1, 0.5f, 0});
    sparkparticle_t* p = spark.lists[SPARK_LIST_SPARKS];
    // Replaces the spawned velocity to make the path known: from z = 1, a step of 0.1 seconds at
    // 100 units per second would end near z = -9 if the floor did not stop it.
    p->velocity = {0, 0, -100};
    Step(0.1);
    EXPECT_NEAR(p->origin.z, 0, 0.05f);  // stopped at the impact point
    EXPECT_GT(p->velocity.z, 0);         // reflected with factor 1.5: half the speed, upwards
}

TEST(Sparks, WithoutBouncingASlowEmberComesToRestInTheAirAndStays) {
    Start();
    R_SparkSpawn({0, 0, 100}, 1, 50, 50, SPARK_EMBER, {1, 0, 0});
    sparkparticle_t* ember = spark.lists[SPARK_LIST_EMBERS];
    ember->velocity = {0.1f, 0, 0};
    Step(0.01);
    EXPECT_EQ(ember->resting, 1);
    const Vec3 rest = ember->origin;
    Step(0.5);
    // The second step is fifty times longer than the first, and the origin must still be exactly
    // equal, with no drift.
    EXPECT_EQ(ember->origin, rest);
}

TEST(Sparks, NothingIsMadeOutsideTheGameOrForBadInput) {
    Start();
    key_dest = KeyDest::Console;
    EXPECT_EQ(R_SparkEmit({}, 10, 100, 1, SPARK_SPARK), 0);
    key_dest = KeyDest::Game;
    EXPECT_EQ(R_SparkEmit({}, 0, 100, 1, SPARK_SPARK), 0);
    EXPECT_EQ(R_SparkEmit({}, -5, 100, 1, SPARK_SPARK), 0);
    EXPECT_EQ(R_SparkEmit({}, 3, 100, 1, 6), 0);  // no list for the kind: no particle taken
    EXPECT_EQ(R_SparkEmit({}, 3, 100, 1, -1), 0);
    // The refused calls must not have taken records either, so the whole pool is still free here.
    EXPECT_EQ(FreeCount(), kSparkDefaultPool);
    // Speeds below 1, and not numbers at all, leave a still spark instead of a zero divisor.
    EXPECT_EQ(R_SparkEmit({}, 2, 0.5f, 1, SPARK_SPARK), 2);
    // NaN compares false with every number, so a plain test for a speed below 1 would let it
    // through to the division.
    EXPECT_EQ(R_SparkEmit({}, 2, NAN, NAN, SPARK_SPARK), 2);
    EXPECT_EQ(spark.lists[SPARK_LIST_SPARKS]->velocity, Vec3());
    R_SparkSegment({0, 0, 0}, {NAN, 0, 0}, 0, 1, 1, {1, 1, 1});
    R_SparkSegment({0, 0, 0}, {10, 0, 0}, 9, 1, 1, {1, 1, 1});
    ExpectAccounted();
    // The sparks made from odd speeds must still run out of time like the others, or their records
    // would never come back.
    EXPECT_GE(RunUntilEmpty(), 0);
}

TEST(Sparks, SpawningStopsOnAnEmptyPoolAndCountsWhatItMade) {
    Start({"-particles", "600"});
    EXPECT_EQ(spark.pool_size, 600);
    // The request is for 1500 but the pool holds 600, so the return value tells how many were made
    // and not how many were asked for.
    EXPECT_EQ(R_SparkEmit({}, 1500, 1000, 10, SPARK_SPARK), 600);
    EXPECT_EQ(R_SparkEmit({}, 1, 100, 1, SPARK_SPARK), 0);
    R_SparkStreak({0, 0, 0}, {10, 0, 0}, 1, 1, {1, 1, 1});  // no record for it: nothing happens
    R_SparkTrail({0, 0, 0}, {10, 0, 0}, 2);
    EXPECT_EQ(Length(spark.lists[SPARK_LIST_STREAKS]), 0);
    ExpectAccounted();
}

TEST(Sparks, ParticlesSwitchTakesAWholeNumberOfAtLeast512) {
    struct Case {
        std::vector<std::string> args;
        int size;
        // Whether the console line is expected: true for a switch followed by a whole number, 2000
        // included, and false where the text is not a whole number and the default size stands.
        bool message;
    };
    const Case cases[] = {
        {{}, kSparkDefaultPool, false},
        {{"-particles"}, kSparkDefaultPool, false},
        {{"-particles", "lots"}, kSparkDefaultPool, false},
        {{"-particles", "12x"}, kSparkDefaultPool, false},
        {{"-particles", "100"}, kSparkMinimumPool, true},
        {{"-particles", "-3"}, kSparkMinimumPool, true},
        {{"-particles", "2000"}, 2000, true},
    };
    TestCore_Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.empty() ? "none" : c.args.back());
        TestCore_SetArgs(c.args);
        // R_SparkInit runs again for each case without restarting the core, so the size and free
        // list checked below must belong to the new pool and not to the previous one.
        const std::string printed = Printed([] { R_SparkInit(); });
        EXPECT_EQ(spark.pool_size, c.size);
        EXPECT_EQ(printed.find("Can't set custom amount of particles.") != std::string::npos, c.message);
        EXPECT_EQ(FreeCount(), c.size);
        EXPECT_EQ(spark.free_list, &spark.pool[0]);  // array order
    }
}

TEST(Sparks, StreaksAreCountedCheckedAndReportedWhenTheirSizeIsBad) {
    Start();
    R_SparkStreak({0, 0, 0}, {0, 0, 0}, 1, 1, {1, 1, 1});
    // The length limit lies between 120 and 121 units: this one is refused, while the streak of
    // 120 below is accepted. A streak of no length is refused too.
    R_SparkStreak({0, 0, 0}, {121, 0, 0}, 1, 1, {1, 1, 1});
    EXPECT_EQ(spark.live, 0);
    R_SparkStreak({0, 0, 0}, {120, 0, 0}, 5, 300, {1, 1, 1});
    R_SparkStreak({0, 0, 0}, {0, 50, 0}, 5, 1, {1, 1, 1});
    EXPECT_EQ(spark.live, 2);
    ExpectAccounted();
    // The size of 300 was accepted when the streak was made; it is found during the run, which
    // prints it and carries on.
    const std::string printed = Printed([] { Step(0.05); });
    EXPECT_NE(printed.find("bad particle 300\n"), std::string::npos);
    EXPECT_EQ(spark.live, 2);  // reported, not removed
    // A falling streak from a trail drops; both ends move together.
    R_SparkTrail({0, 0, 100}, {0, 10, 100}, 2);
    // The two earlier streaks are still live, so the trail's own streak is found at the head,
    // where new records go.
    sparkparticle_t* falling = spark.lists[SPARK_LIST_STREAKS];
    EXPECT_EQ(falling->mode, SPARK_MODE_FALLING_STREAK);
    Step(0.1);
    EXPECT_LT(falling->origin.z, 100);
    EXPECT_FLOAT_EQ(falling->origin.z, falling->point2.z);
    EXPECT_GE(RunUntilEmpty(), 0);
    ExpectAccounted();
}

TEST(Sparks, TrailStylesFillTheirLists) {
    struct Case {
        int style;
        std::vector<SparkList> lists;  // lists that receive something
    };
    const Case cases[] = {
        {0, {SPARK_LIST_BOUNCERS, SPARK_LIST_PUFFS, SPARK_LIST_STREAKS}},
        {1, {SPARK_LIST_PUFFS, SPARK_LIST_STREAKS}},
        {2, {SPARK_LIST_STREAKS}},
        {3, {SPARK_LIST_STREAKS}},
        {4, {SPARK_LIST_EMBERS}},
        {5, {SPARK_LIST_STREAKS}},
        {6, {SPARK_LIST_STREAKS}},
        {7, {SPARK_LIST_STREAKS}},
        {8, {SPARK_LIST_STREAKS}},
        {9, {SPARK_LIST_STREAKS}},
        {10, {SPARK_LIST_STREAKS}},
        {11, {SPARK_LIST_SPARKS}},
        {12, {SPARK_LIST_SPARKS}},
        {13, {}},
        {-1, {}},
    };
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        Reset();
        // Reset leaves the frame time alone, so it is given one fixed value for all the styles.
        cl.frametime = 0.1;
        R_SparkTrail({0, 0, 0}, {40, 0, 0}, c.style);
        // Checks both ways: the named lists must have received something and the others must still
        // be empty. Styles 13 and -1 lie outside the known ones and may fill nothing.
        for (int list = 0; list < SPARK_LIST_COUNT; ++list) {
            bool expected = false;
            for (SparkList l : c.lists) expected = expected || l == list;
            EXPECT_EQ(spark.lists[list] != nullptr, expected) << "list " << list;
        }
        ExpectAccounted();
        EXPECT_GE(RunUntilEmpty(), 0);
    }
}

TEST(Sparks, EmittersMakeTheirParticlesAndAllComeBack) {
    struct Case {
        void (*emit)(const Vec3&);
        int count;
    };
    const Case cases[] = {
        {R_SparkExplosion, 116}, {R_SparkBurst128, 128}, {R_SparkBurst3, 3},
        {R_SparkRing8, 8},       {R_SparkBurst12, 12},   {R_SparkBigBurst, 1535},
        {R_SparkBurst256, 256},  {R_SparkSingle, 1},     {R_SparkSmoke16, 16},
    };
    // The default pool has to hold the largest emitter, 1535 particles, or the exact counts below
    // would fall short.
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        Reset();
        c.emit({0, 0, 32});
        EXPECT_EQ(spark.live, c.count);
        Step(0.01);  // the zero-speed dots outlive their first step
        EXPECT_EQ(spark.live, c.count);
        EXPECT_GE(RunUntilEmpty(), 0);
        ExpectAccounted();
    }
}

TEST(Sparks, NothingMovesOrDiesWithParticlesOffOrWhilePaused) {
    Start();
    R_SparkEmit({0, 0, 0}, 5, 100, 0, SPARK_SPARK);
    const Vec3 first = spark.lists[SPARK_LIST_SPARKS]->next->origin;
    gl_particles.value = 0;
    cl.time += 5;
    R_SparkDraw();  // draws nothing and needs no GL
    EXPECT_EQ(spark.live, 5);
    gl_particles.value = 1;
    cl.paused = 1;
    // The clock is now 10 seconds past the spawn, far beyond the life of these sparks, yet none
    // may die until the pause ends. The step of 0.05 after that takes all five.
    Step(5);
    EXPECT_EQ(spark.live, 5);
    EXPECT_EQ(spark.lists[SPARK_LIST_SPARKS]->next->origin, first);
    cl.paused = 0;
    Step(0.05);
    EXPECT_EQ(spark.live, 0);
}

TEST(Sparks, ClearEmptiesEveryListAndRebuildsTheFreeListInOrder) {
    Start();
    R_SparkExplosion({0, 0, 0});
    R_SparkStreak({0, 0, 0}, {1, 0, 0}, 1, 1, {1, 1, 1});
    R_SparkClear();
    EXPECT_EQ(spark.live, 0);
    for (const sparkparticle_t* head : spark.lists) EXPECT_EQ(head, nullptr);
    EXPECT_EQ(spark.free_list, &spark.pool[0]);
    // Clear links the records in array order whatever order they were used in, which is also the
    // state R_SparkInit leaves.
    EXPECT_EQ(spark.pool[0].next, &spark.pool[1]);
    EXPECT_EQ(FreeCount(), kSparkDefaultPool);
}

}  // namespace

namespace {

TEST(SparksGL, AnEmberDrawsAdditivelyAndADotBlendedAtTheCentre) {
    TESTGL_START_OR_SKIP(64, 64);
    Start();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-1, 1, -1, 1, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    // The view looks along z with x to the right and y up, so particles laid out on these two axes
    // face it squarely.
    r_frame.up = {0, 1, 0};
    r_frame.right = {1, 0, 0};

    struct Case {
        int kind;
        Vec3 colour;
        int channel;
    };
    for (const Case& c : {Case{SPARK_EMBER, {1, 0, 0}, 0}, Case{SPARK_DOT, {0, 1, 0}, 1}}) {
        SCOPED_TRACE(c.kind);
        Reset();
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        ASSERT_EQ(R_SparkSpawn({0, 0, 0}, 1, 50, 100, c.kind, c.colour), 1);
        sparkparticle_t* p = spark.lists[c.kind == SPARK_EMBER ? SPARK_LIST_EMBERS : SPARK_LIST_DOTS];
        // The spawned velocity and position are replaced so that the particle sits exactly at the
        // centre. One unit is 32 pixels in this 64 pixel window.
        p->velocity = {};
        p->origin = {};
        p->size = 0.5f;  // the dot is drawn with radius 1 whatever its size
        cl.time += 0.001;
        R_SparkDraw();
        std::uint8_t centre[4], corner[4];
        TestGL_ReadPixel(32, 32, centre);
        TestGL_ReadPixel(1, 1, corner);
        EXPECT_GT(centre[c.channel], 200);
        // Blue is zero in both colours, so this fails if a particle is drawn white or in the wrong
        // colour.
        EXPECT_LT(centre[2], 30);
        // The ember's disc of radius 0.5 leaves the corner dark; the dot's radius 1 reaches
        // halfway along the diagonal, still short of it.
        EXPECT_LT(corner[c.channel], 30);
        TestGL_ReadPixel(32, 52, centre);  // 0.625 up: inside the dot only
        if (c.kind == SPARK_DOT)
            EXPECT_GT(centre[1], 10);
        else
            EXPECT_LT(centre[0], 10);
    }
}

}  // namespace
