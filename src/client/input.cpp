// The button commands, the impulse command with its weapon preferences, and the movement
// command built from the buttons and sent to the server.
#include "client/input.h"

#include "client/view.h"
#include "core/cmd.h"
#include "core/console.h"
#include "core/hooks.h"
#include "core/host_clock.h"
#include "core/message.h"
#include "net/protocol.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

// Turns button commands into the movement message for the server. The press and release handlers
// record in in_buttons which keys hold a button and mark what changed. CL_BuildBaseMove then turns
// the view and fills the speeds, using up those marks through CL_ButtonFraction, and CL_SendMove
// adds the action buttons and the pending impulse and sends the result. Reading a fraction clears
// its marks, so a button should be read once per frame, and the strafe and klook tests decide
// which function reads the shared keys. The client connection is reached through input_hooks, with
// a fallback for each empty hook.
inputbutton in_buttons[kNumButtons];
input_client_hooks input_hooks;

cvar_rec cl_upspeed("cl_upspeed", "200", CVAR_ARCHIVE);
cvar_rec cl_forwardspeed("cl_forwardspeed", "200", CVAR_ARCHIVE);
cvar_rec cl_backspeed("cl_backspeed", "200", CVAR_ARCHIVE);
cvar_rec cl_sidespeed("cl_sidespeed", "350", CVAR_ARCHIVE);
cvar_rec cl_movespeedkey("cl_movespeedkey", "2.0");
cvar_rec cl_yawspeed("cl_yawspeed", "140");
cvar_rec cl_pitchspeed("cl_pitchspeed", "150");
cvar_rec cl_anglespeedkey("cl_anglespeedkey", "1.5");
cvar_rec cl_autoimpulse("cl_autoimpulse", "0");

namespace {

constexpr float kDefaultLookUp = 70;  // until the input devices register their limits
constexpr float kDefaultLookDown = 80;
constexpr float kMaxRoll = 50;
// Also the last index of kWeaponNeeds, which has one more entry so that weapon numbers index it
// directly.
constexpr int kHighestWeapon = 8;

// What a weapon number needs before the preference list may choose it.
struct weapon_need {
    // A mask tested against the player's items, not an item number.
    int item;
    int stat;  // -1 for none
    // The smallest ammunition count that makes the weapon usable. The super shotgun row asks for 2
    // shells, so a player with 1 shell is passed over.
    int least;
};
// The row position is the weapon number, so rows must stay in this order.
constexpr weapon_need kWeaponNeeds[kHighestWeapon + 1] = {
    {0, -1, 0},  // no weapon 0
    {ItemMask(ItemBit::Axe), -1, 0},
    {ItemMask(ItemBit::Shotgun), Stat::Shells, 1},
    {ItemMask(ItemBit::SuperShotgun), Stat::Shells, 2},
    {ItemMask(ItemBit::Nailgun), Stat::Nails, 1},
    {ItemMask(ItemBit::SuperNailgun), Stat::Nails, 2},
    {ItemMask(ItemBit::GrenadeLauncher), Stat::Rockets, 1},
    {ItemMask(ItemBit::RocketLauncher), Stat::Rockets, 1},
    {ItemMask(ItemBit::Lightning), Stat::Cells, 1},
};

struct command_pair {
    const char* press;
    const char* release;
    Button button;
};

struct input_state {
    int pending_impulse = 0;
    // The last weapon number recorded while cl_autoimpulse was on. It is kept after the move is
    // sent, unlike pending_impulse.
    int auto_impulse = 0;
    // The host_realclock value of the last move that passed the rate limit.
    double last_send = 0;
    Vec3 own_angles;  // the view angles while no client supplies them
    // Counts moves when no count_move hook does.
    int own_moves = 0;
};

input_state input;

// The button is a template argument because a registered command handler receives no parameter to
// tell it which button it serves.
template <Button B>
void PressCmd() {
    CL_ButtonPress(CL_Button(B));
}

template <Button B>
void ReleaseCmd() {
    CL_ButtonRelease(CL_Button(B));
}

template <Button B>
void AddPair(const char* press, const char* release) {
    Cmd_AddCommand(press, PressCmd<B>);
    Cmd_AddCommand(release, ReleaseCmd<B>);
}

void NothingCmd() {}

// Looks at the down bit and leaves the marks alone, so it can be asked any number of times in a
// frame.
bool Held(Button which) {
    return CL_Button(which).state & IN_DOWN;
}

// Uses up the button's marks. A second call in the same frame sees a fresh press as held for the
// whole frame.
float Fraction(Button which) {
    return CL_ButtonFraction(CL_Button(which));
}

// Returns a reference, so turning by keys writes straight into the client's angles when the hook
// is set. The hook must return a valid pointer.
Vec3& ViewAngles() {
    if (input_hooks.view_angles) return *input_hooks.view_angles();
    return input.own_angles;
}

int Stage() {
    return input_hooks.signon_stage ? input_hooks.signon_stage() : 0;
}

// Reduces an angle to 0..360 in 1/65536 steps of a turn.
float AngleMod(float degrees) {
    // The mask also wraps negative angles: -90 becomes -16384 steps, masked to 49152, which reads
    // back as 270.
    const int steps = static_cast<int>(degrees * (65536.0f / 360.0f)) & 65535;
    return (360.0f / 65536.0f) * static_cast<float>(steps);
}

float VariableOr(const char* name, float fallback) {
    const cvar_rec* variable = Cvar_Lookup(name);
    return variable ? variable->value : fallback;
}

bool WeaponUsable(int weapon) {
    // Rejects numbers outside the table before it is indexed. Words that are not numbers arrive as
    // 0 and end here too.
    if (weapon < 1 || weapon > kHighestWeapon) return false;
    const weapon_need& need = kWeaponNeeds[weapon];
    // Without the hook the player holds nothing, so no weapon qualifies.
    const int items = input_hooks.items ? input_hooks.items() : 0;
    if (!(items & need.item)) return false;
    if (need.stat < 0) return true;
    const int have = input_hooks.stat ? input_hooks.stat(need.stat) : 0;
    return have >= need.least;
}

// Impulses above 8 are not weapons and are recorded as 0.
int AutoSwitchFor(int weapon) {
    return weapon > kHighestWeapon ? 0 : weapon;
}

// A button counts in the move when it is held or was pressed since the last move.
int ButtonBit(Button which, int bit) {
    inputbutton& button = CL_Button(which);
    // The press mark keeps a tap that began and ended between two moves: the button is up again,
    // yet its bit is set in one message.
    const int set = button.state & (IN_DOWN | IN_IMPULSE_DOWN) ? bit : 0;
    button.state &= ~IN_IMPULSE_DOWN;
    return set;
}

void PutAngle(sizebuf& message, float angle, bool precise) {
    if (precise)
        MSG_PutFloat(message, angle);
    else
        MSG_PutAngle(message, angle);
}

}  // namespace

