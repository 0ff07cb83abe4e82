// The textured particles: pool sizing, every impact emitter in air and in water, the lists
// after the particles die, contact with the world, the built-in alpha maps and one drawn quad.
#include "assets/model.h"
#include "assets/palette.h"
#include "client/cl_main.h"
#include "client/client.h"
#include "core/cvar.h"
#include "render/particles/fx_impacts.h"
#include "render/particles/fx_pool.h"
#include "render/r_setup.h"
#include "render/r_textures.h"
#include "render/render.h"
#include "server/sv_main.h"
#include "support/core_env.h"
#include "support/gl_env.h"
#include "ui/draw.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Space split at z = 0: open air above, `below` (water or solid) underneath.
struct SplitWorld {
    // The pointers set in the constructor lead from one member to another, so a copy of this
    // struct would still point into the original. It is therefore passed by reference and must
    // outlive every step that reads cl.worldmodel.
    modelslot_t model{};
    mplane_t plane{};
    mnode_t node{};
    mleaf_t leafs[3]{};
    mclipnode_t clip{};

    explicit SplitWorld(int below) {
        plane.normal = {0, 0, 1};
        // Type 2 marks a plane square to the z axis, which point tests can decide from the z
        // coordinate alone. The distance stays zero from the member initialiser, and that puts the
        // split at z = 0.
        plane.type = 2;
        node.plane = &plane;
        leafs[0].contents = CONTENTS_SOLID;
        leafs[1].contents = CONTENTS_EMPTY;
        leafs[2].contents = below;
        // Children are node pointers, but a leaf may stand in for a node: both begin with their
        // contents, and a negative value there tells a leaf apart. Child 0 is the side the normal
        // points to, so a point at z = 32 ends in the air leaf and one at z = -32 in `below`.
        node.children[0] = reinterpret_cast<mnode_t*>(&leafs[1]);
        node.children[1] = reinterpret_cast<mnode_t*>(&leafs[2]);
        model.type = ModelType::Brush;
        model.nodes = &node;
        model.numnodes = 1;
        model.leafs = leafs;
        // Leaf 0 is the shared solid leaf and is not counted, so three array entries give a count
        // of two.
        model.numleafs = 2;
        // The same split again as a clip hull of one node, the form that traces walk. Its children
        // hold negative contents values where a deeper hull would hold node numbers. It has to
        // agree with the leaf tree, or point tests and traces would see different worlds.
        clip.planenum = 0;
        clip.children[0] = CONTENTS_EMPTY;
        clip.children[1] = static_cast<std::int16_t>(below);
        model.hulls[0].clipnodes = &clip;
        model.hulls[0].planes = &plane;
        model.hulls[0].firstclipnode = 0;
        model.hulls[0].lastclipnode = 0;
    }
};

// Brings up the core, the client and the particle pool for one test. The arguments must be in
// place before R_FxInit, since the pool takes its size from them. The world is kept by pointer
// only. Variables are registered only when their name is not found, so that the helper can be
// called by one test after another.
void StartParticles(const std::vector<std::string>& args, SplitWorld& world) {
    TestCore_Start(args);
    for (cvar_rec* v : {&host_delayer, &sv_gravity, &mod_extendedparticle, &gl_particle_limiter,
                        &r_cloudimage, &r_autowindx, &r_autowindy, &r_autowindz, &r_autofogfog})
        if (!Cvar_Lookup(v->name)) Cvar_RegisterVariable(v);
    // Palette entry i becomes the opaque grey i, i, i, so a test can read a palette index straight
    // from a particle's colour: index 40 gives a red value of 40.
    for (int i = 0; i < kPaletteSize; ++i)
        for (int c = 0; c < 4; ++c) vid_rgbapalette[i][c] = static_cast<std::uint8_t>(c == 3 ? 255 : i);
    mod_numknown = 0;
    Mod_Setup();
    // The reset also clears the world model, so the time and the model are set after it.
    cl = client_state_t{};
    cl.time = cl.oldtime = 1;
    cl.worldmodel = &world.model;
    R_FxInit();
}

// Advances the client by one frame. The old time is moved up first, so the frame lasts exactly dt;
// setting the new time first would make it last nothing.
void Step(double dt) {
    cl.oldtime = cl.time;
    cl.time += dt;
    R_FxRun();
}

