/*
 * Draws two kinds of animated model through the shared vertex batch. The K2 path turns the
 * requested frame into two poses and a blend kept on the entity, replays the mesh's command list
 * for the lit model and, when a shadow is wanted, replays it again flattened onto the ground that
 * a trace finds. It applies no entity transform, so the matrix must already place the entity. The
 * K3 path sets its own transform and draws indexed triangles surface by surface, without blending
 * frames. Both put the current colour back to white after drawing.
 */
#include "render/r_k2k3.h"

#include "assets/alias_k2k3.h"
#include "assets/collision.h"
#include "assets/model.h"
#include "client/client.h"
#include "core/console.h"
#include "render/batch.h"
#include "render/gl_state.h"
#include "render/r_alias.h"
#include "render/r_flares.h"
#include "render/r_setup.h"
#include "render/r_textures.h"
#include "render/render.h"

#include <GL/gl.h>

#include <cstdlib>
#include <cstring>

namespace {

constexpr float kPosesPerSecond = 10;
constexpr float kShadowDepth = 4096;
constexpr float kShadowFadePerUnit = 0.05f;
constexpr float kShadowTilt = 0.02f;  // how far pitch and roll tilt the flattened shadow

// Texture coordinates lie as raw float bits among the integer command words; copying the bytes
// reads them without breaking the aliasing rules.
float CommandFloat(const std::int32_t* word) {
    float f;
    std::memcpy(&f, word, sizeof f);
    return f;
}

// Each frame has its own scale and translate, so two poses can be mixed only after unpacking: a
// packed 100 with scale 0.5 and translate -20 becomes 30.
Vec3 PosePoint(const k2frame_t* frame, const trivertx_t& v) {
    return Vec3(v.v[0] * frame->scale.x + frame->translate.x, v.v[1] * frame->scale.y + frame->translate.y,
                v.v[2] * frame->scale.z + frame->translate.z);
}

// Walks the command list, handing each vertex (command words, previous and current packed
// vertex) to `vertex` inside its strip or fan.
template <typename VertexFn>
void WalkCommands(const k2mesh_t* mesh, unsigned attributes, VertexFn vertex) {
    // A run opens with a count whose sign picks the primitive, a polygon when negative and a strip
    // when positive; a count of 0 ends the list. Each vertex then takes three words: s, t and the
    // vertex index. So -4 is followed by 12 words that make one polygon of four vertices.
    const std::int32_t* order = K2_At<std::int32_t>(mesh, mesh->ofs_glcmds);
    while (int count = *order++) {
        Batch_Begin(count < 0 ? BatchPrimitive::Polygon : BatchPrimitive::Strip, attributes);
        for (count = std::abs(count); count > 0; --count, order += 3) vertex(order);
        Batch_End();
    }
}

}  // namespace

// On every path pose2 equals `frame` afterwards, which lets the caller check pose1 alone. A frame
// change in mid-blend starts from the previous target pose, not from the mix last drawn.
float R_K2PoseBlend(clentity_t* entity, int frame, double client_time) {
    // Pose numbers of another model mean nothing in this mesh, so a model change puts both poses
    // on the new frame.
    if (entity->pose_model != entity->model) {
        entity->pose_model = entity->model;
        entity->pose1 = entity->pose2 = frame;
        entity->frame_start_time = static_cast<float>(client_time);
        return 0;
    }
    if (frame == entity->pose2) {
        // A frame held since 2.00 s gives 0.5 at 2.05 s and stays at 1 from 2.10 s on.
        const float blend = static_cast<float>(client_time - entity->frame_start_time) * kPosesPerSecond;
        return blend > 1 ? 1 : blend;
    }
    entity->pose1 = entity->pose2;
    entity->pose2 = frame;
    entity->frame_start_time = static_cast<float>(client_time);
    return 0;
}

