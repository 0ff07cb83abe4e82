/*
 * Turns mouse and joystick readings into key events, view-angle changes and movement added to a
 * usercmd_t. Input_Move is the per-command entry: it reads the devices, then passes the numbers to
 * Input_ApplyMouseMove and Input_ApplyJoystickMove, which work only from stored state and console
 * variables. `mouse` and `joy` carry the state between calls, mainly the last button sets, from
 * which presses and releases are derived. The mouse has two exclusive paths chosen at start by
 * mouse.dinput: relative motion, or the cursor's distance from the window centre. Input_Init must
 * come first, since grabbing does nothing until mouse.active is set.
 */
#include "platform/input_devices.h"

#include "client/client.h"
#include "core/args.h"
#include "core/cmd.h"
#include "core/console.h"
#include "core/host_clock.h"
#include "os/window.h"
#include "platform/vid.h"
#include "server/server.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

mouse_state_t mouse;
joy_state_t joy;

cvar_rec m_filter("m_filter", "0");
cvar_rec in_joystick("joystick", "0", CVAR_ARCHIVE);
cvar_rec joy_name("joyname", "joystick");
// Read in two places: live in Input_ApplyJoystickMove, and in Input_JoyAdvancedUpdate when the
// axis map is built. A change therefore reaches the map only once "joyadvancedupdate" runs.
cvar_rec joy_advanced("joyadvanced", "0");
cvar_rec joy_advaxisx("joyadvaxisx", "0");
cvar_rec joy_advaxisy("joyadvaxisy", "0");
cvar_rec joy_advaxisz("joyadvaxisz", "0");
cvar_rec joy_advaxisr("joyadvaxisr", "0");
cvar_rec joy_advaxisu("joyadvaxisu", "0");
cvar_rec joy_advaxisv("joyadvaxisv", "0");
// Thresholds are fractions of full deflection, tested after scaling: at 0.15 an offset of 4915
// from the centre is ignored and 4916 counts.
cvar_rec joy_forwardthreshold("joyforwardthreshold", "0.15");
cvar_rec joy_sidethreshold("joysidethreshold", "0.15");
cvar_rec joy_pitchthreshold("joypitchthreshold", "0.15");
cvar_rec joy_yawthreshold("joyyawthreshold", "0.15");
// The sign gives the direction: a stick pushed below the centre reading has a negative value,
// which -1.0 turns into positive forward movement.
cvar_rec joy_forwardsensitivity("joyforwardsensitivity", "-1.0");
cvar_rec joy_sidesensitivity("joysidesensitivity", "-1.0");
cvar_rec joy_pitchsensitivity("joypitchsensitivity", "1.0");
cvar_rec joy_yawsensitivity("joyyawsensitivity", "-1.0");
cvar_rec joy_wwhack1("joywwhack1", "0.0");
cvar_rec joy_wwhack2("joywwhack2", "0.0");
// Both limits are written as positive degrees; ClampPitch negates the upward one, so the defaults
// allow a pitch from -70 to 80.
cvar_rec cl_viewangles_down("cl_viewangles_down", "80", CVAR_ARCHIVE);
cvar_rec cl_viewangles_up("cl_viewangles_up", "70", CVAR_ARCHIVE);

