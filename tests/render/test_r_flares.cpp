// The flare table, flares and glows drawn into a room, and the level reset emptying the table.
#include "render/r_flares.h"

#include "client/cl_main.h"
#include "render/gl_room.h"
#include "render/particles/fx_pool.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

int ActiveFlares() {
    int count = 0;
    for (const flareslot_t& slot : flare_slots) count += slot.active ? 1 : 0;
    return count;
}

TEST(FlareTable, FillsFromTheTopAndDropsThe128th) {
    fx_textures.flare = 7;
    // Out-of-range colours wrap modulo 256: 300 - 256 = 44 and -1 becomes 255, while the fractions
    // of 10.9 and 12.7 are cut off.
    Flare_AddColored({1, 2, 3}, 10.9f, 0, 320, 300, -1, 12.7f);
    const flareslot_t& first = flare_slots[kMaxFlares - 1];
    EXPECT_TRUE(first.active);
    EXPECT_EQ(first.origin.y, 2);
    EXPECT_EQ(first.size, 10);
    EXPECT_EQ(first.alpha, 320);  // kept whole, drawn with its low byte
    EXPECT_EQ(first.red, 44);     // colours keep their low byte
    EXPECT_EQ(first.green, 255);
    EXPECT_EQ(first.blue, 12);
    EXPECT_EQ(first.texture, 7);

    // The first flare plus these kMaxFlares - 2 fill every slot but slot 0, which stays free. The
    // last one added lands in slot 1.
    for (int i = 1; i < kMaxFlares - 1; ++i) Flare_Add({}, NAN, 1, 1e30f, 0, 0, 0, 3);
    EXPECT_EQ(ActiveFlares(), kMaxFlares - 1);
    EXPECT_FALSE(flare_slots[0].active);
    EXPECT_EQ(flare_slots[1].size, 0);  // a size that is no number counts as 0
    // No slot is left for this flare, so it must vanish without replacing another; its x of 9 is a
    // marker that no slot may hold.
    Flare_Add({9, 9, 9}, 5, 2, 5, 1, 1, 1, 3);
    EXPECT_EQ(ActiveFlares(), kMaxFlares - 1);
    for (const flareslot_t& slot : flare_slots) EXPECT_NE(slot.origin.x, 9);

    // The table is global and this suite has no fixture, so emptying it here lets the next test
    // start from zero active flares.
    Flare_ClearAll();
    EXPECT_EQ(ActiveFlares(), 0);
}

TEST(FlareTable, WhiteFlaresOnlyWhileFlaresAreDrawn) {
    r_drawflares.value = 0;
    Flare_AddWhite({}, 10, 0, 50);
    EXPECT_EQ(ActiveFlares(), 0);
    r_drawflares.value = 1;
    Flare_AddWhite({}, 10, 0, 50);
    const flareslot_t& slot = flare_slots[kMaxFlares - 1];
    EXPECT_TRUE(slot.active);
    // A colour is at most 255, so the sum reaches 765 only when all three are full.
    EXPECT_EQ(slot.red + slot.green + slot.blue, 3 * 255);
}

TEST(FlareTable, TheClientsLevelResetEmptiesIt) {
    TestCore_Start();
    // The lasting kind outlives a drawing pass, so it is the kind that depends on the reset to go
    // away.
    Flare_Add({}, 10, kFlareKindLasting, 50, 1, 1, 1, 0);
    CL_ResetLevelState();
    EXPECT_EQ(ActiveFlares(), 0);
}

constexpr int kWallGrey = 40;

// A long room seen along +x from (0, 0, 32), with a pillar across the view at x = 100..116.
class FlareGL : public GLRoom {
protected:
    void SetUp() override {
        GLRoom::SetUp();
        // A skip in the base SetUp only returns from that function, so without this check the
        // loading below would still run.
        if (IsSkipped()) return;
        Load({{{-256, -256, 0}, {256, 256, 64}, MapContents::Empty, "wall", "", ""},
              {{100, -16, 0}, {116, 16, 64}, MapContents::Solid, "wall", "", ""}},
             {{"wall", kWallGrey}});
        r_refdef.vieworg = {0, 0, 32};
        r_refdef.viewangles = {};
        char name[32] = "flare";
        // An all-white texture leaves the flare's own colour unchanged, so the pixel checks depend
        // on that colour alone.
        const std::vector<std::uint8_t> white(4 * 4 * 4, 255);
        fx_textures.flare = GL_LoadTexture(name, 4, 4, white.data(), false, true, 4);
        Flare_ClearAll();
    }
};

constexpr Vec3 kInFront{80, 0, 32};
constexpr Vec3 kBehindPillar{200, 0, 32};

TEST_F(FlareGL, DrawnWhenVisibleOrAlwaysKindAndRemovedUnlessLasting) {
    struct Case {
        int kind;
        Vec3 at;
        bool drawn;
    } cases[] = {
        {0, kInFront, true},
        {0, kBehindPillar, false},
        {kFlareKindAlways, kBehindPillar, true},
        {kFlareKindDepthTested, kInFront, true},
        {kFlareKindDepthTested, kBehindPillar, false},
        {kFlareKindLasting, kInFront, true},
    };
    ASSERT_NEAR(Draw().r, kWallGrey, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " at x " << c.at.x);
        Flare_ClearAll();
        Flare_AddColored(c.at, 16, c.kind, 255, 255, 0, 0);
        // Red 255 added to the grey of 40 saturates well above 200, while green gets 0 added and
        // stays at 40.
        const RoomPixel p = Draw();
        EXPECT_EQ(p.r > 200, c.drawn) << p.r;
        EXPECT_NEAR(p.g, kWallGrey, 2);  // added on top of the wall
        const bool lasting = c.kind == kFlareKindLasting;
        // Hidden flares are removed too: a kind 0 flare behind the pillar is not seen, yet its
        // slot is free after the pass.
        EXPECT_EQ(ActiveFlares(), lasting ? 1 : 0);
        EXPECT_EQ(Draw().r > 200, lasting);  // only the lasting kind shows a second time
    }
}

TEST_F(FlareGL, NothingDrawnOrRemovedWhileFlaresAreOff) {
    r_drawflares.value = 0;
    Flare_AddColored(kInFront, 16, kFlareKindAlways, 255, 255, 0, 0);
    EXPECT_NEAR(Draw().r, kWallGrey, 2);
    // This kind is not lasting, so its slot would be empty by now if the pass had handled it.
    EXPECT_EQ(ActiveFlares(), 1);
    r_drawflares.value = 1;
    EXPECT_GT(Draw().r, 200);
}

TEST_F(FlareGL, GlowAddsItsColourUnlessTheViewerIsInside) {
    static modelslot_t model{};
    model.glow_radius = 24;
    model.glow_colour = {0, 1, 0};
    clentity_t entity;
    entity.model = &model;
    struct Case {
        float x;
        bool drawn;
    } cases[] = {{80, true}, {20, false}};
    // The eye is at x = 0 and the glow radius is 24: from 80 units away the glow shows, from 20
    // the eye is inside it and nothing is added.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        entity.origin = {c.x, 0, 32};
        Draw();
        // The glow is placed by the entity's world origin, so the world matrix is loaded again
        // rather than relying on what Draw left current.
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixf(r_frame.world_matrix);
        R_DrawEntityGlow(&entity);
        const RoomPixel p = Read(kSize / 2, kSize / 2);
        EXPECT_EQ(p.g > 200, c.drawn) << p.g;
        EXPECT_NEAR(p.r, kWallGrey, 2);
    }
}

}  // namespace