void R_SetupK2AliasFrame(int frame, const k2mesh_t* mesh, clentity_t* entity) {
    if (frame < 0 || frame >= mesh->num_frames) {
        Con_DevWrite("R_SetupK2AliasFrame: no such frame %d\n", frame);
        frame = 0;
    }
    const float blend = R_K2PoseBlend(entity, frame, cl.time);
    if (entity->pose1 < 0 || entity->pose1 >= mesh->num_frames) entity->pose1 = frame;
    const k2frame_t* f1 = K2_Frame(mesh, entity->pose1);
    const k2frame_t* f2 = K2_Frame(mesh, entity->pose2);
    const trivertx_t* v1 = K2_FrameVerts(f1);
    const trivertx_t* v2 = K2_FrameVerts(f2);
    const bool fullbright = entity->model && entity->model->fullbright;
    const Vec3 light = r_frame.shadelight * r_ambient2.value;
    const float alpha = entity->alpha;

    {
        GlState state;
        state.TexEnv(GL_MODULATE);
        WalkCommands(mesh, BATCH_TEXCOORD | BATCH_COLOUR, [&](const std::int32_t* cmd) {
            const int index = cmd[2];
            if (fullbright) {
                Batch_Colour(1, 1, 1, alpha);
            } else {
                const float l =
                    R_AliasVertexShade(v1[index].lightnormalindex, v2[index].lightnormalindex, blend);
                Batch_Colour(l * light.x, l * light.y, l * light.z, alpha);
            }
            Batch_TexCoord(CommandFloat(cmd), CommandFloat(cmd + 1));
            const Vec3 p = PosePoint(f1, v1[index]) * (1 - blend) + PosePoint(f2, v2[index]) * blend;
            Batch_Vertex(p.x, p.y, p.z);
        });
        // The batched vertices must go out while modulation is still in force.
        Batch_Flush();
        glColor4f(1, 1, 1, 1);
    }

    const modelslot_t* world = cl.worldmodel;
    if (r_shadows.value == 0 || (entity->model && entity->model->no_shadow)) return;
    // Without a world there is no ground to cast on.
    if (!world || !world->hulls[0].clipnodes) return;
    const Vec3 end = entity->origin - Vec3(0, 0, kShadowDepth);
    tracehit trace = Trace_Fresh(end);
    trace.fraction = 1;
    SV_RecursiveHullCheck(&world->hulls[0], world->hulls[0].firstclipnode, 0, 1, entity->origin, end, trace);
    // The ground below the entity, where its light was sampled from.
    const Vec3 spot = trace.endpos;
    const float maxs_z = entity->model ? entity->model->maxs.z : 0;
    // The shadow loses 0.05 alpha for each unit between the model's top and the ground: with alpha
    // 1 and the top 8 units up it is 0.6, and at 20 units nothing is left.
    const float shadow_alpha = alpha - (maxs_z + entity->origin.z - trace.endpos.z) * kShadowFadePerUnit;
    // Height of the flattened shadow relative to the entity's origin, 1 unit above the traced
    // ground so that it does not coincide with the floor: an origin 24 units up gives -23.
    const float base_z = 1 - (entity->origin.z - spot.z);
    const float pitch = entity->angles.x * kShadowTilt;
    const float roll = entity->angles.z * kShadowTilt;

    GlState state;
    glPushMatrix();
    state.Disable(GL_TEXTURE_2D).DepthWrite(false);
    WalkCommands(mesh, BATCH_COLOUR, [&](const std::int32_t* cmd) {
        const int index = cmd[2];
        const Vec3 p = PosePoint(f1, v1[index]) * (1 - blend) + PosePoint(f2, v2[index]) * blend;
        Batch_Colour(0, 0, 0, shadow_alpha);
        Batch_Vertex(p.x, p.y, base_z - p.x * pitch - p.y * roll);
    });
    Batch_Flush();
    glColor4f(1, 1, 1, 1);
    glPopMatrix();
}

void R_DrawK3Mesh(clentity_t* entity) {
    modelslot_t* model = entity->model;
    if (!model) return;
    const k3mesh_t* mesh = static_cast<const k3mesh_t*>(Mod_Extradata(model));
    // Effects and corona come before the FadedOut return, so an entity in that state still gets
    // them although its mesh is not drawn.
    if (model->effect != ModelEffect::None && alias_hooks.model_effects) alias_hooks.model_effects(entity);
    if (model->corona) Flare_AddWhite(entity->origin, static_cast<float>(model->corona), 0, 50);
    if (entity->engine_class == EngineClass::FadedOut) return;

    // Whatever is already batched belongs to the old matrix and must be drawn before it changes.
    Batch_Flush();
    glColor4f(1, 1, 1, entity->alpha);
    glPushMatrix();
    R_ApplyEntityTransform(entity, false);
    const k3surface_t* surfaces = K3_At<k3surface_t>(mesh, mesh->ofs_surfaces);
    for (int i = 0; i < mesh->numsurfaces; ++i) {
        const k3surface_t& surface = surfaces[i];
        if (surface.numframes < 1 || surface.numskins < 1) continue;
        int frame = entity->frame;
        if (frame >= surface.numframes) frame = surface.numframes - 1;
        if (frame < 0) frame = 0;
        // The C++ remainder keeps the sign of the skin number: -1 with 4 skins gives -1, and the
        // added 4 makes it 3.
        int skin = entity->skinnum % surface.numskins;
        if (skin < 0) skin += surface.numskins;
        GL_Bind(K3_At<std::int32_t>(mesh, surface.ofs_skins)[skin]);
        const std::int32_t* triangles = K3_At<std::int32_t>(mesh, surface.ofs_triangles);
        const float* st = K3_At<float>(mesh, surface.ofs_texcoords);
        // The frames lie one after another with three floats per vertex, so frame 2 of a
        // 100-vertex surface starts 600 floats in.
        const float* xyz = K3_At<float>(mesh, surface.ofs_vertices) +
                           static_cast<std::ptrdiff_t>(frame) * surface.numverts * 3;
        Batch_Begin(BatchPrimitive::Triangles, BATCH_TEXCOORD | BATCH_COLOUR);
        for (int t = 0; t < surface.numtris * 3; ++t) {
            const int v = triangles[t];
            Batch_Colour(1, 1, 1, entity->alpha);
            Batch_TexCoord(st[v * 2], st[v * 2 + 1]);
            Batch_Vertex(xyz[v * 3], xyz[v * 3 + 1], xyz[v * 3 + 2]);
            // A long surface goes out in pieces; each piece holds whole triangles.
            if (t % 3 == 2 && t + 1 < surface.numtris * 3 && (t + 1) % 960 == 0) {
                // 960 vertices are 320 triangles. A surface of exactly 960 vertices stays in one
                // piece, because the test against the total keeps an empty batch from being opened
                // after it.
                Batch_End();
                Batch_Begin(BatchPrimitive::Triangles, BATCH_TEXCOORD | BATCH_COLOUR);
            }
        }
        Batch_End();
    }
    // Flushed before the pop, or the batched triangles would be drawn with the caller's matrix.
    Batch_Flush();
    glPopMatrix();
    glColor4f(1, 1, 1, 1);
}
