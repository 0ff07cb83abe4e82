// Effects that models carry: they hold while the keys are elsewhere, the ceiling lamps add their
// coronas by r_autofluor and the ceiling above them, footsteps sound on their variant's step
// frames, and grass fades with distance.
#include "render/r_modelfx.h"

#include "assets/model.h"
#include "assets/terrain.h"
#include "client/cl_main.h"
#include "client/cl_tent.h"
#include "client/client.h"
#include "core/console.h"
#include "core/cvar.h"
#include "render/particles/fx_pool.h"
#include "render/particles/sparks.h"
#include "render/r_flares.h"
#include "render/r_setup.h"
#include "render/render.h"
#include "server/server.h"
#include "server/sv_main.h"
#include "support/console_capture.h"
#include "support/core_env.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A world of one plane at height `z`: solid above it (a ceiling) or below it (a floor).
struct PlaneWorld {
    // The hull and the server refer to these members by address, so the object must stay where it
    // is for as long as the world is in use.
    modelslot_t model{};
    mplane_t plane{};
    mclipnode_t node{};
    PlaneWorld(float z, bool solid_above) {
        plane.normal = Vec3{0, 0, 1};
        plane.dist = z;
        plane.type = PLANE_Z;
        node.planenum = 0;
        // The normal points up, so child 0 is the space above the plane and child 1 the space
        // below. Contents values are negative, which makes each child a leaf instead of another
        // node.
        node.children[0] = static_cast<std::int16_t>(solid_above ? CONTENTS_SOLID : CONTENTS_EMPTY);
        node.children[1] = static_cast<std::int16_t>(solid_above ? CONTENTS_EMPTY : CONTENTS_SOLID);
        model.hulls[0].clipnodes = &node;
        model.hulls[0].planes = &plane;
        // First and last node are both 0: the whole hull is a single split.
        model.hulls[0].firstclipnode = 0;
        model.hulls[0].lastclipnode = 0;
        sv.worldmodel = &model;
        env_hooks.server_world = [] { return sv.worldmodel; };
    }
    // Takes the world away again before its members go, so that later tests do not trace against a
    // dead object.
    ~PlaneWorld() {
        sv.worldmodel = nullptr;
        env_hooks.server_world = nullptr;
    }
};

struct played_t {
    int entity, channel;
    sfx_t* sound;
};
// Kept at file level because the sound hook captures nothing and needs somewhere to write.
std::vector<played_t> played;

int ActiveFlares() {
    int n = 0;
    for (const flareslot_t& f : flare_slots) n += f.active;
    return n;
}

// Finds the light that an entity owns by its number. A light of radius 0 counts as none, and the
// result is null when nothing matches.
const dynlight_t* LightOf(int key) {
    for (const dynlight_t& l : cl_dlights)
        if (l.key == key && l.radius > 0) return &l;
    return nullptr;
}

class ModelAttachedEffects : public testing::Test {
protected:
    modelslot_t model{};
    // The slot in the entity array matters: its index is the key under which the entity's light is
    // found, so tests ask for LightOf(5).
    clentity_t& entity = cl_entities[5];

    void SetUp() override {
        Printed([] {
            TestCore_Start();
            CL_ClientStartup();
            // Registers only those variables that the startup above has not registered already.
            for (cvar_rec* v : {&extra_fx, &r_autofluor, &r_autofoot, &mod_tenebrae})
                if (!Cvar_Lookup(v->name)) Cvar_RegisterVariable(v);
        });
        key_dest = KeyDest::Game;
        // A clock that is not zero lets the tests check times set relative to now, such as a light
        // ending at 10 + 33.
        cl.time = 10;
        // The entity array is global, so whatever an earlier test left in this slot is wiped.
        entity = clentity_t{};
        entity.model = &model;
        Flare_ClearAll();
        played.clear();
        cl_hooks.start_sound = [](int e, int channel, sfx_t* sound, const Vec3&, float, float) {
            played.push_back({e, channel, sound});
        };
    }
    void TearDown() override { cl_hooks = client_hooks_t{}; }
};

