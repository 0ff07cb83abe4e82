/*
 * Keeps the two sky layers and the six box pictures in r_sky and draws one or the other.
 * R_BuildSkyTextures cuts a map's sky image into two textures, while R_ChangeSkybox fills in the
 * face numbers and the name that R_SkyBoxLoaded tests. R_DrawSkyPolys walks the sky surfaces:
 * without a box it projects the solid layer onto them, with one it emits no sky polygon, and
 * either way it runs Weather at the vertices. Weather effects go out through surface_fx_hooks,
 * where a hook that is not set leaves its effect out.
 */
#include "render/r_sky.h"

#include "assets/image.h"
#include "assets/model.h"
#include "assets/palette.h"
#include "assets/texture_manager.h"
#include "assets/warp_split.h"
#include "core/cmd.h"
#include "core/console.h"
#include "core/hooks.h"
#include "core/strings.h"
#include "render/batch.h"
#include "render/gl_state.h"
#include "render/particles/fx_vocab.h"
#include "render/r_liquid.h"
#include "render/r_setup.h"
#include "render/r_textures.h"
#include "render/render.h"
#include "server/server.h"
#include "sound/sound.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdio>
#include <cstring>

sky_state_t r_sky;

namespace {

using fx::r;

constexpr const char* kFaceSuffix[kSkyBoxFaces] = {"rt", "bk", "lf", "ft", "up", "dn"};
// Takes the suffix alone, unlike the two-string formats that LoadFace expects.
constexpr const char* kFallbackFace = "gfx/env/lindrelsky%s";
constexpr int kSkyLayerPixels = kSkyLayerSide * kSkyLayerSide;
constexpr float kScrollRate = 0.1f;
// Works because the layer side is a power of two: with 128 the mask clears the low seven bits.
constexpr int kScrollWrapMask = ~(kSkyLayerSide - 1);
// The coordinates stop 1/512 short of each edge, half a texel on a 256-wide picture, so that
// linear filtering does not reach past the edge and show a seam.
constexpr float kTexelInset = 0.001953f;
constexpr float kTexelFar = 0.998047f;
// Chances of the weather per sky vertex: p runs 0..100 with r.
constexpr float kPercentOfDraw = 0.003051851f;
constexpr float kMeteorScale = 0.9155553f;
constexpr float kZingScale = 0.06714072f;
constexpr float kZingSecondScale = 6.714072f;
constexpr float kRainBase = 9;
constexpr float kCloudBase = 2;
constexpr float kZingFlareDrop = 5;
constexpr float kZingFlareSize = 600;
constexpr float kZingFlareAlpha = 90;
constexpr float kZingDepth = 1000;
constexpr int kZingForks = 3;
constexpr float kZingWander = 100;
constexpr float kThunderDrop = 128;

std::uint32_t solid_pixels[kSkyLayerPixels];
std::uint32_t alpha_pixels[kSkyLayerPixels];

// One side of the box. The face number picks the texture in r_sky.faces, since the drawing order
// here differs from the suffix order; the corners are signs that R_DrawSkyBox multiplies by the
// half size.
struct box_face_t {
    int face;
    signed char corners[4][3];
};
// Corner signs of the offsets from the view origin, in drawing order.
constexpr box_face_t kBoxFaces[kSkyBoxFaces] = {
    {SKY_FT, {{1, -1, 1}, {1, -1, -1}, {1, 1, -1}, {1, 1, 1}}},
    {SKY_BK, {{-1, 1, 1}, {-1, 1, -1}, {-1, -1, -1}, {-1, -1, 1}}},
    {SKY_RT, {{1, 1, 1}, {1, 1, -1}, {-1, 1, -1}, {-1, 1, 1}}},
    {SKY_LF, {{-1, -1, 1}, {-1, -1, -1}, {1, -1, -1}, {1, -1, 1}}},
    {SKY_UP, {{1, -1, 1}, {1, 1, 1}, {-1, 1, 1}, {-1, -1, 1}}},
    {SKY_DN, {{1, 1, -1}, {1, -1, -1}, {-1, -1, -1}, {-1, 1, -1}}},
};
constexpr float kBoxCoords[4][2] = {
    {kTexelFar, kTexelInset}, {kTexelFar, kTexelFar}, {kTexelInset, kTexelFar}, {kTexelInset, kTexelInset}};

std::uint32_t Pack(const std::uint8_t* rgba) {
    // Copying the bytes keeps them in R, G, B, A order in memory on any byte order, which is how
    // Upload hands them to GL.
    std::uint32_t packed;
    std::memcpy(&packed, rgba, sizeof packed);
    return packed;
}

void Upload(int texnum, int components, const std::uint32_t* pixels) {
    GL_Bind(texnum);
    glTexImage2D(GL_TEXTURE_2D, 0, components, kSkyLayerSide, kSkyLayerSide, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 pixels);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
}

float RealTime() {
    // Without a clock hook the time stays 0, so the sky stands still at scroll 0.
    return core_hooks.real_clock ? static_cast<float>(core_hooks.real_clock()) : 0;
}

// x modulo 128 for positive x, keeping the fraction.
float ScrollOf(float speed) {
    // With a speed of 8 after 200 seconds x is 160; the mask yields 128 and 32 is left.
    const float x = speed * RealTime() * kScrollRate;
    return x - static_cast<float>(static_cast<int>(x) & kScrollWrapMask);
}

int LoadFace(const char* format, const char* name, const char* suffix) {
    // The longest name still fits: 8 characters of "gfx/env/", 255 of name, 2 of suffix and the
    // terminator make 266 of the 288 bytes.
    char path[kSkyNameSize + 32];
    std::snprintf(path, sizeof path, format, name, suffix);
    return GL_TextureFromImageFile(path, false, false);
}

float Percent() {
    return static_cast<float>(r()) * kPercentOfDraw;
}

void Lightning(const Vec3& v) {
    const surface_fx_hooks_t& h = surface_fx_hooks;
    if (h.white_flare) h.white_flare(v - Vec3{0, 0, kZingFlareDrop}, kZingFlareSize, 0, kZingFlareAlpha);
    Vec3 point = v - Vec3{0, 0, kZingDepth};
    for (int i = 0; i < kZingForks; ++i) {
        // The offsets add up from fork to fork while each line starts at v again, so the ends
        // drift up to 100, 200 and then 300 units sideways.
        point.x += fx::uniform(-kZingWander, kZingWander);
        point.y += fx::uniform(-kZingWander, kZingWander);
        R_FxParticleLine(v, point, true);
    }
    // The thunder sounds only when all three of its sounds are there.
    static constexpr const char* kThunder[3] = {"weapons/lhit.wav", "weapons/lstart.wav",
                                                "ambience/thunder1.wav"};
    sfx_t* thunder[3];
    for (int i = 0; i < 3; ++i) {
        thunder[i] = S_CacheSoundName(kThunder[i]);
        // Leaves before anything is played, but the flare and the bolts above have been drawn by
        // then.
        if (!thunder[i] || !S_LoadSample(thunder[i])) return;
    }
    const Vec3 at = v - Vec3{0, 0, kThunderDrop};
    if (r() & 1) S_PlaySoundAt(-1, 0, thunder[0], at, 1, 1);
    if (r() & 1) S_PlaySoundAt(-1, 1, thunder[1], at, 1, 1);
    S_PlaySoundAt(-1, 2, thunder[2], at, 1, 1);
}

// Runs once per sky vertex and pass, so finely split skies get more weather. A texture flag opens
// the gate even when its variable is 0, and the base then sets the chance: about 9 percent for
// rain, 1 for snow and 2 for clouds.
void Weather(const Vec3& v, const texture_t* texture) {
    const surface_fx_hooks_t& h = surface_fx_hooks;
    const bool rain = texture && texture->sky_rain;
    const bool snow = texture && texture->sky_snow;
    const bool daylight = texture && texture->sky_light;
    if ((r_autorain.value || rain) && r_autorain.value + kRainBase > Percent() && h.raindrop) h.raindrop(v);
    // With the variable at 1 the limit is 2, which draws of 0, 1 and 2 pass (2 gives 1.83, 3 gives
    // 2.75).
    if (r_autometeor.value && r_autometeor.value + 1 > static_cast<float>(r()) * kMeteorScale && h.meteor)
        h.meteor(v);
    // Two draws must both pass, and the second is 100 times stricter. At a value of 1 the first
    // lets 0 to 14 through and the second just 0.
    if (r_autozing.value && static_cast<float>(r()) * kZingScale < r_autozing.value &&
        static_cast<float>(r()) * kZingSecondScale < r_autozing.value)
        Lightning(v);
    if ((r_autosnow.value || snow) && r_autosnow.value + 1 > Percent() && h.snowflake) h.snowflake(v);
    if ((r_autolightday.value || daylight) && r_autolightday.value + kCloudBase > Percent() && h.cloud_puff)
        h.cloud_puff(v);
}

}  // namespace

