/*
 * Draws alias-model entities and a few view effects: sun, laser sight, focus light and cloud
 * plane. R_DrawAliasEntity runs the effects and distance fade, culls, leaves the light in r_frame,
 * sets the matrix, then draws the mesh, glow and shadow. The steps share r_frame (shade light and
 * shade rows) and the entity's own slide and pose fields, which change as it is drawn. So lighting
 * must come before the mesh, and the mesh before the shadow, which reuses the pose pair and shade
 * left behind.
 */
#include "render/r_alias.h"

#include "assets/alias_k1.h"
#include "assets/alias_k2k3.h"
#include "assets/collision.h"
#include "assets/model.h"
#include "assets/normals.h"
#include "assets/palette.h"
#include "client/client.h"
#include "core/console.h"
#include "core/host_clock.h"
#include "render/batch.h"
#include "render/gl_state.h"
#include "render/particles/fx_pool.h"
#include "render/r_flares.h"
#include "render/r_frame.h"
#include "render/r_k2k3.h"
#include "render/r_light.h"
#include "render/r_setup.h"
#include "render/r_textures.h"
#include "render/render.h"
#include "server/server.h"
#include "ui/screen.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

// Callbacks into the effects code; each is tested for null before its call, so an unset one just
// drops that effect.
alias_hooks_t alias_hooks;

