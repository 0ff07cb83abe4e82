// Drawing of alias-model entities (K1 and K2) in the scene pass: distance fading, frustum
// culling, lighting from the lightmap and the dynamic lights smoothed over frames, the
// interpolated placement, skins with animation and player colours, the fullbright layer and
// a planar shadow; the K1 frame blended between two poses and its shadow on the ground; and
// the small extras of the scene pass: sun flares, laser sight, focus lights, cloud plane.
#pragma once

#include "core/cvar.h"
#include "core/mathlib.h"

struct clentity_t;
struct aliasmesh_t;

// The light of a vertex: its normal's shading value in both poses (light normal indexes),
// blended by `blend` between them and between the frame's two shading rows; 1 without rows.
float R_AliasVertexShade(int normal1, int normal2, float blend);
// Draws one alias entity; `cull` skips it when its box lies behind a frustum plane (the weapon
// model is drawn without). A frame, skin or colour map that the mesh lacks is drawn as 0 / the
// plain skin.
void R_DrawAliasEntity(clentity_t* entity, int cull);
// Multiplies the model-view matrix by the entity's interpolated placement: a slide of 0.1 s
// (scaled by slowmo) toward a new origin, the shorter turn toward new angles, its scale.
// `yaw_only` leaves pitch and roll out (shadows).
void R_ApplyEntityTransform(clentity_t* entity, bool yaw_only);
// The placement that R_ApplyEntityTransform applies, advancing the entity's interpolation.
void R_EntityPlacement(clentity_t* entity, Vec3& origin, Vec3& angles);

// K1 frame `frame` of the mesh, blended between the entity's previous and current pose. Frames
// outside the mesh draw frame 0 (a developer message). Leaves the two poses for the shadow.
void GL_DrawAliasBlendedFrameShell(int frame, const aliasmesh_t* mesh, clentity_t* entity);
// The blended frame flattened onto the ground below the entity; the caller sets colour,
// blending and the transform.
void R_DrawAliasBlendShadow(const aliasmesh_t* mesh, int previous_pose, int current_pose, clentity_t* entity);

// The pose shown for `frame` at client time `client_time`: the frame's first pose, or for a
// group the pose that the group's interval reaches; `interval` receives the time between poses
// (0.1 for a single pose).
int R_AliasFramePose(const aliasmesh_t* mesh, int frame, double client_time, float* interval);
// Moves the entity to `pose` and returns the blend (0..1) between its previous and current
// pose: a new pose starts at 0 and the blend grows by elapsed x slowmo / interval; paused, 1.
float R_AliasPoseBlend(clentity_t* entity, int pose, float interval, double real_time, float slowmo,
                       bool paused);
// The alpha of an entity at `distance` from the view with model fading on: 3 - 0.0025 x
// distance, at most 1; below 0 the entity is faded out (returns a negative number).
float R_FadeAlpha(float distance);
// The alpha of a shadow cast from `height` units above the ground by an entity of `alpha`,
// with the soft cap (`soft`) limiting it to a quarter of the light sum.
float R_ShadowAlpha(float alpha, float height, bool soft, float light_sum);

// The extras of the scene pass.
void R_DrawSun();
void R_DrawLaserSight();
void R_DrawFocusSpot();
void R_DrawCloudPlane();

// What the extras need from other layers; each unset hook behaves as when the thing is absent.
// Hooks so that the model tests draw a model without its effects; host/ fills them.
struct alias_hooks_t {
    // Effects attached to models, and the liquid emitters.
    void (*model_effects)(clentity_t* entity) = nullptr;
    void (*fx_bubble)(const Vec3& origin) = nullptr;
    void (*fx_flame)(clentity_t* entity, int kind) = nullptr;
    void (*fx_brown_smoke)(const Vec3& origin, int count) = nullptr;
};
extern alias_hooks_t alias_hooks;
