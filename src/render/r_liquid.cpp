/*
 * Ripples liquid surfaces, scatters their random effects and blends further passes over surfaces
 * that are already drawn. R_DrawLiquidSurface classes the texture by name, walks the polygons
 * once, and on that walk both emits effects through LiquidEffects and batches the displaced
 * vertices. The layer functions share one path: BeginLayer sets the blending, DrawLayerPolys
 * replays the polygons with computed coordinates, and EndLayer flushes before the caller's GlState
 * guard goes out of scope. R_DrawSurfaceLayers, R_DrawEntityLayer and R_DrawStageLayers choose
 * which layers a surface gets. Particles leave through surface_fx_hooks, whose entries may be
 * null, while grass is placed as temporary entities.
 */
#include "render/r_liquid.h"

#include "assets/model.h"
#include "assets/scripts_texture.h"
#include "assets/warp_split.h"
#include "client/client.h"
#include "core/console.h"
#include "core/hooks.h"
#include "render/batch.h"
#include "render/gl_state.h"
#include "render/particles/fx_pool.h"
#include "render/particles/fx_vocab.h"
#include "render/r_setup.h"
#include "render/r_surface.h"
#include "render/r_textures.h"
#include "render/render.h"
#include "server/server.h"
#include "ui/screen.h"

#include <GL/gl.h>

#include <cmath>

cvar_rec r_wavestyle("r_wavestyle", "0", CVAR_ARCHIVE);
surface_fx_hooks_t surface_fx_hooks;
int r_lava_spark_bursts;