namespace {

// With the next constant this gives full alpha up to 800 units, (3 - 1) / 0.0025, and zero at
// 1200.
constexpr float kFadeStart = 3;          // alpha at the view origin with fading on
constexpr float kFadePerUnit = 0.0025f;  // alpha lost per unit of distance
constexpr float kFadedOutAlpha = 0.1f;
// A light sum of 200 becomes a multiplier of 1.
constexpr float kShadeLightScale = 0.005f;  // light bytes to the mesh's colour multiplier
constexpr float kShadowDepth = 4096;        // how far below an entity its ground is looked for
constexpr float kShadowFadeHeight = 60;     // height over which a shadow fades out
constexpr float kSoftShadowShare = 0.25f;   // share of the light sum that caps a soft shadow
constexpr float kSinglePoseInterval = 0.1f;
constexpr float kSlidesPerSecond = 10;  // a move or turn takes a tenth of a second
constexpr float kAutoSteamScale = 100.0f / kRandMax;
constexpr int kSkinFramesPerSecond = 10;
constexpr int kFocusLightKey = 4000;
constexpr int kFocusTrailKey = 421621;
constexpr float kTraceLength = 4096;
constexpr int kFlareKindSun = 2;

// Brings an angle difference to the short way round: from 350 to 10 the delta is -340, which
// becomes 20. One turn at most is corrected, so the result lies in -180..180 only for inputs
// within -540..540.
float WrapDelta(float delta) {
    if (delta > 180) return delta - 360;
    if (delta < -180) return delta + 360;
    return delta;
}

// One step of the slide toward a new value: the fraction of the way from the previous to the
// current value, restarting the slide when the value changed.
float SlideFraction(float& start_time, Vec3& previous, Vec3& current, const Vec3& value) {
    // The start time, previous and current values belong to the entity, so the slide carries over
    // between frames.
    const float now = static_cast<float>(cl.time);
    // A slide that never began or began over a second ago snaps: both ends take the new value, so
    // an entity that reappears elsewhere does not glide across the map. For a value at rest this
    // merely renews the start time.
    if (start_time == 0 || now - start_time > 1) {
        start_time = now;
        previous = current = value;
    }
    if (value == current) {
        // While paused the slide shows its end value.
        if (cl.paused) return 1;
        // At slowmo 1, 0.05 s after the change gives 0.5, and from 0.1 s on the result stays at 1.
        const float f = (now - start_time) * kSlidesPerSecond * slowmo.value;
        return f > 1 ? 1 : f;
    }
    // The old target becomes the starting point, and returning 0 places the entity exactly there
    // for this frame.
    previous = current;
    current = value;
    start_time = now;
    return 0;
}

// The command stream mixes integers and floats in one int array; copying the bytes reads the
// float's bits without breaking the aliasing rules.
float CommandFloat(const std::int32_t* word) {
    float f;
    std::memcpy(&f, word, sizeof f);
    return f;
}

// Traces hull 0 of the client's world straight down from the point; false without a world.
bool TraceGround(const Vec3& origin, tracehit& trace) {
    modelslot_t* world = cl.worldmodel;
    if (!world || !world->hulls[0].clipnodes) return false;
    const Vec3 end = origin - Vec3(0, 0, kShadowDepth);
    // Set up as a trace that gets all the way to its end; the hull check then fills in the ground
    // point and plane if it meets something.
    trace = Trace_Fresh(end);
    trace.fraction = 1;
    SV_RecursiveHullCheck(&world->hulls[0], world->hulls[0].firstclipnode, 0, 1, origin, end, trace);
    return true;
}

// Base light, dynamic lights, shading rows and smoothing: leaves the shade light in the frame.
void LightEntity(clentity_t* entity, const modelslot_t* model) {
    // A reference, so the steps below work directly on the frame's shade light, which the vertex
    // and shadow code read later.
    Vec3& shade = r_frame.shadelight;
    if (model->fullbright) {
        shade = Vec3(1, 1, 1);
    } else {
        R_SampleLight(entity->origin);
        for (const dynlight_t& light : cl_dlights) {
            if (light.die < cl.time) continue;
            // The light falls off linearly: radius 200 at 150 units adds 50 times the colour, and
            // beyond the radius nothing.
            const float d = light.radius - Math_Length(entity->origin - light.origin);
            if (d > 0) shade += light.colour * d;
        }
    }
    // Yaw picks two neighbouring shade rows and the weight between them. At t = 2.25 the rows are
    // 3 and 2 and the blend is 0.75, so row 2 counts for three quarters; on a whole t both rows
    // are the same. The mask wraps negative and large yaws, which needs kShadeDotRows to be a
    // power of two.
    const float t = entity->angles.y / kShadeDotStepDegrees;
    const float up = std::ceil(t);
    r_frame.shade_rows[0] = Alias_ShadeDots(static_cast<int>(up) & (kShadeDotRows - 1));
    r_frame.shade_rows[1] = Alias_ShadeDots(static_cast<int>(std::floor(t)) & (kShadeDotRows - 1));
    r_frame.shade_blend = up - t;
    shade *= kShadeLightScale;
    // A fully black result counts as no sample: the last shade is kept and the stored one is left
    // alone.
    if (shade.x == 0 && shade.y == 0 && shade.z == 0) {
        shade = entity->last_shadelight;
    } else {
        // Each draw goes halfway from the last shade to the new one, which hides jumps between
        // light samples: from 0.4 toward 0.8 it gives 0.6, then 0.7. The pace follows the number
        // of draws, not the clock.
        shade = (shade + entity->last_shadelight) * 0.5f;
        entity->last_shadelight = shade;
    }
}

// Uses the origin and angles as they stand, without the slide of R_EntityPlacement, so the view
// model does not trail behind the view. The caller has already flushed the batch.
void ApplyViewModelPlacement(const clentity_t* entity) {
    glTranslatef(entity->origin.x, entity->origin.y, entity->origin.z);
    glRotatef(entity->angles.y, 0, 0, 1);
    glRotatef(-entity->angles.x, 0, 1, 0);
    glRotatef(entity->angles.z, 1, 0, 0);
    if (entity->scale != 1) glScalef(entity->scale, entity->scale, entity->scale);
}

void DrawShadow(clentity_t* entity, const aliasmesh_t* mesh, float box_bottom) {
    tracehit trace{};
    if (!TraceGround(entity->origin, trace)) return;
    const Vec3& shade = r_frame.shadelight;
    // The height is the gap between the bottom of the entity's box and the ground below its
    // origin.
    const float alpha = R_ShadowAlpha(entity->alpha, box_bottom - trace.endpos.z, softshadow.value != 0,
                                      shade.x + shade.y + shade.z);
    GlState state;
    glPushMatrix();
    // Yaw only: the shadow's vertices follow the ground with yaw alone in mind, so pitch or roll
    // here would tip it out of the ground plane.
    R_ApplyEntityTransform(entity, true);
    state.Disable(GL_TEXTURE_2D).DepthWrite(false);
    if (gl_stencilshadows.value != 0) {
        // Each pixel is darkened once, however many triangles of the shadow cover it.
        state.Enable(GL_STENCIL_TEST);
        // A pixel passes while the stencil's low bit is 0, and passing increments it, so a second
        // triangle on the same pixel fails.
        glStencilFunc(GL_EQUAL, 0, 1);
        glStencilOp(GL_KEEP, GL_KEEP, GL_INCR);
    }
    glColor4f(0, 0, 0, alpha);
    R_DrawAliasBlendShadow(mesh, entity->pose1, entity->pose2, entity);
    // The pending vertices must go out while the black colour and the entity's matrix are still in
    // force.
    Batch_Flush();
    glColor4f(1, 1, 1, 1);
    glPopMatrix();
}

bool IsPlayerColourMap(const clentity_t* entity) {
    return entity->colormap && entity->colormap != host_colormap;
}

}  // namespace

