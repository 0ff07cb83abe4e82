// The network's main part, over the loopback driver and a stand-in remote driver in the
// datagram driver's place: connections, time-outs, the polls, the search and the commands.
#include "net/net.h"

#include "core/cmd.h"
#include "core/cvar.h"
#include "core/strings.h"
#include "net/net_loopback.h"
#include "net_env.h"
#include "os/error.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A remote driver whose peers answer as the test says.
struct FakeRemote {
    // What the row's Init returns. With 0 the tests find the driver marked initialized after the
    // start.
    int init_result = 0;
    std::vector<int> listens;             // each Listen call, 1 on and 0 off
    int asked = 0;                        // FindHosts with send first
    int looked = 0;                       // FindHosts without
    std::vector<server_listing> answers;  // listed by the first look
    std::vector<std::string> connects;    // host names given to Connect
    bool connect_succeeds = false;
    bool accept_pending = false;
    int reads_before_ack = 0;  // reads after a send until the peer acknowledges (-1: never)
    int read_result = kNetNothing;
    int sends = 0;
    int disconnects = 0;
    int terminated = 0;
};

// The row's functions capture nothing and keep their whole state here. StartWithRemote assigns a
// fresh object, so one test's counts and answers do not leak into the next.
FakeRemote remote;

// The listing is zeroed before it is filled, so fields not named here hold no leftovers. The
// driver index points at the slot where StartWithRemote puts the fake row.
server_listing Listing(const char* name, const char* map, int users, int max_users, const char* address) {
    server_listing listing = {};
    Com_StrCopyTo(listing.name, name);
    Com_StrCopyTo(listing.map, map);
    Com_StrCopyTo(listing.connect_name, address);
    listing.users = users;
    listing.max_users = max_users;
    listing.driver = kDatagramDriver;
    return listing;
}

// Builds a driver table entry from captureless functions that count their calls in `remote` or
// answer from it. Where a connection is wanted it hands out real records from NET_AllocKSocket, so
// the record limits and the list of active sockets are exercised too.
netdriver FakeRemoteRow() {
    netdriver row = {};
    row.name = "Fake";
    row.Init = [] { return remote.init_result; };
    row.Listen = [](bool on) { remote.listens.push_back(on ? 1 : 0); };
    row.FindHosts = [](bool send_first) {
        if (send_first) {
            ++remote.asked;
            return;
        }
        // Answers arrive once per test: the first look appends them and later looks add nothing,
        // however many searches run. Without this the polls of one search would list the same
        // server again and again.
        if (remote.looked++ != 0) return;
        for (const server_listing& answer : remote.answers) {
            if (net.listing_count < kMaxServerListings) net.listings[net.listing_count++] = answer;
        }
    };
    // The name is logged before the outcome is decided, so a test can check what was dialled even
    // when the connection fails.
    row.Connect = [](const char* host) -> ksocket* {
        remote.connects.push_back(host);
        return remote.connect_succeeds ? NET_AllocKSocket() : nullptr;
    };
    row.PollNewConnections = []() -> ksocket* {
        if (!remote.accept_pending) return nullptr;
        // One pending connection gives one socket. The flag is cleared first, so a second accept
        // finds nobody waiting until the test sets it again.
        remote.accept_pending = false;
        return NET_AllocKSocket();
    };
    row.GetMessage = [](ksocket* sock) {
        // Counts down only while a send is unacknowledged. With 3, the reads take it to 2, 1 and
        // 0, and the third sets can_send again. A value of 0 or -1 fails the middle test, so the
        // peer stays silent for good.
        if (!sock->can_send && remote.reads_before_ack > 0 && --remote.reads_before_ack == 0)
            sock->can_send = 1;
        return remote.read_result;
    };
    row.SendMessage = [](ksocket* sock, const sizebuf&) {
        ++remote.sends;
        // Models a reliable channel with one message in flight: CanSend answers false from here
        // until GetMessage above sees the acknowledgement.
        sock->can_send = 0;
        return 1;
    };
    row.SendUnreliable = [](ksocket*, const sizebuf&) { return 1; };
    row.CanSend = [](ksocket* sock) { return sock->can_send != 0; };
    row.CanSendUnreliable = [](ksocket*) { return true; };
    row.Disconnect = [](ksocket*) { ++remote.disconnects; };
    row.Terminate = [] { ++remote.terminated; };
    return row;
}

