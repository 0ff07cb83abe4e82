// Effects drawn into a dark room: an explosion event and a burst of bouncing sparks show their
// colours where they were made; and bubbles rising in water that has no surface die out without
// filling the pool.
#include "client/cl_tent.h"
#include "client/client.h"
#include "client/keys.h"
#include "core/host_clock.h"
#include "core/message.h"
#include "net/protocol.h"
#include "render/gl_room.h"
#include "render/particles/fx_ambient.h"
#include "render/particles/fx_pool.h"
#include "render/particles/sparks.h"
#include "render/small_world.h"
#include "server/sv_main.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstdlib>

namespace {

constexpr int kWallGrey = 30;

// Counts of the pixels of one kind inside and outside a square around the centre.
struct PixelCounts {
    int inside = 0;
    int outside = 0;
};

bool Orange(const std::uint8_t* p) {
    return p[0] > kWallGrey + 60 && p[0] > p[1] + 30 && p[1] > p[2] + 20;
}

// A long dark room seen along +x from (0, 0, 32).
class FxGL : public GLRoom {
protected:
    void SetUp() override {
        GLRoom::SetUp();
        if (IsSkipped()) return;
        Load({{{-256, -256, 0}, {256, 256, 64}, MapContents::Empty, "wall", "", ""}}, {{"wall", kWallGrey}});
        r_refdef.vieworg = {0, 0, 32};
        r_refdef.viewangles = {};
        key_dest = KeyDest::Game;
        cl.time = cl.oldtime = 1;
        std::srand(3);
    }

    // Reads one event through the reader, as it arrives after its message code.
    static void Event(int type, const Vec3& at) {
        static std::uint8_t storage[64];
        SZ_Attach(net_message, storage, sizeof storage);
        MSG_PutByte(net_message, type);
        for (int i = 0; i < 3; ++i) MSG_PutCoord(net_message, at[i]);
        MSG_StartReading();
        CL_ParseTEnt();
    }

    // The pixels of the last drawn frame that `kind` accepts, inside and outside the square of
    // half side `half` around the centre.
    template <typename Kind>
    static PixelCounts Count(Kind kind, int half) {
        glFinish();
        static std::uint8_t frame[kSize * kSize * 4];
        glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, frame);
        PixelCounts counts;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                if (!kind(frame + 4 * (y * kSize + x))) continue;
                const bool near = std::abs(x - kSize / 2) <= half && std::abs(y - kSize / 2) <= half;
                ++(near ? counts.inside : counts.outside);
            }
        return counts;
    }
};

TEST_F(FxGL, AnExplosionBurnsWhiteHotAndOrangeAtItsPointAndLightsIt) {
    Draw();
    EXPECT_EQ(Count(Orange, kSize).inside, 0);

    // The flames rise 4 units above the point: to eye height, the middle of the view.
    Event(TempEntity::Explosion, {96, 0, 28});
    const dynlight_t* light = nullptr;
    for (const dynlight_t& l : cl_dlights)
        if (l.radius == 500) light = &l;
    ASSERT_NE(light, nullptr);
    EXPECT_FLOAT_EQ(light->origin.x, 96);

    // A white-hot core of flames and flare at the point, ringed with orange.
    const RoomPixel core = Draw();
    EXPECT_GT(core.r, 200);
    EXPECT_GT(core.g, 150);
    EXPECT_GT(Count(Orange, 16).inside, 20);

    // The flames burn out: after their five seconds and the dying fade, no orange is left.
    for (int i = 0; i < 70; ++i) Draw();
    EXPECT_EQ(Count(Orange, kSize).inside, 0);
}

TEST_F(FxGL, BouncingSparksShowTheirOrangeAroundThePoint) {
    // Kind 3 sparks of speed 12: discs of radius 6..18 spread up to 19 units about the point.
    EXPECT_GT(R_SparkEmit({80, 0, 32}, 12, 12, 1, 3), 0);
    Draw();
    const PixelCounts orange = Count(Orange, 16);
    EXPECT_GT(orange.inside, 8);
    EXPECT_EQ(orange.outside, 0);

    // Away from the game the emitter makes nothing.
    R_SparkClear();
    key_dest = KeyDest::Console;
    EXPECT_EQ(R_SparkEmit({80, 0, 32}, 12, 12, 1, 3), 0);
    Draw();
    EXPECT_EQ(Count(Orange, kSize).inside, 0);
}

// Water everywhere: a bubble never reaches a surface.
TEST(FxBubbles, DeepWaterWithoutASurfaceNeverFillsThePool) {
    constexpr int kPoolSize = 2048;
    static fxparticle_t records[kPoolSize];
    TestCore_Start();
    SmallWorld world{2};
    world.leafs[1].contents = world.leafs[2].contents = CONTENTS_WATER;
    cl = client_state_t{};
    cl.worldmodel = &world.model;
    cl.time = cl.oldtime = 10;
    host_delayer.value = 1;
    sv_gravity.value = 800;
    fx_pool.records = records;
    fx_pool.size = kPoolSize;
    R_FxClear();
    fx_hooks.bubble = R_FxBubble;
    std::srand(11);

    // One source of one bubble a second, stepped at 100 frames a second.
    int most = 0;
    for (int frame = 0; frame < 3000; ++frame) {
        if (frame % 100 == 0 && frame < 1000) R_FxBubble({0, 0, -64});
        cl.oldtime = cl.time;
        cl.time += 0.01;
        R_FxRun();
        if (fx_pool.active_count > most) most = fx_pool.active_count;
    }
    EXPECT_GT(most, 10);  // the bubbles did leave trails
    EXPECT_LT(most, kPoolSize / 4);
    EXPECT_EQ(fx_pool.active_count, 0);  // and all of them died out
    EXPECT_EQ(fx_pool.active, nullptr);
}

}  // namespace
