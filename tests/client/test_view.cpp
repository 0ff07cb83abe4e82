// The view computation: bob, damage kick and colour, the blend of the colour shifts, pitch
// drift, stair smoothing and the second bob style.
#include "client/chase.h"
#include "client/client.h"
#include "client/input.h"
#include "client/view.h"
#include "core/host_clock.h"
#include "net/protocol.h"
#include "render/r_frame.h"
#include "render/render.h"
#include "support/core_env.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

class ViewTest : public testing::Test {
protected:
    void SetUp() override {
        TestCore_Start();
        View_Startup();
        Chase_Setup();
        Cvar_RegisterVariable(&cl_forwardspeed);
        cl = client_state_t{};
        cl_link = client_link_t{};
        View_NewLevel();
        cl.viewentity = 1;
        cl.viewheight = 22;
        cl.onground = 1;
        cl.stats[Stat::Health] = 100;
        cl_entities[1] = clentity_t{};
        host_frameseconds = 0.05;
    }
    // The eye's height above the player's origin less the standing view height.
    float EyeLag() const { return r_refdef.vieworg.z - (cl_entities[1].origin.z + 22 + 1.0f / 32); }
};

TEST_F(ViewTest, BobFollowsTheCycleAndStaysInItsLimits) {
    const struct {
        double time;
        float speed;
        float bob;
    } cases[] = {
        {0.0, 100, 0.6f},     // start of the cycle: only the steady part
        {0.15, 100, 2.0f},    // top of the rise
        {0.45, 100, -0.8f},   // bottom of the fall
        {0.15, 300, 4.0f},    // clamped high
        {0.45, 1000, -7.0f},  // clamped low
        {0.75, 100, 2.0f},    // the next cycle, after a truncated division
    };
    for (const auto& c : cases) {
        cl.time = c.time;
        cl.velocity = {c.speed * 0.6f, c.speed * 0.8f, 999};  // vertical speed does not bob
        EXPECT_NEAR(View_CalcBob(), c.bob, 1e-4f) << c.time << " " << c.speed;
    }
    Cvar_Set("cl_bob", "0");
    EXPECT_EQ(View_CalcBob(), 0);
}

TEST_F(ViewTest, DamageSetsColourPercentAndKick) {
    const struct {
        int armour, blood;
        int percent;
        int colour[3];
    } cases[] = {
        {0, 5, 30, {255, 0, 0}},        // at least 10 points
        {20, 10, 45, {200, 100, 100}},  // more armour than blood
        {5, 31, 54, {220, 50, 50}},
    };
    for (const auto& c : cases) {
        cl.cshifts[CSHIFT_DAMAGE] = {};
        View_ParseDamage(c.armour, c.blood, {0, -100, 0});
        const colourshift_t& shift = cl.cshifts[CSHIFT_DAMAGE];
        EXPECT_EQ(shift.percent, c.percent);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(shift.destcolor[i], c.colour[i]);
    }
    for (int i = 0; i < 10; ++i) View_ParseDamage(100, 100, {0, -100, 0});
    EXPECT_EQ(cl.cshifts[CSHIFT_DAMAGE].percent, 150);
    EXPECT_FLOAT_EQ(cl.faceanimtime, 0.2f);

    // A hit from the right (count 10) rolls the view by count x kick roll at the kick's start.
    View_ParseDamage(0, 5, {0, -100, 0});
    View_ComputeView();
    EXPECT_NEAR(r_refdef.viewangles[ROLL], 6, 1e-4f);
    EXPECT_NEAR(r_refdef.viewangles[PITCH], 0, 1e-4f);
    View_ComputeView();  // a tenth of the kick time later, less of it
    EXPECT_NEAR(r_refdef.viewangles[ROLL], 6 * 0.9f, 1e-4f);

    cl.stats[Stat::Health] = 0;
    View_ComputeView();
    EXPECT_EQ(r_refdef.viewangles[ROLL], 80);
}