// Order matters here. The core comes first with the command line, then the fake row goes into the
// driver table, and the network starts last, because starting it already calls the row's Init and,
// when listening, its Listen.
void StartWithRemote(const std::vector<std::string>& args = {}, bool dedicated = false) {
    remote = FakeRemote{};
    TestCore_Start(args);
    net_drivers[kDatagramDriver] = FakeRemoteRow();
    net_numdrivers = 2;
    TestNet_StartOnCore(dedicated);
}

// Runs the polls at every tenth of a second up to `seconds` on the test clock.
void RunPollsUntil(double seconds) {
    // The clock moves 0.05 s before each run, so the last run falls at or just past `seconds`. The
    // limit is an absolute clock time: a second call with the same value runs nothing, which is
    // why later calls in a test pass larger numbers.
    while (test_clock < seconds) {
        test_clock += 0.05;
        NET_RunPolls();
    }
}

// Feeds the line through the command buffer as the console would and returns what was printed.
// Going through the buffer also carries out commands that the line itself queues, which the
// "maxplayers" cases depend on.
std::string RunCommand(const std::string& line) {
    return TestNet_Printed([&] {
        Cbuf_AddText((line + "\n").c_str());
        Cbuf_Run();
    });
}

class Net : public testing::Test {
protected:
    void SetUp() override { StartWithRemote(); }

    ksocket* AcceptRemote() {
        // Set directly instead of by the "listen" command, so remote.listens stays empty and tests
        // can still count the Listen calls they cause themselves.
        net.listening = true;
        remote.accept_pending = true;
        ksocket* sock = NET_AcceptNewConnection();
        // EXPECT and not ASSERT, since a fatal assertion cannot be used in a function that returns
        // a value. A caller may therefore still receive null after a failure.
        EXPECT_NE(sock, nullptr);
        return sock;
    }
};

// The port is given in hexadecimal: 6 * 4096 + 9 * 256 + 7 * 16 + 8 = 27000.
TEST(NetInit, PortSwitchAndListening) {
    StartWithRemote({"-udpport", "0x6978", "-listen"});
    EXPECT_EQ(net.hostport, 27000);
    EXPECT_TRUE(net.listening);
    EXPECT_TRUE(net_drivers[kLoopbackDriver].initialized);
    EXPECT_TRUE(net_drivers[kDatagramDriver].initialized);
    EXPECT_EQ(remote.listens, std::vector<int>{1});
    // One record more than the server has slots, as the local client's end of the loopback needs
    // its own. The dedicated server below gets no such extra.
    EXPECT_EQ(TestNet_FreeRecords(), test_server.slot_limit + 1);
    EXPECT_EQ(net_message.maxsize, kNetMessageSize);

    ASSERT_NE(Cvar_Lookup("_config_com_baud"), nullptr);
    EXPECT_EQ(Cvar_Lookup("_config_com_baud")->archive, 1);
    EXPECT_STREQ(Cvar_TextOf("_config_modem_hangup"), "AT H");
    EXPECT_EQ(Cvar_Lookup("net_messagetimeout")->archive, 0);
    EXPECT_STREQ(Cvar_TextOf("hostname"), "UNNAMED");
    for (const char* command : {"slist", "listen", "maxplayers", "port"}) EXPECT_TRUE(Cmd_IsCommand(command));
}

// A "-port" with nothing after it is a fatal error, even with a complete "-ipxport" earlier on the
// line. NET_Init is called directly here so that the exception lands in this try block.
TEST(NetInit, PortSwitchNeedsANumber) {
    remote = FakeRemote{};
    TestCore_Start({"-ipxport", "1", "-port"});
    try {
        NET_Init();
        FAIL() << "a last -port must stop the program";
    } catch (const FatalError& error) {
        EXPECT_STREQ(error.what(), "NET_Init: you must specify a number after -port");
    }
}

