/*
 * Drives single per-frame steps of the renderer: timed commands, the fog blend towards the zone
 * values, the drawing order of entities, their alpha and scale limits, and the view frustum. The
 * tests feed these steps through console variables and the globals cl, r_refdef and r_frame, then
 * read the results back from the same places. The fixture starts the core before the renderer and
 * then clears cl, so a pause or clock value from one test does not reach the next.
 */
#include "render/r_frame.h"

#include "render/r_setup.h"
#include "render/render.h"
#include "support/core_env.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

class RenderFrame : public testing::Test {
protected:
    void SetUp() override {
        TestCore_Start();
        R_Startup();
        cl = client_state_t{};
    }
};

int ticks;
void Tick() {
    ++ticks;
}

TEST_F(RenderFrame, CronoRunsItsCommandCountTimesStepSecondsApart) {
    Cmd_AddCommand("tick", Tick);
    Cvar_Set("cronocmd", "tick");
    Cvar_Set("cronostep", "0.5");
    Cvar_Set("crono", "3");
    cl.paused = 1;
    cl.time = 0.1;
    R_RunTimedCommands();
    Cbuf_Run();
    EXPECT_EQ(ticks, 0);  // paused

    cl.paused = 0;
    std::vector<double> ran;
    // The command runs at 0.1 and is next due half a second later: 0.4 is too early, 0.65 runs,
    // 0.9 is too early and 1.2 runs. That uses up the count of 3, so the later times add nothing.
    for (double time : {0.1, 0.4, 0.65, 0.9, 1.2, 1.5, 1.8, 2.1, 5.0}) {
        cl.time = time;
        const int before = ticks;
        R_RunTimedCommands();
        Cbuf_Run();
        if (ticks != before) ran.push_back(time);
    }
    EXPECT_EQ(ran, (std::vector<double>{0.1, 0.65, 1.2}));
    EXPECT_EQ(crono.value, 0);

    Cvar_Set("crono", "-1");  // for ever
    for (int i = 0; i < 5; ++i) {
        cl.time = 10 + i;
        R_RunTimedCommands();
        Cbuf_Run();
    }
    // The counter is not set back in between: 3 limited runs plus 5 endless ones.
    EXPECT_EQ(ticks, 8);
    EXPECT_EQ(crono.value, -1);
}

// Blends until the blending ends (at most `limit` passes); returns the passes it took.
int BlendUntilArrived(int limit) {
    for (int pass = 1; pass <= limit; ++pass) {
        R_BlendZoneFog();
        // Tests the number and not the string, because the end of the blend clears only the
        // number. A result of 0 means the limit was reached first.
        if (!zone_enable.value) return pass;
    }
    return 0;
}

TEST_F(RenderFrame, ZoneFogArrivesWithTheFirstValueThatReachesItsTarget) {
    Cvar_Set("zone_enable", "1");
    Cvar_Set("zone_speed", "1");
    for (const char* name : {"gl_fogred", "gl_foggreen", "gl_fogblue"}) Cvar_Set(name, "0");
    for (const char* name : {"zone_fogred", "zone_foggreen", "zone_fogblue"}) Cvar_Set(name, "1");
    Cvar_Set("zone_start", "90");  // 40 units from the fog start of 50
    // The start moves 1 unit a pass, so the 39th step comes to 89; that is within one step of 90,
    // and the target itself is stored. Colours move 0.01 a pass, hence the red of 0.39.
    EXPECT_EQ(BlendUntilArrived(100), 39);
    EXPECT_EQ(gl_fogstart.value, 90);
    EXPECT_NEAR(gl_fogred.value, 0.39f, 1e-4);  // still on its way
    EXPECT_EQ(gl_fogend.value, 800 + 39);
    EXPECT_STREQ(zone_enable.string, "1");  // only the number was cleared
}

TEST_F(RenderFrame, ZoneFogWithOneColourAlreadyThereEndsInTheFirstPass) {
    Cvar_Set("zone_enable", "1");
    Cvar_Set("zone_speed", "1");
    Cvar_Set("zone_fogred", "0.6");  // the current red
    Cvar_Set("zone_foggreen", "1");
    Cvar_Set("zone_fogblue", "1");
    // One value at its target is enough to end the blend: red is there already, while green has
    // only gone from 0.5 to 0.51.
    EXPECT_EQ(BlendUntilArrived(100), 1);
    EXPECT_NEAR(gl_fogred.value, 0.6f, 1e-6);
    EXPECT_NEAR(gl_foggreen.value, 0.51f, 1e-6);
    EXPECT_EQ(gl_fogstart.value, 49);  // one step down towards 1

    // With speed 0 nothing moves and nothing arrives.
    Cvar_Set("zone_enable", "1");
    // The string still reads "1" while the number is 0, so the number is set directly instead of
    // relying on an unchanged string to restore it.
    zone_enable.value = 1;
    Cvar_Set("zone_speed", "0");
    // Red still sits on its target, yet without speed that does not count as arriving.
    EXPECT_EQ(BlendUntilArrived(5), 0);
    EXPECT_NEAR(gl_foggreen.value, 0.51f, 1e-6);
}

