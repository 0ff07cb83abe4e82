/*
 * Builds r_refdef and the weapon model's pose from the client state cl, then hands over to the
 * renderer. View_RenderView chooses between the intermission view, the last view while paused, and
 * View_ComputeView, which layers drift, bob, kick, sway, offsets and stair smoothing in an order
 * that matters. Colour takes a second path: the shifts are written into cl.cshifts, and
 * View_UpdatePalette compares them with their previous copy, fades two of them and reblends
 * r_view_blend on a change. What must last between frames sits in cl or in this module's view
 * record.
 */
#include "client/view.h"

#include "assets/model.h"
#include "assets/palette.h"
#include "client/chase.h"
#include "client/cl_main.h"
#include "client/client.h"
#include "client/input.h"
#include "client/teamplay.h"
#include "core/cmd.h"
#include "core/console.h"
#include "core/host_clock.h"
#include "core/strings.h"
#include "net/protocol.h"
#include "render/render.h"
#include "server/server.h"
#include "sound/sound.h"
#include "ui/screen.h"

#include <cmath>
#include <cstdlib>

// v_centermove is how many seconds of full forward movement start the recentring of the pitch.
// v_centerspeed serves twice: as the drift's starting speed and as the amount added to that speed
// per second.
cvar_rec v_centermove("v_centermove", "0.15");
cvar_rec v_centerspeed("v_centerspeed", "500");
cvar_rec v_iyaw_cycle("v_iyaw_cycle", "2");
cvar_rec v_iroll_cycle("v_iroll_cycle", "0.5");
cvar_rec v_ipitch_cycle("v_ipitch_cycle", "1");
cvar_rec v_iyaw_level("v_iyaw_level", "0.3");
cvar_rec v_iroll_level("v_iroll_level", "0.1");
cvar_rec v_ipitch_level("v_ipitch_level", "0.3");
// At 0 there is no sway during play; the intermission view passes its own scale of 1 and sways
// regardless.
cvar_rec v_idlescale("v_idlescale", "0");
cvar_rec crosshair("crosshair", "0", CVAR_ARCHIVE);
cvar_rec cl_crossx("cl_crossx", "0");
cvar_rec cl_crossy("cl_crossy", "0");
cvar_rec gl_cshiftpercent("gl_cshiftpercent", "100");
cvar_rec scr_ofsx("scr_ofsx", "0");
cvar_rec scr_ofsy("scr_ofsy", "0");
cvar_rec scr_ofsz("scr_ofsz", "0");
cvar_rec cl_bob("cl_bob", "0.02");
// Nonzero turns on SecondBobStyle while cl_bob is nonzero. In addition, 2 lets it pull scr_ofsy, 3
// copies the weapon's roll and yaw to the view, and 4 gives the view the entity's roll and yaw.
cvar_rec cl_bobk2("cl_bobk2", "2", CVAR_ARCHIVE);
cvar_rec cl_stepsound("cl_stepsound", "0");
cvar_rec gl_fademodels("gl_fademodels", "0");
cvar_rec cl_bobcycle("cl_bobcycle", "0.6");
// Fraction of the bob cycle given to the upper half of the sine wave; the lower half gets the
// remainder.
cvar_rec cl_bobup("cl_bobup", "0.5");
cvar_rec v_kicktime("v_kicktime", "0.5");
cvar_rec v_kickroll("v_kickroll", "0.6");
cvar_rec v_kickpitch("v_kickpitch", "0.6");
cvar_rec v_gamma("v_gamma", "1", CVAR_ARCHIVE);

