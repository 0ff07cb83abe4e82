/*
 * Turns the sideways part of a velocity into a signed roll angle, reading its two console
 * variables afresh on each call.
 */
#include "server/server.h"

#include <cmath>

cvar_rec cl_rollspeed("cl_rollspeed", "200");
cvar_rec cl_rollangle("cl_rollangle", "2.0");

void View_RegisterRollVariables() {
    Cvar_RegisterVariable(&cl_rollspeed);
    Cvar_RegisterVariable(&cl_rollangle);
}

float View_RollAngle(const Vec3& angles, const Vec3& velocity) {
    Vec3 right;
    Math_AnglesToVectors(angles, nullptr, &right, nullptr);
    const float side = Dot(velocity, right);
    const float magnitude = std::fabs(side);
    float value = cl_rollangle.value;
    // With 200 and 2.0, side speed 100 rolls by 1; a zero cl_rollspeed skips the division.
    if (magnitude < cl_rollspeed.value) value = magnitude * value / cl_rollspeed.value;
    return side < 0 ? -value : value;
}