// Blends twice: between the two poses' normals within each row, then between the rows. With row
// values 1.0 and 1.2 at blend 0.5, row 0 gives 1.1; if row 1 gives 0.9 and shade_blend is 0.5, the
// result is 1.0. Without rows the shade is a neutral 1. The normal indices are not checked, so
// they must lie within a row.
float R_AliasVertexShade(int normal1, int normal2, float blend) {
    const float* row0 = r_frame.shade_rows[0];
    const float* row1 = r_frame.shade_rows[1];
    if (!row0 || !row1) return 1;
    const float a = row0[normal1] + blend * (row0[normal2] - row0[normal1]);
    const float b = row1[normal1] + blend * (row1[normal2] - row1[normal1]);
    return a + r_frame.shade_blend * (b - a);
}

// At 900 units the alpha is 0.75. Past 1200 it goes negative, and it is left so on purpose of the
// caller: EntityEffects reads a negative value as faded out.
float R_FadeAlpha(float distance) {
    const float alpha = kFadeStart - distance * kFadePerUnit;
    return alpha > 1 ? 1 : alpha;
}

// Height thins the shadow: alpha 1 at 30 units above the ground gives 0.5. A soft shadow is also
// capped by the light, so a light sum of 1.2 allows at most 0.3 and dark places get faint shadows.
float R_ShadowAlpha(float alpha, float height, bool soft, float light_sum) {
    alpha -= height / kShadowFadeHeight;
    if (!soft) return alpha;
    if (alpha < 0) return 1;
    const float cap = light_sum * kSoftShadowShare;
    return alpha > cap ? cap : alpha;
}

// Advances the entity's two slides as well as reading them. Outside a pause, a second call at the
// same cl.time gives the same placement, which keeps the shadow under the mesh although each asks
// separately.
void R_EntityPlacement(clentity_t* entity, Vec3& origin, Vec3& angles) {
    const float f =
        SlideFraction(entity->translate_start_time, entity->origin1, entity->origin2, entity->origin);
    origin = entity->origin1 + (entity->origin2 - entity->origin1) * f;
    const float g =
        SlideFraction(entity->rotate_start_time, entity->angles1, entity->angles2, entity->angles);
    const Vec3 delta(WrapDelta(entity->angles2.x - entity->angles1.x),
                     WrapDelta(entity->angles2.y - entity->angles1.y),
                     WrapDelta(entity->angles2.z - entity->angles1.z));
    angles = entity->angles1 + delta * g;
}

void R_ApplyEntityTransform(clentity_t* entity, bool yaw_only) {
    Vec3 origin, angles;
    R_EntityPlacement(entity, origin, angles);
    // Vertices still in the batch belong to the old matrix, so they are drawn before it changes.
    Batch_Flush();
    glTranslatef(origin.x, origin.y, origin.z);
    glRotatef(angles.y, 0, 0, 1);
    if (!yaw_only) {
        glRotatef(-angles.x, 0, 1, 0);
        glRotatef(angles.z, 1, 0, 0);
    }
    glScalef(entity->scale, entity->scale, entity->scale);
}

