// Temporary-entity events (the server's short-lived effects), the beam list that lightning and
// other model beams are redrawn from each frame, and the projectile list of long-lived point
// emitters that the events and the surfaces feed.
#pragma once

#include "client/client.h"
#include "core/mathlib.h"

struct sfx_t;

inline constexpr int kMaxProjectiles = 340;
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

struct projectile_t {
    int kind = 0;
    int mode = 0;  // lifetime mode: how the record ends
    float value = 0;
    float endtime = 0;
    Vec3 origin, second;
    int inuse = 0;
    int extra = 0;
};

extern beam_t cl_beams[MAX_BEAMS];
extern projectile_t cl_projectiles[kMaxProjectiles];
extern int cl_num_temp_entities;  // taken from cl_temp_entities this frame
// The footstep sounds of the model effects (null without sound).
extern sfx_t* cl_sfx_autofoot;
extern sfx_t* cl_sfx_autofot2;

// Precaches the sounds and beam models of the events (a missing model is fatal). Once at client
// start-up, and again for each level's model table.
void CL_TempEntitySetup();
// Reads one temporary-entity event after its code byte. An unknown type without an effects
// program to read it is Host_Error "CL_ParseTEnt: bad type"; a projectile event of another
// version Host_Error "StaticFX proto unsuported version %d \n"; a beam of a model that is not
// there Host_Error "Mod_NumForName: %s not found".
void CL_ParseTEnt();
// Once per frame after the entity update: the beams, then the projectiles.
void CL_UpdateTempEntities();
// Empties the beams and the temporary entities (the level reset), and the projectile list.
void CL_ClearTempEntities();
// The next temporary entity (zeroed, standard colour map, on the visible list), or null when
// either table is full.
clentity_t* CL_AllocTempEntity();
// Projectile kinds and lifetime modes (messages and programs give them as numbers).
enum ProjectileKind : int {
    PRJ_FLAME = 1,
    PRJ_BURNING_BOX = 2,
    PRJ_EMBERS = 4,
    PRJ_PALE_GLOW = 5,
    PRJ_BLACK_SMOKE = 7,
    PRJ_SMOKE_SPARKS = 8,
    PRJ_ELECTRIC = 9,
    PRJ_SPARK_SHOWER = 10,
    PRJ_LIGHTNING = 11,
};
enum ProjectileMode : int {
    PRJ_UNTIL_CLEARED = 1,
    PRJ_TIMED = 2,
    PRJ_FADE_TO_END = 3,
    PRJ_FADE_STEADY = 4,
    PRJ_ONE_FRAME = 5,
    PRJ_FADE_SOFT = 6,
};
inline constexpr float kProjectileLifetime = 43;
// Takes the first free projectile record; prints "OVERFLOW: PRJ flood\n" when none is free.
void CL_AddProjectile(const Vec3& origin, const Vec3& second, int kind, int mode, float lifetime, float value,
                      int extra);
// Empties the projectile list (each new map).
void CL_ClearProjectiles();
// Two flame projectiles at the point, one ending after its lifetime, one lasting.
void CL_SparkBurst(const Vec3& point);
// A hit-spark sound of a random slot (a quarter of the time none) and a spark spray at the point.
void CL_RandomHitEffect(const Vec3& point);
// Lightning glows from `from` toward `to` in random steps of 2..160 units, ending at `to`.
void CL_ParticleLine(const Vec3& from, const Vec3& to);
