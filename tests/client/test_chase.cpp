// The chase camera against a small room, camera points and their levels, and the view-mode
// cycle.
#include "client/chase.h"
#include "client/client.h"
#include "client/view.h"
#include "render/render.h"
#include "server/world_env.h"

#include <cmath>

namespace {

class ChaseTest : public WorldEnv {
protected:
    void SetUp() override {
        WorldEnv::SetUp();
        View_Startup();
        Chase_Setup();
        Cvar_Create("r_drawviewmodel", "1", 0);
        Start();
        cl = client_state_t{};
        Camera_Clear();
    }
    // The chase camera from an eye at `eye` looking along yaw `yaw`.
    void Chase(const Vec3& eye, float yaw, const char* mode) {
        Cvar_Set("chase_active", mode);
        cl.viewangles = {0, yaw, 0};
        r_refdef.vieworg = eye;
        r_refdef.viewangles = cl.viewangles;
        Chase_Update();
    }
};

TEST_F(ChaseTest, TheCameraStaysBehindThePlayerAndStopsAtWalls) {
    Chase({0, 0, 50}, 0, "1");
    EXPECT_NEAR(r_refdef.vieworg.x, -100, 1e-3f);
    EXPECT_NEAR(r_refdef.vieworg.z, 66, 1e-3f);
    EXPECT_NEAR(r_refdef.viewangles[PITCH], 0, 1e-3f);  // the far wall is level with the eye

    // The wall at x -512 stops the camera just in front of it.
    Chase({-450, 0, 50}, 0, "1");
    EXPECT_GT(r_refdef.vieworg.x, -kRoomHalf);
    EXPECT_LT(r_refdef.vieworg.x, -kRoomHalf + 1);

    // Looking down at the floor: the pitch aims the camera at the point the player looks at.
    cl.viewangles = {45, 0, 0};
    r_refdef.vieworg = {0, 0, 100};
    Chase_Update();
    EXPECT_NEAR(r_refdef.viewangles[PITCH], std::atan2(100.0f, 100 * std::sqrt(2.0f)) * 180 / 3.14159265f,
                0.1f);

    // The fixed-pitch camera.
    Chase({0, 0, 50}, 90, "2");
    EXPECT_EQ(r_refdef.viewangles[PITCH], 70);
    EXPECT_NEAR(r_refdef.vieworg.x, -100, 1e-3f);  // behind along the fixed direction
}

TEST_F(ChaseTest, CameraPointsInSightTakeOverTheView) {
    // No point in sight: as the camera behind the player.
    Chase({0, 0, 50}, 0, "3");
    EXPECT_NEAR(r_refdef.vieworg.x, -100, 1e-3f);

    // A nearer point behind the ledge is hidden; the far one in the open is used.
    ASSERT_EQ(Camera_AddPoint({-150, 450, 30}, {}), 1);
    ASSERT_EQ(Camera_AddPoint({200, 200, 100}, {}), 2);
    EXPECT_EQ(Camera_NearestVisible({-150, 250, 30}), 2);

    Chase({0, 0, 50}, 0, "3");
    EXPECT_EQ(r_refdef.vieworg, Vec3(200, 200, 100));
    EXPECT_NEAR(r_refdef.viewangles[YAW], -135, 1e-3f);
    EXPECT_NEAR(r_refdef.viewangles[PITCH], std::atan2(50.0f, std::sqrt(80000.0f)) * 180 / 3.14159265f,
                1e-3f);
}

TEST_F(ChaseTest, CameraPointsBelongToTheirLevel) {
    for (int i = 1; i < kMaxCameraPoints; ++i) ASSERT_EQ(Camera_AddPoint({0, 0, 50}, {}), i);
    EXPECT_EQ(Camera_AddPoint({0, 0, 50}, {}), 0);
    EXPECT_EQ(Camera_NearestVisible({0, 0, 60}), 1);

    cl = client_state_t{};  // the next level
    EXPECT_EQ(Camera_NearestVisible({0, 0, 60}), 0);
    EXPECT_EQ(Camera_AddPoint({0, 0, 50}, {}), 1);
    EXPECT_EQ(Camera_AddPoint({0, 0, 50}, {}), 2);
}

TEST_F(ChaseTest, ToggleViewModeCyclesThroughThreeModes) {
    const struct {
        const char *firstperson, *ofsx, *viewmodel, *chase;
    } steps[] = {{"1", "9", "0", "0"}, {"0", "0", "1", "1"}, {"0", "0", "1", "0"}};
    for (const auto& step : steps) {
        Cmd_RunLine("toggleviewmode", CmdSource::Command);
        EXPECT_STREQ(Cvar_TextOf("firstperson"), step.firstperson);
        EXPECT_STREQ(Cvar_TextOf("scr_ofsx"), step.ofsx);
        EXPECT_STREQ(Cvar_TextOf("r_drawviewmodel"), step.viewmodel);
        EXPECT_STREQ(Cvar_TextOf("chase_active"), step.chase);
    }
}

}  // namespace