// A dedicated server has no local player: the loopback driver stays uninitialized, listening is on
// without "-listen", and the record count drops to the slot limit.
TEST(NetInit, DedicatedListensWithoutLoopback) {
    StartWithRemote({}, true);
    EXPECT_EQ(net.hostport, kDefaultHostPort);
    EXPECT_TRUE(net.listening);
    EXPECT_FALSE(net_drivers[kLoopbackDriver].initialized);
    EXPECT_EQ(TestNet_FreeRecords(), test_server.slot_limit);
}

// Two separate limits stop an allocation: the player count compared with the active connections,
// and the fixed stock of records.
TEST_F(Net, RecordsRunOutAndServerLimitHolds) {
    test_server.max_clients = 2;
    net.activeconnections = 2;
    EXPECT_EQ(NET_AllocKSocket(), nullptr) << "the server holds as many connections as players";
    // With the count back at zero the loop below takes every record, well past max_clients.
    // Allocation alone therefore does not raise activeconnections.
    net.activeconnections = 0;
    std::vector<ksocket*> taken;
    while (ksocket* sock = NET_AllocKSocket()) taken.push_back(sock);
    EXPECT_EQ(static_cast<int>(taken.size()), test_server.slot_limit + 1);
    EXPECT_STREQ(taken[0]->address_text, "UNSET ADDRESS");

    // The stock is empty at this point, so the record freed here is the only one the next
    // allocation can return.
    NET_FreeKSocket(taken[3]);
    EXPECT_TRUE(taken[3]->disconnected);
    EXPECT_EQ(NET_AllocKSocket(), taken[3]) << "a freed record is taken again";
    NET_FreeKSocket(taken[3]);
    // Freeing a record that is not in use stops the program, which keeps it from entering the free
    // list twice.
    EXPECT_THROW(NET_FreeKSocket(taken[3]), FatalError);
}

// The limit is 300 seconds of silence and must be exceeded: 300 still reads as nothing, 301 as
// lost. On a time-out the network closes the connection itself, and the driver hears of it once.
TEST_F(Net, SilentRemoteConnectionTimesOut) {
    ksocket* sock = AcceptRemote();
    EXPECT_EQ(sock->driver, kDatagramDriver);
    test_clock += 300;
    EXPECT_EQ(NET_GetMessage(sock), kNetNothing) << "300 seconds is not more than the limit";
    test_clock += 1;
    EXPECT_EQ(NET_GetMessage(sock), kNetLost);
    EXPECT_TRUE(sock->disconnected);
    EXPECT_EQ(remote.disconnects, 1);

    sock = AcceptRemote();
    remote.read_result = kNetUnreliable;
    // 200 s, a message, then 200 s more makes 400 s since the accept but only 200 s of silence, so
    // the connection lives.
    test_clock += 200;
    EXPECT_EQ(NET_GetMessage(sock), kNetUnreliable);
    EXPECT_EQ(sock->last_message_time, test_clock) << "a message resets the silence";
    remote.read_result = kNetNothing;
    test_clock += 200;
    EXPECT_EQ(NET_GetMessage(sock), kNetNothing);
}