namespace {

// The reading at rest. Subtracting it and dividing by kAxisScale maps 0 to -1, 32768 to 0 and
// 65535 to just under 1.
constexpr int kAxisCentre = 32768;
constexpr float kAxisScale = 32768.0f;
constexpr int kJoyButtonKeysBelow = 4;  // buttons 0..3 are JOY1..JOY4, the rest AUX5 onward
constexpr int kPovKeyBase = 235;        // AUX29..AUX32
// Compared for equality in Input_JoyButtons, so a position in between, such as 4500, counts as no
// direction.
constexpr int kPovAngles[kJoyPovKeys] = {0, 9000, 18000, 27000};
constexpr int kWwhack1UOffset = 100;
constexpr float kAbsoluteAxisDegrees = 180.0f;
constexpr float kWwhack2Scale = 0.00125f;
constexpr float kWwhack2Power = 1.3f;
constexpr float kWwhack2Gain = 300.0f;
constexpr float kWwhack2Cap = 14000.0f;
// The values reported when no joystick answers the position request (a device that is not
// connected) and when the one that answered cannot describe itself.
constexpr int kJoyErrorUnplugged = 0xa7;
constexpr int kJoyErrorBadParameter = 0xa5;

// In the order of joy.pos and joy.axis_map: index 0 is X and index 4 is U.
cvar_rec* const kAxisVariables[kJoyAxes] = {&joy_advaxisx, &joy_advaxisy, &joy_advaxisz,
                                            &joy_advaxisr, &joy_advaxisu, &joy_advaxisv};

bool ButtonHeld(Button which) {
    return (CL_Button(which).state & IN_DOWN) != 0;
}

bool StrafeHeld() {
    return ButtonHeld(Button::Strafe);
}

void ClampPitch() {
    Vec3& angles = cl.viewangles;
    if (angles[0] > cl_viewangles_down.value) angles[0] = cl_viewangles_down.value;
    if (angles[0] < -cl_viewangles_up.value) angles[0] = -cl_viewangles_up.value;
}

void CentreCursor() {
    Win_WarpCursor(vid.center_x, vid.center_y);
}

// Sends a key event only for buttons that differ from the previous set, so a held button is not
// repeated. Going from 1 to 2 releases Mouse1, then presses Mouse1 + 1. The old set is replaced
// after the loop because each step compares with it.
void SendMouseButtonChanges(int buttons) {
    for (int i = 0; i < kMouseButtons; i++) {
        const int bit = 1 << i;
        if ((buttons & bit) && !(mouse.old_buttons & bit)) Key_HandleEvent(Key::Mouse1 + i, true);
        if (!(buttons & bit) && (mouse.old_buttons & bit)) Key_HandleEvent(Key::Mouse1 + i, false);
    }
    mouse.old_buttons = buttons;
}

void ForceCenterViewCmd() {
    cl.viewangles[0] = 0;
}

void StartMouse() {
    if (Com_FindArg("-nomouse")) return;
    // An off-screen window has no pointer: its cursor never moves or recentres, which would
    // read as a turn every frame.
    if (Win_Started() && !Win_DisplayVisible()) return;
    mouse.active = true;
    if (Com_FindArg("-dinput")) {
        // Relative motion from the window system stands in for a buffered device; it needs
        // the window system running.
        mouse.dinput = Win_Started();
        if (mouse.dinput)
            Con_QuietWrite("DirectInput initialized\n");
        else
            Con_QuietWrite("DirectInput not initialized\n");
    }
    // The window system gives no access to the system's acceleration settings, so none are
    // read and the switches that keep them have nothing to keep.
    if (!mouse.dinput && mouse.parms_read) {
        if (Com_FindArg("-noforcemspd")) mouse.grab_parms[2] = mouse.saved_parms[2];
        if (Com_FindArg("-noforcemaccel")) {
            mouse.grab_parms[0] = mouse.saved_parms[0];
            mouse.grab_parms[1] = mouse.saved_parms[1];
        }
        if (Com_FindArg("-noforcemparms")) {
            for (int i = 0; i < 3; i++) mouse.grab_parms[i] = mouse.saved_parms[i];
        }
    }
    // Must stay last: Input_GrabMouse returns at once unless mouse.active is set, and mouse.dinput
    // decides which way it grabs.
    if (mouse.grab_wanted) Input_GrabMouse();
}

// Takes the first joystick that both opens and answers a read. joy.avail stays false until every
// check has passed, which keeps JoystickMove and Input_JoyButtons idle after an early return.
void StartJoystick() {
    joy.avail = false;
    if (Com_FindArg("-nojoy")) return;
    const int count = Win_JoystickCount();
    if (count <= 0) {
        Con_Write("\njoystick not found -- driver not present\n\n");
        return;
    }
    WinJoystickState state;
    int found = -1;
    for (int i = 0; i < count; i++) {
        if (Win_JoystickOpen(i) && Win_JoystickRead(&state)) {
            found = i;
            break;
        }
    }
    if (found < 0) {
        // The last probe may have opened a device that then failed to answer, so it is closed here
        // too.
        Win_JoystickClose();
        Con_Write("\njoystick not found -- no valid joysticks (%x)\n\n", kJoyErrorUnplugged);
        return;
    }
    if (!Win_JoystickCapabilitiesKnown()) {
        Win_JoystickClose();
        Con_Write("\njoystick not found -- invalid joystick capabilities (%x)\n\n", kJoyErrorBadParameter);
        return;
    }
    joy.id = found;
    joy.numbuttons = Win_JoystickButtonCount();
    joy.haspov = Win_JoystickHasPov();
    joy.oldbuttons = 0;
    joy.oldpov = 0;
    // Leaves the axis map to the first JoystickMove with the joystick enabled, so it is built from
    // the variables as they stand then.
    joy.advanced_init = false;
    joy.avail = true;
    Con_Write("\njoystick detected\n\n");
}

void MouseMove(usercmd_t& command) {
    if (!mouse.grabbed) return;
    int mx = 0, my = 0;
    if (mouse.dinput) {
        if (!mouse.dinput_acquired) {
            // Tried again on each move while the window system refuses relative mode;
            // Input_GrabMouse marks the mouse as grabbed even when its own attempt failed.
            mouse.dinput_acquired = Win_SetRelativeMouse(true);
        }
        Win_TakeRelativeMotion(&mx, &my);
        // Buttons are polled on this path because Input_MouseEvent ignores its events while
        // mouse.dinput is set. The bits are rearranged to left 1, right 2, middle 4.
        const int held = Win_MouseButtons();
        int buttons = 0;
        if (held & kWinButtonLeft) buttons |= 1;
        if (held & kWinButtonRight) buttons |= 2;
        if (held & kWinButtonMiddle) buttons |= 4;
        SendMouseButtonChanges(buttons);
    } else {
        int x = 0, y = 0;
        Win_CursorPosition(&x, &y);
        if (key_dest == KeyDest::Game) {
            // Adds what Input_AccumulateMouse gathered since the last move: with the centre at
            // 320, the cursor at 325 and 7 accumulated, mx is 12. Outside the game both stay 0 and
            // the gathered motion is dropped.
            mx = x - vid.center_x + mouse.accum_x;
            my = y - vid.center_y + mouse.accum_y;
        }
        mouse.accum_x = mouse.accum_y = 0;
    }
    Input_ApplyMouseMove(mx, my, command);
    // Motion is measured from the centre, so the cursor goes back there once it has been counted.
    // Outside the game it is left alone.
    if ((mx || my) && key_dest == KeyDest::Game && !mouse.dinput) CentreCursor();
}

void JoystickMove(usercmd_t& command) {
    if (!joy.avail || in_joystick.value == 0) return;
    if (!joy.advanced_init) Input_JoyAdvancedUpdate();
    WinJoystickState state;
    // After a failed read the stored position and buttons keep their old values: this command gets
    // no joystick movement, and Input_JoyButtons sees no change.
    if (!Win_JoystickRead(&state)) return;
    for (int i = 0; i < kJoyAxes; i++) joy.pos[i] = state.axes[i];
    joy.posbuttons = state.buttons;
    joy.pospov = state.pov;
    Input_ApplyJoystickMove(command);
}

}  // namespace

