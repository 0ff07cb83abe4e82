/*
 * Moves entity boxes through the level and runs the touch functions of whatever they meet.
 * SV_FlyMove is the core: it traces the velocity over a time span and, at each hit, bends it along
 * the planes met so far. SV_StepMove wraps it in an up, across and down sequence to climb steps,
 * while SV_Physics_StepFall uses it for falling monsters. Touch functions are program code that
 * can change or free an entity, so state is read from the edict again after them. SV_FlyMove
 * writes the origin without relinking; SV_ShoveEntity relinks by itself.
 */
#include "server/sv_move.h"

#include "assets/model.h"
#include "core/cvar.h"
#include "core/host_clock.h"
#include "os/error.h"
#include "render/render.h"
#include "server/server.h"
#include "server/sv_main.h"
#include "server/sv_phys.h"
#include "server/vm/edict.h"
#include "server/vm/interpreter.h"
#include "server/vm/progs.h"
#include "server/world.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

// Any hook may be left null: each is tested before its call, and a null `host_display` counts as
// no display.
move_hooks_t move_hooks;

namespace {

constexpr float kFloorNormal = 0.7f;    // steeper than this is not a floor
constexpr float kTinyVelocity = 0.1f;   // components below this after clipping stop
constexpr float kStepMoved = 0.03125f;  // less sideways progress than this is stuck
constexpr float kNudgeTime = 0.1f;      // the fly move after each nudge
constexpr float kNudgeFreed = 4;        // moved this far from the nudge start: free again
constexpr float kSplashHeight = 16;     // landing splashes rise from the feet

constexpr int kEffectFlags = static_cast<int>(EntityFlag::OnGround) | static_cast<int>(EntityFlag::Client) |
                             static_cast<int>(EntityFlag::InWater) | static_cast<int>(EntityFlag::NoTarget);

bool TerrainActive() {
    return env_engine.value != 0 && sv.worldmodel && sv.worldmodel->env_grid;
}

bool HostDisplay() {
    return move_hooks.host_display && move_hooks.host_display();
}

void Splash(const Vec3& point) {
    if (move_hooks.splash) move_hooks.splash(point);
}

// Overwrites Self and Other without restoring them; SV_TouchPair saves both around its calls. The
// caller must have checked that `self` has a touch function.
void RunTouch(edict* self, edict* other) {
    PR_GlobalInt(GlobalWord::Self) = EDICT_TO_PROG(self);
    PR_GlobalInt(GlobalWord::Other) = EDICT_TO_PROG(other);
    PR_ExecuteProgram(self->get_int(EntityField::Touch));
}

// Purely for show: the game state is not changed, and without a display or with `extra_fx` at 0
// nothing happens.
void ImpactEffects(edict* e1, edict* e2) {
    if (!HostDisplay() || extra_fx.value == 0) return;
    constexpr float kNoMove = static_cast<float>(MoveType::None);
    if (e1->get_float(EntityField::MoveType) == kNoMove || e2->get_float(EntityField::MoveType) == kNoMove)
        return;
    if (e1->flags() & kEffectFlags) return;
    // Odd solid types (trigger, slide box, corpse) make no impact.
    if ((static_cast<int>(e1->solid()) & 1) || (static_cast<int>(e2->solid()) & 1)) return;
    const Vec3 v1 = e1->get_vector(EntityField::Velocity);
    const Vec3 v2 = e2->get_vector(EntityField::Velocity);
    const float speed = static_cast<float>(static_cast<int>(v1.x + v1.y + v1.z)) + v2.x + v2.y + v2.z;
    if (!(static_cast<int>(speed) > 0)) return;

    const Vec3 o1 = e1->get_vector(EntityField::Origin);
    const Vec3 o2 = e2->get_vector(EntityField::Origin);
    Splash((o1 + o2) * 0.5f);
    if (e1->get_float(EntityField::ModelIndex) != 1) Splash(o1);
    if (e2->get_float(EntityField::ModelIndex) != 1) Splash(o2);

    const char* classname = PR_StringOrNull(e1->get_int(EntityField::ClassName));
    if (!classname || std::strcmp(classname, "spike") != 0 || !move_hooks.sound_at) return;
    const char* sample = "weapons/tink1.wav";
    // Four hits in five keep the plain sound. Of the rest, picks 0 and 3 both give ric3, so it is
    // heard twice as often as ric1 or ric2.
    if (std::rand() % 5 == 0) {
        const int pick = std::rand() & 3;
        sample = pick == 1 ? "weapons/ric1.wav" : pick == 2 ? "weapons/ric2.wav" : "weapons/ric3.wav";
    }
    move_hooks.sound_at(sample, o1);
}

// What a fly move's hit means for the entity: a floor grounds it (with friction on its sideways
// speed), a wall is kept as the step trace. Returns the blocked bits of the hit.
int NoteImpact(edict* ent, const tracehit& trace, tracehit* steptrace) {
    int blocked = 0;
    if (trace.plane.normal.z > kFloorNormal) {
        blocked |= kBlockedFloor;
        ent->set_flag(EntityFlag::OnGround);
        ent->set_int(EntityField::GroundEntity, EDICT_TO_PROG(trace.ent));
        Vec3 velocity = ent->get_vector(EntityField::Velocity);
        velocity.x *= sv_friction.value;
        velocity.y *= sv_friction.value;
        ent->set_vector(EntityField::Velocity, velocity);
    }
    // Only an exactly vertical plane counts as a step. A steep slope with a normal z of 0.5 sets
    // neither bit, yet it still bends the velocity in SV_FlyMove.
    if (trace.plane.normal.z == 0) {
        blocked |= kBlockedStep;
        if (steptrace) *steptrace = trace;
    }
    return blocked;
}

// The velocity for the rest of a fly move: `original` slid along the first stored plane that
// leads away from all the others, else `velocity` along the crease of exactly two planes.
// False when the planes leave no way on.
bool SlideAlongPlanes(const Vec3* planes, int count, const Vec3& original, Vec3& velocity) {
    // Each candidate is clipped from `original`, not from the previous candidate, so the order of
    // earlier hits adds no error.
    for (int i = 0; i < count; ++i) {
        Vec3 clipped;
        SV_SlideVelocity(original, planes[i], clipped, 1);
        bool away = true;
        for (int j = 0; j < count && away; ++j) {
            if (j != i && Dot(clipped, planes[j]) < 0) away = false;
        }
        if (away) {
            velocity = clipped;
            return true;
        }
    }
    // A single plane has nothing to conflict with and returned above, so at least two planes are
    // left here. Two leave their crease; more form a corner with no way out.
    if (count != 2) return false;
    const Vec3 dir = Cross(planes[0], planes[1]);
    // In an upright corner with normals (-1, 0, 0) and (0, -1, 0), the crease is the z axis: a
    // level velocity of (100, 50, 0) comes to a stop.
    velocity = dir * Dot(dir, velocity);
    return true;
}

}  // namespace