void R_SkyStartup() {
    Cmd_AddCommand("loadsky", R_LoadSkyCmd);
}

void R_BuildSkyTextures(const std::uint8_t* pixels, int bytes_per_pixel) {
    // Bad input leaves the layers and textures as they were.
    if (!pixels || (bytes_per_pixel != 1 && bytes_per_pixel != 4)) return;
    if (bytes_per_pixel == 4) {
        for (int row = 0; row < kSkyLayerSide; ++row) {
            const std::uint8_t* line = pixels + row * kSkySourceWidth * 4;
            std::memcpy(&solid_pixels[row * kSkyLayerSide], line + kSkyLayerSide * 4, kSkyLayerSide * 4);
            std::memcpy(&alpha_pixels[row * kSkyLayerSide], line, kSkyLayerSide * 4);
        }
    } else {
        // The solid half has to be finished first, because its mean colour is needed for the alpha
        // half.
        long sum[3] = {0, 0, 0};
        for (int row = 0; row < kSkyLayerSide; ++row) {
            for (int col = 0; col < kSkyLayerSide; ++col) {
                const std::uint8_t* entry =
                    vid_rgbapalette[pixels[row * kSkySourceWidth + col + kSkyLayerSide]];
                solid_pixels[row * kSkyLayerSide + col] = Pack(entry);
                for (int ch = 0; ch < 3; ++ch) sum[ch] += entry[ch];
            }
        }
        // Clear texels get the mean colour with alpha 0, so that linear filtering at a cloud's
        // edge blends towards the sky's own colour and not towards that of palette entry 0.
        const std::uint8_t average[4] = {static_cast<std::uint8_t>(sum[0] / kSkyLayerPixels),
                                         static_cast<std::uint8_t>(sum[1] / kSkyLayerPixels),
                                         static_cast<std::uint8_t>(sum[2] / kSkyLayerPixels), 0};
        for (int row = 0; row < kSkyLayerSide; ++row) {
            for (int col = 0; col < kSkyLayerSide; ++col) {
                const std::uint8_t index = pixels[row * kSkySourceWidth + col];
                alpha_pixels[row * kSkyLayerSide + col] = Pack(index == 0 ? average : vid_rgbapalette[index]);
            }
        }
    }
    // 0 means that no numbers were taken yet; later maps upload into the same pair.
    if (!r_sky.solid_texture) {
        r_sky.solid_texture = textures.extension_number++;
        r_sky.alpha_texture = textures.extension_number++;
    }
    // Polygons still waiting in the batch may use the old texels, so they go out before the upload
    // replaces them.
    Batch_Flush();
    Upload(r_sky.solid_texture, 3, solid_pixels);
    Upload(r_sky.alpha_texture, 4, alpha_pixels);
}