TEST_F(ViewTest, ShiftsBlendInOrder) {
    const struct {
        const char* what;
        const char* strength;
        colourshift_t contents, damage;
        float blend[4];
    } cases[] = {
        {"none", "100", {}, {}, {0, 0, 0, 0}},
        {"one shift", "100", {}, {{255, 0, 0}, 51}, {1, 0, 0, 0.2f}},
        {"two shifts", "100", {{0, 0, 255}, 51}, {{255, 0, 0}, 51}, {0.5556f, 0, 0.4444f, 0.36f}},
        {"half strength", "50", {}, {{255, 0, 0}, 102}, {1, 0, 0, 0.2f}},
        {"strength off", "0", {{0, 0, 255}, 150}, {{255, 0, 0}, 150}, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Cvar_Set("gl_cshiftpercent", c.strength);
        cl.cshifts[CSHIFT_CONTENTS] = c.contents;
        cl.cshifts[CSHIFT_DAMAGE] = c.damage;
        View_BlendShifts();
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(r_view_blend[i], c.blend[i], 1e-4f) << i;
    }
}

TEST_F(ViewTest, ContentsPowerupsAndFading) {
    const struct {
        int contents;
        int colour0, percent;
    } cases[] = {{CONTENTS_LAVA, 255, 150}, {CONTENTS_SLIME, 0, 150}, {CONTENTS_WATER, 130, 64},
                 {CONTENTS_SKY, 130, 64},   {CONTENTS_EMPTY, 130, 0}, {CONTENTS_SOLID, 130, 0}};
    for (const auto& c : cases) {
        View_SetContentsShift(c.contents);
        EXPECT_EQ(cl.cshifts[CSHIFT_CONTENTS].destcolor[0], c.colour0) << c.contents;
        EXPECT_EQ(cl.cshifts[CSHIFT_CONTENTS].percent, c.percent) << c.contents;
    }
    // "v_cshift" tints everywhere outside liquids.
    Cmd_RunLine("v_cshift 10 20 30 40", CmdSource::Command);
    for (int contents : {CONTENTS_EMPTY, CONTENTS_SOLID}) {
        View_SetContentsShift(contents);
        EXPECT_EQ(cl.cshifts[CSHIFT_CONTENTS].destcolor[2], 30);
        EXPECT_EQ(cl.cshifts[CSHIFT_CONTENTS].percent, 40);
    }
    View_SetContentsShift(CONTENTS_WATER);
    EXPECT_EQ(cl.cshifts[CSHIFT_CONTENTS].percent, 64);

    // The first powerup in order wins; the palette update fades damage and bonus.
    cl.items = ItemMask(ItemBit::Suit) | ItemMask(ItemBit::Invulnerability);
    cl.cshifts[CSHIFT_DAMAGE] = {{255, 0, 0}, 100};
    Cmd_RunLine("bf", CmdSource::Command);
    View_UpdatePalette();
    EXPECT_EQ(cl.cshifts[CSHIFT_POWERUP].destcolor[1], 255);
    EXPECT_EQ(cl.cshifts[CSHIFT_POWERUP].percent, 20);
    EXPECT_EQ(cl.cshifts[CSHIFT_DAMAGE].percent, 92);  // 100 - 0.05 x 150, truncated
    EXPECT_EQ(cl.cshifts[CSHIFT_BONUS].percent, 45);
    EXPECT_GT(r_view_blend[3], 0);
    cl.items = 0;
    cl.cshifts[CSHIFT_BONUS].percent = 4;
    View_UpdatePalette();
    EXPECT_EQ(cl.cshifts[CSHIFT_POWERUP].percent, 0);
    EXPECT_EQ(cl.cshifts[CSHIFT_BONUS].percent, 0);
}

TEST_F(ViewTest, PitchDriftsBackAfterRunningForward) {
    cl.viewangles[PITCH] = 30;
    cl.time = 1;
    View_StopDrift();
    cl.cmd.forwardmove = cl_forwardspeed.value;
    cl.time = 2;
    host_frameseconds = 0.1;
    View_DriftPitch();  // 0.1 s of running forward: not yet
    EXPECT_EQ(cl.pitchvel, 0);
    View_DriftPitch();
    EXPECT_EQ(cl.pitchvel, 500);
    EXPECT_EQ(cl.nodrift, 0);
    host_frameseconds = 0.05;

    View_DriftPitch();  // moves by 0.05 x 500, then speeds up
    EXPECT_FLOAT_EQ(cl.viewangles[PITCH], 5);
    EXPECT_FLOAT_EQ(cl.pitchvel, 525);
    View_DriftPitch();  // would pass the ideal pitch: stops on it
    EXPECT_FLOAT_EQ(cl.viewangles[PITCH], 0);
    EXPECT_EQ(cl.pitchvel, 0);

    // In the air nothing drifts.
    cl.onground = 0;
    cl.viewangles[PITCH] = 20;
    View_StartDrift();
    View_DriftPitch();
    EXPECT_EQ(cl.viewangles[PITCH], 20);
    EXPECT_EQ(cl.pitchvel, 0);
}

TEST_F(ViewTest, StairsRaiseTheViewAtEightyUnitsASecond) {
    View_ComputeView();
    cl_entities[1].origin.z = 20;
    float lags[5];
    for (float& lag : lags) {
        cl.oldtime = cl.time;
        cl.time += 0.05;
        View_ComputeView();
        lag = EyeLag();
    }
    const float expected[5] = {-12, -8, -4, 0, 0};
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(lags[i], expected[i], 1e-3f) << i;
    // The weapon rises with the eye.
    EXPECT_NEAR(cl.viewent.origin.z, 20 + 22, 1e-3f);

    // In the air the view follows at once.
    cl.onground = 0;
    cl_entities[1].origin.z = 60;
    View_ComputeView();
    EXPECT_NEAR(EyeLag(), 0, 1e-3f);
}

TEST_F(ViewTest, SecondBobStylePullsTheSideOffset) {
    cl.velocity = {200, 0, 0};
    for (int i = 0; i < 150; ++i) {
        cl.oldtime = cl.time;
        cl.time += 0.013;  // off the cycle's zero points
        View_ComputeView();
    }
    EXPECT_NEAR(scr_ofsy.value, -1, 0.011f);
    EXPECT_NEAR(cl.bob2_amplitude, 0, 1e-6f);

    cl.velocity = {};
    float before = scr_ofsy.value;
    for (int i = 0; i < 50; ++i) {
        View_ComputeView();
        EXPECT_GT(scr_ofsy.value, before);
        before = scr_ofsy.value;
    }
    EXPECT_LT(scr_ofsy.value, 0);
    EXPECT_NEAR(cl.bob2_amplitude, 0.5f, 1e-4f);
}

TEST_F(ViewTest, EyeStaysInsideThePlayersBox) {
    Cvar_Set("scr_ofsx", "100");
    Cvar_Set("scr_ofsz", "-100");
    cl_entities[1].origin = {10, 20, 30};
    cl.onground = 0;  // no stair smoothing
    View_ComputeView();
    EXPECT_NEAR(r_refdef.vieworg.x, 24, 1e-4f);
    EXPECT_NEAR(r_refdef.vieworg.y, 20 + 1.0f / 32, 1e-4f);
    EXPECT_NEAR(r_refdef.vieworg.z, 8, 1e-4f);
}

}  // namespace
