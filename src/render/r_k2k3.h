// Drawing of K2 models (prebuilt strips and fans, frames blended between two poses, a planar
// shadow) and K3 meshes (several surfaces, float vertices, skins per surface).
#pragma once

struct clentity_t;
struct k2mesh_t;

// Draws a K2 entity with frame `frame` (outside the mesh: frame 0 and a developer message),
// lit by the frame state's shade light and shading rows, and its shadow when r_shadows is on
// and the model casts one.
void R_SetupK2AliasFrame(int frame, const k2mesh_t* mesh, clentity_t* entity);
// Moves a K2 entity to `frame` and returns the blend between its two poses: a new frame (or
// a new model) starts at 0, one held grows by 10 per second of client time up to 1.
float R_K2PoseBlend(clentity_t* entity, int frame, double client_time);
// Draws a K3 entity: each surface with the skin (entity skin modulo the surface's skins) and
// the entity's frame (the last one when beyond the mesh).
void R_DrawK3Mesh(clentity_t* entity);
