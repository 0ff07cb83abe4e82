/*
 * Draws the brush surfaces of the world and of entities, and keeps their lightmaps. At map load
 * GL_CreateAllLightmaps gives lit surfaces a place in shared blocks and builds their polygons. In
 * a frame R_MarkVisibleLeafs stamps the tree, then R_DrawWorldModel walks it, drawing ordinary
 * surfaces and chaining sky, liquid and mirrors. Changed light is first rebuilt in memory by
 * R_RenderDynamicLightmaps and reaches GL when R_BindLightmap next binds the block. The draw
 * record skips repeated binds, so code that binds textures on its own must be followed by
 * ForgetBinds.
 */
#include "render/r_surface.h"

#include "assets/model.h"
#include "assets/scripts_texture.h"
#include "assets/texture_manager.h"
#include "assets/warp_split.h"
#include "client/client.h"
#include "core/error.h"
#include "core/memory.h"
#include "os/error.h"
#include "platform/vid.h"
#include "render/batch.h"
#include "render/gl_state.h"
#include "render/r_flares.h"
#include "render/r_frame.h"
#include "render/r_light.h"
#include "render/r_setup.h"
#include "render/r_textures.h"
#include "render/render.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>

lightmap_state_t r_lightmaps;
// The three chains link surfaces through the same texturechain field, so a surface can be in just
// one of them at a time.
msurface_t* r_sky_chain;
msurface_t* r_liquid_chain;
msurface_t* r_mirror_chain;
int r_wireframe_pass;
surface_hooks_t surface_hooks;