// Removes the part of `in` that runs into the plane, times `overbounce`. Falling at -200 onto a
// flat floor gives 0 with an overbounce of 1, and +100 with 1.5. `in` and `out` may be the same
// vector, since the backoff is computed first.
int SV_SlideVelocity(const Vec3& in, const Vec3& normal, Vec3& out, float overbounce) {
    int blocked = 0;
    // Any upward slope counts as a floor here, unlike in NoteImpact, which asks for more than
    // kFloorNormal.
    if (normal.z > 0) blocked |= kBlockedFloor;
    if (normal.z == 0) blocked |= kBlockedStep;
    const float backoff = Dot(in, normal) * overbounce;
    for (int i = 0; i < 3; ++i) {
        out[i] = in[i] - normal[i] * backoff;
        // Without this cut-off an entity would creep on with tiny leftover speeds instead of
        // coming to rest.
        if (out[i] > -kTinyVelocity && out[i] < kTinyVelocity) out[i] = 0;
    }
    return blocked;
}

// `primal` is the velocity at entry and guards against turning back. `original` is the velocity
// since the last real progress and is what gets clipped. The result collects the blocked bits of
// all hits.
int SV_FlyMove(edict* ent, float time, tracehit* steptrace) {
    Vec3 planes[kMaxClipPlanes];
    int numplanes = 0;
    const Vec3 primal = ent->get_vector(EntityField::Velocity);
    Vec3 original = primal;
    float time_left = time;
    int blocked = 0;

    for (int bump = 0; bump < kFlyMoveBumps; ++bump) {
        Vec3 velocity = ent->get_vector(EntityField::Velocity);
        if (velocity == Vec3{}) break;
        const Vec3 origin = ent->get_vector(EntityField::Origin);
        const Vec3 mins = ent->get_vector(EntityField::Mins);
        const Vec3 maxs = ent->get_vector(EntityField::Maxs);
        const Vec3 end = origin + velocity * time_left;
        const tracehit trace = SV_Trace(origin, mins, maxs, end, TraceType::Normal, ent);
        // The box is inside solid matter for the whole trace, so no direction helps and the entity
        // is stopped.
        if (trace.allsolid) {
            ent->set_vector(EntityField::Velocity, {});
            return kBlockedStopped;
        }

        bool terrain_ran = false;
        tracehit terrain{};
        if (TerrainActive()) {
            // The terrain test works on a copy, so the world's end point stays available for the
            // comparison below.
            terrain = trace;
            Env_PointTest(ent, origin, mins, maxs, end, terrain);
            terrain_ran = true;
        }
        if (trace.fraction > 0) {
            ent->set_vector(EntityField::Origin, trace.endpos);
            // The box has moved away from the planes it met before, so they no longer limit it and
            // clipping starts afresh.
            original = velocity;
            numplanes = 0;
        }
        // The terrain result is used only where it ends higher than the world trace, so it can
        // raise the entity but never lower it.
        if (terrain_ran && terrain.fraction > 0 && terrain.endpos.x == trace.endpos.x &&
            terrain.endpos.z > trace.endpos.z) {
            ent->set_vector(EntityField::Origin, terrain.endpos);
            original = velocity;
            numplanes = 0;
        }
        if (trace.fraction == 1) break;
        // NoteImpact and SV_TouchPair both need the entity that was hit.
        if (!trace.ent) Sys_Fatal("SV_FlyMove: !trace.ent");

        blocked |= NoteImpact(ent, trace, steptrace);
        SV_TouchPair(ent, trace.ent);
        // A touch function may have removed the entity, and a freed edict must not be moved any
        // further.
        if (ent->free) break;

        // With 0.1 s left and a fraction of 0.25, 0.075 s remain for the next bump.
        time_left -= time_left * trace.fraction;
        // Tested before the store below, which would otherwise run past the end of `planes`.
        if (numplanes >= kMaxClipPlanes) {
            ent->set_vector(EntityField::Velocity, {});
            return kBlockedStopped;
        }
        planes[numplanes++] = trace.plane.normal;

        velocity = ent->get_vector(EntityField::Velocity);
        if (!SlideAlongPlanes(planes, numplanes, original, velocity)) {
            ent->set_vector(EntityField::Velocity, {});
            return kBlockedDead;
        }
        ent->set_vector(EntityField::Velocity, velocity);

        // Never turn back against the original direction: that would make a box jitter in a corner.
        if (Dot(velocity, primal) <= 0) {
            ent->set_vector(EntityField::Velocity, {});
            return blocked;
        }
    }
    return blocked;
}

