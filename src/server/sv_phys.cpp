/*
 * Moves the server's entities through one frame. SV_Physics runs the program's start-of-frame
 * function, walks the entity list in number order, and hands player slots to SV_Physics_client and
 * the rest to Physics_Entity; both branch on the movement type read from the entity. Apart from
 * pushers, the movers here begin with SV_RunDueThink, and a false result means the entity is gone
 * and must be left alone. State passes through entity fields and the program's globals, which are
 * set again before a run because earlier functions may have changed them. Pushers keep their own
 * clock in local time and record what they carry in push_moved, so that a blocked push can be
 * undone.
 */
#include "server/sv_phys.h"

#include "assets/collision.h"
#include "assets/model.h"
#include "core/console.h"
#include "core/error.h"
#include "core/host_clock.h"
#include "os/error.h"
#include "server/server.h"
#include "server/sv_main.h"
#include "server/sv_move.h"
#include "server/vm/edict.h"
#include "server/vm/extension_fields.h"
#include "server/vm/interpreter.h"
#include "server/vm/progs.h"
#include "server/world.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// The z part of a unit normal is the cosine of the slope, so 0.7 accepts surfaces tilted up to
// about 45 degrees as floor.
constexpr float kFloorNormalZ = 0.7f;
// Upward speed left after a bounce, in units per second, below which a bouncing entity settles on
// the floor.
constexpr float kBounceRestSpeed = 40;
constexpr float kBounceOverbounce = 1.5f;
constexpr const char* kSplashSound = "misc/h2ohit1.wav";
constexpr const char* kTeleportTrain = "misc_teleporttrain";
// Part of the way the unstick search looks: 96 heights around the stuck spot, a unit either way.
constexpr int kUnstickLowest = -32;
// Both ends are inclusive. With the nine x and y offsets this makes 96 * 9 = 864 spots at most for
// one search.
constexpr int kUnstickHighest = 63;

// One comparison covers all liquids, which relies on their contents codes lying below
// CONTENTS_SOLID. Any further code placed below it would be treated as liquid too.
bool IsLiquid(int contents) {
    return contents < CONTENTS_SOLID;
}

// Picks out what a pusher may flatten when it is caught; anything else caught with a real box
// blocks the push.
bool IsNotSolid(SolidType solid) {
    return solid == SolidType::Not || solid == SolidType::Trigger;
}

void SetMoveType(edict* ed, MoveType type) {
    ed->set_float(EntityField::MoveType, static_cast<float>(type));
}

// Turns a missing name into an empty string, so callers can print or compare the result without a
// null test.
const char* ClassNameOf(const edict* ed) {
    const char* name = PR_StringOrNull(ed->get_int(EntityField::ClassName));
    return name ? name : "";
}

// Runs a function value of the active program with self, other and the time set.
void RunFunction(int function, edict* self, edict* other, float time) {
    // The three globals are not put back after the run. Code that needs its own self or time later
    // has to set them again, as SV_Physics_client does before the post-think.
    PR_GlobalFloat(GlobalWord::Time) = time;
    PR_GlobalInt(GlobalWord::Self) = EDICT_TO_PROG(self);
    PR_GlobalInt(GlobalWord::Other) = EDICT_TO_PROG(other);
    PR_ExecuteProgram(function);
}

edict* AimEntityOf(const edict* ed) {
    return PROG_TO_EDICT(ed->get_int(EntityField::AimEntity));
}

// The water-jump flag keeps gravity off while the player climbs out of water.
bool FloatsThisFrame(edict* ent) {
    // The water test has to stand first: it also writes the entity's water level and type, and
    // with the flag first the short circuit would leave those fields stale during a water jump.
    return SV_MeasureWater(ent) || ent->has_flag(EntityFlag::WaterJump);
}

// Each of these returns false when the think freed the entity.
bool Physics_Walk(edict* ent) {
    // Gravity goes into the velocity before SV_StepMove uses it. The stuck test runs just before
    // the move, so the position it saves as the last free one is where this frame's move starts.
    if (!SV_RunDueThink(ent)) return false;
    if (!FloatsThisFrame(ent)) SV_ApplyGravity(ent);
    SV_FreeStuckEntity(ent);
    SV_StepMove(ent);
    return true;
}

