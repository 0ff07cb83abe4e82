// Effects that models carry by themselves: the effect kind the model table gives the built-in
// effect models and the words of a model script switch on flames, fogs, sparks, coronas,
// lights, footsteps and the rest each time the entity is drawn.
#pragma once

#include "core/mathlib.h"

struct clentity_t;

// Runs every effect the entity's model asks for. Nothing while paused, while the keys go
// elsewhere than the game, or without an entity or model.
void R_ModelEffects(clentity_t* entity);
// One untextured line in the given colour (0..1), for the effects' debug drawing.
void R_DebugLine(const Vec3& from, const Vec3& to, float red, float green, float blue);