namespace {

using fx::r;

constexpr float kWarpCoordScale = 0.125f;
constexpr float kWaveFrequency = 0.02f;
constexpr float kWaveStyleSpeed = 3;
// The chances below read as "r x factor < limit" with r a fresh 15-bit draw.
constexpr float kEffectChance = 0.0305185f;
constexpr float kSparkChance = 0.0000305185f;
constexpr float kLavaChance = 0.00048829615f;
constexpr float kLavaMistChance = 0.0019531846f;
constexpr float kTeleportChance = 0.003906369f;
constexpr float kMistChance = 0.015625477f;
constexpr float kBubbleChance = 0.015259255f;
constexpr float kBubbleLimit = 10;
constexpr float kBubbleDepth = 0.018311106f * 4;
constexpr float kSmokeChance = 0.003906369f;
constexpr int kDripOdds = 32000;
constexpr int kDripLimit = 62;
constexpr float kCausticsAlpha = 0.01f;
constexpr float kScriptDetailAlpha = 0.1f;
constexpr int kLavaSpurtMask = 7;

// One full sine period in kTurbTableSize steps, with values from -8 to 8. The size has to stay a
// power of two, because Turb wraps its index with a mask.
struct turb_table_t {
    float values[kTurbTableSize];
    turb_table_t() {
        for (int i = 0; i < kTurbTableSize; ++i)
            values[i] = kTurbAmplitude * std::sin(2 * kPiF * static_cast<float>(i) / kTurbTableSize);
    }
};
const turb_table_t turb;

// Takes the phase in radians; the scale turns 2 pi into 256 table steps. Phase 1 gives 40.74,
// entry 40, about 6.65. Phase -1 gives -40, which the mask wraps to entry 216, about -6.65, so
// negative phases need no special case.
float Turb(float phase) {
    return turb.values[static_cast<int>(phase * kTurbIndexScale) & (kTurbTableSize - 1)];
}

// The odds are limit / factor out of 32768 draws. With limit 2, kLavaChance passes draws 0 to
// 4095, or 1 in 8; kLavaMistChance gives 1 in 32, kTeleportChance and kSmokeChance 1 in 64,
// kMistChance 1 in 256 and kEffectChance about 1 in 500. A larger factor makes the effect rarer.
bool Chance(float factor, float limit) {
    return static_cast<float>(r()) * factor < limit;
}

// Caustics run on this clock, not on cl.time as the liquids do. Without the hook the phase stays 0
// and the pattern stands still.
float RealTime() {
    return core_hooks.real_clock ? static_cast<float>(core_hooks.real_clock()) : 0;
}

Vec3 VertexOf(const float* v) {
    return {v[0], v[1], v[2]};
}

// The slot number only seeds the grass placement, so a model outside mod_known can share the seed
// 0.
int ModelNumber(const modelslot_t* model) {
    if (model < mod_known || model >= mod_known + MAX_MOD_KNOWN) return 0;
    return static_cast<int>(model - mod_known);
}

// The frame of a grass tuft: its own phase plus the running grass clock, wrapped into the model.
int GrassFrame(int phase, int count) {
    // Needs count above 0, which both grass functions check before they get here.
    int frame = static_cast<int>(std::fmod(static_cast<double>(phase % count) + r_grasspeed.value * cl.time,
                                           static_cast<double>(count)));
    // The remainder keeps the sign of the phase, which is negative for many map positions: phase
    // -7 with 4 frames and the clock at 0 gives -3, and adding 4 makes it frame 1.
    if (frame < 0) frame += count;
    return frame;
}

void PlaceGrass(modelslot_t* model, const Vec3& origin, float yaw, int frame) {
    clentity_t* entity = CL_AllocTempEntity();
    // With no temporary entity left the tuft is simply dropped for this pass.
    if (!entity) return;
    entity->model = model;
    entity->origin = origin;
    entity->angles = {0, yaw, 0};
    entity->frame = frame;
}

// The scattered effects of one vertex of a liquid surface.
void LiquidEffects(LiquidKind kind, char effect, const texture_t* texture, const int* mist_colour,
                   Vec3& point) {
    const surface_fx_hooks_t& h = surface_fx_hooks;
    const bool water_fx = texture->water_fx || texture->no_draw;
    // This draw is followed by a second one for 'd' surfaces inside R_LiquidParticle, so drips are
    // far rarer than rain.
    if (kind == LiquidKind::EffectOnly && Chance(kEffectChance, 2)) R_LiquidParticle(effect, point);
    if (kind == LiquidKind::Lava) {
        // Each burst made lowers the odds of the next. With none so far the factor is 2000 x
        // kSparkChance = 0.061, which passes 33 draws of 32768; after eight it is 0.305, which
        // passes 7. r_autohell caps the total until R_ResetLavaSparks clears the counter.
        if (r_lava_spark_bursts < r_autohell.value &&
            Chance((static_cast<float>(r_lava_spark_bursts) * 1000 + 2000) * kSparkChance, 2)) {
            if (h.spark_burst) h.spark_burst(point);
            ++r_lava_spark_bursts;
        }
        if ((r_autolava.value || texture->lava_fx) && Chance(kLavaChance, 2)) {
            if (r_autolava.value == 2 && Chance(kLavaMistChance, 2)) {
                if (mist_colour) {
                    if (h.surface_mist) h.surface_mist(point, mist_colour, 2);
                } else if (h.red_smoke_puff) {
                    h.red_smoke_puff(point);
                }
            }
            // The strength is a bit mask over a random number, not an upper limit: lava_fx gives
            // counts 0 to 7, while r_autolava 2 gives only 0 or 2. The hook can therefore receive
            // a count of 0.
            const int strength = texture->lava_fx ? kLavaSpurtMask : static_cast<int>(r_autolava.value);
            if (h.lava_spurt) h.lava_spurt(point, strength & (r() + 1));
        }
    } else if (kind == LiquidKind::Teleport) {
        if ((r_autotele.value || texture->tele_fx) && Chance(kTeleportChance, 2)) {
            if (r_autotele.value == 1) {
                if (h.implosion) h.implosion(point);
            } else if (h.focus_ring) {
                h.focus_ring(point);
            }
        }
    } else if ((r_autofogwater.value || water_fx) && Chance(kMistChance, 2)) {
        if (mist_colour) {
            if (h.surface_mist) h.surface_mist(point, mist_colour, static_cast<int>(r_autofogwater.value));
        } else if (h.grey_smoke_puff) {
            h.grey_smoke_puff(point);
        }
    }
    if (r_autobubbleglobal.value) {
        // One draw decides both whether a bubble starts and how deep. Draws 0 to 655 pass, about 1
        // in 50, and lower the start by up to 48 units.
        const int draw = r();
        if (static_cast<float>(draw) * kBubbleChance < kBubbleLimit) {
            // This moves the caller's point, so the lower height also feeds the positions
            // R_DrawLiquidSurface derives for the following vertices.
            point.z -= static_cast<float>(draw) * kBubbleDepth;
            if (h.bubble) h.bubble(point);
        }
    }
}

// Blending for a layer, through the layer's own guard, which gives the state back.
void BeginLayer(GlState& state, int texture, GLint env, GLenum source, GLenum destination) {
    GL_Bind(texture);
    state.Enable(GL_BLEND).BlendFunc(source, destination).TexEnv(env);
}

// The colour every layer leaves behind.
void EndLayer() {
    // The flush has to come while the caller's guard is still alive, so that the queued polygons
    // are drawn with the layer's blending and not with the restored state.
    Batch_Flush();
    glColor4f(1, 1, 1, 1);
}

// Every polygon again, with texture coordinates from `coords`(vertex, &s, &t).
template <class Coords>
void DrawLayerPolys(const msurface_t* surface, const float* colour, Coords&& coords) {
    // Vertices hold the position in v[0..2] and the texture coordinates in v[3..4]. With a null
    // colour the batch carries none and the current GL colour applies, so the caller sets that
    // first.
    for (const glpoly_t* poly = surface->polys; poly; poly = poly->next) {
        Batch_Begin(BatchPrimitive::Polygon, BATCH_TEXCOORD | (colour ? BATCH_COLOUR : 0u));
        if (colour) Batch_Colour(colour[0], colour[1], colour[2], colour[3]);
        for (int i = 0; i < poly->numverts; ++i) {
            const float* v = poly->verts[i];
            float s = 0, t = 0;
            coords(v, s, t);
            Batch_TexCoord(s, t);
            Batch_Vertex(v[0], v[1], v[2]);
        }
        Batch_End();
    }
}

void CausticsPolys(msurface_t* surface, int texture, float phase_of_time) {
    if (!texture || !surface->polys) return;
    const float colour[4] = {1, 1, 1, kCausticsAlpha};
    GlState state;
    // These factors add source x destination twice, giving 2 x texture x surface: a mid-grey texel
    // leaves the surface as it is, brighter ones lighten it and darker ones darken it.
    BeginLayer(state, texture, GL_MODULATE, GL_DST_COLOR, GL_SRC_COLOR);
    DrawLayerPolys(surface, colour, [&](const float* v, float& s, float& t) {
        // Each coordinate is bent by the other one, which makes the pattern swirl instead of
        // slide. The table's amplitude of 8 shifts it by at most 8 x 0.0234375 = 0.1875 of a
        // texture repeat.
        s = (v[3] + Turb(phase_of_time + v[4] / 2)) * kCausticsTexScale;
        t = (v[4] + Turb(phase_of_time + v[3] / 2)) * kCausticsTexScale;
    });
    EndLayer();
}

// The view direction of each vertex as sphere-map coordinates.
void EnvironmentPolys(msurface_t* surface, int texture, GLenum source, GLenum destination, float alpha) {
    if (!texture || !surface->polys) return;
    const float colour[4] = {1, 1, 1, alpha};
    const float* m = r_frame.world_matrix;
    GlState state;
    BeginLayer(state, texture, GL_MODULATE, source, destination);
    DrawLayerPolys(surface, colour, [&](const float* v, float& s, float& t) {
        // Column-major matrix times vertex, with the translation in m[12..14], gives the position
        // relative to the eye. Its unit vector is the view direction, so s and t lie between -1
        // and 1 and the reflection slides as the view moves.
        Vec3 dir{v[0] * m[0] + v[1] * m[4] + v[2] * m[8] + m[12],
                 v[0] * m[1] + v[1] * m[5] + v[2] * m[9] + m[13],
                 v[0] * m[2] + v[1] * m[6] + v[2] * m[10] + m[14]};
        Math_MakeUnit(dir);
        s = dir.x;
        t = dir.y;
    });
    EndLayer();
}

}  // namespace