namespace {

constexpr int kAtlasUnits = kLightmapBlockSize * kLightTexelSize;  // world units across a block
constexpr int kHalfTexel = kLightTexelSize / 2;
constexpr float kColinearEpsilon = 0.001f;
constexpr float kWaveScale = 0.1f;  // texture and world units to wave phase
constexpr float kTurbRate = 0.05f;
constexpr int kLightShift = 7;           // accumulated light to a byte
// 32767 >> 7 is 255, the last value that fits a byte; 32768 would give 256.
constexpr int kLightSaturation = 32768;  // from here on a component is white
// The largest lightmap that a block can hold; AllocBlock refuses anything bigger.
constexpr int kMaxBlockLights = kLightmapBlockSize * kLightmapBlockSize;

// Light accumulated for one surface, red, green and blue per texel.
std::int64_t blocklights[kMaxBlockLights * 3];

// What the surface drawing has bound, so that runs of surfaces that share a texture and a
// lightmap go to the batch without a flush between them.
struct surface_draw_state_t {
    int bound[2] = {-1, -1};       // texture on each unit
    std::optional<GlState> unit1;  // unit 1 on, modulating the lightmap, while it holds a value
};
surface_draw_state_t draw;

int LightmapWidth(const msurface_t* surface) {
    // Samples lie 16 units apart with one on both edges: an extent of 64 gives 64 / 16 + 1 = 5.
    return (surface->extents[0] >> 4) + 1;
}
int LightmapHeight(const msurface_t* surface) {
    return (surface->extents[1] >> 4) + 1;
}

float PlaneDistance(const mplane_t& plane, const Vec3& point) {
    // For a plane square to an axis the type is the index of that axis, so one coordinate replaces
    // the dot product.
    if (plane.type < PLANE_ANYX) return point[plane.type] - plane.dist;
    return Dot(point, plane.normal) - plane.dist;
}

// Leaves out the fourth number, the offset, which callers add themselves as vecs[axis][3].
Vec3 Axis(const mtexinfo_t* info, int axis) {
    return {info->vecs[axis][0], info->vecs[axis][1], info->vecs[axis][2]};
}

bool Multitexture() {
    return vid.mtexon;
}

// No texture has the number -1, so the next bind on either unit goes through to GL.
void ForgetBinds() {
    draw.bound[0] = draw.bound[1] = -1;
}

void BindUnit0(int texnum) {
    if (draw.bound[0] == texnum) return;
    GL_Bind(texnum);
    draw.bound[0] = texnum;
}

// Binds a block's lightmap on unit 0 or 1, flushing first when that changes what is drawn.
void BindLightmapOn(int unit, int block) {
    const int texnum = r_lightmaps.first_texture + block;
    // A block that is already bound must still go through R_BindLightmap when its light has
    // changed, because the upload happens there.
    if (draw.bound[unit] == texnum && !r_lightmaps.modified[block]) return;
    // Queued polygons were lit by the old texels or another block and must be sent before either
    // changes.
    Batch_Flush();
    if (unit == 1) GL_SelectUnit(1);
    R_BindLightmap(block);
    // Unit 0 is left selected because plain GL_Bind calls elsewhere in the drawing count on it.
    if (unit == 1) GL_SelectUnit(0);
    draw.bound[unit] = texnum;
}

void EnterMultitexture() {
    if (draw.unit1) return;
    draw.unit1.emplace();
    draw.unit1->TexEnvOnUnit1(GL_MODULATE).EnableOnUnit1(GL_TEXTURE_2D);
}

void LeaveMultitexture() {
    draw.unit1.reset();
}

// Ends the surface drawing's own state before other code draws.
void EndSurfaceState() {
    LeaveMultitexture();
    Batch_Flush();
    ForgetBinds();
}

enum class PolyCoords { Texture, Lightmap, Both };

// A vertex holds its position in 0 to 2, texture coordinates in 3 and 4, and lightmap coordinates
// in 5 and 6. In Lightmap mode the last pair goes out as the ordinary coordinates, because that
// pass has its lightmap on unit 0.
void EmitPoly(const glpoly_t* poly, PolyCoords coords, const float* colour) {
    unsigned attributes = coords == PolyCoords::Both ? (BATCH_TEXCOORD | BATCH_LIGHTCOORD) : BATCH_TEXCOORD;
    if (colour) attributes |= BATCH_COLOUR;
    Batch_Begin(BatchPrimitive::Polygon, attributes);
    if (colour) Batch_Colour(colour[0], colour[1], colour[2], colour[3]);
    for (int i = 0; i < poly->numverts; ++i) {
        const float* v = poly->verts[i];
        if (coords == PolyCoords::Lightmap)
            Batch_TexCoord(v[5], v[6]);
        else
            Batch_TexCoord(v[3], v[4]);
        if (coords == PolyCoords::Both) Batch_LightCoord(v[5], v[6]);
        Batch_Vertex(v[0], v[1], v[2]);
    }
    Batch_End();
}

void DrawOutline(const glpoly_t* poly) {
    EndSurfaceState();
    GlState state;
    state.Disable(GL_TEXTURE_2D);
    Batch_Begin(BatchPrimitive::LineLoop, 0);
    for (int i = 0; i < poly->numverts; ++i)
        Batch_Vertex(poly->verts[i][0], poly->verts[i][1], poly->verts[i][2]);
    Batch_End();
}

void OutlineSurface(const msurface_t* surface) {
    for (const glpoly_t* poly = surface->polys; poly; poly = poly->next) DrawOutline(poly);
}

// Adds the marked lights to blocklights, which must already hold this surface's static light. Each
// light is projected onto the plane and fades with distance from that point.
void R_AddDynamicLights(msurface_t* surface) {
    const int smax = LightmapWidth(surface);
    const int tmax = LightmapHeight(surface);
    const mtexinfo_t* info = surface->texinfo;
    for (int lnum = 0; lnum < MAX_DLIGHTS; ++lnum) {
        // Lights whose numbers differ by a multiple of kDynamicLightBits share a bit, so a set bit
        // may belong to another light; the distance tests below sort that out.
        if (!(surface->dlightbits & (1 << (lnum % kDynamicLightBits)))) continue;
        const dynlight_t& light = cl_dlights[lnum];
        const float dist = PlaneDistance(*surface->plane, light.origin);
        // What is left of the radius at the plane: radius 300 at distance 100 gives 200, and with
        // a minlight of 32 the light then reaches 168 units along the surface.
        const float rad = light.radius - std::fabs(dist);
        if (rad < light.minlight) continue;
        const float reach = rad - light.minlight;
        const Vec3 impact = light.origin - surface->plane->normal * dist;
        const float local_s = Dot(impact, Axis(info, 0)) + info->vecs[0][3] - surface->texturemins[0];
        const float local_t = Dot(impact, Axis(info, 1)) + info->vecs[1][3] - surface->texturemins[1];
        const Vec3 gain = light.colour * 256;
        std::int64_t* out = blocklights;
        for (int t = 0; t < tmax; ++t) {
            int td = static_cast<int>(local_t - t * kLightTexelSize);
            if (td < 0) td = -td;
            for (int s = 0; s < smax; ++s, out += 3) {
                int sd = static_cast<int>(local_s - s * kLightTexelSize);
                if (sd < 0) sd = -sd;
                // A cheap distance without a square root, the longer side plus half the shorter:
                // 30 and 40 give 55 where the true length is 50.
                const int d = sd > td ? sd + (td >> 1) : td + (sd >> 1);
                if (d >= reach) continue;
                // With rad 200, d 100 and a colour of 0.25 the gain is 64, which adds 100 * 4 * 64
                // = 25600, or 200 in the final byte.
                for (int ch = 0; ch < 3; ++ch)
                    out[ch] =
                        static_cast<std::int64_t>(static_cast<double>(out[ch]) + (rad - d) * 4 * gain[ch]);
            }
        }
    }
}

void DrawSurface(msurface_t* surface, float alpha);

// The world walk: front to back from the view, stamping leaf surfaces and drawing node surfaces.
void RecurseWorldNode(modelslot_t* world, mnode_t* node) {
    while (node && node->contents != CONTENTS_SOLID) {
        if (node->visframe != r_lightmaps.visframe) return;
        const Vec3 mins{node->minmaxs[0], node->minmaxs[1], node->minmaxs[2]};
        const Vec3 maxs{node->minmaxs[3], node->minmaxs[4], node->minmaxs[5]};
        if (R_CullBox(mins, maxs)) return;
        if (Mod_IsLeaf(node)) {
            mleaf_t* leaf = reinterpret_cast<mleaf_t*>(node);
            // A node draws a surface only if a leaf stamped it with this frame's number. Leaves on
            // the viewer's side are reached before the node's own surfaces, so the stamps are
            // there in time.
            for (int i = 0; i < leaf->nummarksurfaces; ++i)
                leaf->firstmarksurface[i]->visframe = r_frame.framecount;
            if (leaf->efrags) R_StoreEfrags(leaf->efrags);
            return;
        }
        const float dot = PlaneDistance(*node->plane, r_frame.modelorg);
        const int side = dot >= 0 ? 0 : 1;
        RecurseWorldNode(world, node->children[side]);

        // A node whose surface range runs past the model's table has its surfaces skipped, but its
        // far side is still walked.
        if (node->firstsurface + node->numsurfaces <= world->numsurfaces) {
            msurface_t* surface = world->surfaces + node->firstsurface;
            for (int i = 0; i < node->numsurfaces; ++i, ++surface) {
                if (surface->visframe != r_frame.framecount) continue;
                const bool faces_away = (surface->flags & SURF_PLANEBACK) != 0;
                // A surface is kept when the viewer is on the side it faces: behind the plane (dot
                // below 0) that means SURF_PLANEBACK is set. Underwater surfaces are kept from
                // both sides.
                if ((dot < 0) != faces_away && !(surface->flags & SURF_UNDERWATER)) continue;
                // Outlining comes first in this choice, so the second, wireframe walk does not put
                // sky, liquid or mirrors on their chains again.
                if (r_wireframe_pass || gl_wireonly.value) {
                    OutlineSurface(surface);
                } else if (surface->flags & SURF_DRAWSKY) {
                    surface->texturechain = r_sky_chain;
                    r_sky_chain = surface;
                } else if (surface->flags & SURF_DRAWTURB) {
                    // Surfaces are pushed at the head during a front to back walk, so the chain
                    // ends up with the farthest first, which suits blending.
                    surface->texturechain = r_liquid_chain;
                    r_liquid_chain = surface;
                } else if ((surface->flags & SURF_MIRROR) && r_mirroralpha.value < 1 &&
                           !r_frame.in_mirror_pass) {
                    surface->texturechain = r_mirror_chain;
                    r_mirror_chain = surface;
                    // While this is set R_MarkVisibleLeafs keeps the present marks.
                    r_frame.mirror = 1;
                } else {
                    DrawSurface(surface, 1);
                }
                if (gl_showpolys.value) OutlineSurface(surface);
                // Skipped in the wireframe walk, which would otherwise count the same surfaces
                // twice.
                if (!r_wireframe_pass) R_RenderDynamicLightmaps(surface);
            }
        }
        node = node->children[!side];
    }
}

void DrawFullbright(const texture_t* texture, const glpoly_t* poly, GLenum source, GLenum destination) {
    if (texture->fullbright <= 0 || !gl_fbr.value) return;
    // The overlay has just one set of coordinates, so the lightmap unit must be off or it would
    // modulate the glow.
    LeaveMultitexture();
    GlState state;
    state.TexEnv(GL_MODULATE).Enable(GL_BLEND).BlendFunc(source, destination);
    BindUnit0(texture->fullbright);
    EmitPoly(poly, PolyCoords::Texture, nullptr);
}

// Takes one of three ways: blended for a translucent surface, two passes when there is a single
// texture unit, or one pass with the lightmap on unit 1. The opaque ways rely on the caller having
// set GL_REPLACE on unit 0. The translucent way returns early, so it gets no script stages, extra
// layers or fullbright overlay.
void DrawSurface(msurface_t* surface, float alpha) {
    glpoly_t* poly = surface->polys;
    if (!poly) return;
    texture_t* texture = R_TextureAnimation(surface->texinfo->texture);
    const int block = surface->lightmaptexturenum;
    const bool translucent = alpha != 1 || texture->transparent;
    const float colour[4] = {1, 1, 1, alpha};

    if (translucent) {
        EndSurfaceState();
        GlState state;
        state.Enable(GL_BLEND).BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA).TexEnv(GL_MODULATE);
        if (Multitexture()) {
            if (r_lightmaps.version30) state.Enable(GL_ALPHA_TEST);
            BindUnit0(texture->gl_texturenum);
            EnterMultitexture();
            BindLightmapOn(1, block);
            EmitPoly(poly, PolyCoords::Both, colour);
            LeaveMultitexture();
        } else {
            BindUnit0(texture->gl_texturenum);
            EmitPoly(poly, PolyCoords::Texture, colour);
            // The second pass multiplies what is on the screen by the lightmap: a value of 200
            // under a light of 128 becomes about 100.
            state.BlendFunc(GL_ZERO, GL_SRC_COLOR);
            BindLightmapOn(0, block);
            EmitPoly(poly, PolyCoords::Lightmap, nullptr);
        }
        return;
    }