// Moves in one straight trace, with no sliding, and stops at the first hit. The entity is relinked
// before the touch functions run, so they find it at its new place.
tracehit SV_ShoveEntity(edict* ent, const Vec3& move) {
    const Vec3 origin = ent->get_vector(EntityField::Origin);
    const Vec3 end = origin + move;
    TraceType type = TraceType::Normal;
    const SolidType solid = ent->solid();
    // The missile type wins over the solid type. Entities that block nothing themselves pass
    // through monsters.
    if (SV_MoveTypeOf(ent) == MoveType::FlyMissile)
        type = TraceType::Missile;
    else if (solid == SolidType::Not || solid == SolidType::Trigger)
        type = TraceType::NoMonsters;
    const tracehit trace = SV_Trace(origin, ent->get_vector(EntityField::Mins),
                                    ent->get_vector(EntityField::Maxs), end, type, ent);
    ent->set_vector(EntityField::Origin, trace.endpos);
    SV_LinkEntity(ent, true);
    if (trace.ent) SV_TouchPair(ent, trace.ent);
    return trace;
}

// Slows sideways movement the more directly the player looks into the wall. Facing it squarely
// gives d = -1 + 0.5 = -0.5 and halves the speed along it; at 60 degrees or more from that, d
// reaches 0 and nothing changes. The vertical speed is left alone.
void SV_ViewWallFriction(edict* ent, const tracehit& trace) {
    Vec3 forward;
    Math_AnglesToVectors(ent->get_vector(EntityField::ViewAngles), &forward, nullptr, nullptr);
    const Vec3& normal = trace.plane.normal;
    const float d = Dot(normal, forward) + 0.5f;
    if (d >= 0) return;
    Vec3 velocity = ent->get_vector(EntityField::Velocity);
    const float i = Dot(normal, velocity);
    velocity.x = (velocity.x - normal.x * i) * (1 + d);
    velocity.y = (velocity.y - normal.y * i) * (1 + d);
    ent->set_vector(EntityField::Velocity, velocity);
}

