// Buttons driven by the "+"/"-" commands, the impulse command, the base move and the move
// message sent to the server.
#include "client/input.h"

#include "core/cmd.h"
#include "core/hooks.h"
#include "core/host_clock.h"
#include "core/message.h"
#include "net/protocol.h"
#include "support/console_capture.h"
#include "support/core_env.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Holds what the input code asks for through its hooks and records what it hands back. A test sets
// the upper fields before a call and inspects the lower ones after it.
struct fake_client {
    int signon = 4;
    int max_clients = 1;
    int items = 0;
    int stats[16] = {};
    Vec3 angles;
    usercmd_t last;
    int moves = 0;
    std::vector<std::vector<std::uint8_t>> sent;
    // Makes the send hook report failure. The message is still added to `sent` first.
    bool lost = false;
    int drops = 0;
};
// At namespace scope, so the hooks below can reach it without capturing anything.
fake_client client;

void Start() {
    Printed([] { TestCore_Start(); });
    Cvar_RegisterVariable(&sys_ticrate);
    CL_InputRegisterVariables();
    CL_InputSetup();
    // Clears what the previous test left behind, including the move count that decides whether a
    // move is sent.
    client = fake_client{};
    input_hooks.signon_stage = [] { return client.signon; };
    input_hooks.max_clients = [] { return client.max_clients; };
    // 12.5 has an exact float form, so the message test can compare the time for equality.
    input_hooks.server_time = [] { return 12.5; };
    input_hooks.items = [] { return client.items; };
    input_hooks.stat = [](int index) { return client.stats[index]; };
    input_hooks.view_angles = [] { return &client.angles; };
    input_hooks.store_command = [](const usercmd_t& command) { client.last = command; };
    // Returns the count after adding one, so the first move of a level is number 1.
    input_hooks.count_move = [] { return ++client.moves; };
    // Copies the bytes out, so a test can examine a message after the sender has reused its
    // buffer.
    input_hooks.send_unreliable = [](const sizebuf& message) {
        client.sent.emplace_back(message.data, message.data + message.cursize);
        return !client.lost;
    };
    input_hooks.drop_connection = [] { ++client.drops; };
}

std::string RunText(const std::string& text) {
    return Printed([&] {
        Cbuf_AddText(text.c_str());
        Cbuf_Run();
    });
}

const inputbutton& Forward() {
    return CL_Button(Button::Forward);
}

TEST(InputButtons, TwoKeysHoldOneButton) {
    Start();
    RunText("+forward 10\n+forward 10\n+forward 20\n");  // a repeat of key 10 changes nothing
    EXPECT_EQ(Forward().key1, 10);
    EXPECT_EQ(Forward().key2, 20);
    EXPECT_EQ(RunText("+forward 30\n"), "Three keys down for a button!\n");
    RunText("-forward 30\n-forward 10\n");  // the third key was never counted; key 20 still holds
    // The impulse bit from the press is still set because nothing has read the button's fraction
    // since.
    EXPECT_EQ(Forward().state, IN_DOWN | IN_IMPULSE_DOWN);
    RunText("-forward 20\n");
    EXPECT_EQ(Forward().state, IN_IMPULSE_DOWN | IN_IMPULSE_UP);
    RunText("-forward 20\n");  // released twice: nothing
    EXPECT_EQ(Forward().state, IN_IMPULSE_DOWN | IN_IMPULSE_UP);

    RunText("+attack\n");  // typed: held until typed again
    EXPECT_EQ(CL_Button(Button::Attack).key1, kTypedKey);
    // Key 200 takes the second slot beside the typed key, and releasing key 5, which holds neither
    // slot, changes nothing.
    RunText("+attack 200\n-attack 5\n");
    EXPECT_TRUE(CL_Button(Button::Attack).state & IN_DOWN);
    // A release without a key number empties both slots, key 200 included. It also replaces the
    // whole state: the press bit is gone and just IN_IMPULSE_UP is left.
    RunText("-attack\n");
    EXPECT_EQ(CL_Button(Button::Attack).key1 + CL_Button(Button::Attack).key2, 0);
    EXPECT_EQ(CL_Button(Button::Attack).state, IN_IMPULSE_UP);
    RunText("+mlook\n-mlook\n");  // registered, and harmless
}

