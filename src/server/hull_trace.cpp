/*
 * Finds where a moving point, or a box reduced to a point, first meets solid in a tree of clip
 * planes, and what contents a given point lies in. There are two walks: a float one that backs off
 * in steps after a hit, and a double one that works out the end point from the whole segment.
 * Trace_Fresh prepares the result that the walks then fill in. CL_ClipToEntity moves a line into a
 * model's frame, runs the double walk and moves the hit back. View_TraceAll does this for the
 * world and then for the listed brush entities, which must have been added beforehand.
 */
#include "server/hull_trace.h"

#include "core/error.h"
#include "server/server.h"

#include <algorithm>

namespace {

// How far in front of a plane a stopped move ends, so that the next move starts outside it.
constexpr float kDistEpsilon = 0.03125f;
// Equal to the float distance, since 1/32 is exact in both types; the double form keeps the
// precise walk free of float constants.
constexpr double kDistEpsilonPrecise = 0.03125;

// The box hull of client line tests and entity boxes.
box_hull_t trace_box;

// Entries 0 to count - 1 are valid; clearing the list resets the count and leaves old entries in
// place until they are overwritten.
struct client_trace_state {
    trace_brush_entity entities[kMaxTraceBrushEntities];
    int count = 0;
};
client_trace_state cl_trace;

// Positive in front of the plane, negative behind it. Types 0 to 2 name the axis of the normal, so
// the dot product shrinks to one coordinate; this holds only if that normal is +1 on its axis, as
// Hull_BuildBox sets it.
float PlaneDistance(const mplane_t& plane, const Vec3& p) {
    if (plane.type < 3) return p[plane.type] - plane.dist;
    return Dot(plane.normal, p) - plane.dist;
}

// Double counterpart of Vec3 for the precise walk. Widening is explicit and narrowing goes through
// to_float, so precision is not lost unnoticed halfway.
struct DVec {
    double x = 0, y = 0, z = 0;
    DVec() = default;
    DVec(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}
    explicit DVec(const Vec3& v) : x(v.x), y(v.y), z(v.z) {}
    double operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
    DVec operator+(const DVec& o) const { return {x + o.x, y + o.y, z + o.z}; }
    DVec operator-(const DVec& o) const { return {x - o.x, y - o.y, z - o.z}; }
    DVec operator*(double s) const { return {x * s, y * s, z * s}; }
    Vec3 to_float() const { return {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)}; }
};