void Input_Init() {
    Cvar_RegisterVariable(&m_filter);
    Cvar_RegisterVariable(&in_joystick);
    Cvar_RegisterVariable(&joy_name);
    Cvar_RegisterVariable(&joy_advanced);
    for (cvar_rec* variable : kAxisVariables) Cvar_RegisterVariable(variable);
    Cvar_RegisterVariable(&joy_forwardthreshold);
    Cvar_RegisterVariable(&joy_sidethreshold);
    Cvar_RegisterVariable(&joy_pitchthreshold);
    Cvar_RegisterVariable(&joy_yawthreshold);
    Cvar_RegisterVariable(&joy_forwardsensitivity);
    Cvar_RegisterVariable(&joy_sidesensitivity);
    Cvar_RegisterVariable(&joy_pitchsensitivity);
    Cvar_RegisterVariable(&joy_yawsensitivity);
    Cvar_RegisterVariable(&joy_wwhack1);
    Cvar_RegisterVariable(&joy_wwhack2);
    Cvar_RegisterVariable(&cl_viewangles_down);
    Cvar_RegisterVariable(&cl_viewangles_up);
    Cmd_AddCommand("force_centerview", ForceCenterViewCmd);
    Cmd_AddCommand("joyadvancedupdate", Input_JoyAdvancedUpdate);
    StartMouse();
    StartJoystick();
}