// Poses of a group run off the client clock: firstpose 10, 4 poses, interval 0.5 and time 3.2 give
// step 6, 6 mod 4 = 2, so pose 12. The frame is not checked here; callers bring it into
// 0..numframes-1 first. The returned interval is always above zero, so it can be divided by.
int R_AliasFramePose(const aliasmesh_t* mesh, int frame, double client_time, float* interval) {
    const aliasframedesc_t& desc = Alias_Frames(mesh)[frame];
    int pose = desc.firstpose;
    float step = kSinglePoseInterval;
    if (desc.numposes > 1 && desc.interval > 0) {
        step = desc.interval;
        pose += static_cast<int>(std::fmod(std::floor(client_time / step), desc.numposes));
    }
    if (pose < 0 || pose >= mesh->numposes) pose = 0;
    if (interval) *interval = step;
    return pose;
}

// Keeps the pose pair in the entity. A new pose shifts the pair and restarts at 0; otherwise the
// blend grows with real time, 0.05 s into a 0.1 s interval giving 0.5 at slowmo 1. Drawing the
// mesh twice in a frame does not shift the pair again, since the pose then already equals pose2.
float R_AliasPoseBlend(clentity_t* entity, int pose, float interval, double real_time, float slowmo_value,
                       bool paused) {
    if (pose == entity->pose2) {
        const float blend =
            static_cast<float>(real_time - entity->frame_start_time) * slowmo_value / interval;
        return blend > 1 || paused ? 1 : blend;
    }
    entity->pose1 = entity->pose2;
    entity->pose2 = pose;
    entity->frame_start_time = static_cast<float>(real_time);
    return 0;
}

void GL_DrawAliasBlendedFrameShell(int frame, const aliasmesh_t* mesh, clentity_t* entity) {
    const float alpha = entity->alpha;
    if (frame < 0 || frame >= mesh->numframes) {
        Con_DevWrite("GL_DrawAliasBlendedFrameShell: no such frame %d\n", frame);
        frame = 0;
    }
    float interval = kSinglePoseInterval;
    const int pose = R_AliasFramePose(mesh, frame, cl.time, &interval);
    // After this call pose2 equals the pose just looked up, so only pose1 can still be out of
    // range.
    const float blend =
        R_AliasPoseBlend(entity, pose, interval, host_realclock, slowmo.value, cl.paused != 0);
    // A pose left from another model is not one of this mesh's.
    if (entity->pose1 < 0 || entity->pose1 >= mesh->numposes) entity->pose1 = pose;

    // Poses lie one after another, poseverts vertices each, so a pose number times poseverts finds
    // its first vertex.
    const trivertx_t* poses = Alias_At<trivertx_t>(mesh, mesh->posedata);
    const trivertx_t* v1 = poses + static_cast<std::ptrdiff_t>(entity->pose1) * mesh->poseverts;
    const trivertx_t* v2 = poses + static_cast<std::ptrdiff_t>(entity->pose2) * mesh->poseverts;
    const std::int32_t* order = Alias_At<std::int32_t>(mesh, mesh->commands);
    const bool fullbright = entity->model && entity->model->fullbright;
    const Vec3& light = r_frame.shadelight;
    int k = 0;
    // Each command is a vertex count, then two texture floats per vertex; a count of 0 ends the
    // stream. The sign picks the primitive: -5 is a polygon of 5 vertices, 5 a strip of 5. The
    // index k runs on across commands because the pose's vertices are stored in drawing order.
    while (int count = *order++) {
        Batch_Begin(count < 0 ? BatchPrimitive::Polygon : BatchPrimitive::Strip,
                    BATCH_TEXCOORD | BATCH_COLOUR);
        count = std::abs(count);
        // The test on k stops reads past the end of the pose if the commands name more vertices
        // than it holds.
        for (; count > 0 && k < mesh->poseverts; --count, ++k, order += 2) {
            Batch_TexCoord(CommandFloat(order), CommandFloat(order + 1));
            if (fullbright) {
                Batch_Colour(1, 1, 1, alpha);
            } else {
                const float l = R_AliasVertexShade(v1[k].lightnormalindex, v2[k].lightnormalindex, blend);
                Batch_Colour(l * light.x, l * light.y, l * light.z, alpha);
            }
            // Positions stay in the mesh's packed units; DrawAliasMesh has put the scale and
            // offset into the matrix.
            Batch_Vertex(v1[k].v[0] + blend * (v2[k].v[0] - v1[k].v[0]),
                         v1[k].v[1] + blend * (v2[k].v[1] - v1[k].v[1]),
                         v1[k].v[2] + blend * (v2[k].v[2] - v1[k].v[2]));
        }
        Batch_End();
    }
    Batch_Flush();
    glColor4f(1, 1, 1, 1);
}