TEST_F(ModelAttachedEffects, NothingRunsWhileTheKeysAreElsewhereOrPaused) {
    model.effect = ModelEffect::Light;
    for (KeyDest dest : {KeyDest::Console, KeyDest::Menu}) {
        key_dest = dest;
        R_ModelEffects(&entity);
    }
    key_dest = KeyDest::Game;
    cl.paused = 1;
    R_ModelEffects(&entity);
    EXPECT_EQ(LightOf(5), nullptr);
    cl.paused = 0;
    R_ModelEffects(&entity);
    const dynlight_t* light = LightOf(5);
    ASSERT_NE(light, nullptr);
    EXPECT_FLOAT_EQ(light->radius, 350);

    // The script word does the same as the kind.
    model.effect = ModelEffect::Scripted;
    model.script.use_LIGHT = 1;
    // A second entity is used because the light of the first is still there and would satisfy the
    // check by itself.
    cl_entities[6] = clentity_t{};
    cl_entities[6].model = &model;
    R_ModelEffects(&cl_entities[6]);
    EXPECT_NE(LightOf(6), nullptr);
}

TEST_F(ModelAttachedEffects, CeilingLampsShowCoronasByTheVariable) {
    model.effect = ModelEffect::CeilingLight;
    entity.origin = Vec3{0, 0, 0};
    {
        // No ceiling: the lamp's own coronas only.
        struct row {
            const char* fluor;
            int flares;
        } rows[] = {{"0", 0}, {"1", 1}, {"2", 2}};
        for (const row& r : rows) {
            // Coronas stay in their slots from one call to the next, so each row starts from none.
            Flare_ClearAll();
            Cvar_Set("r_autofluor", r.fluor);
            R_ModelEffects(&entity);
            EXPECT_EQ(ActiveFlares(), r.flares) << r.fluor;
        }
    }
    // Solid starts 20 units above the lamp. With the variable at 1 this adds one corona at the
    // ceiling to the one at the lamp.
    PlaneWorld ceiling(20, true);
    Flare_ClearAll();
    Cvar_Set("r_autofluor", "1");
    R_ModelEffects(&entity);
    ASSERT_EQ(ActiveFlares(), 2);
    int blue_at_ceiling = 0, white_at_lamp = 0;
    for (const flareslot_t& f : flare_slots) {
        if (!f.active) continue;
        // The comparison adds 1 or 0. The blue corona sits between 18 and 20, just under the
        // ceiling, while the pale one stays at the lamp's own height of 0.
        blue_at_ceiling += f.blue == 255 && f.red == 100 && f.origin.z > 18 && f.origin.z < 20;
        white_at_lamp += f.red == 200 && f.origin.z == 0;
    }
    EXPECT_EQ(blue_at_ceiling, 1);
    EXPECT_EQ(white_at_lamp, 1);
    EXPECT_EQ(LightOf(5), nullptr);

    // The lamp kind of its own adds every corona and its light whatever the variable says.
    Flare_ClearAll();
    Cvar_Set("r_autofluor", "0");
    model.effect = ModelEffect::CeilingLamp;
    R_ModelEffects(&entity);
    EXPECT_EQ(ActiveFlares(), 5);
    const dynlight_t* light = LightOf(5);
    ASSERT_NE(light, nullptr);
    EXPECT_FLOAT_EQ(light->die, 10 + 33);
}

