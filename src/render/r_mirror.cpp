#include "render/r_mirror.h"

#include "assets/warp_split.h"
#include "client/client.h"
#include "render/batch.h"
#include "render/gl_state.h"
#include "render/r_frame.h"
#include "render/r_setup.h"
#include "render/r_surface.h"
#include "render/r_textures.h"
#include "render/render.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>

mplane_t r_mirror_plane;

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;
// The main view draws into the front half of the depth range, the reflection into the back.
constexpr float kDepthSplit = 0.5f;
// The mirror surface over its reflection is this share of r_mirroralpha opaque.
constexpr float kMirrorSurfaceAlpha = 2.0f / 3.0f;

// The flip that turns the projection into its mirror image across the plane: sideways for an
// upright mirror, top to bottom for a floor or ceiling. Applies to the projection matrix.
void ScaleProjection() {
    if (r_mirror_plane.normal.z == 0)
        glScalef(-1, 1, 1);
    else
        glScalef(1, -1, 1);
}

void SetDepthRange(float low, float high) {
    r_frame.depth_min = low;
    r_frame.depth_max = high;
    glDepthRange(low, high);
    glDepthFunc(GL_LEQUAL);
}

void DrawMirrorSurface(const msurface_t* surface) {
    const glpoly_t* poly = surface->polys;
    if (!poly || !surface->texinfo || !surface->texinfo->texture) return;
    GL_Bind(surface->texinfo->texture->gl_texturenum);
    // Modulated, so that the colour's alpha shows the reflection through the surface.
    GlState state;
    state.Enable(GL_TEXTURE_2D).Enable(GL_BLEND).BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    state.TexEnv(GL_MODULATE);
    Batch_Begin(BatchPrimitive::Polygon, BATCH_TEXCOORD | BATCH_COLOUR);
    Batch_Colour(1, 1, 1, r_mirroralpha.value * kMirrorSurfaceAlpha);
    for (int i = 0; i < poly->numverts; ++i) {
        const float* v = poly->verts[i];
        Batch_TexCoord(v[3], v[4]);
        Batch_Vertex(v[0], v[1], v[2]);
    }
    Batch_End();
    Batch_Flush();
    glColor4f(1, 1, 1, 1);
}

// The view origin and forward vector reflected in the plane (axial planes use their component).
void ReflectView(const mplane_t& plane, const Vec3& origin, const Vec3& forward, Vec3& reflected_origin,
                 Vec3& reflected_forward) {
    const float d =
        plane.type < PLANE_ANYX ? origin[plane.type] - plane.dist : Dot(origin, plane.normal) - plane.dist;
    reflected_origin = origin - plane.normal * (2 * d);
    const float l = Dot(forward, plane.normal);
    reflected_forward = forward - plane.normal * (2 * l);
}

}  // namespace

void R_ClearFrame() {
    glClear(gl_clear.value ? (GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT) : GL_DEPTH_BUFFER_BIT);
    if (gl_clear.value == 2) glClearColor(gl_fogred.value, gl_foggreen.value, gl_fogblue.value, 0.5f);
    r_frame.depth_min = 0;
    r_frame.depth_max = kDepthSplit;
    glDepthFunc(GL_LEQUAL);
}

void R_MirrorFlip() {
    glMatrixMode(GL_PROJECTION);
    ScaleProjection();
    glCullFace(GL_BACK);
}

void R_RenderMirror() {
    r_frame.in_mirror_pass = 1;
    // The player sees himself in the mirror; entity 0 is the world, never a player.
    if (cl.viewentity > 0 && cl.viewentity < MAX_EDICTS) R_AddVisibleEntity(&cl_entities[cl.viewentity]);

    float saved_matrix[16];
    std::memcpy(saved_matrix, r_frame.world_matrix, sizeof saved_matrix);
    const Vec3 saved_origin = r_refdef.vieworg;
    const Vec3 saved_forward = r_frame.forward;
    const float saved_roll = r_refdef.viewangles.z;

    for (msurface_t* surface = r_mirror_chain; surface; surface = surface->texturechain) {
        if (!surface->plane) continue;
        r_mirror_plane = *surface->plane;
        Vec3 origin, forward;
        ReflectView(r_mirror_plane, saved_origin, saved_forward, origin, forward);
        r_refdef.vieworg = origin;
        r_refdef.viewangles.x =
            static_cast<float>(-std::asin(std::clamp(forward.z, -1.0f, 1.0f)) * kDegreesPerRadian);
        r_refdef.viewangles.y = static_cast<float>(std::atan2(forward.y, forward.x) * kDegreesPerRadian);
        r_refdef.viewangles.z = -saved_roll;

        SetDepthRange(kDepthSplit, 1);
        R_DrawScenePass();

        Batch_Flush();
        SetDepthRange(0, kDepthSplit);
        glMatrixMode(GL_PROJECTION);
        ScaleProjection();  // undoes the flip of the mirrored projection
        glCullFace(GL_FRONT);
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixf(saved_matrix);
        // What draws after the mirrors draws in the main view's world.
        std::memcpy(r_frame.world_matrix, saved_matrix, sizeof saved_matrix);
        DrawMirrorSurface(surface);
    }

    r_mirror_chain = nullptr;
    r_frame.mirror = 0;
    r_frame.in_mirror_pass = 0;
}