double DDot(const DVec& a, const DVec& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

double PlaneDistancePrecise(const mplane_t& plane, const DVec& p) {
    if (plane.type < 3) return p[plane.type] - plane.dist;
    return DDot(DVec(plane.normal), p) - plane.dist;
}

// A node number of 0 or more is a plane to test; a negative one is a leaf and is itself the
// contents value. A point exactly on a plane counts as in front and takes child 0.
int PointContentsPrecise(const hull_t* hull, int node, const DVec& p) {
    while (node >= 0) {
        if (node < hull->firstclipnode || node > hull->lastclipnode)
            Host_Error("SV_HullPointContents: bad node number");
        const mclipnode_t& clip = hull->clipnodes[node];
        node = clip.children[PlaneDistancePrecise(hull->planes[clip.planenum], p) < 0 ? 1 : 0];
    }
    return node;
}

// The walk of the client's precise test; the whole segment is kept to place the end point.
struct precise_walk {
    // The pieces handed to check shrink at each split, while start and end stay fixed, so rounding
    // in the split points does not reach the reported end point.
    const hull_t* hull;
    DVec start, end;
    tracehit* trace;

    // Returns 1 when the piece was walked to its end and 0 once the move is stopped; a 0 must be
    // passed straight up, as the hit is already recorded or the move began in solid.
    int check(int node, double p1f, double p2f, const DVec& p1, const DVec& p2) {
        if (node < 0) {
            if (node != CONTENTS_SOLID) {
                trace->allsolid = 0;
                if (node == CONTENTS_EMPTY)
                    trace->inopen = 1;
                else
                    trace->inwater = 1;
            } else if (trace->allsolid) {
                // The near side is walked first, so allsolid still being set means no open leaf
                // has been met yet. A solid leaf touched later, through rounding at a split,
                // therefore does not count as a start in solid.
                trace->startsolid = 1;
            }
            return 1;
        }
        if (node < hull->firstclipnode || node > hull->lastclipnode)
            Host_Error("SV_RecursiveHullCheck: bad node number");
        const mclipnode_t& clip = hull->clipnodes[node];
        const mplane_t& plane = hull->planes[clip.planenum];
        const double t1 = PlaneDistancePrecise(plane, p1);
        const double t2 = PlaneDistancePrecise(plane, p2);
        if (t1 >= 0 && t2 >= 0) return check(clip.children[0], p1f, p2f, p1, p2);
        if (t1 < 0 && t2 < 0) return check(clip.children[1], p1f, p2f, p1, p2);

        // The ends lie on different sides here, so t1 - t2 cannot be zero. With t1 = 3 and t2 = -1
        // the split is at 3 / 4 = 0.75 of the piece.
        const double frac = std::clamp(t1 / (t1 - t2), 0.0, 1.0);
        const double midf = p1f + (p2f - p1f) * frac;
        const DVec mid = p1 + (p2 - p1) * frac;
        const int side = t1 < 0 ? 1 : 0;

        if (!check(clip.children[side], p1f, midf, p1, mid)) return 0;
        // The far side is looked up at the split point before it is entered. If it is open there
        // the walk goes on; if it is solid, this plane is the one that was hit.
        if (PointContentsPrecise(hull, clip.children[side ^ 1], mid) != CONTENTS_SOLID)
            return check(clip.children[side ^ 1], midf, p2f, mid, p2);
        if (trace->allsolid) return 0;

        DVec normal(plane.normal);
        double dist = plane.dist;
        // Turns the plane to face the side the move came from, so that the distances below are
        // positive in front of the surface.
        if (side) {
            normal = normal * -1.0;
            dist = -dist;
        }
        trace->plane.normal = normal.to_float();
        trace->plane.dist = static_cast<float>(dist);
        const double ds = DDot(normal, start) - dist;
        const double de = DDot(normal, end) - dist;
        // Places the end 1/32 in front of the plane along the full segment: ds = 4 and de = -4
        // give 3.96875 / 8 = 0.49609375. A start closer than 1/32 gives a negative value, which
        // the clamp turns into no movement; equal distances would divide by zero and are caught
        // first.
        double whole = ds == de ? 0.0 : (ds - kDistEpsilonPrecise) / (ds - de);
        whole = std::clamp(whole, 0.0, 1.0);
        trace->fraction = static_cast<float>(whole);
        trace->endpos = (start + (end - start) * whole).to_float();
        return 0;
    }
};

// (p . forward, -(p . right), p . up): a point in the frame of a rotated model.
Vec3 IntoFrame(const Vec3& p, const Vec3& forward, const Vec3& right, const Vec3& up) {
    return {Dot(p, forward), -Dot(p, right), Dot(p, up)};
}

bool AnyAngle(const Vec3& angles) {
    return angles.x != 0 || angles.y != 0 || angles.z != 0;
}

}  // namespace

// Set by View_TraceAll: -1 without a world, 0 for the world, otherwise the number of the entity
// hit. It is also 0 when the line reached its end unhindered.
int trace_hit_entity = -1;

// Chains six nodes, two per axis. Even nodes hold the upper bound, so their front is empty; odd
// nodes hold the lower bound, so their back is empty. A point that passes all six ends in solid.
// The hull points into the box's own arrays, so the box must stay in place, and the distances are
// missing until Hull_SetBox fills them.
void Hull_BuildBox(box_hull_t& box) {
    box.hull.clipnodes = box.clipnodes;
    box.hull.planes = box.planes;
    box.hull.firstclipnode = 0;
    box.hull.lastclipnode = 5;
    for (int i = 0; i < 6; ++i) {
        mclipnode_t& node = box.clipnodes[i];
        node.planenum = i;
        const int side = i & 1;
        node.children[side] = CONTENTS_EMPTY;
        node.children[side ^ 1] = static_cast<std::int16_t>(i != 5 ? i + 1 : CONTENTS_SOLID);
        mplane_t& plane = box.planes[i];
        plane.type = static_cast<unsigned char>(i >> 1);
        plane.normal = {};
        plane.normal[i >> 1] = 1;
        plane.signbits = 0;
    }
}

