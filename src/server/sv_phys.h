// Entity physics: one server frame moves every live entity by its movement type, runs the think
// functions that fall due and advances the level time. Players get their own sequence with the
// program's pre-think and post-think functions around it. The sliding moves shared by several
// movement types live in sv_move.h, traces and linking in world.h.
#pragma once

#include "core/mathlib.h"

struct edict;

// Values of the movement-type field.
enum class MoveType : int {
    None = 0,
    Walk = 3,
    Step = 4,
    Fly = 5,
    Toss = 6,
    Push = 7,
    NoClip = 8,
    FlyMissile = 9,
    Bounce = 10,
    Drift = 11,         // tossed without gravity
    Follow = 12,        // follows the aim entity, turning with it
    PullToPoint = 13,   // pulled toward the move direction, tossed
    PullToEntity = 14,  // pulled toward the aim entity, tossed
    Tether = 15,        // follows the aim entity without turning
    Surface = 16,       // players: pulled onto a surface and walking
    Swing = 19,         // players: flying until the jump button lets go
};

// The value of an entity's movement-type field.
MoveType SV_MoveTypeOf(const edict* ent);

// One server frame of physics (the host calls it once per frame unless paused; level start
// calls it twice). Host_Error "SV_Physics: bad movetype %i" for an unknown type; a player with
// an unknown type is fatal.
void SV_Physics();
// One player's frame (entity number n, client slot n - 1); only SV_Physics calls it.
void SV_Physics_client(edict* ent, int num);
// Runs the entity's think when it falls due within this frame; false when the think freed it.
bool SV_RunDueThink(edict* ent);
// Repairs NaN and infinite velocity and origin components (with a message) and limits the speed
// to sv_maxvelocity.
void SV_SanitizeVelocity(edict* ent);
// Lowers velocity z by the entity's share of sv_gravity over the frame ("gravity" field scales).
void SV_ApplyGravity(edict* ent);
// Sets the water level and type from three points of the box; true when the level is above 1.
bool SV_MeasureWater(edict* ent);
// Updates water type and level from the origin's contents, splashing on entering or leaving a
// liquid (tossed and step-falling entities).
void SV_WaterTransition(edict* ent);
// Moves a walking entity that is stuck in solid to a nearby free position when one is found.
void SV_FreeStuckEntity(edict* ent);
// Tossed, bouncing, flying and missile entities: gravity (where it applies), spin, the shove and
// coming to rest on a floor.
void SV_Physics_Ballistic(edict* ent);
// Pushers (movement type 7): moves it by its local time, then runs its think when it falls due.
void SV_Physics_Mover(edict* ent);
// Moves a pusher by velocity x movetime, carrying or blocked by what it meets.
void SV_PushLinear(edict* pusher, float movetime);
// Turns a pusher by angular velocity x movetime, carrying or blocked by what it meets.
void SV_PushAngular(edict* pusher, float movetime);
// Follows the aim entity at the view offset, turning with it (movement type 12).
void SV_Physics_Attached(edict* ent);
// Free flight with spin and no collision (movement type 8 for non-players).
void SV_Physics_Ghost(edict* ent);
