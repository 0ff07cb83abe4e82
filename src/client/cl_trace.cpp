#include "client/cl_trace.h"

#include "assets/model.h"
#include "client/client.h"
#include "server/hull_trace.h"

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

}  // namespace

void CL_LinkBrushEntities() {
    Trace_ClearBrushEntities();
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