// Walks the free list, checking its back links; -1 when they are broken.
int FreeCount() {
    int count = 0;
    const fxparticle_t* prev = nullptr;
    for (const fxparticle_t* p = fx_pool.free; p; p = p->next, ++count) {
        if (p->prev != prev) return -1;
        prev = p;
    }
    return count;
}

// The same walk over the active list, with -1 for a broken back link. A broken list thus also
// spoils the sum of both counts that the tests compare with the pool size.
int ActiveCount() {
    int count = 0;
    const fxparticle_t* prev = nullptr;
    for (const fxparticle_t* p = fx_pool.active; p; p = p->next, ++count) {
        if (p->prev != prev) return -1;
        prev = p;
    }
    return count;
}

// A size counts only when the whole argument is a positive number that fits: "12x" gives the
// default and not 12, and 99999999999 is past the range of a 32-bit int. A switch with nothing
// after it also gives the default.
TEST(FxPool, ParticlesSwitchSizesThePoolAndKeepsTheDefaultForBadNumbers) {
    SplitWorld world(CONTENTS_WATER);
    StartParticles({}, world);
    EXPECT_EQ(fx_pool.size, kFxDefaultPoolSize);
    EXPECT_EQ(FreeCount(), kFxDefaultPoolSize);
    EXPECT_EQ(fx_pool.active, nullptr);
    const struct {
        std::vector<std::string> args;
        int size;
    } cases[] = {
        {{"-particles", "1"}, 1},
        {{"-particles", "4096"}, 4096},
        {{"-particles"}, kFxDefaultPoolSize},
        {{"-particles", "lots"}, kFxDefaultPoolSize},
        {{"-particles", "12x"}, kFxDefaultPoolSize},
        {{"-particles", ""}, kFxDefaultPoolSize},
        {{"-particles", "0"}, kFxDefaultPoolSize},
        {{"-particles", "-5"}, kFxDefaultPoolSize},
        {{"-particles", "99999999999"}, kFxDefaultPoolSize},
    };
    for (const auto& c : cases) {
        // Only the arguments are replaced and the size is worked out again. R_FxInit is not
        // called, so these cases do not depend on a pool of 4096 records being built.
        TestCore_SetArgs(c.args);
        EXPECT_EQ(R_FxPoolSizeFromArgs(), c.size) << c.args.back();
    }
}

// The first flare uses up the only record, so the second finds the free list empty and has to
// leave the active list as it is. Clearing must bring that record back to the free list.
TEST(FxPool, OneParticlePoolDropsTheSecondEmissionSilently) {
    SplitWorld world(CONTENTS_WATER);
    StartParticles({"-particles", "1"}, world);
    R_FxImpactFlare({0, 0, 32});
    R_FxImpactFlare({0, 0, 32});
    EXPECT_EQ(ActiveCount(), 1);
    EXPECT_EQ(fx_pool.free, nullptr);
    R_FxClear();
    EXPECT_EQ(FreeCount(), 1);
}

struct emitter_case {
    const char* name;
    std::function<void(const Vec3&)> run;
    bool in_air, in_water;  // whether it makes particles there
};

