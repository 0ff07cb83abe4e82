// The server end to end: a client on the loopback driver signs on to a level started by the
// "map" command, walks, climbs stairs, is stopped by a wall, rides a lift, and comes back to
// the same state after "save" and "load". The host's frame runs the server; the client reads
// and writes around each frame as the real client would.
#include "host_env.h"
#include "loopback_client.h"

#include "assets/model.h"
#include "assets/notexture.h"
#include "server/pr_builtins.h"
#include "server/server.h"
#include "server/sv_phys.h"
#include "server/world.h"
#include "writers/map.h"

#include <cmath>
#include <cstdio>
#include <functional>

namespace {

constexpr float kFrameSeconds = 0.05f;
constexpr int kSignonFrameLimit = 20;
constexpr float kRunSpeed = 320;

// The level, in world units. The player starts between the stairs (east), the wall (north) and
// the lift (west), a little above the floor.
const Vec3 kStart(-200, 0, 32);
constexpr float kStartYaw = 90;
constexpr float kRestGap = 0.03125f;         // a move stops this far short of a surface
constexpr float kStandingZ = 24 + kRestGap;  // origin z of a player on the floor: its box reaches 24 down
constexpr int kStairsX = 0;                  // the first step's face
constexpr int kStepDepth = 48;
constexpr int kStepHeight = 16;
constexpr int kSteps = 4;
constexpr int kWallFaceY = 160;  // the wall's face toward the start
constexpr int kWallEndX = 300;
constexpr int kLiftMinX = -480, kLiftMaxX = -320;
constexpr int kLiftTop = 8;
constexpr float kPlayerHalfWidth = 16;

class EndToEnd : public HostEnv {
protected:
    void SetUp() override {
        HostEnv::SetUp();
        for (cvar_rec* v : {&max_fps, &host_framerate, &slowmo, &host_speeds, &serverprofile, &sys_ticrate})
            Cvar_RegisterVariable(v);
        Cvar_SetNumber("host_framerate", kFrameSeconds);
        WriteGame();
        Mod_Setup();
        R_MakeNoTexture();
        SV_Setup();
        View_RegisterRollVariables();
        SV_AllocateClients(1, kMinClientSlots);
        PR_RegisterServerBuiltins();
        Host_InstallServerHooks();
        NET_Init();
        LoopClient_Install(client_);
        Output();
    }
    void TearDown() override {
        LoopClient_Uninstall();
        vm_hooks = vm_server_hooks{};
        HostEnv::TearDown();
    }

    // One host frame with the client's send before it and its read after it.
    void Frame() {
        LoopClient_Write(client_);
        Host_FrameBody(kFrameSeconds);
        LoopClient_Read(client_);
    }
    void Frames(int count) {
        for (int i = 0; i < count; ++i) Frame();
    }
    // Frames until the client has reached the last sign-on stage.
    void SignOn() {
        for (int i = 0; i < kSignonFrameLimit && client_.signon < Signon::Done; ++i) Frame();
        ASSERT_EQ(client_.signon, Signon::Done) << client_.fault;
        ASSERT_EQ(client_.fault, "");
    }
    // "map", the sign-on, and a few frames for the player to land on the floor.
    void Play() {
        Run("map e2e");
        ASSERT_TRUE(sv.active) << Output();
        SignOn();
        Frames(5);
        ASSERT_TRUE(Player()->has_flag(EntityFlag::OnGround));
    }

    static edict* Player() { return svs.clients[0].player; }
    static Vec3 Origin(const edict* ed) { return ed->get_vector(EntityField::Origin); }
    static Vec3 Velocity(const edict* ed) { return ed->get_vector(EntityField::Velocity); }