// Callers may pass a null or an already closed socket to these calls and get a failure value back.
// A null one is refused without a crash, a closed one also with a printed line.
TEST_F(Net, MissingAndClosedConnectionsFail) {
    TestMessage message("x");
    EXPECT_EQ(NET_GetMessage(nullptr), kNetLost);
    EXPECT_EQ(NET_SendMessage(nullptr, message.buffer), -1);
    EXPECT_EQ(NET_SendUnreliable(nullptr, message.buffer), -1);
    EXPECT_FALSE(NET_ReadyToSend(nullptr));
    NET_CloseConnection(nullptr);

    ksocket* sock = AcceptRemote();
    NET_CloseConnection(sock);
    // The second close has to return early. Its record is already back in stock, and freeing it
    // again would throw, as RecordsRunOutAndServerLimitHolds shows.
    NET_CloseConnection(sock);
    EXPECT_EQ(remote.disconnects, 1) << "closing twice disconnects once";
    EXPECT_EQ(TestNet_Printed([&] { EXPECT_EQ(NET_GetMessage(sock), kNetLost); }),
              "NET_GetMessage: disconnected socket\n");
    // Both kinds of send print the same text, so the line does not tell which of them was called.
    EXPECT_EQ(TestNet_Printed([&] {
                  EXPECT_EQ(NET_SendMessage(sock, message.buffer), -1);
                  EXPECT_EQ(NET_SendUnreliable(sock, message.buffer), -1);
              }),
              "NET_SendMessage: disconnected socket\nNET_SendMessage: disconnected socket\n");
    EXPECT_FALSE(NET_ReadyToSend(sock));
}

// The four counters are told apart by kind and direction. The single reliable read raises
// messages_received and leaves unreliable_received at 0.
TEST_F(Net, CountsRemoteMessagesOnly) {
    ksocket* sock = AcceptRemote();
    TestMessage message("x");
    NET_SendMessage(sock, message.buffer);
    NET_SendUnreliable(sock, message.buffer);
    NET_SendUnreliable(sock, message.buffer);
    remote.read_result = kNetReliable;
    NET_GetMessage(sock);
    EXPECT_EQ(net.messages_sent, 1);
    EXPECT_EQ(net.unreliable_sent, 2);
    EXPECT_EQ(net.messages_received, 1);
    EXPECT_EQ(net.unreliable_received, 0);

    ksocket* local = NET_OpenConnection("local");
    NET_SendMessage(local, message.buffer);
    EXPECT_EQ(net.messages_sent, 1) << "loopback messages are not counted";
}

TEST_F(Net, ServerAcceptsRemoteOnlyWhileListening) {
    remote.accept_pending = true;
    // While not listening the remote driver is not even asked: its pending connection survives
    // this call and is the one accepted at the end of the test.
    EXPECT_EQ(NET_AcceptNewConnection(), nullptr);
    ksocket* local = NET_OpenConnection("local");
    ASSERT_NE(local, nullptr);
    EXPECT_NE(NET_AcceptNewConnection(), nullptr) << "the loopback is always accepted";
    net.listening = true;
    ksocket* sock = NET_AcceptNewConnection();
    ASSERT_NE(sock, nullptr);
    EXPECT_EQ(sock->driver, kDatagramDriver);
}

// Scheduled polls wait in order of their due time and each runs once. The delays count from a test
// clock standing at 0, so here they equal the clock times.
TEST_F(Net, PollsRunInOrderOfTime) {
    std::vector<std::string> ran;
    // A poll callback gets nothing but its argument pointer, so name and log travel in a structure
    // around the poll, and the argument points back to that structure. The objects must stay in
    // place while their polls wait.
    struct NamedPoll {
        net_poll poll;
        const char* name;
        std::vector<std::string>* log;
    };
    auto run = [](void* argument) {
        auto* named = static_cast<NamedPoll*>(argument);
        named->log->push_back(named->name);
    };
    NamedPoll late{{nullptr, 0, run, nullptr}, "late", &ran};
    NamedPoll early{{nullptr, 0, run, nullptr}, "early", &ran};
    NamedPoll middle{{nullptr, 0, run, nullptr}, "middle", &ran};
    NamedPoll tie{{nullptr, 0, run, nullptr}, "tie", &ran};
    for (NamedPoll* named : {&late, &early, &middle, &tie}) named->poll.argument = named;

    NET_SchedulePoll(late.poll, 0.3);
    NET_SchedulePoll(early.poll, 0.1);
    NET_SchedulePoll(middle.poll, 0.2);
    NET_SchedulePoll(tie.poll, 0.1);      // goes before a poll of the same time
    NET_SchedulePoll(middle.poll, 0.25);  // a waiting poll moves; it does not run twice

    test_clock = 0.09;
    NET_RunPolls();
    EXPECT_TRUE(ran.empty());
    // Exactly the due time of "middle", which shows that a poll runs at its time and not only
    // after it. "late", due at 0.3, stays behind.
    test_clock = 0.25;
    NET_RunPolls();
    EXPECT_EQ(ran, (std::vector<std::string>{"tie", "early", "middle"}));
    test_clock = 1;
    NET_RunPolls();
    // Nothing is due any more. This second run would repeat "late" if polls were not taken off the
    // list when they run.
    NET_RunPolls();
    EXPECT_EQ(ran, (std::vector<std::string>{"tie", "early", "middle", "late"}));
}