namespace {

// Bob limits, in units.
constexpr float kBobLow = -7, kBobHigh = 4;
// The eye stays this far inside the player's box.
constexpr float kEyeSide = 14, kEyeBelow = 22, kEyeAbove = 30;
// Damage shift: percent per point of damage, its limit and the smallest count.
constexpr int kDamagePercentPerPoint = 3, kDamagePercentMax = 150, kDamageMinCount = 10;
// Percent lost each second by the damage and bonus shifts.
constexpr float kDamageFade = 150, kBonusFade = 100;
// A dead player's view lies on its side.
constexpr float kDeadRoll = 80;
// The second bob style's amplitude step and its pull on scr_ofsy.
constexpr float kBob2Step = 0.01f, kBob2OffsetPull = 0.99f;
constexpr char kStepSound[] = "demon/dland2.wav";

constexpr colourshift_t kEmptyShiftDefault{{130, 80, 50}, 0};
constexpr colourshift_t kWaterShift{{130, 80, 50}, 64};
constexpr colourshift_t kSlimeShift{{0, 25, 5}, 150};
constexpr colourshift_t kLavaShift{{255, 80, 0}, 150};
constexpr colourshift_t kBonusShift{{215, 186, 69}, 50};

struct powerup_shift {
    int item;
    colourshift_t shift;
};
// Rows are tried from the top and the first item held wins, so their order is a priority: with
// both Quad and Invulnerability the screen takes the Quad colour alone.
constexpr powerup_shift kPowerupShifts[] = {
    {ItemMask(ItemBit::Quad), {{0, 0, 255}, 30}},
    {ItemMask(ItemBit::Suit), {{0, 255, 0}, 20}},
    {ItemMask(ItemBit::Invisibility), {{100, 100, 100}, 100}},
    {ItemMask(ItemBit::Invulnerability), {{255, 255, 0}, 30}},
};

// View_NewLevel clears the damage and stair fields; empty_shift and last_gamma carry over into the
// next level.
struct view_state {
    colourshift_t empty_shift = kEmptyShiftDefault;  // "v_cshift" sets it
    // damage_time is the seconds left of the kick. Roll and pitch keep the full strength and are
    // scaled by the time left when the view is computed.
    float damage_time = 0, damage_roll = 0, damage_pitch = 0;
    // Smoothed height of the player; StairStep leaves it at the entity's height or at most
    // kStairMaxLag below it.
    float stair_z = 0;
    float last_gamma = 1;
};
view_state view;

// An index outside the entity array falls back to entity 0, so callers can use the reference
// without a check.
clentity_t& ViewEntity() {
    const int number = cl.viewentity >= 0 && cl.viewentity < MAX_EDICTS ? cl.viewentity : 0;
    return cl_entities[number];
}

// The cycle variable is in radians per second and the level is the peak. At the yaw defaults the
// sway repeats about every 3.14 seconds and, with scale 1, reaches 0.3 to either side.
float Sway(float scale, const cvar_rec& cycle, const cvar_rec& level) {
    return scale * std::sin(static_cast<float>(cl.time) * cycle.value) * level.value;
}

void AddIdle(float scale) {
    r_refdef.viewangles[ROLL] += Sway(scale, v_iroll_cycle, v_iroll_level);
    r_refdef.viewangles[PITCH] += Sway(scale, v_ipitch_cycle, v_ipitch_level);
    r_refdef.viewangles[YAW] += Sway(scale, v_iyaw_cycle, v_iyaw_level);
}

// Limits the eye after the scr_ofs offsets, whatever their size: with the player at x = 100, an
// eye pushed to x = 120 comes back to 114.
void BoundOffsets(const Vec3& origin) {
    Vec3& eye = r_refdef.vieworg;
    for (int axis = 0; axis < 2; ++axis)
        eye[axis] = std::fmax(origin[axis] - kEyeSide, std::fmin(eye[axis], origin[axis] + kEyeSide));
    eye.z = std::fmax(origin.z - kEyeBelow, std::fmin(eye.z, origin.z + kEyeAbove));
}

// The cast drops the fraction, so a small loss still costs a whole point: 50 less 0.4 is stored as
// 49.
void FadeShift(colourshift_t& shift, float per_second) {
    shift.percent = static_cast<int>(static_cast<float>(shift.percent) -
                                     static_cast<float>(host_frameseconds) * per_second);
    if (shift.percent < 1) shift.percent = 0;
}

// Adds to angles that the weapon already has, so it must run after they are set for the frame. The
// phase advances with client time, while the amplitude moves by a fixed step per call.
void SecondBobStyle(clentity_t& weapon, float bob) {
    const float phase = cl.bob2_phase + static_cast<float>(cl.time - cl.oldtime);
    const float s = std::sin(phase * kPiF);
    float& amplitude = cl.bob2_amplitude;
    weapon.angles[ROLL] += bob * s * 5 * amplitude * 0.5f;
    weapon.angles[YAW] += amplitude * std::cos(phase) * s * 5;
    weapon.angles[PITCH] -= s * amplitude * std::sin(phase) * 0.5f;
    cl.bob2_phase = phase;
    const bool pull_offset = cl_bobk2.value == 2;
    // Moving shrinks the swing towards 0 and standing still lets it grow towards 1. In style 2 the
    // sideways offset slides towards -1 while moving and decays back towards 0 at rest.
    if (bob != 0) {
        if (amplitude > 0) amplitude -= kBob2Step;
        if (pull_offset && scr_ofsy.value > -1) scr_ofsy.value -= kBob2Step;
    } else if (amplitude < 1) {
        amplitude += kBob2Step;
        if (pull_offset && scr_ofsy.value < 0) scr_ofsy.value *= kBob2OffsetPull;
    }
}

// Climbing makes the view lag and catch up. With the entity at z = 18, stair_z at 0 and a frame of
// 0.0125 s, the height rises to 1; the gap of 17 is over 12, so stair_z becomes 6 and eye and
// weapon drop by 12. In the air or going down, the view follows at once.
void StairStep(const clentity_t& entity, clentity_t& weapon) {
    if (cl.onground && entity.origin.z - view.stair_z > 0) {
        // Client time can step backwards; the floor at 0 keeps the smoothed height from sinking
        // then.
        const float step_time = std::fmax(static_cast<float>(cl.time - cl.oldtime), 0.0f);
        view.stair_z = std::fmin(view.stair_z + step_time * kStairRiseSpeed, entity.origin.z);
        if (entity.origin.z - view.stair_z > kStairMaxLag) {
            if (cl_stepsound.value != 0 && cl_hooks.start_sound) {
                const float r = Math_Random01();
                if (sfx_t* sound = S_CacheSoundName(kStepSound))
                    cl_hooks.start_sound(-1, 0, sound, entity.origin, 1 / (8 + r * 17), 1);
            }
            view.stair_z = entity.origin.z - kStairMaxLag;
        }
        const float lag = view.stair_z - entity.origin.z;
        r_refdef.vieworg.z += lag;
        weapon.origin.z += lag;
    } else {
        view.stair_z = entity.origin.z;
    }
}

}  // namespace