// Each entry binds all arguments but the origin, so one loop can run them all. Several probe the
// edges of an emitter: the palette counts 128 and 255, the top palette index, a count of zero, a
// negative count, a trail without length and a huge negative jitter. A new emitter needs its two
// flags set to what it makes above and below z = 0.
const emitter_case kEmitters[] = {
    {"palette 128", [](const Vec3& o) { R_FxPaletteEffect(o, {}, 73, 128); }, true, true},
    {"palette blood",
     [](const Vec3& o) {
         R_FxPaletteEffect(o, {1, 0, 0}, 73, 20);
     },
     true, true},
    {"palette alien", [](const Vec3& o) { R_FxPaletteEffect(o, {}, 20, 30); }, true, true},
    {"palette flames", [](const Vec3& o) { R_FxPaletteEffect(o, {}, 226, 20); }, true, true},
    {"palette projectile", [](const Vec3& o) { R_FxPaletteEffect(o, {}, 225, 20); }, true, true},
    {"palette 255", [](const Vec3& o) { R_FxPaletteEffect(o, {}, 73, 255); }, true, true},
    {"palette top index", [](const Vec3& o) { R_FxPaletteEffect(o, {}, 255, 40); }, true, true},
    {"blood drops", [](const Vec3& o) { R_FxBloodDrops(o, 5); }, true, false},
    {"blood spatter",
     [](const Vec3& o) {
         R_FxBloodSpatter(o, {0, 0, 10}, 50);
     },
     true, true},
    {"tar", R_FxTarExplosion, true, true},
    {"spark burst", R_FxSparkBurst232, true, true},
    {"smoke and sparks", R_FxSmokeAndSparks, true, true},
    {"implosion", R_FxImplosion, true, true},
    {"focus ring", R_FxFocusRing, true, true},
    {"focus flare", R_FxFocusFlare, true, true},
    {"focus flicker", R_FxFocusFlicker, true, true},
    {"impact flare", R_FxImpactFlare, true, true},
    {"focus burst", R_FxFocusBurst, true, true},
    {"glow to point", R_FxGlowToPoint, true, true},
    {"small explosion", R_FxSmallExplosion, true, true},
    {"explosion smoke", R_FxExplosionSmoke, true, true},
    {"impact smoke", R_FxImpactSmoke, true, false},
    {"gunshot dust", R_FxGunshotDust, true, false},
    {"explosion small 3", R_FxExplosionSmall3, true, true},
    {"colour explosion", [](const Vec3& o) { R_FxColorExplosion(o, 200, 8); }, true, true},
    {"colour explosion count 0", [](const Vec3& o) { R_FxColorExplosion(o, 250, 0); }, true, true},
    {"two-tone burst", R_FxTwoToneBurst, true, true},
    {"spark shower",
     [](const Vec3& o) {
         R_FxSparkShower(o, {0, 0, 50});
     },
     true, true},
    {"spike impact",
     [](const Vec3& o) {
         R_FxSpikeImpact(o, {0, 0, 0});
     },
     true, true},
    {"beam impact",
     [](const Vec3& o) {
         R_FxBeamImpact(o, {1, 0, 0});
     },
     true, true},
    {"lava burst", R_FxLavaBurst, true, true},
    {"teleport", R_FxTeleportFlash, true, true},
    {"custom",
     [](const Vec3& o) {
         R_FxCustom(o, {300, 20, 5}, {0, 0, 40}, 20, 0, 0, 2, 3, 18);
     },
     true, true},
    {"custom negative count", [](const Vec3& o) { R_FxCustom(o, {}, {}, -7, 0, 0, 2, 3, 18); }, false, false},
    {"rail trail",
     [](const Vec3& o) {
         // The end is offset along x only, so the whole trail stays at the height of its origin
         // and within one medium.
         R_FxRailTrail(o, o + Vec3{64, 0, 0}, {});
     },
     true, true},
    {"trail",
     [](const Vec3& o) {
         R_FxTrail(o, o + Vec3{16, 0, 0}, {});
     },
     true, true},
    {"trail of no length", [](const Vec3& o) { R_FxTrail(o, o, {}); }, false, false},
    {"blast",
     [](const Vec3& o) {
         R_FxParticleBlast(o, {0, 0, 1}, 30, {255, 0, 0}, 4);
     },
     true, true},
    {"blast odd jitter", [](const Vec3& o) { R_FxParticleBlast(o, {}, 5, {}, -2000000000); }, true, true},
    {"explosion flames", R_FxExplosionFlames, true, true},
    {"twinkle", R_FxTwinkle, true, true},
    {"alien explosion", R_FxAlienExplosion, true, true},
    {"flame burst", [](const Vec3& o) { R_FxFlameBurst(o, 3); }, true, true},
};

// Each emitter goes through the same cycle at both heights: emit, check that no record is lost
// between the two lists, step until all have died, then emit again into an exhausted pool. The
// cases share one pool and one running clock, so each must hand the pool back whole to the next.
TEST(FxImpacts, EveryEmitterInAirAndWaterFillsThePoolAndAllParticlesReturn) {
    SplitWorld world(CONTENTS_WATER);
    StartParticles({"-particles", "4096"}, world);
    for (const emitter_case& e : kEmitters)
        for (const float z : {32.0f, -32.0f}) {
            SCOPED_TRACE(std::string(e.name) + (z > 0 ? " in air" : " in water"));
            const Vec3 origin{0, 0, z};
            e.run(origin);
            const bool makes = z > 0 ? e.in_air : e.in_water;
            EXPECT_EQ(ActiveCount() > 0, makes);
            EXPECT_EQ(ActiveCount() + FreeCount(), fx_pool.size);

            // The limit is 4000 steps of 0.05, or 200 seconds of client time. A particle that
            // never dies then fails the check below and does not hang the test.
            for (int i = 0; i < 4000 && fx_pool.active; ++i) Step(0.05);
            EXPECT_EQ(fx_pool.active, nullptr);
            EXPECT_EQ(FreeCount(), fx_pool.size);

            // With the pool used up the emitter makes nothing and breaks nothing.
            while (R_FxTakeParticle()) {}
            e.run(origin);
            // R_FxTakeParticle moves a record to the active list as it hands it out, so after the
            // loop above that list holds the whole pool.
            EXPECT_EQ(ActiveCount(), fx_pool.size);
            EXPECT_EQ(fx_pool.free, nullptr);
            R_FxClear();
        }
}

