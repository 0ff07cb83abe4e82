/*
 * Checks how lightmaps are packed and lit, how textures animate and how leaves are marked, against
 * numbers worked out by hand. The fixture makes a small world the current one and resets the
 * shared state: block allocation, frame count, dynamic lights and light styles. Most lighting
 * tests build one surface into a private buffer and read texels from it. The rebuild test goes
 * through the shared atlas instead, where the surface needs an allocated place and a first build
 * before a change can be noticed.
 */
#include "render/r_surface.h"

#include "assets/warp_split.h"
#include "render/r_light.h"
#include "render/r_setup.h"
#include "render/render.h"
#include "small_world.h"
#include "support/core_env.h"
#include "support/errors.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class RenderLightmaps : public testing::Test {
protected:
    void SetUp() override {
        TestCore_Start();
        R_Startup();
        cl = client_state_t{};
        cl.worldmodel = &world.model;
        R_ClearLightmapAllocation();
        // A frame count other than 0 lets a surface with dlightframe 0 count as not marked by any
        // light.
        r_frame.framecount = 3;
        for (dynlight_t& light : cl_dlights) light = dynlight_t{};
        // A style value of 256 doubles a sample: 100 x 256 / 128 = 200.
        for (int& value : d_lightstylevalue) value = 256;
    }
    // Red, green and blue of texel (s, t) of a lightmap built with stride kSide.
    const std::uint8_t* Texel(int s, int t) const { return &built[(t * SmallWorld::kSide + s) * 4]; }
    void Build() { R_BuildLightMap(&world.surface, built, SmallWorld::kSide); }

    SmallWorld world;
    std::uint8_t built[SmallWorld::kSide * SmallWorld::kSide * 4] = {};
};

TEST_F(RenderLightmaps, BlocksFillLowestFirstThenLeftmost) {
    int s = -1, t = -1;
    EXPECT_EQ(AllocBlock(17, 2, &s, &t), 0);  // a 256 x 16 surface
    EXPECT_EQ(s, 0);
    EXPECT_EQ(t, 0);
    EXPECT_EQ(AllocBlock(10, 5, &s, &t), 0);
    EXPECT_EQ(s, 17);
    EXPECT_EQ(t, 0);
    // Columns 0..16 stand at 2, 17..26 at 5: the lowest room for a 20-wide map is on top of the first.
    EXPECT_EQ(AllocBlock(20, 3, &s, &t), 0);
    EXPECT_EQ(s, 27);
    EXPECT_EQ(t, 0);
    // Columns 27..46 stand at 3: lower than the 5 at 17..26, so a 100-wide map sits at 27.
    EXPECT_EQ(AllocBlock(100, 3, &s, &t), 0);
    EXPECT_EQ(s, 27);
    EXPECT_EQ(t, 3);
    // A map taller than what is left goes to the next block.
    EXPECT_EQ(AllocBlock(8, 127, &s, &t), 1);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(t, 0);
}

TEST_F(RenderLightmaps, FullAtlasIsAHostError) {
    int s, t;
    // One map of 127 by 128 uses up a block. The column left over is not handed out, so even a 1
    // by 1 map finds no room afterwards.
    for (int i = 0; i < kMaxLightmapBlocks; ++i) AllocBlock(127, 128, &s, &t);
    EXPECT_EQ(HostErrorOf([&] { AllocBlock(1, 1, &s, &t); }),
              "AllocBlock: full, 512 unable to find room for 1 by 1 lightmap");
    R_ClearLightmapAllocation();
    // The same limit holds in an empty atlas: a map as wide as the whole block is refused.
    EXPECT_EQ(HostErrorOf([&] { AllocBlock(128, 1, &s, &t); }),
              "AllocBlock: full, 512 unable to find room for 128 by 1 lightmap");
}

TEST_F(RenderLightmaps, StylesScaleTheSamplesAndSaturate) {
    world.FillSamples(100);
    struct Case {
        int style_value;
        // At 512 the sum is 400 and is held at 255 instead of wrapping round.
        int expected;
    } cases[] = {{256, 200}, {128, 100}, {512, 255}, {0, 0}};
    for (const Case& c : cases) {
        d_lightstylevalue[0] = c.style_value;
        Build();
        EXPECT_EQ(Texel(2, 2)[0], c.expected) << c.style_value;
        EXPECT_EQ(Texel(4, 4)[2], c.expected) << c.style_value;
        EXPECT_EQ(Texel(0, 0)[3], 255);
        // The build remembers the style value it used; a later difference from it is what calls
        // for a rebuild.
        EXPECT_EQ(world.surface.cached_light[0], c.style_value);
    }
}

TEST_F(RenderLightmaps, MapWithoutLightIsWhiteUnlessTenebrae) {
    world.model.lightdata = nullptr;
    world.surface.samples = nullptr;
    Build();
    EXPECT_EQ(Texel(1, 1)[0], 255);
    EXPECT_EQ(Texel(1, 1)[1], 255);
    Cvar_Set("mod_tenebrae", "1");
    Build();
    EXPECT_EQ(Texel(1, 1)[0], 0);
}