void View_Startup() {
    Cmd_AddCommand("v_cshift", View_CshiftCmd);
    Cmd_AddCommand("bf", View_BonusFlashCmd);
    Cmd_AddCommand("centerview", View_StartDrift);
    for (cvar_rec* v : {&v_centermove, &v_centerspeed, &v_iyaw_cycle, &v_iroll_cycle, &v_ipitch_cycle,
                        &v_iyaw_level, &v_iroll_level, &v_ipitch_level, &v_idlescale, &crosshair, &cl_crossx,
                        &cl_crossy, &gl_cshiftpercent, &scr_ofsx, &scr_ofsy, &scr_ofsz})
        Cvar_RegisterVariable(v);
    // The roll variables may already be registered elsewhere, so they are looked up first.
    if (!Cvar_Lookup(cl_rollspeed.name)) View_RegisterRollVariables();
    for (cvar_rec* v : {&cl_bob, &cl_bobk2, &cl_stepsound, &gl_fademodels, &cl_bobcycle, &cl_bobup,
                        &v_kicktime, &v_kickroll, &v_kickpitch, &v_gamma})
        Cvar_RegisterVariable(v);
    // Starting from the current value keeps the first palette update from seeing a gamma change.
    view.last_gamma = v_gamma.value;
}

void View_NewLevel() {
    view.damage_time = view.damage_roll = view.damage_pitch = 0;
    view.stair_z = 0;
}

namespace {

// "mod_showspeed" values past the stats: the player's location line.
constexpr int kShowSpeedLocation = 15;

// "mod_showspeed": the full speed, and with Stat::Weapon..Stat::Monsters that stat by number,
// with kShowSpeedLocation the location.
void ShowSpeed() {
    // Indexed by stat number, so the order must match the Stat constants.
    static const char* const stat_names[] = {"health",        "frags",        "weapon",       "ammo",
                                             "armor",         "weapon frame", "shells",       "nails",
                                             "rockets",       "cells",        "activeweapon", "totalsecrets",
                                             "totalmonsters", "secrets",      "monsters"};
    const float speed = Math_Length(cl.velocity);
    HUD_AddTextSlot(50, 50, 0, 0, Com_Format("speed: %5.1f\n", speed));
    const int shown = static_cast<int>(mod_showspeed.value);
    if (shown >= Stat::Weapon && shown <= Stat::Monsters)
        HUD_AddTextSlot(50, 58, 0, 0, Com_Format("%s %d\n", stat_names[shown], cl.stats[shown]));
    else if (shown == kShowSpeedLocation)
        HUD_AddTextSlot(50, 58, 0, 0, CL_LocationText());
}

}  // namespace