void Input_Shutdown() {
    // Has to run before mouse.dinput is cleared, since that flag tells whether to leave relative
    // mode or to lift the cursor's confinement.
    Input_ReleaseMouse();
    Input_ShowCursor();
    if (mouse.dinput_acquired) Win_SetRelativeMouse(false);
    mouse.dinput_acquired = false;
    mouse.dinput = false;
    Win_JoystickClose();
    joy.avail = false;
}

void Input_GrabMouse() {
    if (!mouse.active) return;
    if (mouse.dinput) {
        if (!mouse.dinput_acquired) mouse.dinput_acquired = Win_SetRelativeMouse(true);
    } else {
        if (mouse.parms_read) mouse.parms_applied = true;
        // Without this the pointer's present distance from the centre would be taken as a sudden
        // turn by the next read.
        if (key_dest == KeyDest::Game) CentreCursor();
        Win_ConfineCursor(true);
    }
    mouse.grabbed = true;
}

void Input_ReleaseMouse() {
    if (!mouse.active) return;
    if (mouse.dinput) {
        if (mouse.dinput_acquired) Win_SetRelativeMouse(false);
        mouse.dinput_acquired = false;
    } else {
        if (mouse.parms_applied) mouse.parms_applied = false;
        Win_ConfineCursor(false);
    }
    mouse.grabbed = false;
}

void Input_ShowCursor() {
    // The flag lets repeated calls through only once, so shows and hides reach the window system
    // strictly in turn.
    if (mouse.cursor_shown) return;
    Win_ShowCursor(true);
    mouse.cursor_shown = true;
}

void Input_HideCursor() {
    if (!mouse.cursor_shown) return;
    Win_ShowCursor(false);
    mouse.cursor_shown = false;
}

void Input_ClipCursor() {
    if (mouse.grabbed && !mouse.dinput) Win_ConfineCursor(true);
}

void Input_MouseEvent(int buttons) {
    if (mouse.dinput || !mouse.grabbed) return;
    // Keeps the three lowest buttons: a set of 9 is handled as 1.
    SendMouseButtonChanges(buttons & 7);
}

void Input_ClearMouseStates() {
    if (!mouse.grabbed) return;
    mouse.accum_x = mouse.accum_y = 0;
    // The buttons are forgotten without sending releases, so one still held is reported as a new
    // press at the next change check.
    mouse.old_buttons = 0;
    mouse.buttons = 0;
}

// Samples the cursor between commands and recentres it each time, so that motion is not lost at
// the window's edge. Offsets of 3 and 4 here and 2 in MouseMove give 9 in all.
void Input_AccumulateMouse() {
    if (!mouse.grabbed || mouse.dinput) return;
    int x = 0, y = 0;
    Win_CursorPosition(&x, &y);
    if (key_dest != KeyDest::Game) {
        mouse.accum_x = mouse.accum_y = 0;
        return;
    }
    mouse.accum_x += x - vid.center_x;
    mouse.accum_y += y - vid.center_y;
    CentreCursor();
}

void Input_Move(usercmd_t& command) {
    // Skips the button polling and joystick read as well; stored buttons stay as they were until
    // the window is active again.
    if (!vid.active || vid.minimised) return;
    MouseMove(command);
    JoystickMove(command);
}