TEST(InputButtons, FractionOfTheFrame) {
    Start();
    struct row {
        const char* commands;
        float fraction;
    };
    // The rows depend on their order, since each starts from the button state the row before left.
    // A press counts as half the frame, a release and new press as 0.75, and a press and release
    // as 0.25.
    const row rows[] = {
        {"+forward 1\n", 0.5f},
        {"", 1.0f},  // held through the next frame
        {"-forward 1\n+forward 1\n", 0.75f},
        {"-forward 1\n", 0.0f},
        {"+forward 1\n-forward 1\n", 0.25f},
        {"", 0.0f},
    };
    for (const row& r : rows) {
        RunText(r.commands);
        // Reading the fraction also uses up the impulse bits. That is why the empty second row
        // gives 1.0 after 0.5 with no new command.
        EXPECT_EQ(CL_ButtonFraction(CL_Button(Button::Forward)), r.fraction) << r.commands;
    }
}

TEST(InputMove, BaseMoveFromTheKeys) {
    Start();
    host_frameseconds = 0.1;
    usercmd_t command;
    client.signon = 3;
    RunText("+forward\n+left\n");
    CL_BuildBaseMove(command);
    EXPECT_EQ(command.forwardmove, 0);  // not before the last sign-on stage
    EXPECT_EQ(client.angles[YAW], 0);

    client.signon = 4;
    CL_BuildBaseMove(command);
    // The call at stage 3 did not use up the key presses, so this one still sees them as new: 200
    // * 0.5 = 100.
    EXPECT_EQ(command.forwardmove, 100);  // half the frame
    // Turning runs at 140 degrees a second, so half of a 0.1 second frame gives 7. The next full
    // frame adds 14 and makes 21.
    EXPECT_NEAR(client.angles[YAW], 7, 0.01);
    CL_BuildBaseMove(command);
    EXPECT_EQ(command.forwardmove, 200);
    EXPECT_NEAR(client.angles[YAW], 21, 0.01);

    RunText("-left\n+strafe\n+right\n+moveup\n+speed\n");
    CL_BuildBaseMove(command);
    // Speed doubles the rate and the fresh press halves it, giving 350. Forward has been held for
    // a while and gets the doubling alone, 2 * 200 = 400.
    EXPECT_EQ(command.sidemove, 2 * 350 * 0.5f);
    EXPECT_EQ(command.upmove, 2 * 200 * 0.5f);
    EXPECT_EQ(command.forwardmove, 400);
    EXPECT_NEAR(client.angles[YAW], 21, 0.01);  // strafing does not turn

    RunText("-forward\n-strafe\n-right\n-speed\n+klook\n+back\n");  // looking with the movement keys
    client.angles[PITCH] = 0;
    // Twenty frames of 0.1 seconds are enough to run into the pitch limit.
    for (int i = 0; i < 20; ++i) CL_BuildBaseMove(command);
    EXPECT_EQ(command.forwardmove, 0);
    EXPECT_EQ(client.angles[PITCH], 80);  // clamped at the lowest look
    client.angles[ROLL] = -90;
    RunText("-klook\n-back\n+lookup\n");
    for (int i = 0; i < 20; ++i) CL_BuildBaseMove(command);
    EXPECT_EQ(client.angles[PITCH], -70);
    // No key here turns the roll; the -90 set by hand is pulled back to the limit of -50.
    EXPECT_EQ(client.angles[ROLL], -50);
}