// A poll that schedules itself with no delay is due again immediately. If NET_RunPolls kept going
// until nothing was due, it would never return while the clock stands still. Each call runs the
// poll once, so two calls give 2.
TEST_F(Net, PollSchedulingItselfAtOnceWaitsForTheNextRun) {
    // Static, because the captureless callback has to reach both the counter and the poll itself.
    static int runs = 0;
    static net_poll again;
    again = {nullptr, 0,
             [](void*) {
                 ++runs;
                 NET_SchedulePoll(again, 0);
             },
             nullptr};
    NET_SchedulePoll(again, 0);
    NET_RunPolls();  // the clock stands still
    NET_RunPolls();
    EXPECT_EQ(runs, 2);
}

struct SendToAllSetup {
    ksocket* local = nullptr;
    ksocket* quick = nullptr;  // acknowledges after a few reads
    ksocket* idle = nullptr;   // an inactive slot with a connection
};

class NetSendToAll : public Net {
protected:
    // Fills slots 0, 1 and 3 of a four-player server. The limit is raised first, or the accepts
    // would run into it, and the loopback connection is accepted before a remote one waits.
    SendToAllSetup Clients() {
        SendToAllSetup setup;
        test_server.max_clients = 4;
        NET_OpenConnection("local");
        setup.local = NET_AcceptNewConnection();
        setup.quick = AcceptRemote();
        setup.idle = AcceptRemote();
        test_server.slots[0] = {setup.local, true};
        test_server.slots[1] = {setup.quick, true};
        // Has a connection but is not active, so NET_SendToAll must pass it over.
        test_server.slots[3] = {setup.idle, false};
        return setup;
    }
};

// NET_SendToAll returns how many clients were not reached, so 0 means that all active ones
// acknowledged. The local client needs no waiting, while the remote one needs three reads.
TEST_F(NetSendToAll, ReachesEveryActiveClient) {
    SendToAllSetup setup = Clients();
    TestMessage message("reconnect");
    remote.reads_before_ack = 3;
    // Lets the clock advance by itself inside NET_SendToAll. Nothing else here moves it, so with a
    // still clock the time limit could not pass.
    test_clock_step = 0.01;
    EXPECT_EQ(NET_SendToAll(message.buffer, 5), 0);
    EXPECT_EQ(remote.sends, 1) << "the idle slot gets nothing";
    EXPECT_TRUE(NET_ReadyToSend(setup.quick));
    EXPECT_LT(test_clock, 1) << "no waiting once everyone acknowledged";
    EXPECT_EQ(NET_GetMessage(Loop_ClientEnd()), kNetReliable) << "the local client had it at once";
    EXPECT_EQ(TestNet_Incoming(), message.bytes);
    EXPECT_EQ(test_server.selected.back(), 4) << "the current client is left past the last slot";
}

// The peer stays silent, so the wait ends just after the limit: at 0.01 s a step the clock stops
// between 5 and 5.1 s past the start. The one unreached client is returned as the count.
TEST_F(NetSendToAll, GivesUpAfterTheTimeLimit) {
    Clients();
    TestMessage message("reconnect");
    remote.reads_before_ack = -1;
    test_clock_step = 0.01;
    const double start = test_clock;
    EXPECT_EQ(NET_SendToAll(message.buffer, 5), 1);
    EXPECT_GT(test_clock - start, 5);
    EXPECT_LT(test_clock - start, 5.1);
}

