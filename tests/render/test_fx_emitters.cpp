// The trail, flame, field and ambient emitters of the textured particles, run against a small
// pool and a world split into open air (z >= 0) and a pool of water below it (z < 0), so that
// rising bubbles leave the water as they would in a map.
#include "client/cl_ents.h"
#include "client/client.h"
#include "client/keys.h"
#include "core/host_clock.h"
#include "render/particles/fx_ambient.h"
#include "render/particles/fx_pool.h"
#include "render/particles/fx_trails.h"
#include "render/small_world.h"
#include "server/sv_main.h"
#include "support/core_env.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr int kPoolSize = 4096;
constexpr Vec3 kAir{0, 0, 32};
constexpr Vec3 kWater{0, 0, -32};
constexpr float kFrame = 0.05f;

// One block of records shared by all the tests. SetUp hands it to the pool and clears it, so
// nothing carries over from one test to the next.
fxparticle_t pool_records[kPoolSize];

// The bound ends the walk if the list has been linked into a ring: the result is then kPoolSize +
// 1, which fails any comparison with the pool's size.
int FreeCount() {
    int n = 0;
    for (const fxparticle_t* p = fx_pool.free; p && n <= kPoolSize; p = p->next) ++n;
    return n;
}
// Counts by walking the list, so that it can be held against the counter the pool keeps for
// itself.
int ActiveCount() {
    int n = 0;
    for (const fxparticle_t* p = fx_pool.active; p && n <= kPoolSize; p = p->next) ++n;
    return n;
}
// Taking a particle moves it from the free list to the active one, and a null result means that
// none is left.
void FillPool() {
    while (R_FxTakeParticle()) {}
}

// Advances the client clock by one frame and simulates it.
void Step(float seconds = kFrame) {
    // The three clock values have to agree, as the simulation may use either the times or the
    // frame length.
    cl.oldtime = cl.time;
    cl.time += seconds;
    cl.frametime = seconds;
    R_FxRun();
}

// Gives each test an empty pool, a world of air over water and the client clock at 10. An entity
// timer of 0 therefore lies in the past and its gate is open.
class FxEmitters : public ::testing::Test {
protected:
    // Axis 2 makes the dividing plane z = 0, with leaf 1 above it and leaf 2 below. Other members
    // point into this world, so it has to live as long as the test.
    SmallWorld world{2};

    void SetUp() override {
        TestCore_Start();
        world.leafs[2].contents = CONTENTS_WATER;  // below the plane z = 0
        cl = client_state_t{};
        cl.worldmodel = &world.model;
        cl.time = 10;
        cl.oldtime = 10;
        cl.frametime = kFrame;
        host_delayer.value = 1;
        sv_gravity.value = 800;
        fx_pool.records = pool_records;
        fx_pool.size = kPoolSize;
        // The records and size must be set first, since clearing builds the free list from them.
        R_FxClear();
        // The spawners of the behaviour types, as the client wires them.
        fx_hooks.fire_smoke = R_FxFireSmoke;
        fx_hooks.green_glow2 = R_FxGreenGlow2;
        fx_hooks.blue_spark2 = R_FxBlueSpark2;
        fx_hooks.dot_puff = R_FxDotPuff;
        fx_hooks.flame_jet = R_FxFlameJet;
        fx_hooks.missile_flame = R_FxMissileFlame;
        fx_hooks.trail_puff = R_FxTrailPuff;
        fx_hooks.bubble = R_FxBubble;
        fx_hooks.splash = R_FxSplash;
        // A fixed seed repeats the same random spreads on every run with the same C library, so a
        // test that measures a share gets a steady result.
        std::srand(7);
    }

    // A fresh entity at `at`, as the client leaves one that has just re-appeared.
    clentity_t Entity(const Vec3& at) {
        clentity_t e;
        e.origin = at;
        // The entity has moved 4 units on every axis since the last frame and its trail starts 8
        // back, so both kinds of trail have a length to fill. A difference of 0 on one axis would
        // change what the rocket trail does.
        e.previous_origin = at - Vec3{4, 4, 4};
        e.trail_start = at - Vec3{8, 8, 8};
        e.trail_strength = 9;
        e.fx_time = 0;
        return e;
    }