TEST(FxImpacts, PaletteEffectFollowsTheColourAndTheExtendedSwitch) {
    SplitWorld world(CONTENTS_WATER);
    StartParticles({}, world);
    const Vec3 air{0, 0, 32};
    // Blood with the switch on: bleeding particles plus five drifting drops.
    R_FxPaletteEffect(air, {}, 73, 10);
    int bleeding = 0, drops = 0;
    for (const fxparticle_t* p = fx_pool.active; p; p = p->next) {
        bleeding += p->type == FX_TYPE_BLEEDING && p->bounce == 1;
        drops += p->type == FX_TYPE_DRIFT;
    }
    EXPECT_EQ(bleeding, 10);
    EXPECT_EQ(drops, 5);
    R_FxClear();

    Cvar_Set("mod_extendedparticle", "0");
    // The same call as before, now with the switch off: just the ten particles asked for, plain
    // blood with no type, and no extra drops.
    R_FxPaletteEffect(air, {}, 73, 10);
    EXPECT_EQ(ActiveCount(), 10);
    for (const fxparticle_t* p = fx_pool.active; p; p = p->next) {
        EXPECT_EQ(p->texture, fx_textures.blood);
        EXPECT_EQ(p->type, FX_TYPE_NONE);
        EXPECT_EQ(p->flags, 16);
    }
    R_FxClear();

    // Count 128 never looks at the colour: the yellow burst, bubbles under water.
    R_FxPaletteEffect({0, 0, -200}, {}, 73, 128);
    EXPECT_EQ(ActiveCount(), 128);
    for (const fxparticle_t* p = fx_pool.active; p; p = p->next) EXPECT_EQ(p->texture, fx_textures.bubble);
}

TEST(FxImpacts, SpikeUnderWaterMakesBubblesOfRandomSizeAndNoPuff) {
    SplitWorld world(CONTENTS_WATER);
    StartParticles({}, world);
    R_FxSpikeImpact({0, 0, -32}, {0, 0, 1});
    EXPECT_EQ(ActiveCount(), 123);
    // Both start outside the allowed range of 1 to 6, so the first bubble replaces them; with no
    // bubbles at all the checks below would fail. The last check rules out one fixed size.
    float smallest = 10, largest = 0;
    for (const fxparticle_t* p = fx_pool.active; p; p = p->next) {
        EXPECT_EQ(p->texture, fx_textures.bubble);
        smallest = std::min(smallest, p->size);
        largest = std::max(largest, p->size);
    }
    EXPECT_GE(smallest, 1);
    EXPECT_LE(largest, 6);
    EXPECT_GT(largest - smallest, 1);
}

TEST(FxImpacts, ColourExplosionWithOneColourPaintsEverySparkAlike) {
    SplitWorld world(CONTENTS_WATER);
    StartParticles({}, world);
    // A range of one colour leaves only index 40 to choose, and the grey palette turns that into a
    // red value of 40.
    R_FxColorExplosion({0, 0, 100}, 40, 1);
    EXPECT_EQ(ActiveCount(), 384);
    for (const fxparticle_t* p = fx_pool.active; p; p = p->next) EXPECT_EQ(p->color[0], 40);
}