void R_ChangeSkybox(const char* name) {
    Com_StrCopyTo(r_sky.name, name ? name : "");
    for (int i = 0; i < kSkyBoxFaces; ++i) {
        // Null and empty names both end here, with the face numbers cleared.
        if (!r_sky.name[0]) {
            r_sky.faces[i] = 0;
            continue;
        }
        // The search runs for each face by itself, so one box can mix pictures from both folders
        // with fallback faces.
        int texture = LoadFace("gfx/env/%s%s", r_sky.name, kFaceSuffix[i]);
        if (!texture) texture = LoadFace("env/%s%s", r_sky.name, kFaceSuffix[i]);
        if (!texture) {
            char path[kSkyNameSize + 32];
            std::snprintf(path, sizeof path, kFallbackFace, kFaceSuffix[i]);
            texture = GL_TextureFromImageFile(path, false, false);
        }
        r_sky.faces[i] = texture;
    }
}

bool R_SkyBoxLoaded() {
    // Tests the name and not the faces, so a box whose pictures all failed to load still counts as
    // set.
    return r_sky.name[0] != 0;
}

const char* R_SkyBoxName() {
    return r_sky.name;
}

void R_LoadSkyCmd() {
    // The count includes the command word itself, so 1 means that no name was given.
    switch (Cmd_ArgCount()) {
        case 1:
            if (r_sky.name[0])
                Con_Write("Current sky: %s\n", r_sky.name);
            else
                Con_Write("Error: No skybox has been set\n");
            return;
        case 2:
            R_ChangeSkybox(Cmd_ArgAt(1));
            return;
        default:
            Con_Write("Usage: loadsky skyname\n");
            return;
    }
}