void R_DrawAliasBlendShadow(const aliasmesh_t* mesh, int previous_pose, int current_pose,
                            clentity_t* entity) {
    if (previous_pose < 0 || previous_pose >= mesh->numposes) previous_pose = 0;
    if (current_pose < 0 || current_pose >= mesh->numposes) current_pose = 0;
    int frame = entity->frame;
    if (frame < 0 || frame >= mesh->numframes) frame = 0;
    float interval = kSinglePoseInterval;
    // Called for its interval alone; the poses to draw come in as arguments.
    R_AliasFramePose(mesh, frame, cl.time, &interval);
    float b = static_cast<float>(host_realclock - entity->frame_start_time) / interval;
    if (b > 1) b = 1;

    tracehit trace{};
    if (!TraceGround(entity->origin, trace)) return;
    const float e = trace.endpos.z;
    const Vec3 n = trace.plane.normal;
    const float yaw = entity->angles.y * kPiF / 180;
    const float s = std::sin(yaw), c = std::cos(yaw);
    // The matrix already sits at the entity's origin, so the ground is at a negative height:
    // origin 100 over ground 40 gives -60. Slopes raise it a little to keep the shadow out of the
    // surface: a normal z of 0.9 adds 2 units, a flat floor none.
    const float lift = -(entity->origin.z - e) + (1 - n.z) * 20;

    const trivertx_t* poses = Alias_At<trivertx_t>(mesh, mesh->posedata);
    const trivertx_t* v1 = poses + static_cast<std::ptrdiff_t>(previous_pose) * mesh->poseverts;
    const trivertx_t* v2 = poses + static_cast<std::ptrdiff_t>(current_pose) * mesh->poseverts;
    const std::int32_t* order = Alias_At<std::int32_t>(mesh, mesh->commands);
    int k = 0;
    while (int count = *order++) {
        Batch_Begin(count < 0 ? BatchPrimitive::Polygon : BatchPrimitive::Strip, 0);
        count = std::abs(count);
        for (; count > 0 && k < mesh->poseverts; --count, ++k, order += 2) {
            // Scaled by hand, since this matrix holds only the entity's placement. The vertex
            // height v[2] is not read, which is what flattens the mesh.
            const float x1 = v1[k].v[0] * mesh->scale.x + mesh->scale_origin.x;
            const float y1 = v1[k].v[1] * mesh->scale.y + mesh->scale_origin.y;
            const float x2 = v2[k].v[0] * mesh->scale.x + mesh->scale_origin.x;
            const float y2 = v2[k].v[1] * mesh->scale.y + mesh->scale_origin.y;
            const float x = x1 + b * (x2 - x1);
            const float y = y1 + b * (y2 - y1);
            // Turns x and y by the yaw into world directions and lowers or raises the point along
            // the ground's normal. On a flat floor n.x and n.y are 0 and z is just the lift.
            const float z = n.x * s * y - n.x * c * x - n.y * s * x - n.y * c * y + lift;
            Batch_Vertex(x, y, z);
        }
        Batch_End();
    }
}

