#include "client/chase.h"

#include "client/client.h"
#include "core/cmd.h"
#include "render/batch.h"
#include "render/render.h"
#include "server/hull_trace.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdlib>
#include <numbers>

cvar_rec chase_back("chase_back", "100");
cvar_rec chase_up("chase_up", "16");
cvar_rec chase_right("chase_right", "0");
cvar_rec chase_active("chase_active", "0");
cvar_rec firstperson("firstperson", "0");
cvar_rec chase_angle("chase_angle", "70");
cvar_rec r_autodust("r_autodust", "0");
cvar_rec r_dustspeed("r_dustspeed", "1");

camerapoint camerapoints[kMaxCameraPoints];
dustmote_t dust_motes[kMaxDustMotes];

namespace {

constexpr float kRadToDeg = 180.0f / std::numbers::pi_v<float>;
// How far ahead the chase camera looks for what the player aims at.
constexpr float kAimDistance = 4096;
constexpr int kChaseBehind = 1;
constexpr int kChaseFixedPitch = 2;
// Seconds between two rises of a mote.
constexpr float kDustRiseInterval = 0.01f;
// Point sizes are given for an 800-pixel-wide view.
constexpr int kDustReferenceWidth = 800;
constexpr float kDustGrey = 0.86f, kDustAlpha = 0.8f;

// Pitch (positive up), yaw of a direction.
Vec3 DirectionAngles(const Vec3& v) {
    if (v.x == 0 && v.y == 0) return {v.z > 0 ? 90.0f : -90.0f, 0, 0};
    const float yaw = std::atan2(v.y, v.x) * kRadToDeg;
    const float pitch = std::atan2(v.z, std::sqrt(v.x * v.x + v.y * v.y)) * kRadToDeg;
    return {pitch, yaw, 0};
}

// A whole random number in -1024..1023.
float RandomAxis() {
    return static_cast<float>((std::rand() & 2047) - 1024);
}

// Points belong to the level whose static entities placed them.
void ForgetEarlierLevels() {
    if (!cl.camera_points_kept) Camera_Clear();
}

}  // namespace

void Chase_Setup() {
    for (cvar_rec* v : {&chase_back, &chase_up, &chase_right, &chase_active, &firstperson, &chase_angle,
                        &r_autodust, &r_dustspeed})
        Cvar_RegisterVariable(v);
    Cmd_AddCommand("toggleviewmode", View_ToggleViewModeCmd);
}

void Camera_Clear() {
    for (camerapoint& point : camerapoints) point = camerapoint{};
    cl.camera_points_kept = 1;
}

int Camera_AddPoint(const Vec3& origin, const Vec3& angles) {
    ForgetEarlierLevels();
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
        if (best && distance >= best_distance) continue;
        if (View_TraceWorld(from, point.origin, nullptr, nullptr) != 1) continue;
        best = i;
        best_distance = distance;
    }
    return best;
}

void Chase_Update() {
    const int mode = static_cast<int>(chase_active.value);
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
        r_refdef.viewangles = DirectionAngles(player - camerapoints[point].origin);
        r_refdef.viewangles[PITCH] = -r_refdef.viewangles[PITCH];
    } else {
        Vec3 aim;
        View_TraceWorld(r_refdef.vieworg, r_refdef.vieworg + kAimDistance * forward, &aim, nullptr);
        float ahead = Dot(aim - r_refdef.vieworg, forward);
        if (ahead < 1) ahead = 1;
        r_refdef.viewangles[PITCH] = -std::atan2(aim.z - r_refdef.vieworg.z, ahead) * kRadToDeg;
    }

    if (point) return;
    Vec3 stop;
    View_TraceWorld(r_refdef.vieworg, destination, &stop, nullptr);
    if (!(stop == Vec3{})) destination = stop;
    r_refdef.vieworg = destination;
}

void View_ToggleViewModeCmd() {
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

void Dust_Reset() {
    for (dustmote_t& mote : dust_motes) {
        mote.next_rise = static_cast<float>(cl.time);
        mote.respawn = 1;
    }
}

void Dust_Move() {
    if (r_autodust.value == 0) return;
    const Vec3& eye = r_refdef.vieworg;
    const float now = static_cast<float>(cl.time);
    for (dustmote_t& mote : dust_motes) {
        if (mote.respawn) {
            Vec3 direction(RandomAxis(), RandomAxis(), RandomAxis());
            if (Math_MakeUnit(direction) == 0) direction = {0, 0, 1};
            const float radius = static_cast<float>(4096 + (std::rand() & 4095)) / 2;
            mote.origin = eye + direction * radius;
            mote.distance = radius;
            mote.respawn = 0;
            continue;
        }
        mote.distance = Math_Length(mote.origin - eye);
        if (mote.distance > kDustRange) mote.respawn = 1;
        if (mote.next_rise < now) {
            mote.origin.z += r_dustspeed.value;
            mote.next_rise = now + kDustRiseInterval;
        }
    }
}

void Dust_Draw() {
    if (r_autodust.value == 0) return;
    const int scale = r_refdef.width > 0 ? kDustReferenceWidth / r_refdef.width : 0;
    Batch_Flush();
    glEnable(GL_BLEND);
    glEnable(GL_POINT_SMOOTH);
    glDisable(GL_TEXTURE_2D);
    for (const dustmote_t& mote : dust_motes) {
        if (mote.respawn) continue;
        const float size = (kDustRange - mote.distance) / kDustRange * static_cast<float>(scale) * 2;
        if (!(size > 0)) continue;  // a point of no size is an error to GL
        glPointSize(size);
        Batch_Begin(BatchPrimitive::Points, BATCH_COLOUR);
        Batch_Colour(kDustGrey, kDustGrey, kDustGrey, kDustAlpha);
        const Vec3 at = mote.origin - r_refdef.vieworg;
        Batch_Vertex(at.x, at.y, at.z);
        Batch_End();
        Batch_Flush();
    }
    glDisable(GL_POINT_SMOOTH);
    glEnable(GL_TEXTURE_2D);
}
