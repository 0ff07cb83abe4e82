// Entity fragments, light styles and dynamic lights. Static entities are linked once into the
// leaves they touch, so that the world walk adds them to the visible list when a leaf is seen;
// light styles turn the style strings into brightness values each pass; dynamic lights mark the
// surfaces they reach; and the light at a point is sampled from the lightmap below it.
#pragma once

#include "core/cvar.h"
#include "core/mathlib.h"

#include "client/client.h"
#include "render/render.h"

struct clentity_t;
struct dynlight_t;
struct entfrag_t;
struct mnode_t;
struct modelslot_t;

inline constexpr int kDynamicLightBits = 32;  // light i uses the surface bit 1 << (i mod 32)
inline constexpr int kEmptyStyleValue = 256;
inline constexpr int kNewMapStyleValue = 264;
inline constexpr int kStyleStep = 25;            // brightness per letter above 'a'
inline constexpr float kLightSampleDrop = 2048;  // how far below a point its light is looked for

extern cvar_rec r_baselight;
extern cvar_rec r_ambient;

// Light-style values of this pass (0..MAX_LIGHTSTYLES-1).
inline constexpr int kLightStyleValues = 256;
extern int d_lightstylevalue[kLightStyleValues];
// The stamp counter of dynamic-light marking through visibility.
extern int r_dlight_stamp;

// Links a static entity into the leaves its box touches ("Too many efrags!" when the pool runs out).
void R_LinkEntityFrags(clentity_t* entity);
// Appends the entities of a visible leaf to the visible list, once per pass each.
// Fatal "R_StoreEfrags: Bad entity type %d\n" for a model type outside 0..4.
void R_StoreEfrags(entfrag_t* list);
void R_UpdateLightStyles();
// Marks the surfaces that every live dynamic light reaches, through the light's visibility.
void R_MarkAllDlights();
void R_MarkLightsVisible(dynlight_t* light, int bit, modelslot_t* world);
// Marks the surfaces under `node` of `model` (whose surfaces the nodes index) that the light
// reaches; also for brush submodels.
void R_MarkLights(dynlight_t* light, int bit, mnode_t* node, modelslot_t* model);
// The light level at a point; leaves its colour in r_frame.shadelight.
int R_SampleLight(const Vec3& point);
