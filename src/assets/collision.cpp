/*
 * Tests points and lines against clipping hulls, which are trees of planes where a negative child
 * number is a leaf's contents. A line walk splits the segment at each plane it crosses, follows
 * the near part first and records an impact where the far side is solid. One walk uses floats and
 * backs off from solid; the other uses doubles and places the end point from the whole segment.
 * Both only update the trace they are given, so it should come from `Trace_Fresh`. The world
 * queries choose a world model and, where the server's world has a terrain grid, ask the terrain
 * first.
 */
#include "assets/collision.h"

#include "core/error.h"

#include <algorithm>

namespace {

// How far in front of a plane a stopped move ends, so that the next move starts outside it.
constexpr float kDistEpsilon = 0.03125f;
constexpr double kDistEpsilonPrecise = 0.03125;

float PlaneDistance(const mplane_t& plane, const Vec3& p) {
    // Types 0 to 2 are planes across one axis, so a single subtraction replaces the dot product.
    // For type 2 with distance 64, a point at z 70 lies 6 in front.
    if (plane.type < 3) return p[plane.type] - plane.dist;
    return Dot(plane.normal, p) - plane.dist;
}

// Double-precision vector for the precise walk. Results go back to floats only when they are
// stored in the trace.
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

int PointContentsPrecise(const hull_t* hull, int node, const DVec& p) {
    while (node >= 0) {
        if (node < hull->firstclipnode || node > hull->lastclipnode)
            Host_Error("SV_HullPointContents: bad node number");
        const mclipnode_t& clip = hull->clipnodes[node];
        // Child 0 is the front side and also takes points exactly on the plane; child 1 is the
        // side behind it.
        node = clip.children[PlaneDistancePrecise(hull->planes[clip.planenum], p) < 0 ? 1 : 0];
    }
    return node;
}

// The walk of the client's precise test; the whole segment is kept to place the end point.
struct precise_walk {
    const hull_t* hull;
    DVec start, end;
    tracehit* trace;