    // The player back at the start, at rest, facing `yaw`.
    void Respawn(float yaw) {
        edict* player = Player();
        player->set_vector(EntityField::Origin, kStart);
        player->set_vector(EntityField::Velocity, Vec3{});
        SV_LinkEntity(player, false);
        client_.viewangles = Vec3{0, yaw, 0};
        client_.forwardmove = client_.sidemove = 0;
        Frames(5);
    }
    // Moves with the client's keys for `frames` frames (or until `done` holds).
    void Walk(float yaw, float forward, float side, int frames, const std::function<bool()>& done = nullptr) {
        client_.viewangles = Vec3{0, yaw, 0};
        client_.forwardmove = forward;
        client_.sidemove = side;
        for (int i = 0; i < frames && !(done && done()); ++i) Frame();
        client_.forwardmove = client_.sidemove = 0;
    }
    // Stands still until friction has stopped the player.
    void Halt() {
        for (int i = 0; i < 40 && Math_Length(Velocity(Player())) > 0; ++i) Frame();
        ASSERT_EQ(Velocity(Player()), Vec3{});
    }

    // The lift, found by its class name.
    static edict* Lift() {
        for (int e = 1; e < pr_edicts.count; ++e) {
            edict* ed = EDICT_NUM(e);
            if (!ed->free && std::string(PR_GetString(ed->get_int(EntityField::ClassName))) == "func_lift")
                return ed;
        }
        return nullptr;
    }

