// The hull tests: the box hull in both precisions, the line tests without a map, against the
// server's world, and the client's against brush entities (rotated, started inside), and the hull
// that a box picks on each map version.
#include "client/cl_trace.h"
#include "server/world_env.h"

namespace {

TEST(Collision, BoxHullStopsBothPrecisionsInFrontOfTheFace) {
    box_hull_t box;
    Hull_BuildBox(box);
    const hull_t* hull = Hull_SetBox(box, {-10, -10, -10}, {10, 10, 10});
    EXPECT_EQ(SV_HullPointContents(hull, 0, {0, 0, 0}), CONTENTS_SOLID);
    EXPECT_EQ(SV_HullPointContents(hull, 0, {0, 11, 0}), CONTENTS_EMPTY);

    tracehit fast = Trace_Fresh({50, 0, 0});
    EXPECT_EQ(SV_RecursiveHullCheck(hull, 0, 0, 1, {-50, 0, 0}, {50, 0, 0}, fast), 0);
    tracehit precise = Trace_Fresh({50, 0, 0});
    Trace_HullCheckPrecise(hull, {-50, 0, 0}, {50, 0, 0}, precise);
    for (const tracehit* t : {&fast, &precise}) {
        EXPECT_NEAR(t->endpos.x, -10.03125, 1e-3);
        EXPECT_NEAR(t->fraction, 39.96875 / 100, 1e-5);
        EXPECT_EQ(t->plane.normal, Vec3(-1, 0, 0));
        EXPECT_EQ(t->plane.dist, 10);
        EXPECT_FALSE(t->startsolid);
        EXPECT_FALSE(t->allsolid);
    }
    // From inside: start and all solid, the fraction untouched.
    tracehit inside = Trace_Fresh({5, 0, 0});
    SV_RecursiveHullCheck(hull, 0, 0, 1, {0, 0, 0}, {5, 0, 0}, inside);
    EXPECT_TRUE(inside.startsolid && inside.allsolid);
    EXPECT_EQ(inside.fraction, 1);

    EXPECT_EQ(HostErrorText([&] { SV_HullPointContents(hull, 9, {}); }),
              "SV_HullPointContents: bad node number");
    tracehit bad = Trace_Fresh({});
    EXPECT_EQ(HostErrorText([&] {
                  SV_RecursiveHullCheck(hull, 6, 0, 1, {}, {1, 0, 0}, bad);
              }),
              "SV_RecursiveHullCheck: bad node number");
}

TEST(Collision, WithoutAMapLinesPassAndPointsAreEmpty) {
    Vec3 end;
    EXPECT_EQ(View_TraceAll({0, 0, 0}, {100, 0, 0}, &end, nullptr), 1);
    EXPECT_EQ(end, Vec3(100, 0, 0));
    EXPECT_EQ(trace_hit_entity, -1);
    EXPECT_EQ(View_TraceWorld({0, 0, 0}, {100, 0, 0}, nullptr, nullptr), 1);
    EXPECT_EQ(World_ContentsAtPoint({0, 0, 0}), CONTENTS_EMPTY);
}

TEST(Collision, HullPickedByBoxAndMapVersion) {
    modelslot_t k1{}, four{};
    four.hl_format = 1;
    struct Row {
        Vec3 mins, maxs;
        int k1_hull, four_hull;
    };
    const Row rows[] = {
        {{0, 0, 0}, {2, 2, 2}, 0, 0},
        {{-16, -16, -24}, {16, 16, 32}, 1, 1},  // 56 high
        {{-16, -16, -18}, {16, 16, 18}, 1, 3},  // 36 high: lower than 54
        {{-32, -32, -24}, {32, 32, 64}, 2, 2},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(Trace_HullForBox(&k1, row.mins, row.maxs), row.k1_hull);
        EXPECT_EQ(Trace_HullForBox(&four, row.mins, row.maxs), row.four_hull);
    }
}

using ClientTrace = WorldEnv;

// Without a client world model, line tests read the server's (a dedicated server).
TEST_F(ClientTrace, LinesUseTheServerWorldWithoutAClient) {
    Start();
    Vec3 end, normal;
    const float f = View_TraceWorld({0, 0, 100}, {0, 0, -100}, &end, &normal);
    EXPECT_LT(f, 1);
    EXPECT_NEAR(end.z, 0.03125, 1e-3);
    EXPECT_EQ(normal, Vec3(0, 0, 1));
    EXPECT_EQ(World_ContentsAtPoint({-400, -400, 50}), CONTENTS_WATER);
    EXPECT_EQ(World_ContentsAtPoint({0, 0, -10}), CONTENTS_SOLID);
    EXPECT_EQ(World_ImpactContents({0, 0, 50}), CONTENTS_EMPTY);
}

TEST_F(ClientTrace, RotatedDoorIsHitWhereItsShapeLies) {
    Start();
    modelslot_t* door = sv.models[2];
    const Vec3 zero;
    tracehit t;
    // Turned a quarter about the origin, the door lies across y -300..-260 at x -16..16.
    ASSERT_EQ(
        CL_ClipToEntity(t, 5, door, zero, {0, 90, 0}, zero, zero, {0, -200, 32}, zero, zero, {0, -400, 32}),
        1);
    EXPECT_NEAR(t.endpos.y, -260 + 0.03125, 0.01);
    EXPECT_NEAR(t.plane.normal.x, 0, 1e-5);
    EXPECT_NEAR(t.plane.normal.y, 1, 1e-5);
    EXPECT_EQ(CL_ClipToEntity(t, 5, door, zero, {}, zero, zero, {0, -200, 32}, zero, zero, {0, -400, 32}), 0);

    // Started inside the unturned door: reported, fraction still 1.
    EXPECT_EQ(CL_ClipToEntity(t, 5, door, zero, {}, zero, zero, {-280, 0, 32}, zero, zero, {-280, 0, 40}), 1);
    EXPECT_EQ(t.fraction, 1);
    EXPECT_TRUE(t.startsolid);

    // The listed brush entities join the world in View_TraceAll.
    Trace_AddBrushEntity({7, door, zero, zero, zero, zero});
    Vec3 end;
    EXPECT_LT(View_TraceAll({-450, 0, 32}, {-200, 0, 32}, &end, nullptr), 1);
    EXPECT_EQ(trace_hit_entity, 7);
    EXPECT_NEAR(end.x, kDoorX - 0.03125, 0.01);
    EXPECT_EQ(View_TraceAll({-450, 100, 32}, {-200, 100, 32}, nullptr, nullptr), 1);
    EXPECT_EQ(trace_hit_entity, 0);
    Trace_ClearBrushEntities();
    EXPECT_EQ(Trace_BrushEntityCount(), 0);
}

}  // namespace