// A driver reporting kNetLost ends the wait early, but the client still counts as not reached.
// Unlike a time-out, this leaves the socket open, and the caller has to drop it.
TEST_F(NetSendToAll, LostClientIsNotWaitedFor) {
    SendToAllSetup setup = Clients();
    TestMessage message("reconnect");
    remote.reads_before_ack = -1;
    remote.read_result = kNetLost;
    test_clock_step = 0.01;
    EXPECT_EQ(NET_SendToAll(message.buffer, 5), 1) << "it was not reached";
    EXPECT_LT(test_clock, 1);
    EXPECT_FALSE(setup.quick->disconnected) << "dropping it is the server's business";
}

// Without an argument the command prints the state and leaves the driver alone. Each change of
// state reaches the driver once, giving the calls 1 and 0.
TEST_F(Net, ListenCommand) {
    EXPECT_EQ(RunCommand("listen"), "\"listen\" is \"0\"\n");
    RunCommand("listen 1");
    EXPECT_TRUE(net.listening);
    EXPECT_EQ(RunCommand("listen"), "\"listen\" is \"1\"\n");
    RunCommand("listen 0");
    EXPECT_EQ(remote.listens, (std::vector<int>{1, 0}));
}

struct MaxPlayersCase {
    bool listening;
    const char* coop;
    const char* line;
    int max_clients;
    const char* printed;
    bool listening_after;  // the command queues "listen" when the count asks for another state
    const char* deathmatch;
};

TEST_F(Net, MaxPlayersCommand) {
    // Fixes the upper bound, so that 20 in the first case is cut to 16 and the message names the
    // value really set.
    test_server.slot_limit = 16;
    const MaxPlayersCase cases[] = {
        {false, "0", "maxplayers 20", 16, "\"maxplayers\" set to \"16\"\n", true, "1"},
        {false, "1", "maxplayers 4", 4, "", true, "0"},
        {true, "0", "maxplayers 0", 1, "", false, "0"},
        {true, "0", "maxplayers 8", 8, "", true, "1"},
        {false, "0", "maxplayers 1", 1, "", false, "0"},
    };
    // The rules behind the table: the count is brought into 1 to slot_limit. One player turns
    // listening, coop and deathmatch off. More players turn listening on, and deathmatch too
    // unless coop is set, which is why "maxplayers 4" with coop leaves it at "0".
    for (const MaxPlayersCase& c : cases) {
        SCOPED_TRACE(c.line);
        net.listening = c.listening;
        test_server.max_clients = 2;
        Cvar_Set("deathmatch", "0");
        Cvar_Set("coop", c.coop);
        // Returns after the queued "listen" has run as well, so net.listening can be checked
        // straight away.
        EXPECT_EQ(RunCommand(c.line), c.printed);
        EXPECT_EQ(test_server.max_clients, c.max_clients);
        EXPECT_STREQ(Cvar_TextOf("deathmatch"), c.deathmatch);
        if (c.max_clients == 1) {
            EXPECT_STREQ(Cvar_TextOf("coop"), "0");
        }
        EXPECT_EQ(net.listening, c.listening_after);
    }

    EXPECT_EQ(RunCommand("maxplayers"), "\"maxplayers\" is \"1\"\n");
    test_server.active = true;
    EXPECT_EQ(RunCommand("maxplayers 4"), "maxplayers can not be changed while a server is running.\n");
    EXPECT_EQ(test_server.max_clients, 1);
}