// Moves the pull point onto the surface below or beside the player.
void PullToSurface(edict* ent) {
    Vec3 direction = ent->get_vector(EntityField::MoveDirection);
    // An unset direction probes 100 units straight up. Later frames probe along the stored vector,
    // which after a hit points back into the surface that was found.
    if (direction == Vec3()) {
        direction = Vec3(0, 0, 100);
        ent->set_vector(EntityField::MoveDirection, direction);
    }
    const Vec3 origin = ent->get_vector(EntityField::Origin);
    Vec3 normal;
    if (View_TraceWorld(origin, origin + direction, nullptr, &normal) < 1) {
        // The new direction runs 100 units against the surface normal, then 10 up. A floor with
        // normal (0, 0, 1) gives (0, 0, -90); a wall with normal (1, 0, 0) gives (-100, 0, 10).
        direction = normal * -100;
        direction.z += 10;
        ent->set_vector(EntityField::MoveDirection, direction);
        Con_Write(" %f %f %f vec\n", direction.x, direction.y, direction.z);
        // The entity is now held by the surface found, so it must not go on counting as standing
        // on ground.
        ent->clear_flag(EntityFlag::OnGround);
    }
}

bool Physics_Surface(edict* ent) {
    if (!SV_RunDueThink(ent)) return false;
    PullToSurface(ent);
    if (!FloatsThisFrame(ent)) {
        const Vec3 pull =
            (ent->get_vector(EntityField::MoveDirection) - ent->get_vector(EntityField::Origin)) *
            (ent->get_float(EntityField::Attraction) * SV_FrameTime());
        ent->set_vector(EntityField::Velocity, ent->get_vector(EntityField::Velocity) + pull);
    }
    SV_ApplyGravity(ent);
    SV_FreeStuckEntity(ent);
    SV_StepMove(ent);
    return true;
}

// A player hanging on (a ladder) flies until the jump button lets go.
bool Physics_Swing(edict* ent) {
    if (!SV_RunDueThink(ent)) return false;
    // The move uses the velocity from before this frame's button handling; the velocity worked out
    // below takes effect with the next move.
    SV_FlyMove(ent, SV_FrameTime(), nullptr);
    Vec3 velocity = ent->get_vector(EntityField::Velocity);
    if (ent->get_float(EntityField::JumpButton) == 0) {
        velocity.z = 0;
    } else {
        // Climb speed follows the pitch. A pitch of 30 gives 300 units per second, while a pitch
        // of 5 gives 50, which is under 100 and is cut to 5, so looking nearly level hardly moves
        // the player. Sideways speed is halved in each such frame.
        velocity.z = ent->get_vector(EntityField::Angles).x * 10;
        if (std::fabs(velocity.z) < 100) velocity.z *= 0.1f;
        velocity.x *= 0.5f;
        velocity.y *= 0.5f;
    }
    ent->set_vector(EntityField::Velocity, velocity);
    // The type falls back to walking after each swing frame, whatever the button did. To keep
    // hanging, the program has to set the swing type again before the next frame's type is read,
    // for example in its pre-think.
    SetMoveType(ent, MoveType::Walk);
    return true;
}

// The pull grows with distance: 100 units away with an attraction of 2 and a frame of 0.05 seconds
// adds 10 units per second along that axis. The caller has already run the due think; the
// ballistic move checks again and finds nothing unless that think set a new time within this
// frame.
void Physics_Pull(edict* ent, const Vec3& point) {
    const Vec3 pull = (point - ent->get_vector(EntityField::Origin)) *
                      (ent->get_float(EntityField::Attraction) * SV_FrameTime());
    ent->set_vector(EntityField::Velocity, ent->get_vector(EntityField::Velocity) + pull);
    SV_Physics_Ballistic(ent);
}

void Physics_Tether(edict* ent) {
    if (!SV_RunDueThink(ent)) return;
    // The view offset is added in world axes and the angles stay as they are, so a turning aim
    // entity does not swing this one around. SV_Physics_Attached is the variant that turns.
    ent->set_vector(EntityField::Origin, AimEntityOf(ent)->get_vector(EntityField::Origin) +
                                             ent->get_vector(EntityField::ViewOffset));
    SV_LinkEntity(ent, true);
}

void Physics_Entity(edict* ent) {
    const int type = PR_FloatToInt(ent->get_float(EntityField::MoveType));
    // The enum has int as its underlying type, so a value outside its list can be cast and still
    // reaches the default case. Surface is not listed here and ends there too, since it is handled
    // for players alone.
    switch (static_cast<MoveType>(type)) {
        case MoveType::None:
            SV_RunDueThink(ent);
            break;
        case MoveType::Walk:
            Physics_Walk(ent);
            break;
        case MoveType::Step:
            SV_Physics_StepFall(ent);
            break;
        case MoveType::Push:
            SV_Physics_Mover(ent);
            break;
        case MoveType::NoClip:
            SV_Physics_Ghost(ent);
            break;
        case MoveType::Follow:
            SV_Physics_Attached(ent);
            break;
        case MoveType::PullToPoint:
            // The think runs before the pull point is read, so a think that moves the point or
            // picks another aim entity counts in the same frame. If it frees the entity, nothing
            // more happens.
            if (SV_RunDueThink(ent)) Physics_Pull(ent, ent->get_vector(EntityField::MoveDirection));
            break;
        case MoveType::PullToEntity:
            if (SV_RunDueThink(ent)) Physics_Pull(ent, AimEntityOf(ent)->get_vector(EntityField::Origin));
            break;
        case MoveType::Tether:
            Physics_Tether(ent);
            break;
        case MoveType::Fly:
        case MoveType::Toss:
        case MoveType::FlyMissile:
        case MoveType::Bounce:
        case MoveType::Drift:
        case MoveType::Swing:
            SV_Physics_Ballistic(ent);
            break;
        default:
            Host_Error("SV_Physics: bad movetype %i", type);
    }
}