    // Simulates until every particle is back on the free list (or the limit is reached).
    void RunOut(float seconds = 400) {
        // The loop stops as soon as nothing is active. The limit, 8000 frames by default, only
        // matters when a particle never dies, and the caller's checks then fail.
        for (float t = 0; t < seconds && fx_pool.active; t += kFrame) Step();
    }
};

// One emitter in a form that every test can call alike: it is given a place and an entity at that
// place, and uses whichever it needs. The two flags matter only for emitters that depend on the
// contents of the place.
struct EmitterCase {
    const char* name;
    std::function<void(const Vec3&, clentity_t&)> emit;
    bool in_air = true, in_water = true;  // whether particles appear there
};

const std::vector<EmitterCase>& Emitters() {
    static const std::vector<EmitterCase> cases = {
        {"BubbleSphere", [](const Vec3&, clentity_t& e) { R_FxBubbleSphere(&e); }},
        {"FlySwarm", [](const Vec3& at, clentity_t&) { R_FxFlySwarm(at, 40); }},
        {"EntityFlies",
         [](const Vec3&, clentity_t& e) {
             // With a timer in the past the call would only start a cycle and make no flies. 30 s
             // ahead puts it in the middle of one.
             e.fx_time = static_cast<float>(cl.time) + 30;  // mid-cycle
             R_FxEntityFlies(&e);
         }},
        {"ElectricFlash", [](const Vec3& at, clentity_t&) { R_FxElectricFlash(at); }},
        {"BrightField", [](const Vec3&, clentity_t& e) { R_FxBrightField(&e); }},
        {"SmokeField", [](const Vec3&, clentity_t& e) { R_FxSmokeField(&e); }},
        {"MissileFlame", [](const Vec3& at, clentity_t&) { R_FxMissileFlame(at); }},
        {"MissileTrail", [](const Vec3&, clentity_t& e) { R_FxMissileTrail(&e); }},
        {"GrenadeTrail", [](const Vec3& at, clentity_t& e) { R_FxGrenadeTrail(e.trail_start, at, &e); }},
        {"GrenadeTrailClass48",
         [](const Vec3& at, clentity_t& e) {
             // The class selects another path through the same emitter, so it is listed as a case
             // of its own.
             e.engine_class = EngineClass::StretchedTrail;
             R_FxGrenadeTrail(e.trail_start, at, &e);
         }},
        {"SmokeColumn1", [](const Vec3&, clentity_t& e) { R_FxSmokeColumn1(&e); }},
        {"SmokeColumn2", [](const Vec3&, clentity_t& e) { R_FxSmokeColumn2(&e); }},
        {"SmokeColumn3", [](const Vec3&, clentity_t& e) { R_FxSmokeColumn3(&e); }},
        {"BubbleTrail", [](const Vec3& at, clentity_t& e) { R_FxBubbleTrail(at, &e); }},
        {"TrailPuff", [](const Vec3& at, clentity_t&) { R_FxTrailPuff(at); }},
        {"SmokeTrail", [](const Vec3& at, clentity_t& e) { R_FxSmokeTrail(at, &e, 0); }},
        {"SmokeTrailFalling", [](const Vec3& at, clentity_t& e) { R_FxSmokeTrail(at, &e, 1); }},
        {"BloodTrail", [](const Vec3& at, clentity_t& e) { R_FxBloodTrail(at, &e); }},
        {"TracerTrail", [](const Vec3& at, clentity_t& e) { R_FxTracerTrail(e.trail_start, at, &e, 236); }},
        {"GlowTracer", [](const Vec3& at, clentity_t& e) { R_FxGlowTracer(e.previous_origin, at, &e, 63); }},
        {"EnergyTrail", [](const Vec3& at, clentity_t& e) { R_FxEnergyTrail(at, &e); }},
        {"TorchFlame", [](const Vec3&, clentity_t& e) { R_FxTorchFlame(&e, 0); }},
        {"TorchSpark", [](const Vec3& at, clentity_t&) { R_FxTorchSpark(at); }},
        {"Flame", [](const Vec3&, clentity_t& e) { R_FxFlame(&e, 0); }},
        {"FlameAtFeet",
         [](const Vec3&, clentity_t& e) {
             e.frame = 1;
             R_FxFlame(&e, 1);
         }},
        {"SmallFlame", [](const Vec3&, clentity_t& e) { R_FxSmallFlame(&e, 1); }},
        {"Fire", [](const Vec3&, clentity_t& e) { R_FxFire(&e); }},
        {"Fire2", [](const Vec3&, clentity_t& e) { R_FxFire2(&e); }},
        {"BlueFlame", [](const Vec3&, clentity_t& e) { R_FxBlueFlame(&e); }},
        {"Drip", [](const Vec3&, clentity_t& e) { R_FxDrip(&e); }},
        {"FireBall", [](const Vec3&, clentity_t& e) { R_FxFireBall(&e); }},
        {"PlasmaGlow", [](const Vec3&, clentity_t& e) { R_FxPlasmaGlow(&e); }},
        {"PlasmaGlow2", [](const Vec3& at, clentity_t&) { R_FxPlasmaGlow2(at); }},
        {"BlueGlow", [](const Vec3&, clentity_t& e) { R_FxBlueGlow(&e, 0); }},
        {"BrownSmoke", [](const Vec3& at, clentity_t&) { R_FxBrownSmoke(at, 100); }},
        {"FireSmoke", [](const Vec3& at, clentity_t&) { R_FxFireSmoke(at, 100); }},
        {"FlameJet", [](const Vec3& at, clentity_t&) { R_FxFlameJet(at, 3, 6); }},
        {"DotPuff", [](const Vec3& at, clentity_t&) { R_FxDotPuff(at, 100); }},
        {"GreenGlow", [](const Vec3& at, clentity_t&) { R_FxGreenGlow(at); }},
        {"BlueSpark", [](const Vec3& at, clentity_t&) { R_FxBlueSpark(at); }},
        {"GreenGlow2", [](const Vec3& at, clentity_t&) { R_FxGreenGlow2(at); }},
        {"BlueSpark2", [](const Vec3& at, clentity_t&) { R_FxBlueSpark2(at); }},

        {"GreySmokePuff", [](const Vec3& at, clentity_t&) { R_FxGreySmokePuff(at); }},
        {"WhiteSmokePuff", [](const Vec3& at, clentity_t&) { R_FxWhiteSmokePuff(at); }},
        {"SurfaceMist", [](const Vec3& at, clentity_t&) { R_FxSurfaceMist(at, 200, 210, 220, 60); }},
        {"RedSmokePuff", [](const Vec3& at, clentity_t&) { R_FxRedSmokePuff(at); }},
        {"CloudPuff", [](const Vec3& at, clentity_t&) { R_FxCloudPuff(at); }},
        {"LightMote", [](const Vec3& at, clentity_t&) { R_FxLightMote(at, 32); }},
        {"RisingSmoke", [](const Vec3& at, clentity_t&) { R_FxRisingSmoke(at); }},
        {"SnowFall",
         [](const Vec3& at, clentity_t&) {
             // From the place in water, z -32, this box reaches up to z 32, so the fall covers
             // both sides of the surface.
             R_FxSnowFall(at, at + Vec3{16, 16, 64}, 20);
         }},
        {"SnowFall2",
         [](const Vec3& at, clentity_t&) {
             R_FxSnowFall2(at, at + Vec3{16, 16, 64}, 20);
         }},
        {"EmberFall",
         [](const Vec3& at, clentity_t&) {
             R_FxEmberFall(at, at + Vec3{16, 16, 64}, 20);
         }},
        {"DustFall",
         [](const Vec3& at, clentity_t&) {
             R_FxDustFall(at, at + Vec3{16, 16, 64}, 20);
         }},
        {"AshFall",
         [](const Vec3& at, clentity_t&) {
             R_FxAshFall(at, at + Vec3{16, 16, 64}, 20);
         }},
        {"RainFall",
         [](const Vec3& at, clentity_t&) {
             R_FxRainFall(at, at + Vec3{16, 16, 64}, 20);
         }},
        {"FogBank",
         [](const Vec3&, clentity_t& e) {
             // Half of the calls make nothing. With one call at a time, three tries would all come
             // up empty about once in eight runs; twenty at a time make that practically
             // impossible.
             for (int i = 0; i < 20; ++i) R_FxFogBank(&e);
         }},
        {"Steam", [](const Vec3& at, clentity_t&) { R_FxSteam(at); }},
        {"BigSmokeCloud", [](const Vec3& at, clentity_t&) { R_FxBigSmokeCloud(at); }},
        {"LavaSpurt", [](const Vec3& at, clentity_t&) { R_FxLavaSpurt(at, 1.5f); }},
        {"BlackSmoke", [](const Vec3& at, clentity_t&) { R_FxBlackSmoke(at, 1.5f); }},
        {"BurningBox", [](const Vec3& at, clentity_t&) { R_FxBurningBox(at, 2); }},
        {"EmberGlow", [](const Vec3& at, clentity_t&) { R_FxEmberGlow(at, 2); }},
        {"PaleGlow", [](const Vec3& at, clentity_t&) { R_FxPaleGlow(at, 8); }},
        {"Snowflake", [](const Vec3& at, clentity_t&) { R_FxSnowflake(at); }},
        {"Raindrop", [](const Vec3& at, clentity_t&) { R_FxRaindrop(at); }},
        {"Meteor", [](const Vec3& at, clentity_t&) { R_FxMeteor(at); }},
        {"Meteor2", [](const Vec3& at, clentity_t&) { R_FxMeteor2(at); }},
        {"PinkPuff", [](const Vec3& at, clentity_t&) { R_FxPinkPuff(at); }},
        {"FogPuff", [](const Vec3& at, clentity_t&) { R_FxFogPuff(at); }},
        {"ColorBlobs",
         [](const Vec3& at, clentity_t&) { R_FxColorBlobs(at, {0, 0, 5}, 10, {250, 20, 20}, 4, 3); }},
        {"Bubble", [](const Vec3& at, clentity_t&) { R_FxBubble(at); }, false, true},
        {"BloodBubble", [](const Vec3& at, clentity_t&) { R_FxBloodBubble(at); }, false, true},
        {"Splash", [](const Vec3& at, clentity_t&) { R_FxSplash(at); }},
        {"LightningGlow", [](const Vec3& at, clentity_t&) { R_FxLightningGlow(at, at + Vec3{0, 0, 64}); }},
        {"RedLine", [](const Vec3& at, clentity_t&) { R_FxRedLine(at, at + Vec3{0, 0, 64}); }},
        {"ColorLine",
         [](const Vec3& at, clentity_t&) { R_FxColorLine(at, at + Vec3{0, 0, 64}, {0, 255, 0}); }},
        {"ModelBeam", [](const Vec3& at, clentity_t&) { R_FxModelBeam(at, at + Vec3{0, 0, 64}); }},
        {"Marker", [](const Vec3& at, clentity_t&) { R_FxMarker(at); }},
    };
    return cases;
}

