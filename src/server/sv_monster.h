// Monster stepping and route finding: the step itself (walking with step-up and step-down,
// flying and swimming), the ground check under a box, the choice of a chase direction, and the
// memory that steers a monster chasing a player it cannot see toward remembered positions.
#pragma once

#include "core/mathlib.h"

struct edict;

// Route flags of an edict's route memory.
enum RouteFlag : int { kRouteLastSeen = 1, kRouteOwnPoint = 2 };

// 1 when the box stands on ground everywhere (the ground-check builtin).
int SV_StandsOnGround(edict* ent);
// One step by `move`; 1 when the entity moved. With `relink` it is relinked touching triggers.
int SV_MonsterStep(edict* ent, const Vec3& move, bool relink);
// A step of `distance` along `yaw` (degrees) after turning toward it; 1 when it succeeded.
int SV_TryStepYaw(edict* ent, float yaw, float distance);
// Tries directions toward the goal until one step succeeds.
void SV_PickChaseYaw(edict* ent, edict* goal, float distance);
// The move-toward-goal builtin on the program's current entity (returns 0 in the result words
// when the entity is neither on ground nor flying nor swimming).
void SV_MoveTowardGoal(float distance);
// The change-yaw rule: the entity's yaw turns toward its ideal yaw by at most its yaw speed.
void SV_ChangeYaw(edict* ent);
// Where a monster should head for its enemy; returns 1 when the point is a route target.
int SV_RouteTarget(edict* ent, Vec3& target);
// Updates the sighting memory; 1 when the monster sees its enemy.
int SV_RememberSighting(edict* ent);