// True when the two boxes overlap with some volume (touching faces do not count).
bool BoxesOverlap(const Vec3& amin, const Vec3& amax, const Vec3& bmin, const Vec3& bmax) {
    for (int axis = 0; axis < 3; ++axis) {
        // A gap on one axis is enough to separate the boxes. Spans 0 to 16 and 16 to 32 meet at
        // 16, and the equality in the test makes that no overlap.
        if (amin[axis] >= bmax[axis] || amax[axis] <= bmin[axis]) return false;
    }
    return true;
}

// What a pusher has moved this push, so that a block can put it all back.
struct moved_entity {
    edict* ent;
    Vec3 origin;
    bool turned;  // its angles were turned with an angular pusher
};
// Both push functions fill this list from index 0, so its entries hold for the push in progress
// alone. A push visits an entity number once, so one slot per possible entity is enough.
moved_entity push_moved[kMaxEdicts];

// The entities a push considers: live, not pushers, not fixed to something, and either standing
// on the pusher or caught in it at its new place.
bool PushCandidate(edict* check, edict* pusher, const Vec3& mins, const Vec3& maxs) {
    // Expects the pusher to be linked at its new place already, because the last test asks whether
    // the entity is now in solid. The cheap type and box tests come first and spare most entities
    // that trace.
    if (check->free) return false;
    switch (static_cast<MoveType>(PR_FloatToInt(check->get_float(EntityField::MoveType)))) {
        case MoveType::Push:
        case MoveType::None:
        case MoveType::Follow:
        case MoveType::NoClip:
            return false;
        default:
            break;
    }
    const bool rides = check->has_flag(EntityFlag::OnGround) &&
                       check->get_int(EntityField::GroundEntity) == EDICT_TO_PROG(pusher);
    // A rider is taken along wherever the pusher goes, even when it moves away and the boxes no
    // longer overlap. Without this, things on a sinking lift would be left hanging.
    if (rides) return true;
    if (!BoxesOverlap(check->get_vector(EntityField::AbsMin), check->get_vector(EntityField::AbsMax), mins,
                      maxs))
        return false;
    return SV_EntityInSolid(check) != nullptr;
}

void ReleaseFromGround(edict* check) {
    // SV_Physics_Ballistic skips entities that are on ground, so clearing the flag lets a carried
    // item fall again if its support is gone. Walking entities keep the flag.
    if (PR_FloatToInt(check->get_float(EntityField::MoveType)) != static_cast<int>(MoveType::Walk))
        check->clear_flag(EntityFlag::OnGround);
}

// A loose thing that is caught keeps no box, so it stops blocking.
void Flatten(edict* check) {
    // A box from (-16, -16, -24) to (16, 16, 32) shrinks to the single point (0, 0, -24). Equal x
    // bounds are also what the push functions test to let an entity stay caught without blocking.
    Vec3 mins = check->get_vector(EntityField::Mins);
    Vec3 maxs = check->get_vector(EntityField::Maxs);
    mins.x = mins.y = 0;
    maxs.x = maxs.y = 0;
    maxs.z = mins.z;
    check->set_vector(EntityField::Mins, mins);
    check->set_vector(EntityField::Maxs, maxs);
}

void RunBlocked(edict* pusher, edict* check) {
    // Zero means the pusher has no blocked function. The time global is not set here, so the
    // function sees whatever value the last program run left.
    const int blocked = pusher->get_int(EntityField::Blocked);
    if (!blocked) return;
    PR_GlobalInt(GlobalWord::Self) = EDICT_TO_PROG(pusher);
    PR_GlobalInt(GlobalWord::Other) = EDICT_TO_PROG(check);
    PR_ExecuteProgram(blocked);
}

}  // namespace

MoveType SV_MoveTypeOf(const edict* ent) {
    return static_cast<MoveType>(PR_FloatToInt(ent->get_float(EntityField::MoveType)));
}

