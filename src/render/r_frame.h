// One 3-D view: R_RenderView clears the frame, runs a scene pass over the world, the entities
// and the fog, runs the mirrored pass when a mirror was seen, then draws the weapon model and
// the full-screen blend and brightness polygons. The view computation fills r_refdef and calls
// it once per refreshed frame; the 2-D layers and the swap come after it.
#pragma once

#include "core/mathlib.h"
#include "render/render.h"

struct clentity_t;
struct modelslot_t;

// Liquid-fog density of the view inside water, slime or lava.
inline constexpr float kLiquidFogDensity = 0.0009f;
// The nearest distance that the projection draws.
inline constexpr float kNearClip = 4;
// Share of the depth range that the weapon model uses, so that it never sinks into walls.
inline constexpr float kWeaponDepthShare = 0.3f;
// Pitch of an alias model that is the view entity, so that the player's body leans less.
inline constexpr float kViewEntityPitchScale = 0.3f;
// The largest scale that an entity may be drawn at.
inline constexpr float kMaxEntityScale = 4;
// The lowest brightness that the brightness polygons darken to.
inline constexpr float kMinBrightness = 0.2f;

// Calls of the frame into parts that come later. Each may be null; the call is then left out.
// Hooks because the HUD lies in ui/ and feeding the sound mid-frame is the host's frame order.
struct render_frame_hooks_t {
    void (*add_picture_slot)(clentity_t* entity) = nullptr;  // picture models go to the HUD
    // Between the world and the entities: the sound output is fed through a slow frame.
    void (*between_passes)() = nullptr;
};
extern render_frame_hooks_t render_frame_hooks;

// One scene pass: timed commands, zone fog, the world, the entities and the fog for what
// follows. Also run by the mirror pass.
void R_DrawScenePass();
// Draws the entities of one half, farthest first. With r_wateralpha 0, `other_side` 1 draws
// the entities in leaves that are not empty, 0 those in empty leaves; otherwise all of them.
void R_DrawEntityList(int other_side);
// The weapon model in front of the view (nothing in chase view, invisible or dead).
void R_DrawWeaponModel();
// Draws one entity by its model type (the entity list and the weapon model share it).
void R_DrawEntityByType(clentity_t* entity, int alias_cull);
// The four planes of the view pyramid from the frame's view vectors and r_refdef's fields of view.
void R_BuildFrustum();
// Viewport, projection and the world's model-view matrix (kept in r_frame.world_matrix).
void R_SetupProjection();
// Exponential fog inside lava, slime and water; in the open, fog off unless gl_fogenable.
void R_SetLiquidFog(int contents);
// Moves the fog variables one step towards the zone fog; an arrival ends the blending.
void R_BlendZoneFog();
// Runs cronocmd while crono counts down, cronostep seconds of client time apart.
void R_RunTimedCommands();
// 1 when the box lies wholly behind one of the four frustum planes, else 0.
int R_CullBox(const Vec3& mins, const Vec3& maxs);
// Traces the world's first clip hull: 1 when nothing lies between the points, else 0.
int R_TraceFraction(const Vec3& start, const Vec3& end);

// An entity's alpha outside (0, 1] becomes 1; a scale outside (0, 4] becomes 1.
void R_ClampEntityLook(float& alpha, float& scale);
// The order in which R_DrawEntityList draws: the qualifying entries of r_visibleents from the
// farthest from the view origin to the nearest (ties keep list order); entries at the view
// origin are left out. Fills `out` (room for MAX_VISEDICTS) and returns the count.
int R_EntityDrawOrder(int other_side, clentity_t** out);
