/*
 * Feeds mouse counts and hand-set joystick state through the input layer and checks the view
 * angles, movement commands and key states that come out. The console variables a test sets decide
 * whether a device axis turns the view or moves the player. Results pile up in cl.viewangles and
 * the usercmd_t, both of which the steps add to, so within a test the expected values depend on
 * the calls before them.
 */
#include "platform/input_devices.h"

#include "client/cl_main.h"
#include "client/client.h"
#include "client/input.h"
#include "client/keys.h"
#include "core/host_clock.h"
#include "support/core_env.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Registers the variables first, because the tests set them by name, and zeroes the angles because
// cl is a global that outlives a single test.
void StartInput(const std::vector<std::string>& args = {}) {
    TestCore_Start(args);
    for (cvar_rec* variable : {&sensitivity, &m_yaw, &m_pitch, &m_forward, &m_side, &lookstrafe, &in_mlook})
        Cvar_RegisterVariable(variable);
    Key_Startup();
    Input_Init();
    cl.viewangles = Vec3{};
}

}  // namespace

TEST(InputMouse, StepTurnsOrMoves) {
    StartInput();
    Cvar_Set("sensitivity", "2");
    Cvar_Set("m_yaw", "0.5");
    Cvar_Set("m_pitch", "0.25");
    Cvar_Set("m_forward", "1");
    Cvar_Set("m_side", "3");

    usercmd_t command;
    // With in_mlook off, vertical travel walks instead of looking: 4 counts x sensitivity 2 x
    // m_forward 1 gives 8, which is subtracted.
    Cvar_Set("in_mlook", "0");
    Input_ApplyMouseMove(10, 4, command);
    EXPECT_FLOAT_EQ(cl.viewangles[1], -10.0f);  // yaw -= m_yaw x 20
    EXPECT_FLOAT_EQ(command.forwardmove, -8.0f);

    // Now the same axis pitches the view: 40 x 2 x 0.25 = 20. The next step would add 200, which
    // is what brings the limit into play.
    Cvar_Set("in_mlook", "1");
    Input_ApplyMouseMove(0, 40, command);
    EXPECT_FLOAT_EQ(cl.viewangles[0], 20.0f);
    Input_ApplyMouseMove(0, 400, command);
    EXPECT_FLOAT_EQ(cl.viewangles[0], 80.0f);  // held at cl_viewangles_down
    Input_ApplyMouseMove(0, -4000, command);
    EXPECT_FLOAT_EQ(cl.viewangles[0], -70.0f);  // and at cl_viewangles_up
    EXPECT_FLOAT_EQ(command.forwardmove, -8.0f);

    // With in_mlook still on, sideways travel becomes 5 x 2 x m_side 3 = 30 of side movement, and
    // the yaw stays where the first step left it.
    Cvar_Set("lookstrafe", "1");
    Input_ApplyMouseMove(5, 0, command);
    EXPECT_FLOAT_EQ(command.sidemove, 30.0f);
    EXPECT_FLOAT_EQ(cl.viewangles[1], -10.0f);
}

TEST(InputMouse, FilterSpreadsAJerkOverTwoFrames) {
    StartInput();
    Cvar_Set("m_filter", "1");
    Cvar_Set("sensitivity", "1");
    Cvar_Set("m_yaw", "1");
    usercmd_t command;
    // The filter averages a step with the one before it: (10 + 0) / 2 = 5 now, (0 + 10) / 2 = 5 on
    // the next call, then nothing. The full turn of 10 arrives, half of it a frame late.
    Input_ApplyMouseMove(10, 0, command);
    EXPECT_FLOAT_EQ(cl.viewangles[1], -5.0f);
    Input_ApplyMouseMove(0, 0, command);
    EXPECT_FLOAT_EQ(cl.viewangles[1], -10.0f);
    Input_ApplyMouseMove(0, 0, command);
    EXPECT_FLOAT_EQ(cl.viewangles[1], -10.0f);
}