inputbutton& CL_Button(Button which) {
    return in_buttons[static_cast<int>(which)];
}

void CL_InputRegisterVariables() {
    for (cvar_rec* variable : {&cl_upspeed, &cl_forwardspeed, &cl_backspeed, &cl_sidespeed, &cl_movespeedkey,
                               &cl_yawspeed, &cl_pitchspeed, &cl_anglespeedkey, &cl_autoimpulse})
        Cvar_RegisterVariable(variable);
}

// Each command name must keep its + or - sign, because the key bindings form the release command
// by swapping the first character.
void CL_InputSetup() {
    AddPair<Button::MoveUp>("+moveup", "-moveup");
    AddPair<Button::MoveDown>("+movedown", "-movedown");
    AddPair<Button::Left>("+left", "-left");
    AddPair<Button::Right>("+right", "-right");
    AddPair<Button::Forward>("+forward", "-forward");
    AddPair<Button::Back>("+back", "-back");
    AddPair<Button::LookUp>("+lookup", "-lookup");
    AddPair<Button::LookDown>("+lookdown", "-lookdown");
    AddPair<Button::Strafe>("+strafe", "-strafe");
    AddPair<Button::MoveLeft>("+moveleft", "-moveleft");
    AddPair<Button::MoveRight>("+moveright", "-moveright");
    AddPair<Button::Speed>("+speed", "-speed");
    AddPair<Button::Attack>("+attack", "-attack");
    AddPair<Button::Use>("+use", "-use");
    AddPair<Button::Jump>("+jump", "-jump");
    AddPair<Button::KLook>("+klook", "-klook");
    AddPair<Button::Button3>("+button3", "-button3");
    AddPair<Button::Button4>("+button4", "-button4");
    AddPair<Button::Button5>("+button5", "-button5");
    AddPair<Button::Button6>("+button6", "-button6");
    AddPair<Button::Button7>("+button7", "-button7");
    AddPair<Button::Button8>("+button8", "-button8");
    Cmd_AddCommand("impulse", CL_ImpulseCmd);
    // Mouse look is the variable in_mlook; the old commands stay so that scripts still run.
    Cmd_AddCommand("+mlook", NothingCmd);
    Cmd_AddCommand("-mlook", NothingCmd);
}

