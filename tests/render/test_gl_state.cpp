// The GL state guard, and every drawing pass read back against the default state: each pass
// runs from the default and must leave every item of it (and the view's depth test and fog) as
// it found them.
#include "render/gl_state.h"

#include "render/batch.h"
#include "render/gl_room.h"
#include "render/particles/dust.h"
#include "render/particles/sparks.h"
#include "render/r_flares.h"
#include "render/r_liquid.h"
#include "render/r_modelfx.h"
#include "render/r_sky.h"
#include "render/r_surface.h"
#include "ui/draw.h"
#include "ui/text.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstdio>
#include <functional>
#include <string>

namespace {

constexpr int kPassTexture = 4000;  // a texture name no loader hands out; GL makes it on binding

// Every item the default state and the view fix, as GL reports it.
struct GlSnapshot {
    GLboolean blend, alpha_test, depth_test, fog, texture0, texture1, depth_mask, stencil;
    GLint blend_src, blend_dst, env0, env1;
    bool operator==(const GlSnapshot&) const = default;
};

GlSnapshot Snapshot() {
    GlSnapshot s{};
    s.blend = glIsEnabled(GL_BLEND);
    s.alpha_test = glIsEnabled(GL_ALPHA_TEST);
    s.depth_test = glIsEnabled(GL_DEPTH_TEST);
    s.fog = glIsEnabled(GL_FOG);
    s.stencil = glIsEnabled(GL_STENCIL_TEST);
    s.texture0 = glIsEnabled(GL_TEXTURE_2D);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &s.depth_mask);
    glGetIntegerv(GL_BLEND_SRC, &s.blend_src);
    glGetIntegerv(GL_BLEND_DST, &s.blend_dst);
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &s.env0);
    GL_SelectUnit(1);
    s.texture1 = glIsEnabled(GL_TEXTURE_2D);
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &s.env1);
    GL_SelectUnit(0);
    return s;
}

std::string Describe(const GlSnapshot& s) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "blend %d (%#x, %#x) alpha test %d depth test %d write %d fog %d stencil %d "
                  "texture %d/%d env %#x/%#x",
                  s.blend, s.blend_src, s.blend_dst, s.alpha_test, s.depth_test, s.depth_mask, s.fog,
                  s.stencil, s.texture0, s.texture1, s.env0, s.env1);
    return text;
}

class GlStateGL : public GLRoom {
protected:
    void SetUp() override {
        GLRoom::SetUp();
        if (IsSkipped()) return;
        GL_SetDefaultState();
    }

    // A quad over the whole window in the batch, not yet drawn.
    static void BatchQuad(float r, float g, float b, float a) {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        Batch_Begin(BatchPrimitive::Quads, BATCH_COLOUR);
        Batch_Colour(r, g, b, a);
        Batch_Vertex2(-1, -1);
        Batch_Vertex2(1, -1);
        Batch_Vertex2(1, 1);
        Batch_Vertex2(-1, 1);
        Batch_End();
    }
};

TEST_F(GlStateGL, GuardGivesBackWhatItChangedAsItFoundIt) {
    glEnable(GL_FOG);  // not the default: the guard keeps what it finds
    const GlSnapshot before = Snapshot();
    {
        GlState outer;
        outer.Disable(GL_BLEND).Disable(GL_FOG).DepthWrite(false).BlendFunc(GL_ONE, GL_ONE);
        outer.TexEnv(GL_MODULATE).EnableOnUnit1(GL_TEXTURE_2D).TexEnvOnUnit1(GL_MODULATE);
        outer.Enable(GL_BLEND);  // a second change of one item still restores the first value
        {
            GlState inner;
            inner.Enable(GL_ALPHA_TEST).BlendFunc(GL_ZERO, GL_SRC_COLOR);
            EXPECT_TRUE(glIsEnabled(GL_ALPHA_TEST));
        }
        const GlSnapshot during = Snapshot();
        EXPECT_TRUE(during.blend);
        EXPECT_FALSE(during.fog);
        EXPECT_FALSE(during.alpha_test);
        EXPECT_FALSE(during.depth_mask);
        EXPECT_EQ(during.blend_src, GL_ONE);
        EXPECT_EQ(during.blend_dst, GL_ONE);
        EXPECT_EQ(during.env0, GL_MODULATE);
        EXPECT_TRUE(during.texture1);
        EXPECT_EQ(during.env1, GL_MODULATE);
    }
    const GlSnapshot after = Snapshot();
    EXPECT_EQ(after, before) << Describe(after) << "\n" << Describe(before);
}

// What is batched is drawn in the state it was batched in: the guard and GL_Bind draw it
// before they change anything, and again before the guard gives the state back.
TEST_F(GlStateGL, GuardAndBindDrawTheBatchBeforeTheyChangeState) {
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    BatchQuad(1, 0, 0, 0.5f);
    {
        GlState state;
        state.Disable(GL_BLEND);  // the red quad was batched blended at half strength
        EXPECT_NEAR(Read(kSize / 2, kSize / 2).r, 128, 2);
        BatchQuad(0, 1, 0, 0.5f);
    }
    const RoomPixel unblended = Read(kSize / 2, kSize / 2);
    EXPECT_EQ(unblended.g, 255);  // the green one was batched with blending off
    EXPECT_EQ(unblended.r, 0);

    glClear(GL_COLOR_BUFFER_BIT);
    BatchQuad(0, 0, 1, 1);
    GL_Bind(0);
    EXPECT_EQ(Read(kSize / 2, kSize / 2).b, 255);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_DEPTH_TEST);
}