    if (!Multitexture()) {
        BindUnit0(texture->gl_texturenum);
        EmitPoly(poly, PolyCoords::Texture, nullptr);
        {
            // The inner scope ends the multiplying blend before the fullbright pass sets up its
            // own.
            GlState state;
            state.Enable(GL_BLEND).BlendFunc(GL_ZERO, GL_SRC_COLOR);
            BindLightmapOn(0, block);
            EmitPoly(poly, PolyCoords::Lightmap, nullptr);
        }
        // With these factors a black overlay texel leaves the picture as it is, so the colour
        // itself does the masking; the multitexture way below masks by alpha.
        DrawFullbright(texture, poly, GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR);
        return;
    }

    // Script numbers start at 1, and 0 means that the texture has none.
    const bool scripted = texture->rscript > 0 && texture->rscript < kMaxRscripts;
    if (scripted) {
        R_DrawScriptStages(surface, poly, texture->rscript, block);
    } else {
        if (gl_dither.value) {
            // Dithering is set directly in GL, so polygons queued before this point go out first.
            Batch_Flush();
            glEnable(GL_DITHER);
        }
        BindUnit0(texture->gl_texturenum);
        EnterMultitexture();
        BindLightmapOn(1, block);
        EmitPoly(poly, PolyCoords::Both, nullptr);
    }
    if (surface_hooks.draw_layers) {
        // The hook binds textures of its own, so the batch is emptied before it and the bind
        // record dropped after it.
        EndSurfaceState();
        surface_hooks.draw_layers(surface, poly);
        ForgetBinds();
    }
    if (!scripted) DrawFullbright(texture, poly, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

// One stage's polygon: vertices and texture coordinates moved by the stage's scroll and waves.
void EmitStagePoly(const glpoly_t* poly, const rscript_t& stage, float time) {
    Batch_Begin(BatchPrimitive::Polygon, BATCH_TEXCOORD | BATCH_LIGHTCOORD);
    for (int i = 0; i < poly->numverts; ++i) {
        const float* v = poly->verts[i];
        float x = v[0], y = v[1];
        const float z = v[2];
        float s = v[3], t = v[4];
        if (stage.usescroll) {
            s += stage.scroll_s * time;
            t += stage.scroll_t * time;
        }
        // The amplitude is 1 / turb_b, hence the test for 0: a turb_b of 8 moves a coordinate by
        // at most 0.125. Both phases are taken before either coordinate changes.
        if (stage.useturb && stage.turb_b != 0) {
            const float a = s * kWaveScale + time, b = t * kWaveScale + time;
            const float turned_s = s + std::sin(stage.turb_a * kTurbRate * a) * std::sin(b) / stage.turb_b;
            t = t + std::sin(stage.turb_a * kTurbRate * b) * std::sin(a) / stage.turb_b;
            s = turned_s;
        }
        if (stage.useturbvert) {
            const float c = stage.turbvert_value;
            // Both shifts are computed from the unmoved position. They depend on position and time
            // alone, so polygons that share a vertex move it alike and no gap opens between them.
            const float wx = x, wy = y;
            x = wx + c * std::sin(wy * kWaveScale + time) * std::sin(z * kWaveScale + time);
            y = wy + c * std::sin(z * kWaveScale + time) * std::sin(wx * kWaveScale + time);
        }
        Batch_TexCoord(s, t);
        Batch_LightCoord(v[5], v[6]);
        Batch_Vertex(x, y, z);
    }
    Batch_End();
}

}  // namespace

// Draws the stages one over the other by following next_stage until an index outside the table,
// such as 0, ends the chain. Every stage is lit by the surface's own lightmap block.
void R_DrawScriptStages(msurface_t* surface, glpoly_t* poly, int first_stage, int block) {
    const float time = rscript_hooks.real_clock ? static_cast<float>(rscript_hooks.real_clock()) : 0;
    const int surface_texture = R_TextureAnimation(surface->texinfo->texture)->gl_texturenum;
    int index = first_stage;
    // The loader cuts chains that lead back into themselves; the count guards a table edited since.
    for (int steps = 0; index > 0 && index < kMaxRscripts && steps < kMaxRscripts; ++steps) {
        const rscript_t& stage = rscripts[index];
        int texnum = surface_texture;
        // An animated stage takes its current frame, a stage with a picture takes that, and any
        // other stage shows the surface's own animated texture.
        if (stage.useanim)
            texnum = R_RscriptFrameTexture(index);
        else if (stage.texture)
            texnum = stage.texture;
        BindUnit0(texnum);
        {
            GlState state;
            if (gl_envmap.value) state.DepthWrite(false);
            EnterMultitexture();
            BindLightmapOn(1, block);
            EmitStagePoly(poly, stage, time);
            // Unit 1 was switched on inside the state above, so it is left first and the two
            // unwind in reverse order.
            LeaveMultitexture();
        }
        if (surface_hooks.draw_stage_layers) {
            EndSurfaceState();
            surface_hooks.draw_stage_layers(surface, poly, index);
            ForgetBinds();
        }
        index = stage.next_stage;
    }
}

void R_ClearLightmapAllocation() {
    std::memset(r_lightmaps.allocated, 0, sizeof r_lightmaps.allocated);
}

// Each column stores how far down it is filled. The search tries the start columns from the left
// and keeps the one whose highest fill is lowest. After a 5 x 3 map at (0, 0), a 4 x 4 map goes to
// (5, 0), where the columns are still empty.
int AllocBlock(int width, int height, int* s, int* t) {
    for (int block = 0; block < kMaxLightmapBlocks; ++block) {
        int* columns = r_lightmaps.allocated[block];
        int best = kLightmapBlockSize;
        for (int x = 0; x < kLightmapBlockSize - width; ++x) {
            int best2 = 0;
            int j = 0;
            for (; j < width; ++j) {
                // A column as high as the best place so far cannot improve on it, so this start is
                // given up.
                if (columns[x + j] >= best) break;
                if (columns[x + j] > best2) best2 = columns[x + j];
            }
            if (j == width) {
                *s = x;
                *t = best2;
                best = best2;
            }
        }
        // If no start fitted, best is still the block size and the test fails for any height, so
        // the next block is tried. The values in s and t count only when a block is returned.
        if (best + height > kLightmapBlockSize) continue;
        for (int i = 0; i < width; ++i) columns[*s + i] = best + height;
        return block;
    }
    Host_Error("AllocBlock: full, %i unable to find room for %i by %i lightmap", kMaxLightmapBlocks, width,
               height);
}

// Adds up the light styles and dynamic lights of one surface and writes them as RGBA to dest,
// whose rows lie stride texels apart. It changes memory only; the caller marks or uploads the
// block.
void R_BuildLightMap(msurface_t* surface, std::uint8_t* dest, int stride) {
    // Remembered so that R_RenderDynamicLightmaps rebuilds once more after the light has gone and
    // so removes its trace.
    surface->cached_dlight = surface->dlightframe == r_frame.framecount;
    const int smax = LightmapWidth(surface);
    const int tmax = LightmapHeight(surface);
    const int size = smax * tmax;
    if (size > kMaxBlockLights || smax > kLightmapBlockSize) return;  // never given a block

    const modelslot_t* world = cl.worldmodel;
    const bool lit = (world && world->lightdata) || mod_tenebrae.value;
    if (!lit) {
        // Every value saturates, so such a map draws at full brightness.
        for (int i = 0; i < size * 3; ++i) blocklights[i] = kLightSaturation;
    } else {
        std::memset(blocklights, 0, sizeof blocklights[0] * size * 3);
        // In a lit world a surface without samples starts from black and gets dynamic light alone.
        if (const std::uint8_t* lightmap = surface->samples) {
            for (int maps = 0; maps < kMaxLightStyles && surface->styles[maps] != kNoStyle; ++maps) {
                const int scale = d_lightstylevalue[surface->styles[maps]];
                // The scale is kept so that a later change of the style's value can be noticed. A
                // sample of 100 at scale 256 gives 25600, which is 200 after the shift.
                surface->cached_light[maps] = scale;
                for (int i = 0; i < size * 3; ++i) blocklights[i] += lightmap[i] * scale;
                lightmap += size * 3;
            }
        }
        if (surface->cached_dlight) R_AddDynamicLights(surface);
    }

    const std::int64_t* light = blocklights;
    for (int t = 0; t < tmax; ++t, dest += stride * kLightmapBytes) {
        std::uint8_t* out = dest;
        for (int s = 0; s < smax; ++s, light += 3, out += kLightmapBytes) {
            for (int ch = 0; ch < 3; ++ch) {
                const std::int64_t v = light[ch];
                // Sums outside 0 to 32767 become 255 instead of wrapping round in the byte.
                out[ch] =
                    (v >= 0 && v < kLightSaturation) ? static_cast<std::uint8_t>(v >> kLightShift) : 255;
            }
            out[3] = 255;
        }
    }
}

void R_BuildSurfacePolygon(msurface_t* surface, modelslot_t* model) {
    const int count = surface->numedges;
    // Such a surface gets no polygon, and the drawing code passes over surfaces without one.
    if (count < 3) return;
    // Header and vertices share one allocation, with the vertices directly behind the header.
    glpoly_t* poly = static_cast<glpoly_t*>(Hunk_AllocName(
        static_cast<int>(sizeof(glpoly_t) + sizeof(float) * kPolyVertexSize * count), "lightmaps"));
    poly->verts = reinterpret_cast<float(*)[kPolyVertexSize]>(poly + 1);
    poly->flags = surface->flags;
    const mtexinfo_t* info = surface->texinfo;
    // A missing texture or zero size counts as 1, which keeps the divisions below valid.
    const float width =
        info->texture && info->texture->width > 0 ? static_cast<float>(info->texture->width) : 1;
    const float height =
        info->texture && info->texture->height > 0 ? static_cast<float>(info->texture->height) : 1;
    for (int i = 0; i < count; ++i) {
        const Vec3& v = Mod_SurfaceVertex(*model, *surface, i);
        float* out = poly->verts[i];
        const float s = Dot(v, Axis(info, 0)) + info->vecs[0][3];
        const float t = Dot(v, Axis(info, 1)) + info->vecs[1][3];
        out[0] = v.x;
        out[1] = v.y;
        out[2] = v.z;
        out[3] = s / width;
        out[4] = t / height;
        // The half texel points at sample centres. With 16-unit texels, a vertex 32 units into a
        // map placed at column 10 gives (32 + 160 + 8) / 16 = 12.5, the middle of texel 12, before
        // scaling to the block.
        out[5] =
            (s - surface->texturemins[0] + surface->light_s * kLightTexelSize + kHalfTexel) / kAtlasUnits;
        out[6] =
            (t - surface->texturemins[1] + surface->light_t * kLightTexelSize + kHalfTexel) / kAtlasUnits;
    }
    int kept = count;
    if (!gl_keeptjunctions.value && !(surface->flags & SURF_UNDERWATER)) {
        // Drops vertices that lie on a straight line between their neighbours. For (0, 0), (5, 0),
        // (10, 0) the directions from the first point to the other two are equal, so the middle
        // one goes.
        for (int i = 0; i < kept; ++i) {
            const float* prev = poly->verts[(i + kept - 1) % kept];
            const float* self = poly->verts[i];
            const float* next = poly->verts[(i + 1) % kept];
            Vec3 v1{self[0] - prev[0], self[1] - prev[1], self[2] - prev[2]};
            Vec3 v2{next[0] - prev[0], next[1] - prev[1], next[2] - prev[2]};
            Math_MakeUnit(v1);
            Math_MakeUnit(v2);
            if (std::fabs(v1.x - v2.x) <= kColinearEpsilon && std::fabs(v1.y - v2.y) <= kColinearEpsilon &&
                std::fabs(v1.z - v2.z) <= kColinearEpsilon) {
                for (int j = i + 1; j < kept; ++j)
                    std::memcpy(poly->verts[j - 1], poly->verts[j], sizeof poly->verts[j]);
                --kept;
                // The next vertex has moved into this slot, so the index steps back to test it
                // too.
                --i;
            }
        }
    }
    poly->numverts = kept;
    // An ordinary surface has this one polygon; a second build (the same map again) replaces it.
    poly->next = nullptr;
    surface->polys = poly;
}

// Runs for a new map once its models are in the precache list: it places every lightmap, fills the
// blocks in memory and then uploads them whole.
void GL_CreateAllLightmaps() {
    r_frame.framecount = 1;
    R_ClearLightmapAllocation();
    // The texture numbers are reserved once as a run, so that block n is first_texture + n, and
    // are reused for later maps.
    if (!r_lightmaps.first_texture) {
        r_lightmaps.first_texture = textures.extension_number;
        textures.extension_number += kMaxLightmapBlocks;
    }
    for (int j = 1; j < kModelPrecacheRoom; ++j) {
        modelslot_t* model = cl.model_precache[j];
        if (!model) break;
        // Names starting with '*' are parts of a map whose surfaces belong to the map's own model,
        // so they are not placed twice.
        if (model->name[0] == '*' || model->type != ModelType::Brush || !model->surfaces) continue;
        for (int i = 0; i < model->numsurfaces; ++i) {
            msurface_t* surface = &model->surfaces[i];
            if (surface->flags & (SURF_DRAWSKY | SURF_DRAWTURB)) continue;
            // Has to come first: the offsets it writes decide both where the light goes in the
            // block and the polygon's lightmap coordinates.
            const int block = AllocBlock(LightmapWidth(surface), LightmapHeight(surface), &surface->light_s,
                                         &surface->light_t);
            surface->lightmaptexturenum = block;
            std::uint8_t* base = r_lightmaps.texels[block] +
                                 (surface->light_t * kLightmapBlockSize + surface->light_s) * kLightmapBytes;
            R_BuildLightMap(surface, base, kLightmapBlockSize);
            R_BuildSurfacePolygon(surface, model);
        }
    }
    if (Multitexture()) GL_SelectUnit(1);
    // The first map in an empty block lands at column 0, so a zero there marks the end of the used
    // blocks.
    for (int block = 0; block < kMaxLightmapBlocks && r_lightmaps.allocated[block][0]; ++block) {
        r_lightmaps.modified[block] = false;
        r_lightmaps.changed[block] = lightrect_t{};
        GL_Bind(r_lightmaps.first_texture + block);
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexImage2D(GL_TEXTURE_2D, 0, kLightmapBytes, kLightmapBlockSize, kLightmapBlockSize, 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, r_lightmaps.texels[block]);
    }
    if (Multitexture()) GL_SelectUnit(0);
    ForgetBinds();
}

// Uploads pending changes as well as binding. Polygons queued with the old light must be flushed
// beforehand, as BindLightmapOn does.
void R_BindLightmap(int block) {
    if (block < 0 || block >= kMaxLightmapBlocks) return;
    GL_Bind(r_lightmaps.first_texture + block);
    if (!r_lightmaps.modified[block]) return;
    lightrect_t& rect = r_lightmaps.changed[block];
    // Whole rows are sent, whatever the rectangle's left and width, because full rows lie together
    // in memory and need no row stride.
    if (rect.height > 0)
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, rect.top, kLightmapBlockSize, rect.height, GL_RGBA,
                        GL_UNSIGNED_BYTE,
                        r_lightmaps.texels[block] + rect.top * kLightmapBlockSize * kLightmapBytes);
    rect = lightrect_t{};
    r_lightmaps.modified[block] = false;
}

