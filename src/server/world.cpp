/*
 * Files entities by absolute box in a small tree of axis splits, and clips moving boxes against
 * the world and those entities. SV_ResetWorldLinks must run before a level's entities are linked,
 * because it empties and rebuilds the tree. SV_LinkEntity files an entity in the lowest node whose
 * split its box does not cross, as a trigger or as a solid, and can then run touch functions.
 * SV_Trace clips against the world first and then walks the solid lists, where SV_ClipToEntity
 * tests one entity at a time and the nearest hit is kept.
 */
#include "server/world.h"

#include "assets/collision.h"
#include "assets/model.h"
#include "core/console.h"
#include "core/error.h"
#include "os/error.h"
#include "server/server.h"
#include "server/vm/edict.h"
#include "server/vm/interpreter.h"
#include "server/vm/progs.h"

#include <algorithm>
#include <cmath>

areanode sv_areanodes[kAreaNodes];
int sv_numareanodes = 0;

namespace {

constexpr int kMoveTypePush = 7;
constexpr float kItemReach = 15;     // items are picked up a little beyond their box
constexpr float kMissileReach = 15;  // missiles hit monsters a little beyond their box

// One hull shared by all box-shaped entities. SV_BoxHull writes new distances into it, so a
// returned pointer describes its box only until the next call.
box_hull_t sv_box;

// Passed by reference through the whole tree walk: trace holds the nearest hit so far, and each
// further entity has to beat it.
struct clipmove_state {
    Vec3 boxmins, boxmaxs;  // the bounds of the whole move
    Vec3 mins, maxs;        // the moving box
    Vec3 mins2, maxs2;      // the box used against monsters
    Vec3 start, end;
    tracehit trace;
    TraceType type;
    edict* passedict;
};

bool AnyAngle(const Vec3& angles) {
    return angles.x != 0 || angles.y != 0 || angles.z != 0;
}

// Boxes that exactly share a face are not apart, since the comparisons are strict.
bool BoxesApart(const Vec3& amin, const Vec3& amax, const Vec3& bmin, const Vec3& bmax) {
    return amin.x > bmax.x || amin.y > bmax.y || amin.z > bmax.z || bmin.x > amax.x || bmin.y > amax.y ||
           bmin.z > amax.z;
}

areanode* SV_BuildAreaNode(int depth, const Vec3& mins, const Vec3& maxs) {
    // Slots are taken in order of the calls, so the first call gets slot 0, which the walks use as
    // the root. Depths 0 to 4 take 1 + 2 + 4 + 8 + 16 = 31 of the 32 slots.
    areanode* node = &sv_areanodes[sv_numareanodes++];
    Link_Init(&node->trigger_edicts);
    Link_Init(&node->solid_edicts);
    if (depth == kAreaDepth) {
        node->axis = -1;
        node->children[0] = node->children[1] = nullptr;
        return node;
    }
    const Vec3 size = maxs - mins;
    // Splits the longer horizontal side, and y on a tie. A 4096 by 2048 area splits on x; its 2048
    // by 2048 halves then split on y. Height is never split.
    node->axis = size.x > size.y ? 0 : 1;
    node->dist = 0.5f * (maxs[node->axis] + mins[node->axis]);
    Vec3 mins1 = mins, maxs2 = maxs;
    mins1[node->axis] = node->dist;
    maxs2[node->axis] = node->dist;
    node->children[0] = SV_BuildAreaNode(depth + 1, mins1, maxs);
    node->children[1] = SV_BuildAreaNode(depth + 1, mins, maxs2);
    return node;
}

// Records the map leaves that the absolute box touches.
void FindTouchedLeafs(edict* ent, const modelslot_t* world, mnode_t* node, const Vec3& absmin,
                      const Vec3& absmax) {
    while (true) {
        // Solid has to be tested first: its contents value is negative too, and it would otherwise
        // be recorded as a leaf.
        if (node->contents == CONTENTS_SOLID) return;
        if (node->contents < 0) {
            // Once the list is full, further leaves are dropped without notice, so num_leafs never
            // passes kMaxEntityLeafs.
            if (ent->num_leafs < kMaxEntityLeafs) {
                const auto* leaf = reinterpret_cast<const mleaf_t*>(node);
                // Leaf 0 is the common solid leaf, so stored numbers start at the one after it:
                // leafs[1] is kept as 0.
                ent->leafnums[ent->num_leafs++] = static_cast<std::int16_t>(leaf - world->leafs - 1);
            }
            return;
        }
        const mplane_t& plane = *node->plane;
        int sides;
        // An axial plane needs one coordinate of the box. With dist 15, a box from 10 to 20 sets
        // both bits and goes down both sides; one from 15 to 20 sets bit 1 alone.
        if (plane.type < 3) {
            sides = 0;
            if (absmax[plane.type] >= plane.dist) sides |= 1;
            if (absmin[plane.type] < plane.dist) sides |= 2;
            if (!sides) sides = 1;
        } else {
            sides = BoxOnPlaneSide(absmin, absmax, plane);
        }
        if (sides == 3) {
            // Recursion takes the front child and the loop carries on with the back one, so one
            // call follows a whole chain of back children.
            FindTouchedLeafs(ent, world, node->children[0], absmin, absmax);
            node = node->children[1];
        } else {
            node = node->children[sides == 1 ? 0 : 1];
        }
    }
}

// Runs the touch function of `trigger` against `ent`, with the entity globals put back after.
void RunTouch(edict* trigger, edict* ent) {
    // Touch functions can nest, as one may link an entity that touches another trigger. Restoring
    // self and other lets the interrupted program go on with its own values; time is left as set.
    const int old_self = PR_GlobalInt(GlobalWord::Self);
    const int old_other = PR_GlobalInt(GlobalWord::Other);
    PR_GlobalInt(GlobalWord::Self) = EDICT_TO_PROG(trigger);
    PR_GlobalInt(GlobalWord::Other) = EDICT_TO_PROG(ent);
    PR_GlobalFloat(GlobalWord::Time) = static_cast<float>(sv.time);
    PR_ExecuteProgram(trigger->get_int(EntityField::Touch));
    PR_GlobalInt(GlobalWord::Self) = old_self;
    PR_GlobalInt(GlobalWord::Other) = old_other;
}

// Used twice for each trigger: while gathering, and again just before its function runs. A touch
// value of 0 means there is no function to call.
bool TriggerTouches(const edict* trigger, const edict* ent) {
    if (trigger == ent || trigger->free) return false;
    if (!trigger->get_int(EntityField::Touch) || trigger->solid() != SolidType::Trigger) return false;
    return !BoxesApart(ent->get_vector(EntityField::AbsMin), ent->get_vector(EntityField::AbsMax),
                       trigger->get_vector(EntityField::AbsMin), trigger->get_vector(EntityField::AbsMax));
}

// Gathers the overlapping triggers first: a touch function may unlink, move or free any entity,
// which would break a walk over the lists themselves.
void GatherTriggers(const edict* ent, areanode* node, edict** found, int& count) {
    const Vec3 absmin = ent->get_vector(EntityField::AbsMin);
    const Vec3 absmax = ent->get_vector(EntityField::AbsMax);
    while (node) {
        for (link_t* l = node->trigger_edicts.next; l != &node->trigger_edicts; l = l->next) {
            edict* trigger = ED_FromAreaLink(l);
            if (TriggerTouches(trigger, ent) && count < kMaxEdicts) found[count++] = trigger;
        }
        if (node->axis == -1) return;
        if (absmax[node->axis] > node->dist) GatherTriggers(ent, node->children[0], found, count);
        if (absmin[node->axis] < node->dist)
            node = node->children[1];
        else
            return;
    }
}

void SV_TouchTriggers(edict* ent) {
    // The list is local, so a nested call from inside a touch function fills its own and leaves
    // this one intact.
    edict* found[kMaxEdicts];
    int count = 0;
    GatherTriggers(ent, sv_areanodes, found, count);
    // The entity itself may be freed by a touch function, which ends the loop.
    for (int i = 0; i < count && !ent->free; ++i) {
        // An earlier touch may have changed this one; test it again as it stands now.
        if (TriggerTouches(found[i], ent)) RunTouch(found[i], ent);
    }
}

// The hull to trace against and the offset of its origin.
const hull_t* SV_EntityHull(edict* ent, const Vec3& mins, const Vec3& maxs, Vec3& offset) {
    // Brush entities are traced against their model's own hulls, other entities against a box made
    // on the spot.
    if (ent->solid() == SolidType::Bsp) {
        if (static_cast<int>(ent->get_float(EntityField::MoveType)) != kMoveTypePush) {
            ent->set_float(EntityField::MoveType, static_cast<float>(kMoveTypePush));
            Con_Write("movetype hackerd to push error\n");
        }
        const int index = static_cast<int>(ent->get_float(EntityField::ModelIndex));
        modelslot_t* model = index >= 0 && index < kMaxModels ? sv.models[index] : nullptr;
        if (!model || model->type != ModelType::Brush) Sys_Fatal("SOLID_BSP with a non bsp model");
        const Vec3 size = maxs - mins;
        int hull_index;
        // The moving box's size picks a hull prepared for it: a point takes hull 0, a box 32 wide
        // and 56 high takes hull 1, one 32 wide and 32 high takes hull 3, and anything wider than
        // 32 takes hull 2.
        if (size.x < 3)
            hull_index = 0;
        else if (size.x <= 32)
            hull_index = size.z < 33 ? 3 : 1;
        else
            hull_index = 2;
        const hull_t* hull = &model->hulls[hull_index];
        // Lines up the low corner of the moving box with that of the hull's box. When both corners
        // are equal, the offset is just the entity's origin.
        offset = hull->clip_mins - mins + ent->get_vector(EntityField::Origin);
        return hull;
    }
    // The entity's box is grown by the moving box, so that the move can be traced as a point. An
    // entity from -16 to 16 met by a box from -10 to 10 gives -26 to 26.
    offset = ent->get_vector(EntityField::Origin);
    return SV_BoxHull(ent->get_vector(EntityField::Mins) - maxs, ent->get_vector(EntityField::Maxs) - mins);
}

bool TerrainActive() {
    return env_engine.value != 0 && sv.worldmodel && sv.worldmodel->env_grid;
}

// Projects the point on the three axes. The second is negated because y points left, opposite to
// right: with forward (0,1,0) and right (1,0,0), the point (0,10,0) becomes (10,0,0).
Vec3 IntoFrame(const Vec3& p, const Vec3& forward, const Vec3& right, const Vec3& up) {
    return {Dot(p, forward), -Dot(p, right), Dot(p, up)};
}

// Whether the pass entity's rules let the move go through `touch`.
bool PassesThrough(const edict* pass, const edict* touch) {
    // An entity with a width passes through one without, such as a point-sized entity.
    if (pass->get_float(EntityField::Size) != 0 && touch->get_float(EntityField::Size) == 0) return true;
    // Owner and owned ignore each other in both directions, so a missile does not strike the
    // entity that fired it when that is its owner.
    if (touch->get_int(EntityField::Owner) == EDICT_TO_PROG(pass)) return true;
    if (pass->get_int(EntityField::Owner) == EDICT_TO_PROG(touch)) return true;
    const SolidType ps = pass->solid(), ts = touch->solid();
    if (ps == SolidType::Corpse && (ts == SolidType::SlideBox || ts == SolidType::Corpse)) return true;
    if (ps == SolidType::SlideBox && ts == SolidType::Corpse) return true;
    return false;
}

void SV_ClipToAreaLinks(areanode* node, clipmove_state& clip) {
    // Once the move is wholly in solid, no other entity can change the result, so the walk ends at
    // any depth.
    while (node && !clip.trace.allsolid) {
        for (link_t* l = node->solid_edicts.next; l != &node->solid_edicts;) {
            edict* touch = ED_FromAreaLink(l);
            l = l->next;
            const SolidType solid = touch->solid();
            if (solid == SolidType::Not || touch == clip.passedict) continue;
            // Triggers are filed in the other list, so finding one here means that its solid type
            // changed without a relink.
            if (solid == SolidType::Trigger) Host_Error("Trigger in clipping list");
            if (clip.type == TraceType::NoMonsters && solid != SolidType::Bsp) continue;
            // A cheap test on the bounds of the whole move, made before the costly hull trace.
            if (BoxesApart(clip.boxmins, clip.boxmaxs, touch->get_vector(EntityField::AbsMin),
                           touch->get_vector(EntityField::AbsMax)))
                continue;
            if (clip.passedict && PassesThrough(clip.passedict, touch)) continue;

            const bool monster = touch->has_flag(EntityFlag::Monster);
            tracehit t = SV_ClipToEntity(touch, clip.start, monster ? clip.mins2 : clip.mins,
                                         monster ? clip.maxs2 : clip.maxs, clip.end);
            if (t.allsolid) {
                clip.trace = t;
                return;
            }
            // A nearer hit replaces the kept one, as 0.25 replaces 0.4, and so does a hit that
            // starts in solid. The start-solid mark of an earlier hit is carried over, or a later
            // nearer hit would erase it.
            if (t.startsolid || t.fraction < clip.trace.fraction) {
                const int was_startsolid = clip.trace.startsolid;
                clip.trace = t;
                if (was_startsolid) clip.trace.startsolid = 1;
            }
        }
        if (node->axis == -1 || clip.trace.allsolid) return;
        const int axis = node->axis;
        const bool above = clip.boxmaxs[axis] > node->dist;
        const bool below = clip.boxmins[axis] < node->dist;
        // When the move crosses the split, the lower side is walked by recursion, then the upper
        // side by the loop, whose condition sees an allsolid result from the first.
        if (above && below) {
            SV_ClipToAreaLinks(node->children[1], clip);
            node = node->children[0];
        } else if (above) {
            node = node->children[0];
        } else if (below) {
            node = node->children[1];
        } else {
            return;
        }
    }
}

}  // namespace

