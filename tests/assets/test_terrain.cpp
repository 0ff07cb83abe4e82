/*
 * Exercises the height-grid terrain: its variables and commands, loading a raw grid from disk and
 * attaching it to a map, tracing points against the ground, and cutting the grid into triangle
 * strips. The fixture replaces the engine with hooks that read file-scope state, so a test
 * switches map or server type by repointing client_world and server_world. One global record,
 * env_grid, holds the heights for whichever map loaded last, and both it and the map slots are
 * cleared before each test. Console() drives the commands as typed lines and returns what they
 * print.
 */
#include "assets/model.h"
#include "assets/terrain.h"
#include "core/cmd.h"
#include "core/strings.h"
#include "os/terminal.h"
#include "support/core_env.h"
#include "support/temp_folder.h"
#include "writers/bytes.h"

#include "support/console_capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// What the terrain reads of an entity; the test hands these out as opaque entity pointers.
struct test_entity {
    float mins_z = 0;
    float flags = 0;
};
constexpr int kOnGroundBit = 512;

// The pointer is an opaque handle: the hooks below cast it back to test_entity, so it must not
// reach code that reads a real edict.
edict* AsEdict(test_entity& entity) {
    return reinterpret_cast<edict*>(&entity);
}

// Two map slots; on a listen server the client and the server share the world slot.
modelslot_t maps[2];
// Read by the hooks at the time of the call, so assigning here changes the world without
// installing the hooks again.
modelslot_t* client_world = nullptr;
modelslot_t* server_world = nullptr;
std::vector<Vec3> markers;

std::string Console(const char* line) {
    return Printed([line] { Cmd_RunLine(line, CmdSource::Command); });
}

// A grid whose cell (x, y) holds (x + y) % 256, with cell (10, 20) at 100.
Bytes GridBytes(std::size_t size = kEnvGridBytes, std::uint8_t offset = 0) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>((i / kEnvGridSize + i % kEnvGridSize + offset) % 256);
    // The marked cell is byte 10 * 514 + 20 = 5160; the deliberately short files end before it and
    // must not be written past their end.
    if (size > 10 * kEnvGridSize + 20) bytes[10 * kEnvGridSize + 20] = 100;
    return bytes;
}

class Terrain : public testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(base / "ov1/maps");
        TestCore_Start({}, base.path().c_str());
        Env_Init();
        // The record and the slots are globals, and a grid left attached by an earlier test would
        // make the next load report that the model already has one.
        env_grid = {};
        maps[0] = maps[1] = {};
        Com_StrCopyTo(maps[0].name, "maps/e1m1.bsp");
        Com_StrCopyTo(maps[1].name, "maps/e1m2.bsp");
        client_world = server_world = &maps[0];
        markers.clear();
        env_hooks.client_world = [] { return client_world; };
        env_hooks.server_world = [] { return server_world; };
        env_hooks.entity_mins_z = [](const edict* e) {
            return reinterpret_cast<const test_entity*>(e)->mins_z;
        };
        env_hooks.set_on_ground = [](edict* e, bool on_ground) {
            float& flags = reinterpret_cast<test_entity*>(e)->flags;
            // Flags are stored as a float, so they pass through int for the bit operation and
            // back.
            const int bits = static_cast<int>(flags);
            flags = static_cast<float>(on_ground ? bits | kOnGroundBit : bits & ~kOnGroundBit);
        };
        env_hooks.marker = [](const Vec3& point) { markers.push_back(point); };
    }
    void WriteMap(const char* name, const Bytes& bytes) {
        ASSERT_TRUE(WriteFileBytes(base / (std::string("ov1/maps/") + name), bytes));
    }
    TempFolder base;
};

