// Client messages read by the server, and the player's movement.
#include "host_env.h"

#include "net/net_loopback.h"
#include "server/sv_phys.h"
#include "server/sv_user.h"

#include <cmath>
#include <limits>

namespace {

// The first word is compared whole, after leading blanks and without regard to case: "SAY hi"
// passes, while "sayx hi" fails although it begins with "say". An empty line has no first word and
// is refused.
TEST(ClientCommandGate, OnlyListedFirstWordsPass) {
    TestCore_Start();
    const struct {
        const char* line;
        bool allowed;
    } cases[] = {
        {"say_team hello", true}, {"SAY hi", true},        {"  prespawn", true}, {"kcexec x", true},
        {"sayx hi", false},       {"sv_gravity 0", false}, {"map e1m1", false},  {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(SV_ClientMayRun(c.line), c.allowed) << c.line;
}

// Joins a client to a server over the loopback connection, so that bytes built by Move() pass
// through Deliver() into the server's real message reader. Each test calls Level() first; the
// movement tests then fill client_->cmd by hand and skip the network.
class UserTest : public HostEnv {
protected:
    void SetUp() override {
        HostEnv::SetUp();
        for (cvar_rec* v : {&sv_maxspeed, &sv_accelerate, &sv_friction, &edgefriction, &sv_stopspeed})
            Cvar_RegisterVariable(v);
    }
    // The client end is opened before the server accepts, since the accept picks up that waiting
    // connection. A failed ASSERT here leaves only Level(), not the test that called it.
    void Level() {
        Start(1);
        Host_InstallServerHooks();
        NET_Init();
        client_end_ = NET_OpenConnection("local");
        ASSERT_TRUE(client_end_);
        svs.clients[0].netconnection = NET_AcceptNewConnection();
        client_ = &Join(0, "mover");
        player_ = client_->player;
        host_client = client_;
        served_player = player_;
    }
    // Sends `bytes` from the client as one reliable message and reads it on the server.
    bool Deliver(const std::vector<std::uint8_t>& bytes) {
        sizebuf message;
        // SZ_Attach takes writable storage and `bytes` is const, so the message is built over a
        // copy.
        std::vector<std::uint8_t> storage(bytes);
        SZ_Attach(message, storage.data(), static_cast<int>(storage.size()));
        // The bytes are already in place and were not put there by MSG_Put calls, so the used size
        // is set by hand.
        message.cursize = static_cast<int>(storage.size());
        EXPECT_EQ(NET_SendMessage(client_end_, message), 1);
        // SV_ReadClientMessage takes no arguments and finds its client through these globals, so
        // they are set again before each read.
        host_client = client_;
        served_player = player_;
        return SV_ReadClientMessage();
    }
    // Field order is the wire format: command byte, client time, three angles, three move shorts,
    // button byte, impulse byte. Only the width of the angles varies with `float_angles`.
    static std::vector<std::uint8_t> Move(bool float_angles, float pitch, int forward, float time = 0.5f) {
        std::uint8_t storage[64];
        sizebuf m;
        SZ_Attach(m, storage, sizeof storage);
        MSG_PutByte(m, Clc::Move);
        MSG_PutFloat(m, time);
        for (float angle : {pitch, 90.0f, 0.0f}) {
            if (float_angles)
                MSG_PutFloat(m, angle);
            else
                MSG_PutAngle(m, angle);
        }
        MSG_PutShort(m, forward);
        MSG_PutShort(m, 0);
        MSG_PutShort(m, 0);
        MSG_PutByte(m, MoveButton::Attack);
        MSG_PutByte(m, 7);
        // Copies just the bytes written, not all 64, out of the local array before it goes away.
        return {storage, storage + m.cursize};
    }

    ksocket* client_end_ = nullptr;
    svclient* client_ = nullptr;
    edict* player_ = nullptr;
};

TEST_F(UserTest, MoveAnglesAreReadInTheServersFormat) {
    Level();
    for (bool floats : {false, true}) {
        // "impaim" picks the angle format the server expects, and the sender must match it, or
        // everything after the angles is read from the wrong place. 33.75 and 90 are 24 and 64
        // steps of 360/256, so even a one-byte angle holds them exactly.
        Cvar_SetNumber("impaim", floats ? 1.0f : 0.0f);
        ASSERT_TRUE(Deliver(Move(floats, 33.75f, 200)));
        EXPECT_FLOAT_EQ(client_->cmd.viewangles.x, 33.75f);
        EXPECT_FLOAT_EQ(client_->cmd.viewangles.y, 90.0f);
        EXPECT_FLOAT_EQ(client_->cmd.forwardmove, 200);
        EXPECT_EQ(player_->get_float(EntityField::AttackButton), 1);
        EXPECT_EQ(player_->get_float(EntityField::Impulse), 7);
    }
    // Each move message adds one ping sample, and the loop delivered two.
    EXPECT_EQ(client_->num_pings, 2);
}

TEST_F(UserTest, NonFiniteViewAnglesAreIgnored) {
    Level();
    Cvar_SetNumber("impaim", 1);
    ASSERT_TRUE(Deliver(Move(true, 20, 0)));
    // The message still counts as good; only its angles are dropped. The 20 from the move before
    // stays in both the command and the player's field.
    ASSERT_TRUE(Deliver(Move(true, std::numeric_limits<float>::quiet_NaN(), 0)));
    EXPECT_FLOAT_EQ(client_->cmd.viewangles.x, 20);
    EXPECT_FLOAT_EQ(player_->get_vector(EntityField::ViewAngles).x, 20);
}

// "ping" prints the samples in whole milliseconds: a client clock that is no time gives none.
TEST_F(UserTest, PingSamplesComeOnlyFromClocksNearTheServers) {
    Level();
    // A sample is server time less client time: 10 - 9.75 = 0.25. The other three clocks still use
    // up a slot each, but with 0 in it.
    sv.time = 10;
    const float clocks[] = {9.75f, std::numeric_limits<float>::quiet_NaN(), 1e30f, -1e30f};
    const float samples[] = {0.25f, 0, 0, 0};
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(Deliver(Move(false, 0, 0, clocks[i])));
        EXPECT_FLOAT_EQ(client_->ping_times[i], samples[i]) << clocks[i];
    }
}

TEST_F(UserTest, BrokenMessagesDropOnlyTheirClient) {
    Level();
    // In order: a well-formed request to leave, a command byte the reader does not accept, a move
    // that ends inside its four-byte time, and a string that never ends.
    const std::vector<std::vector<std::uint8_t>> broken = {
        {Clc::Disconnect}, {0x7F}, {Clc::Move, 1, 2}, {Clc::StringCmd, 's', 'a', 'y'},  // no terminator
    };
    for (const auto& bytes : broken) EXPECT_FALSE(Deliver(bytes));
    // The connection itself survives the four refusals: false only tells the caller to drop the
    // client, and Deliver() does not act on it.
    EXPECT_TRUE(Deliver({Clc::Nop, Clc::Nop}));
}

TEST_F(UserTest, RefusedStringCommandIsReported) {
    Level();
    Cvar_SetNumber("developer", 1);
    // Discards what was printed so far, so that the search below sees only this message's output.
    Output();
    std::vector<std::uint8_t> bytes = {Clc::StringCmd};
    for (char c : std::string("sv_gravity 10")) bytes.push_back(static_cast<std::uint8_t>(c));
    // The loop over the string does not include its terminator, and without one the message would
    // count as broken.
    bytes.push_back(0);
    EXPECT_TRUE(Deliver(bytes));
    EXPECT_NE(Output().find("mover tried to sv_gravity 10\n"), std::string::npos);
}

TEST_F(UserTest, MovesFollowTheCommandAndTheLimits) {
    Level();
    host_frameseconds = 0.1;
    player_->set_float(EntityField::Health, 100);
    player_->set_vector(EntityField::ViewAngles, {0, 0, 0});

    // Flying through walls: the velocity is the wish, limited to sv_maxspeed.
    player_->set_float(EntityField::MoveType, static_cast<float>(MoveType::NoClip));
    // 400 is above the limit, so the speed must come out as 320.
    client_->cmd.forwardmove = 400;
    SV_ApplyMoveCommand();
    EXPECT_FLOAT_EQ(Math_Length(player_->get_vector(EntityField::Velocity)), 320);

    // Backing into a teleporter just passed through does nothing.
    sv.time = 10;
    player_->set_float(EntityField::TeleportTime, 11);
    // The previous step left a speed of 320, so a zero result also shows that the old velocity is
    // replaced, not added to.
    client_->cmd.forwardmove = -300;
    SV_ApplyMoveCommand();
    EXPECT_EQ(player_->get_vector(EntityField::Velocity), Vec3{});

    // Standing still on the ground: the slow sideways drift stops, the fall goes on.
    player_->set_float(EntityField::MoveType, static_cast<float>(MoveType::Walk));
    player_->set_float(EntityField::Flags, static_cast<float>(EntityFlag::OnGround));
    player_->set_vector(EntityField::Velocity, {0.5f, -0.5f, -30});
    // Clears the -300 left from the teleporter step; otherwise the player would not be standing
    // still.
    client_->cmd = usercmd_t{};
    SV_ApplyMoveCommand();
    EXPECT_EQ(player_->get_vector(EntityField::Velocity), (Vec3{0, 0, -30}));

    // Under water with no keys held the player sinks.
    player_->set_float(EntityField::Flags, 0);
    player_->set_float(EntityField::WaterLevel, 3);
    // Starts from rest, so a negative z can come only from the sinking.
    player_->set_vector(EntityField::Velocity, {});
    SV_ApplyMoveCommand();
    EXPECT_LT(player_->get_vector(EntityField::Velocity).z, 0);
}

TEST_F(UserTest, SinglePlayerWithKeysElsewhereDoesNotMove) {
    Level();
    host_frameseconds = 0.1;
    player_->set_float(EntityField::Health, 100);
    player_->set_float(EntityField::MoveType, static_cast<float>(MoveType::NoClip));
    client_->cmd.forwardmove = 200;
    // Static, so that the lambda below can read it without a capture.
    static bool keys_to_game = false;
    sv_user_hooks.keys_to_game = [] { return keys_to_game; };
    SV_ProcessClients();
    EXPECT_EQ(player_->get_vector(EntityField::Velocity), Vec3{});
    keys_to_game = true;
    SV_ProcessClients();
    EXPECT_FLOAT_EQ(player_->get_vector(EntityField::Velocity).x, 200);
    // The hooks are global and would otherwise carry over into later tests.
    sv_user_hooks = sv_user_hooks_t{};
}

}  // namespace