TEST_F(RenderLightmaps, DynamicLightThirtyFiveLightsASurfaceMarkedByThree) {
    world.FillSamples(0);
    world.surface.dlightframe = r_frame.framecount;
    // The mask has 32 bits, so light 35 shares bit 3 with light 3 (35 - 32 = 3).
    world.surface.dlightbits = 1 << 3;
    dynlight_t& light = cl_dlights[35];
    light.origin = {8, 8, 8};  // in front of texel (0, 0)
    light.radius = 30;
    light.die = 10;
    light.colour[0] = 1;
    light.colour[1] = 0.5f;
    light.colour[2] = 0;
    Build();
    // Texel (0, 0) is 12 units away by the light's measure: (30 - 8 - 12) x 4 x 256 in red.
    EXPECT_EQ(Texel(0, 0)[0], 80);
    EXPECT_EQ(Texel(0, 0)[1], 40);
    EXPECT_EQ(Texel(0, 0)[2], 0);
    EXPECT_EQ(Texel(4, 4)[0], 0);  // out of reach
    EXPECT_EQ(world.surface.cached_dlight, 1);

    // The next build without the mark takes the light away again.
    world.surface.dlightframe = 0;
    Build();
    EXPECT_EQ(Texel(0, 0)[0], 0);
    EXPECT_EQ(world.surface.cached_dlight, 0);
}

TEST_F(RenderLightmaps, ChangedStyleRebuildsIntoTheBlockAndGrowsItsRectangle) {
    world.FillSamples(100);
    int s, t;
    AllocBlock(7, 7, &s, &t);  // something else first, so that the surface sits off the corner
    world.surface.lightmaptexturenum = AllocBlock(5, 5, &world.surface.light_s, &world.surface.light_t);
    glpoly_t poly{};
    world.surface.polys = &poly;
    // The first build records the current style, so the next call finds nothing changed. Only
    // light_s is needed in the offset because the surface sits in row 0.
    R_BuildLightMap(&world.surface, r_lightmaps.texels[0] + (world.surface.light_s * 4), kLightmapBlockSize);
    r_lightmaps.modified[0] = false;
    r_lightmaps.changed[0] = lightrect_t{};

    const int polys = r_frame.world_polys;
    R_RenderDynamicLightmaps(&world.surface);  // nothing changed
    EXPECT_FALSE(r_lightmaps.modified[0]);
    // The polygon is counted even when its light is left alone.
    EXPECT_EQ(r_frame.world_polys, polys + 1);

    d_lightstylevalue[0] = 128;
    R_RenderDynamicLightmaps(&world.surface);
    EXPECT_TRUE(r_lightmaps.modified[0]);
    const lightrect_t& rect = r_lightmaps.changed[0];
    EXPECT_EQ(rect.left, 7);
    EXPECT_EQ(rect.top, 0);
    EXPECT_EQ(rect.width, 5);
    EXPECT_EQ(rect.height, 5);
    // Row 2, column 7 + 2 = 9 of the atlas lies inside the surface's block. Style 128 leaves the
    // sample of 100 as it is.
    EXPECT_EQ(r_lightmaps.texels[0][(2 * kLightmapBlockSize + 7 + 2) * 4], 100);

    // With r_dynamic 0 the change waits.
    r_lightmaps.modified[0] = false;
    Cvar_Set("r_dynamic", "0");
    d_lightstylevalue[0] = 256;
    R_RenderDynamicLightmaps(&world.surface);
    EXPECT_FALSE(r_lightmaps.modified[0]);
}

TEST_F(RenderLightmaps, TextureAnimationFollowsTheClockAndRefusesBrokenChains) {
    texture_t frames[2]{};
    for (int i = 0; i < 2; ++i) {
        // Each frame covers one step of a cycle of two. The clock runs at ten steps a second, so
        // 0.05 falls in step 0 and 0.15 in step 1.
        frames[i].anim_total = 2;
        frames[i].anim_min = i;
        frames[i].anim_max = i + 1;
        frames[i].anim_next = &frames[1 - i];
    }
    clentity_t entity;
    r_frame.current_entity = &entity;
    cl.time = 0.05;
    EXPECT_EQ(R_TextureAnimation(&frames[0]), &frames[0]);
    cl.time = 0.15;
    EXPECT_EQ(R_TextureAnimation(&frames[0]), &frames[1]);
    // The clock still stands at 0.15, so frame 0 does not match and the search has to follow its
    // link, here to nothing.
    frames[0].anim_next = nullptr;
    EXPECT_EQ(FatalOf([&] { R_TextureAnimation(&frames[0]); }), "R_TextureAnimation: broken cycle");
    // A frame linked to itself never reaches step 1, so the search must give up instead of running
    // for ever.
    frames[0].anim_next = &frames[0];
    EXPECT_EQ(FatalOf([&] { R_TextureAnimation(&frames[0]); }), "R_TextureAnimation: infinite cycle");
}

TEST_F(RenderLightmaps, NovisMarksEveryLeafOnEachPass) {
    r_frame.viewleaf = &world.leafs[1];
    // With the old and the new leaf equal, a pass has nothing to mark unless r_novis is set.
    r_frame.oldviewleaf = &world.leafs[1];
    const int before = r_lightmaps.visframe;
    R_MarkVisibleLeafs();  // same leaf: nothing to do
    EXPECT_EQ(r_lightmaps.visframe, before);
    Cvar_Set("r_novis", "1");
    R_MarkVisibleLeafs();
    EXPECT_EQ(r_lightmaps.visframe, before + 1);
    EXPECT_EQ(world.leafs[1].visframe, before + 1);
    EXPECT_EQ(world.leafs[2].visframe, before + 1);
    // The node above the leaves gets the mark too, so a walk down from the root can reach them.
    EXPECT_EQ(world.node.visframe, before + 1);
}

}  // namespace