    loop_client client_;
    int score_ = 0;

private:
    // The program: the player placed at the start spot, the spawn functions of the map's
    // classes, a lift that stops itself, and a saved global.
    void WriteGame() {
        Program();
        score_ = as.global("score", kTypeFloat, true);
        as.builtin("setorigin", 2, {1, 3});
        as.builtin("setmodel", 3, {1, 1});
        as.builtin("setsize", 4, {1, 3, 3});
        as.builtin("find", 18, {1, 1, 1});
        as.builtin("precache_model", 20, {1});
        const int nothing = as.function_index("nothing");
        for (const char* hook : {"player_pre_think", "player_post_think", "client_connect", "new_parms",
                                 "change_parms", "suicide"})
            as.set_int(as.global_word(hook), nothing);
        const int self = as.global_word("self");
        auto field = [&](const char* name) { return as.field_named(name).global; };
        auto store = [&](ProgsFunction& f, const char* name, Opcode op, int value) {
            const int pointer = f.temp();
            f.op(OP_ADDRESS, self, field(name), pointer);
            f.op(op, value, pointer);
        };

        ProgsFunction& world = as.function("worldspawn");
        world.call(as.function_value("precache_model"), {{as.constant_string("progs/player.mdl")}});
        world.ret();
        as.function("info_player_start").ret();

        ProgsFunction& lift = as.function("func_lift");
        store(lift, "solid", OP_STOREP_F, as.constant(static_cast<float>(SolidType::Bsp)));
        const int model = lift.temp();
        lift.op(OP_INDIRECT_S, self, field("model"), model);
        lift.call(as.function_value("setmodel"), {{self}, {model}});
        lift.ret();
        ProgsFunction& stop = as.function("lift_stop");
        store(stop, "velocity", OP_STOREP_V, as.constant_vector(0, 0, 0));
        stop.ret();

        ProgsFunction& put = as.function("PutClientInServer");
        put.call(
            as.function_value("find"),
            {{as.global_word("world")}, {field("classname")}, {as.constant_string("info_player_start")}});
        const int spot = put.local("spot", kTypeEntity);
        put.op(OP_STORE_ENT, as.global_word("result"), spot);
        store(put, "classname", OP_STOREP_S, as.constant_string("player"));
        store(put, "health", OP_STOREP_F, as.constant(100));
        store(put, "solid", OP_STOREP_F, as.constant(static_cast<float>(SolidType::SlideBox)));
        store(put, "movetype", OP_STOREP_F, as.constant(static_cast<float>(MoveType::Walk)));
        store(put, "flags", OP_STOREP_F, as.constant(static_cast<float>(EntityFlag::Client)));
        store(put, "view_ofs", OP_STOREP_V, as.constant_vector(0, 0, kDefaultViewHeight));
        store(put, "fixangle", OP_STOREP_F, as.constant(1));
        const int angles = put.temp(3);
        put.op(OP_INDIRECT_V, spot, field("angles"), angles);
        store(put, "angles", OP_STOREP_V, angles);
        put.call(as.function_value("setsize"),
                 {{self}, {as.constant_vector(-16, -16, -24), 3}, {as.constant_vector(16, 16, 32), 3}});
        const int origin = put.temp(3);
        put.op(OP_INDIRECT_V, spot, field("origin"), origin);
        put.call(as.function_value("setorigin"), {{self}, {origin, 3}});
        put.ret();
        as.end_function();
        as.set_int(as.global_word("put_in_server"), as.function_index("PutClientInServer"));
        write("progs.dat", as.finish());

        MapSource source;
        MapEntity room{
            {{"classname", "worldspawn"}, {"message", "End to end"}},
            {{{-512, -512, 0}, {512, 512, 256}, MapContents::Empty, "wall"},
             {{-500, kWallFaceY, 0}, {kWallEndX, kWallFaceY + 32, 256}, MapContents::Solid, "wall"}}};
        for (int k = 0; k < kSteps; ++k)
            room.brushes.push_back({{kStairsX + k * kStepDepth, -128, 0},
                                    {512, 128, (k + 1) * kStepHeight},
                                    MapContents::Solid,
                                    "wall"});
        source.entities.push_back(room);
        source.entities.push_back(
            {{{"classname", "func_lift"}},
             {{{kLiftMinX, -80, 0}, {kLiftMaxX, 80, kLiftTop}, MapContents::Solid, "wall"}}});
        char origin_key[64];
        std::snprintf(origin_key, sizeof origin_key, "%g %g %g", kStart.x, kStart.y, kStart.z);
        source.entities.push_back({{{"classname", "info_player_start"},
                                    {"origin", origin_key},
                                    {"angles", "0 " + std::to_string(static_cast<int>(kStartYaw)) + " 0"}},
                                   {}});
        source.textures = {{"wall", 16, 16, std::vector<std::uint8_t>(256, 10)}};
        MapPalette palette{};
        const Bytes map = Map_Build(source, palette).bsp;
        write("maps/e2e.bsp", map);
        // Any model the loader accepts serves as the player's; the map is at hand.
        write("progs/player.mdl", map);
    }
};

TEST_F(EndToEnd, ClientSignsOnThroughEveryStage) {
    Run("map e2e");
    ASSERT_TRUE(sv.active) << Output();
    ASSERT_NE(client_.connection, nullptr);
    SignOn();
    EXPECT_EQ(client_.stages, (std::vector<int>{1, 2, 3, 4}));
    const svclient& slot = svs.clients[0];
    EXPECT_TRUE(slot.active);
    EXPECT_TRUE(slot.spawned);
    EXPECT_STREQ(slot.name, "walker");  // the "name" reply of stage 2
    EXPECT_EQ(slot.protocol, kProtocolCompact);
    EXPECT_EQ(client_.protocol, kProtocolCompact);

    // What the server information said.
    EXPECT_EQ(client_.maxclients, 1);
    EXPECT_EQ(client_.level_title, "End to end");
    ASSERT_GE(client_.models.size(), 3u);
    EXPECT_EQ(client_.models[0], "maps/e2e.bsp");
    EXPECT_EQ(client_.models[1], "*1");
    EXPECT_EQ(client_.view_entity, 1);
    ASSERT_FALSE(client_.prints.empty());
    EXPECT_NE(client_.prints[0].find("Brimvale Server"), std::string::npos);

    // The player stands where the start spot is, and moves go out once the first two are past.
    Frames(5);
    EXPECT_EQ(client_.fault, "");
    const Vec3 origin = Origin(Player());
    EXPECT_FLOAT_EQ(origin.x, kStart.x);
    EXPECT_FLOAT_EQ(origin.y, kStart.y);
    EXPECT_NEAR(origin.z, kStandingZ, 0.01);
    EXPECT_TRUE(client_.onground);
    // The spawn turned the client to the start spot's facing, and its moves keep the player so.
    EXPECT_FLOAT_EQ(client_.viewangles.y, kStartYaw);
    EXPECT_FLOAT_EQ(Player()->get_vector(EntityField::Angles).y, kStartYaw);
    EXPECT_EQ(client_.moves_sent, client_.moves_built - kLoopUnsentMoves);
    EXPECT_GT(client_.moves_sent, 0);
    EXPECT_GT(slot.num_pings, 0);
}

TEST_F(EndToEnd, MovesFollowTheViewDirection) {
    Play();
    const struct {
        float yaw, forward, side;
        Vec3 direction;
    } cases[] = {
        {0, kRunSpeed, 0, {1, 0, 0}},    {45, kRunSpeed, 0, {std::sqrt(0.5f), std::sqrt(0.5f), 0}},
        {-90, kRunSpeed, 0, {0, -1, 0}}, {0, 0, kRunSpeed, {0, -1, 0}},  // a step to the right of +x
        {90, -kRunSpeed, 0, {0, -1, 0}},                                 // backward from +y
    };
    for (const auto& c : cases) {
        Respawn(c.yaw);
        const Vec3 before = Origin(Player());
        Walk(c.yaw, c.forward, c.side, 6);
        const Vec3 moved = Origin(Player()) - before;
        EXPECT_GT(Math_Length(moved), 40) << c.yaw << " " << c.forward << " " << c.side;
        EXPECT_GT(Dot(moved, c.direction) / Math_Length(moved), 0.999f) << c.yaw << " " << c.side;
        EXPECT_NEAR(moved.z, 0, 0.01);
        EXPECT_FLOAT_EQ(Player()->get_vector(EntityField::Angles).y, c.yaw);
        // The client sees its own entity where the server has it (to the wire's eighth of a unit).
        const loop_entity& seen = client_.entities[client_.view_entity];
        EXPECT_LE(Math_Length(seen.origin - Origin(Player())), 0.125f);
    }
    EXPECT_EQ(client_.fault, "");
}

TEST_F(EndToEnd, WalkingIntoTheStairsClimbsEveryStep) {
    Play();
    std::vector<float> heights;
    float highest_rise = 0;
    float previous = Origin(Player()).z;
    for (int i = 0; i < 60; ++i) {
        Walk(0, kRunSpeed, 0, 1);
        const float z = Origin(Player()).z;
        highest_rise = std::max(highest_rise, z - previous);
        if (z != previous) heights.push_back(z);
        previous = z;
    }
    // Each step is climbed by itself, and the player ends on the top one.
    ASSERT_EQ(heights.size(), static_cast<std::size_t>(kSteps));
    for (int k = 1; k <= kSteps; ++k)
        EXPECT_NEAR(heights[k - 1], kStandingZ + static_cast<float>(k * kStepHeight), 0.01) << k;
    EXPECT_LE(highest_rise, static_cast<float>(kStepHeight));
    EXPECT_GT(Origin(Player()).x, static_cast<float>(kStairsX + (kSteps - 1) * kStepDepth));
    EXPECT_TRUE(Player()->has_flag(EntityFlag::OnGround));
    EXPECT_EQ(client_.fault, "");
}

TEST_F(EndToEnd, WallStopsTheMoveAlongItsNormal) {
    Play();
    const struct {
        float yaw;
        bool slides;
    } cases[] = {{90, false}, {60, true}};
    for (const auto& c : cases) {
        Respawn(c.yaw);
        Walk(c.yaw, kRunSpeed, 0, 30);
        const Vec3 origin = Origin(Player());
        const Vec3 velocity = Velocity(Player());
        // Against the face: inside the room, the box touching the wall, nothing left toward it.
        EXPECT_NEAR(origin.y, kWallFaceY - kPlayerHalfWidth, 0.1) << c.yaw;
        EXPECT_LT(origin.x, static_cast<float>(kWallEndX));
        EXPECT_FLOAT_EQ(velocity.y, 0) << c.yaw;
        if (c.slides)
            EXPECT_GT(velocity.x, 100) << "the part along the wall stays";
        else
            EXPECT_NEAR(origin.x, kStart.x, 0.01);
    }
    EXPECT_EQ(client_.fault, "");
}

TEST_F(EndToEnd, LiftCarriesThePlayerUp) {
    Play();
    edict* lift = Lift();
    ASSERT_NE(lift, nullptr);
    const int lift_number = NUM_FOR_EDICT(lift);
    // Onto the lift, and stop on it.
    Walk(180, kRunSpeed, 0, 40,
         [&] { return Player()->get_int(EntityField::GroundEntity) == EDICT_TO_PROG(lift); });
    Halt();
    const Vec3 standing = Origin(Player());
    ASSERT_NEAR(standing.z, kStandingZ + kLiftTop, 0.01);
    ASSERT_GT(standing.x, kLiftMinX - kPlayerHalfWidth);
    ASSERT_LT(standing.x, kLiftMaxX + kPlayerHalfWidth);

    // The lift rises 40 units over 0.5 s and stops itself.
    constexpr float kRise = 40, kRiseSeconds = 0.5f;
    lift->set_float(EntityField::MoveType, static_cast<float>(MoveType::Push));
    lift->set_vector(EntityField::Velocity, {0, 0, kRise / kRiseSeconds});
    lift->set_float(EntityField::NextThink, lift->get_float(EntityField::LocalTime) + kRiseSeconds);
    lift->set_int(EntityField::Think, as.function_index("lift_stop"));
    float lowest_gap = 0;
    for (int i = 0; i < 20; ++i) {
        Frame();
        const float top = Origin(lift).z + kLiftTop;
        lowest_gap = std::min(lowest_gap, Origin(Player()).z - kStandingZ - top);
    }
    EXPECT_NEAR(Origin(lift).z, kRise, 0.01);
    EXPECT_EQ(Velocity(lift), Vec3{});
    const Vec3 raised = Origin(Player());
    EXPECT_NEAR(raised.z, standing.z + kRise, 0.01);
    EXPECT_NEAR(raised.x, standing.x, 0.01);
    EXPECT_GT(lowest_gap, -0.01f) << "the player never sank into the lift";
    // The client saw the lift move too.
    EXPECT_NEAR(client_.entities[lift_number].origin.z, kRise, 0.125);
    EXPECT_EQ(client_.fault, "");
}

TEST_F(EndToEnd, LoadBringsBackTheSavedPlayerAndGlobals) {
    Play();
    Walk(-90, kRunSpeed, 0, 8);
    client_.viewangles = Vec3{0, 90, 0};  // turns on the spot
    Halt();
    pr_globals[score_].f = 42;
    const Vec3 saved_origin = Origin(Player());
    const Vec3 saved_angles = Player()->get_vector(EntityField::Angles);
    ASSERT_FLOAT_EQ(saved_angles.y, 90);
    Run("save e2e");
    ASSERT_NE(Output().find("done.\n"), std::string::npos);

    // The game goes on elsewhere.
    Walk(0, kRunSpeed, 0, 10);
    Halt();
    pr_globals[score_].f = 7;
    ASSERT_GT(Math_Length(Origin(Player()) - saved_origin), 50);

    Run("load e2e");
    ASSERT_TRUE(sv.active) << Output();
    EXPECT_TRUE(sv.paused);  // until the client spawns again
    EXPECT_EQ(client_.signon, 0);
    ASSERT_NE(client_.connection, nullptr);
    SignOn();
    EXPECT_FALSE(sv.paused);
    Frames(3);
    EXPECT_EQ(pr_globals[score_].f, 42);
    const Vec3 origin = Origin(Player());
    EXPECT_NEAR(origin.x, saved_origin.x, 0.01);
    EXPECT_NEAR(origin.y, saved_origin.y, 0.01);
    EXPECT_NEAR(origin.z, saved_origin.z, 0.01);
    // Angles go through the file with six decimals.
    EXPECT_LE(Math_Length(Player()->get_vector(EntityField::Angles) - saved_angles), 1e-4f);
    // The client was turned to the saved view and went on sending it.
    EXPECT_FLOAT_EQ(client_.viewangles.y, 90);
    EXPECT_EQ(client_.fault, "");
}

}  // namespace