// Every emitter, in air and in water: particles appear where they should, and after enough
// simulation every one of them (and of what they spawned) is back on the free list.
TEST_F(FxEmitters, EveryEmitterMakesParticlesThatAllReturn) {
    for (const EmitterCase& c : Emitters()) {
        for (const bool water : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (water ? " in water" : " in air"));
            // Starting from an empty pool makes the count below belong to this emitter alone.
            R_FxClear();
            const Vec3 at = water ? kWater : kAir;
            clentity_t e = Entity(at);
            for (int call = 0; call < 3; ++call) {
                // The same entity is used for all three calls, so timers and trail strength carry
                // over as they do between frames. Only the clock moves and no simulation runs, so
                // no particle can die before the count is checked.
                c.emit(at, e);
                cl.time += 0.02;  // past every gate
            }
            const bool expected = water ? c.in_water : c.in_air;
            if (expected)
                EXPECT_GT(fx_pool.active_count, 0);
            else
                EXPECT_EQ(fx_pool.active_count, 0);
            // Particles spawned by others through the hooks also have to run out here, as the loop
            // watches the whole active list.
            RunOut();
            EXPECT_EQ(fx_pool.active, nullptr);
            EXPECT_EQ(fx_pool.active_count, 0);
            // This catches what the two checks above cannot: a particle unlinked from the active
            // list but never given back.
            EXPECT_EQ(FreeCount(), kPoolSize);
        }
    }
}