// With the default cycle of 0.6 and time 1.35, the remainder 0.15 is a quarter of the cycle. That
// maps to half of pi, where the sine is 1. A speed of 320 then gives 320 * 0.02 = 6.4, which the
// upper limit cuts to 4.
float View_CalcBob() {
    if (cl_bob.value == 0 || cl_bobcycle.value == 0) return 0;
    const double period = cl_bobcycle.value;
    double cycle = cl.time - static_cast<double>(static_cast<long long>(cl.time / period)) * period;
    cycle /= period;
    const double up = cl_bobup.value;
    if (cycle < up)
        cycle = kPi * cycle / up;
    else
        cycle = kPi + kPi * (cycle - up) / (1.0 - up);
    const float speed = Math_LengthXY(cl.velocity);
    float bob = speed * cl_bob.value;
    bob = bob * 0.3f + bob * 0.7f * static_cast<float>(std::sin(cycle));
    // The speed display hangs on this call, so it does not appear when cl_bob or cl_bobcycle is 0.
    if (mod_showspeed.value) ShowSpeed();
    return std::fmax(kBobLow, std::fmin(bob, kBobHigh));
}

void View_StartDrift() {
    // A stop made at this same client time wins. nodrift and driftmove stay as they are, so
    // View_DriftPitch can try again on a later frame.
    if (cl.laststop == cl.time) return;
    // A drift already under way keeps the speed it has built up.
    if (cl.nodrift || cl.pitchvel == 0) {
        cl.pitchvel = v_centerspeed.value;
        cl.nodrift = 0;
        cl.driftmove = 0;
    }
}

void View_StopDrift() {
    cl.laststop = cl.time;
    cl.nodrift = 1;
    cl.pitchvel = 0;
}

void View_DriftPitch() {
    if (noclip_anglehack || !cl.onground || cl_link.demoplayback) {
        cl.driftmove = 0;
        cl.pitchvel = 0;
        return;
    }
    const float frame_time = static_cast<float>(host_frameseconds);
    // While drift is stopped, this counts time at full forward speed; a frame below that speed
    // starts the count again.
    if (cl.nodrift) {
        if (std::fabs(cl.cmd.forwardmove) < cl_forwardspeed.value)
            cl.driftmove = 0;
        else
            cl.driftmove += frame_time;
        if (cl.driftmove > v_centermove.value) View_StartDrift();
        return;
    }
    const float delta = cl.idealpitch - cl.viewangles[PITCH];
    if (delta == 0) {
        cl.pitchvel = 0;
        return;
    }
    // A step past the target is cut to land on it. With 10 to go, speed 500 and frames of 0.01 s,
    // the first step is 5; the second would be 5.05, is cut to 5 and ends the drift.
    float move = frame_time * cl.pitchvel;
    cl.pitchvel += frame_time * v_centerspeed.value;
    if (delta > 0) {
        if (move > delta) {
            cl.pitchvel = 0;
            move = delta;
        }
        cl.viewangles[PITCH] += move;
    } else {
        if (move > -delta) {
            cl.pitchvel = 0;
            move = -delta;
        }
        cl.viewangles[PITCH] -= move;
    }
}

void View_ParseDamage(int armour, int blood, const Vec3& from) {
    // Armour 30 and blood 10 give a count of 20, which adds 60 to the shift. Small hits count as
    // 10, so they still show.
    int count = (blood + armour) / 2;
    if (count < kDamageMinCount) count = kDamageMinCount;
    cl.faceanimtime = static_cast<float>(cl.time) + 0.2f;

    colourshift_t& shift = cl.cshifts[CSHIFT_DAMAGE];
    shift.percent += kDamagePercentPerPoint * count;
    if (shift.percent < 0) shift.percent = 0;
    if (shift.percent > kDamagePercentMax) shift.percent = kDamagePercentMax;
    if (armour > blood) {
        shift.destcolor[0] = 200, shift.destcolor[1] = 100, shift.destcolor[2] = 100;
    } else if (armour) {
        shift.destcolor[0] = 220, shift.destcolor[1] = 50, shift.destcolor[2] = 50;
    } else {
        shift.destcolor[0] = 255, shift.destcolor[1] = 0, shift.destcolor[2] = 0;
    }

    const clentity_t& entity = ViewEntity();
    // The unit direction is split along the entity's axes: a hit from the right goes fully into
    // roll, one from the front fully into pitch. A count of 20 from the right gives a roll of 20 *
    // 0.6 = 12.
    Vec3 direction = from - entity.origin;
    Math_MakeUnit(direction);
    Vec3 forward, right;
    Math_AnglesToVectors(entity.angles, &forward, &right, nullptr);
    view.damage_roll = static_cast<float>(count) * Dot(direction, right) * v_kickroll.value;
    view.damage_pitch = static_cast<float>(count) * Dot(direction, forward) * v_kickpitch.value;
    view.damage_time = v_kicktime.value;
}