// Rebuilds a surface's light if a dynamic light touches it now, touched it at the last build, or
// one of its styles has changed value. The result waits in memory for the next bind of the block.
void R_RenderDynamicLightmaps(msurface_t* surface) {
    ++r_frame.world_polys;
    if (surface->flags & (SURF_DRAWSKY | SURF_DRAWTURB)) return;
    if (!surface->polys) return;  // no lightmap of its own
    bool rebuild = surface->dlightframe == r_frame.framecount || surface->cached_dlight;
    for (int maps = 0; !rebuild && maps < kMaxLightStyles && surface->styles[maps] != kNoStyle; ++maps)
        if (d_lightstylevalue[surface->styles[maps]] != surface->cached_light[maps]) rebuild = true;
    if (!rebuild || !r_dynamic.value) return;

    const int block = surface->lightmaptexturenum;
    r_lightmaps.modified[block] = true;
    lightrect_t& rect = r_lightmaps.changed[block];
    const int s = surface->light_s, t = surface->light_t;
    // Grows the block's rectangle to cover this map as well. With top 20 and height 10, a map at
    // row 12 moves the top to 12 and the height to 18, so the old bottom edge at 30 stays.
    if (t < rect.top) {
        if (rect.height) rect.height += rect.top - t;
        rect.top = t;
    }
    if (s < rect.left) {
        if (rect.width) rect.width += rect.left - s;
        rect.left = s;
    }
    const int smax = LightmapWidth(surface), tmax = LightmapHeight(surface);
    // The far edges are measured from left and top, so they are adjusted after those have moved.
    if (rect.width + rect.left < s + smax) rect.width = s + smax - rect.left;
    if (rect.height + rect.top < t + tmax) rect.height = t + tmax - rect.top;
    R_BuildLightMap(surface, r_lightmaps.texels[block] + (t * kLightmapBlockSize + s) * kLightmapBytes,
                    kLightmapBlockSize);
}