int SV_NudgeFree(edict* ent, const Vec3& old_velocity) {
    static constexpr float kNudges[8][2] = {{2, 0}, {0, 2},  {-2, 0}, {0, -2},
                                            {2, 2}, {-2, 2}, {2, -2}, {-2, -2}};
    const Vec3 start = ent->get_vector(EntityField::Origin);
    for (const auto& nudge : kNudges) {
        SV_ShoveEntity(ent, {nudge[0], nudge[1], 0});
        // Every try needs the velocity again, because the previous fly move may have bent or
        // zeroed it.
        ent->set_vector(EntityField::Velocity, {old_velocity.x, old_velocity.y, 0});
        tracehit steptrace{};
        const int clip = SV_FlyMove(ent, kNudgeTime, &steptrace);
        const Vec3 now = ent->get_vector(EntityField::Origin);
        // The limit is larger than the nudge of 2 units, so the nudge alone never counts as being
        // free.
        if (std::fabs(start.x - now.x) > kNudgeFreed || std::fabs(start.y - now.y) > kNudgeFreed) return clip;
        ent->set_vector(EntityField::Origin, start);
    }
    ent->set_vector(EntityField::Velocity, {});
    return kBlockedDead;
}

void SV_StepMove(edict* ent) {
    const bool was_on_ground = ent->has_flag(EntityFlag::OnGround);
    // Cleared first so that a floor hit during the move has to set it again; `was_on_ground` keeps
    // the old state for the step test.
    ent->clear_flag(EntityFlag::OnGround);
    const Vec3 old_origin = ent->get_vector(EntityField::Origin);
    const Vec3 old_velocity = ent->get_vector(EntityField::Velocity);

    tracehit steptrace{};
    int clip = SV_FlyMove(ent, SV_FrameTime(), &steptrace);
    // Only a vertical wall can be a step; after any other result the plain slide stands.
    if (!(clip & kBlockedStep)) return;

    const MoveType type = SV_MoveTypeOf(ent);
    if (sv_nostep.value != 0) return;
    // A walker needs the ground, water or `sv_jumpstep` to climb; a flyer may always do so.
    const bool may_step =
        type == MoveType::Fly ||
        (type == MoveType::Walk &&
         (was_on_ground || ent->get_float(EntityField::WaterLevel) != 0 || sv_jumpstep.value != 0));
    if (!may_step || ent->has_flag(EntityFlag::WaterJump)) return;

    // The plain slide is saved as the fallback for when the raised path finds no floor.
    const Vec3 nostep_origin = ent->get_vector(EntityField::Origin);
    const Vec3 nostep_velocity = ent->get_vector(EntityField::Velocity);
    ent->set_vector(EntityField::Origin, old_origin);

    SV_ShoveEntity(ent, {0, 0, sv_stepheight.value});
    // The crossing is level. The vertical speed is made up for in the drop below.
    ent->set_vector(EntityField::Velocity, {old_velocity.x, old_velocity.y, 0});
    clip = SV_FlyMove(ent, SV_FrameTime(), &steptrace);

    if (clip) {
        const Vec3 now = ent->get_vector(EntityField::Origin);
        // Hardly any progress on either axis despite a hit: the box is caught on something, so
        // small sideways nudges are tried.
        if (std::fabs(old_origin.y - now.y) < kStepMoved && std::fabs(old_origin.x - now.x) < kStepMoved)
            clip = SV_NudgeFree(ent, old_velocity);
    }
    if (clip & kBlockedStep) SV_ViewWallFriction(ent, steptrace);

    // Undoes the lift and adds this frame's own fall: with a step of 18, a speed of -200 and a
    // frame of 0.05 s, the drop is 28.
    const tracehit down = SV_ShoveEntity(ent, {0, 0, old_velocity.z * SV_FrameTime() - sv_stepheight.value});
    if (down.plane.normal.z > kFloorNormal) {
        if (ent->solid() == SolidType::Bsp) {
            ent->set_flag(EntityFlag::OnGround);
            ent->set_int(EntityField::GroundEntity, EDICT_TO_PROG(down.ent));
        }
    } else {
        // No floor to step onto: keep the plain slide.
        ent->set_vector(EntityField::Origin, nostep_origin);
        ent->set_vector(EntityField::Velocity, nostep_velocity);
    }
}