// Values outside 1 to 65534 are refused and leave the port as it was.
TEST_F(Net, PortCommand) {
    EXPECT_EQ(RunCommand("port"), "\"port\" is \"26000\"\n");
    EXPECT_EQ(RunCommand("port 65535"), "Bad value, must be between 1 and 65534\n");
    EXPECT_EQ(RunCommand("port 0"), "Bad value, must be between 1 and 65534\n");
    EXPECT_EQ(net.hostport, 26000);

    RunCommand("port 27001");
    EXPECT_EQ(net.hostport, 27001);
    EXPECT_TRUE(remote.listens.empty()) << "nothing to reopen while not listening";

    net.listening = true;
    RunCommand("port 27000");
    EXPECT_EQ(net.hostport, 27000);
    // Off and then on, in that order: the socket bound to the old port has to close before one
    // opens on the new port.
    EXPECT_EQ(remote.listens, (std::vector<int>{0, 1})) << "the listening socket is reopened";
    EXPECT_TRUE(net.listening);
}

// The search prints rows while it runs and the heading once. Names and maps are cut to 15
// characters, so the 16-character "Far away server!" loses its "!". A server reporting 0 as its
// maximum gets no users column.
TEST_F(Net, SearchListsAnswersAsTheyCome) {
    remote.answers = {Listing("Arena", "dm3", 2, 8, "10.0.0.2:26000"),
                      Listing("Far away server!", "a_long_map_name_", 0, 0, "10.0.0.3:26000")};
    std::string printed = TestNet_Printed([] {
        Cbuf_AddText("slist\n");
        Cbuf_Run();
        RunPollsUntil(0.5);
        Cbuf_AddText("slist\n");  // a second search while one runs joins it
        Cbuf_Run();
        RunPollsUntil(2);
    });
    EXPECT_EQ(printed,
              "Looking for Korva servers...\n"
              "Server          Map             Users\n"
              "--------------- --------------- -----\n"
              "Arena           dm3              2/ 8\n"
              "Far away server a_long_map_name\n"
              "== end list ==\n\n");
    EXPECT_EQ(remote.asked, 2) << "asked at once and again after 0.75 s";
    EXPECT_FALSE(net.slist_in_progress);
    EXPECT_EQ(net.listing_count, 2);
}

// Three searches follow each other on one clock, hence the limits 2, 4 and 6. slist_local and
// slist_silent apply to a single search and go back to their defaults when it ends.
TEST_F(Net, SearchFindsTheLocalServerUnlessTheMenuSaysNot) {
    test_server.active = true;
    std::string printed = TestNet_Printed([] {
        net.slist_local = false;
        NET_ServerListCmd();
        RunPollsUntil(2);
    });
    EXPECT_NE(printed.find("No Korva servers found.\n\n"), std::string::npos) << printed;
    EXPECT_TRUE(net.slist_local) << "set again when the search ends";

    printed = TestNet_Printed([] {
        NET_ServerListCmd();
        RunPollsUntil(4);
    });
    EXPECT_NE(printed.find("local           start            0/ 1\n"), std::string::npos) << printed;

    printed = TestNet_Printed([] {
        net.slist_silent = true;
        NET_ServerListCmd();
        RunPollsUntil(6);
    });
    EXPECT_EQ(printed, "");
    EXPECT_FALSE(net.slist_silent);
    // The silent search still fills the table. It holds one entry and not two, although two
    // searches in a row found the same server.
    EXPECT_EQ(net.listing_count, 1);
}

// A typed name is compared with the listed names without regard to case, and the listed address is
// dialled in its place. No search is sent.
TEST_F(Net, OpenByListedNameSkipsTheSearch) {
    net.listing_count = 1;
    net.listings[0] = Listing("Arena", "dm3", 2, 8, "10.0.0.2:26000");
    remote.connect_succeeds = true;
    ksocket* sock = NET_OpenConnection("ARENA");
    ASSERT_NE(sock, nullptr);
    EXPECT_EQ(sock->driver, kDatagramDriver);
    EXPECT_EQ(remote.connects, std::vector<std::string>{"10.0.0.2:26000"});
    EXPECT_EQ(remote.asked, 0);
}