void View_SetContentsShift(int contents) {
    colourshift_t& shift = cl.cshifts[CSHIFT_CONTENTS];
    switch (contents) {
        case CONTENTS_LAVA:
            shift = kLavaShift;
            break;
        case CONTENTS_SLIME:
            shift = kSlimeShift;
            break;
        case CONTENTS_EMPTY:
        case CONTENTS_SOLID:
            shift = view.empty_shift;
            break;
        default:
            shift = kWaterShift;
            break;
    }
}

void View_SetPowerupShifts() {
    for (const powerup_shift& row : kPowerupShifts) {
        if (cl.items & row.item) {
            cl.cshifts[CSHIFT_POWERUP] = row.shift;
            return;
        }
    }
    cl.cshifts[CSHIFT_POWERUP].percent = 0;
}

void View_BlendShifts() {
    float r = 0, g = 0, b = 0, a = 0;
    // Shifts are layered in array order. Weights 0.2 and then 0.4 give a = 0.2 + 0.4 * 0.8 = 0.52,
    // and the second colour takes 0.4 / 0.52, about 77 percent, of the mix. Skipping zero weights
    // also avoids dividing by an a of 0.
    for (const colourshift_t& shift : cl.cshifts) {
        if (gl_cshiftpercent.value == 0) continue;
        float weight = static_cast<float>(shift.percent) * gl_cshiftpercent.value / 100.0f / 255.0f;
        if (weight == 0) continue;
        a += weight * (1 - a);
        weight /= a;
        r = r * (1 - weight) + static_cast<float>(shift.destcolor[0]) * weight;
        g = g * (1 - weight) + static_cast<float>(shift.destcolor[1]) * weight;
        b = b * (1 - weight) + static_cast<float>(shift.destcolor[2]) * weight;
    }
    r_view_blend[0] = r / 255;
    r_view_blend[1] = g / 255;
    r_view_blend[2] = b / 255;
    r_view_blend[3] = std::fmax(0.0f, std::fmin(a, 1.0f));
}

void View_UpdatePalette() {
    View_SetPowerupShifts();
    bool changed = false;
    for (int i = 0; i < NUM_CSHIFTS; ++i) {
        colourshift_t& now = cl.cshifts[i];
        colourshift_t& before = cl.prev_cshifts[i];
        if (now.percent != before.percent) {
            changed = true;
            before.percent = now.percent;
        }
        for (int j = 0; j < 3; ++j) {
            if (now.destcolor[j] != before.destcolor[j]) {
                changed = true;
                before.destcolor[j] = now.destcolor[j];
            }
        }
    }
    // Fading comes after the comparison, so the lower values are noticed and blended on the next
    // call.
    FadeShift(cl.cshifts[CSHIFT_DAMAGE], kDamageFade);
    FadeShift(cl.cshifts[CSHIFT_BONUS], kBonusFade);
    if (v_gamma.value != view.last_gamma) {
        view.last_gamma = v_gamma.value;
        scr.recalc = true;
        changed = true;
    }
    if (changed) View_BlendShifts();
}