texture_t* R_TextureAnimation(texture_t* texture) {
    const clentity_t* entity = r_frame.current_entity;
    // An entity with a frame other than 0 shows the alternate set, such as a pressed button.
    if (entity && entity->frame && texture->alternate_anims) texture = texture->alternate_anims;
    if (!texture->anim_total) return texture;
    // Ten steps a second: at time 2.35 with a total of 8 the step is 23 % 8 = 7, and the loop
    // looks for the texture whose range from anim_min up to, but not including, anim_max holds it.
    int relative = static_cast<int>(cl.time * 10) % texture->anim_total;
    if (relative < 0) relative += texture->anim_total;
    int count = 0;
    while (texture->anim_min > relative || texture->anim_max <= relative) {
        texture = texture->anim_next;
        if (!texture) Sys_Fatal("R_TextureAnimation: broken cycle");
        if (++count > kMaxTextureAnimationSteps) Sys_Fatal("R_TextureAnimation: infinite cycle");
    }
    return texture;
}

void R_MarkVisibleLeafs() {
    // As long as the eye stays in its leaf the old marks remain valid, because visframe does not
    // change either.
    if ((r_frame.oldviewleaf == r_frame.viewleaf && !r_novis.value) || r_frame.mirror) return;
    modelslot_t* world = cl.worldmodel;
    if (!world || !world->leafs) return;
    // A new number makes all earlier marks stale without clearing them.
    ++r_lightmaps.visframe;
    r_frame.oldviewleaf = r_frame.viewleaf;
    const bool all = r_novis.value || !r_frame.viewleaf;
    const std::uint8_t* vis = all ? nullptr : Mod_LeafVisBits(r_frame.viewleaf, world);
    for (int i = 0; i < world->numleafs; ++i) {
        // Bit i stands for leaf i + 1, as leaf 0 is the shared solid leaf: i = 10 is bit 2 of byte
        // 1 and means leafs[11].
        if (vis && !(vis[i >> 3] & (1 << (i & 7)))) continue;
        mnode_t* node = reinterpret_cast<mnode_t*>(&world->leafs[i + 1]);
        // Marks the way up to the root so that the walk can reach the leaf, and stops at a node
        // already marked, since its parents are marked too.
        while (node && node->visframe != r_lightmaps.visframe) {
            node->visframe = r_lightmaps.visframe;
            node = node->parent;
        }
    }
}