void CL_ButtonPress(inputbutton& button) {
    // The key number is added by the binding code. A command typed by hand has none and takes a
    // slot under kTypedKey, so it can hold the button beside a real key.
    const int key = Cmd_ArgCount() > 1 ? std::atoi(Cmd_ArgAt(1)) : kTypedKey;
    if (key == button.key1 || key == button.key2) return;  // the key repeats
    // 0 marks a free slot. Two slots let two keys share a button, such as 119 and 128 both bound
    // to +forward.
    if (!button.key1) {
        button.key1 = key;
    } else if (!button.key2) {
        button.key2 = key;
    } else {
        Con_Write("Three keys down for a button!\n");
        return;
    }
    // A second key on a held button takes its slot but adds no new press mark, so the fraction
    // does not drop back to 0.5.
    if (button.state & IN_DOWN) return;
    button.state |= IN_DOWN | IN_IMPULSE_DOWN;
}

void CL_ButtonRelease(inputbutton& button) {
    if (Cmd_ArgCount() < 2) {
        // Typed at the console: the button stops whichever keys held it.
        button.key1 = 0;
        button.key2 = 0;
        button.state = IN_IMPULSE_UP;
        return;
    }
    const int key = std::atoi(Cmd_ArgAt(1));
    // A release from a key that holds neither slot is ignored. This happens when its press was the
    // third key or never reached this button.
    if (button.key1 == key)
        button.key1 = 0;
    else if (button.key2 == key)
        button.key2 = 0;
    else
        return;
    if (button.key1 || button.key2) return;  // another key still holds it
    if (!(button.state & IN_DOWN)) return;
    // The press mark is kept, so a press and release within one frame are both seen by
    // CL_ButtonFraction.
    button.state = (button.state & ~IN_DOWN) | IN_IMPULSE_UP;
}

// Estimates the held part of the frame from the marks, since no times are stored. A press still
// held gives 0.5, a tap 0.25, a release followed by a new press 0.75, and a button held throughout
// 1. With cl_forwardspeed at 200, a tap of +forward moves at 50 for that frame.
float CL_ButtonFraction(inputbutton& button) {
    const bool pressed = button.state & IN_IMPULSE_DOWN;
    const bool released = button.state & IN_IMPULSE_UP;
    const bool down = button.state & IN_DOWN;
    float fraction = 0;
    if (pressed && !released)
        fraction = down ? 0.5f : 0;
    else if (pressed && released)
        fraction = down ? 0.75f : 0.25f;
    else if (!pressed && !released)
        fraction = down ? 1.0f : 0;
    // Keeps the down bit and clears both marks, so the next frame starts clean.
    button.state &= IN_DOWN;
    return fraction;
}

void CL_ImpulseCmd() {
    const int first = std::atoi(Cmd_ArgAt(1));
    // The first number is the default and stays in force when no weapon in the list is usable.
    input.pending_impulse = first;
    if (cl_autoimpulse.value == 0) return;
    input.auto_impulse = AutoSwitchFor(first);
    if (Cmd_ArgCount() < 3) return;
    // Starts at the first number, which is itself a candidate. For "impulse 7 3" with both weapons
    // held, no rockets and 5 shells, weapon 7 fails and 3 is chosen.
    for (int i = 1; i < Cmd_ArgCount(); ++i) {
        const int weapon = std::atoi(Cmd_ArgAt(i));
        if (!WeaponUsable(weapon)) continue;
        input.pending_impulse = weapon;
        input.auto_impulse = AutoSwitchFor(weapon);
        return;
    }
}

int CL_PendingImpulse() {
    return input.pending_impulse;
}

int CL_AutoSwitchImpulse() {
    return input.auto_impulse;
}

void CL_TurnByKeys() {
    // The angle speeds are degrees per second. A frame of 0.02 s at 140 turns 2.8 degrees, or 4.2
    // with the speed button held at 1.5.
    const float speed =
        static_cast<float>(host_frameseconds) * (Held(Button::Speed) ? cl_anglespeedkey.value : 1.0f);
    Vec3& angles = ViewAngles();

    // With strafe held, left and right keep their marks here so that CL_BuildBaseMove can read
    // them as sideways movement.
    if (!Held(Button::Strafe)) {
        angles[YAW] -= speed * cl_yawspeed.value * Fraction(Button::Right);
        angles[YAW] += speed * cl_yawspeed.value * Fraction(Button::Left);
        angles[YAW] = AngleMod(angles[YAW]);
    }
    if (Held(Button::KLook)) {
        View_StopDrift();
        // Looking up lowers the pitch. Forward and back are read here instead of in
        // CL_BuildBaseMove, which skips them while klook is held.
        angles[PITCH] -= speed * cl_pitchspeed.value * Fraction(Button::Forward);
        angles[PITCH] += speed * cl_pitchspeed.value * Fraction(Button::Back);
    }

    // Both fractions are stored because reading clears the marks, and the values are needed again
    // to decide whether to stop the drift.
    const float up = Fraction(Button::LookUp);
    const float down = Fraction(Button::LookDown);
    angles[PITCH] -= speed * cl_pitchspeed.value * up;
    angles[PITCH] += speed * cl_pitchspeed.value * down;
    if (up || down) View_StopDrift();

    const float look_up = VariableOr("cl_viewangles_up", kDefaultLookUp);
    const float look_down = VariableOr("cl_viewangles_down", kDefaultLookDown);
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires. The defaults allow -70 to 80.
    angles[PITCH] = std::clamp(angles[PITCH], -look_up, std::max(-look_up, look_down));
    angles[ROLL] = std::clamp(angles[ROLL], -kMaxRoll, kMaxRoll);
}

