// The renderer's frame: the view parameters that the view computation fills before every
// R_RenderView, the frame state of the scene passes, and the list of entities to draw, which
// the client rebuilds each frame. The drawing routines of the passes live in the other files
// of this folder; this header is what the client, the screen and the effects share.
#pragma once

#include "assets/model.h"
#include "client/client.h"
#include "core/mathlib.h"

inline constexpr int MAX_VISEDICTS = 1024;

// The plane-side classification of a frustum plane that is not axial.
inline constexpr int kPlaneAnyZ = 5;

struct frustumplane_t {
    Vec3 normal;
    float dist = 0;
    int type = kPlaneAnyZ;
    int signbits = 0;  // bit i set when normal component i is negative
};

// Filled by the view computation before every R_RenderView.
struct refdef_t {
    Vec3 vieworg;
    Vec3 viewangles;  // pitch, yaw, roll in degrees
    float fov_x = 90, fov_y = 90;
    int x = 0, y = 0, width = 0, height = 0;  // the view rectangle on the 2-D screen
};

// The state of the scene passes.
struct frame_state_t {
    Vec3 origin;  // the render origin, a copy of the view origin
    Vec3 forward, right, up;
    int framecount = 0;  // one more each scene pass
    mleaf_t* viewleaf = nullptr;
    mleaf_t* oldviewleaf = nullptr;
    frustumplane_t frustum[4];
    float world_matrix[16] = {};
    float depth_min = 0, depth_max = 1;
    clentity_t* current_entity = nullptr;
    Vec3 modelorg;  // the view origin relative to the current entity
    Vec3 shadelight;
    const float* shade_rows[2] = {};  // the two shading rows of the alias mesh code
    float shade_blend = 0;
    int world_polys = 0, entity_polys = 0;
    int mirror = 0;          // a mirror surface was seen in this frame
    int in_mirror_pass = 0;  // the mirrored scene pass is running
    int viewmodel = 0;       // set while the weapon model draws
    Vec3 sun;
    clentity_t world_entity;  // its model is the client's world model
};

extern refdef_t r_refdef;
extern frame_state_t r_frame;

struct visible_entities_t {
    clentity_t* list[MAX_VISEDICTS] = {};
    int count = 0;
};
extern visible_entities_t r_visibleents;

// Appends an entity to the visible list; false (and nothing added) when the list is full.
bool R_AddVisibleEntity(clentity_t* entity);
