// Relinking the client entities: the interpolation fraction and its clamps, interpolation,
// jumps and entities that left the server frame, the visible list and the per-entity effects.
#include "assets/model.h"
#include "client/chase.h"
#include "client/cl_ents.h"
#include "client/cl_main.h"
#include "client/cl_trace.h"
#include "client/client.h"
#include "core/console.h"
#include "render/particles/sparks.h"
#include "render/r_flares.h"
#include "render/r_setup.h"
#include "render/render.h"
#include "support/core_env.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

namespace {

// Resets the client's global state before each test, because entities, lights and times left by an
// earlier test would otherwise change what is relinked. An active local server would also switch
// interpolation off, so it is turned off here.
class EntsTest : public testing::Test {
protected:
    void SetUp() override {
        TestCore_Start();
        Chase_Setup();
        // The tests change these settings by name through Cvar_Set, so they are registered first.
        for (cvar_rec* v : {&cl_nolerp, &mod_predator, &r_bobbing}) Cvar_RegisterVariable(v);
        cl = client_state_t{};
        cl_link = client_link_t{};
        for (clentity_t& e : cl_entities) e = clentity_t{};
        for (dynlight_t& l : cl_dlights) l = dynlight_t{};
        key_dest = KeyDest::Game;
        sv.active = 0;
        model_ = modelslot_t{};
        model_.type = ModelType::Alias;
        model_.name[0] = 'm';
    }
    // An entity of the newest server frame moving from `from` to `to`.
    clentity_t& Moving(int number, const Vec3& from, const Vec3& to) {
        // Index 0 of the message arrays is the newest frame and index 1 the one before. An entity
        // belongs to the newest frame when its msgtime equals cl.mtime[0], so a test must set
        // cl.mtime before calling this. The reference points into cl_entities, and tests adjust
        // further fields through it.
        clentity_t& e = cl_entities[number];
        e.model = &model_;
        e.msgtime = cl.mtime[0];
        e.msg_origins[1] = from;
        e.msg_origins[0] = to;
        cl.num_entities = std::max(cl.num_entities, number + 1);
        return e;
    }
    // Compares addresses, so it finds this very entity, not one with equal contents.
    bool Visible(const clentity_t& e) const {
        return std::find(r_visibleents.list, r_visibleents.list + r_visibleents.count, &e) !=
               r_visibleents.list + r_visibleents.count;
    }
    // Needs a radius above 0, because a cleared slot still has a key that could match.
    const dynlight_t* LightOf(int key) const {
        for (const dynlight_t& l : cl_dlights)
            if (l.key == key && l.radius > 0) return &l;
        return nullptr;
    }

