// The view: where the camera is and how it is turned in each rendered frame (bob, roll, damage
// kick, idle sway, pitch drift, stair smoothing, offsets), the weapon model in front of it, and
// the full-screen colour blend of the four colour shifts (contents, damage, bonus, powerup).
#pragma once

#include "client/client.h"
#include "core/cvar.h"
#include "core/mathlib.h"

// Stair smoothing: the view rises this many units a second, and never lags more than this.
inline constexpr float kStairRiseSpeed = 80;
inline constexpr float kStairMaxLag = 12;

extern cvar_rec v_centermove, v_centerspeed, v_iyaw_cycle, v_iroll_cycle, v_ipitch_cycle, v_iyaw_level,
    v_iroll_level, v_ipitch_level, v_idlescale, cl_crossx, cl_crossy, gl_cshiftpercent, scr_ofsx, scr_ofsy,
    scr_ofsz, cl_bob, cl_bobk2, cl_stepsound, cl_bobcycle, cl_bobup, v_kicktime, v_kickroll, v_kickpitch,
    v_gamma;  // crosshair and gl_fademodels are in client.h

// Registers the view's variables (the roll pair included) and "v_cshift", "bf", "centerview".
void View_Startup();
// The level starts: the shifts of cl are fresh, so the module's damage and stair state resets.
void View_NewLevel();

// The vertical bob of the view for the current time and velocity, within -7..4.
float View_CalcBob();
// Pitch drift: "centerview", a stop (mouse look, keyboard look) and the per-frame step.
void View_StartDrift();
void View_DriftPitch();

// The damage message: kick and damage colour from armour and blood taken at `from`.
void View_ParseDamage(int armour, int blood, const Vec3& from);
// Powerup shift from cl.items.
void View_SetPowerupShifts();

// The view computation of View_RenderView without the drawing (tests and the screen's copy).
void View_ComputeView();

// Console commands.
void View_CshiftCmd();
void View_BonusFlashCmd();