TEST_F(Terrain, VariablesAndCommandsAreRegistered) {
    const char* const names[] = {"env_engine", "env_dist",        "env_detaildist", "env_x",  "env_y",
                                 "env_z",      "env_sx",          "env_sy",         "env_sz", "env_sdetail",
                                 "env_stex",   "env_hiddenworld", "env_compiled"};
    const char* const defaults[] = {"0",  "8", "1",  "-4096", "-500", "-4096", "20",
                                    "20", "4", "40", "1",     "0",    "1"};
    // Newest first: the list runs backwards through the order of registration.
    const cvar_rec* variable = cvar_vars;
    // Thirteen variables, so the walk starts at index 12 and ends with the first one registered.
    for (int i = 12; i >= 0; --i, variable = variable->next) {
        ASSERT_NE(variable, nullptr);
        EXPECT_STREQ(variable->name, names[i]);
        EXPECT_STREQ(variable->string, defaults[i]);
        EXPECT_EQ(variable->archive, 1);
    }
    EXPECT_TRUE(Cmd_IsCommand("loadenv"));
    EXPECT_EQ(Console("env"),
              "x/y/z: -4096.000000 -500.000000 -4096.000000\nsx/sy/sz: 20.000000 20.000000 4.000000\n");
}

TEST_F(Terrain, LoadenvReportsAndRecordsTheAskedPath) {
    EXPECT_EQ(Console("loadenv"), "Error: No env has been set\n");
    EXPECT_EQ(Console("loadenv maps/e1m1.raw"), "");  // switched off: ignored, nothing recorded
    EXPECT_EQ(Console("loadenv"), "Error: No env has been set\n");
    // The usage text appears even while the terrain is switched off, so the argument count is
    // checked before env_engine.
    EXPECT_EQ(Console("loadenv a b"), "Usage: loadenv envname\n");

    Cvar_Set("env_engine", "1");
    EXPECT_EQ(Console("loadenv maps/none.raw"), "----- NO buff -----\n");
    EXPECT_EQ(Console("loadenv"), "Current env: maps/none.raw\n");  // recorded though it failed
    EXPECT_EQ(maps[0].env_grid, nullptr);

    Cvar_Set("env_engine", "0");
    // Asking for the current path works with the terrain off; the switch stops loading, not
    // reporting.
    EXPECT_EQ(Console("loadenv"), "Current env: maps/none.raw\n");

    Cvar_Set("env_engine", "1");
    // The refusal must come before the path is stored, so the name from the previous attempt is
    // still there afterwards.
    const std::string long_path(300, 'a');
    EXPECT_NE(Printed([&] { Env_Load(long_path.c_str()); }).find("Terrain path too long"), std::string::npos);
    EXPECT_STREQ(env_grid.name, "maps/none.raw");
}

TEST_F(Terrain, LoadingAttachesOnceToTheClientWorld) {
    Cvar_Set("env_engine", "1");
    WriteMap("e1m1.raw", GridBytes());
    EXPECT_EQ(Console("loadenv maps/e1m1.raw"), "mod name e1m1\n----- ENV Environment loaded -----\n");
    ASSERT_EQ(maps[0].env_grid, &env_grid);
    EXPECT_EQ(env_grid.rows, kEnvGridSize);
    EXPECT_EQ(env_grid.cols, kEnvGridSize);
    EXPECT_EQ(env_grid.origin, Vec3(0, 0, 0));
    // These are the values set on attaching, not the env_ variables, whose default scale is 20,
    // 20, 4; placement is applied separately.
    EXPECT_EQ(env_grid.scale, Vec3(256, 256, 4));
    EXPECT_EQ(env_grid.heights[10 * kEnvGridSize + 20], 100);
    // Heights are stored x first, at x * 514 + y, so this is cell (3, 4) with 3 + 4 = 7.
    EXPECT_EQ(env_grid.heights[3 * kEnvGridSize + 4], 7);

    // The same level's terrain again keeps the first grid.
    WriteMap("e1m1.raw", GridBytes(kEnvGridBytes, 50));
    EXPECT_EQ(Console("loadenv maps/e1m1.raw"),
              "Model already has enviroment\n----- ENV Environment loaded -----\n");
    EXPECT_EQ(env_grid.heights[3 * kEnvGridSize + 4], 7);

    // No world at all.
    client_world = server_world = nullptr;
    EXPECT_EQ(Printed([] { Env_Load("maps/e1m1.raw"); }),
              "Not env model loaded error\n----- ENV Environment loaded -----\n");
    // With neither world present, attaching from null data prints nothing.
    EXPECT_EQ(Printed([] { Env_Attach(&maps[1], nullptr, 0); }), "");
}