void R_DrawWorldModel() {
    modelslot_t* world = cl.worldmodel;
    if (!world || !world->nodes) return;
    // Static because r_frame.current_entity still points to it after the function returns.
    static clentity_t world_entity;
    world_entity = clentity_t{};
    world_entity.model = world;
    r_frame.current_entity = &world_entity;
    r_frame.modelorg = r_frame.origin;

    ForgetBinds();
    glColor4f(1, 1, 1, 1);
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    RecurseWorldNode(world, world->nodes);
    EndSurfaceState();
    if (gl_wireframe.value) {
        r_wireframe_pass = 1;
        GlState state;
        state.Disable(GL_DEPTH_TEST);
        // The second walk uses the same stamps and draws outlines over the finished picture, with
        // depth testing off.
        RecurseWorldNode(world, world->nodes);
        EndSurfaceState();
        r_wireframe_pass = 0;
    }
    if (r_sky_chain) {
        const bool skybox = surface_hooks.sky_box_loaded && surface_hooks.sky_box_loaded();
        if (skybox && surface_hooks.draw_sky_box) surface_hooks.draw_sky_box();
        if (r_dosky.value && surface_hooks.draw_sky_chain) surface_hooks.draw_sky_chain(r_sky_chain);
        // Emptied even if no hook drew it, or the next frame would link its surfaces onto old
        // ones.
        r_sky_chain = nullptr;
        ForgetBinds();
    }
}

