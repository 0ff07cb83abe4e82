// Other cameras: the chase camera behind the player (with a fixed-pitch variant and the camera
// points that maps place), the cycle between first person, offset first person and chase, and
// the dust motes that float around the viewer.
#pragma once

#include "core/cvar.h"
#include "core/mathlib.h"

inline constexpr int kMaxCameraPoints = 100;  // slot 0 is never used
inline constexpr int kMaxDustMotes = 1024;
inline constexpr float kDustRange = 4096;  // motes beyond this respawn around the viewer
// The model of the static entities that mark camera points.
inline constexpr char kCameraPointModel[] = "progs/fx_infocam.mdl";

struct camerapoint {
    Vec3 origin;
    Vec3 angles;
    int spare = 0;
    int inuse = 0;
};
extern camerapoint camerapoints[kMaxCameraPoints];

struct dustmote_t {
    Vec3 origin;
    float distance = 0;
    float next_rise = 0;
    int respawn = 0;
};
extern dustmote_t dust_motes[kMaxDustMotes];

extern cvar_rec chase_back, chase_up, chase_right, chase_active, firstperson, chase_angle, r_autodust,
    r_dustspeed;

// Registers the variables and "toggleviewmode".
void Chase_Setup();
// Empties the camera table. A new level does it by itself: the first use of the table after
// cl is reset (cl.camera_points_kept clear) forgets the points of the level before.
void Camera_Clear();
// The first free slot from 1 gets the point; 0 when all 99 are taken.
int Camera_AddPoint(const Vec3& origin, const Vec3& angles);
// The nearest point in use with a clear world line from `point`; 0 for none.
int Camera_NearestVisible(const Vec3& point);
// Moves the computed view (r_refdef) to the chase camera.
void Chase_Update();
// "toggleviewmode": normal, offset first person, chase, normal.
void View_ToggleViewModeCmd();

// Dust motes (only while r_autodust is set): respawn all, move them around the view origin,
// and draw them as points (the particle drawing's frame is set up).
void Dust_Reset();
void Dust_Move();
void Dust_Draw();