// The order, upper then lower bound for each axis, must match the nodes of Hull_BuildBox, which
// has to run first. The returned hull lives in the box and changes with the next call on it.
hull_t* Hull_SetBox(box_hull_t& box, const Vec3& mins, const Vec3& maxs) {
    box.planes[0].dist = maxs.x;
    box.planes[1].dist = mins.x;
    box.planes[2].dist = maxs.y;
    box.planes[3].dist = mins.y;
    box.planes[4].dist = maxs.z;
    box.planes[5].dist = mins.z;
    return &box.hull;
}

int SV_HullPointContents(const hull_t* hull, int node, const Vec3& point) {
    while (node >= 0) {
        if (node < hull->firstclipnode || node > hull->lastclipnode)
            Host_Error("SV_HullPointContents: bad node number");
        const mclipnode_t& clip = hull->clipnodes[node];
        node = clip.children[PlaneDistance(hull->planes[clip.planenum], point) < 0 ? 1 : 0];
    }
    return node;
}

// Walks the piece p1 to p2, which covers the fractions p1f to p2f of the whole move. The caller
// supplies a trace with allsolid and fraction at 1, as Trace_Fresh makes it, because a move that
// meets nothing leaves the fraction and end point untouched.
int SV_RecursiveHullCheck(const hull_t* hull, int node, float p1f, float p2f, const Vec3& p1, const Vec3& p2,
                          tracehit& trace) {
    if (node < 0) {
        if (node == CONTENTS_SOLID) {
            trace.startsolid = 1;
        } else {
            trace.allsolid = 0;
            if (node == CONTENTS_EMPTY)
                trace.inopen = 1;
            else
                trace.inwater = 1;
        }
        return 1;
    }
    if (node < hull->firstclipnode || node > hull->lastclipnode)
        Host_Error("SV_RecursiveHullCheck: bad node number");

    const mclipnode_t& clip = hull->clipnodes[node];
    const mplane_t& plane = hull->planes[clip.planenum];
    const float t1 = PlaneDistance(plane, p1);
    const float t2 = PlaneDistance(plane, p2);
    if (t1 >= 0 && t2 >= 0) return SV_RecursiveHullCheck(hull, clip.children[0], p1f, p2f, p1, p2, trace);
    if (t1 < 0 && t2 < 0) return SV_RecursiveHullCheck(hull, clip.children[1], p1f, p2f, p1, p2, trace);

    // The split is pulled 1/32 towards the starting side: t1 = 4 and t2 = -4 give 3.96875 / 8, and
    // the opposite direction gives -3.96875 / -8, the same fraction. A start within 1/32 of the
    // plane can give a value below 0, hence the clamp.
    float frac = t1 >= 0 ? (t1 - kDistEpsilon) / (t1 - t2) : (t1 + kDistEpsilon) / (t1 - t2);
    frac = std::clamp(frac, 0.0f, 1.0f);
    float midf = p1f + (p2f - p1f) * frac;
    Vec3 mid = p1 + frac * (p2 - p1);
    const int side = t1 < 0 ? 1 : 0;

    if (!SV_RecursiveHullCheck(hull, clip.children[side], p1f, midf, p1, mid, trace)) return 0;
    if (SV_HullPointContents(hull, clip.children[side ^ 1], mid) != CONTENTS_SOLID)
        return SV_RecursiveHullCheck(hull, clip.children[side ^ 1], midf, p2f, mid, p2, trace);
    if (trace.allsolid) return 0;  // the move never left solid

    if (side == 0) {
        trace.plane.normal = plane.normal;
        trace.plane.dist = plane.dist;
    } else {
        trace.plane.normal = -plane.normal;
        trace.plane.dist = -plane.dist;
    }

    // Back off until the end point lies outside solid again.
    while (SV_HullPointContents(hull, hull->firstclipnode, mid) == CONTENTS_SOLID) {
        // Each step gives up a tenth of this piece, and fraction and point are both derived anew
        // so that they stay in step. From 0.25 it tries 0.15 and 0.05; the next value is negative,
        // so the loop ends with the point at 0.05.
        frac -= 0.1f;
        if (frac < 0) break;
        midf = p1f + (p2f - p1f) * frac;
        mid = p1 + frac * (p2 - p1);
    }
    trace.fraction = midf;
    trace.endpos = mid;
    return 0;
}

