// The client's line tests: the list of solid brush entities it sees, rebuilt after each entity
// update, and the traces through the world and that list (the hull walks are assets/collision.h).
#pragma once

#include "assets/collision.h"
#include "client/client.h"

struct clentity_t;

// Lists every client entity from 1 whose model is a brush submodel ("*n"), with its absolute
// bounds (rotated bounds when pitch or roll is set, yaw-rotated when only yaw is).
void CL_LinkBrushEntities();
// The world model of the client's line tests (cl.worldmodel), for the trace code's hook.
modelslot_t* CL_TraceWorldModel();

// One move against one client entity. `model` may be null or not a brush model (the entity's box
// is used then). Returns 1 when the entity was hit or the move started inside it.
int CL_ClipToEntity(tracehit& trace, int entity, modelslot_t* model, const Vec3& origin, const Vec3& angles,
                    const Vec3& entity_mins, const Vec3& entity_maxs, const Vec3& start, const Vec3& mins,
                    const Vec3& maxs, const Vec3& end);

// The brush entities the client sees, filled at the end of each entity update.
struct trace_brush_entity {
    int number = 0;
    modelslot_t* model = nullptr;
    Vec3 origin, angles;
    Vec3 absmin, absmax;
};
inline constexpr int kMaxTraceBrushEntities = 2048;
void Trace_ClearBrushEntities();
// Adds one; refused past kMaxTraceBrushEntities or for a model that is not a brush model.
void Trace_AddBrushEntity(const trace_brush_entity& entity);
int Trace_BrushEntityCount();  // for tests

// The client entity that the last View_TraceAll hit (0 the world), -1 for none.
extern int trace_hit_entity;