bool SV_RunDueThink(edict* ent) {
    float think_time = ent->get_float(EntityField::NextThink);
    // A time of 0 or less means that no think is planned. Otherwise it is due up to the end of
    // this frame: at time 10 with a frame of 0.05, 10.03 runs now and 10.2 waits. True therefore
    // means that the entity is still there, not that a think ran.
    if (think_time <= 0 || think_time > sv.time + host_frameseconds) return true;
    // An overdue think sees the current time, so the program's clock never goes back before the
    // frame start. One that falls inside the frame sees its own planned time.
    if (think_time < sv.time) think_time = static_cast<float>(sv.time);
    // Cleared before the run, so that a think can plan its successor; clearing it afterwards would
    // wipe that out.
    ent->set_float(EntityField::NextThink, 0);
    RunFunction(ent->get_int(EntityField::Think), ent, SV_World(), think_time);
    return !ent->free;
}

void SV_SanitizeVelocity(edict* ent) {
    Vec3 velocity = ent->get_vector(EntityField::Velocity);
    Vec3 origin = ent->get_vector(EntityField::Origin);
    for (int axis = 0; axis < 3; ++axis) {
        // The test catches infinities as well as NaN, although the message names just NaN. It has
        // to come before the speed limit, since one bad component would spoil the length and with
        // it all three axes.
        if (!std::isfinite(velocity[axis])) {
            Con_Write("Got a NaN velocity on %s\n", ClassNameOf(ent));
            velocity[axis] = 0;
        }
        if (!std::isfinite(origin[axis])) {
            Con_Write("Got a NaN origin on %s\n", ClassNameOf(ent));
            origin[axis] = 0;
        }
    }
    const float limit = sv_maxvelocity.value;
    const float speed_squared = Dot(velocity, velocity);
    // The whole vector is scaled, which keeps its direction. With a limit of 2000, (3000, 0, 4000)
    // has speed 5000 and becomes (1200, 0, 1600). Comparing squares saves the root for slower
    // entities.
    if (speed_squared > limit * limit) velocity *= limit / std::sqrt(speed_squared);
    ent->set_vector(EntityField::Velocity, velocity);
    ent->set_vector(EntityField::Origin, origin);
}

void SV_ApplyGravity(edict* ent) {
    float factor = 1;
    if (pr_ext.gravity) {
        const float own = ent->get_extension(pr_ext.gravity);
        // Zero counts as not set and leaves the factor at 1, so this field cannot switch gravity
        // off. A value of 0.5 with sv_gravity 800 and a frame of 0.05 seconds takes 20 off the z
        // velocity.
        if (own != 0) factor = own;
    }
    Vec3 velocity = ent->get_vector(EntityField::Velocity);
    velocity.z -= factor * sv_gravity.value * SV_FrameTime();
    ent->set_vector(EntityField::Velocity, velocity);
}

bool SV_MeasureWater(edict* ent) {
    const Vec3 origin = ent->get_vector(EntityField::Origin);
    const Vec3 mins = ent->get_vector(EntityField::Mins);
    const Vec3 maxs = ent->get_vector(EntityField::Maxs);
    // The first point lies one unit above the bottom of the box, the second at its middle, the
    // third at the eyes. With z bounds of -24 and 32 and an eye height of 22, these are -23, 4 and
    // 22 from the origin. A higher point is tested just when the one below is in liquid, so the
    // level counts upward without gaps.
    Vec3 point(origin.x, origin.y, origin.z + mins.z + 1);
    int level = 0;
    int type = CONTENTS_EMPTY;
    const int contents = World_ContentsAtPoint(point);
    if (IsLiquid(contents)) {
        type = contents;
        level = 1;
        point.z = origin.z + (mins.z + maxs.z) * 0.5f;
        if (IsLiquid(World_ContentsAtPoint(point))) {
            level = 2;
            point.z = origin.z + ent->get_vector(EntityField::ViewOffset).z;
            if (IsLiquid(World_ContentsAtPoint(point))) level = 3;
        }
    }
    ent->set_float(EntityField::WaterLevel, static_cast<float>(level));
    ent->set_float(EntityField::WaterType, static_cast<float>(type));
    return level > 1;
}

void SV_WaterTransition(edict* ent) {
    const int contents = SV_WorldPointContents(ent->get_vector(EntityField::Origin));
    const int type = PR_FloatToInt(ent->get_float(EntityField::WaterType));
    // A type of 0 means that nothing has been measured yet, so the first call records the contents
    // without a splash. Otherwise an entity spawned in water would sound as if it had just fallen
    // in.
    if (type == 0) {
        ent->set_float(EntityField::WaterType, static_cast<float>(contents));
        ent->set_float(EntityField::WaterLevel, 1);
        return;
    }
    if (IsLiquid(contents)) {
        // The stored type is the memory between calls: the sound plays when it disagrees with the
        // present contents, and updating it right after keeps the next call silent.
        if (type == CONTENTS_EMPTY) SV_StartSound(ent, 0, kSplashSound, 255, 1);
        ent->set_float(EntityField::WaterType, static_cast<float>(contents));
        ent->set_float(EntityField::WaterLevel, 1);
    } else {
        if (type != CONTENTS_EMPTY) SV_StartSound(ent, 0, kSplashSound, 255, 1);
        ent->set_float(EntityField::WaterType, CONTENTS_EMPTY);
        ent->set_float(EntityField::WaterLevel, static_cast<float>(contents));
    }
}