void SV_SetupBoxHull() {
    Hull_BuildBox(sv_box);
}

hull_t* SV_BoxHull(const Vec3& mins, const Vec3& maxs) {
    return Hull_SetBox(sv_box, mins, maxs);
}

void SV_ResetWorldLinks() {
    SV_SetupBoxHull();
    for (areanode& node : sv_areanodes) node = areanode{};
    // The count must be zero before building, so that the root lands in slot 0.
    sv_numareanodes = 0;
    Vec3 mins, maxs;
    if (sv.worldmodel) {
        mins = sv.worldmodel->mins;
        maxs = sv.worldmodel->maxs;
    }
    SV_BuildAreaNode(0, mins, maxs);
}

void SV_UnlinkEntity(edict* ent) {
    // A null prev marks an entity as unlinked. Both pointers are cleared below, which makes a
    // second call harmless.
    if (!ent->area.prev) return;
    Link_Unlink(&ent->area);
    ent->area.prev = ent->area.next = nullptr;
}

void SV_LinkEntity(edict* ent, bool touch_triggers) {
    // Unlinking comes before the early return, so a freed entity leaves its list as well. The
    // world is never filed; SV_Trace clips against it separately.
    SV_UnlinkEntity(ent);
    if (ent == SV_World() || ent->free) return;

    const Vec3 origin = ent->get_vector(EntityField::Origin);
    const Vec3 mins = ent->get_vector(EntityField::Mins);
    const Vec3 maxs = ent->get_vector(EntityField::Maxs);
    const SolidType solid = ent->solid();
    Vec3 absmin, absmax;
    if (solid == SolidType::Bsp && AnyAngle(ent->get_vector(EntityField::Angles))) {
        const int index = static_cast<int>(ent->get_float(EntityField::ModelIndex));
        if (index < 0 || index > kMaxModels) Host_Error("SOLID_BSP with invalid modelindex!\n");
        // A turned brush model gets a cube around its origin, sized by the farther of its two
        // corners: mins (-30,-40,0) and maxs (30,40,0) give a radius of 50.
        const float radius = std::sqrt(std::max(Dot(mins, mins), Dot(maxs, maxs)));
        absmin = origin - Vec3(radius, radius, radius);
        absmax = origin + Vec3(radius, radius, radius);
    } else {
        absmin = origin + mins;
        absmax = origin + maxs;
    }
    if (ent->has_flag(EntityFlag::Item)) {
        absmin.x -= kItemReach;
        absmin.y -= kItemReach;
        absmax.x += kItemReach;
        absmax.y += kItemReach;
    } else {
        // The extra unit makes entities that stand a hair apart count as touching.
        absmin -= Vec3(1, 1, 1);
        absmax += Vec3(1, 1, 1);
    }
    ent->set_vector(EntityField::AbsMin, absmin);
    ent->set_vector(EntityField::AbsMax, absmax);

    ent->num_leafs = 0;
    if (ent->get_float(EntityField::ModelIndex) != 0 && sv.worldmodel && sv.worldmodel->nodes)
        FindTouchedLeafs(ent, sv.worldmodel, sv.worldmodel->nodes, absmin, absmax);

    // The box and leaf list are already refreshed here, but a non-solid entity touches no
    // triggers, whatever touch_triggers says.
    if (solid == SolidType::Not || sv_numareanodes == 0) return;  // not filed, or no level yet

    areanode* node = sv_areanodes;
    // Descends while the box lies wholly on one side. With a split at 0, a box from 10 to 42 goes
    // to child 0, while one from -5 to 20 stays at this node.
    while (node->axis != -1) {
        if (absmin[node->axis] > node->dist)
            node = node->children[0];
        else if (absmax[node->axis] < node->dist)
            node = node->children[1];
        else
            break;
    }
    link_t& list = solid == SolidType::Trigger ? node->trigger_edicts : node->solid_edicts;
    // The list is circular, so putting the link after the head's prev appends it at the end.
    Link_PutAfter(&ent->area, list.prev);

    if (touch_triggers) SV_TouchTriggers(ent);
}

