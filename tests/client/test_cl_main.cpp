// The client connection: dynamic lights, the attract loop, the client clock, the console
// commands, and a sign-on to a local server over the loopback driver.
#include "client/cl_main.h"

#include "assets/model.h"
#include "assets/notexture.h"
#include "assets/palette.h"
#include "client/cl_parse.h"
#include "client/client.h"
#include "core/cmd.h"
#include "core/hooks.h"
#include "core/host_clock.h"
#include "host/host.h"
#include "server/host_env.h"
#include "server/host_lists.h"
#include "server/pr_builtins.h"
#include "server/server.h"
#include "support/console_capture.h"
#include "support/core_env.h"
#include "support/errors.h"
#include "writers/map.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs the core start before the client start, with their console output swallowed by Printed. The
// state is then set to disconnected, so a test begins with no server behind the client and fills
// in only the fields it needs.
void StartClient() {
    Printed([] {
        TestCore_Start();
        CL_ClientStartup();
    });
    cl_link.state = ca_disconnected;
}

TEST(ClientMain, NewDlightReusesByKeyThenTheFirstDeadThenLightZero) {
    struct row {
        const char* what;
        int key;
        std::vector<std::pair<int, int>> alive;  // (index, key) of the lights alive before the call
        // -1 leaves the listed lights alone, an index of 0 or more makes that light expire, and -2
        // fills the whole table with live lights.
        int expired = -1;                        // a light whose radius is set but whose time is past
        int expected;
    };
    const std::vector<row> rows = {
        {"a matching key", 7, {{0, 3}, {5, 7}}, -1, 5},
        {"the first dead light", 9, {{0, 3}, {1, 7}}, -1, 2},
        {"key 0 never matches by key", 0, {{0, 0}, {1, 0}}, -1, 2},
        {"a light past its time is dead", 4, {{0, 1}, {1, 2}}, 0, 0},
        {"every light alive", 9, {}, -2, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        cl = client_state_t{};
        // A light is alive here while its die time, 20 in the rows, lies after this 10.
        cl.time = 10;
        for (dynlight_t& light : cl_dlights) light = dynlight_t{};
        // The keys run from 100 up, so the row's key 9 matches none of them and no slot is dead.
        // Light 0 is then the one taken over.
        if (r.expired == -2)
            for (int i = 0; i < MAX_DLIGHTS; ++i) cl_dlights[i] = {Vec3(), 50, 20, 0, 0, 100 + i, {1, 1, 1}};
        for (auto [index, key] : r.alive) cl_dlights[index] = {Vec3(), 50, 20, 0, 0, key, {1, 1, 1}};
        // The radius stays at 50 and only the time falls behind the clock (5 < 10), so the row
        // shows that time alone makes a slot free.
        if (r.expired >= 0) cl_dlights[r.expired].die = 5;
        dynlight_t* light = CL_NewDlight(r.key);
        EXPECT_EQ(light - cl_dlights, r.expected);
        EXPECT_EQ(light->key, r.key);
        // A reused light must not keep the radius of 50 that its last owner gave it.
        EXPECT_FLOAT_EQ(light->radius, 0);
        EXPECT_FLOAT_EQ(light->colour[1], 1);
    }
}

TEST(ClientMain, FadeDlightsShrinksLiveLightsOnly) {
    cl = client_state_t{};
    // Half a second passes between oldtime and time. With a decay of 50 a light loses 25: the
    // first goes from 100 to 75, the second would reach -15 and stops at 0. The third died at 1,
    // before 1.5, and keeps its 100.
    cl.oldtime = 1.0;
    cl.time = 1.5;
    cl_dlights[0] = {Vec3(), 100, 2, 50, 0, 1, {1, 1, 1}};
    cl_dlights[1] = {Vec3(), 10, 2, 50, 0, 2, {1, 1, 1}};   // shrinks past 0
    cl_dlights[2] = {Vec3(), 100, 1, 50, 0, 3, {1, 1, 1}};  // already dead
    CL_FadeDlights();
    EXPECT_FLOAT_EQ(cl_dlights[0].radius, 75);
    EXPECT_FLOAT_EQ(cl_dlights[1].radius, 0);
    EXPECT_FLOAT_EQ(cl_dlights[2].radius, 100);
}

// Demo names in the order the playdemo command ran. It has to be cleared between the steps of the
// test, as the steps compare the whole list.
std::vector<std::string> played;

TEST(ClientMain, AttractLoopWrapsAndStopsWithoutDemos) {
    Printed([] { TestCore_Start(); });
    // This playdemo only notes its first argument, so the loop can be watched without any demo
    // being opened.
    Cmd_AddCommand("playdemo", [] { played.push_back(Cmd_ArgAt(1)); });
    host_demoloop = demo_loop_t{};
    Com_StrCopyTo(host_demoloop.names[0], "first");
    Com_StrCopyTo(host_demoloop.names[1], "second");

    // The first two calls take slots 0 and 1. The third finds the empty name in slot 2, wraps to
    // slot 0 and leaves next at 1.
    for (int i = 0; i < 3; ++i) CL_PlayNextDemo();
    Cbuf_Run();
    // Each play goes in front of the buffer, so the last queued runs first.
    EXPECT_EQ(played, (std::vector<std::string>{"first", "second", "first"}));
    EXPECT_EQ(host_demoloop.next, 1);

    // With the table full there is no empty name to mark the end. Here next is already one past
    // the last slot, so the wrap has to come from the table's size, before a name is read.
    for (int i = 2; i < kMaxDemos; ++i) Com_StrCopyTo(host_demoloop.names[i], "x");
    host_demoloop.next = kMaxDemos;
    played.clear();
    CL_PlayNextDemo();
    Cbuf_Run();
    EXPECT_EQ(played, (std::vector<std::string>{"first"}));

    host_demoloop = demo_loop_t{};
    EXPECT_EQ(Printed([] { CL_PlayNextDemo(); }), "No demos listed with startdemos\n");
    // -1 switches the loop off, which is why the next call queues nothing even though it is made
    // again.
    EXPECT_EQ(host_demoloop.next, -1);
    played.clear();
    CL_PlayNextDemo();
    Cbuf_Run();
    EXPECT_TRUE(played.empty());
}

TEST(ClientMain, ClientClockRunsBackwardsWhileADemoRewinds) {
    StartClient();
    // Rewinding takes the frame time away: 5 - 0.1 = 4.9, with oldtime keeping the 5. With
    // dem_rewind back at 0 the next read adds it again, 4.9 + 0.1 = 5.0.
    host_frameseconds = 0.1;
    cl.time = 5;
    cl.mtime[0] = 5;  // the last two messages bracket the clock, so the entity pass keeps it
    cl.mtime[1] = 4.8;
    cl_link.demoplayback = 1;
    cl.paused = 2;  // a paused demo delivers no message
    Cvar_Set("dem_rewind", "1");
    CL_ReadFromServer();
    EXPECT_NEAR(cl.time, 4.9, 1e-9);
    EXPECT_NEAR(cl.oldtime, 5, 1e-9);

    Cvar_Set("dem_rewind", "0");
    CL_ReadFromServer();
    EXPECT_NEAR(cl.time, 5.0, 1e-9);
}

TEST(ClientMain, ConsoleCommandsShowEntitiesViewAndMap) {
    StartClient();
    // cl and cl_entities keep pointers to these two after the test returns, so they must outlive
    // it.
    static modelslot_t world{}, box{};
    Com_StrCopyTo(world.name, "maps/harbour.bsp");
    Com_StrCopyTo(box.name, "progs/box.mdl");
    cl.worldmodel = &world;
    // The listing covers entities 0 and 1. Entity 0 has been given no model, hence its EMPTY line.
    cl.num_entities = 2;
    cl_entities[1].model = &box;
    cl_entities[1].frame = 3;
    cl_entities[1].origin = Vec3(1.9f, -2.5f, 3);
    cl_entities[1].angles = Vec3(0, 90, 0);
    cl.viewentity = 1;
    cl.viewangles = Vec3(10.7f, 20, -5.5f);

    EXPECT_EQ(Printed([] { CL_EntitiesCmd(); }),
              "  0:EMPTY\n  1:progs/box.mdl: 3  (  1.9, -2.5,  3.0) [  0.0  90.0   0.0]\n");
    // The position is that of the view entity, while the angles come from cl.viewangles and not
    // from the entity. Fractions are cut towards zero: 1.9 gives 1, -2.5 gives -2 and -5.5 gives
    // -5.
    EXPECT_EQ(Printed([] { CL_ViewposCmd(); }), "Viewpos: (1 -2 3) 10 20 -5\n");
    EXPECT_EQ(Printed([] { CL_MapnameCmd(); }), "\"mapname\" is \"harbour\"\n");

    static cvar_rec enable("gl_fogenable", "0"), red("gl_fogred", "0.3"), green("gl_foggreen", "0"),
        blue("gl_fogblue", "0.7");
    for (cvar_rec* v : {&enable, &red, &green, &blue}) Cvar_RegisterVariable(v);
    EXPECT_EQ(Printed([] { Cmd_RunLine("fog", CmdSource::Command); }),
              "\"fog\" is \"0.300000 0.000000 0.700000\"\n");
    // Giving any colour also turns fog on, so enable goes from 0 to 1.
    Cmd_RunLine("fog 0.5 0.25", CmdSource::Command);
    EXPECT_FLOAT_EQ(enable.value, 1);
    EXPECT_FLOAT_EQ(red.value, 0.5f);
    EXPECT_FLOAT_EQ(green.value, 0.25f);
    EXPECT_FLOAT_EQ(blue.value, 0);   // a missing argument counts as 0
    EXPECT_STREQ(red.string, "0.3");  // the texts stay as they were
}

TEST(ClientMain, SignonRepliesFollowTheStage) {
    StartClient();
    Cvar_Set("_cl_name", "Ann");
    Cvar_Set("_cl_color", "59");
    Com_StrCopyTo(cl_link.spawnparms, "7");
    // The buffer is emptied first, so the result holds the answer to one stage only. The length is
    // passed explicitly because the replies contain zero bytes, at which a plain C string would
    // end.
    auto reply = [](int stage) {
        SZ_Empty(cl_link.message);
        cl_link.signon = stage;
        CL_SendSignonStage();
        return std::string(reinterpret_cast<const char*>(cl_link.message.data), cl_link.message.cursize);
    };
    const std::string cmd(1, static_cast<char>(Clc::StringCmd));
    EXPECT_EQ(reply(1), cmd + "prespawn" + '\0');
    // Stage 2 queues three separate commands, each with its own code byte and closing zero. The
    // colour 59 is split into its two halves, 3 * 16 + 11.
    EXPECT_EQ(reply(2), cmd + "name \"Ann\"\n" + '\0' + cmd + "color 3 11\n" + '\0' + cmd + "spawn 7" + '\0');
    EXPECT_EQ(reply(3), cmd + "begin" + '\0');
    EXPECT_EQ(reply(4), "");
}

// The client and a local server in one process, as the host runs them.
class ClientLoopback : public HostEnv {
protected:
    void SetUp() override {
        HostEnv::SetUp();
        for (cvar_rec* v : {&max_fps, &host_framerate, &slowmo, &host_speeds, &serverprofile, &sys_ticrate})
            Cvar_RegisterVariable(v);
        // A fixed frame time, the same 0.05 that Frame() passes on, keeps the runs independent of
        // the real clock.
        Cvar_SetNumber("host_framerate", 0.05f);
        WriteGame();
        for (int i = 0; i < kTranslationSize; ++i) colour_map_[i] = static_cast<std::uint8_t>(i);
        host_colormap = colour_map_;
        Mod_Setup();
        R_MakeNoTexture();
        SV_Setup();
        View_RegisterRollVariables();
        SV_AllocateClients(1, kMinClientSlots);
        PR_RegisterServerBuiltins();
        Host_InstallServerHooks();
        NET_Init();
        CL_ClientStartup();
        Host_InstallClientHooks();
        // No GL context here: the renderer's uploads stay out.
        cl_hooks.new_map = nullptr;
        cl_hooks.translate_player_skin = nullptr;
        cl_link.state = ca_disconnected;
        Output();
    }
    void TearDown() override {
        // The pointer leads into this fixture's own array, which goes away with the fixture.
        host_colormap = nullptr;
        vm_hooks = vm_server_hooks{};
        HostEnv::TearDown();
    }

    void WriteGame() {
        Program();
        // The game hooks listed below share this one function, so the server can call them while
        // the game code stays minimal.
        const int nothing = as.function_index("nothing");
        for (const char* hook : {"player_pre_think", "player_post_think", "client_connect", "new_parms",
                                 "change_parms", "suicide", "put_in_server"})
            as.set_int(as.global_word(hook), nothing);
        as.builtin("precache_model", 20, {1});
        ProgsFunction& world = as.function("worldspawn");
        world.call(as.function_value("precache_model"), {{as.constant_string("progs/player.mdl")}});
        world.ret();
        write("progs.dat", as.finish());

        MapSource source;
        // The message key is the level name that the client is later expected to show. The single
        // brush is a box of empty space 512 units wide and 256 high.
        source.entities.push_back({{{"classname", "worldspawn"}, {"message", "Loop Hall"}},
                                   {{{-256, -256, 0}, {256, 256, 256}, MapContents::Empty, "wall"}}});
        source.textures = {{"wall", 16, 16, std::vector<std::uint8_t>(256, 10)}};
        MapPalette palette{};
        const Bytes map = Map_Build(source, palette).bsp;
        write("maps/loop.bsp", map);
        write("progs/player.mdl", map);  // any model the loader accepts serves as the player's
    }

    // The client's output goes first, so the host frame that follows can already act on it. That
    // frame may also end the connection, and the state is checked again before anything is read.
    void Frame() {
        CL_WriteToServer();
        Host_FrameBody(0.05f);
        if (cl_link.state == ca_connected) CL_ReadFromServer();
    }

    std::uint8_t colour_map_[kTranslationSize];
};

TEST_F(ClientLoopback, SignsOnToALocalServer) {
    Run("map loop");
    ASSERT_TRUE(sv.active) << Output();
    ASSERT_EQ(cl_link.state, ca_connected);
    // The limit of 20 frames turns a sign-on that gets stuck into a failed check instead of an
    // endless loop.
    for (int i = 0; i < 20 && cl_link.signon < Signon::Done; ++i) Frame();
    ASSERT_EQ(cl_link.signon, Signon::Done) << Output();

    EXPECT_STREQ(cl.levelname, "Loop Hall");
    EXPECT_EQ(cl.maxclients, 1);
    ASSERT_NE(cl.worldmodel, nullptr);
    EXPECT_STREQ(cl.worldmodel->name, "maps/loop.bsp");
    // Entity 0 is the world itself, and the only player slot is entity 1.
    EXPECT_EQ(cl_entities[0].model, cl.worldmodel);
    EXPECT_EQ(cl.viewentity, 1);
    EXPECT_EQ(cl.protocol, kProtocolCompact);
    EXPECT_TRUE(svs.clients[0].spawned);
    EXPECT_STREQ(svs.clients[0].name, "player");  // the name reply of stage 2
    const std::string printed = Output();
    EXPECT_EQ(printed.find("Illegible"), std::string::npos) << printed;
    EXPECT_NE(printed.find("Loop Hall"), std::string::npos) << printed;

    // A few frames of play go on without a fault, and "disconnect" ends both sides.
    for (int i = 0; i < 5; ++i) Frame();
    EXPECT_EQ(cl_link.state, ca_connected);
    EXPECT_GT(cl.mtime[0], 0);
    Cmd_RunLine("disconnect", CmdSource::Command);
    EXPECT_EQ(cl_link.state, ca_disconnected);
    EXPECT_FALSE(sv.active);
}

TEST_F(ClientLoopback, MovesCarryTheViewAngles) {
    Run("map loop");
    for (int i = 0; i < 20 && cl_link.signon < Signon::Done; ++i) Frame();
    ASSERT_EQ(cl_link.signon, Signon::Done) << Output();
    cl.viewangles = {10, 90, 0};
    for (int i = 0; i < 3; ++i) Frame();
    // An angle packed in one byte moves in steps of 360 / 256 = 1.40625 degrees, so a tolerance of
    // 1.5 leaves room for that rounding.
    EXPECT_NEAR(svs.clients[0].cmd.viewangles.x, 10, 1.5);
    EXPECT_NEAR(svs.clients[0].cmd.viewangles.y, 90, 1.5);
}

}  // namespace