void Input_ApplyMouseMove(int mx, int my, usercmd_t& command) {
    if (m_filter.value != 0) {
        const int raw_x = mx, raw_y = my;
        // Averages with the previous raw motion, not the previous average, so a single move of 10
        // gives 5 now, 5 on the next call and then nothing.
        mx = (mx + mouse.old_x) / 2;
        my = (my + mouse.old_y) / 2;
        mouse.old_x = raw_x;
        mouse.old_y = raw_y;
    }
    // The cast drops the fraction and nothing carries it over: a motion of 1 at sensitivity 0.5
    // has no effect.
    mx = static_cast<int>(mx * sensitivity.value);
    my = static_cast<int>(my * sensitivity.value);

    Vec3& angles = cl.viewangles;
    const bool strafe = StrafeHeld();
    if (strafe || (lookstrafe.value != 0 && in_mlook.value != 0)) {
        command.sidemove += m_side.value * mx;
    } else {
        angles[1] -= m_yaw.value * mx;
    }
    if (in_mlook.value != 0) View_StopDrift();
    // With strafe held, vertical motion moves the player even under mouse look, so the pitch is
    // left alone.
    if (in_mlook.value != 0 && !strafe) {
        angles[0] += m_pitch.value * my;
        ClampPitch();
        return;
    }
    if (strafe && noclip_anglehack)
        command.upmove -= m_forward.value * my;
    else
        command.forwardmove -= m_forward.value * my;
}

void Input_ApplyJoystickMove(usercmd_t& command) {
    unsigned pos[kJoyAxes];
    for (int i = 0; i < kJoyAxes; i++) pos[i] = joy.pos[i];
    // Changes the local copy only; joy.pos keeps the device's reading.
    if (joy_wwhack1.value != 0) pos[4] += kWwhack1UOffset;  // the U axis

    const float speed = ButtonHeld(Button::Speed) ? cl_movespeedkey.value : 1.0f;
    // Carries the frame time, so rates multiplied by it turn by the same angle per second at any
    // frame rate.
    const float aspeed = speed * static_cast<float>(host_frameseconds);
    const bool mlook = in_mlook.value != 0;
    const bool advanced = joy_advanced.value != 0;
    Vec3& angles = cl.viewangles;

    for (int i = 0; i < kJoyAxes; i++) {
        const int map = joy.axis_map[i];
        const int type = map & 15;
        const bool absolute = (map & kJoyAbsoluteAxis) != 0;
        // The cast to int comes before the subtraction, which would wrap for unsigned readings
        // below the centre. A reading of 16384 gives -16384, later scaled to -0.5.
        float offset = static_cast<float>(static_cast<int>(pos[i]) - kAxisCentre);
        if (type == AxisTurn && joy_wwhack2.value != 0) {
            // A stronger response near the edge for wheels, with a cap on the full turn.
            const float magnitude = std::min(
                std::pow(std::fabs(offset) * kWwhack2Scale, kWwhack2Power) * kWwhack2Gain, kWwhack2Cap);
            // The power is taken of the absolute offset, as a negative base with a fractional
            // exponent has no real result, and the sign is restored here. An offset of 8000
            // becomes about 5986; from roughly 15400 on the cap of 14000 holds, a value near 0.43.
            offset = offset < 0 ? -magnitude : magnitude;
        }
        float value = offset / kAxisScale;
        switch (type) {
            case AxisForward:
                // In the simple mode the forward axis changes role under mouse look: it then
                // steers the pitch, with the pitch threshold and sensitivity.
                if (advanced || !mlook) {
                    if (std::fabs(value) > joy_forwardthreshold.value) {
                        command.forwardmove +=
                            speed * value * joy_forwardsensitivity.value * cl_forwardspeed.value;
                    }
                } else if (std::fabs(value) > joy_pitchthreshold.value) {
                    const float step = value * joy_pitchsensitivity.value * cl_pitchspeed.value * aspeed;
                    // Only the sign of m_pitch matters here: a negative one, meaning inverted
                    // mouse look, inverts the stick too.
                    if (m_pitch.value < 0)
                        angles[0] -= step;
                    else
                        angles[0] += step;
                    View_StopDrift();
                } else if (lookspring.value == 0) {
                    // With lookspring off the view must not drift back to level, even while the
                    // stick rests inside the threshold.
                    View_StopDrift();
                }
                break;
            case AxisLook:
                if (!mlook) break;
                if (std::fabs(value) > joy_pitchthreshold.value) {
                    value *= joy_pitchsensitivity.value;
                    // An absolute axis adds degrees in proportion to its position without the
                    // frame time: 0.5 at speed 1 adds 90. The other kind is a turning rate.
                    if (absolute)
                        angles[0] += speed * value * kAbsoluteAxisDegrees;
                    else
                        angles[0] += value * cl_pitchspeed.value * aspeed;
                    View_StopDrift();
                } else if (lookspring.value == 0) {
                    View_StopDrift();
                }
                break;
            case AxisSide:
                if (std::fabs(value) > joy_sidethreshold.value) {
                    command.sidemove += speed * value * joy_sidesensitivity.value * cl_sidespeed.value;
                }
                break;
            case AxisTurn:
                // While strafing, the turn axis sidesteps instead and obeys the side threshold and
                // sensitivity, not the yaw ones.
                if (StrafeHeld() || (lookstrafe.value != 0 && mlook)) {
                    if (std::fabs(value) > joy_sidethreshold.value) {
                        command.sidemove -= speed * value * joy_sidesensitivity.value * cl_sidespeed.value;
                    }
                } else if (std::fabs(value) > joy_yawthreshold.value) {
                    if (absolute)
                        angles[1] += speed * value * joy_yawsensitivity.value * kAbsoluteAxisDegrees;
                    else
                        angles[1] += aspeed * value * joy_yawsensitivity.value * cl_yawspeed.value;
                }
                break;
            default:
                break;
        }
    }
    // Done once after the loop because more than one axis may have changed the pitch.
    ClampPitch();
}