void R_DrawSkyBox() {
    GlState state;
    if (gl_fogenable.value) state.Disable(GL_FOG);
    const surface_fx_hooks_t& h = surface_fx_hooks;
    // The script gets the face array itself, so a number that it changes is the one bound below.
    if (h.sky_script_active && h.sky_script_active() && h.sky_advance_script)
        h.sky_advance_script(cl.time, r_sky.faces);
    const Vec3& o = r_frame.origin;
    for (const box_face_t& face : kBoxFaces) {
        GL_Bind(r_sky.faces[face.face]);
        if (h.sky_apply_colour) h.sky_apply_colour();
        Batch_Begin(BatchPrimitive::Polygon, BATCH_TEXCOORD);
        for (int i = 0; i < 4; ++i) {
            Batch_TexCoord(kBoxCoords[i][0], kBoxCoords[i][1]);
            Batch_Vertex(o.x + face.corners[i][0] * kSkyBoxHalfSize,
                         o.y + face.corners[i][1] * kSkyBoxHalfSize,
                         o.z + face.corners[i][2] * kSkyBoxHalfSize);
        }
        Batch_End();
    }
    // These polygons carry no colour of their own and take the current one, so they must be sent
    // before it goes back to white, and while fog is still off.
    Batch_Flush();
    glColor4f(1, 1, 1, 1);
}

void R_DrawSkyChain(msurface_t* chain) {
    GlState state;
    if (gl_fogenable.value && !gl_fogsky.value) state.Disable(GL_FOG);
    R_DrawSkyPolys(chain);
}

void R_DrawSkyPolys(msurface_t* chain) {
    if (!chain) return;
    const bool drawn = !R_SkyBoxLoaded();
    // The chain's weather flags are those of its first surface's texture.
    const texture_t* texture = chain->texinfo ? chain->texinfo->texture : nullptr;
    r_sky.scroll = ScrollOf(sv_skyvalue.value);
    if (drawn) GL_Bind(r_sky.solid_texture);
    const float dim = sv_skydim.value;
    for (msurface_t* surface = chain; surface; surface = surface->texturechain) {
        for (const glpoly_t* poly = surface->polys; poly; poly = poly->next) {
            if (drawn) Batch_Begin(BatchPrimitive::Polygon, BATCH_TEXCOORD);
            for (int i = 0; i < poly->numverts; ++i) {
                const float* p = poly->verts[i];
                const Vec3 v{p[0], p[1], p[2]};
                if (drawn) {
                    Vec3 d = v - r_frame.origin;
                    d.z *= dim;
                    // The direction is stretched to the projection distance. For d = (300, 400, 0)
                    // the length is 500 and k is 0.756, so at scroll 32 the first coordinate is
                    // (32 + 226.8) / 128 = 2.02. A vertex right at the eye has length 0 and takes
                    // k = 0 to avoid the division.
                    const float length = Math_Length(d);
                    const float k = length > 0 ? kSkyProjection / length : 0;
                    Batch_TexCoord((r_sky.scroll + d.x * k) / kSkyLayerSide,
                                   (r_sky.scroll + d.y * k) / kSkyLayerSide);
                }
                Weather(v, texture);
                if (drawn) Batch_Vertex(v.x, v.y, v.z);
            }
            if (drawn) Batch_End();
        }
    }
    if (drawn) {
        // The alpha layer is bound for a second pass that draws nothing more: the solid layer shows.
        GL_Bind(r_sky.alpha_texture);
        r_sky.scroll = ScrollOf(sv_skyspeedscale.value);
    }
}