// Each pass from the default state, with the view's depth test and the level's fog, which
// some passes turn off for themselves.
TEST_F(GlStateGL, EveryPassGivesBackTheDefaultState) {
    gl_fogenable.value = 1;
    MapSource source;
    MapEntity world;
    world.keys = {{"classname", "worldspawn"}};
    world.brushes = {{{-64, -64, 0}, {64, 64, 128}, MapContents::Empty, "floor", "", ""},
                     {{-64, -64, 0}, {64, 64, 32}, MapContents::Water, "*water", "", ""},
                     {{-64, -64, 112}, {64, 64, 128}, MapContents::Sky, "skytest", "", ""}};
    source.entities.push_back(world);
    source.textures = Greys({{"floor", 100}, {"*water", 60}, {"skytest", 30}});
    source.textures.back().width = 32;  // a sky texture is two halves side by side
    source.textures.back().pixels.resize(32 * 16, 30);
    LoadMap("pool", source);
    ASSERT_NE(cl.worldmodel, nullptr);
    cl.worldmodel->lightdata = nullptr;
    vid.mtexon = true;
    R_ResetForNewMap();
    R_LiquidStartup();
    R_SkyStartup();
    surface_hooks.draw_liquid_surface = R_DrawLiquidSurface;
    surface_hooks.draw_sky_chain = R_DrawSkyChain;
    surface_hooks.draw_sky_box = R_DrawSkyBox;
    surface_hooks.sky_box_loaded = R_SkyBoxLoaded;
    surface_hooks.draw_layers = R_DrawSurfaceLayers;
    r_refdef.vieworg = {0, 0, 64};
    r_refdef.viewangles = {90, 0, 0};
    msurface_t* floor = nullptr;
    for (int i = 0; i < cl.worldmodel->numsurfaces && !floor; ++i)
        if (cl.worldmodel->surfaces[i].polys &&
            !(cl.worldmodel->surfaces[i].flags & (SURF_DRAWSKY | SURF_DRAWTURB)))
            floor = &cl.worldmodel->surfaces[i];
    ASSERT_NE(floor, nullptr);
    draw_textures.shiny = kPassTexture;  // the caustics
    clentity_t glowing{};
    glowing.model = cl.worldmodel;
    glowing.origin = {0, 200, 64};

    Dust_RegisterVariables();
    cvar_rec centre_blend("centerprint_blend", "1");
    Cvar_RegisterVariable(&centre_blend);
    SCR_SetScreenSize(kSize, kSize);
    SCR_SetCenterText("/Hold\nfast");

    struct Pass {
        const char* name;
        std::function<void()> draw;
    };
    const Pass passes[] = {
        {"view", [] { R_RenderView(); }},
        {"translucent water",
         [] {
             r_wateralpha.value = 0.5f;
             R_RenderView();
             r_wateralpha.value = 1;
         }},
        {"wireframe",
         [] {
             gl_wireframe.value = 1;
             R_RenderView();
             gl_wireframe.value = 0;
         }},
        {"without multitexture",
         [] {
             vid.mtexon = false;
             R_RenderView();
             vid.mtexon = true;
         }},
        {"caustics layer", [floor] { R_DrawCausticsLayer(floor); }},
        {"detail layer", [floor] { R_DrawScriptDetailLayer(floor, kPassTexture, 2); }},
        {"sky chain", [this] { R_DrawSkyChain(cl.worldmodel->surfaces); }},
        {"sky box", [] { R_DrawSkyBox(); }},
        {"flares",
         [] {
             Flare_AddWhite({0, 0, 40}, 20, kFlareKindAlways, 50);
             Flare_DrawAll();
         }},
        {"glow",
         [&glowing] {
             cl.worldmodel->glow_radius = 16;
             R_DrawEntityGlow(&glowing);
             cl.worldmodel->glow_radius = 0;
         }},
        {"sparks",
         [] {
             gl_particles.value = 1;
             R_SparkEmit({0, 0, 40}, 8, 100, 1, 0);
             R_SparkDraw();
         }},
        {"dust",
         [] {
             Cvar_Set("r_autodust", "1");
             Dust_Reset();
             Dust_Move();
             Dust_Draw();
             Cvar_Set("r_autodust", "0");
         }},
        {"debug line",
         [] {
             R_DebugLine({0, 0, 40}, {0, 40, 40}, 1, 0, 0);
         }},
        {"filled rectangle", [] { Draw_FillRect(0, 0, 8, 8, 15); }},
        {"dimmed screen", [] { Draw_DimScreen(); }},
        {"text", [] { Draw_TextString(0, 0, "&f900red&r white", 0); }},
        {"glyph", [] { Draw_Glyph(8, 8, 'A'); }},
        {"centre print", [] { SCR_DrawCenterPrint(); }},
        {"unblended centre print",
         [] {
             Cvar_Set("centerprint_blend", "0");
             SCR_DrawCenterPrint();
             Cvar_Set("centerprint_blend", "1");
         }},
    };
    for (const Pass& pass : passes) {
        GL_SetDefaultState();
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_FOG);
        const GlSnapshot before = Snapshot();
        pass.draw();
        Batch_Flush();
        const GlSnapshot after = Snapshot();
        EXPECT_EQ(after, before) << pass.name << ":\n  after  " << Describe(after) << "\n  before "
                                 << Describe(before);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << pass.name;
    }
    gl_fogenable.value = 0;
}

}  // namespace