void Input_JoyAdvancedUpdate() {
    // Clears every entry first, so the simple mode is left with just X for turning and Y for
    // forward movement.
    for (int& map : joy.axis_map) map = AxisNada;
    if (joy_advanced.value == 0) {
        joy.axis_map[0] = AxisTurn;
        joy.axis_map[1] = AxisForward;
    } else {
        for (int i = 0; i < kJoyAxes; i++) {
            const int value = static_cast<int>(kAxisVariables[i]->value);
            // Keeps the action in the low four bits and the absolute flag; other bits are dropped.
            // An action the switch in Input_ApplyJoystickMove does not know does nothing.
            joy.axis_map[i] = value & (15 | kJoyAbsoluteAxis);
        }
        if (std::strcmp(joy_name.string ? joy_name.string : "", "joystick") != 0) {
            Con_Write("\n%s configured\n\n", joy_name.string);
        }
    }
    joy.flags = kJoyReturnCentered | kJoyReturnButtons | kJoyReturnPov;
    for (int i = 0; i < kJoyAxes; i++) {
        if (joy.axis_map[i] != AxisNada) joy.flags |= kJoyReturnAxis[i];
    }
    joy.advanced_init = true;
}

void Input_JoyButtons() {
    if (!joy.avail) return;
    const std::uint32_t buttons = joy.posbuttons;
    // Works on the buttons stored by the last successful JoystickMove. The bound of 32 matches the
    // width of the mask, as a larger shift would be undefined.
    for (int i = 0; i < joy.numbuttons && i < 32; i++) {
        const std::uint32_t bit = 1u << i;
        const int key = i < kJoyButtonKeysBelow ? Key::Joy1 + i : Key::Aux1 + i;
        if ((buttons & bit) && !(joy.oldbuttons & bit)) Key_HandleEvent(key, true);
        if (!(buttons & bit) && (joy.oldbuttons & bit)) Key_HandleEvent(key, false);
    }
    joy.oldbuttons = buttons;
    if (!joy.haspov) return;
    std::uint32_t povstate = 0;
    for (int i = 0; i < kJoyPovKeys; i++) {
        // Turns the angle into a one-bit set so that the press and release test used for buttons
        // serves here too: 9000 sets bit 1, which is key 236. Moving on to 18000 releases 236 and
        // then presses 237.
        if (joy.pospov == kPovAngles[i]) povstate |= 1u << i;
    }
    for (int i = 0; i < kJoyPovKeys; i++) {
        const std::uint32_t bit = 1u << i;
        if ((povstate & bit) && !(joy.oldpov & bit)) Key_HandleEvent(kPovKeyBase + i, true);
        if (!(povstate & bit) && (joy.oldpov & bit)) Key_HandleEvent(kPovKeyBase + i, false);
    }
    joy.oldpov = povstate;
}
