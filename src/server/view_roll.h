// The roll of the view that sideways motion gives; the server's client think uses it for the
// player's model and the client's view for the camera.
#pragma once

#include "core/cvar.h"
#include "core/mathlib.h"

// "cl_rollspeed" (side speed for the full roll) and "cl_rollangle" (the full roll in degrees);
// registered by the client's view start-up, or by View_RegisterRollVariables.
extern cvar_rec cl_rollspeed, cl_rollangle;

// Registers the two variables (for hosts without the client's view).
void View_RegisterRollVariables();
// The roll in degrees: cl_rollangle scaled by the side speed up to cl_rollspeed, with the side's sign.
float View_RollAngle(const Vec3& angles, const Vec3& velocity);