namespace {

// What an alias entity shows besides its mesh: its model's effects, the fade with distance
// (which may hide it), its corona and the automatic steam of the liquid it stands in. False
// when the mesh is not drawn (faded out, or a model that is only a built-in effect).
bool EntityEffects(clentity_t* entity, const modelslot_t* model) {
    // Runs before the fade and before the caller's culling, so a model's effects go on even when
    // its mesh is not drawn.
    if (model->effect != ModelEffect::None && alias_hooks.model_effects) alias_hooks.model_effects(entity);

    // With fading on, the entity's alpha and class are rewritten on each draw, so one that was
    // hidden shows again once the view is near enough.
    if (gl_fademodels.value != 0) {
        const float alpha = R_FadeAlpha(Math_Length(r_frame.origin - entity->origin));
        if (alpha < 0) {
            entity->alpha = kFadedOutAlpha;
            entity->engine_class = EngineClass::FadedOut;
        } else {
            entity->alpha = alpha;
            entity->engine_class = EngineClass::None;
        }
    }
    if (entity->engine_class == EngineClass::FadedOut) return false;

    if (model->corona) Flare_AddWhite(entity->origin, static_cast<float>(model->corona), 0, 50);
    if (model->builtin_fx) {
        if (model->glow_radius != 0) R_DrawEntityGlow(entity);
        return false;
    }

    const float autosteam = r_autosteam.value;
    // One random draw per call, so the amount of steam grows with the frame rate. The remainder
    // keeps the draw in 0..32767 whatever the library's RAND_MAX.
    if (autosteam != 0 && std::rand() % 32768 * kAutoSteamScale < autosteam) {
        switch (entity->leaf_contents) {
            case CONTENTS_WATER:
                if (alias_hooks.fx_bubble) alias_hooks.fx_bubble(entity->origin);
                break;
            case CONTENTS_LAVA:
                if (alias_hooks.fx_flame) alias_hooks.fx_flame(entity, 0);
                break;
            case CONTENTS_SLIME:
                if (alias_hooks.fx_brown_smoke) alias_hooks.fx_brown_smoke(entity->origin, 100);
                break;
            default:
                break;
        }
    }
    return true;
}

// The mesh in the entity's placement: its skin (or the player's colour-mapped one) modulated
// by the light, then the fullbright mask blended over it.
void DrawAliasMesh(clentity_t* entity, const modelslot_t* model, const aliasmesh_t* mesh) {
    // Offset first, then scale, so a packed coordinate v ends up as v * scale + offset: 100 at
    // scale 0.5 and offset -20 lands at 30.
    glTranslatef(mesh->scale_origin.x, mesh->scale_origin.y, mesh->scale_origin.z);
    glScalef(mesh->scale.x, mesh->scale.y, mesh->scale.z);
    // Ten skin frames a second, wrapped by the mask, which needs a power of two of slots. Time
    // 1.25 gives frame 12 before the mask.
    const int anim = static_cast<int>(cl.time * kSkinFramesPerSecond) & (kAliasSkinAnimSlots - 1);
    const int skin = entity->skinnum >= 0 && entity->skinnum < mesh->numskins ? entity->skinnum : 0;
    GL_Bind(mesh->gl_texturenum[skin][anim]);
    // A model whose shadow field is 0 loses its mesh as well as its shadow.
    const bool draw_mesh = model->effect != ModelEffect::NoMesh && model->shadow != 0;
    {
        GlState state;
        state.TexEnv(GL_MODULATE);
        if (IsPlayerColourMap(entity) && gl_nocolors.value == 0 && r_playerskin_textures) {
            // Players take entity slots 1 to maxclients, so slot n uses the texture at n - 1 from
            // the base; other slots keep the mesh's own skin.
            const long n = entity - cl_entities;
            if (n >= 1 && n <= cl.maxclients && n <= kPlayerSkinTextures) {
                GL_Bind(r_playerskin_textures + static_cast<int>(n - 1));
            }
        }
        if (draw_mesh) GL_DrawAliasBlendedFrameShell(entity->frame, mesh, entity);
    }
    const int fullbright = mesh->fb_texturenum[skin][anim];
    if (draw_mesh && fullbright && gl_fbr.value != 0) {
        GL_Bind(fullbright);
        // The mask is transparent wherever the skin is not fullbright.
        GlState state;
        state.Enable(GL_BLEND);
        GL_DrawAliasBlendedFrameShell(entity->frame, mesh, entity);
    }
}

}  // namespace

