// The automatic effects of liquid and sky surfaces, counted through the effect hooks; nothing
// here draws (effect-only liquids and sky surfaces under a sky box are never drawn).
#include "assets/model.h"
#include "assets/warp_split.h"
#include "client/client.h"
#include "core/console.h"
#include "render/r_liquid.h"
#include "render/r_sky.h"
#include "server/sv_main.h"
#include "support/console_capture.h"
#include "support/core_env.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The hooks capture nothing and add to one global record of this type. The field last holds the
// position of the latest raindrop or snowflake; the other hooks leave it alone.
struct Counts {
    int rain = 0, snow = 0, mote = 0, blobs = 0, sparks = 0, spurts = 0, bubbles = 0, meteors = 0, clouds = 0;
    Vec3 last;
};
Counts counts;

// One surface of `pieces` polygons of 30 corners each, all on the plane z = 0.
struct LiquidSurface {
    static constexpr int kCorners = 30;
    static constexpr int kPieces = 4;
    msurface_t surface{};
    mtexinfo_t info{};
    texture_t texture{};
    glpoly_t polys[kPieces]{};
    float verts[kPieces][kCorners][kPolyVertexSize]{};

    // The members point at each other inside the object, so it must not be copied or moved: a
    // copy's surface would still lead to the original's polygons. The zeroed members supply the
    // terminator after strncpy, the z of 0 and the cleared texture flags, which tests set by hand.
    explicit LiquidSurface(const char* name) {
        std::strncpy(texture.name, name, sizeof texture.name - 1);
        info.texture = &texture;
        surface.texinfo = &info;
        for (int p = 0; p < kPieces; ++p) {
            for (int i = 0; i < kCorners; ++i) {
                verts[p][i][0] = static_cast<float>(p * 64 + i);
                verts[p][i][1] = static_cast<float>(i * 3);
            }
            polys[p].numverts = kCorners;
            polys[p].verts = verts[p];
            polys[p].next = p + 1 < kPieces ? &polys[p + 1] : nullptr;
        }
        surface.polys = &polys[0];
    }
};

class SurfaceEffects : public testing::Test {
protected:
    void SetUp() override {
        TestCore_Start();
        for (cvar_rec* v : {&r_autolava, &r_autohell, &r_autotele, &r_autofogwater, &r_autobubbleglobal,
                            &r_autorain, &r_autosnow, &r_autometeor, &r_autozing, &r_autolightday,
                            &sv_skyvalue, &sv_skydim, &sv_skyspeedscale})
            Cvar_RegisterVariable(v);
        R_LiquidStartup();
        R_SkyStartup();
        // These two are switched off so that their effects do not mix into the counts; the bubble
        // test turns its own back on.
        Cvar_Set("r_autofogwater", "0");
        Cvar_Set("r_autobubbleglobal", "0");
        // A fixed seed makes the sequence from rand repeat, and with it the counts that are
        // checked against tolerances.
        std::srand(7);
        counts = Counts{};
        cl = client_state_t{};
        key_dest = KeyDest::Game;
        // Starting from empty hooks also drops the replacement that the bubble test installs.
        surface_fx_hooks = surface_fx_hooks_t{};
        surface_fx_hooks.raindrop = [](const Vec3& p) { ++counts.rain, counts.last = p; };
        surface_fx_hooks.snowflake = [](const Vec3& p) { ++counts.snow, counts.last = p; };
        surface_fx_hooks.light_mote = [](const Vec3&, int) { ++counts.mote; };
        surface_fx_hooks.colour_blobs = [](const Vec3&, const Vec3&, int, const Vec3&, int, int) {
            ++counts.blobs;
        };
        surface_fx_hooks.spark_burst = [](const Vec3&) { ++counts.sparks; };
        surface_fx_hooks.lava_spurt = [](const Vec3&, int) { ++counts.spurts; };
        surface_fx_hooks.bubble = [](const Vec3&) { ++counts.bubbles; };
        surface_fx_hooks.meteor = [](const Vec3&) { ++counts.meteors; };
        surface_fx_hooks.cloud_puff = [](const Vec3&) { ++counts.clouds; };
    }
    // Chances are taken per polygon corner, so one pass over a surface makes 4 * 30 = 120 tries.
    static constexpr int kVertices = LiquidSurface::kCorners * LiquidSurface::kPieces;
};

