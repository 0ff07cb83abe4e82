/*
 * Traces lines and boxes against the client's world model and a list of brush entities.
 * CL_LinkBrushEntities rebuilds that list from cl_entities, and View_TraceAll runs a point line
 * through the world, then through each listed entity, keeping the nearest hit. Both kinds of test
 * go through CL_ClipToEntity, which moves the line into the model's space, walks a hull and brings
 * a hit back. The list holds copies, so traces see entities where they stood at the last rebuild.
 */
#include "client/cl_trace.h"

#include "assets/collision.h"
#include "assets/model.h"
#include "client/client.h"

#include <cmath>

namespace {

// The bounds of a model turned by its entity's angles: any turn at all (pitch or roll) may put
// any point of the model within its radius on any axis; a turn about the vertical only swings
// it within the radius across and keeps its height.
void TurnedBounds(const modelslot_t& model, const Vec3& angles, Vec3& mins, Vec3& maxs) {
    if (angles.x != 0 || angles.z != 0) {
        const float r = model.radius;
        mins = {-r, -r, -r};
        maxs = {r, r, r};
        return;
    }
    if (angles.y != 0) {
        float across = 0;
        for (const Vec3& corner : {model.mins, model.maxs}) {
            for (const Vec3& other : {model.mins, model.maxs}) {
                // Takes the farthest corner as seen from above: x -10..30 with y -40..20 gives
                // sqrt(30*30 + 40*40) = 50, so x and y both become -50..50.
                across = std::fmax(across, std::sqrt(corner.x * corner.x + other.y * other.y));
            }
        }
        mins = {-across, -across, model.mins.z};
        maxs = {across, across, model.maxs.z};
        return;
    }
    mins = model.mins;
    maxs = model.maxs;
}

// The box hull that stands for a non-brush entity in the client's line tests.
box_hull_t& ClientBoxHull() {
    static box_hull_t box;
    // The static initializer makes Hull_BuildBox run once, before the box is first handed out.
    static const bool built = (Hull_BuildBox(box), true);
    (void)built;
    return box;
}

struct client_trace_state {
    trace_brush_entity entities[kMaxTraceBrushEntities];
    int count = 0;
};
client_trace_state cl_trace;

// (p . forward, -(p . right), p . up): a point in the frame of a rotated model.
Vec3 IntoFrame(const Vec3& p, const Vec3& forward, const Vec3& right, const Vec3& up) {
    return {Dot(p, forward), -Dot(p, right), Dot(p, up)};
}

bool AnyAngle(const Vec3& angles) {
    return angles.x != 0 || angles.y != 0 || angles.z != 0;
}

}  // namespace

void CL_LinkBrushEntities() {
    Trace_ClearBrushEntities();
    // Entity 0 is left out because View_TraceAll clips against the world separately.
    for (int i = 1; i < MAX_EDICTS; ++i) {
        const clentity_t& entity = cl_entities[i];
        const modelslot_t* model = entity.model;
        if (!model || model->name[0] != '*' || model->type != ModelType::Brush) continue;
        trace_brush_entity listed;
        listed.number = i;
        listed.model = entity.model;
        listed.origin = entity.origin;
        listed.angles = entity.angles;
        Vec3 mins, maxs;
        TurnedBounds(*model, entity.angles, mins, maxs);
        listed.absmin = entity.origin + mins;
        listed.absmax = entity.origin + maxs;
        Trace_AddBrushEntity(listed);
    }
}

modelslot_t* CL_TraceWorldModel() {
    return cl.worldmodel;
}

int trace_hit_entity = -1;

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
        // Lines the mover's box up with the box the hull was made for: with clip_mins.z -24 and
        // mins.z 0, the offset is 24 below the origin, so the local line runs 24 higher.
        offset = hull->clip_mins - mins + origin;
    } else {
        // Grows the entity's box by the mover's, so the mover can be traced as a point: two boxes
        // of -16..16 give -32..32. The box is shared and resized by each call.
        hull = Hull_SetBox(ClientBoxHull(), entity_mins - maxs, entity_maxs - mins);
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
    if (trace.fraction < 1) {
        if (rotated) {
            Vec3 forward, right, up;
            Math_AnglesToVectors(-angles, &forward, &right, &up);
            trace.endpos = IntoFrame(trace.endpos, forward, right, up);
            trace.plane.normal = IntoFrame(trace.plane.normal, forward, right, up);
        }
        // The offset was subtracted before the turn into the model's frame, so it is added after
        // the turn back. The normal is a direction and takes no offset.
        trace.endpos += offset;
        return 1;
    }
    // A move that starts inside counts as a hit even when its fraction stayed 1.
    return trace.allsolid || trace.startsolid ? 1 : 0;
}

void Trace_ClearBrushEntities() {
    cl_trace.count = 0;
}

void Trace_AddBrushEntity(const trace_brush_entity& entity) {
    if (cl_trace.count >= kMaxTraceBrushEntities) return;
    if (!entity.model || entity.model->type != ModelType::Brush) return;
    cl_trace.entities[cl_trace.count++] = entity;
}

int Trace_BrushEntityCount() {
    return cl_trace.count;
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
    // Stays 0 when the line reaches its end unhindered, so callers must look at the fraction to
    // tell a world hit from a miss.
    trace_hit_entity = 0;
    for (int i = 0; i < cl_trace.count; ++i) {
        const trace_brush_entity& ent = cl_trace.entities[i];
        tracehit trace;
        CL_ClipToEntity(trace, ent.number, ent.model, ent.origin, ent.angles, zero, zero, start, zero, zero,
                        end);
        // An entity that holds the start point wins whatever its fraction. Otherwise the test is
        // strict, so a tie keeps the earlier result, the world's first.
        if (trace.allsolid || trace.startsolid || trace.fraction < best.fraction) {
            best = trace;
            trace_hit_entity = ent.number;
        }
    }
    if (endpos) *endpos = best.endpos;
    if (normal) *normal = best.plane.normal;
    return best.fraction;
}
