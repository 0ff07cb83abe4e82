/*
 * Moves monsters one step at a time and chooses the yaw they step along. SV_MoveTowardGoal keeps
 * the present ideal yaw or hands over to SV_PickChaseYaw, which tries directions through
 * SV_TryStepYaw until one works; that turns the entity, calls SV_MonsterStep and relinks. Walkers
 * are tested by dropping a raised box onto the floor, flyers and swimmers by one straight trace. A
 * route memory kept in the edicts lets SV_RouteTarget name a substitute point when the enemy is
 * hidden. Steps write the origin straight into the edict, so a refused step has to leave or put
 * back the old one.
 */
#include "server/sv_monster.h"

#include "assets/collision.h"
#include "assets/model.h"
#include "server/server.h"
#include "server/sv_main.h"
#include "server/sv_native.h"
#include "server/vm/builtins.h"
#include "server/vm/edict.h"
#include "server/vm/progs.h"
#include "server/world.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr float kAxisSlack = 10;  // closer than this on an axis: no preference there
constexpr float kFlyAbove = 40;   // a flyer this far above its target sinks
constexpr float kFlyBelow = 30;   // and one less than this above it rises
constexpr float kFlyAdjust = 8;
constexpr float kTurnedEnough = 45;  // a step counts only once the yaw is this close to ideal
// The upward sweep visits 0, 22 and so on to 308, the downward one 315, 293 and so on to 7, so the
// two try different yaws.
constexpr int kSweepStep = 22;
constexpr int kSweepLast = 315;
constexpr int kRouteChancePercent = 5;  // chance to head straight for a route target
constexpr float kProbeMin = 100;        // the forward probe of the route memory
constexpr float kProbeRange = 700;
constexpr int kNoDirection = -1;

bool Chance(int percent) {
    return Math_Rand15() * 100 / kRandMask < percent;
}

// The in-use edict an entity value names, or null (0, a freed entity, a value out of range).
edict* EntityAt(int value) {
    // A valid value is a whole multiple of the stride: with a stride of 1000, 3000 names edict 3
    // and 3001 is refused. The stride is tested before the modulo, which would otherwise divide by
    // zero.
    if (value <= 0 || pr_edicts.stride <= 0 || value % pr_edicts.stride) return nullptr;
    const int number = value / pr_edicts.stride;
    if (number >= pr_edicts.count) return nullptr;
    edict* ed = EDICT_NUM(number);
    return ed->free ? nullptr : ed;
}

edict* EnemyOf(const edict* ent) {
    return EntityAt(ent->get_int(EntityField::Enemy));
}

// Clear means that the trace ran its full length, a fraction of 1.
bool LineClear(const Vec3& from, const Vec3& to) {
    return View_TraceWorld(from, to, nullptr, nullptr) == 1;
}

// Yaw in whole degrees of a vector, in 0..360.
float VectorYaw(const Vec3& v) {
    return Math_WholeDegrees(Math_VectorToAngles(v)[YAW]);
}

// True when the two boxes come within `distance` of each other on all three axes. With emax at 100
// and a distance of 8, a goal starting at 108 is still near and one at 109 is not.
bool NearGoal(const edict* ent, const edict* goal, float distance) {
    const Vec3 gmin = goal->get_vector(EntityField::AbsMin);
    const Vec3 gmax = goal->get_vector(EntityField::AbsMax);
    const Vec3 emin = ent->get_vector(EntityField::AbsMin);
    const Vec3 emax = ent->get_vector(EntityField::AbsMax);
    for (int i = 0; i < 3; ++i) {
        if (gmin[i] > emax[i] + distance) return false;
        if (gmax[i] < emin[i] - distance) return false;
    }
    return true;
}

