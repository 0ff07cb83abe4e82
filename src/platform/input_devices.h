// The mouse and the joystick: view turns, movement and key events. The mouse is read from the
// cursor (grabbed and put back at the window centre each frame) or, with "-dinput", as
// relative motion; the joystick through the window system with a mapping of its six axes.
// Video decides when the mouse is grabbed; the movement command calls Input_Move.
#pragma once

#include "core/cvar.h"
#include "server/server.h"  // usercmd_t

#include <cstdint>

inline constexpr int kMouseButtons = 3;
inline constexpr int kJoyAxes = 6;
inline constexpr int kJoyPovKeys = 4;

// Axis types of the joystick mapping (the low 4 bits of a joyadvaxis value).
enum JoyAxisType : int { AxisNada = 0, AxisForward = 1, AxisLook = 2, AxisSide = 3, AxisTurn = 4 };
inline constexpr int kJoyAbsoluteAxis = 0x10;
// Position-request flags: each axis (X, Y, Z, R, U, V), buttons, the hat and centred values.
inline constexpr std::uint32_t kJoyReturnAxis[kJoyAxes] = {1, 2, 4, 8, 16, 32};
inline constexpr std::uint32_t kJoyReturnButtons = 0x80;
inline constexpr std::uint32_t kJoyReturnPov = 0x40;
inline constexpr std::uint32_t kJoyReturnCentered = 0x400;

struct mouse_state_t {
    bool active = false;  // a mouse is present ("-nomouse" clears it)
    bool dinput = false;  // relative motion stands in for the cursor
    bool dinput_acquired = false;
    bool grab_wanted = false;
    bool grabbed = false;
    bool cursor_shown = true;
    int accum_x = 0, accum_y = 0;  // cursor offsets summed between moves
    int old_x = 0, old_y = 0;      // last frame's raw move (m_filter)
    int buttons = 0;               // bits of the three buttons
    int old_buttons = 0;
    // The system's acceleration thresholds and speed as found at start, and those set while
    // grabbed (no acceleration).
    int saved_parms[3] = {0, 0, 0};
    int grab_parms[3] = {0, 0, 1};
    bool parms_read = false;
    bool parms_applied = false;
};
extern mouse_state_t mouse;

struct joy_state_t {
    bool avail = false;
    int id = 0;
    int numbuttons = 0;
    bool haspov = false;
    std::uint32_t oldbuttons = 0;
    std::uint32_t oldpov = 0;
    int axis_map[kJoyAxes] = {};                                          // JoyAxisType with kJoyAbsoluteAxis
    std::uint32_t flags = 0;                                              // the position request
    bool advanced_init = false;                                           // the mapping was built
    unsigned pos[kJoyAxes] = {32768, 32768, 32768, 32768, 32768, 32768};  // last read, 0..65535
    std::uint32_t posbuttons = 0;
    int pospov = -1;
};
extern joy_state_t joy;

extern cvar_rec m_filter, in_joystick, joy_name, joy_advanced, joy_advaxisx, joy_advaxisy, joy_advaxisz,
    joy_advaxisr, joy_advaxisu, joy_advaxisv, joy_forwardthreshold, joy_sidethreshold, joy_pitchthreshold,
    joy_yawthreshold, joy_forwardsensitivity, joy_sidesensitivity, joy_pitchsensitivity, joy_yawsensitivity,
    joy_wwhack1, joy_wwhack2, cl_viewangles_down, cl_viewangles_up;

// Variables, commands, the mouse and the joystick (host start-up).
void Input_Init();
// Lets the mouse go, shows the cursor, ends relative motion (host shutdown).
void Input_Shutdown();
void Input_GrabMouse();
void Input_ReleaseMouse();
void Input_ShowCursor();
void Input_HideCursor();
// Keeps the cursor inside the window while grabbed.
void Input_ClipCursor();
// The buttons held (bits 0..2: left, right, middle): changes become MOUSE1..MOUSE3 events.
void Input_MouseEvent(int buttons);
// Forgets motion and buttons held so far (while grabbed).
void Input_ClearMouseStates();
// Sums the cursor's offset from the window centre and puts it back (long sound mixing).
void Input_AccumulateMouse();
// Adds the mouse and joystick to the move command and the view angles (once a command).
void Input_Move(usercmd_t& command);
// The joystick's buttons and hat as key events (once a host frame).
void Input_JoyButtons();
// Builds the axis mapping from joyadvanced and the joyadvaxis variables.
void Input_JoyAdvancedUpdate();

// The mouse's part of a move from a raw step (mx, my) in counts: filter and sensitivity, then
// the turn or movement it gives (the arithmetic of Input_Move, without the device).
void Input_ApplyMouseMove(int mx, int my, usercmd_t& command);
// The joystick's part of a move from the last position read.
void Input_ApplyJoystickMove(usercmd_t& command);