void R_ResetLavaSparks() {
    r_lava_spark_bursts = 0;
}

void R_LiquidStartup() {
    Cvar_RegisterVariable(&r_wavestyle);
}

// The test is case-sensitive and stops at the first mismatch, so a name as short as "*" is not
// read past its terminator. "*lava1" is Lava and "*lur" is EffectOnly with effect 'r'; a starred
// name that matches nothing counts as Water.
LiquidKind R_LiquidKind(const char* name) {
    if (name[0] != '*') return LiquidKind::Water;
    if (name[1] == 't' && name[2] == 'e') return LiquidKind::Teleport;
    if (name[1] == 'l' && name[2] == 'a') return LiquidKind::Lava;
    if (name[1] == 'l' && name[2] == 'u') return LiquidKind::EffectOnly;
    return LiquidKind::Water;
}

void R_DrawLiquidSurface(msurface_t* surface) {
    if (!surface || !surface->polys || !surface->texinfo || !surface->texinfo->texture) return;
    const texture_t* texture = surface->texinfo->texture;
    const char* name = texture->name;
    const LiquidKind kind = R_LiquidKind(name);
    // For the bare name "*lu" this is the terminator, which R_LiquidParticle ignores.
    const char effect = kind == LiquidKind::EffectOnly ? name[3] : 0;
    const bool drawn = kind != LiquidKind::EffectOnly && !texture->no_draw;
    const bool water_fx = texture->water_fx || texture->no_draw;
    // The name is shorter than the digit's place when a terminator comes first.
    bool long_name = true;
    for (int i = 0; i < kEffectColourDigit; ++i)
        if (!name[i]) long_name = false;
    const char digit = long_name ? name[kEffectColourDigit] : 0;
    // The digit alone is not enough: the texture also needs an effect flag or must be undrawn. In
    // "*lava1_x7" the character at index 8 is '7', so with lava_fx set the mist takes fx_colour.
    const bool coloured =
        digit >= '0' && digit <= '9' && (water_fx || texture->lava_fx || texture->tele_fx || !drawn);
    const int* mist_colour = coloured ? texture->fx_colour : nullptr;
    const bool effects = !cl.paused && key_dest == KeyDest::Game;
    const float time = static_cast<float>(cl.time);
    const bool waves = r_wave.value != 0;
    const bool along_x = r_wavestyle.value == 1;

    Vec3 point = VertexOf(surface->polys->verts[0]);
    for (const glpoly_t* poly = surface->polys; poly; poly = poly->next) {
        if (drawn) Batch_Begin(BatchPrimitive::Polygon, BATCH_TEXCOORD);
        for (int i = 0; i < poly->numverts; ++i) {
            const float* v = poly->verts[i];
            // Restarts the effect point on the second vertex of each polygon. The first vertex
            // still uses the point left by the previous polygon, or the surface's very first
            // vertex at the start.
            if (i == 1) point = VertexOf(v);
            // Each axis has an even chance of moving halfway towards the vertex: from x 0 towards
            // 64 it stays at 0 or becomes 32. This spreads the effects over the polygon instead of
            // pinning them to its corners.
            if (i >= 1)
                for (int axis = 0; axis < 3; ++axis)
                    if (r() & 1) point[axis] = (point[axis] + v[axis]) / 2;
            if (effects) LiquidEffects(kind, effect, texture, mist_colour, point);
            // Skips only the drawing; invisible surfaces have already had their effects by now.
            if (!drawn) continue;
            const float s = (v[3] + Turb(v[4] * kWarpCoordScale + time)) * kLiquidTexScale;
            const float t = (v[4] + Turb(v[3] * kWarpCoordScale + time)) * kLiquidTexScale;
            float z = v[2];
            // The wave depends only on time and the stored position, so pieces that share a vertex
            // move it equally and no cracks open between them. Either style stays within r_wave of
            // the flat height; the x-only one repeats about every 314 units.
            if (waves) {
                if (along_x)
                    z += r_wave.value * std::sin(v[0] * kWaveFrequency + kWaveStyleSpeed * time);
                else
                    z += r_wave.value * std::sin(time + v[2] * kWaveFrequency) *
                         std::sin(time + v[0] * kWaveFrequency) * std::sin(time + v[1] * kWaveFrequency);
            }
            z += mod_zwater.value;
            Batch_TexCoord(s, t);
            Batch_Vertex(v[0], v[1], z);
        }
        if (drawn) Batch_End();
    }
    Batch_Flush();
}

