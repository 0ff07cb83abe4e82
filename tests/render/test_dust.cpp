// The dust motes: respawn around the viewer, the range that sends them back, the timed rise.
#include "render/particles/dust.h"

#include "client/client.h"
#include "render/render.h"
#include "support/core_env.h"

#include <gtest/gtest.h>

namespace {

class DustTest : public testing::Test {
protected:
    void SetUp() override {
        TestCore_Start();
        Dust_RegisterVariables();
        cl = client_state_t{};
    }
};

// Dust_Reset only marks motes for respawning, and the next Dust_Move places them. A mote out of
// range likewise takes two moves: the first marks it, the second brings it back.
TEST_F(DustTest, RespawnsAroundTheViewerAndRises) {
    Cvar_Set("r_autodust", "1");
    r_refdef.vieworg = {100, 200, 300};
    cl.time = 5;
    Dust_Reset();
    Dust_Move();
    for (const dustmote_t& mote : dust_motes) {
        ASSERT_FALSE(mote.respawn);
        const float distance = Math_Length(mote.origin - r_refdef.vieworg);
        ASSERT_GE(distance, 2047);
        ASSERT_LE(distance, 4096);
    }
    // 5000 units is beyond the 4096 limit. Mote 1 stays in range, so its height shows the timed
    // rise alone.
    dust_motes[0].origin = r_refdef.vieworg + Vec3(5000, 0, 0);
    const float z1 = dust_motes[1].origin.z;
    cl.time = 6;
    Dust_Move();
    EXPECT_TRUE(dust_motes[0].respawn);
    EXPECT_FLOAT_EQ(dust_motes[1].origin.z, z1 + 1);  // next rise was due
    // The clock has not moved since the last call, so this move may respawn but not raise.
    Dust_Move();
    EXPECT_FALSE(dust_motes[0].respawn);
    EXPECT_LE(Math_Length(dust_motes[0].origin - r_refdef.vieworg), 4096);
    EXPECT_FLOAT_EQ(dust_motes[1].origin.z, z1 + 1);  // not again within 0.01 s

    // With the variable off, a mote equally far out is left unmarked.
    Cvar_Set("r_autodust", "0");
    dust_motes[0].origin = r_refdef.vieworg + Vec3(5000, 0, 0);
    Dust_Move();
    EXPECT_FALSE(dust_motes[0].respawn);
}

}  // namespace
