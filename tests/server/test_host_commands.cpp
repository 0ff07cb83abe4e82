// The host's game, connection and sign-on commands, from this machine and from clients.
#include "server/host_env.h"

#include "net/net_loopback.h"
#include "server/host_lists.h"

#include <cstring>

namespace {

// Types console commands as the local console (Run) or as a client slot (RunAs) and checks what
// they leave in client messages, the reliable datagram, console output, variables and client
// records. Start sets the number of slots and Join fills one by index, so both come before a
// RunAs. Tests that watch program functions call CountingProgram before Start, because it declares
// its globals and functions while the program is still being put together. Output is used up by
// reading it, so an exact comparison sees just what was printed since the last read.
class HostCommands : public HostEnv {
protected:
    // Functions for the program's suicide, connect and put-in-server globals that count their
    // calls and remember the current entity.
    void CountingProgram() {
        // Program() has to run first: the globals and functions below are added to the program it
        // begins.
        Program();
        kills_ = as.global("kills");
        connects_ = as.global("connects");
        puts_ = as.global("puts");
        last_self_ = as.global("last_self", kTypeEntity);
        // Pairs a new function with the program global that must point to it and the counter it
        // raises.
        const struct {
            const char* name;
            const char* global;
            int counter;
        } functions[] = {{"kill_me", "suicide", kills_},
                         {"connect_me", "client_connect", connects_},
                         {"put_me", "put_in_server", puts_}};
        for (const auto& f : functions) {
            // The global holds a function number, so a command that calls through "suicide" lands
            // in kill_me.
            as.set_int(as.global_word(f.global), as.declare_function(f.name));
            ProgsFunction& body = as.function(f.name);
            // Adds 1 to the counter in place: the first and last operands are the same word.
            body.op(OP_ADD_F, f.counter, as.constant(1), f.counter);
            // Keeps a copy of self, so that a test can check which entity was current during the
            // call after self has moved on.
            body.op(OP_STORE_ENT, as.global_word("self"), last_self_);
            body.ret();
            as.end_function();
        }
    }
    // Counters are floats because the program adds to them with OP_ADD_F.
    float Global(int word) const { return pr_globals[word].f; }
    // Entities are held as integers in the program's own form; compare the result with
    // EDICT_TO_PROG, not with an entity number.
    int LastSelf() const { return pr_globals[last_self_].i; }