TEST_F(Terrain, ShortFilesAreRefusedAndLeaveTheTerrainAsItWas) {
    Cvar_Set("env_engine", "1");
    // The last size is one byte short of the 264196 needed, which pins the limit exactly.
    for (std::size_t size :
         {std::size_t{0}, std::size_t{1}, std::size_t{kEnvGridSize}, std::size_t{kEnvGridBytes - 1}}) {
        SCOPED_TRACE(size);
        WriteMap("short.raw", GridBytes(size));
        const std::string printed = Console("loadenv maps/short.raw");
        EXPECT_NE(printed.find("Env_Attach: maps/short.raw: needs 264196 bytes at offset 0 of " +
                               std::to_string(size)),
                  std::string::npos)
            << printed;
        EXPECT_EQ(maps[0].env_grid, nullptr);
    }
    // A longer file uses its first 514 x 514 bytes.
    WriteMap("long.raw", GridBytes(kEnvGridBytes + 1000));
    Console("loadenv maps/long.raw");
    EXPECT_EQ(maps[0].env_grid, &env_grid);
}

TEST_F(Terrain, ALaterMapRefillsTheRecordAndAnEarlierOneGetsItsOwnBack) {
    Cvar_Set("env_engine", "1");
    WriteMap("e1m1.raw", GridBytes());
    WriteMap("e1m2.raw", GridBytes(kEnvGridBytes, 50));
    Console("loadenv maps/e1m1.raw");

    client_world = server_world = &maps[1];
    Console("loadenv maps/e1m2.raw");
    EXPECT_EQ(env_grid.heights[3 * kEnvGridSize + 4], 57);
    EXPECT_EQ(maps[1].env_grid, &env_grid);
    // If this slot kept its pointer, the first map would silently stand on the second map's
    // ground, and the reload below would stop at the message that a grid is already there.
    EXPECT_EQ(maps[0].env_grid, nullptr);  // the record no longer holds its grid

    client_world = server_world = &maps[0];
    EXPECT_EQ(Console("loadenv maps/e1m1.raw"), "mod name e1m1\n----- ENV Environment loaded -----\n");
    EXPECT_EQ(env_grid.heights[3 * kEnvGridSize + 4], 7);
}