// With the pool used up every emitter makes nothing, loses nothing, and leaves the gate and
// the trail strength of its entity where they were.
TEST_F(FxEmitters, FullPoolStopsEveryEmitterSilently) {
    FillPool();
    // The rest means nothing unless the pool is full, hence an assertion that ends the test.
    ASSERT_EQ(fx_pool.active_count, kPoolSize);
    for (const EmitterCase& c : Emitters()) {
        SCOPED_TRACE(c.name);
        for (const Vec3& at : {kAir, kWater}) {
            // A new entity each time, so that a change made by one emitter cannot be blamed on the
            // next.
            clentity_t e = Entity(at);
            c.emit(at, e);
            EXPECT_EQ(fx_pool.active_count, kPoolSize);
            EXPECT_EQ(fx_pool.free, nullptr);
            // That case sets the timer itself before it calls the emitter, so the timer cannot
            // still be 0.
            if (std::string(c.name) != "EntityFlies") {
                EXPECT_EQ(e.fx_time, 0);
            }
            // Strength is spent only for a particle that was really made. Otherwise a trail would
            // run dry while the pool is full and stay missing afterwards.
            EXPECT_EQ(e.trail_strength, 9);
        }
    }
    EXPECT_EQ(ActiveCount(), kPoolSize);
    // An emitter that returns its particle has to return null here, and a caller must check for
    // that before using it.
    EXPECT_EQ(R_FxMeteor2(kAir), nullptr);
}