// With an enemy the first attempt also corrects the height toward the target, and the second
// repeats the move without that correction. Only a completely free path is accepted, so a flyer
// never moves part of a step.
bool StepFlying(edict* ent, const Vec3& move, bool relink, edict* enemy, const Vec3& target) {
    const Vec3 origin = ent->get_vector(EntityField::Origin);
    const Vec3 mins = ent->get_vector(EntityField::Mins);
    const Vec3 maxs = ent->get_vector(EntityField::Maxs);
    for (int attempt = 0; attempt < 2; ++attempt) {
        Vec3 neworg = origin + move;
        if (attempt == 0 && enemy) {
            const float dz = origin.z - target.z;
            // Between 30 and 40 above the target the height is left alone: dz 50 sinks by 8, dz 35
            // stays level, dz 10 rises by 8.
            if (dz > kFlyAbove) neworg.z -= kFlyAdjust;
            if (dz < kFlyBelow) neworg.z += kFlyAdjust;
        }
        const tracehit trace = SV_Trace(origin, mins, maxs, neworg, TraceType::Normal, ent);
        if (trace.fraction == 1) {
            // A swimmer never leaves the water.
            if (ent->has_flag(EntityFlag::Swim) && World_ContentsAtPoint(trace.endpos) == CONTENTS_EMPTY)
                return false;
            ent->set_vector(EntityField::Origin, trace.endpos);
            if (relink) SV_LinkEntity(ent, true);
            return true;
        }
        // Without an enemy no height correction was made, so a second attempt would repeat the
        // same trace.
        if (!enemy) return false;
    }
    return false;
}

// Lifts the destination by one step height and drops the box two, so one trace finds both steps up
// and steps down. With a step of 18, a monster at z 0 is traced from 18 down to -18.
bool StepWalking(edict* ent, const Vec3& move, bool relink) {
    const float step = sv_stepheight.value;
    const Vec3 old_origin = ent->get_vector(EntityField::Origin);
    const Vec3 mins = ent->get_vector(EntityField::Mins);
    const Vec3 maxs = ent->get_vector(EntityField::Maxs);
    Vec3 neworg = old_origin + move;
    neworg.z += step;
    Vec3 end = neworg;
    end.z -= 2 * step;

    tracehit trace = SV_Trace(neworg, mins, maxs, end, TraceType::Normal, ent);
    if (trace.allsolid) return false;
    // The lifted box is stuck, for example under a low ceiling. The retry starts at the unlifted
    // height, which still allows level ground and steps down.
    if (trace.startsolid) {
        neworg.z -= step;
        trace = SV_Trace(neworg, mins, maxs, end, TraceType::Normal, ent);
        if (trace.allsolid || trace.startsolid) return false;
    }
    // Nothing lies within a step below. Only a monster already marked as partly off its ground may
    // go on; losing OnGround then lets SV_Physics_StepFall pull it down.
    if (trace.fraction == 1) {
        if (!ent->has_flag(EntityFlag::PartialGround)) return false;  // no walking off ledges
        ent->set_vector(EntityField::Origin, old_origin + move);
        if (relink) SV_LinkEntity(ent, true);
        ent->clear_flag(EntityFlag::OnGround);
        return true;
    }

    // The origin has to be stored before the check, because SV_StandsOnGround reads the box
    // position from the edict.
    ent->set_vector(EntityField::Origin, trace.endpos);
    // Full support ends the partial state and records the ground. Poor support takes the move
    // back, unless PartialGround is already set: then both the move and the flag stay, so the
    // monster can work its way off the edge.
    if (SV_StandsOnGround(ent)) {
        ent->clear_flag(EntityFlag::PartialGround);
        ent->set_int(EntityField::GroundEntity, trace.ent ? EDICT_TO_PROG(trace.ent) : 0);
    } else if (!ent->has_flag(EntityFlag::PartialGround)) {
        ent->set_vector(EntityField::Origin, old_origin);
        return false;
    }
    if (relink) SV_LinkEntity(ent, true);
    return true;
}

// Drops a point, not a box, and ignores monsters. On a miss `end_z` is left untouched.
bool TraceDown(edict* ent, const Vec3& start, float depth, float& end_z) {
    const Vec3 stop = start - Vec3(0, 0, depth);
    const tracehit trace = SV_Trace(start, {}, {}, stop, TraceType::NoMonsters, ent);
    if (trace.fraction == 1) return false;
    end_z = trace.endpos.z;
    return true;
}

bool TerrainActive() {
    return env_engine.value != 0 && sv.worldmodel && sv.worldmodel->env_grid;
}

bool TerrainDown(edict* ent, const Vec3& start, float depth, float& end_z) {
    const Vec3 stop = start - Vec3(0, 0, depth);
    tracehit trace = Trace_Fresh(stop);
    // The trace passed in is a fresh one and not the world's result, so its fraction answers for
    // the terrain alone.
    Env_PointTest(ent, start, {}, {}, stop, trace);
    if (trace.fraction == 1) return false;
    end_z = trace.endpos.z;
    return true;
}

}  // namespace