void R_LiquidParticle(char kind, const Vec3& point) {
    const surface_fx_hooks_t& h = surface_fx_hooks;
    switch (kind) {
        case 'd':
            // A 15-bit draw passes for 0 to 62 and again for 32000 to 32062, so about 1 in 260
            // goes on to the raindrop below.
            if (r() % kDripOdds > kDripLimit) return;
            [[fallthrough]];
        case 'r':
            if (h.raindrop) h.raindrop(point + fx::masked(31, 16));
            return;
        case 'l':
            if (h.light_mote) h.light_mote(point, 0);
            return;
        case 'p': {
            const Vec3 at = point + fx::masked(63, 32);
            const Vec3 velocity = fx::masked(15, 8);
            if (h.colour_blobs) h.colour_blobs(at, velocity, 1, Vec3{55, 55, 255}, 16, r() & 7);
            return;
        }
        case 's':
            if (h.snowflake) h.snowflake(point + fx::masked(31, 16));
            return;
        default:
            return;
    }
}

void R_DrawCausticsLayer(msurface_t* surface) {
    CausticsPolys(surface, draw_textures.shiny, RealTime() / 2);
}

void R_DrawGeoCausticsLayer(msurface_t* surface) {
    // The constant phase gives a fixed distortion that does not move with time.
    CausticsPolys(surface, fx_assets.geo_detail_texture, kGeoCausticsPhase);
}