TEST_F(SurfaceEffects, EffectOnlyLiquidsMakeTheirFourthLettersEffect) {
    struct Case {
        const char* name;
        int Counts::*kind;
    } cases[] = {{"*lusnow", &Counts::snow},
                 {"*lurain", &Counts::rain},
                 {"*lulight", &Counts::mote},
                 {"*lupurple", &Counts::blobs}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        counts = Counts{};
        LiquidSurface liquid(c.name);
        for (int pass = 0; pass < 500; ++pass) R_DrawLiquidSurface(&liquid.surface);
        // 2 in 65.5 per vertex and pass.
        const double expected = 500.0 * kVertices * 65.5 / 32768;
        // 500 passes * 120 corners * 65.5 / 32768 is about 120 effects, so roughly 84 to 156 are
        // accepted.
        EXPECT_NEAR(counts.*c.kind, expected, expected * 0.3);
        // The sum equals the one kind only if the other three stayed at 0.
        EXPECT_EQ(counts.rain + counts.snow + counts.mote + counts.blobs, counts.*c.kind);
    }
    // A snowflake lands within 16 units of the polygon's corners.
    LiquidSurface liquid("*lusnow");
    // The last case above reset the counts and made only blobs, so snow is 0 here and the loop
    // stops after the first pass that snows. The limit ends it if none does.
    for (int pass = 0; counts.snow == 0 && pass < 1000; ++pass) R_DrawLiquidSurface(&liquid.surface);
    EXPECT_LE(counts.last.z, 16);
    EXPECT_GE(counts.last.z, -16);

    // Unknown letters make nothing; neither does a paused game or one with the console up.
    counts = Counts{};
    LiquidSurface unknown("*luq");
    for (int pass = 0; pass < 200; ++pass) R_DrawLiquidSurface(&unknown.surface);
    LiquidSurface snow("*lusnow");
    key_dest = KeyDest::Console;
    for (int pass = 0; pass < 200; ++pass) R_DrawLiquidSurface(&snow.surface);
    // The console is put away again so that the pause is tested by itself.
    key_dest = KeyDest::Game;
    cl.paused = 1;
    for (int pass = 0; pass < 200; ++pass) R_DrawLiquidSurface(&snow.surface);
    EXPECT_EQ(counts.snow + counts.rain + counts.mote + counts.blobs, 0);
}

TEST_F(SurfaceEffects, LavaSparkBurstsStopAtTheLevelsLimit) {
    Cvar_Set("r_autolava", "0");
    LiquidSurface lava("*lava1");
    // With no_draw set the surface is not drawn, so the test can run its effects without any GL
    // setup.
    lava.texture.no_draw = 1;
    for (int pass = 0; pass < 300; ++pass) R_DrawLiquidSurface(&lava.surface);
    EXPECT_EQ(counts.sparks, 0);  // r_autohell 0
    EXPECT_EQ(counts.spurts, 0);  // r_autolava 0 and no lava-effect flag

    Cvar_Set("r_autohell", "3");
    // Bursts come at random; the many passes give the limit of 3 ample chance to be reached, and
    // the checks then show that it is not exceeded.
    for (int pass = 0; pass < 3000; ++pass) R_DrawLiquidSurface(&lava.surface);
    EXPECT_EQ(counts.sparks, 3);
    EXPECT_EQ(r_lava_spark_bursts, 3);
    // Clearing the counter allows 3 more bursts under the same limit, which brings the total to 6.
    R_ResetLavaSparks();
    for (int pass = 0; pass < 3000; ++pass) R_DrawLiquidSurface(&lava.surface);
    EXPECT_EQ(counts.sparks, 6);

    // The texture's lava flag spurts even with r_autolava 0, an eighth of the time.
    lava.texture.lava_fx = 1;
    for (int pass = 0; pass < 200; ++pass) R_DrawLiquidSurface(&lava.surface);
    // 200 * 120 = 24000 tries, an eighth of which is 3000 spurts, give or take 450.
    EXPECT_NEAR(counts.spurts, 200.0 * kVertices / 8, 200.0 * kVertices / 8 * 0.15);
}