// Tries a cheap test first and falls back to traces. In the fallback the centre and all four
// corners must find ground within two step heights, and no corner may lie more than one step below
// the centre.
int SV_StandsOnGround(edict* ent) {
    const Vec3 origin = ent->get_vector(EntityField::Origin);
    const Vec3 lo = origin + ent->get_vector(EntityField::Mins);
    const Vec3 hi = origin + ent->get_vector(EntityField::Maxs);
    const float xs[2] = {lo.x, hi.x};
    const float ys[2] = {lo.y, hi.y};

    // Solid contents one unit under all four corners settle the question without a single trace.
    bool all_solid = true;
    for (int a = 0; a < 2 && all_solid; ++a) {
        for (int b = 0; b < 2 && all_solid; ++b)
            if (World_ContentsAtPoint({xs[a], ys[b], lo.z - 1}) != CONTENTS_SOLID) all_solid = false;
    }
    if (all_solid) return 1;

    const float step = sv_stepheight.value;
    const float depth = 2 * step;
    const bool terrain = TerrainActive();
    const Vec3 centre((lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, lo.z);
    float mid = 0, terrain_z = 0;
    if (!TraceDown(ent, centre, depth, mid)) return 0;
    if (terrain && !TerrainDown(ent, centre, depth, terrain_z)) return 0;

    for (int a = 0; a < 2; ++a) {
        for (int b = 0; b < 2; ++b) {
            const Vec3 corner(xs[a], ys[b], lo.z);
            float end_z = 0;
            // Only a lower corner fails. With a step of 18 and the centre at 95, a corner at 77
            // passes, one at 76 does not, and a higher one passes.
            if (!TraceDown(ent, corner, depth, end_z) || mid - end_z > step) return 0;
            if (terrain && (!TerrainDown(ent, corner, depth, end_z) || mid - end_z > step)) return 0;
        }
    }
    return 1;
}

int SV_MonsterStep(edict* ent, const Vec3& move, bool relink) {
    Vec3 target;
    // Without an enemy the target is not written, which does no harm because StepFlying reads it
    // only when it has an enemy. The call also updates the route flags in the edict.
    SV_RouteTarget(ent, target);
    const int air = static_cast<int>(EntityFlag::Fly) | static_cast<int>(EntityFlag::Swim);
    if (ent->flags() & air) return StepFlying(ent, move, relink, EnemyOf(ent), target) ? 1 : 0;
    return StepWalking(ent, move, relink) ? 1 : 0;
}

void SV_ChangeYaw(edict* ent) {
    const float current = Math_QuantiseAngle(ent->get_float(EntityField::Yaw));
    const float ideal = ent->get_float(EntityField::IdealYaw);
    if (current == ideal) return;
    float move = ideal - current;
    // Brings the turn to the shorter way round. From 350 to an ideal of 10 the difference is -340,
    // which becomes +20; a yaw speed of 15 then limits it to 15.
    if (ideal > current) {
        if (move >= 180) move -= 360;
    } else if (move <= -180) {
        move += 360;
    }
    const float speed = ent->get_float(EntityField::YawSpeed);
    if (move > 0) {
        if (move > speed) move = speed;
    } else if (move < -speed) {
        move = -speed;
    }
    ent->set_float(EntityField::Yaw, Math_QuantiseAngle(current + move));
}

// The step goes along the full `yaw` even if the facing has only begun to turn toward it. The
// ideal yaw stays changed after a failure, so callers that give up must set it themselves.
int SV_TryStepYaw(edict* ent, float yaw, float distance) {
    ent->set_float(EntityField::IdealYaw, yaw);
    SV_ChangeYaw(ent);
    const float radians = yaw * static_cast<float>(kPi * 2 / 360);
    const Vec3 move(std::cos(radians) * distance, std::sin(radians) * distance, 0);
    const Vec3 old_origin = ent->get_vector(EntityField::Origin);
    int result = 0;
    // No relinking here, because the origin may still be put back. The single link at the end
    // touches triggers at the final place only.
    if (SV_MonsterStep(ent, move, false)) {
        const float delta = ent->get_float(EntityField::Yaw) - ent->get_float(EntityField::IdealYaw);
        // Not turned far enough yet: it stays, but the direction was good.
        if (delta > kTurnedEnough && delta < 360 - kTurnedEnough)
            ent->set_vector(EntityField::Origin, old_origin);
        result = 1;
    }
    SV_LinkEntity(ent, true);
    return result;
}

// The order is diagonals, single axes, the old heading, a sweep, and the reverse last. The first
// success ends the search, and trying the reverse last keeps a blocked monster from pacing to and
// fro.
void SV_PickChaseYaw(edict* ent, edict* goal, float distance) {
    const Vec3 origin = ent->get_vector(EntityField::Origin);
    Vec3 target = goal->get_vector(EntityField::Origin);
    const char* goal_class = PR_StringOrNull(goal->get_int(EntityField::ClassName));
    if (mod_smartroute.value != 0 && goal_class && std::strcmp(goal_class, "player") == 0) {
        if (NAT_CanSeeFromEye(ent, goal)) {
            SV_RememberSighting(ent);
        } else {
            // When there is no enemy, `target` keeps the goal's origin that it was given above.
            SV_RouteTarget(ent, target);
            if (Chance(kRouteChancePercent))
                ent->set_float(EntityField::IdealYaw, VectorYaw(target - origin));
        }
    }

    // Truncates to a multiple of 45: an ideal yaw of 130 gives 2 * 45 = 90, so the reverse is 270.
    const float old = Math_QuantiseAngle(
        static_cast<float>(static_cast<int>(ent->get_float(EntityField::IdealYaw) / 45) * 45));
    const float back = Math_QuantiseAngle(old - 180);
    const auto differs = [back](int dir) { return static_cast<float>(dir) != back; };
    const auto attempt = [&](int dir) { return SV_TryStepYaw(ent, static_cast<float>(dir), distance) != 0; };

    const float dx = target.x - origin.x;
    const float dy = target.y - origin.y;
    // An axis within the slack gives no direction: dx 50 and dy -5 leave only yaw 0, and the
    // diagonals are skipped.
    int d1 = dx > kAxisSlack ? 0 : dx < -kAxisSlack ? 180 : kNoDirection;
    int d2 = dy > kAxisSlack ? 90 : dy < -kAxisSlack ? 270 : kNoDirection;

    if (d1 != kNoDirection && d2 != kNoDirection) {
        if (mod_smartroute.value > 2) {
            // Leans toward the x axis: a goal at +x and +y is tried at 23 before 45.
            const int shallow = d1 == 0 ? (d2 == 90 ? 23 : 337) : (d2 == 90 ? 157 : 203);
            if (differs(shallow) && attempt(shallow)) return;
        }
        const int diagonal = d1 == 0 ? (d2 == 90 ? 45 : 315) : (d2 == 90 ? 135 : 225);
        if (differs(diagonal) && attempt(diagonal)) return;
    }

    // The y axis goes first when it is the longer way, and otherwise on half the draws.
    if ((Math_Rand15() & 1) || std::abs(static_cast<int>(dy)) > std::abs(static_cast<int>(dx)))
        std::swap(d1, d2);
    if (d1 != kNoDirection && differs(d1) && attempt(d1)) return;
    if (d2 != kNoDirection && differs(d2) && attempt(d2)) return;

    if (SV_TryStepYaw(ent, old, distance)) return;

    if (Math_Rand15() & 1) {
        for (int dir = 0; dir <= kSweepLast; dir += kSweepStep)
            if (differs(dir) && attempt(dir)) return;
    } else {
        for (int dir = kSweepLast; dir >= 0; dir -= kSweepStep)
            if (differs(dir) && attempt(dir)) return;
    }

    if (SV_TryStepYaw(ent, back, distance)) return;

    // Every failed attempt overwrote the ideal yaw, so the old heading is put back.
    ent->set_float(EntityField::IdealYaw, old);
    // Nowhere to go while half over a ledge: let the next step slide off it.
    if (!SV_StandsOnGround(ent)) ent->set_flag(EntityFlag::PartialGround);
}

void SV_MoveTowardGoal(float distance) {
    edict* ent = PROG_TO_EDICT(PR_GlobalInt(GlobalWord::Self));
    const int moving = static_cast<int>(EntityFlag::Fly) | static_cast<int>(EntityFlag::Swim) |
                       static_cast<int>(EntityFlag::OnGround);
    if (!(ent->flags() & moving)) {
        PR_ReturnFloat(0);
        return;
    }
    edict* goal = EntityAt(ent->get_int(EntityField::GoalEntity));
    // No usable goal entity means the world, edict 0, so `goal` is never null below.
    if (!goal) goal = EDICT_NUM(0);
    if (EnemyOf(ent) && NearGoal(ent, goal, distance)) return;

    // Three calls in four first try to go on as before; the fourth chooses a new direction even if
    // the way is free.
    if ((Math_Rand15() & 3) != 1 && SV_TryStepYaw(ent, ent->get_float(EntityField::IdealYaw), distance))
        return;
    SV_PickChaseYaw(ent, goal, distance);
    // Smart routing takes a second step in the same call, so the entity can cover twice
    // `distance`.
    if (mod_smartroute.value != 0 && !SV_TryStepYaw(ent, ent->get_float(EntityField::IdealYaw), distance))
        SV_PickChaseYaw(ent, goal, distance);
}

int SV_RememberSighting(edict* ent) {
    edict* enemy = EnemyOf(ent);
    if (!enemy) return 0;
    const Vec3 enemy_origin = enemy->get_vector(EntityField::Origin);
    if (NAT_CanSeeFromEye(ent, enemy)) {
        ent->route.last_seen = enemy_origin;
        ent->route.own_point = ent->get_vector(EntityField::Origin);
        // Kept on the enemy, so every monster hunting it shares this point.
        enemy->route.spotted_at = enemy_origin;
        return 1;
    }
    // An x of 0 counts as no sighting yet. After one, the memory follows the enemy even while it
    // is hidden, but `spotted_at` stays where it was really seen.
    if (ent->route.last_seen.x == 0) return 0;
    ent->route.last_seen = enemy_origin;
    ent->route.own_point = ent->get_vector(EntityField::Origin);
    return 0;
}

int SV_RouteTarget(edict* ent, Vec3& target) {
    edict* enemy = EnemyOf(ent);
    if (!enemy) return 0;
    edict_route& route = ent->route;
    const Vec3 enemy_origin = enemy->get_vector(EntityField::Origin);
    const Vec3 origin = ent->get_vector(EntityField::Origin);

    // A remembered point is worth going to when the enemy could be seen from there.
    if (LineClear(route.last_seen, enemy_origin)) {
        target = route.last_seen;
        route.flags |= kRouteLastSeen;
        return 1;
    }
    route.flags &= ~kRouteLastSeen;
    if (LineClear(route.own_point, enemy_origin)) {
        target = route.own_point;
        route.flags |= kRouteOwnPoint;
        return 1;
    }
    route.flags &= kRouteOwnPoint;
    if (LineClear(route.last_seen, origin) && Chance(50)) {
        target = route.last_seen;
        return 1;
    }

    // Half of the largest draw gives 100 + 350 = 450 units; the range is 100 to 800.
    const float reach = kProbeMin + static_cast<float>(Math_Rand15()) * kProbeRange / kRandMax;
    Vec3 forward;
    Math_AnglesToVectors(ent->get_vector(EntityField::Angles), &forward, nullptr, nullptr);
    Vec3 probe = origin + forward * reach;
    // The point must be in open space with a clear line to the enemy. The way from the monster to
    // it is not tested here.
    if (World_ContentsAtPoint(probe) == CONTENTS_EMPTY && LineClear(probe, enemy_origin)) {
        target = probe;
        return 1;
    }
    Vec3 toward = route.last_seen - origin;
    // `toward` becomes a unit vector, so the probe lies `reach` beyond the last sighting: 200 away
    // with a reach of 300 gives a point 500 from the monster.
    const float length = Math_MakeUnit(toward);
    probe = origin + toward * (reach + length);
    if (World_ContentsAtPoint(probe) == CONTENTS_EMPTY && LineClear(probe, enemy_origin)) {
        target = probe;
        return 1;
    }
    if (LineClear(origin, enemy->route.spotted_at)) {
        target = probe;
        return 1;
    }
    // The callers here ignore the result, so they still need a usable point when no route is
    // found.
    target = enemy_origin;
    return 0;
}