TEST_F(RenderFrame, EntitiesDrawFarthestFirstAndSplitByLeafWithoutWaterAlpha) {
    clentity_t near_water, far_open, far_water, at_eye;
    near_water.origin = {10, 0, 0};
    near_water.leaf_contents = CONTENTS_WATER;
    far_open.origin = {0, 30, 0};
    far_open.leaf_contents = CONTENTS_EMPTY;
    far_water.origin = {0, 0, -30};  // as far as far_open: list order breaks the tie
    far_water.leaf_contents = CONTENTS_WATER;
    at_eye.leaf_contents = CONTENTS_EMPTY;
    r_frame.origin = {};
    r_visibleents.count = 0;
    for (clentity_t* e : {&near_water, &far_open, &far_water, &at_eye}) R_AddVisibleEntity(e);

    clentity_t* order[MAX_VISEDICTS];
    using List = std::vector<clentity_t*>;
    auto ordered = [&](int side) {
        const int n = R_EntityDrawOrder(side, order);
        return List(order, order + n);
    };
    // at_eye has distance 0 and is left out, here and on side 0 below. Both far entities are 30
    // away and keep the order in which they were added.
    EXPECT_EQ(ordered(1), (List{&far_open, &far_water, &near_water}));
    Cvar_Set("r_wateralpha", "0");
    EXPECT_EQ(ordered(1), (List{&far_water, &near_water}));
    EXPECT_EQ(ordered(0), (List{&far_open}));
    far_water.drawn = 1;
    EXPECT_EQ(ordered(1), (List{&near_water}));
}

// Alpha is kept when above 0 and up to 1, scale when above 0 and up to 4. A NaN fails every such
// comparison, so it too falls to 1 when the check asks for being inside the range.
TEST_F(RenderFrame, EntityAlphaAndScaleOutsideTheirRangesBecomeOne) {
    struct Case {
        float alpha, scale, alpha_out, scale_out;
    } cases[] = {
        {0, 5, 1, 1}, {1.5f, 4, 1, 4}, {0.5f, 0, 0.5f, 1}, {-1, 2, 1, 2}, {NAN, NAN, 1, 1},
    };
    for (const Case& c : cases) {
        float alpha = c.alpha, scale = c.scale;
        R_ClampEntityLook(alpha, scale);
        EXPECT_EQ(alpha, c.alpha_out) << c.alpha;
        EXPECT_EQ(scale, c.scale_out) << c.scale;
    }
}

TEST_F(RenderFrame, NinetyDegreeFrustumUsesUnnormalisedSumsAndCullsBehind) {
    r_refdef.fov_x = r_refdef.fov_y = 90;
    r_frame.origin = {0, 0, 0};
    Math_AnglesToVectors({0, 0, 0}, &r_frame.forward, &r_frame.right, &r_frame.up);
    R_BuildFrustum();
    // At 90 degrees forward and right weigh the same, so the plain sum already has the right
    // direction, with length sqrt(2). The extra length does not change which side of the plane a
    // box is on.
    EXPECT_EQ(r_frame.frustum[0].normal, r_frame.forward + r_frame.right);
    EXPECT_EQ(r_frame.frustum[3].normal, r_frame.forward - r_frame.up);
    EXPECT_NEAR(Math_Length(r_frame.frustum[0].normal), std::sqrt(2.0f), 1e-6);
    EXPECT_EQ(r_frame.frustum[1].type, kPlaneAnyZ);
    EXPECT_EQ(R_CullBox({100, -10, -10}, {120, 10, 10}), 0);
    EXPECT_EQ(R_CullBox({-120, -10, -10}, {-100, 10, 10}), 1);
    EXPECT_EQ(R_CullBox({10, 200, -10}, {20, 220, 10}), 1);  // far off to the left

    r_refdef.fov_x = 60;
    R_BuildFrustum();
    EXPECT_NEAR(Math_Length(r_frame.frustum[0].normal), 1, 1e-5);
    // With a half angle of 30 degrees the view reaches y = 110 * tan 30 = 63.5 at the box's far
    // side, short of its nearest y of 70.
    EXPECT_EQ(R_CullBox({100, 70, -10}, {110, 80, 10}), 1);  // inside 90 degrees, outside 60
}

TEST(RenderMath, ManhattanDistanceSumsTheAxes) {
    EXPECT_EQ(Vec_ManhattanDistance({1, -2, 3}, {-1, 2, 0}), 9);
}

}  // namespace