void R_DrawAliasEntity(clentity_t* entity, int cull) {
    modelslot_t* model = entity->model;
    if (!model) return;
    // The box follows the entity's current origin, not the sliding one, and ignores its angles.
    // Its bottom also serves as the shadow's reference height.
    const Vec3 mins = entity->origin + model->mins;
    const Vec3 maxs = entity->origin + model->maxs;

    // Comes before the cull test so that coronas and steam are still added for entities outside
    // the view.
    if (!EntityEffects(entity, model)) return;
    if (cull && R_CullBox(mins, maxs)) return;

    r_frame.current_entity = entity;
    r_frame.modelorg = r_frame.origin - entity->origin;
    LightEntity(entity, model);

    void* data = Mod_Extradata(model);
    // The format decides which struct the model data is cast to, here and in the drawing below.
    const bool k2 = model->alias_format == AliasFormat::K2;
    r_frame.entity_polys +=
        k2 ? static_cast<const k2mesh_t*>(data)->num_tris : static_cast<const aliasmesh_t*>(data)->numtris;

    Batch_Flush();
    glPushMatrix();
    if (r_frame.viewmodel && entity->engine_class != EngineClass::ViewPlaced) {
        ApplyViewModelPlacement(entity);
    } else {
        R_ApplyEntityTransform(entity, false);
    }

    if (k2) {
        const k2mesh_t* mesh = static_cast<const k2mesh_t*>(data);
        const int skin = entity->skinnum >= 0 && entity->skinnum < mesh->num_skins ? entity->skinnum : 0;
        GL_Bind(mesh->gl_texturenum[skin]);
        R_SetupK2AliasFrame(entity->frame, mesh, entity);
        Batch_Flush();
        glPopMatrix();
        // K2 meshes end here, without the glow and shadow of the other format.
        return;
    }

    const aliasmesh_t* mesh = static_cast<const aliasmesh_t*>(data);
    DrawAliasMesh(entity, model, mesh);
    Batch_Flush();
    // The matrix is restored first because DrawShadow applies the entity's placement itself.
    glPopMatrix();

    if (gl_glows.value != 0 && model->glow_radius != 0) R_DrawEntityGlow(entity);
    if (r_shadows.value != 0 && !model->no_shadow && model->shadow) DrawShadow(entity, mesh, mins.z);
}

void R_DrawSun() {
    if (cl_link.state != ca_connected || cl_link.demoplayback || coop.value != 0 || deathmatch.value != 0)
        return;
    // An offset from the view origin, so the sun keeps its direction and distance however far the
    // player walks.
    const Vec3 sun = r_frame.origin + r_frame.sun;
    const Vec3& view = r_refdef.vieworg;
    const int mode = static_cast<int>(gl_sun.value);
    auto flare = [](const Vec3& at, float size, float alpha) {
        Flare_AddWhite(at, size, kFlareKindSun, alpha);
    };
    if (mode == 1) {
        modelslot_t* world = cl.worldmodel;
        if (!world || !world->hulls[0].clipnodes) return;
        tracehit trace = Trace_Fresh(sun);
        trace.fraction = 1;
        SV_RecursiveHullCheck(&world->hulls[0], world->hulls[0].firstclipnode, 0, 1, view, sun, trace);
        // The sun shows when the line toward it ends in sky rather than at a wall.
        if (World_ContentsAtPoint(trace.endpos) == CONTENTS_SKY) {
            flare(sun, 1800, 40);
            flare(sun, 400, 80);
            flare(sun, 2000, 10);
        }
    } else if (mode == 2) {
        // A reference to the variable itself, so the dimming changes the brightness setting in
        // place. Steps are per call: going from 0 to -0.2 takes about 200 frames. Recovery stops
        // on reaching 0.
        float& dim = dbrightness.value;
        if (View_TraceWorld(view, sun, nullptr, nullptr) == 1) {
            flare(sun, 1800, 40);
            flare(sun, 400, 80);
            flare(sun, 2000, 10);
            flare(sun, 100, 90);
            // The screen dims while the sun is in view and recovers when it is hidden.
            if (dim > -0.2f) dim -= 0.001f;
        } else if (dim < 0) {
            dim += 0.001f;
        }
    }
}