void R_DrawDetailLayer(msurface_t* surface) {
    if (!fx_assets.detail_texture || !surface->polys) return;
    // Drops the fraction, so 2.9 acts as 2 and anything between 0 and 1 as 0. Whole factors keep
    // the detail pattern aligned with the repeats of the surface's own texture.
    const float scale = static_cast<float>(static_cast<int>(gl_detailscale.value));
    GlState state;
    BeginLayer(state, fx_assets.detail_texture, GL_REPLACE, GL_DST_COLOR, GL_SRC_COLOR);
    glColor4f(1, 1, 1, 1);
    DrawLayerPolys(surface, nullptr, [&](const float* v, float& s, float& t) {
        s = v[3] * scale;
        t = v[4] * scale;
    });
    EndLayer();
}

void R_DrawScriptDetailLayer(msurface_t* surface, int texture, float scale) {
    if (!texture || !surface->polys) return;
    const float colour[4] = {0, 0, 1, kScriptDetailAlpha};
    GlState state;
    BeginLayer(state, texture, GL_DECAL, GL_DST_COLOR, GL_SRC_COLOR);
    DrawLayerPolys(surface, colour, [&](const float* v, float& s, float& t) {
        s = v[3] * scale;
        t = v[4] * scale;
    });
    EndLayer();
}

void R_DrawEnvMapLayer(msurface_t* surface) {
    if (!gl_envmap.value) return;
    // Zero and source colour multiply the surface by the texture, so this layer can only darken,
    // while the chrome layer's factors double the product and can also brighten.
    EnvironmentPolys(surface, draw_textures.shiny, GL_ZERO, GL_SRC_COLOR, 1);
}

void R_DrawChromeLayer(msurface_t* surface) {
    EnvironmentPolys(surface, fx_assets.geo_detail_texture, GL_DST_COLOR, GL_SRC_COLOR, kCausticsAlpha);
}

void R_SurfaceSmoke(msurface_t* surface) {
    for (const glpoly_t* poly = surface->polys; poly; poly = poly->next)
        for (int i = 0; i < poly->numverts; ++i)
            if (Chance(kSmokeChance, 2) && surface_fx_hooks.white_smoke_puff)
                surface_fx_hooks.white_smoke_puff(VertexOf(poly->verts[i]));
}