TEST_F(FxEmitters, RocketMakesFourClustersOnlyWhenItMovedOnEveryAxis) {
    clentity_t moved = Entity(kAir);
    R_FxMissileTrail(&moved);
    // Four points with two particles each make 8. The entity moved 4 units on each axis, which is
    // what allows the points in between.
    EXPECT_EQ(fx_pool.active_count, 8);  // smoke and flame at four points

    R_FxClear();
    clentity_t level = Entity(kAir);
    // The z difference is 0, so one pair is made, at the origin itself, although the entity moved
    // in x and y.
    level.previous_origin = kAir + Vec3{5, 5, 0};
    R_FxMissileTrail(&level);
    EXPECT_EQ(fx_pool.active_count, 2);
    // New particles go to the head of the active list, so the head is the one made last. The tests
    // below rely on this too.
    EXPECT_EQ(fx_pool.active->origin, kAir);

    // A stale previous origin (x 0, far away) is brought to the origin first.
    R_FxClear();
    clentity_t stale = Entity(kAir);
    stale.previous_origin = {0, 50, 50};
    R_FxMissileTrail(&stale);
    EXPECT_EQ(stale.previous_origin, kAir);
    EXPECT_EQ(fx_pool.active_count, 2);

    // Under water each flame becomes one bubble.
    R_FxClear();
    clentity_t wet = Entity(kWater);
    R_FxMissileTrail(&wet);
    // The same four points give one particle each, where in air they gave two.
    EXPECT_EQ(fx_pool.active_count, 4);
    EXPECT_EQ(fx_pool.active->flags, FxFlag::kBubble);
}