void R_DrawLaserSight() {
    Vec3 forward, right;
    Math_AnglesToVectors(cl.viewangles, &forward, &right, nullptr);
    const Vec3& view = r_refdef.vieworg;
    const Vec3 end = view + forward * kTraceLength;
    // The beam begins 16 units right of and 8 below the eye and meets the view line at its far
    // end.
    const Vec3 start = view + right * 16 - Vec3(0, 0, 8);
    Flare_AddColored(end, 80, kFlareKindSun, 155, 250, 100, 100);
    // The line needs a value of exactly 1; the flare above is added whatever the value.
    if (mod_lsig.value == 1) {
        GlState state;
        state.Disable(GL_TEXTURE_2D);
        Batch_Begin(BatchPrimitive::Lines, BATCH_COLOUR);
        Batch_Colour(0.7f, 0, 0, 1);
        Batch_Vertex(start.x, start.y, start.z);
        Batch_Vertex(end.x, end.y, end.z);
        Batch_End();
        Batch_Flush();
        glColor4f(1, 1, 1, 1);
    }
}

void R_DrawFocusSpot() {
    Vec3 forward;
    Math_AnglesToVectors(cl.viewangles, &forward, nullptr, nullptr);
    const Vec3& view = r_refdef.vieworg;
    Vec3 hit;
    const float fraction = View_TraceWorld(view, view + forward * kTraceLength, &hit, nullptr);
    // Pulled back 5 units so the light sits in front of the surface instead of in it.
    hit -= forward * 5;
    // The lights last a tenth of a second, so they stay lit only while this is called again in
    // time.
    const float die = static_cast<float>(cl.time + 0.1);
    dynlight_t* spot = CL_NewDlight(kFocusLightKey);
    spot->origin = hit;
    // The spot widens with distance: a fraction of 0.25 gives radius 200, the full trace 500.
    spot->radius = fraction * 400 + 100;
    spot->die = die;
    spot->decay = 200;
    const float focus = mod_focus.value;
    // Lights along the view line, each under its own key. A focus of 3 makes two, at 32 and 64
    // units along it with radius 124 and 128; a focus of 1 or less makes none.
    for (int k = 1; focus > k && k < MAX_DLIGHTS; ++k) {
        dynlight_t* light = CL_NewDlight(kFocusTrailKey + k);
        light->origin = view + forward * (32.0f * k) + Vec3(32, 32, 32);
        light->radius = 124 + 4.0f * (k - 1);
        light->die = die;
        light->decay = 100;
    }
}

void R_DrawCloudPlane() {
    const int texture = fx_assets.cloud_texture;
    if (!texture) {
        Con_Write("no cloud tex\n");
        return;
    }
    GlState state;
    // Fog would tint the clouds by their distance, so it is off for this quad.
    if (gl_fogenable.value) state.Disable(GL_FOG);
    state.TexEnv(GL_REPLACE).DepthWrite(false);
    GL_Bind(texture);
    state.Enable(GL_BLEND).BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // The quad is a level square of side 2 * s, centred on the current matrix's origin at height
    // z.
    const float z = r_cloudz.value;
    const float s = r_cloudscale.value;
    Batch_Begin(BatchPrimitive::Quads, BATCH_TEXCOORD | BATCH_COLOUR);
    Batch_Colour(1, 1, 1, 1);
    Batch_TexCoord(0, 1);
    Batch_Vertex(-s, -s, z);
    Batch_TexCoord(0, 0);
    Batch_Vertex(s, -s, z);
    Batch_TexCoord(1, 0);
    Batch_Vertex(s, s, z);
    Batch_TexCoord(1, 1);
    Batch_Vertex(-s, s, z);
    Batch_End();
}
