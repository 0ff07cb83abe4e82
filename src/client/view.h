// The view: where the camera is and how it is turned in each rendered frame (bob, roll, damage
// kick, idle sway, pitch drift, stair smoothing, offsets), the weapon model in front of it, and
// the full-screen colour blend of the four colour shifts (contents, damage, bonus, powerup).
#pragma once

#include "core/cvar.h"
#include "core/mathlib.h"

// Stair smoothing: the view rises this many units a second, and never lags more than this.
inline constexpr float kStairRiseSpeed = 80;
inline constexpr float kStairMaxLag = 12;

extern cvar_rec v_centermove, v_centerspeed, v_iyaw_cycle, v_iroll_cycle, v_ipitch_cycle, v_iyaw_level,
    v_iroll_level, v_ipitch_level, v_idlescale, crosshair, cl_crossx, cl_crossy, gl_cshiftpercent, scr_ofsx,
    scr_ofsy, scr_ofsz, cl_bob, cl_bobk2, cl_stepsound, gl_fademodels, cl_bobcycle, cl_bobup, v_kicktime,
    v_kickroll, v_kickpitch, v_gamma;

// Registers the view's variables (the roll pair included) and "v_cshift", "bf", "centerview".
void View_Startup();
// The level starts: the shifts of cl are fresh, so the module's damage and stair state resets.
void View_NewLevel();

// The vertical bob of the view for the current time and velocity, within -7..4.
float View_CalcBob();
// Pitch drift: "centerview", a stop (mouse look, keyboard look) and the per-frame step.
void View_StartDrift();
void View_StopDrift();
void View_DriftPitch();

// The damage message: kick and damage colour from armour and blood taken at `from`.
void View_ParseDamage(int armour, int blood, const Vec3& from);
// Contents shift from the contents at the view.
void View_SetContentsShift(int contents);
// Powerup shift from cl.items.
void View_SetPowerupShifts();
// Recomputes the view blend (r_view_blend, render/r_frame.h) from the four shifts.
void View_BlendShifts();
// Once a frame: powerups, fading of damage and bonus, v_gamma; recomputes the blend on a change.
void View_UpdatePalette();

// Fills r_refdef (and the weapon model cl.viewent) for this frame and draws the view; nothing
// while the console covers the whole screen (no level to show).
void View_RenderView();
// The view computation of View_RenderView without the drawing (tests and the screen's copy).
void View_ComputeView();

// Console commands.
void View_CshiftCmd();
void View_BonusFlashCmd();