void CL_BuildBaseMove(usercmd_t& command) {
    // Returns before anything is read, so the command keeps its old contents and the button marks
    // wait.
    if (Stage() != Signon::Done) return;
    CL_TurnByKeys();
    // Resets the view angles in the command as well. They are not filled here, and CL_SendMove
    // sends whatever the command then holds.
    command = usercmd_t{};

    if (Held(Button::Strafe)) {
        command.sidemove += cl_sidespeed.value * Fraction(Button::Right);
        command.sidemove -= cl_sidespeed.value * Fraction(Button::Left);
    }
    // Adds to the strafe part above: holding strafe with both right keys gives 350 + 350 = 700.
    command.sidemove += cl_sidespeed.value * Fraction(Button::MoveRight);
    command.sidemove -= cl_sidespeed.value * Fraction(Button::MoveLeft);
    command.upmove += cl_upspeed.value * Fraction(Button::MoveUp);
    command.upmove -= cl_upspeed.value * Fraction(Button::MoveDown);
    if (!Held(Button::KLook)) {
        command.forwardmove += cl_forwardspeed.value * Fraction(Button::Forward);
        command.forwardmove -= cl_backspeed.value * Fraction(Button::Back);
    }
    // Scales after all parts are summed, so it applies to every direction alike.
    if (Held(Button::Speed)) {
        command.forwardmove *= cl_movespeedkey.value;
        command.sidemove *= cl_movespeedkey.value;
        command.upmove *= cl_movespeedkey.value;
    }
}

void CL_SendMove(const usercmd_t& command) {
    // Runs before the rate limit, so the stored command is current even in frames that send
    // nothing.
    if (input_hooks.store_command) input_hooks.store_command(command);

    const int players = input_hooks.max_clients ? input_hooks.max_clients() : 1;
    // Returning here leaves the press marks and the impulse untouched, so they go out with the
    // next move that is built.
    if (players > 1 && host_realclock - input.last_send < sys_ticrate.value) return;
    input.last_send = host_realclock;

    std::uint8_t storage[kMoveMessageSize];
    sizebuf message;
    SZ_Attach(message, storage, kMoveMessageSize);
    MSG_PutByte(message, Clc::Move);
    MSG_PutFloat(message, static_cast<float>(input_hooks.server_time ? input_hooks.server_time() : 0));
    const bool precise = impaim.value != 0;
    for (int i = 0; i < 3; ++i) PutAngle(message, command.viewangles[i], precise);
    // The cast drops the fraction: a speed of 87.5 is sent as 87.
    MSG_PutShort(message, static_cast<int>(command.forwardmove));
    MSG_PutShort(message, static_cast<int>(command.sidemove));
    MSG_PutShort(message, static_cast<int>(command.upmove));

    int bits = ButtonBit(Button::Attack, MoveButton::Attack) | ButtonBit(Button::Jump, MoveButton::Jump);
    // The extra buttons must be consecutive in Button, starting at Button3, and their bits
    // consecutive too, because both are reached by counting up.
    for (int extra = 0; extra < MoveButton::kExtraButtons; ++extra)
        bits |= ButtonBit(static_cast<Button>(static_cast<int>(Button::Button3) + extra),
                          MoveButton::Button3 << extra);
    MSG_PutByte(message, bits);
    MSG_PutByte(message, input.pending_impulse);
    // Cleared once written, so one impulse command appears in a single message.
    input.pending_impulse = 0;

    // Comes after the marks are used up, so presses made during a demo do not pile up and fire
    // when it ends.
    if (core_hooks.demo_playback && core_hooks.demo_playback()) return;

    const int moves = input_hooks.count_move ? input_hooks.count_move() : ++input.own_moves;
    if (moves <= 2) return;  // the server is not ready for moves before then

    // With no send hook the message is dropped quietly. A hook that returns false means the
    // connection is gone.
    if (input_hooks.send_unreliable && !input_hooks.send_unreliable(message)) {
        Con_Write("CL_SendMove: lost server connection\n");
        if (input_hooks.drop_connection) input_hooks.drop_connection();
    }
}