TEST(InputMouse, ButtonsOnlyWhileGrabbedAndNeverWithoutAMouse) {
    StartInput();
    Input_MouseEvent(1);
    EXPECT_FALSE(Key_IsDown(Key::Mouse1));  // not grabbed
    mouse.grabbed = true;
    Input_MouseEvent(1 | 4);
    EXPECT_TRUE(Key_IsDown(Key::Mouse1));
    EXPECT_TRUE(Key_IsDown(Key::Mouse3));
    // The mask is the whole button state, so a button is released by its bit being absent: 4 drops
    // bit 0 and keeps bit 2.
    Input_MouseEvent(4);
    EXPECT_FALSE(Key_IsDown(Key::Mouse1));
    EXPECT_TRUE(Key_IsDown(Key::Mouse3));

    mouse = mouse_state_t{};
    TestCore_SetArgs({"-nomouse"});
    Input_Init();
    Input_GrabMouse();
    EXPECT_FALSE(mouse.grabbed);
}

TEST(InputJoystick, ButtonsAndHatBecomeKeys) {
    StartInput({"-nojoy"});
    // Joystick state is filled in by hand, so the result doesn't depend on a device being plugged
    // in.
    joy.avail = true;
    joy.numbuttons = 8;
    joy.haspov = true;
    joy.posbuttons = (1u << 3) | (1u << 5);
    // The hat angle is in hundredths of a degree clockwise from straight ahead, so 9000 is 90
    // degrees.
    joy.pospov = 9000;
    Input_JoyButtons();
    EXPECT_TRUE(Key_IsDown(Key::Joy1 + 3));  // JOY4
    EXPECT_TRUE(Key_IsDown(212));            // AUX6
    EXPECT_TRUE(Key_IsDown(236));            // the hat to the right: AUX30
    joy.posbuttons = 0;
    joy.pospov = 4500;  // between the four directions: none
    Input_JoyButtons();
    EXPECT_FALSE(Key_IsDown(Key::Joy1 + 3));
    EXPECT_FALSE(Key_IsDown(212));
    EXPECT_FALSE(Key_IsDown(236));
}

TEST(InputJoystick, AxesMoveByTheirMapping) {
    StartInput({"-nojoy"});
    Input_JoyAdvancedUpdate();  // X turns, Y moves forward
    EXPECT_EQ(joy.axis_map[0], AxisTurn);
    EXPECT_EQ(joy.axis_map[1], AxisForward);
    host_frameseconds = 0.1;
    usercmd_t command;
    // Axes run from 0 to 65535 with 32768 as the centre. X gives 16384 / 32768 = 0.5 and Y gives
    // -1, which joyforwardsensitivity turns into full forward speed.
    joy.pos[0] = 32768 + 16384;  // half right
    joy.pos[1] = 32768 - 32768;  // fully ahead
    Input_ApplyJoystickMove(command);
    // forward += v x joyforwardsensitivity x cl_forwardspeed, yaw += aspeed x v x -1 x cl_yawspeed
    EXPECT_FLOAT_EQ(command.forwardmove, cl_forwardspeed.value);
    EXPECT_FLOAT_EQ(cl.viewangles[1], -0.1f * 0.5f * cl_yawspeed.value);

    // Below the threshold nothing moves.
    cl.viewangles = Vec3{};
    usercmd_t still;
    // 3000 / 32768 is about 0.09 of full travel, which falls inside the dead zone.
    joy.pos[0] = 32768 + 3000;
    joy.pos[1] = 32768;
    Input_ApplyJoystickMove(still);
    EXPECT_FLOAT_EQ(still.forwardmove, 0.0f);
    EXPECT_FLOAT_EQ(cl.viewangles[1], 0.0f);

    // A wheel's turn is capped at 14000 before the division.
    Cvar_Set("joywwhack2", "1");
    // Full travel is 32767 from the centre; the cap turns what would be nearly 1.0 into about
    // 0.43.
    joy.pos[0] = 65535;
    Input_ApplyJoystickMove(still);
    EXPECT_FLOAT_EQ(cl.viewangles[1], -0.1f * (14000.0f / 32768.0f) * cl_yawspeed.value);

    // Advanced: Z as an absolute side axis.
    Cvar_Set("joyadvanced", "1");
    Cvar_Set("joyadvaxisz", "19");  // side | absolute
    Input_JoyAdvancedUpdate();
    EXPECT_EQ(joy.axis_map[0], AxisNada);
    EXPECT_EQ(joy.axis_map[2], AxisSide | kJoyAbsoluteAxis);
    // The low three flag bits stand for X, Y and Z. Only Z is mapped now, so bit 2 alone is set,
    // giving 4.
    EXPECT_EQ(joy.flags & 7u, 4u);
}