    // Walks one piece of the segment and returns 1 if the trace may go on, or 0 once it has been
    // stopped. A solid leaf also returns 1, because the impact is recorded by the caller that
    // looked across the plane.
    int check(int node, double p1f, double p2f, const DVec& p1, const DVec& p2) {
        if (node < 0) {
            if (node != CONTENTS_SOLID) {
                trace->allsolid = 0;
                if (node == CONTENTS_EMPTY)
                    trace->inopen = 1;
                else
                    trace->inwater = 1;
            } else if (trace->allsolid) {
                // Reached only while no open leaf has been seen, so solid met later on the way
                // does not count as a start in solid.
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

        // The ends lie on different sides here, so the divisor cannot be 0. The split is the exact
        // crossing, with no margin: distances 8 and -24 give 0.25.
        const double frac = std::clamp(t1 / (t1 - t2), 0.0, 1.0);
        const double midf = p1f + (p2f - p1f) * frac;
        const DVec mid = p1 + (p2 - p1) * frac;
        const int side = t1 < 0 ? 1 : 0;

        if (!check(clip.children[side], p1f, midf, p1, mid)) return 0;
        if (PointContentsPrecise(hull, clip.children[side ^ 1], mid) != CONTENTS_SOLID)
            return check(clip.children[side ^ 1], midf, p2f, mid, p2);
        // Nothing but solid was crossed so far, so fraction and end point keep the values the
        // trace came with.
        if (trace->allsolid) return 0;

        DVec normal(plane.normal);
        double dist = plane.dist;
        // When the move comes from behind, the plane is turned round so that the reported normal
        // faces the start.
        if (side) {
            normal = normal * -1.0;
            dist = -dist;
        }
        trace->plane.normal = normal.to_float();
        trace->plane.dist = static_cast<float>(dist);
        const double ds = DDot(normal, start) - dist;
        const double de = DDot(normal, end) - dist;
        // The margin is applied to the whole segment, so rounding in the splits does not add up.
        // With distances 8 and -24 the result is (8 - 0.03125) / 32, about 0.249, which ends
        // 0.03125 in front of the plane. A start closer than the margin gives a negative value,
        // and the clamp makes it 0.
        double whole = ds == de ? 0.0 : (ds - kDistEpsilonPrecise) / (ds - de);
        whole = std::clamp(whole, 0.0, 1.0);
        trace->fraction = static_cast<float>(whole);
        trace->endpos = (start + (end - start) * whole).to_float();
        return 0;
    }
};

// The terrain grid belongs to the server's world, whichever world the line tests read.
bool ServerWorldHasTerrain() {
    const modelslot_t* world = env_hooks.server_world ? env_hooks.server_world() : nullptr;
    return world && world->env_grid;
}

}  // namespace

void Hull_BuildBox(box_hull_t& box) {
    // The hull borrows the box's own nodes and planes, so it must not be used after the box is
    // gone.
    box.hull.clipnodes = box.clipnodes;
    box.hull.planes = box.planes;
    box.hull.firstclipnode = 0;
    box.hull.lastclipnode = 5;
    for (int i = 0; i < 6; ++i) {
        mclipnode_t& node = box.clipnodes[i];
        node.planenum = i;
        // Even planes hold the upper bounds and lead out of the box in front; odd ones hold the
        // lower bounds and lead out behind. The other child goes on to the next plane, so only a
        // point that passes all six is solid. A point exactly on a lower bound is inside, one on
        // an upper bound outside.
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

// Needs a box prepared by `Hull_BuildBox` and changes only the distances, in the plane order set
// there. The returned hull belongs to `box`, so the next call on the same box changes it.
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

// The fractions p1f and p2f tell where this piece lies in the whole move. Returns 0 once the trace
// is stopped, which ends all outer calls, and 1 otherwise.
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

    // Moves the split 0.03125 toward the side of p1, whichever side that is. Distances 8 and -24
    // give 7.96875 / 32, about 0.249, and so do -8 and 24.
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
        // Each step goes back a tenth of this piece, not of the whole move. From 0.249 it tries
        // 0.149 and 0.049; the next value is negative, so the loop ends and the point for 0.049
        // stays.
        frac -= 0.1f;
        if (frac < 0) break;
        midf = p1f + (p2f - p1f) * frac;
        mid = p1 + frac * (p2 - p1);
    }
    trace.fraction = midf;
    trace.endpos = mid;
    return 0;
}

// Starts from the assumption of a move that hits nothing: full fraction and the wanted end point.
// `allsolid` starts set because the walks can only clear it, on reaching a leaf that is not solid.
tracehit Trace_Fresh(const Vec3& end) {
    tracehit trace{};
    trace.allsolid = 1;
    trace.fraction = 1;
    trace.endpos = end;
    return trace;
}

// Picks by width along x, and height matters only for `hl_format` models. There a box 32 wide and
// 36 tall gets hull 3, and one 72 tall gets hull 1. Without a model the other rule applies: up to
// 32 wide gives 1, wider gives 2.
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

void Trace_HullCheckPrecise(const hull_t* hull, const Vec3& start, const Vec3& end, tracehit& trace) {
    precise_walk walk{hull, DVec(start), DVec(end), &trace};
    walk.check(hull->firstclipnode, 0.0, 1.0, walk.start, walk.end);
}

// Prefers the client's world and falls back to the server's. The result is null when neither hook
// supplies one, so callers have to check it.
modelslot_t* Trace_WorldModel() {
    if (env_hooks.client_world) {
        if (modelslot_t* world = env_hooks.client_world()) return world;
    }
    return env_hooks.server_world ? env_hooks.server_world() : nullptr;
}

// Without a world the fresh trace is reported as it is: fraction 1, the wanted end and a zero
// normal. Both output pointers may be null.
float View_TraceWorld(const Vec3& start, const Vec3& end, Vec3* endpos, Vec3* normal) {
    modelslot_t* world = Trace_WorldModel();
    tracehit trace = Trace_Fresh(end);
    if (world) Trace_HullCheckPrecise(&world->hulls[0], start, end, trace);
    if (endpos) *endpos = trace.endpos;
    if (normal) *normal = trace.plane.normal;
    return trace.fraction;
}

int World_ContentsAtPoint(const Vec3& point) {
    if (ServerWorldHasTerrain()) {
        tracehit trace = Trace_Fresh(point);
        // A trace of no length and no size, used to ask the terrain about a single point.
        Env_PointTest(nullptr, point, point, point, point, trace);
        if (trace.fraction < 1 || trace.startsolid || trace.allsolid) return CONTENTS_SOLID;
        // Any other terrain contents count as solid here. Only a point the terrain reports as
        // empty, or leaves at 0, goes on to the world's hull.
        if (trace.endcontents != CONTENTS_EMPTY && trace.endcontents != 0) return CONTENTS_SOLID;
    }
    modelslot_t* world = Trace_WorldModel();
    if (!world) return CONTENTS_EMPTY;
    return SV_HullPointContents(&world->hulls[0], world->hulls[0].firstclipnode, point);
}

int World_ImpactContents(const Vec3& point) {
    modelslot_t* world = Trace_WorldModel();
    if (ServerWorldHasTerrain()) {
        tracehit trace = Trace_Fresh(point);
        Env_PointTest(nullptr, point, point, point, point, trace);
        if (trace.fraction < 1 || trace.startsolid || trace.allsolid) return CONTENTS_SOLID;
        // Unlike `World_ContentsAtPoint`, this passes the terrain's contents on, turns empty into
        // 0 and does not look at the hull afterwards.
        return trace.endcontents == CONTENTS_EMPTY ? 0 : trace.endcontents;
    }
    if (!world) return CONTENTS_EMPTY;
    return SV_HullPointContents(&world->hulls[0], world->hulls[0].firstclipnode, point);
}