int SV_WorldPointContents(const Vec3& point) {
    if (!sv.worldmodel) return CONTENTS_EMPTY;
    return SV_HullPointContents(&sv.worldmodel->hulls[0], 0, point);
}

edict* SV_EntityInSolid(edict* ent) {
    const Vec3 origin = ent->get_vector(EntityField::Origin);
    const Vec3 mins = ent->get_vector(EntityField::Mins);
    const Vec3 maxs = ent->get_vector(EntityField::Maxs);
    // Start and end are the same point, so startsolid is the answer sought.
    const tracehit trace = SV_Trace(origin, mins, maxs, origin, TraceType::Normal, ent);
    if (trace.startsolid) return SV_World();
    // SV_ClipToEntity takes no startsolid or allsolid from the terrain, so a start inside the
    // terrain has to be asked for separately.
    if (TerrainActive()) {
        tracehit terrain = Trace_Fresh(origin);
        Env_PointTest(ent, origin, mins, maxs, origin, terrain);
        if (terrain.fraction < 1 || terrain.startsolid || terrain.allsolid) return SV_World();
    }
    return nullptr;
}

tracehit SV_ClipToEntity(edict* ent, const Vec3& start, const Vec3& mins, const Vec3& maxs, const Vec3& end) {
    tracehit trace = Trace_Fresh(end);
    Vec3 offset;
    const hull_t* hull = SV_EntityHull(ent, mins, maxs, offset);
    Vec3 local_start = start - offset;
    Vec3 local_end = end - offset;

    const Vec3 angles = ent->get_vector(EntityField::Angles);
    const bool rotated = ent->solid() == SolidType::Bsp && AnyAngle(angles);
    // The hull stays unturned and the move is turned into the model's frame instead, after the
    // offset has been taken off.
    if (rotated) {
        Vec3 forward, right, up;
        Math_AnglesToVectors(angles, &forward, &right, &up);
        local_start = IntoFrame(local_start, forward, right, up);
        local_end = IntoFrame(local_end, forward, right, up);
    }
    SV_RecursiveHullCheck(hull, hull->firstclipnode, 0, 1, local_start, local_end, trace);
    // Endpoint and normal were found in the model's frame and are turned back before the offset is
    // added. A full move keeps the world-space end it began with and needs neither step.
    if (rotated && trace.fraction != 1) {
        Vec3 forward, right, up;
        Math_AnglesToVectors(-angles, &forward, &right, &up);
        trace.endpos = IntoFrame(trace.endpos, forward, right, up);
        trace.plane.normal = IntoFrame(trace.plane.normal, forward, right, up);
    }
    if (trace.fraction != 1) trace.endpos += offset;
    if (trace.fraction < 1 || trace.startsolid) trace.ent = ent;

    if (TerrainActive()) {
        // The copy's fraction is reset to 1 so that the terrain is measured over the whole move;
        // it wins only when it is strictly nearer than the entity.
        tracehit terrain = trace;
        terrain.fraction = 1;
        // The terrain test would move the on-ground flag of whatever it is given: it is asked
        // about the move alone, not about the entity clipped against.
        Env_PointTest(nullptr, start, mins, maxs, end, terrain);
        if (terrain.fraction < trace.fraction) {
            trace.fraction = terrain.fraction;
            trace.endpos = terrain.endpos;
            trace.plane.normal = terrain.plane.normal;
            trace.ent = SV_World();
        }
    }
    return trace;
}

