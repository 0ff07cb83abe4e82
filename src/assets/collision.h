// Clip-hull tests over loaded models, shared by the server's collision, the client's line tests
// and the renderer's: the contents of a point in a hull, the recursive segment test (single
// precision for the server, double for the client), the six-plane box hull that stands for an
// entity's box, and point lines and contents against the world model. The world comes from the
// terrain's hooks (env_hooks.client_world, then env_hooks.server_world), which the host sets.
#pragma once

#include "assets/model.h"
#include "assets/terrain.h"
#include "core/mathlib.h"

// A hull of one box: six planes and six clip nodes; the plane distances are set per test.
struct box_hull_t {
    hull_t hull;
    mclipnode_t clipnodes[6];
    mplane_t planes[6];
};

// Links the nodes and planes of a box hull (inside empty, outside solid).
void Hull_BuildBox(box_hull_t& box);
// Sets the six distances so that the hull is the box mins..maxs; returns its hull.
hull_t* Hull_SetBox(box_hull_t& box, const Vec3& mins, const Vec3& maxs);

// The contents value at a point, walking from `node`. A node outside the hull's range is
// Host_Error "SV_HullPointContents: bad node number".
int SV_HullPointContents(const hull_t* hull, int node, const Vec3& point);
// Tests the segment p1..p2 (the part p1f..p2f of the whole move) against the subtree at `node`.
// Returns 1 when the segment passes, 0 when it stops (fraction, endpos and plane filled). A node
// outside the hull's range is Host_Error "SV_RecursiveHullCheck: bad node number".
int SV_RecursiveHullCheck(const hull_t* hull, int node, float p1f, float p2f, const Vec3& p1, const Vec3& p2,
                          tracehit& trace);

// A fresh trace: allsolid 1, fraction 1, endpos = end, everything else 0.
tracehit Trace_Fresh(const Vec3& end);

// The hull that a moving box of this size uses in a brush model (four-hull maps pick by height).
int Trace_HullForBox(const modelslot_t* model, const Vec3& mins, const Vec3& maxs);
// The double-precision segment test of the client from `start` to `end` through the hull (the
// fraction lands 1/32 in front of the plane hit, measured on the whole segment).
void Trace_HullCheckPrecise(const hull_t* hull, const Vec3& start, const Vec3& end, tracehit& trace);

// The world model that line tests read: the client's, else the server's (a dedicated server), or null.
modelslot_t* Trace_WorldModel();

// A point line through hull 0 of the world only.
float View_TraceWorld(const Vec3& start, const Vec3& end, Vec3* endpos, Vec3* normal);
// Contents at a point: the server world's terrain counts as solid; -1 without any world model.
int World_ContentsAtPoint(const Vec3& point);
// The point test of impact directions: the terrain's own contents (-1 reported as 0) when the
// server's world has a terrain grid, else the world's hull 0.
int World_ImpactContents(const Vec3& point);