void SV_FreeStuckEntity(edict* ent) {
    if (!SV_EntityInSolid(ent)) {
        // Remembers the last place known to be free, which is the first one tried when a later
        // call finds the entity stuck.
        ent->set_vector(EntityField::OldOrigin, ent->get_vector(EntityField::Origin));
        return;
    }
    const Vec3 stuck = ent->get_vector(EntityField::Origin);
    ent->set_vector(EntityField::Origin, ent->get_vector(EntityField::OldOrigin));
    if (!SV_EntityInSolid(ent)) {
        Con_DevWrite("Unstuck - TestEntityPos.\n");
        SV_LinkEntity(ent, true);
        return;
    }
    // Chance decides twice: about half of the calls search at all, and a search skips about half
    // of the spots. An entity can thus stay stuck for some frames though a free spot is near, but
    // later calls try a different set. Heights run from the lowest up, so free places below are
    // met first.
    if (std::rand() & 1) {
        for (int z = kUnstickLowest; z <= kUnstickHighest; ++z) {
            for (int x = -1; x <= 1; ++x) {
                for (int y = -1; y <= 1; ++y) {
                    ent->set_vector(
                        EntityField::Origin,
                        stuck + Vec3(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)));
                    if ((std::rand() & 1) && !SV_EntityInSolid(ent)) {
                        Con_DevWrite("Unstuck - ReTest.\n");
                        SV_LinkEntity(ent, true);
                        return;
                    }
                }
            }
        }
    }
    // The failed tries changed the origin field without linking, so writing the stuck position
    // back is all it takes to undo them.
    ent->set_vector(EntityField::Origin, stuck);
    Con_DevWrite("player is stuck.\n");
}

void SV_Physics_Ballistic(edict* ent) {
    if (!SV_RunDueThink(ent)) return;
    // A resting entity still thinks, since that happened above, but it gets no gravity, spin or
    // move until something clears the flag.
    if (ent->has_flag(EntityFlag::OnGround)) return;
    SV_SanitizeVelocity(ent);
    // Read after the think, which may have changed the type.
    const MoveType type = SV_MoveTypeOf(ent);
    const bool weightless = type == MoveType::Fly || type == MoveType::FlyMissile ||
                            type == MoveType::Drift || type == MoveType::Swing;
    if (!weightless) SV_ApplyGravity(ent);

    const float dt = SV_FrameTime();
    ent->set_vector(EntityField::Angles, ent->get_vector(EntityField::Angles) +
                                             ent->get_vector(EntityField::AngularVelocity) * dt);
    const tracehit trace = SV_ShoveEntity(ent, ent->get_vector(EntityField::Velocity) * dt);
    // Moving can run program code that frees the entity, hence the second condition. A full move
    // needs no collision response.
    if (trace.fraction == 1 || ent->free) return;

    const bool bounce = type == MoveType::Bounce;
    Vec3 velocity;
    // The velocity is read from the entity again because the move may have let the program change
    // it.
    SV_SlideVelocity(ent->get_vector(EntityField::Velocity), trace.plane.normal, velocity,
                     bounce ? kBounceOverbounce : 1.0f);
    ent->set_vector(EntityField::Velocity, velocity);
    // The surface must be flat enough, and a bouncing entity must also have lost its speed:
    // leaving with a z velocity of 30 it comes to rest, with 50 it bounces on. Other types stop at
    // their first floor contact.
    if (trace.plane.normal.z > kFloorNormalZ && (velocity.z < kBounceRestSpeed || !bounce)) {
        ent->set_flag(EntityFlag::OnGround);
        ent->set_int(EntityField::GroundEntity, EDICT_TO_PROG(trace.ent));
        ent->set_vector(EntityField::Velocity, Vec3());
        ent->set_vector(EntityField::AngularVelocity, Vec3());
    }
    SV_WaterTransition(ent);
}