tracehit SV_Trace(const Vec3& start, const Vec3& mins, const Vec3& maxs, const Vec3& end, TraceType type,
                  edict* pass) {
    clipmove_state clip;
    clip.trace = SV_ClipToEntity(SV_World(), start, mins, maxs, end);
    clip.start = start;
    clip.end = end;
    clip.mins = mins;
    clip.maxs = maxs;
    clip.type = type;
    clip.passedict = pass;
    if (type == TraceType::Missile) {
        const Vec3 reach(kMissileReach, kMissileReach, kMissileReach);
        clip.mins2 = mins - reach;
        clip.maxs2 = maxs + reach;
    } else {
        clip.mins2 = mins;
        clip.maxs2 = maxs;
    }
    for (int i = 0; i < 3; ++i) {
        // Bounds the whole move using the larger box. For a missile from x 0 to 100 with a box of
        // -8 to 8, the reach makes it -23 to 23 and the bounds run from -24 to 124.
        clip.boxmins[i] = std::min(start[i], end[i]) + clip.mins2[i] - 1;
        clip.boxmaxs[i] = std::max(start[i], end[i]) + clip.maxs2[i] + 1;
    }
    // Without an area tree the result is that of the world alone.
    if (sv_numareanodes) SV_ClipToAreaLinks(sv_areanodes, clip);
    return clip.trace;
}

const edict* SV_TraceLine(const Vec3& start, const Vec3& end, int pass, Vec3* stop) {
    // Serves as both mins and maxs, so the box has no size and brush models are traced with hull
    // 0.
    const Vec3 point;
    // Entity 0, a negative number or one past the count means that nothing is passed over.
    edict* passed = pass > 0 && pass < pr_edicts.count ? EDICT_NUM(pass) : nullptr;
    const tracehit trace = SV_Trace(start, point, point, end, TraceType::Normal, passed);
    *stop = trace.endpos;
    return trace.ent;
}