TEST_F(FxEmitters, WaterTurnsSmokeTrailsToBubblesButNotBlood) {
    clentity_t gib = Entity(kWater);
    R_FxBloodTrail(kWater, &gib);
    ASSERT_EQ(fx_pool.active_count, 1);
    EXPECT_EQ(fx_pool.active->type, FX_TYPE_BLEEDING);

    // A second entity, because the blood trail has already closed the first one's gate. The pool
    // is not cleared, so the count goes from 1 to 2.
    clentity_t smoker = Entity(kWater);
    R_FxSmokeTrail(kWater, &smoker, 0);
    ASSERT_EQ(fx_pool.active_count, 2);
    EXPECT_EQ(fx_pool.active->flags, FxFlag::kBubble);
    EXPECT_EQ(fx_pool.active->type, FX_TYPE_NONE);

    clentity_t dry = Entity(kAir);
    R_FxSmokeTrail(kAir, &dry, 1);
    EXPECT_EQ(fx_pool.active->flags, 256);
    // The alpha comes from the strength before this particle's share is taken: 9 * 28 = 252.
    EXPECT_FLOAT_EQ(fx_pool.active->alpha, 9 * 28);
}

// The gate lets one particle through per 0.01 s; 180 particles use up the strength.
TEST_F(FxEmitters, SmokeTrailIsGatedAndRunsDryAfter180Particles) {
    clentity_t e = Entity(kAir);
    R_FxSmokeTrail(kAir, &e, 0);
    R_FxSmokeTrail(kAir, &e, 0);
    EXPECT_EQ(fx_pool.active_count, 1);  // the second call found the gate closed

    // 400 calls are far more than the strength allows. The clock moves without any simulation, so
    // nothing dies and the active count is the number ever made.
    for (int i = 0; i < 400; ++i) {
        cl.time += 0.02;
        R_FxSmokeTrail(kAir, &e, 0);
    }
    // A strength of 9 lasts for 180 particles, so each one costs 9 / 180 = 0.05.
    EXPECT_EQ(fx_pool.active_count, 180);
    // Repeated subtraction of a fraction need not land exactly on 0, so the strength may end
    // slightly below it.
    EXPECT_LE(e.trail_strength, 0);

    e.trail_strength = 9;  // the entity re-appeared
    cl.time += 0.02;
    R_FxSmokeTrail(kAir, &e, 0);
    EXPECT_EQ(fx_pool.active_count, 181);
}

TEST_F(FxEmitters, PulledGateBringsAStaleTimerBack) {
    clentity_t e = Entity(kAir);
    // A timer this far ahead would silence the fire for 500 s. The call itself still makes
    // nothing, but brings the timer back to just after now, so the next call gets through.
    e.fx_time = static_cast<float>(cl.time) + 500;
    R_FxFire(&e);
    EXPECT_EQ(fx_pool.active_count, 0);
    EXPECT_FLOAT_EQ(e.fx_time, static_cast<float>(cl.time) + 0.01f);
    cl.time += 0.02;
    R_FxFire(&e);
    EXPECT_EQ(fx_pool.active_count, 1);

    // An unpulled gate waits for the timer.
    clentity_t blood = Entity(kAir);
    blood.fx_time = static_cast<float>(cl.time) + 500;
    R_FxBloodTrail(kAir, &blood);
    // The one particle is still the fire's: the blood emitter left its far timer to run.
    EXPECT_EQ(fx_pool.active_count, 1);
}

TEST_F(FxEmitters, FliesGrowThenThinOutAndAFarTimerKeepsAFullSwarm) {
    struct Case {
        float timer_ahead;  // fx_time - now; below 0 starts a cycle
        int flies;
    };
    // Count passed = trunc(n / 10), one fly per even entry below it.
    const Case cases[] = {
        {-1, 0},     // cycle starts: no flies yet
        {50, 4},     // 10 s in: n 81, count 8
        {30, 12},    // 30 s in, 30 s left: n 243, count 24
        {5000, 81},  // far ahead: count 4050, cut to 162
        {50000, 8},  // beyond 19999 s: n 162, count 16
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.timer_ahead);
        R_FxClear();
        clentity_t e = Entity(kAir);
        e.fx_time = static_cast<float>(cl.time) + c.timer_ahead;
        R_FxEntityFlies(&e);
        EXPECT_EQ(fx_pool.active_count, c.flies);
    }
    // The result is the count after cutting, not the number of flies: 1000 becomes 162 and a
    // negative count becomes 0.
    EXPECT_EQ(R_FxFlySwarm(kAir, 1000), 162);
    EXPECT_EQ(R_FxFlySwarm(kAir, -5), 0);
}

