// Temporary-entity events (the server's short-lived effects) and the beam list that lightning and
// other model beams are redrawn from each frame. The events also feed the renderer's projectile
// list of long-lived point emitters.
#pragma once

#include "client/client.h"
#include "core/mathlib.h"

struct sfx_t;

inline constexpr float kBeamLifetime = 0.2f;

// Beam flag bits.
enum BeamFlag : int {
    BEAM_RANDOM_STEPS = 1,  // segments advance by a random 13..20 units per axis
    BEAM_SHORT_SEGMENTS = 2,
    BEAM_NO_ROLL = 4,
};

struct beam_t {
    int entity = 0;
    modelslot_t* model = nullptr;  // null = free
    float endtime = 0;
    Vec3 start, end;
    int flags = 0;
};

extern beam_t cl_beams[MAX_BEAMS];
extern int cl_num_temp_entities;  // taken from cl_temp_entities this frame

// Precaches the sounds and beam models of the events (a missing model is fatal). Once at client
// start-up, and again for each level's model table.
void CL_TempEntitySetup();
// Reads one temporary-entity event after its code byte. An unknown type without an effects
// program to read it is Host_Error "CL_ParseTEnt: bad type"; a projectile event of another
// version Host_Error "StaticFX proto unsuported version %d \n"; a beam of a model that is not
// there Host_Error "Mod_NumForName: %s not found".
void CL_ParseTEnt();
// Once per frame after the entity update: the beams, then the renderer's projectiles.
void CL_UpdateTempEntities();
// Empties the beams and the temporary entities (the level reset), and the renderer's projectile
// list.
void CL_ClearTempEntities();
