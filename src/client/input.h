// Movement input: key presses arrive as the button commands ("+forward 119" down,
// "-forward 119" up), each pair driving one button; once a frame the buttons become the
// movement command that goes to the server.
#pragma once

#include "client/client.h"
#include "core/cvar.h"
#include "core/mathlib.h"
#include "server/server.h"  // usercmd_t, the move command shared with the server

struct sizebuf;

inline constexpr int kMoveMessageSize = 128;
inline constexpr int kTypedKey = -1;  // a button command typed without a key number

inline constexpr int kNumButtons = static_cast<int>(Button::Count);

extern inputbutton in_buttons[kNumButtons];

// What movement input needs of the client connection and its per-level state. host/ fills
// these at start-up; an empty hook answers as a client with no level (Signon::None, one
// player, nothing held, no connection). Hooks so that the tests drive the input without one.
struct input_client_hooks {
    int (*signon_stage)() = nullptr;  // a Signon stage; moves are built only at Signon::Done
    int (*max_clients)() = nullptr;
    double (*server_time)() = nullptr;  // the newest server message time
    int (*items)() = nullptr;
    int (*stat)(int index) = nullptr;
    Vec3* (*view_angles)() = nullptr;  // the client's view angles, turned by the keys
    void (*store_command)(const usercmd_t& command) = nullptr;  // cl's last command
    int (*count_move)() = nullptr;  // adds one to cl's move-message count, returns the count
    // Sends the move unreliably; false when the connection is lost.
    bool (*send_unreliable)(const sizebuf& message) = nullptr;
    void (*drop_connection)() = nullptr;
};
extern input_client_hooks input_hooks;

extern cvar_rec cl_upspeed, cl_backspeed, cl_anglespeedkey, cl_autoimpulse;

// Registers the movement variables above (the client's start-up calls it in its order).
void CL_InputRegisterVariables();
// Registers the button commands, "+mlook"/"-mlook" (which do nothing) and "impulse".
void CL_InputSetup();

// The handlers behind every "+name" / "-name" pair; the key number is argument 1.
void CL_ButtonPress(inputbutton& button);
void CL_ButtonRelease(inputbutton& button);
// How much of the frame the button was held; consumes the press and release marks.
float CL_ButtonFraction(inputbutton& button);

// "impulse <n> [<weapon> ...]": the impulse for the next move; with cl_autoimpulse and a list of
// weapons, the first weapon of the list that the player holds with ammunition.
void CL_ImpulseCmd();
int CL_PendingImpulse();     // for tests: sent with the next move, then 0
int CL_AutoSwitchImpulse();  // the weapon 1..8 the preference list chose, 0 none

// Turns the view angles by the turning keys over this host frame.
void CL_TurnByKeys();
// Turns, then fills the command from the movement keys (nothing before Signon::Done).
void CL_BuildBaseMove(usercmd_t& command);
// Stores the command as the last one and sends it, at most once per sys_ticrate with several
// players; the first two moves of a level are not sent, and nothing is sent during a demo.
void CL_SendMove(const usercmd_t& command);