TEST_F(Terrain, PointTestsAgainstThePlacedGround) {
    Cvar_Set("env_engine", "1");
    WriteMap("e1m1.raw", GridBytes());
    Console("loadenv maps/e1m1.raw");
    Env_ApplyPlacement();  // what the first drawn frame does
    // Grid point (10, 20) of height 100 lies at (-3896, -100, -3696).
    const float ground = -3696;
    // Five units into a cell of 20 still selects grid point (10, 20). The neighbour (11, 20) has
    // height 31, so an exact result of 100 * 4 also shows that heights are not blended between
    // points.
    const float x = -3896 + 5, y = -100 + 5;

    struct point_case {
        const char* what;
        Vec3 start, end;
        float mins_z;
        float fraction;
        int startsolid, startcontents, endcontents;
        float end_z;
        // A value of -1 means the flag is left alone.
        int on_ground;  // 1 set, 0 cleared
    };
    // The entity's mins_z is added to the end point to get the height that is tested: a point at
    // ground + 24 with -24 rests exactly on the ground and counts as touching. On contact the end
    // point becomes the ground height itself, not the ground plus the box offset. In the last row
    // the bottom ends 4 below the ground, and 0.8 equals the 80 units moved over the 100 from the
    // start down to the ground.
    const point_case cases[] = {
        {"outside the grid", {-9000, y, 0}, {-9000, y, -5000}, 0, 1, 0, 0, -1, -5000, -1},
        {"above the ground", {x, y, ground + 50}, {x, y, ground + 40}, 0, 1, 0, 0, -1, ground + 40, -1},
        {"at rest", {x, y, ground + 24}, {x, y, ground + 24}, -24, 0, 0, -1, -2, ground, 1},
        {"at rest on the ground itself", {x, y, ground}, {x, y, ground}, 0, 0, 0, -1, -2, ground, 1},
        {"starting below", {x, y, ground - 10}, {x, y, ground - 20}, 0, 0, 1, -2, -2, ground, 1},
        {"falling through", {x, y, ground + 30}, {x, y, ground - 30}, 0, 1, 0, -1, -2, ground, 0},
        {"box bottom reaching below",
         {x, y, ground + 100},
         {x, y, ground + 20},
         -24,
         0.8f,
         0,
         -1,
         -2,
         ground,
         -1},
    };
    for (const point_case& c : cases) {
        SCOPED_TRACE(c.what);
        test_entity entity;
        entity.mins_z = c.mins_z;
        // The bit starts set where clearing is expected, otherwise a hook that was never called
        // would pass. The 8 stands for an unrelated flag that must survive.
        entity.flags = c.on_ground == 0 ? 512 + 8 : 8;
        markers.clear();
        tracehit trace{};
        trace.startcontents = 0;
        Env_PointTest(AsEdict(entity), c.start, {}, {}, c.end, trace);
        EXPECT_EQ(trace.ent, AsEdict(entity));
        EXPECT_FLOAT_EQ(trace.fraction, c.fraction);
        EXPECT_EQ(trace.allsolid, 0);
        EXPECT_EQ(trace.startsolid, c.startsolid);
        EXPECT_EQ(trace.startcontents, c.startcontents);
        EXPECT_EQ(trace.endcontents, c.endcontents);
        EXPECT_FLOAT_EQ(trace.endpos.z, c.end_z);
        // The marker follows the fraction, not the contents: falling through reports ground
        // contents with fraction 1 and leaves no marker.
        EXPECT_EQ(markers.size(), c.fraction < 1 ? 1u : 0u);
        const float flags = c.on_ground == 1 ? 512 + 8 : 8;
        EXPECT_EQ(entity.flags, flags);
        if (c.endcontents == -2) {
            EXPECT_EQ(trace.plane.normal, Vec3(0, 0, 1));
        }
    }

    // Without an entity the end point itself is the bottom.
    tracehit trace{};
    // Half a unit above the ground still counts as contact, whereas 40 units above did not in the
    // table.
    Env_PointTest(nullptr, {x, y, ground + 0.5f}, {}, {}, {x, y, ground + 0.5f}, trace);
    EXPECT_EQ(trace.fraction, 0);
    EXPECT_EQ(trace.ent, nullptr);

    // Moving the terrain moves its floor once the placement is applied again.
    Cvar_Set("env_x", "-3000");
    Env_ApplyPlacement();
    Env_PointTest(nullptr, {x, y, ground}, {}, {}, {x, y, ground}, trace);
    EXPECT_EQ(trace.endcontents, -1);
}

