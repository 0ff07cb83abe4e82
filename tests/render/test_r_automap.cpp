/*
 * Checks the two grids and the waypoint table held in the global automap record: the cell
 * arithmetic, the height grid, the coarser ground grid and the waypoint reset. The tests place the
 * player through cl.viewentity, put a one-plane floor under the map where a trace has to hit
 * something, run a console command and read the record back. Order matters in the ground test,
 * because a run of the height grid must come first to store the player height that the ground
 * samples use.
 */
#include "render/r_automap.h"

#include "assets/model.h"
#include "assets/terrain.h"
#include "client/client.h"
#include "core/cvar.h"
#include "server/server.h"
#include "support/console_capture.h"
#include "support/core_env.h"
#include "ui/screen.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A world whose hull 0 is one plane: open above z = 0, solid below.
struct FloorWorld {
    modelslot_t model{};
    mplane_t plane{};
    mclipnode_t node{};
    FloorWorld() {
        plane.normal = {0, 0, 1};
        plane.type = PLANE_Z;
        node.children[0] = CONTENTS_EMPTY;
        node.children[1] = CONTENTS_SOLID;
        model.type = ModelType::Brush;
        model.hulls[0].clipnodes = &node;
        model.hulls[0].planes = &plane;
        cl.worldmodel = &model;
        // The hook reads cl.worldmodel at the time of the call, and the destructor clears both
        // because the model dies with this object.
        env_hooks.client_world = [] { return cl.worldmodel; };
    }
    ~FloorWorld() {
        cl.worldmodel = nullptr;
        env_hooks.client_world = nullptr;
    }
};

void PlacePlayer(const Vec3& origin) {
    cl.viewentity = 1;
    cl_entities[1].origin = origin;
}

TEST(Automap, CellsCoverFortyUnitStepsFromMinus4000) {
    struct Case {
        float coordinate;
        int cell;
    };
    // The upper bound is exclusive: 3999.9 gives 7999.9 / 40 = 199.99, cell 199, while 4000 gives
    // -1. For -4000.1 a range check is needed, since truncating -0.1 / 40 would yield cell 0.
    const Case cases[] = {{-4000, 0},     {-3960.5f, 0}, {-3960, 1},     {0, 100},   {3960, 199},
                          {3999.9f, 199}, {4000, -1},    {-4000.1f, -1}, {1e30f, -1}};
    for (const Case& c : cases) EXPECT_EQ(Automap_CellOf(c.coordinate), c.cell) << c.coordinate;
    EXPECT_EQ(Automap_CellX(0), -4000);
    EXPECT_EQ(Automap_CellX(kAutomapSide - 1), 3960);
    EXPECT_EQ(Ground_CellX(0), -8000);
    EXPECT_EQ(Ground_CellX(kGroundSide - 1), -160);
    for (int i = 0; i < kAutomapSide; ++i) EXPECT_EQ(Automap_CellOf(Automap_CellX(i)), i);
}

TEST(Automap, HeightGridHoldsTheFractionDownToTheFloor) {
    TestCore_Start();
    PlacePlayer({0, 0, 100});
    automap.heights[5][5] = -1;
    EXPECT_EQ(Printed(R_RunAutomap_f), "filling automap..\n");
    EXPECT_EQ(automap.heights[5][5], 1);  // no world: nothing is hit

    FloorWorld floor;
    R_RunAutomap_f();
    EXPECT_EQ(automap.player_z, 100);
    // The trace runs from the player's z of 100 down to -4096 and meets the floor at 0, so the
    // fraction is 100 / 4196, about 0.024.
    const float expected = 100.0f / (100 + 4096);
    for (int cell : {0, 77, kAutomapSide - 1}) {
        EXPECT_NEAR(automap.heights[cell][cell], expected, 0.001f);
        EXPECT_NEAR(automap.heights[cell][kAutomapSide - 1 - cell], expected, 0.001f);
    }
}

TEST(Automap, LargeMinimapFillsTheGroundGridFromTheRememberedHeight) {
    TestCore_Start();
    FloorWorld floor;
    PlacePlayer({0, 0, 300});
    R_RunAutomap_f();  // remembers z 300
    // Moving the player to 9000 tells the remembered height from the current one: the samples must
    // still carry z 300.
    PlacePlayer({0, 0, 9000});
    TestCore_SetVariable(minimap, "5");
    automap.ground[3][4].link_count = 7;
    EXPECT_EQ(Printed(R_RunAutomap_f), "filling wpmap..\n");
    const groundcell_t& cell = automap.ground[3][4];
    EXPECT_EQ(cell.sample, Vec3(-8000 + 3 * 160, -8000 + 4 * 160, 300));
    EXPECT_EQ(cell.ground, 1);
    EXPECT_NEAR(cell.hit.z, kGroundRaise, 0.1f);
    EXPECT_EQ(cell.hit.x, cell.sample.x);
    EXPECT_FLOAT_EQ(cell.normal_sum, 1);
    EXPECT_EQ(cell.link_count, 0);
}

TEST(Automap, WpStartResetsTheTableAndFillsSlotOne) {
    TestCore_Start();
    TestCore_SetVariable(telecheat_x, "5");
    TestCore_SetVariable(telecheat_y, "-6");
    TestCore_SetVariable(telecheat_z, "7");
    PlacePlayer({1, 2, 3});
    // Junk in the slots shows that the reset really writes the fields checked below; the second
    // run repeats it on a table that is already set up.
    for (waypoint_t& point : automap.waypoints) point = waypoint_t{{9, 9, 9}, {9, 9, 9}, 0, 4, 3};
    for (int run = 0; run < 2; ++run) {
        EXPECT_EQ(Printed(R_WpStart_f), "Init WP Matrix\n");
        const waypoint_t& first = automap.waypoints[1];
        EXPECT_EQ(first.free, 0);
        EXPECT_EQ(first.position, Vec3(1, 2, 3));
        EXPECT_EQ(first.position2, Vec3(5, -6, 7));
        EXPECT_EQ(first.previous, 0);
        EXPECT_EQ(first.count, 0);
        for (int slot = 2; slot < kWaypointSlots; ++slot) {
            EXPECT_EQ(automap.waypoints[slot].free, 1);
            EXPECT_EQ(automap.waypoints[slot].count, 0);
        }
    }
}

}  // namespace
