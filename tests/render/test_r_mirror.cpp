// A room whose floor is a mirror, seen from above: the reflection shows the ceiling and the
// block hanging from it the right way round, through the surface's partial alpha.
#include "render/r_mirror.h"

#include "render/gl_room.h"
#include "render/r_surface.h"

#include <gtest/gtest.h>

namespace {

constexpr int kMirrorGrey = 180;
constexpr int kCeilingGrey = 40;
constexpr int kBlockGrey = 120;
constexpr int kWallGrey = 200;

class MirrorGL : public GLRoom {
protected:
    void SetUp() override {
        GLRoom::SetUp();
        if (IsSkipped()) return;
        // The block hangs from the ceiling on the +x side only, so the reflection's orientation shows.
        Load({{{-256, -256, 0}, {256, 256, 64}, MapContents::Empty, "wall", "mirror", "ceil"},
              {{48, -256, 48}, {256, 256, 64}, MapContents::Solid, "block", "", ""}},
             {{"wall", kWallGrey}, {"mirror", kMirrorGrey}, {"ceil", kCeilingGrey}, {"block", kBlockGrey}});
        LookDown();
    }
    // Looking steeply down at the floor, +x at the top of the view. The view computation sets
    // this before every view; the mirror pass leaves the reflected view behind.
    static void LookDown() {
        r_refdef.vieworg = {0, 0, 32};
        r_refdef.viewangles = {80, 0, 0};
    }
    void ExpectGrey(const RoomPixel& p, int grey, int tolerance = 3) {
        EXPECT_NEAR(p.r, grey, tolerance);
        EXPECT_NEAR(p.b, grey, tolerance);
    }
};

TEST_F(MirrorGL, OpaqueMirrorsAreOrdinarySurfaces) {
    r_mirroralpha.value = 1;
    ExpectGrey(Draw(), kMirrorGrey);
    EXPECT_EQ(r_mirror_chain, nullptr);
    EXPECT_EQ(r_refdef.vieworg.z, 32);  // no reflected pass moved the view
}

TEST_F(MirrorGL, ReflectionShowsTheCeilingTheRightWayRound) {
    r_mirroralpha.value = 0;  // the surface over the reflection is fully clear
    Draw();
    ExpectGrey(Read(kSize / 2, kSize - 8), kBlockGrey);  // the +x side stays at the top
    ExpectGrey(Read(kSize / 2, 8), kCeilingGrey);
    ExpectGrey(Read(kSize / 2, kSize / 2), kCeilingGrey);
    EXPECT_EQ(r_mirror_chain, nullptr);
    EXPECT_FALSE(r_frame.mirror);
    EXPECT_FALSE(r_frame.in_mirror_pass);
    EXPECT_LT(r_refdef.vieworg.z, 0);  // the view keeps the reflected origin below the floor
}

TEST_F(MirrorGL, SurfaceAlphaIsTwoThirdsOfTheVariable) {
    r_mirroralpha.value = 0.75f;  // the surface is half opaque
    ExpectGrey(Draw(), (kMirrorGrey + kCeilingGrey) / 2, 4);
    r_mirroralpha.value = 3;  // clamped to 1: no mirror pass at all
    LookDown();
    ExpectGrey(Draw(), kMirrorGrey);
    EXPECT_EQ(r_mirroralpha.value, 1);
}

}  // namespace