TEST_F(Terrain, ADedicatedServerPlacesTheTerrainFromTheVariables) {
    client_world = nullptr;
    Cvar_Set("env_engine", "1");
    WriteMap("e1m1.raw", GridBytes());
    EXPECT_EQ(Console("loadenv maps/e1m1.raw"), "mod name e1m1\n----- ENV Environment loaded -----\n");
    ASSERT_EQ(maps[0].env_grid, &env_grid);

    tracehit trace{};
    // There is no client to draw a first frame here, so Env_ApplyPlacement is not called; the
    // trace has to pick up the placement from the variables by itself.
    Env_PointTest(nullptr, {-3891, -95, -3000}, {}, {}, {-3891, -95, -3696}, trace);
    EXPECT_FLOAT_EQ(trace.endpos.z, -3696);
    EXPECT_EQ(trace.endcontents, -2);

    Cvar_Set("env_z", "-4000");  // takes effect at once
    Env_PointTest(nullptr, {-3891, -95, -3000}, {}, {}, {-3891, -95, -3696}, trace);
    // -4000 + 100 * 4 = -3600, which is above the requested end, so the trace stops there.
    EXPECT_FLOAT_EQ(trace.endpos.z, -3600);

    // Degenerate scales give no hit and never a fraction that is not a number.
    for (const char* scale : {"env_sx", "env_sy", "env_sz"}) {
        SCOPED_TRACE(scale);
        Cvar_Set(scale, "0");
        for (float z : {-5000.0f, -4096.0f, -3000.0f, 0.0f}) {
            // Start and end are equal, so the move has length zero as well; both the scale and the
            // distance are possible zero divisors.
            Env_PointTest(nullptr, {-3891, -95, z}, {}, {}, {-3891, -95, z}, trace);
            EXPECT_FALSE(std::isnan(trace.fraction));
            EXPECT_GE(trace.fraction, 0);
            EXPECT_LE(trace.fraction, 1);
        }
        // Restored in each round so that a single scale is zero at a time.
        Cvar_Set(scale, Cvar_Lookup(scale)->default_text);
    }

    server_world = nullptr;  // no server world: the trace stays clear
    Env_PointTest(nullptr, {-3891, -95, -3000}, {}, {}, {-3891, -95, -3696}, trace);
    EXPECT_EQ(trace.fraction, 1);
    EXPECT_EQ(trace.endcontents, -1);
}

TEST_F(Terrain, StripsCoverTheInnerGrid) {
    env_grid.rows = env_grid.cols = kEnvGridSize;
    // 514 % 251 is 12, so neighbouring rows differ and swapping x and y shows up: cell (16, 8)
    // holds 200 while (8, 16) holds 112.
    for (int i = 0; i < kEnvGridBytes; ++i) env_grid.heights[i] = static_cast<std::uint8_t>(i % 251);

    // The numbers follow from n = 513 / step in whole steps: strips = n - 2 but not below 0, and
    // x_end = n * step. For 8, n is 64, giving 62 strips and an end of 512; for 172, n is 2 and no
    // strip is left. Steps of 0 or less behave as 1.
    const struct {
        int step, strips, x_start, x_end;
    } cases[] = {{8, 62, 8, 512},  {171, 1, 171, 513}, {172, 0, 172, 344},        {1, 511, 1, 513},
                 {0, 511, 1, 513}, {-5, 511, 1, 513},  {1000, 0, 1000, 514 - 514}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        const env_strip_bounds b = Env_StripBounds(env_grid, c.step);
        EXPECT_EQ(b.strips, c.strips);
        EXPECT_EQ(b.x_start, c.x_start);
        EXPECT_EQ(b.x_end, c.x_end);
    }

    std::vector<std::vector<env_vertex>> strips;
    Env_BuildStrips(env_grid, 8, 2, strips);
    ASSERT_EQ(strips.size(), 62u);
    // A strip keeps X fixed and walks Y from 8 to 504, which is 63 positions with two vertices
    // each.
    ASSERT_EQ(strips[0].size(), 2u * 63);
    const env_vertex& first = strips[0][0];  // (X + step, Y) comes first
    EXPECT_EQ(first.x, 16);
    EXPECT_EQ(first.y, 8);
    EXPECT_EQ(first.z, (16 * kEnvGridSize + 8) % 251);
    // The texture axes are crossed: s comes from y and t from x, both multiplied by the repeat
    // count of 2 and divided by the grid size.
    EXPECT_FLOAT_EQ(first.s, 2.0f * 8 / 514);
    EXPECT_FLOAT_EQ(first.t, 2.0f * 16 / 514);
    EXPECT_EQ(strips[0][1].x, 8);
    const env_vertex& last = strips.back().back();
    // The last of the 62 strips has X = 8 + 61 * 8 = 496, and its pair ends with the vertex at X
    // after the one at X + 8 = 504.
    EXPECT_EQ(last.x, 496);
    EXPECT_EQ(last.y, 504);
    EXPECT_EQ(strips.back()[strips.back().size() - 2].x, 504);

    // The vector still holds the 62 strips from above, so being empty proves the builder clears
    // its output first.
    Env_BuildStrips(env_grid, 172, 1, strips);
    EXPECT_TRUE(strips.empty());
}

}  // namespace