void SV_Physics_Ghost(edict* ent) {
    if (!SV_RunDueThink(ent)) return;
    const float dt = SV_FrameTime();
    ent->set_vector(EntityField::Angles, ent->get_vector(EntityField::Angles) +
                                             ent->get_vector(EntityField::AngularVelocity) * dt);
    ent->set_vector(EntityField::Origin,
                    ent->get_vector(EntityField::Origin) + ent->get_vector(EntityField::Velocity) * dt);
    // Position is integrated without a trace, so linking is what makes the new place known to the
    // world.
    SV_LinkEntity(ent, false);
}

void SV_Physics_Attached(edict* ent) {
    if (!SV_RunDueThink(ent)) return;
    edict* aim = AimEntityOf(ent);
    const Vec3 aim_angles = aim->get_vector(EntityField::Angles);
    const Vec3 reference = ent->get_vector(EntityField::PunchAngle);
    const Vec3 offset = ent->get_vector(EntityField::ViewOffset);
    const Vec3 aim_origin = aim->get_vector(EntityField::Origin);
    // The punch angle field holds the reference angles for which the offset is given. While the
    // aim entity still has them, the turning below would cancel out, so the offset is simply
    // added.
    if (aim_angles == reference) {
        ent->set_vector(EntityField::Origin, aim_origin + offset);
    } else {
        Vec3 forward, right, up;
        Math_AnglesToVectors(Vec3(-reference.x, reference.y, reference.z), &forward, &right, &up);
        // The offset is first laid out along the axes of the reference angles and then measured
        // against the aim entity's present axes. With reference yaw 0 and present yaw 90, an
        // offset of (10, 0, 0) becomes (0, 10, 0). Pitch is negated for both sets of axes.
        const Vec3 local = forward * offset.x + right * offset.y + up * offset.z;
        Math_AnglesToVectors(Vec3(-aim_angles.x, aim_angles.y, aim_angles.z), &forward, &right, &up);
        ent->set_vector(EntityField::Origin,
                        Vec3(Dot(local, forward), Dot(local, right), Dot(local, up)) + aim_origin);
    }
    // The view angles field serves as a fixed angle difference from the aim entity.
    ent->set_vector(EntityField::Angles, aim_angles + ent->get_vector(EntityField::ViewAngles));
    SV_LinkEntity(ent, true);
}

void SV_PushLinear(edict* pusher, float movetime) {
    const Vec3 velocity = pusher->get_vector(EntityField::Velocity);
    // A pusher that stands still must still advance its clock, or the think that starts its next
    // move would never fall due.
    if (velocity == Vec3()) {
        pusher->set_float(EntityField::LocalTime, pusher->get_float(EntityField::LocalTime) + movetime);
        return;
    }
    const Vec3 move = velocity * movetime;
    const Vec3 mins = pusher->get_vector(EntityField::AbsMin) + move;
    const Vec3 maxs = pusher->get_vector(EntityField::AbsMax) + move;
    const Vec3 pushorigin = pusher->get_vector(EntityField::Origin);
    pusher->set_vector(EntityField::Origin, pushorigin + move);
    pusher->set_float(EntityField::LocalTime, pusher->get_float(EntityField::LocalTime) + movetime);
    // Linked before the entities are examined, because the solid tests in PushCandidate and below
    // must meet the pusher at its new place.
    SV_LinkEntity(pusher, false);

    int moved = 0;
    for (int e = 1; e < pr_edicts.count; ++e) {
        edict* check = EDICT_NUM(e);
        if (!PushCandidate(check, pusher, mins, maxs)) continue;
        ReleaseFromGround(check);
        // Recorded before the shove, so the list holds the position to return to.
        push_moved[moved++] = {check, check->get_vector(EntityField::Origin), false};

        // A pusher that is not solid itself moves nothing.
        const float solid = pusher->get_float(EntityField::Solid);
        // The pusher is made non-solid for the shove, otherwise the entity would collide with the
        // very thing that carries it. The raw field value is put back afterwards, before the next
        // solid test needs it.
        if (pusher->solid() >= SolidType::BBox && pusher->solid() <= SolidType::Corpse) {
            pusher->set_float(EntityField::Solid, static_cast<float>(SolidType::Not));
            SV_ShoveEntity(check, move);
            pusher->set_float(EntityField::Solid, solid);
        }

        if (!SV_EntityInSolid(check)) continue;
        // A point-sized entity, including one flattened earlier, may stay inside the pusher and
        // does not block it.
        if (check->get_vector(EntityField::Mins).x == check->get_vector(EntityField::Maxs).x) continue;
        if (IsNotSolid(check->solid())) {
            Flatten(check);
            continue;
        }
        // Blocker and pusher go back before the blocked function runs, so the program sees both
        // where they were. Taking the time off the local clock lets the same stretch of movement
        // be tried again. Other carried entities return after the function, from their recorded
        // positions.
        check->set_vector(EntityField::Origin, push_moved[moved - 1].origin);
        SV_LinkEntity(check, true);
        pusher->set_vector(EntityField::Origin, pushorigin);
        SV_LinkEntity(pusher, false);
        pusher->set_float(EntityField::LocalTime, pusher->get_float(EntityField::LocalTime) - movetime);
        RunBlocked(pusher, check);
        for (int i = 0; i < moved; ++i) {
            push_moved[i].ent->set_vector(EntityField::Origin, push_moved[i].origin);
            SV_LinkEntity(push_moved[i].ent, false);
        }
        return;
    }
}