// Begins with the assumption of a move wholly in solid, which the first open leaf disproves, and
// of a full move to the end, which a hit overwrites.
tracehit Trace_Fresh(const Vec3& end) {
    tracehit trace{};
    trace.allsolid = 1;
    trace.fraction = 1;
    trace.endpos = end;
    return trace;
}

// Must run before the first CL_ClipToEntity on something other than a brush model, since that call
// fills in only the plane distances.
void Trace_SetupBoxHull() {
    Hull_BuildBox(trace_box);
}

// Picks the hull from the width in x, and for hl_format models also from the height. A box 32 wide
// and 36 high gets hull 3 there, one 56 high gets hull 1, and other models use hull 1 for both.
// Widths below 3 are traced as a point in hull 0.
int Trace_HullForBox(const modelslot_t* model, const Vec3& mins, const Vec3& maxs) {
    const float size = maxs.x - mins.x;
    const float height = maxs.z - mins.z;
    if (size < 3) return 0;
    if (model && model->hl_format) {
        if (size > 32) return 2;
        return height < 54 ? 3 : 1;
    }
    return size <= 32 ? 1 : 2;
}

// Start, end and the resulting end point are in the hull's own frame; callers with a moved or
// turned model convert both ways.
void Trace_HullCheckPrecise(const hull_t* hull, const Vec3& start, const Vec3& end, tracehit& trace) {
    precise_walk walk{hull, DVec(start), DVec(end), &trace};
    walk.check(hull->firstclipnode, 0.0, 1.0, walk.start, walk.end);
}

// The client's world has priority over the server's. The result is null when neither is loaded, so
// callers check it.
modelslot_t* Trace_WorldModel() {
    if (env_hooks.client_world) {
        if (modelslot_t* world = env_hooks.client_world()) return world;
    }
    return sv.worldmodel;
}

// Overwrites the trace and returns 1 for a hit or a start in solid, 0 for a free path.
int CL_ClipToEntity(tracehit& trace, int entity, modelslot_t* model, const Vec3& origin, const Vec3& angles,
                    const Vec3& entity_mins, const Vec3& entity_maxs, const Vec3& start, const Vec3& mins,
                    const Vec3& maxs, const Vec3& end) {
    (void)entity;
    trace = Trace_Fresh(end);
    const hull_t* hull = nullptr;
    Vec3 offset;
    const bool brush = model && model->type == ModelType::Brush;
    const bool rotated = brush && AnyAngle(angles);
    if (brush) {
        hull = &model->hulls[Trace_HullForBox(model, mins, maxs)];
        // Lines up the lower corner of the moving box with that of the box the hull was built for.
        // With clip_mins.z = -24, mins.z = 0 and origin.z = 100 the offset is 76, so a start at
        // 200 becomes 124.
        offset = hull->clip_mins - mins + origin;
    } else {
        // Growing the entity's box by the moving one lets the move be traced as a point: -16 to 16
        // against a mover of -8 to 8 becomes -24 to 24.
        hull = Hull_SetBox(trace_box, entity_mins - maxs, entity_maxs - mins);
        offset = origin;
    }
    Vec3 local_start = start - offset;
    Vec3 local_end = end - offset;
    if (rotated) {
        Vec3 forward, right, up;
        Math_AnglesToVectors(angles, &forward, &right, &up);
        local_start = IntoFrame(local_start, forward, right, up);
        local_end = IntoFrame(local_end, forward, right, up);
    }
    Trace_HullCheckPrecise(hull, local_start, local_end, trace);
    // Without a hit, endpos is still the caller's end in world coordinates, so converting it would
    // shift it wrongly. On a hit the steps run in reverse order of the way in: turn first, then
    // add the offset.
    if (trace.fraction < 1) {
        if (rotated) {
            Vec3 forward, right, up;
            Math_AnglesToVectors(-angles, &forward, &right, &up);
            trace.endpos = IntoFrame(trace.endpos, forward, right, up);
            trace.plane.normal = IntoFrame(trace.plane.normal, forward, right, up);
        }
        trace.endpos += offset;
        return 1;
    }
    return trace.allsolid || trace.startsolid ? 1 : 0;
}