TEST(InputMove, MessageFields) {
    Start();
    usercmd_t command;
    command.viewangles = {10, 90, -45};
    command.forwardmove = 399.9f;
    command.sidemove = -350.7f;
    command.upmove = 0.4f;
    RunText("+attack 1\n+jump 2\n-jump 2\n+button8 3\nimpulse 7\n");

    CL_SendMove(command);
    CL_SendMove(command);
    EXPECT_TRUE(client.sent.empty());  // the level's first two moves stay home
    // The stored command keeps its fractions. Cutting to whole numbers happens in the message.
    EXPECT_EQ(client.last.forwardmove, command.forwardmove);
    // The two moves kept back have already used up the first jump and impulse 7, so both are given
    // again for the move that is sent.
    RunText("+jump 2\n-jump 2\nimpulse 9\n");
    CL_SendMove(command);
    ASSERT_EQ(client.sent.size(), 1u);

    std::vector<std::uint8_t> bytes = client.sent[0];
    // net_message now points into `bytes`, which must stay unchanged while it is read. The size is
    // set by hand, and reading then starts from the front.
    SZ_Attach(net_message, bytes.data(), static_cast<int>(bytes.size()));
    net_message.cursize = static_cast<int>(bytes.size());
    MSG_StartReading();
    EXPECT_EQ(MSG_GetByte(), Clc::Move);
    EXPECT_EQ(MSG_GetFloat(), 12.5f);
    // An angle travels as one byte in steps of 360 / 256, about 1.4 degrees, which the tolerance
    // of 1.5 covers.
    EXPECT_NEAR(MSG_GetAngle(), 10, 1.5);
    EXPECT_NEAR(MSG_GetAngle(), 90, 1.5);
    EXPECT_NEAR(MSG_GetAngle(), -45, 1.5);
    EXPECT_EQ(MSG_GetShort(), 399);  // truncated toward zero
    EXPECT_EQ(MSG_GetShort(), -350);
    EXPECT_EQ(MSG_GetShort(), 0);
    // Jump was already released but still counts, because a tap between two moves must reach the
    // server. Attack and button8 are simply held.
    EXPECT_EQ(MSG_GetByte(), MoveButton::Attack | MoveButton::Jump | 0x80);
    EXPECT_EQ(MSG_GetByte(), 9);
    EXPECT_EQ(msg_readcount, static_cast<int>(bytes.size()));
    EXPECT_EQ(CL_PendingImpulse(), 0);

    TestCore_SetVariable(impaim, "1");
    CL_SendMove(command);  // with precise aim the angles are floats; the jump was read
    bytes = client.sent[1];
    // One byte for the type, 4 for the time, 12 for three float angles, 6 for three shorts, and
    // one each for buttons and impulse: 25 bytes.
    EXPECT_EQ(bytes.size(), 1u + 4 + 12 + 6 + 2);
    EXPECT_EQ(bytes[bytes.size() - 2], MoveButton::Attack | 0x80);

    client.lost = true;
    EXPECT_EQ(Printed([&] { CL_SendMove(command); }), "CL_SendMove: lost server connection\n");
    EXPECT_EQ(client.drops, 1);
}

TEST(InputMove, TicrateLimitsMultiplayerSends) {
    Start();
    const usercmd_t command;
    // The next move is number 3, so none of the hundred is kept back as one of a level's first
    // two.
    client.moves = 2;
    for (int frame = 0; frame < 100; ++frame) {  // one second of frames, single player
        host_realclock = 1 + frame * 0.01;
        CL_SendMove(command);
    }
    EXPECT_EQ(client.sent.size(), 100u);

    client.sent.clear();
    client.max_clients = 4;
    for (int frame = 0; frame < 100; ++frame) {
        host_realclock = 3 + frame * 0.01;
        CL_SendMove(command);
    }
    // One send in five frames makes 20 a second and one in six makes 16 or 17, so the bounds allow
    // a send to slip by one frame.
    EXPECT_GE(client.sent.size(), 16u);  // a send waits for the whole tic
    EXPECT_LE(client.sent.size(), 20u);

    // Being static, the flag can be read by a lambda that captures nothing.
    static bool demo = true;
    core_hooks.demo_playback = [] { return demo; };
    client.sent.clear();
    // Back to a single player, so the tic limit cannot be the reason that nothing is sent.
    client.max_clients = 1;
    CL_SendMove(command);
    EXPECT_TRUE(client.sent.empty());
}

TEST(InputImpulse, WeaponPreferences) {
    Start();
    client.items = 0x20 | 0x1;  // a rocket launcher without rockets, a shotgun with shells
    client.stats[6] = 5;
    struct row {
        const char* line;
        int pending;
        int auto_switch;
    };
    // These rows run in order too: the second just turns the setting on, and 7 is still pending
    // from the first. In the third, 7 has no rockets and 6 is not held, so 2 wins.
    const row rows[] = {
        {"impulse 7 7 6 2\n", 7, 0},  // without auto-impulse only the number counts
        {"cl_autoimpulse 1\n", 7, 0}, {"impulse 7 7 6 2\n", 2, 2},
        {"impulse 7 6\n", 7, 7},     // none passes: both keep the number
        {"impulse 10\n", 10, 0},     // not a weapon
        {"impulse 12 3 2\n", 2, 2},  // the double shotgun is not held
    };
    for (const row& r : rows) {
        RunText(r.line);
        EXPECT_EQ(CL_PendingImpulse(), r.pending) << r.line;
        EXPECT_EQ(CL_AutoSwitchImpulse(), r.auto_switch) << r.line;
    }
}

}  // namespace