void View_ComputeView() {
    // Must come first: it changes cl.viewangles, which the rest of this function reads.
    View_DriftPitch();
    clentity_t& entity = ViewEntity();
    clentity_t& weapon = cl.viewent;
    entity.angles[YAW] = cl.viewangles[YAW];
    // Entity pitch has the opposite sign to view pitch; the weapon's pitch below is negated for
    // the same reason.
    entity.angles[PITCH] = -cl.viewangles[PITCH];

    const float bob = View_CalcBob();
    Vec3& eye = r_refdef.vieworg;
    eye = entity.origin;
    eye.z += cl.viewheight + bob;
    // A fraction off the whole units keeps the eye off the planes that the map is built on.
    eye += Vec3(1.0f / 32, 1.0f / 32, 1.0f / 32);

    Vec3& angles = r_refdef.viewangles;
    angles = cl.viewangles;
    angles[ROLL] += View_RollAngle(entity.angles, cl.velocity);
    if (view.damage_time > 0) {
        // The kick fades linearly: with 0.25 s left of 0.5, half of it applies. The test avoids a
        // division by 0 if v_kicktime is cleared during a kick.
        const float share = v_kicktime.value != 0 ? view.damage_time / v_kicktime.value : 0;
        angles[ROLL] += share * view.damage_roll;
        angles[PITCH] += share * view.damage_pitch;
        view.damage_time -= static_cast<float>(host_frameseconds);
    }
    // Replaces the roll from movement and damage, but comes before the idle sway, which still adds
    // to it.
    if (cl.stats[Stat::Health] <= 0) angles[ROLL] = kDeadRoll;
    AddIdle(v_idlescale.value);

    Vec3 forward, right, up;
    Math_AnglesToVectors({angles[PITCH], entity.angles[YAW], entity.angles[ROLL]}, &forward, &right, &up);
    eye += scr_ofsx.value * forward + scr_ofsy.value * right + scr_ofsz.value * up;
    // Bounding comes before StairStep, whose lag may therefore lower the eye further.
    BoundOffsets(entity.origin);

    weapon.angles[YAW] = angles[YAW];
    weapon.angles[PITCH] = -angles[PITCH];
    weapon.angles[ROLL] = cl.viewangles[ROLL];
    weapon.angles[ROLL] -= Sway(v_idlescale.value, v_iroll_cycle, v_iroll_level);
    weapon.angles[PITCH] -= Sway(v_idlescale.value, v_ipitch_cycle, v_ipitch_level);
    weapon.angles[YAW] -= Sway(v_idlescale.value, v_iyaw_cycle, v_iyaw_level);
    weapon.origin = entity.origin + 0.4f * bob * forward;
    weapon.origin.z += cl.viewheight + bob;

    if (cl_bob.value != 0 && cl_bobk2.value != 0) SecondBobStyle(weapon, bob);
    // Runs after SecondBobStyle so that style 3 picks up the swing just added to the weapon.
    if (cl_bobk2.value == 3) {
        angles[ROLL] = weapon.angles[ROLL];
        angles[YAW] = weapon.angles[YAW];
    } else if (cl_bobk2.value == 4) {
        angles[YAW] = entity.angles[YAW];
        angles[ROLL] = entity.angles[ROLL];
    }
    // Added after the weapon's angles were taken, so the punch turns the view and leaves the
    // weapon steady.
    angles += cl.punchangle;

    const int weapon_model = cl.stats[Stat::Weapon];
    weapon.model =
        weapon_model >= 0 && weapon_model < kModelPrecacheRoom ? cl.model_precache[weapon_model] : nullptr;
    weapon.frame = cl.stats[Stat::WeaponFrame];
    weapon.colormap = host_colormap;

    // Needs the finished eye and weapon origins, since it lowers both by the same lag.
    StairStep(entity, weapon);
    if (chase_active.value != 0) Chase_Update();
}

void View_RenderView() {
    if (scr.con_forced_up) return;
    // Clearing the model hides the weapon; View_ComputeView sets it again once play resumes.
    if (cl.intermission) {
        cl.viewent.model = nullptr;
        const clentity_t& entity = ViewEntity();
        r_refdef.vieworg = entity.origin;
        r_refdef.viewangles = entity.angles;
        AddIdle(1);
    } else if (!cl.paused) {
        // Skipped while paused, so r_refdef keeps its last values and the kick timer stands still.
        View_ComputeView();
    }
    R_RenderView();
}

void View_CshiftCmd() {
    // The new colour reaches the screen when View_SetContentsShift next runs for empty or solid
    // contents.
    view.empty_shift.destcolor[0] = std::atoi(Cmd_ArgAt(1));
    view.empty_shift.destcolor[1] = std::atoi(Cmd_ArgAt(2));
    view.empty_shift.destcolor[2] = std::atoi(Cmd_ArgAt(3));
    view.empty_shift.percent = std::atoi(Cmd_ArgAt(4));
}

void View_BonusFlashCmd() {
    // Starts at 50 percent and, at 100 per second, is gone within half a second.
    cl.cshifts[CSHIFT_BONUS] = kBonusShift;
}
