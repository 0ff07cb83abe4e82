// The moves that the movement types share: clipping a velocity against a plane, the fly move that
// slides along up to 20 planes, the step move that climbs stairs, the shove of one entity, the fall
// of step-moving monsters, and the impact that runs the touch functions of two entities that meet.
#pragma once

#include "assets/terrain.h"
#include "core/mathlib.h"

struct edict;

// Blocked bits of a move.
enum MoveBlocked : int {
    kBlockedFloor = 1,    // a floor was hit (normal z above 0.7)
    kBlockedStep = 2,     // a wall or step was hit (normal z exactly 0)
    kBlockedStopped = 3,  // stuck in solid
    kBlockedDead = 7,     // no way on
};

inline constexpr int kMaxClipPlanes = 20;
inline constexpr int kFlyMoveBumps = 4;

// What the impact effects need from the client, the effects and the sound; unset hooks do nothing
// (a dedicated server). `host_display` is true when this host draws the game.
struct move_hooks_t {
    bool (*host_display)() = nullptr;
    void (*splash)(const Vec3& point) = nullptr;
    void (*sound_at)(const char* name, const Vec3& point) = nullptr;
};
extern move_hooks_t move_hooks;

// out = in minus its part along the normal times `overbounce`; tiny components become 0.
// Returns kBlockedFloor for a normal with z above 0, kBlockedStep for z = 0, else 0.
int SV_SlideVelocity(const Vec3& in, const Vec3& normal, Vec3& out, float overbounce);
// Moves along the velocity for `time` seconds, sliding on what it hits. `steptrace` (may be
// null) receives the last wall hit. Fatal "SV_FlyMove: !trace.ent" for a hit without an entity.
int SV_FlyMove(edict* ent, float time, tracehit* steptrace);
// Moves the entity by `move` at once (relinked, touching), and runs the impact when it hit something.
tracehit SV_ShoveEntity(edict* ent, const Vec3& move);
// The walk move for one host frame: a fly move, then a step up and down where a wall stopped it.
void SV_StepMove(edict* ent);
// Slows the sideways velocity of an entity that looks into the wall it slides along.
void SV_ViewWallFriction(edict* ent, const tracehit& trace);
// Tries eight small shoves to get a stuck walker moving; returns the blocked bits.
int SV_NudgeFree(edict* ent, const Vec3& old_velocity);
// Runs the touch functions of two entities that meet, and the host's impact effects.
void SV_TouchPair(edict* e1, edict* e2);
// Movement type 4: falling monsters, their thinking and their water transition.
void SV_Physics_StepFall(edict* ent);