void SV_PushAngular(edict* pusher, float movetime) {
    const Vec3 avelocity = pusher->get_vector(EntityField::AngularVelocity);
    if (avelocity == Vec3()) {
        pusher->set_float(EntityField::LocalTime, pusher->get_float(EntityField::LocalTime) + movetime);
        return;
    }
    const Vec3 amove = avelocity * movetime;
    Vec3 forward, right, up;
    // Axes built from the negated turn let plain dot products rotate a point forward by the turn.
    // For a yaw of 90, forward is (0, -1, 0) and right is (-1, 0, 0), so the offset (10, 0, 0)
    // becomes (0, 10, 0) below.
    Math_AnglesToVectors(-amove, &forward, &right, &up);
    const Vec3 pushangles = pusher->get_vector(EntityField::Angles);
    pusher->set_vector(EntityField::Angles, pushangles + amove);
    pusher->set_float(EntityField::LocalTime, pusher->get_float(EntityField::LocalTime) + movetime);
    SV_LinkEntity(pusher, false);
    // Read after linking, since turning can change the bounds. The linear push can just shift the
    // old ones.
    const Vec3 mins = pusher->get_vector(EntityField::AbsMin);
    const Vec3 maxs = pusher->get_vector(EntityField::AbsMax);

    int moved = 0;
    for (int e = 1; e < pr_edicts.count; ++e) {
        edict* check = EDICT_NUM(e);
        if (!PushCandidate(check, pusher, mins, maxs)) continue;
        ReleaseFromGround(check);
        moved_entity& entry = push_moved[moved++];
        entry = {check, check->get_vector(EntityField::Origin), false};

        const Vec3 org = entry.origin - pusher->get_vector(EntityField::Origin);
        const Vec3 turned(Dot(org, forward), -Dot(org, right), Dot(org, up));
        pusher->set_float(EntityField::Solid, static_cast<float>(SolidType::Not));
        // The entity travels in a straight line to its turned place, not along the arc, so the
        // shove is the difference between the two offsets from the pusher's origin.
        SV_ShoveEntity(check, turned - org);
        pusher->set_float(EntityField::Solid, static_cast<float>(SolidType::Bsp));

        if (SV_EntityInSolid(check)) {
            if (check->get_vector(EntityField::Mins).x == check->get_vector(EntityField::Maxs).x) continue;
            if (IsNotSolid(check->solid())) {
                Flatten(check);
                continue;
            }
            check->set_vector(EntityField::Origin, entry.origin);
            SV_LinkEntity(check, true);
            pusher->set_vector(EntityField::Angles, pushangles);
            SV_LinkEntity(pusher, false);
            pusher->set_float(EntityField::LocalTime, pusher->get_float(EntityField::LocalTime) - movetime);
            RunBlocked(pusher, check);
            // Only what was turned is turned back: the blocker and whatever stayed caught never were.
            for (int i = 0; i < moved; ++i) {
                moved_entity& back = push_moved[i];
                back.ent->set_vector(EntityField::Origin, back.origin);
                if (back.turned)
                    back.ent->set_vector(EntityField::Angles,
                                         back.ent->get_vector(EntityField::Angles) - amove);
                SV_LinkEntity(back.ent, false);
            }
            return;
        }
        check->set_vector(EntityField::Angles, check->get_vector(EntityField::Angles) + amove);
        // Set just after the angles change, so that a later block in the same push knows to
        // subtract the turn again.
        entry.turned = true;
    }
}

void SV_Physics_Mover(edict* ent) {
    const float dt = SV_FrameTime();
    const float old_time = ent->get_float(EntityField::LocalTime);
    const float think_time = ent->get_float(EntityField::NextThink);
    float movetime = dt;
    // The move stops at the planned think so that a door ends exactly there. With local time 4, a
    // think at 4.03125 and a frame of 0.0625, the pusher moves for 0.03125 seconds. Without a
    // planned think the difference is negative, becomes 0, and the pusher stays put.
    if (think_time < old_time + dt) {
        movetime = think_time - old_time;
        if (movetime < 0) movetime = 0;
    }
    const bool spins = ent->get_vector(EntityField::AngularVelocity) != Vec3();
    // A spinning pusher turns for the full frame whether or not a think is planned, and then does
    // not move by its velocity. The one class named here is exempt and moves in a line even while
    // it has a spin.
    if (spins && std::strcmp(ClassNameOf(ent), kTeleportTrain) != 0) {
        SV_PushAngular(ent, dt);
    } else if (movetime != 0) {
        SV_PushLinear(ent, movetime);
    }
    // Runs the think when this move carried the local clock up to or past it. A blocked push has
    // set the clock back, so its think waits as well. The first test leaves out times that were
    // already behind before the move.
    if (old_time < think_time && think_time <= ent->get_float(EntityField::LocalTime)) {
        ent->set_float(EntityField::NextThink, 0);
        RunFunction(ent->get_int(EntityField::Think), ent, SV_World(), static_cast<float>(sv.time));
    }
}

