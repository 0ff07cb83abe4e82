// Other cameras: the chase camera behind the player (with a fixed-pitch variant and the camera
// points that maps place) and the cycle between first person, offset first person and chase.
#pragma once

#include "client/client.h"
#include "core/cvar.h"
#include "core/mathlib.h"

inline constexpr int kMaxCameraPoints = 100;  // slot 0 is never used

struct camerapoint {
    Vec3 origin;
    Vec3 angles;
    int spare = 0;
    int inuse = 0;
};
extern camerapoint camerapoints[kMaxCameraPoints];

extern cvar_rec chase_right, chase_angle;

// Registers the variables (the dust motes' after the camera's) and "toggleviewmode".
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