TEST_F(FxEmitters, GlowTracerNeedsAnEntityThatMoved) {
    clentity_t e = Entity(kAir);
    // These two calls each lack one condition, first the movement and then the entity. The third
    // call has both and makes the particle.
    R_FxGlowTracer(kAir, kAir, &e, 63);
    R_FxGlowTracer(kAir - Vec3{1, 0, 0}, kAir, nullptr, 63);
    EXPECT_EQ(fx_pool.active_count, 0);
    R_FxGlowTracer(kAir - Vec3{1, 0, 0}, kAir, &e, 63);
    EXPECT_EQ(fx_pool.active_count, 1);
    // The velocity is ten times the step from the old place to the new one.
    EXPECT_EQ(fx_pool.active->velocity, (Vec3{10, 0, 0}));
}

TEST_F(FxEmitters, BoxOfNoSizePutsEveryParticleOnOneSpot) {
    // Both corners are the same, so the random range is 0 on every axis. All thirty particles are
    // still made, 10 units below the given point.
    R_FxSnowFall(kAir, kAir, 30);
    ASSERT_EQ(fx_pool.active_count, 30);
    for (const fxparticle_t* p = fx_pool.active; p; p = p->next)
        EXPECT_EQ(p->origin, (kAir - Vec3{0, 0, 10}));
    R_FxClear();
    // A negative count has to make nothing, neither looping nor being read as a huge number.
    R_FxRainFall(kAir, kAir + Vec3{64, 64, 64}, -3);
    EXPECT_EQ(fx_pool.active_count, 0);
}

// Only water makes bubbles: slime, lava and open air make none.
TEST_F(FxEmitters, BubblesOnlyInWater) {
    for (const int contents : {CONTENTS_SLIME, CONTENTS_LAVA, CONTENTS_EMPTY}) {
        // Changing the leaf changes what the same point is made of, so the place stays equal and
        // only the contents differ.
        world.leafs[2].contents = contents;
        R_FxBubble(kWater);
        R_FxBloodBubble(kWater);
    }
    EXPECT_EQ(fx_pool.active_count, 0);
    // The control: with water back, the same two calls at the same point make one particle each.
    world.leafs[2].contents = CONTENTS_WATER;
    R_FxBubble(kWater);
    R_FxBloodBubble(kWater);
    EXPECT_EQ(fx_pool.active_count, 2);
}

TEST_F(FxEmitters, FogBankMakesNothingInHalfItsCalls) {
    clentity_t e = Entity(kAir);
    int empty = 0;
    constexpr int kCalls = 2000;
    for (int i = 0; i < kCalls; ++i) {
        const int before = fx_pool.active_count;
        R_FxFogBank(&e);
        if (fx_pool.active_count == before) ++empty;
    }
    // Over 2000 calls the standard deviation of the share is about 0.011, so 0.05 leaves more than
    // four of them on each side.
    EXPECT_NEAR(static_cast<double>(empty) / kCalls, 0.5, 0.05);
    // One particle per call on average, with half of the calls empty, means about two in each of
    // the others. Some 2000 particles also fit the pool of 4096, so no call comes up empty for
    // want of a free record.
    EXPECT_NEAR(static_cast<double>(fx_pool.active_count) / kCalls, 1.0, 0.15);
}