TEST(FxPool, ContactWithTheWorld) {
    const struct {
        const char* name;
        int flags;
        float bounce;
        float z, vz;  // start height and vertical speed; the floor is at z = 0
        bool alive;
        // Compared on the particle itself only when it survives. The cloud case expects its bit
        // exchanged for another one, not a second bit added.
        int flags_after;
    } cases[] = {
        {"bounce 1.5 reflects at half speed", 1, 1.5f, 1, -100, true, 1},
        {"flags 0 stays inside the floor", 0, 0, -8, 0, true, 0},
        {"cloud turns into a fade", 0x100000, 0, -8, 0, true, 0x20000},
        {"rain drop is retired on the ground", 64, 0, 1, -100, false, 0},
        {"falling spark is retired in the floor", 4, 0, 1, -100, false, 0},
    };
    SplitWorld world(CONTENTS_SOLID);
    StartParticles({"-particles", "8"}, world);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Survivors and splashes of the case before would otherwise stay in the small pool and on
        // the active list.
        R_FxClear();
        fxparticle_t* p = R_FxTakeParticle();
        p->flags = c.flags;
        p->bounce = c.bounce;
        p->size = 1;
        p->alpha = 255;
        // The clock starts at 1 and moves 0.05 a case, so age cannot retire the particle; only
        // contact can.
        p->die = 100;
        p->origin = {0, 0, c.z};
        p->velocity = {0, 0, c.vz};
        // At a speed of -100 one step covers 5 units, so a particle starting at height 1 would
        // reach -4, through the floor. Those starting at -8 do not move and are in the solid from
        // the outset.
        Step(0.05);
        // A landing rain drop leaves a splash of other particles behind.
        bool found = false;
        // A retired record is free to be taken again, for a splash for instance, so the address
        // alone does not prove that the particle survived; its flags must match too.
        for (const fxparticle_t* q = fx_pool.active; q; q = q->next)
            found |= q == p && q->flags == c.flags_after;
        ASSERT_EQ(found, c.alive);
        if (!c.alive) continue;
        EXPECT_EQ(p->flags, c.flags_after);
        if (c.bounce) {
            // A bounce of 1.5 takes away one and a half times the speed into the floor: -100 + 150
            // = 50 upwards. A bounce of 1 would leave it sliding with no vertical speed.
            EXPECT_NEAR(p->velocity.z, 50, 0.01);
            EXPECT_GE(p->origin.z, 0);
        }
    }
}

TEST(FxPool, FlagsZeroParticleLivesToItsDieTimeThenFades) {
    SplitWorld world(CONTENTS_SOLID);
    StartParticles({"-particles", "8"}, world);
    fxparticle_t* p = R_FxTakeParticle();
    p->size = 2;
    p->alpha = 200;
    p->origin = {0, 0, -16};  // inside the floor
    p->die = static_cast<float>(cl.time + 1);
    // The die time is 2. Eighteen steps bring the clock to 1.9, still before it; twenty more bring
    // it to 2.9, which leaves 0.9 seconds for the fade to finish. Being inside the floor must not
    // end the particle sooner.
    for (int i = 0; i < 18; ++i) Step(0.05);
    EXPECT_EQ(ActiveCount(), 1);
    for (int i = 0; i < 20; ++i) Step(0.05);
    EXPECT_EQ(ActiveCount(), 0);
}

TEST(FxPool, DelayerSlowsMotionButNotTheWind) {
    SplitWorld world(CONTENTS_WATER);
    StartParticles({"-particles", "8"}, world);
    Cvar_Set("host_delayer", "0.5");
    Cvar_Set("r_autowindx", "3");
    fxparticle_t* p = R_FxTakeParticle();
    p->flags = 0x4000000;  // no rule acts on it
    p->size = p->alpha = 10;
    p->die = 100;
    p->origin = {0, 0, 100};
    p->velocity = {0, 10, 0};
    Step(0.1);
    // The delayer scales the motion: 10 * 0.1 * 0.5 = 0.5. The wind is added whole on each step,
    // scaled neither by the delayer nor by the frame time, so x moves the full 3 units.
    EXPECT_NEAR(p->origin.y, 0.5f, 1e-4);
    EXPECT_NEAR(p->origin.x, 3, 1e-4);
}