    modelslot_t model_;
};

TEST_F(EntsTest, LerpFractionClampsGapsAndTimes) {
    // The fraction is (time - mtime1) / (mtime0 - mtime1): (0.95 - 0.9) / 0.1 = 0.5. A gap of 0.5
    // s is first shortened to 0.1 by moving mtime1 to 0.9. Outside the range the fraction is
    // clamped to 0 or 1, and the clock is pulled to the nearer frame only when it is well off: 0.8
    // becomes 0.9, while 0.8995 stays.
    const struct {
        const char* what;
        double mtime0, mtime1, time;
        float fraction;
        double time_after, mtime1_after;
    } cases[] = {
        {"same frame", 1.0, 1.0, 0.7, 1, 1.0, 1.0},          {"half way", 1.0, 0.9, 0.95, 0.5f, 0.95, 0.9},
        {"gap over 0.1 s", 1.0, 0.5, 0.95, 0.5f, 0.95, 0.9}, {"well before", 1.0, 0.9, 0.8, 0, 0.9, 0.9},
        {"just before", 1.0, 0.9, 0.8995, 0, 0.8995, 0.9},   {"well after", 1.0, 0.9, 1.2, 1, 1.0, 0.9},
        {"just after", 1.0, 0.9, 1.0005, 1, 1.0005, 0.9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        cl.mtime[0] = c.mtime0;
        cl.mtime[1] = c.mtime1;
        cl.time = c.time;
        cl.oldtime = 0.5;
        // This call also moves cl.time and cl.mtime[1], so it must come before the checks on them.
        EXPECT_NEAR(CL_LerpFraction(), c.fraction, 1e-4f);
        EXPECT_NEAR(cl.time, c.time_after, 1e-9);
        EXPECT_NEAR(cl.mtime[1], c.mtime1_after, 1e-9);
    }
    // No interpolation at all: with cl_nolerp, a timedemo or a local server.
    for (int way = 0; way < 3; ++way) {
        // Each round switches on exactly one of the three reasons and the other two off, so each
        // has to work by itself.
        Cvar_Set("cl_nolerp", way == 0 ? "1" : "0");
        cl_link.timedemo = way == 1;
        sv.active = way == 2;
        cl.mtime[0] = 1.0;
        cl.mtime[1] = 0.9;
        cl.time = 0.95;
        EXPECT_EQ(CL_LerpFraction(), 1) << way;
        EXPECT_EQ(cl.time, 1.0);
        // The clock jumped to 1.0 and oldtime is still 0.5 from the loop above, so the frame time
        // must follow the corrected clock.
        EXPECT_NEAR(cl.frametime, 0.5, 1e-9);
    }
}

TEST_F(EntsTest, EntitiesInterpolateJumpOrDrop) {
    cl.mtime[0] = 1.0;
    cl.mtime[1] = 0.9;
    // Halfway between the frames, so an interpolated value is the mean of its two messages.
    cl.time = 0.95;
    cl.viewentity = 1;
    clentity_t& player = Moving(1, {0, 0, 0}, {10, 0, 0});
    clentity_t& walker = Moving(2, {0, 0, 0}, {10, 20, -30});
    // From 350 to 10 the difference of -340 is taken as +20, so half way is 350 + 10 = 360. The
    // result is not brought back to 0.
    walker.msg_angles[1] = {0, 350, 0};
    walker.msg_angles[0] = {0, 10, 0};
    // A move of 150 units counts as a jump: the entity is put at the new place and its effect
    // state is cleared, hence the 5 to start from.
    clentity_t& jumper = Moving(3, {0, 0, 0}, {150, 0, 0});
    jumper.effect_state[2] = 5;
    clentity_t& gone = Moving(4, {0, 0, 0}, {1, 1, 1});
    // Older than the newest frame, so the update must drop this entity, clearing its model and
    // effect state.
    gone.msgtime = 0.9;
    gone.effect_state[0] = 3;
    clentity_t& placed = Moving(5, {0, 0, 0}, {64, 0, 0});
    // A forced link takes the newest place and angles directly, giving 64 and not the interpolated
    // 32, and the flag is used up by it.
    placed.forcelink = 1;
    placed.msg_angles[0] = {0, 90, 0};
    clentity_t& hidden = Moving(6, {0, 0, 0}, {0, 0, 0});
    hidden.engine_class = EngineClass::Hidden;
    // A recognisable old place, to show that the update saves it as previous_origin before writing
    // the new one.
    walker.origin = {7, 7, 7};

    CL_UpdateEntities();
    EXPECT_EQ(walker.origin, Vec3(5, 10, -15));
    EXPECT_FLOAT_EQ(walker.angles[YAW], 360);  // the short way round
    EXPECT_EQ(walker.previous_origin, Vec3(7, 7, 7));
    EXPECT_EQ(jumper.origin, Vec3(150, 0, 0));
    EXPECT_EQ(jumper.effect_state[2], 0);
    EXPECT_EQ(gone.model, nullptr);
    EXPECT_EQ(gone.effect_state[0], 0);
    EXPECT_EQ(placed.origin, Vec3(64, 0, 0));
    EXPECT_EQ(placed.angles[YAW], 90);
    EXPECT_EQ(placed.forcelink, 0);

    EXPECT_FALSE(Visible(player));  // the player's own entity, outside chase view
    EXPECT_TRUE(Visible(walker));
    EXPECT_TRUE(Visible(jumper));
    EXPECT_FALSE(Visible(gone));
    EXPECT_TRUE(Visible(placed));
    EXPECT_FALSE(Visible(hidden));
    // The walker, the jumper and the placed entity; the count also shows that nothing else was
    // listed.
    EXPECT_EQ(r_visibleents.count, 3);

    // In chase view the player is drawn; the dropped entity keeps its slot but stays undrawn.
    Cvar_Set("chase_active", "1");
    CL_UpdateEntities();
    EXPECT_TRUE(Visible(player));
    EXPECT_FALSE(Visible(gone));
    EXPECT_EQ(r_visibleents.count, 4);
}

TEST_F(EntsTest, DemoPlaybackInterpolatesTheViewAngles) {
    cl_link.demoplayback = 1;
    cl.mtime[0] = 1.0;
    cl.mtime[1] = 0.9;
    // The fraction is 0.25: pitch goes from 10 to 12.5, velocity from 0 to 25, and yaw from 170 by
    // a quarter of the short 20-degree way to 175.
    cl.time = 0.925;
    cl.mviewangles[1] = {10, 170, 0};
    cl.mviewangles[0] = {20, -170, 0};
    cl.mvelocity[1] = {0, 0, 0};
    cl.mvelocity[0] = {100, 0, 0};
    CL_UpdateEntities();
    EXPECT_NEAR(cl.viewangles[PITCH], 12.5f, 1e-4f);
    EXPECT_NEAR(cl.viewangles[YAW], 175, 1e-4f);
    EXPECT_NEAR(cl.velocity.x, 25, 1e-4f);
}

TEST_F(EntsTest, EffectsLightAndSpinOnlyWhileTheGameRuns) {
    cl.time = 0.9;  // spin angle 90
    // One entity serves all cases, so its angles and the lights are reset each time; otherwise the
    // light of the running case would still be found under key 7 in the cases after it.
    clentity_t e;
    e.origin = {0, 0, 100};
    const struct {
        const char* what;
        int paused;
        KeyDest keys;
        bool runs;
    } cases[] = {
        {"running", 0, KeyDest::Game, true},
        {"paused", 1, KeyDest::Game, false},
        {"console", 0, KeyDest::Console, false},
        {"menu", 0, KeyDest::Menu, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (dynlight_t& l : cl_dlights) l = dynlight_t{};
        cl.paused = c.paused;
        key_dest = c.keys;
        e.angles = {};
        // The light and the rotation are requested together, so one call shows that a pause, the
        // console or a menu stops both.
        CL_EntityEffects(EF_BRIGHTLIGHT, 0, EngineClass::None, MF_ROTATE, &e, 7);
        const dynlight_t* light = LightOf(7);
        if (!c.runs) {
            EXPECT_EQ(light, nullptr);
            EXPECT_EQ(e.angles[YAW], 0);
            continue;
        }
        ASSERT_NE(light, nullptr);
        EXPECT_EQ(light->radius, 300);
        // The light sits 16 units above the entity's origin.
        EXPECT_EQ(light->origin, Vec3(0, 0, 116));
        EXPECT_FLOAT_EQ(light->colour[1], 0.7f);
        EXPECT_NEAR(e.angles[YAW], 90, 0.01f);
    }
}

TEST_F(EntsTest, EngineClassesAndModelFlagsMoveTheEntity) {
    cl.time = 0.45;  // spin angle 45: sin(45 x pi / 90) = 1
    Cvar_Set("r_bobbing", "0");
    // The entity starts at the origin with zero angles, so dz and angles are the whole change made
    // by one call. At this moment the sine is at its peak, which makes the bobbing heights plain
    // numbers.
    const struct {
        EngineClass engine_class;
        int model_flags, extra;
        float dz;
        Vec3 angles;
    } cases[] = {
        {EngineClass::SpinPitch, 0, 0, 0, {45, 0, 0}},
        {EngineClass::SpinRoll, 0, 0, 0, {0, 0, 45}},
        {EngineClass::SpinYaw, 0, 0, 0, {0, 45, 0}},
        {EngineClass::SpinAll, 0, 0, 0, {45, 45, 45}},
        {EngineClass::Bob, 0, 0, 10, {}},
        {EngineClass::SinkDeep, 0, 0, 0, {}},
        {EngineClass::Sink, 0, 0, -5, {}},
        {EngineClass::None, 0, EXF_BOBBING, 6, {}},
        {EngineClass::None, MF_ROTATE, 0, 0, {0, 45, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.engine_class));
        // A new entity for each case, since the effects change its place and angles.
        clentity_t e;
        CL_EntityEffects(0, c.extra, c.engine_class, c.model_flags, &e, 1);
        EXPECT_NEAR(e.origin.z, c.dz, 1e-3f) << c.model_flags;
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(e.angles[i], c.angles[i], 1e-3f);
    }
    // With r_bobbing a rotating model also bobs.
    Cvar_Set("r_bobbing", "1");
    clentity_t e;
    CL_EntityEffects(0, 0, EngineClass::None, MF_ROTATE, &e, 1);
    EXPECT_NEAR(e.origin.z, 10, 1e-3f);

    // Per-entity phases differ between entities and stay for one.
    clentity_t a, b;
    // Both calls pass the same key, so the differing phase must come from the entities themselves.
    CL_EntityEffects(0, 0, EngineClass::Vehicle, 0, &a, 1);
    CL_EntityEffects(0, 0, EngineClass::Vehicle, 0, &b, 1);
    const float first = a.origin.z;
    // Put back to zero so that the second call starts where the first did; an equal height then
    // means an equal phase.
    a.origin = {};
    CL_EntityEffects(0, 0, EngineClass::Vehicle, 0, &a, 1);
    EXPECT_EQ(a.origin.z, first);
    EXPECT_NE(a.origin.z, b.origin.z);

    // Tracers light the origin in their colour; a glowing entity lights itself.
    clentity_t tracer;
    tracer.origin = {1, 2, 3};
    CL_EntityEffects(0, 0, EngineClass::None, MF_TRACER, &tracer, 9);
    ASSERT_NE(LightOf(9), nullptr);
    EXPECT_EQ(LightOf(9)->origin, Vec3(1, 2, 3));
    EXPECT_FLOAT_EQ(LightOf(9)->colour[2], 0.06f);
    // The light lasts 0.01 s beyond the current time of 0.45, so it has to be renewed with each
    // update.
    EXPECT_FLOAT_EQ(LightOf(9)->die, 0.46f);
}

TEST_F(EntsTest, SparkingModelsAndBlueRocketsDrawSparkTrails) {
    R_SparkInit();
    // Each update keeps the last three places: origin, trail start and the extra point.
    clentity_t& e = Moving(1, {0, 0, 0}, {0, 0, 0});
    // Three different places show the shift: the old trail start moves to the extra point, and the
    // previous origin becomes the trail start. Done in the other order, the old trail start would
    // be lost.
    e.previous_origin = {10, 0, 0};
    e.trail_start = {0, 10, 0};
    CL_UpdateEntities();
    EXPECT_EQ(e.trail_start, Vec3(10, 0, 0));
    EXPECT_EQ(e.trail_extra, Vec3(0, 10, 0));

    // MF_SPARKS is enough alone. A rocket sparks either with the Missile effect and rocket style 1
    // together, or with blue fire; the two middle cases have only one half of the pair and stay
    // dark.
    const struct {
        int model_flags;
        ModelEffect effect_kind;
        int rocket_style, blue_fire;
        bool sparks;
    } cases[] = {
        {MF_SPARKS, ModelEffect::None, 0, 0, true},    {MF_ROCKET, ModelEffect::None, 1, 0, false},
        {MF_ROCKET, ModelEffect::Missile, 1, 0, true}, {MF_ROCKET, ModelEffect::Missile, 0, 0, false},
        {MF_ROCKET, ModelEffect::None, 0, 1, true},
    };
    for (const auto& c : cases) {
        // The count of live sparks adds up over calls, so it is emptied before every case.
        R_SparkClear();
        cl.time = 10;
        cl.frametime = 0.1;  // the rocket's spray is as long as the frame
        model_.effect = c.effect_kind;
        model_.script.use_BLUEFIRE2 = c.blue_fire;
        gl_rocketStyle.value = static_cast<float>(c.rocket_style);
        clentity_t moved;
        moved.model = &model_;
        moved.origin = {0, 0, 0};
        moved.trail_start = {10, 0, 0};
        moved.trail_extra = {0, 10, 0};
        CL_EntityEffects(0, 0, EngineClass::None, c.model_flags, &moved, 1);
        EXPECT_EQ(spark.live > 0, c.sparks) << c.model_flags << " kind " << static_cast<int>(c.effect_kind)
                                            << " style " << c.rocket_style << " blue " << c.blue_fire;
    }
    // The crackle joins the three places pairwise: one streak for each side.
    R_SparkClear();
    // Its origin stays at zero, so the three places form a triangle with three sides of nonzero
    // length.
    clentity_t crackling;
    crackling.trail_start = {10, 0, 0};
    crackling.trail_extra = {0, 10, 0};
    CL_EntityEffects(0, 0, EngineClass::None, MF_SPARKS, &crackling, 1);
    int streaks = 0;
    for (const sparkparticle_t* p = spark.lists[SPARK_LIST_STREAKS]; p; p = p->next) ++streaks;
    EXPECT_EQ(streaks, 3);
}

TEST_F(EntsTest, WhiteCoronasOfLightsEngineClassesAndModPredator) {
    r_drawflares.value = 1;
    // Collects the flares in slot order, so a comparison with the expected list also catches extra
    // ones.
    auto flares = [] {
        std::vector<std::pair<int, int>> out;  // size, alpha of each active flare
        for (const flareslot_t& f : flare_slots)
            if (f.active) out.emplace_back(f.size, f.alpha);
        return out;
    };
    const struct {
        EngineClass engine_class;
        std::vector<std::pair<int, int>> want;
    } cases[] = {{EngineClass::SmallWhiteFlare, {{200, 20}}},
                 {EngineClass::LargeWhiteFlare, {{2000, 100}}},
                 {EngineClass::StretchedTrail, {}}};
    for (const auto& c : cases) {
        // Flares stay active until cleared, and those of the case before would be counted again.
        Flare_ClearAll();
        clentity_t e;
        CL_EntityEffects(0, 0, c.engine_class, 0, &e, 1);
        EXPECT_EQ(flares(), c.want) << static_cast<int>(c.engine_class);
    }
    // The light bits add their coronas: muzzle flash 200, bright light 150, dim light 0..31.
    const struct {
        int effects;
        int size;  // -1: any size of the flicker
    } lights[] = {{EF_MUZZLEFLASH, 200}, {EF_BRIGHTLIGHT, 150}, {EF_DIMLIGHT, -1}};
    for (const auto& c : lights) {
        Flare_ClearAll();
        clentity_t e;
        e.effects = c.effects;
        CL_EntityEffects(c.effects, 0, EngineClass::None, 0, &e, 1);
        const auto made = flares();
        ASSERT_EQ(made.size(), 1u) << c.effects;
        EXPECT_EQ(made[0].second, 20) << c.effects;
        // The dim light's corona flickers, so only its range can be checked; the other two sizes
        // are fixed.
        if (c.size >= 0)
            EXPECT_EQ(made[0].first, c.size) << c.effects;
        else
            EXPECT_TRUE(made[0].first >= 0 && made[0].first <= 31) << made[0].first;
    }

    // mod_predator marks every entity of the newest frame, and only those.
    Flare_ClearAll();
    Moving(1, {0, 0, 0}, {8, 0, 0});
    Moving(2, {0, 0, 0}, {0, 8, 0});
    // Set back to one second before the newest frame after Moving has marked it as current, so
    // this entity is dropped and gets no corona.
    Moving(3, {0, 0, 0}, {0, 0, 8}).msgtime = cl.mtime[0] - 1;
    CL_UpdateEntities();
    // The setting is off by default, so the first update proves that the coronas come from it and
    // not from the entities.
    EXPECT_TRUE(flares().empty());
    Cvar_Set("mod_predator", "1");
    CL_UpdateEntities();
    EXPECT_EQ(flares().size(), 2u);
}

TEST_F(EntsTest, GlowingEntitiesCarryALight) {
    // Equal frame times leave nothing to interpolate, so the entity stands at its newest place.
    cl.mtime[0] = cl.mtime[1] = cl.time = 2;
    clentity_t& e = Moving(3, {5, 5, 5}, {5, 5, 5});
    e.glow_size = 120;
    e.glow_colour = {0.5f, 0.25f, 1};
    CL_UpdateEntities();
    const dynlight_t* light = LightOf(3);
    // The light is found under the entity's number in cl_entities.
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->radius, 120);
    EXPECT_EQ(light->origin, Vec3(5, 5, 5));
    EXPECT_FLOAT_EQ(light->colour[1], 0.25f);
    // Like a tracer's light it ends 0.01 s after the current time, here 2.
    EXPECT_FLOAT_EQ(light->die, 2.01f);
}

TEST_F(EntsTest, OnlyBrushSubmodelsJoinTheTraceList) {
    cl.mtime[0] = cl.mtime[1] = cl.time = 1;
    // Both conditions are needed: a name starting with '*' and the Brush type. The world fails the
    // first and the mesh the second, so only the door counts.
    modelslot_t door{}, world{}, mesh{};
    std::snprintf(door.name, sizeof door.name, "*1");
    door.type = ModelType::Brush;
    std::snprintf(world.name, sizeof world.name, "maps/a.bsp");
    world.type = ModelType::Brush;
    std::snprintf(mesh.name, sizeof mesh.name, "*2");
    mesh.type = ModelType::Alias;
    Moving(1, {}, {}).model = &door;
    Moving(2, {}, {}).model = &world;
    Moving(3, {}, {}).model = &mesh;
    CL_UpdateEntities();
    EXPECT_EQ(Trace_BrushEntityCount(), 1);
    cl_entities[1].msgtime = 0;  // the door left the server frame
    // The list is built anew by each update; a door that has left must not remain in it as an
    // obstacle for traces.
    CL_UpdateEntities();
    EXPECT_EQ(Trace_BrushEntityCount(), 0);
}

}  // namespace
