// The client's list of solid brush entities for its line tests (View_TraceAll and the rest live
// with the shared hull code in server/hull_trace.h), rebuilt after each entity update.
#pragma once

struct clentity_t;
struct modelslot_t;

// Lists every client entity from 1 whose model is a brush submodel ("*n"), with its absolute
// bounds (rotated bounds when pitch or roll is set, yaw-rotated when only yaw is).
void CL_LinkBrushEntities();
// The world model of the client's line tests (cl.worldmodel), for the trace code's hook.
modelslot_t* CL_TraceWorldModel();