void R_DrawLiquidChain() {
    if (!r_liquid_chain) return;
    // The chained surfaces are in world coordinates, so whatever matrix entity drawing left behind
    // is replaced.
    glLoadMatrixf(r_frame.world_matrix);
    GlState state;
    if (r_wateralpha.value < 1) {
        state.Enable(GL_BLEND).BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA).TexEnv(GL_MODULATE);
        glColor4f(1, 1, 1, r_wateralpha.value);
    }
    for (msurface_t* surface = r_liquid_chain; surface; surface = surface->texturechain) {
        GL_Bind(surface->texinfo->texture->gl_texturenum);
        if (surface_hooks.draw_liquid_surface) surface_hooks.draw_liquid_surface(surface);
    }
    r_liquid_chain = nullptr;
    // The queued liquid needs the colour and alpha set above, so it is sent before they are reset.
    Batch_Flush();
    glColor4f(1, 1, 1, 1);
    ForgetBinds();
}

void R_DrawBmodelEntity(clentity_t* entity) {
    modelslot_t* model = entity->model;
    if (!model) return;
    const bool rotated = entity->angles.x != 0 || entity->angles.y != 0 || entity->angles.z != 0;
    Vec3 mins, maxs;
    // The model's own box fits only without rotation; a turned model is tested with a cube of its
    // radius, which holds it at any angle.
    if (rotated) {
        const Vec3 r{model->radius, model->radius, model->radius};
        mins = entity->origin - r;
        maxs = entity->origin + r;
    } else {
        mins = entity->origin + model->mins;
        maxs = entity->origin + model->maxs;
    }
    // Effects and corona come before the cull test, so they show even when the model itself is out
    // of view.
    if (model->effect != ModelEffect::None && surface_hooks.model_effects)
        surface_hooks.model_effects(entity);
    if (model->corona) Flare_AddWhite(entity->origin, static_cast<float>(model->corona), 0, 50);
    if (R_CullBox(mins, maxs)) return;

    r_frame.current_entity = entity;
    r_frame.modelorg = r_frame.origin - entity->origin;
    if (rotated) {
        const Vec3 temp = r_frame.modelorg;
        Vec3 forward, right, up;
        Math_AnglesToVectors(entity->angles, &forward, &right, &up);
        // Brings the eye into the model's space for the plane tests; right is negated because the
        // model's y axis points left. At yaw 90 an eye 100 units along world y comes out at (100,
        // 0, 0).
        r_frame.modelorg = {Dot(temp, forward), -Dot(temp, right), Dot(temp, up)};
    }
    // The hull's first node is the root of this model's part of the node table and is checked
    // against it before lights are marked from there.
    if (model != cl.worldmodel && model->nodes && model->hulls[0].firstclipnode >= 0 &&
        model->hulls[0].firstclipnode < model->numnodes) {
        for (int k = 0; k < MAX_DLIGHTS; ++k) {
            dynlight_t& light = cl_dlights[k];
            if (light.die < cl.time || !light.radius) continue;
            R_MarkLights(&light, 1 << (k % kDynamicLightBits), model->nodes + model->hulls[0].firstclipnode,
                         model);
        }
    }

    // Polygons queued so far belong to the previous matrix.
    Batch_Flush();
    glPushMatrix();
    glTranslatef(entity->origin.x, entity->origin.y, entity->origin.z);
    glRotatef(entity->angles.y, 0, 0, 1);
    glRotatef(entity->angles.x, 0, 1, 0);
    glRotatef(entity->angles.z, 1, 0, 0);
    ForgetBinds();
    glColor4f(1, 1, 1, 1);
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);

    const int first = model->firstmodelsurface;
    int count = model->nummodelsurfaces;
    if (first < 0 || !model->surfaces) count = 0;
    // Clips a range that runs past the table: first 10 and count 8 of 15 surfaces leave 5. A start
    // beyond the end makes the count negative, and the loop does nothing.
    if (first + count > model->numsurfaces) count = model->numsurfaces - first;
    for (int i = 0; i < count; ++i) {
        msurface_t* surface = &model->surfaces[first + i];
        const float dot = PlaneDistance(*surface->plane, r_frame.modelorg);
        const bool back = (surface->flags & SURF_PLANEBACK) != 0;
        // Surfaces seen almost edge on, within the epsilon of their plane, are dropped whichever
        // way they face.
        if (!((back && dot < -kBackfaceEpsilon) || (!back && dot > kBackfaceEpsilon))) continue;
        if (r_wireframe_pass || gl_wireonly.value) {
            OutlineSurface(surface);
        } else if (surface->flags & SURF_DRAWTURB) {
            // Drawn at once under the entity's matrix and not chained, because R_DrawLiquidChain
            // draws with the world matrix.
            EndSurfaceState();
            GL_Bind(surface->texinfo->texture->gl_texturenum);
            if (surface_hooks.draw_liquid_surface) surface_hooks.draw_liquid_surface(surface);
        } else if (!(surface->flags & SURF_DRAWSKY)) {
            // Done before drawing, so that the bind in DrawSurface uploads this frame's light.
            R_RenderDynamicLightmaps(surface);
            DrawSurface(surface, entity->alpha);
            if ((entity->engine_class == EngineClass::Glass || entity->engine_class == EngineClass::Ice) &&
                surface_hooks.draw_chrome && surface->polys) {
                EndSurfaceState();
                surface_hooks.draw_chrome(surface, surface->polys, entity->engine_class);
            }
        }
        if (gl_showpolys.value) OutlineSurface(surface);
    }
    // Sends the remaining polygons while the entity's matrix is still in place.
    EndSurfaceState();
    glPopMatrix();
}