TEST(FxPool, AlphaMapsHaveTheirShapes) {
    const int peaks[kFxAlphaMaps] = {255, 203, 203, 203, 203, 165, 246, 254,
                                     130, 255, 223, 255, 239, 255, 255};
    // The maps hold one byte a pixel, row after row. Coordinates are not checked, so both must
    // stay below kFxAlphaMapSide.
    auto at = [](int map, int x, int y) { return R_FxAlphaMap(map)[y * kFxAlphaMapSide + x]; };
    for (int m = 0; m < kFxAlphaMaps; ++m) {
        int peak = 0;
        for (int i = 0; i < kFxAlphaMapBytes; ++i) peak = std::max<int>(peak, R_FxAlphaMap(m)[i]);
        EXPECT_EQ(peak, peaks[m]) << "map " << m;
    }
    // The dot: full in the middle, about half at 5 pixels, nothing at 13.
    EXPECT_EQ(at(0, 16, 16), 255);
    // The tolerance accepts 98 to 158. One sample is taken along x and one along y, so a dot
    // stretched in one direction fails.
    EXPECT_NEAR(at(0, 16 + 5, 16), 128, 30);
    EXPECT_NEAR(at(0, 16, 16 - 5), 128, 30);
    EXPECT_EQ(at(0, 16 + 13, 16), 0);
    EXPECT_EQ(std::memcmp(R_FxAlphaMap(0), R_FxAlphaMap(9), kFxAlphaMapBytes), 0);
    // The four smoke puffs differ.
    for (int a = 1; a <= 4; ++a)
        for (int b = a + 1; b <= 4; ++b)
            EXPECT_NE(std::memcmp(R_FxAlphaMap(a), R_FxAlphaMap(b), kFxAlphaMapBytes), 0);
    // The streak: four lit columns on every row.
    for (int y = 0; y < kFxAlphaMapSide; ++y) {
        // Lit columns are counted without regard to their place, so this fixes the width of the
        // streak but not its position.
        int lit = 0;
        for (int x = 0; x < kFxAlphaMapSide; ++x) lit += at(8, x, y) != 0;
        EXPECT_EQ(lit, 4) << "row " << y;
    }
    // The ring touches the borders and is empty inside.
    EXPECT_GT(at(13, 0, 15), 0);
    EXPECT_GT(at(13, 15, 31), 0);
    EXPECT_EQ(at(13, 15, 15), 0);
    // The focus blob sits above the middle.
    EXPECT_GT(at(14, 15, 8), at(14, 15, 24));
}

TEST(FxPoolGL, DrawsAColouredQuadOnlyInItsHalf) {
    TESTGL_START_OR_SKIP(32, 32);
    SplitWorld world(CONTENTS_WATER);
    StartParticles({"-particles", "8"}, world);
    R_InstallTextureHooks();
    R_FxLoadTextures();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The window is 32 pixels wide and so is this volume, so one unit covers one pixel and the
    // world origin falls on pixel 16, 16.
    glOrtho(-16, 16, -16, 16, -100, 100);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    // With depth test and culling off, neither old depth values nor the winding of the quad can
    // hide it.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    // The view axes are set by hand to match the identity modelview, where GL looks along -z with
    // x to the right and y up. The quad is spanned by them, so other axes could turn it edge on.
    r_frame.right = {1, 0, 0};
    r_frame.up = {0, 1, 0};
    r_frame.forward = {0, 0, -1};
    r_refdef.vieworg = {0, 0, 50};
    Cvar_Set("gl_particle_limiter", "0");

    fxparticle_t* p = R_FxTakeParticle();
    p->texture = fx_textures.particle;
    p->size = 16;
    p->alpha = 256 + 255;  // drawn with the low byte of its alpha
    // The contents decide which half draws the particle: in open air it belongs to R_FxDraw(0) and
    // is skipped by R_FxDraw(1).
    p->contents = CONTENTS_EMPTY;
    p->additive = 1;
    // Only red is set. The check on green below relies on the record coming from R_FxTakeParticle
    // with its other colours at zero.
    p->color[0] = 255;

    std::uint8_t rgba[4];
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // Both halves draw into the same cleared frame, so this one must run first: the pixel has to
    // be still black here for the red read later to be the work of the second call.
    R_FxDraw(1);  // the under-liquid half leaves it out
    TestGL_ReadPixel(16, 16, rgba);
    EXPECT_EQ(rgba[0], 0);
    R_FxDraw(0);
    TestGL_ReadPixel(16, 16, rgba);
    EXPECT_GT(rgba[0], 200);
    EXPECT_LT(rgba[1], 20);
    // This pixel lies 15 units from the centre on both axes, about 21 along the diagonal, so it
    // shows that the corners of the quad stay dark.
    TestGL_ReadPixel(1, 1, rgba);  // outside the dot
    EXPECT_LT(rgba[0], 20);
}

}  // namespace