TEST_F(SurfaceEffects, BubblesSinkBelowTheSurface) {
    Cvar_Set("r_autobubbleglobal", "1");
    surface_fx_hooks.bubble = [](const Vec3& p) {
        // Counted before the checks, so the first bubble may lie as deep as -48, the second as
        // deep as -96, and so on.
        ++counts.bubbles;
        EXPECT_LE(p.z, 0);
        EXPECT_GE(p.z, -48.0f * counts.bubbles);  // each bubble lowers the shared point by up to 48
    };
    LiquidSurface water("*water");
    water.texture.no_draw = 1;
    for (int pass = 0; pass < 100; ++pass) R_DrawLiquidSurface(&water.surface);
    EXPECT_GT(counts.bubbles, 0);
}

// The sky's weather runs under a sky box although nothing is drawn.
class SkyWeather : public SurfaceEffects {
protected:
    void SetUp() override {
        SurfaceEffects::SetUp();
        // The name alone stands for a sky box here, without any image being loaded; an empty name
        // means there is none.
        std::strcpy(r_sky.name, "box");
    }
    int Passes(LiquidSurface& sky, int passes) {
        for (int pass = 0; pass < passes; ++pass) R_DrawSkyPolys(&sky.surface);
        // Returns the number of tries made, from which the callers work out the expected counts.
        return passes * kVertices;
    }
};

TEST_F(SkyWeather, RainSnowMeteorsAndCloudsByVariableOrTextureFlag) {
    LiquidSurface plain("sky1");
    Passes(plain, 100);
    EXPECT_EQ(counts.rain + counts.snow + counts.meteors + counts.clouds, 0);

    // A "skyrain" texture rains 9 % of the time with r_autorain 0; "skysnow" snows 1 %.
    LiquidSurface rain("skyrain");
    // The helper copies only the name, so the flag that goes with it is set by hand.
    rain.texture.sky_rain = 1;
    const double vertices = Passes(rain, 200);
    // 24000 tries at 9 % give 2160 drops, with 324 either way allowed.
    EXPECT_NEAR(counts.rain, vertices * 0.09, vertices * 0.09 * 0.15);
    struct Case {
        const char* variable;
        const char* value;
        int Counts::*kind;
        double share;
    } cases[] = {{"r_autosnow", "4", &Counts::snow, 0.05},
                 {"r_autolightday", "1", &Counts::clouds, 0.03},
                 {"r_autometeor", "29", &Counts::meteors, 30 / 30000.0}};
    // For snow and meteors the share follows the value plus one: 4 gives 5 in 100, and 29 gives 30
    // in 30000. Over 2000 * 120 = 240000 tries that makes 12000 flakes but only 240 meteors, so
    // fewer passes would make the 20 % tolerance too tight for meteors.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variable);
        counts = Counts{};
        Cvar_Set(c.variable, c.value);
        const double n = Passes(plain, 2000);
        EXPECT_NEAR(counts.*c.kind, n * c.share, n * c.share * 0.2);
        // Set back so that the next case runs with its own variable alone.
        Cvar_Set(c.variable, "0");
    }
}

TEST_F(SkyWeather, LoadskyReportsAndSetsTheSkyBox) {
    // Undoes the name set by the fixture, so the command starts without a sky box.
    r_sky.name[0] = 0;
    EXPECT_EQ(Printed([] { Cmd_RunLine("loadsky", CmdSource::Command); }), "Error: No skybox has been set\n");
    EXPECT_FALSE(R_SkyBoxLoaded());
    EXPECT_EQ(Printed([] { Cmd_RunLine("loadsky a b", CmdSource::Command); }), "Usage: loadsky skyname\n");
    // The output is captured only to keep it out of the way; the stored name is what the next
    // checks look at.
    Printed([] { Cmd_RunLine("loadsky dusk", CmdSource::Command); });
    EXPECT_TRUE(R_SkyBoxLoaded());
    EXPECT_EQ(Printed([] { Cmd_RunLine("loadsky", CmdSource::Command); }), "Current sky: dusk\n");
    // A long name is cut to the record's size.
    const std::string long_name(400, 'n');
    R_ChangeSkybox(long_name.c_str());
    // One byte of the record goes to the terminator, so kSkyNameSize - 1 characters survive.
    EXPECT_EQ(std::string(R_SkyBoxName()), long_name.substr(0, kSkyNameSize - 1));
}

}  // namespace