    // These are positions in pr_globals, not the counts themselves. They mean nothing until
    // CountingProgram has run.
    int kills_ = 0, connects_ = 0, puts_ = 0, last_self_ = 0;
};

TEST_F(HostCommands, RegistersEveryCommandAndVariable) {
    const char* names[] = {"status",    "quit",      "god",         "notarget",    "fly",        "map",
                           "maps",      "restart",   "changelevel", "connect",     "reconnect",  "name",
                           "noclip",    "version",   "say",         "say_team",    "tell",       "color",
                           "kill",      "pause",     "spawn",       "begin",       "prespawn",   "kick",
                           "ping",      "load",      "save",        "give",        "startdemos", "demos",
                           "stopdemo",  "viewmodel", "viewframe",   "viewnext",    "viewprev",   "mcache",
                           "kcexec",    "upgrade",   "savemapcfg",  "savemenucfg", "maplist",    "modlist",
                           "cfglist",   "demlist",   "hr",          "cheatme",     "cheat_jump", "telecheat",
                           "teleclear", "trigger",   "triggerlist"};
    // Pins the length of this list, so that a name lost in an edit is noticed; it does not count
    // the registered commands.
    EXPECT_EQ(std::size(names), 51u);
    for (const char* name : names) EXPECT_TRUE(Cmd_IsCommand(name)) << name;
    for (const char* name : {"demopause", "telecheat_x", "telecheat_y", "telecheat_z"}) {
        // Must stop the test on a null result, since the next line reads the variable's text.
        ASSERT_NE(Cvar_Lookup(name), nullptr) << name;
        EXPECT_STREQ(Cvar_TextOf(name), "0");
    }
}

TEST_F(HostCommands, NameFromAClientIsCutAndAnnounced) {
    Start(2);
    Join(1, "alice");
    // Twenty letters are typed and the first fifteen, a to o, are kept.
    RunAs(1, "name abcdefghijklmnopqrst");
    EXPECT_STREQ(svs.clients[1].name, "abcdefghijklmno");
    // The program has its own name field, which must follow the client record.
    EXPECT_STREQ(PR_GetString(svs.clients[1].player->get_int(EntityField::NetName)), "abcdefghijklmno");
    // The announcement needs the old name as well, so the name can't be overwritten before the
    // line is made.
    EXPECT_NE(Output().find("alice renamed to abcdefghijklmno\n"), std::string::npos);
    // The update is the message byte, the slot index, the name's characters and a closing zero.
    std::vector<std::uint8_t> expected = {Svc::UpdateName, 1};
    for (char c : std::string("abcdefghijklmno")) expected.push_back(static_cast<std::uint8_t>(c));
    expected.push_back(0);
    EXPECT_EQ(BytesOf(sv.reliable_datagram), expected);

    // Typed here it changes the local name only.
    Run("name \"two words\"");
    EXPECT_STREQ(Cvar_TextOf("_cl_name"), "two words");
    // Without an argument the command prints the current value and changes nothing.
    Run("name");
    EXPECT_NE(Output().find("\"name\" is \"two words\"\n"), std::string::npos);
}

TEST_F(HostCommands, ColorsAreCutToThePalette) {
    Start(1);
    Join(0, "alice");
    RunAs(0, "color 15 2");
    // The first number is cut from 15 to 13 and goes in the high four bits, the second in the low
    // four: 13 * 16 + 2 = 210.
    EXPECT_EQ(svs.clients[0].colors, 13 * 16 + 2);
    // The team is the second colour plus one, here 2 + 1.
    EXPECT_EQ(svs.clients[0].player->get_float(EntityField::Team), 3);
    EXPECT_EQ(BytesOf(sv.reliable_datagram), (std::vector<std::uint8_t>{Svc::UpdateColors, 0, 13 * 16 + 2}));

    // A single number serves for both colours, giving 4 * 16 + 4 = 68.
    Run("color 4");
    EXPECT_EQ(Cvar_NumberOf("_cl_color"), 4 * 16 + 4);
    Run("color");
    EXPECT_NE(Output().find("\"color\" is \"4 4\"\ncolor <0-13> [0-13]\n"), std::string::npos);
}

TEST_F(HostCommands, SayReachesSpawnedClientsAndTeamsWithTeamplay) {
    Start(4);
    Join(0, "alice").player->set_float(EntityField::Team, 1);
    Join(1, "bob").player->set_float(EntityField::Team, 2);
    Join(2, "carol").player->set_float(EntityField::Team, 1);
    // The false leaves dave connected but not spawned. He is on alice's team, so his empty buffer
    // below can't be put down to the team.
    Join(3, "dave", false).player->set_float(EntityField::Team, 1);

    // With teamplay off, say_team reaches the other team too: bob is on team 2 and still gets the
    // line. The quotes around the text are dropped.
    RunAs(0, "say_team \"hello all\"");
    // The literal is split after \x01 because a hex escape takes in all the hex digits that
    // follow, and the "a" of alice is one.
    const std::vector<std::string> line = {
        "\x01"
        "alice: hello all\n"};
    EXPECT_EQ(PrintsIn(svs.clients[0].message), line);
    EXPECT_EQ(PrintsIn(svs.clients[1].message), line);
    EXPECT_EQ(PrintsIn(svs.clients[2].message), line);
    EXPECT_TRUE(PrintsIn(svs.clients[3].message).empty());

    // Emptied so that the next checks see the second line alone.
    for (int i = 0; i < 4; ++i) SZ_Empty(svs.clients[i].message);
    Cvar_Set("teamplay", "1");
    RunAs(0, "say_team ours");
    EXPECT_EQ(PrintsIn(svs.clients[2].message), (std::vector<std::string>{"\x01"
                                                                          "alice: ours\n"}));
    // Now bob's team counts: he is on 2 and alice on 1.
    EXPECT_TRUE(PrintsIn(svs.clients[1].message).empty());

    // A long line is cut so that it still ends with its line end.
    SZ_Empty(svs.clients[1].message);
    RunAs(1, "say " + std::string(400, 'x'));
    const std::vector<std::string> prints = PrintsIn(svs.clients[1].message);
    ASSERT_EQ(prints.size(), 1u);
    // The limit covers the whole print, speaker's name and line end included, not just the typed
    // letters.
    EXPECT_EQ(prints[0].size(), 255u);
    EXPECT_EQ(prints[0].back(), '\n');
}

TEST_F(HostCommands, TellReachesTheNamedClientWithTheTextAfterTheName) {
    Start(3);
    Join(0, "alice");
    Join(1, "Bob");
    Join(2, "carol");
    // The name is matched without regard to case: "bob" finds "Bob".
    RunAs(0, "tell bob see you");
    // The target gets the speaker's name and the words after his own name, so "bob" is not
    // repeated in the text.
    EXPECT_EQ(PrintsIn(svs.clients[1].message), (std::vector<std::string>{"alice: see you\n"}));
    EXPECT_TRUE(PrintsIn(svs.clients[2].message).empty());
}

TEST_F(HostCommands, KickFindsByNameOrSlotNumberAndGivesTheReason) {
    NET_Init();
    Start(4);
    Join(0, "alice");
    Join(1, "bob");
    Join(2, "carol");
    // Slot 3 is connected through the loopback driver, so that what it is told can be read.
    net.driverlevel = kLoopbackDriver;
    ksocket* client_end = Loop_Connect("local");
    ASSERT_NE(client_end, nullptr);
    // Puts the server's end of the loopback pair into the slot that carol joined. The test keeps
    // the other end to read from.
    svs.clients[2].netconnection = Loop_PollNewConnections();
    ASSERT_NE(svs.clients[2].netconnection, nullptr);

    // Slot numbers are typed counting from one, so "# 3" is svs.clients[2]. The run of blanks
    // inside the reason must survive, which it would not if the reason were put together again
    // from separate words.
    Run("kick # 3 go   away now");
    EXPECT_FALSE(svs.clients[2].active);
    EXPECT_TRUE(svs.clients[1].active);
    // The reason must have been sent before the connection was dropped; a successful read fills
    // net_message, which the next line examines.
    ASSERT_EQ(NET_GetMessage(client_end), kNetReliable);
    EXPECT_EQ(PrintsIn(net_message), (std::vector<std::string>{"Kicked by player: go   away now\n"}));

    RunAs(0, "kick alice");  // nobody kicks himself
    EXPECT_TRUE(svs.clients[0].active);
    // In a cooperative or single game a client may kick by name, again in either case.
    RunAs(0, "kick BOB");
    EXPECT_FALSE(svs.clients[1].active);

    // Out of range or empty slots are left alone; clients cannot kick in deathmatch.
    Join(1, "bob");
    // Nine is past the four slots; four is within them, but nobody has joined there.
    Run("kick # 9");
    Run("kick # 4");
    // Set straight in the program's global, since the refusal has to follow the running game's
    // mode.
    PR_GlobalFloat(GlobalWord::Deathmatch) = 1;
    RunAs(0, "kick bob");
    EXPECT_TRUE(svs.clients[1].active);
}

TEST_F(HostCommands, UpgradeMovesTheAskingClientToTheCompactProtocol) {
    Start(2);
    Join(0, "alice");
    Join(1, "bob");
    RunAs(1, "upgrade ProtoUp1");
    EXPECT_EQ(svs.clients[1].protocol, kProtocolCompact);
    // The reply is the version message followed by the number 16 as four bytes, lowest first.
    EXPECT_EQ(BytesOf(svs.clients[1].message), (std::vector<std::uint8_t>{Svc::Version, 16, 0, 0, 0}));
    EXPECT_NE(Output().find("--> 'bob' upgrade to proto 16\n"), std::string::npos);
    EXPECT_NE(svs.clients[0].protocol, kProtocolCompact);

    // Typed here there is no client to act on; over-long words are ignored.
    host_client = &svs.clients[0];
    Run("upgrade ProtoUp1");
    EXPECT_NE(svs.clients[0].protocol, kProtocolCompact);
    // Throws away what was printed so far, so that the search below covers the over-long word
    // alone.
    Output();
    RunAs(0, "upgrade " + std::string(200, 'a'));
    EXPECT_EQ(Output().find("Upgrade command"), std::string::npos);
    RunAs(0, "upgrade query_impaim");
    // The query is answered with a command for the client to run, not with a printed line.
    EXPECT_EQ(PrintsIn(svs.clients[0].message).size(), 0u);
    EXPECT_EQ(svs.clients[0].message.data[0], Svc::StuffText);
}

// Follows the sign-on in its order of prespawn, spawn and begin, then repeats spawn as it goes
// after loading a saved game.
TEST_F(HostCommands, SignOnRunsThePlayerFunctionsAndSendsThePlayerState) {
    CountingProgram();
    Start(2);
    svclient& client = Join(1, "bob", false);
    // The low digit, 5, is what the team is taken from below: 5 + 1 = 6.
    client.colors = 0x35;
    // A single recognisable byte in the level's sign-on data shows that prespawn copies it ahead
    // of the stage number.
    MSG_PutByte(sv.signon, Svc::Nop);

    RunAs(1, "prespawn");
    EXPECT_EQ(BytesOf(client.message), (std::vector<std::uint8_t>{Svc::Nop, Svc::SignonNum, 2}));
    EXPECT_TRUE(client.sendsignon);

    // Planted so that the clearing done by spawn can be seen; it must read 0 afterwards.
    client.player->set_float(EntityField::Health, 55);
    RunAs(1, "spawn");
    EXPECT_EQ(Global(connects_), 1);
    EXPECT_EQ(Global(puts_), 1);
    EXPECT_EQ(LastSelf(), EDICT_TO_PROG(client.player));
    // The program fields start afresh, with the engine's own.
    EXPECT_EQ(client.player->get_float(EntityField::Health), 0);
    // The colormap is the slot index plus one, so slot 1 gives 2.
    EXPECT_EQ(client.player->get_float(EntityField::Colormap), 2);
    EXPECT_EQ(client.player->get_float(EntityField::Team), 6);
    EXPECT_EQ(client.message.data[0], Svc::Time);
    // The length is passed because the message holds zero bytes, at which a plain C string would
    // end.
    const std::string bytes(reinterpret_cast<const char*>(client.message.data), client.message.cursize);
    EXPECT_NE(bytes.find("impaim 0;echo improved aim disabled\n"), std::string::npos);
    EXPECT_NE(bytes.find("OnConnect;set level start;exec maps/cfgs/start.cfg;\n"), std::string::npos);
    // The braces make a string of two characters, the message byte and 3. Parentheses would ask
    // for a repeated character instead.
    EXPECT_NE(bytes.find(std::string{static_cast<char>(Svc::SignonNum), 3}), std::string::npos);
    // The client isn't counted as spawned until "begin", so "spawn" must leave the flag alone.
    EXPECT_FALSE(client.spawned);

    RunAs(1, "begin");
    EXPECT_TRUE(client.spawned);
    RunAs(1, "prespawn");
    EXPECT_NE(Output().find("prespawn not valid -- allready spawned\n"), std::string::npos);

    // A saved game's player keeps its fields: the level is only unpaused.
    client.spawned = 0;
    sv.loadgame = 1;
    sv.paused = 1;
    client.player->set_float(EntityField::Health, 40);
    RunAs(1, "spawn");
    // Still 1 from the first spawn: after a load the program's connect function must not run
    // again, as it would treat a restored player as a new one.
    EXPECT_EQ(Global(connects_), 1);
    EXPECT_EQ(client.player->get_float(EntityField::Health), 40);
    EXPECT_FALSE(sv.paused);

    for (const char* line : {"prespawn", "spawn", "begin"}) Run(line);
    // An exact match, so any other output from the three commands would fail it.
    EXPECT_EQ(Output(),
              "prespawn is not valid from the console\nspawn is not valid from the console\n"
              "begin is not valid from the console\n");
}

TEST_F(HostCommands, KillAndPauseAnswerTheClient) {
    CountingProgram();
    Start(1);
    svclient& client = Join(0, "alice");
    RunAs(0, "kill");
    EXPECT_EQ(Global(kills_), 1);
    EXPECT_EQ(LastSelf(), EDICT_TO_PROG(client.player));
    // Zero health is what makes the second kill a refusal; the counter therefore stays at 1.
    client.player->set_float(EntityField::Health, 0);
    RunAs(0, "kill");
    EXPECT_EQ(Global(kills_), 1);
    // One print in all, so the first, accepted kill sent this client no text.
    EXPECT_EQ(PrintsIn(client.message), (std::vector<std::string>{"Can't suicide -- allready dead!\n"}));

    SZ_Empty(client.message);
    RunAs(0, "pause");
    EXPECT_TRUE(sv.paused);
    EXPECT_EQ(PrintsIn(client.message), (std::vector<std::string>{"alice paused the game\n"}));
    // The pause state goes into the datagram shared by the clients, apart from the printed line
    // naming who paused.
    EXPECT_EQ(BytesOf(sv.reliable_datagram), (std::vector<std::uint8_t>{Svc::SetPause, 1}));
    Cvar_Set("pausable", "0");
    SZ_Empty(client.message);
    RunAs(0, "pause");
    // A refused pause changes nothing, so the game is still paused from the first one.
    EXPECT_TRUE(sv.paused);
    EXPECT_EQ(PrintsIn(client.message), (std::vector<std::string>{"Pause not allowed.\n"}));
}

TEST_F(HostCommands, StatusListsTheClients) {
    Start(2);
    Join(1, "bob").player->set_float(EntityField::Frags, 7);
    Cvar_Set("hostname", "box");
    Run("status");
    const std::string out = Output();
    EXPECT_NE(out.find("host:    box\nversion: 1.09\n"), std::string::npos);
    EXPECT_NE(out.find("map:     start\n"), std::string::npos);
    // Slot 1 is shown as #2. The match stops before the seconds, which depend on how long the test
    // has been running.
    EXPECT_NE(out.find("#2  bob                 7   0:00:"), std::string::npos);
}

TEST_F(HostCommands, MapTypedByAClientDoesNothing) {
    Start(1);
    Join(0, "alice");
    // Static, so that the lambda can use it without a capture.
    static std::string map_text;
    hostcmd_hooks.set_map_command = [](const char* text) { map_text = text; };
    // Any value the command would not write itself will do; it must come through unchanged.
    host_demoloop.next = 2;
    RunAs(0, "map other");
    EXPECT_TRUE(sv.active);
    EXPECT_EQ(host_demoloop.next, 2);
    EXPECT_TRUE(map_text.empty());
}

// No server is started here. The missing name is reported first, and only a complete command gets
// as far as the check for a server.
TEST_F(HostCommands, ChangelevelNeedsOneNameAndARunningServer) {
    Run("changelevel");
    Run("changelevel e1m2");
    EXPECT_EQ(Output(),
              "changelevel <levelname> : continue game on a new level\nOnly the server may changelevel\n");
}

TEST_F(HostCommands, ConnectKeepsThePortAfterTheColon) {
    static std::string host;
    hostcmd_hooks.establish_connection = [](const char* name) { host = name; };
    // The three expected names differ, so a hook that was not called would leave the former
    // round's name and fail.
    for (const auto& [line, expected] :
         {std::pair{"connect 127.0.0.1:26010", "127.0.0.1:26010"},
          std::pair{"connect \"10.0.0.2:26011\"", "10.0.0.2:26011"}, std::pair{"connect local", "local"}}) {
        Run(line);
        EXPECT_EQ(host, expected) << line;
    }
}

}  // namespace
