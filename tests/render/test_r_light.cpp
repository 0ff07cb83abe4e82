/*
 * Checks light styles, the fragment lists that tie static entities to leaves, the marking of
 * surfaces by dynamic lights, and light sampling at a point, on a small hand-built world. The
 * fixture hangs that world on cl.worldmodel and puts the frame count, the dynamic lights and the
 * style values into a known state. The frame count links the steps: it is stamped on marked
 * surfaces, and raising it lets an entity be listed again.
 */
#include "render/r_light.h"

#include "render/r_setup.h"
#include "render/r_surface.h"
#include "render/render.h"
#include "small_world.h"
#include "support/console_capture.h"
#include "support/core_env.h"
#include "support/errors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

class RenderLight : public testing::Test {
protected:
    void SetUp() override {
        TestCore_Start();
        R_Startup();
        cl = client_state_t{};
        cl.worldmodel = &world.model;
        r_frame.framecount = 7;
        for (dynlight_t& light : cl_dlights) light = dynlight_t{};
        for (int& value : d_lightstylevalue) value = 256;
    }
    SmallWorld world;
};

void SetStyle(int index, const char* letters) {
    lightstylerec_t& style = cl_lightstyle[index];
    // The letters are copied without a terminator; the length alone says where the style ends.
    style.length = static_cast<int>(std::strlen(letters));
    std::memcpy(style.map, letters, style.length);
}

TEST_F(RenderLight, StyleValuesFollowTheirLettersAndTheClock) {
    SetStyle(0, "az");
    SetStyle(1, "m");
    SetStyle(2, "0");  // below 'a': the letter is signed, so the value drops below the base
    cl_lightstyle[3].length = 0;
    struct Case {
        double time;
        int style;
        int value;
    } cases[] = {
        {0.05, 0, 3},   {0.15, 0, 628}, {0.25, 0, 3}, {0.15, 1, 303}, {0.15, 2, ('0' - 'a') * 25 + 3},
        {0.15, 3, 256},
    };
    // A letter is worth 25 per step from 'a' on top of a base of 3, and the clock moves ten
    // letters a second. At 0.15 "az" is on 'z', 25 * 25 + 3 = 628; at 0.25 it has wrapped round to
    // 'a'. A style of length 0 gives 256.
    for (const Case& c : cases) {
        cl.time = c.time;
        R_UpdateLightStyles();
        EXPECT_EQ(d_lightstylevalue[c.style], c.value) << "style " << c.style << " at " << c.time;
    }
    Cvar_Set("r_baselight", "10");
    cl.time = 0.05;
    R_UpdateLightStyles();
    // The base replaces the 3: 'a' adds 0 * 25 to it.
    EXPECT_EQ(d_lightstylevalue[0], 10);
}

TEST_F(RenderLight, StaticEntityAcrossTwoLeavesIsListedOnce) {
    SmallWorld_FreeFragments();
    modelslot_t box{};
    box.mins = {-8, -8, -8};
    box.maxs = {8, 8, 8};
    clentity_t torch;
    torch.model = &box;
    // The box reaches from x = -8 to 8, so each side of the plane gets a fragment and the node
    // that splits it becomes the topnode.
    torch.origin = {0, 32, 32};  // straddles the plane x = 0
    R_LinkEntityFrags(&torch);
    ASSERT_NE(torch.efrag, nullptr);
    ASSERT_NE(torch.efrag->entitynext, nullptr);
    EXPECT_EQ(torch.topnode, &world.node);
    EXPECT_EQ(world.leafs[1].efrags->entity, &torch);
    EXPECT_EQ(world.leafs[2].efrags->entity, &torch);

    r_visibleents.count = 0;
    R_StoreEfrags(world.leafs[1].efrags);
    R_StoreEfrags(world.leafs[2].efrags);
    // The entity hangs in both leaves, but having been listed in this frame keeps the second call
    // from adding it again.
    EXPECT_EQ(r_visibleents.count, 1);
    ++r_frame.framecount;  // the next pass lists it again
    R_StoreEfrags(world.leafs[2].efrags);
    EXPECT_EQ(r_visibleents.count, 2);

    R_UnlinkEntityFrags(&torch);
    EXPECT_EQ(torch.efrag, nullptr);
    EXPECT_EQ(world.leafs[1].efrags, nullptr);
    EXPECT_EQ(world.leafs[2].efrags, nullptr);
    int free_count = 0;
    for (entfrag_t* f = cl.free_efrags; f; f = f->entitynext) ++free_count;
    // Both fragments must be back in the pool, or repeated linking and unlinking would drain it.
    EXPECT_EQ(free_count, MAX_ENTFRAGS);

    // A pool of one fragment links one leaf and says so.
    SmallWorld_FreeFragments(1);
    const std::string printed = Printed([&] { R_LinkEntityFrags(&torch); });
    EXPECT_NE(printed.find("Too many efrags!\n"), std::string::npos);
    ASSERT_NE(torch.efrag, nullptr);
    EXPECT_EQ(torch.efrag->entitynext, nullptr);

    box.type = static_cast<ModelType>(7);
    EXPECT_EQ(FatalOf([&] { R_StoreEfrags(torch.efrag); }), "R_StoreEfrags: Bad entity type 7\n");
}

TEST_F(RenderLight, DynamicLightsMarkTheSurfacesTheyReach) {
    cl.time = 5;
    struct Case {
        const char* what;
        Vec3 origin;
        float radius, die;
        bool marked;
    } cases[] = {
        {"in front, close", {10, 32, 32}, 50, 10, true},
        {"beside the surface, out of reach", {10, 200, 32}, 50, 10, false},
        {"radius 0", {10, 32, 32}, 0, 10, false},
        {"died before now", {10, 32, 32}, 50, 4, false},
    };
    for (const Case& c : cases) {
        // The frame count stays at 7 through the loop, so marks left by one case would pass for a
        // result of the next.
        world.surface.dlightframe = 0;
        world.surface.dlightbits = 0;
        // Index 35 lies past the 32 bits of a mask word and comes out as bit 35 - 32 = 3.
        dynlight_t& light = cl_dlights[35];
        light.origin = c.origin;
        light.radius = c.radius;
        light.die = c.die;
        R_MarkAllDlights();
        EXPECT_EQ(world.surface.dlightframe == r_frame.framecount && world.surface.dlightbits == (1 << 3),
                  c.marked)
            << c.what;
    }
}

TEST_F(RenderLight, SamplingAddsTheLightmapBelowThePointToTheAmbient) {
    // This world's surface serves as a floor and replaces the fixture's world, so that a search
    // downwards from z = 10 can meet it.
    SmallWorld floor(2);
    cl.worldmodel = &floor.model;
    floor.FillSamples(128);
    const Vec3 above{32, 32, 10};
    EXPECT_EQ(R_SampleLight(above), 130);  // ambient 2 plus 128 at style value 256
    EXPECT_EQ(r_frame.shadelight, Vec3(130, 130, 130));

    floor.surface.samples = nullptr;  // the surface ends the search without adding light
    EXPECT_EQ(R_SampleLight(above), 2);
    EXPECT_EQ(r_frame.shadelight, Vec3(2, 2, 2));

    floor.model.lightdata = nullptr;
    // Without light data the result is full brightness, and the ambient of 2 is not added.
    EXPECT_EQ(R_SampleLight(above), 255);
    EXPECT_EQ(r_frame.shadelight, Vec3(255, 255, 255));
}

}  // namespace