// Can run in the middle of another program function, so Self and Other are put back at the end.
// Each side is tested for being free just before its call, since the first touch may remove the
// second entity.
void SV_TouchPair(edict* e1, edict* e2) {
    const int old_self = PR_GlobalInt(GlobalWord::Self);
    const int old_other = PR_GlobalInt(GlobalWord::Other);
    PR_GlobalFloat(GlobalWord::Time) = static_cast<float>(sv.time);
    if (!e1->free && e1->get_int(EntityField::Touch) && e1->solid() != SolidType::Not) RunTouch(e1, e2);
    if (!e2->free && e2->get_int(EntityField::Touch) && e2->solid() != SolidType::Not) RunTouch(e2, e1);
    ImpactEffects(e1, e2);
    PR_GlobalInt(GlobalWord::Self) = old_self;
    PR_GlobalInt(GlobalWord::Other) = old_other;
}

void SV_Physics_StepFall(edict* ent) {
    const int airborne_mask = static_cast<int>(EntityFlag::OnGround) | static_cast<int>(EntityFlag::Fly) |
                              static_cast<int>(EntityFlag::Swim);
    // Any one of these flags means that the entity does not fall. It still thinks and has its
    // water state checked below.
    if (!(ent->flags() & airborne_mask)) {
        // Measured before the move, because landing takes the falling speed away. With a gravity
        // of 800 only a fall faster than 80 makes a sound.
        const bool hit = ent->get_vector(EntityField::Velocity).z < sv_gravity.value * -0.1f;
        SV_ApplyGravity(ent);
        SV_SanitizeVelocity(ent);
        SV_FlyMove(ent, SV_FrameTime(), nullptr);
        SV_LinkEntity(ent, true);
        if (ent->has_flag(EntityFlag::OnGround) && hit) {
            SV_StartSound(ent, 0, "demon/dland2.wav", 255, 1);
            if (HostDisplay() && extra_fx.value > 1)
                Splash(ent->get_vector(EntityField::Origin) + Vec3(0, 0, kSplashHeight));
        }
    }
    SV_RunDueThink(ent);
    SV_WaterTransition(ent);
}