// Counts, spreads, scales and colours from outside never break the pool or reach past a table.
TEST_F(FxEmitters, HostileArgumentsStaySafe) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    R_FxLavaSpurt(kAir, 1e30f);
    R_FxBlackSmoke(kAir, nan);
    R_FxBurningBox(kAir, -inf);
    R_FxEmberGlow(kAir, 1e20f);
    // A count of the largest int has to end when the pool is empty or at a limit of the emitter's
    // own, and the colour holds a NaN, a value far too large and a negative one.
    R_FxColorBlobs(kAir, {}, 5, {nan, 1e30f, -5}, 0x7fffffff, 1);
    R_FxColorLine(kAir, kAir, {inf, -inf, nan});
    R_FxSurfaceMist(kAir, nan, 300, -1, nan);
    R_FxLightMote(kAir, -100);
    // The colour numbers, here and two lines below, lie far outside any palette on both sides, and
    // this call has no entity either.
    R_FxTracerTrail(kAir, kWater, nullptr, 100000);
    clentity_t e = Entity(kAir);
    R_FxTracerTrail(kAir, kWater, &e, -70000);
    cl.frametime = 1e30;
    R_FxGrenadeTrail(kAir, kWater, &e);
    // How many particles these calls make is left open. What must hold is that the counter matches
    // the list and that the two lists together still make up the whole pool.
    EXPECT_EQ(fx_pool.active_count, ActiveCount());
    EXPECT_EQ(FreeCount() + ActiveCount(), kPoolSize);
    // Comparisons with a NaN are false, so a particle whose alpha became one might never meet the
    // test that ends it.
    for (const fxparticle_t* p = fx_pool.active; p; p = p->next) EXPECT_FALSE(std::isnan(p->alpha));
    // Step sets the frame length again, so the huge value above does not reach the simulation.
    RunOut();
    EXPECT_EQ(FreeCount(), kPoolSize);
}

// The client's per-entity effects run the emitters that its bits, flags and classes choose.
TEST_F(FxEmitters, EntityEffectsRunTheChosenEmitters) {
    struct Case {
        const char* name;
        int effects, extra;
        EngineClass engine_class;
        int model_flags;
    };
    // Each row sets one source and leaves the others at nothing, so its particles can only come
    // from that source.
    const Case cases[] = {
        {"bright field", EF_BRIGHTFIELD, 0, EngineClass::None, 0},
        {"fire bit", EF_FIRE, 0, EngineClass::None, 0},
        {"burning box", EF_BURNINGBOX, 0, EngineClass::None, 0},
        {"energy trail", 0, EXF_ENERGYTRAIL, EngineClass::None, 0},
        {"bubble sphere", 0, EXF_BUBBLESPHERE, EngineClass::None, 0},
        {"snow", 0, 0, EngineClass::Snow, 0},
        {"smoke trail", 0, 0, EngineClass::SmokeTrail, 0},
        {"flame light", 0, 0, EngineClass::FlameLight, 0},
        {"blue flame", 0, 0, EngineClass::BlueFlame, 0},
        {"rocket", 0, 0, EngineClass::None, MF_ROCKET},
        {"grenade", 0, 0, EngineClass::None, MF_GRENADE},
        {"gib", 0, 0, EngineClass::None, MF_GIB_SECOND},
        {"tracer", 0, 0, EngineClass::None, MF_TRACER},
        {"second tracer", 0, 0, EngineClass::None, MF_TRACER_SECOND},
    };
    key_dest = KeyDest::Game;
    modelslot_t model{};
    model.mins = {-8, -8, -8};
    model.maxs = {8, 8, 8};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        R_FxClear();
        clentity_t e = Entity(kAir);
        e.model = &model;
        e.effects = c.effects;
        CL_EntityEffects(c.effects, c.extra, c.engine_class, c.model_flags, &e, 1);
        EXPECT_GT(fx_pool.active_count, 0);
    }
    // Paused: nothing at all.
    R_FxClear();
    // The rocket flag made particles in the table above, so an empty pool here is due to the
    // pause.
    cl.paused = 1;
    clentity_t e = Entity(kAir);
    CL_EntityEffects(0, 0, EngineClass::None, MF_ROCKET, &e, 1);
    EXPECT_EQ(fx_pool.active_count, 0);
}

}  // namespace