void R_DrawAutoGrass(msurface_t* surface) {
    modelslot_t* grass = fx_assets.grass;
    if (!r_autograss.value || !grass || grass->frame_count <= 0) return;
    const float number = static_cast<float>(ModelNumber(grass));
    for (const glpoly_t* poly = surface->polys; poly; poly = poly->next) {
        for (int i = 0; i < poly->numverts; ++i) {
            const float* v = poly->verts[i];
            // The sine of this whole number serves as a repeatable random value, so a tuft keeps
            // its place and yaw in each pass. Slot 3 and vertex (64, 32, 8) give 107, whose sine
            // is about 0.185: a tuft turned by about 67 degrees, present while r_grassdensity is
            // at most that.
            const int e = static_cast<int>(number + v[0] + v[1] + v[2]);
            const float wave = std::sin(static_cast<float>(e));
            // A higher setting means less grass: above 1 nothing passes, and at -1 or below each
            // vertex gets a tuft.
            if (wave < r_grassdensity.value) continue;
            PlaceGrass(grass, VertexOf(v) + Vec3{1, 1, 1}, wave * 360, GrassFrame(e, grass->frame_count));
        }
    }
}

void R_DrawScriptGrass(msurface_t* surface, modelslot_t* model, float density) {
    if (!r_autograss.value || !model || model->frame_count <= 0) return;
    const int number = ModelNumber(model);
    for (const glpoly_t* poly = surface->polys; poly; poly = poly->next) {
        for (int i = 0; i < poly->numverts; ++i) {
            const float* v = poly->verts[i];
            // Wraps like the 32-bit product it stands for, without the overflow.
            const auto product = static_cast<long long>(number) * (static_cast<int>(v[0] + v[1] + v[2]) + 1);
            const int b = static_cast<int>(static_cast<std::uint32_t>(product));
            // As with the automatic grass, a higher density value thins it out. Slot 3 with a
            // coordinate sum of 104 gives b = 3 x 105 = 315, sine about 0.75, so the tuft stands
            // at density 0.7 and is left out at 0.8.
            if (std::sin(static_cast<float>(b)) < density) continue;
            PlaceGrass(model, VertexOf(v) + Vec3{1, 1, 2}, std::sin(2.0f * static_cast<float>(b)) * 360,
                       GrassFrame(b, model->frame_count));
        }
    }
}

void R_DrawSurfaceLayers(msurface_t* surface, glpoly_t*) {
    if ((surface->flags & SURF_UNDERWATER) && gl_caustics.value) {
        R_DrawCausticsLayer(surface);
        // A surface that also has SURF_SMOKE gets a second round of smoke below, which doubles its
        // puffs.
        if (gl_caustics.value > 1) R_SurfaceSmoke(surface);
    }
    if (gl_geocaustics.value) R_DrawGeoCausticsLayer(surface);
    if (surface->flags & SURF_LAYERED) R_DrawAutoGrass(surface);
    if (surface->flags & SURF_SMOKE) R_SurfaceSmoke(surface);
    if (gl_detail.value) R_DrawDetailLayer(surface);
}

void R_DrawEntityLayer(msurface_t* surface, glpoly_t*, EngineClass engine_class) {
    if (engine_class == EngineClass::Glass)
        R_DrawChromeLayer(surface);
    else if (engine_class == EngineClass::Ice)
        R_DrawEnvMapLayer(surface);
}

void R_DrawStageLayers(msurface_t* surface, glpoly_t*, int index) {
    // Index 0 draws nothing, like an index outside the table.
    if (index <= 0 || index >= kMaxRscripts) return;
    const rscript_t& stage = rscripts[index];
    if (gl_envmap.value && stage.envmap) R_DrawEnvMapLayer(surface);
    if (stage.usegrass) R_DrawScriptGrass(surface, stage.grassslot, stage.grassvalue);
    if (stage.usegrass2) R_DrawScriptGrass(surface, stage.grass2slot, stage.grass2value);
    // The stage's own flag is enough for caustics and detail here; gl_caustics and gl_detail are
    // not consulted. Script grass, in contrast, still needs r_autograss, and the environment map
    // needs gl_envmap.
    if (stage.water) R_DrawCausticsLayer(surface);
    if (stage.usedetail) R_DrawScriptDetailLayer(surface, stage.detailtexture, stage.detailvalue);
    if (stage.usesmokefire) R_SurfaceSmoke(surface);
}
