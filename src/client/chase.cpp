/*
 * Moves the rendered view from the player's eyes to a chase position, or to a camera spot stored
 * in a fixed table. Chase_Update settles where the view starts and which way it faces, then
 * derives the angles, and last pulls the eye back as far as the world allows. The table is emptied
 * lazily: adding and searching both check a flag in cl first, so spots of an earlier level are not
 * seen.
 */
#include "client/chase.h"

#include "assets/collision.h"
#include "client/client.h"
#include "core/cmd.h"
#include "render/render.h"

#include <cmath>

cvar_rec chase_back("chase_back", "100");
cvar_rec chase_up("chase_up", "16");
cvar_rec chase_right("chase_right", "0");
cvar_rec chase_active("chase_active", "0");
cvar_rec firstperson("firstperson", "0");
cvar_rec chase_angle("chase_angle", "70");

camerapoint camerapoints[kMaxCameraPoints];

namespace {

// How far ahead the chase camera looks for what the player aims at.
constexpr float kAimDistance = 4096;
constexpr int kChaseBehind = 1;
constexpr int kChaseFixedPitch = 2;

// Points belong to the level whose static entities placed them.
void ForgetEarlierLevels() {
    if (!cl.camera_points_kept) Camera_Clear();
}

}  // namespace

void Chase_Setup() {
    for (cvar_rec* v : {&chase_back, &chase_up, &chase_right, &chase_active, &firstperson, &chase_angle})
        Cvar_RegisterVariable(v);
    Dust_RegisterVariables();
    Cmd_AddCommand("toggleviewmode", View_ToggleViewModeCmd);
}

void Camera_Clear() {
    for (camerapoint& point : camerapoints) point = camerapoint{};
    cl.camera_points_kept = 1;
}

int Camera_AddPoint(const Vec3& origin, const Vec3& angles) {
    ForgetEarlierLevels();
    // Slot 0 stays empty because 0 is what both table functions return for no point.
    for (int i = 1; i < kMaxCameraPoints; ++i) {
        camerapoint& point = camerapoints[i];
        if (point.inuse) continue;
        point.origin = origin;
        point.angles = angles;
        point.inuse = 1;
        return i;
    }
    return 0;
}

int Camera_NearestVisible(const Vec3& from) {
    ForgetEarlierLevels();
    int best = 0;
    int best_distance = 0;
    for (int i = 1; i < kMaxCameraPoints; ++i) {
        const camerapoint& point = camerapoints[i];
        if (!point.inuse) continue;
        const int distance = static_cast<int>(Math_Length(point.origin - from));
        // Distances are whole units, so 100.9 and 100.2 both count as 100 and the lower slot wins.
        // The cheap test goes before the trace.
        if (best && distance >= best_distance) continue;
        if (View_TraceWorld(from, point.origin, nullptr, nullptr) != 1) continue;
        best = i;
        best_distance = distance;
    }
    return best;
}

void Chase_Update() {
    const int mode = static_cast<int>(chase_active.value);
    // Kept because vieworg may be replaced by the camera point, which must still turn towards the
    // player.
    const Vec3 player = r_refdef.vieworg;
    int point = 0;
    Vec3 direction = cl.viewangles;
    if (mode == kChaseFixedPitch) {
        direction = {0, 0, -1};
    } else if (mode != kChaseBehind) {
        point = Camera_NearestVisible(r_refdef.vieworg);
        if (point) {
            r_refdef.vieworg = camerapoints[point].origin;
            direction = camerapoints[point].angles;
        }
    }

    Vec3 forward, right;
    Math_AnglesToVectors(direction, &forward, &right, nullptr);
    Vec3 destination = r_refdef.vieworg - chase_back.value * forward - chase_right.value * right;
    destination.z = r_refdef.vieworg.z + chase_up.value;

    if (mode == kChaseFixedPitch) {
        r_refdef.viewangles[PITCH] = chase_angle.value;
    } else if (point) {
        r_refdef.viewangles = Math_VectorToAngles(player - camerapoints[point].origin);
        r_refdef.viewangles[PITCH] = -r_refdef.viewangles[PITCH];
    } else {
        Vec3 aim;
        View_TraceWorld(r_refdef.vieworg, r_refdef.vieworg + kAimDistance * forward, &aim, nullptr);
        float ahead = Dot(aim - r_refdef.vieworg, forward);
        // Keeps the pitch within 90 degrees of level when the aim is very near. An aim 100 ahead
        // and 100 lower gives -atan2(-100, 100), a pitch of 45, downward being positive.
        if (ahead < 1) ahead = 1;
        r_refdef.viewangles[PITCH] = -std::atan2(aim.z - r_refdef.vieworg.z, ahead) * kRadToDegF;
    }

    if (point) return;
    Vec3 stop;
    View_TraceWorld(r_refdef.vieworg, destination, &stop, nullptr);
    // An all-zero stop is taken as no result, and the full offset stands.
    if (!(stop == Vec3{})) destination = stop;
    r_refdef.vieworg = destination;
}

void View_ToggleViewModeCmd() {
    // This is tested first because chase_active is 0 in this state as well as in the normal view.
    if (firstperson.value != 0) {
        Cvar_Set("firstperson", "0");
        Cvar_Set("scr_ofsx", "0");
        Cvar_Set("r_drawviewmodel", "1");
        Cvar_Set("chase_active", "1");
    } else if (chase_active.value == 0) {
        Cvar_Set("firstperson", "1");
        Cvar_Set("scr_ofsx", "9");
        Cvar_Set("r_drawviewmodel", "0");
    } else {
        Cvar_Set("r_drawviewmodel", "1");
        Cvar_Set("chase_active", "0");
    }
}