void Trace_ClearBrushEntities() {
    cl_trace.count = 0;
}

// Entities beyond the limit and those without a brush model are dropped silently. The entry is
// copied, so later changes to the caller's entity do not show.
void Trace_AddBrushEntity(const trace_brush_entity& entity) {
    if (cl_trace.count >= kMaxTraceBrushEntities) return;
    if (!entity.model || entity.model->type != ModelType::Brush) return;
    cl_trace.entities[cl_trace.count++] = entity;
}

int Trace_BrushEntityCount() {
    return cl_trace.count;
}

// Traces a point through the world's hull 0 alone and leaves trace_hit_entity as it was. Without a
// world the line counts as free, with fraction 1. Either output pointer may be null.
float View_TraceWorld(const Vec3& start, const Vec3& end, Vec3* endpos, Vec3* normal) {
    modelslot_t* world = Trace_WorldModel();
    tracehit trace = Trace_Fresh(end);
    if (world) Trace_HullCheckPrecise(&world->hulls[0], start, end, trace);
    if (endpos) *endpos = trace.endpos;
    if (normal) *normal = trace.plane.normal;
    return trace.fraction;
}

float View_TraceAll(const Vec3& start, const Vec3& end, Vec3* endpos, Vec3* normal) {
    modelslot_t* world = Trace_WorldModel();
    trace_hit_entity = -1;
    if (!world) {
        if (endpos) *endpos = end;
        if (normal) *normal = {};
        return 1;
    }
    const Vec3 zero;
    tracehit best;
    CL_ClipToEntity(best, 0, world, zero, zero, zero, zero, start, zero, zero, end);
    trace_hit_entity = 0;
    for (int i = 0; i < cl_trace.count; ++i) {
        const trace_brush_entity& ent = cl_trace.entities[i];
        tracehit trace;
        CL_ClipToEntity(trace, ent.number, ent.model, ent.origin, ent.angles, zero, zero, start, zero, zero,
                        end);
        // An entity that holds the start wins whatever its fraction, since it may report 1 when
        // the line never leaves it. Otherwise only a strictly nearer hit replaces the best, so the
        // world or the earlier entity keeps a tie.
        if (trace.allsolid || trace.startsolid || trace.fraction < best.fraction) {
            best = trace;
            trace_hit_entity = ent.number;
        }
    }
    if (endpos) *endpos = best.endpos;
    if (normal) *normal = best.plane.normal;
    return best.fraction;
}

// With an env_grid, a test of zero length comes first, and every result other than empty or 0 is
// reported as solid. An empty or unset result is not final: the world's hull 0 then decides.
int World_ContentsAtPoint(const Vec3& point) {
    if (sv.worldmodel && sv.worldmodel->env_grid) {
        tracehit trace = Trace_Fresh(point);
        Env_PointTest(nullptr, point, point, point, point, trace);
        if (trace.fraction < 1 || trace.startsolid || trace.allsolid) return CONTENTS_SOLID;
        if (trace.endcontents != CONTENTS_EMPTY && trace.endcontents != 0) return CONTENTS_SOLID;
    }
    modelslot_t* world = Trace_WorldModel();
    if (!world) return CONTENTS_EMPTY;
    return SV_HullPointContents(&world->hulls[0], world->hulls[0].firstclipnode, point);
}

// Unlike World_ContentsAtPoint, the grid's answer is final here and its contents are passed on
// unchanged, except that empty becomes 0. The hull is consulted only without a grid, and there
// empty stays CONTENTS_EMPTY.
int World_ImpactContents(const Vec3& point) {
    modelslot_t* world = Trace_WorldModel();
    if (sv.worldmodel && sv.worldmodel->env_grid) {
        tracehit trace = Trace_Fresh(point);
        Env_PointTest(nullptr, point, point, point, point, trace);
        if (trace.fraction < 1 || trace.startsolid || trace.allsolid) return CONTENTS_SOLID;
        return trace.endcontents == CONTENTS_EMPTY ? 0 : trace.endcontents;
    }
    if (!world) return CONTENTS_EMPTY;
    return SV_HullPointContents(&world->hulls[0], world->hulls[0].firstclipnode, point);
}