void SV_Physics_client(edict* ent, int num) {
    // Entity n belongs to client slot n - 1. A slot without an active client is skipped entirely,
    // including its pre-think and post-think.
    if (!svs.clients || num < 1 || num > svs.maxclients || !svs.clients[num - 1].active) return;
    const float now = static_cast<float>(sv.time);
    PR_GlobalFloat(GlobalWord::Time) = now;
    PR_GlobalInt(GlobalWord::Self) = EDICT_TO_PROG(ent);
    PR_ExecuteProgram(PR_GlobalInt(GlobalWord::PlayerPreThink));
    // Comes after the pre-think, so that values the program has just written are repaired before
    // the move uses them.
    SV_SanitizeVelocity(ent);

    // The type is read after the pre-think, which may switch it for this very frame.
    const int type = PR_FloatToInt(ent->get_float(EntityField::MoveType));
    switch (static_cast<MoveType>(type)) {
        case MoveType::None:
            if (!SV_RunDueThink(ent)) return;
            break;
        case MoveType::Walk:
            if (!Physics_Walk(ent)) return;
            break;
        case MoveType::Fly:
            if (!SV_RunDueThink(ent)) return;
            // A flying player goes through SV_FlyMove, while other flying entities take the
            // ballistic path.
            SV_FlyMove(ent, SV_FrameTime(), nullptr);
            break;
        case MoveType::Toss:
        case MoveType::Bounce:
            SV_Physics_Ballistic(ent);
            break;
        case MoveType::NoClip:
            if (!SV_RunDueThink(ent)) return;
            ent->set_vector(EntityField::Origin, ent->get_vector(EntityField::Origin) +
                                                     ent->get_vector(EntityField::Velocity) * SV_FrameTime());
            break;
        case MoveType::Surface:
            if (!Physics_Surface(ent)) return;
            break;
        case MoveType::Swing:
            if (!Physics_Swing(ent)) return;
            break;
        default:
            Sys_Fatal("SV_Physics_client: bad movetype %i", type);
    }

    // Brings the world's record up to date for all branches, including free flight, which changes
    // just the origin field. A branch that lost the entity to its think has returned before this
    // point.
    SV_LinkEntity(ent, true);
    // Thinks and other program functions may have replaced time and self since the pre-think, so
    // both are set again.
    PR_GlobalFloat(GlobalWord::Time) = static_cast<float>(sv.time);
    PR_GlobalInt(GlobalWord::Self) = EDICT_TO_PROG(ent);
    PR_ExecuteProgram(PR_GlobalInt(GlobalWord::PlayerPostThink));
}

void SV_Physics() {
    edict* world = SV_World();
    PR_GlobalInt(GlobalWord::Self) = EDICT_TO_PROG(world);
    PR_GlobalInt(GlobalWord::Other) = EDICT_TO_PROG(world);
    PR_GlobalFloat(GlobalWord::Time) = static_cast<float>(sv.time);
    PR_ExecuteProgram(PR_GlobalInt(GlobalWord::StartFrame));

    // Spawned entities join the walk in the frame they appear.
    for (int i = 0; i < pr_edicts.count; ++i) {
        // The walk begins with the world, entity 0, which goes through Physics_Entity like any
        // other entity that is not a player.
        edict* ent = EDICT_NUM(i);
        if (ent->free) continue;
        if (PR_GlobalFloat(GlobalWord::ForceRetouch) != 0) SV_LinkEntity(ent, true);
        if (i > 0 && i <= svs.maxclients) {
            SV_Physics_client(ent, i);
        } else {
            Physics_Entity(ent);
        }
    }
    // Counted down after the walk, so all entities of a frame see the same value. A program that
    // sets it to 2 gets two frames of forced linking.
    if (PR_GlobalFloat(GlobalWord::ForceRetouch) != 0) PR_GlobalFloat(GlobalWord::ForceRetouch) -= 1;
    sv.num_edicts = pr_edicts.count;
    sv.time += host_frameseconds;
}