TEST_F(ModelAttachedEffects, FootstepsSoundOnStepFramesOfTheVariant) {
    PlaneWorld floor(0, false);
    // Two distinct addresses stand in for sounds. They are only compared, so nothing may read
    // through them as sounds.
    sfx_t* foot = reinterpret_cast<sfx_t*>(&played);
    sfx_t* foot2 = reinterpret_cast<sfx_t*>(&model);
    cl_sfx_autofoot = foot;
    cl_sfx_autofot2 = foot2;
    model.effect = ModelEffect::Footsteps;
    entity.origin = Vec3{0, 0, 10};
    struct row {
        const char* autofoot;
        int variant, frame;
        sfx_t* sound;  // null: silent
    } rows[] = {
        {"2", 0, 4, foot}, {"2", 2, 29, foot2},   {"2", 6, 33, foot2},  {"2", 1, 75, nullptr},
        {"1", 0, 7, foot}, {"1", 2, 25, nullptr}, {"0", 0, 1, nullptr},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.autofoot << " " << r.variant << " " << r.frame);
        Cvar_Set("r_autofoot", r.autofoot);
        played.clear();
        model.variant = r.variant;
        entity.frame = r.frame;
        // Forgets the last step, since otherwise a row could be silent because of the one before
        // it.
        entity.last_step_frame = 0;
        R_ModelEffects(&entity);
        R_ModelEffects(&entity);  // the same frame steps once
        if (!r.sound) {
            EXPECT_TRUE(played.empty());
            continue;
        }
        ASSERT_EQ(played.size(), 1u);
        EXPECT_EQ(played[0].sound, r.sound);
        EXPECT_EQ(played[0].entity, -1);
        EXPECT_EQ(played[0].channel, 3);
    }
    // In the air nothing sounds.
    Cvar_Set("r_autofoot", "2");
    played.clear();
    model.variant = 0;
    entity.frame = 10;
    // At 10 units above the floor steps sounded; at 100 the floor is too far below.
    entity.origin = Vec3{0, 0, 100};
    R_ModelEffects(&entity);
    EXPECT_TRUE(played.empty());
}

TEST_F(ModelAttachedEffects, GrassFadesWithDistance) {
    model.effect = ModelEffect::Grass;
    // With the view at the origin, the entity's x is its distance.
    r_frame.origin = Vec3{};
    struct row {
        float distance, alpha;
        EngineClass engine_class;
    } rows[] = {
        {100, 1, EngineClass::None}, {1000, 0.5f, EngineClass::None}, {2000, 0.1f, EngineClass::FadedOut}};
    for (const row& r : rows) {
        entity.origin = Vec3{r.distance, 0, 0};
        // Starts from a class that none of the rows expects, so a row for None passes only if the
        // call writes the field.
        entity.engine_class = EngineClass::Snow2;
        R_ModelEffects(&entity);
        EXPECT_FLOAT_EQ(entity.alpha, r.alpha) << r.distance;
        EXPECT_EQ(entity.engine_class, r.engine_class) << r.distance;
    }
}

constexpr int kPoolSize = 4096;
// Static storage, because the pool keeps a pointer to these records after the test body has ended.
fxparticle_t pool_records[kPoolSize];

TEST_F(ModelAttachedEffects, EveryKindRunsItsEmitters) {
    // The pool needs its records and size before R_FxClear goes over them.
    fx_pool.records = pool_records;
    fx_pool.size = kPoolSize;
    R_FxClear();
    Printed([] { R_SparkInit(); });
    PlaneWorld floor(0, false);
    Cvar_Set("extra_fx", "3");
    Cvar_Set("r_autofluor", "4");
    entity.origin = Vec3{0, 0, 10};
    // Walks the effect kinds by number. The main point is that each one runs through; the counts
    // at the end only show that something was emitted.
    for (int kind = 0; kind <= 45; ++kind) {
        model.effect = static_cast<ModelEffect>(kind);
        if (model.effect == ModelEffect::LaserBeam) continue;  // it draws, and needs a GL context
        for (int call = 0; call < 4; ++call) R_ModelEffects(&entity);
    }
    EXPECT_GT(fx_pool.active_count, 0);
    EXPECT_GT(ActiveFlares(), 0);
}

}  // namespace