// With no name the call searches and waits until the search ends, which needs the self-moving
// clock. It then connects if the list holds a single server.
TEST_F(Net, OpenWithoutNameTakesTheOnlyServer) {
    remote.answers = {Listing("Arena", "dm3", 2, 8, "10.0.0.2:26000")};
    remote.connect_succeeds = true;
    test_clock_step = 0.01;
    ksocket* sock = nullptr;
    std::string printed = TestNet_Printed([&] { sock = NET_OpenConnection(""); });
    EXPECT_NE(sock, nullptr);
    EXPECT_NE(printed.find("Arena           dm3              2/ 8\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("Connecting to...\nArena @ 10.0.0.2:26000\n\n"), std::string::npos) << printed;
    EXPECT_EQ(remote.connects, std::vector<std::string>{"10.0.0.2:26000"});
}

// With two servers there is no obvious choice, so nothing is dialled. A null name is treated like
// an empty one.
TEST_F(Net, OpenWithoutNameNeedsExactlyOneServer) {
    remote.answers = {Listing("Arena", "dm3", 2, 8, "10.0.0.2:26000"),
                      Listing("Pit", "e1m1", 1, 4, "10.0.0.9:26000")};
    remote.connect_succeeds = true;
    test_clock_step = 0.01;
    TestNet_Printed([] { EXPECT_EQ(NET_OpenConnection(nullptr), nullptr); });
    EXPECT_TRUE(remote.connects.empty());
}

// The missing "Looking for" line shows that the search was silent. The list is printed only after
// the connection failed, to offer the player some alternatives.
TEST_F(Net, OpenByHostNameSearchesSilentlyThenPrintsTheListOnFailure) {
    remote.answers = {Listing("Arena", "dm3", 2, 8, "10.0.0.2:26000")};
    test_clock_step = 0.01;
    std::string printed = TestNet_Printed([] { EXPECT_EQ(NET_OpenConnection("nowhere.example"), nullptr); });
    EXPECT_EQ(printed,
              "\n"
              "Server          Map             Users\n"
              "--------------- --------------- -----\n"
              "Arena           dm3              2/ 8\n"
              "== end list ==\n\n");
    EXPECT_EQ(remote.connects, std::vector<std::string>{"nowhere.example"});
    EXPECT_GE(remote.asked, 1);

    remote.connects.clear();
    // The fake gives no second answer, so the address can only come from the list left by the
    // first call.
    TestNet_Printed([] { NET_OpenConnection("arena"); });
    EXPECT_EQ(remote.connects, std::vector<std::string>{"10.0.0.2:26000"}) << "a name listed now is replaced";
}

// "Local" in any case keeps the remote drivers out, even though the fake would accept, but the
// loopback itself takes the lower-case spelling alone. The null result therefore proves that
// nothing else was tried.
TEST_F(Net, LocalInAnyCaseTriesOnlyTheLoopback) {
    test_server.active = true;
    remote.connect_succeeds = true;
    TestNet_Printed([] { EXPECT_EQ(NET_OpenConnection("Local"), nullptr); });
    EXPECT_TRUE(remote.connects.empty());
    EXPECT_EQ(remote.asked, 0);
    ksocket* sock = NET_OpenConnection("local");
    ASSERT_NE(sock, nullptr);
    EXPECT_EQ(sock->driver, kLoopbackDriver);
}

// Four records are in use: both ends of the loopback and two remote connections. Teardown must
// return them all, disconnect each remote one once and shut every driver down.
TEST_F(Net, TeardownClosesEverything) {
    const int free_before = TestNet_FreeRecords();
    test_server.max_clients = 4;
    NET_OpenConnection("local");
    NET_AcceptNewConnection();
    AcceptRemote();
    AcceptRemote();
    NET_Teardown();
    EXPECT_EQ(net.active_sockets, nullptr);
    EXPECT_EQ(TestNet_FreeRecords(), free_before);
    EXPECT_EQ(remote.disconnects, 2);
    EXPECT_EQ(remote.terminated, 1);
    EXPECT_EQ(Loop_ClientEnd(), nullptr);
    for (int i = 0; i < net_numdrivers; ++i) EXPECT_FALSE(net_drivers[i].initialized);
}

}  // namespace
