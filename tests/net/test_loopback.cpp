// The loopback driver: a client and a server of one process joined through a pair of records.
#include "net/net_loopback.h"

#include "core/cvar.h"
#include "net/net.h"
#include "net_env.h"

#include <gtest/gtest.h>

namespace {

// Each test gets a freshly started network and makes its own connection with Pair, so a test can
// look at the state before there is one.
class Loopback : public testing::Test {
protected:
    void SetUp() override { TestNet_Start(); }

    // Connects the local client and accepts it on the server side.
    void Pair() {
        // The connect has to come first, since the accept has nothing to return until one is
        // pending.
        client = NET_OpenConnection("local");
        ASSERT_NE(client, nullptr);
        server = NET_AcceptNewConnection();
        ASSERT_NE(server, nullptr);
    }

    // Both point at records of the network's pool. Closing gives a record back without freeing its
    // memory, so a test may still look at it afterwards.
    ksocket* client = nullptr;
    ksocket* server = nullptr;
};

TEST_F(Loopback, ConnectPairsTheTwoEnds) {
    const int free_before = TestNet_FreeRecords();
    Pair();
    EXPECT_STREQ(client->address_text, "localhost");
    EXPECT_STREQ(server->address_text, "LOCAL");
    EXPECT_EQ(client->driver, kLoopbackDriver);
    // Each end finds the other through driver_data; a message sent at one end is put straight into
    // the receive buffer of the other.
    EXPECT_EQ(client->driver_data, server);
    EXPECT_EQ(server->driver_data, client);
    EXPECT_EQ(TestNet_FreeRecords(), free_before - 2);
    EXPECT_EQ(NET_AcceptNewConnection(), nullptr) << "one connect is accepted once";

    // The driver's own compare is exact; the network's "local" test is not, and hands the name on.
    EXPECT_EQ(Loop_Connect("LOCAL"), nullptr);
    // The network lets "LOCAL" through to the loopback driver, which refuses it, and the call ends
    // by printing the table of servers.
    std::string printed = TestNet_Printed([] { EXPECT_EQ(NET_OpenConnection("LOCAL"), nullptr); });
    EXPECT_NE(printed.find("Server          Map             Users\n"), std::string::npos) << printed;
}

TEST_F(Loopback, MessagesTravelBothWaysInOrder) {
    Pair();
    TestMessage hello("hello server"), state("state 1"), reply("welcome"), move("move 7");

    EXPECT_TRUE(NET_ReadyToSend(client));
    EXPECT_EQ(NET_SendMessage(client, hello.buffer), 1);
    EXPECT_FALSE(NET_ReadyToSend(client)) << "a reliable message waits for the peer to read it";
    // An unreliable message does not wait for the reliable one before it, but it keeps its place
    // behind it in the queue.
    EXPECT_EQ(NET_SendUnreliable(client, move.buffer), 1);
    EXPECT_EQ(NET_SendUnreliable(server, state.buffer), 1);
    EXPECT_EQ(NET_SendMessage(server, reply.buffer), 1);

    EXPECT_EQ(NET_GetMessage(server), kNetReliable);
    EXPECT_EQ(TestNet_Incoming(), hello.bytes);
    EXPECT_TRUE(NET_ReadyToSend(client)) << "reading it acknowledged it";
    EXPECT_EQ(NET_GetMessage(server), kNetUnreliable);
    EXPECT_EQ(TestNet_Incoming(), move.bytes);
    EXPECT_EQ(NET_GetMessage(server), kNetNothing);

    EXPECT_EQ(NET_GetMessage(client), kNetUnreliable);
    EXPECT_EQ(TestNet_Incoming(), state.bytes);
    // Reading the unreliable message acknowledged nothing; the server has to wait until its
    // reliable one is read.
    EXPECT_FALSE(NET_ReadyToSend(server));
    EXPECT_EQ(NET_GetMessage(client), kNetReliable);
    EXPECT_EQ(TestNet_Incoming(), reply.bytes);
    EXPECT_TRUE(NET_ReadyToSend(server));
    EXPECT_EQ(NET_GetMessage(client), kNetNothing);
}

TEST_F(Loopback, RecordsAreAlignedToFourBytes) {
    Pair();
    TestMessage first(10, 1), second(10, 50), empty("");
    ASSERT_EQ(NET_SendMessage(client, first.buffer), 1);
    // A 4-byte header and 10 bytes make 14, rounded up to 16. The second message brings 32, and
    // the empty one adds its header alone: 36.
    EXPECT_EQ(server->receive_length, 16);
    ASSERT_EQ(NET_SendMessage(client, second.buffer), 1);
    ASSERT_EQ(NET_SendUnreliable(client, empty.buffer), 1);
    EXPECT_EQ(server->receive_length, 36);
    // The record starts with its type, 1 for a reliable message, then the length with the low byte
    // first, then a filler byte. The length is the true 10, without the rounding.
    const std::uint8_t header[] = {1, 10, 0, 0};
    EXPECT_EQ(std::memcmp(server->receive_buffer, header, sizeof header), 0);

    EXPECT_EQ(NET_GetMessage(server), kNetReliable);
    EXPECT_EQ(TestNet_Incoming(), first.bytes);
    // The record that was read leaves the queue with its padding: 36 - 16 = 20.
    EXPECT_EQ(server->receive_length, 20);
    EXPECT_EQ(NET_GetMessage(server), kNetReliable);
    EXPECT_EQ(TestNet_Incoming(), second.bytes);
    EXPECT_EQ(NET_GetMessage(server), kNetUnreliable);
    EXPECT_TRUE(TestNet_Incoming().empty());
    EXPECT_EQ(server->receive_length, 0);
}

TEST_F(Loopback, LargestMessagesArriveWhole) {
    Pair();
    TestMessage signon(NET_MAXMESSAGE, 3), datagram(kNetMaxUnreliable, 9), extra(1, 0);
    TestMessage too_long(NET_MAXMESSAGE + 1, 0);

    // The largest reliable message and a full datagram together leave no room for even one byte
    // more.
    EXPECT_EQ(NET_SendMessage(server, signon.buffer), 1);
    EXPECT_EQ(NET_SendUnreliable(server, datagram.buffer), 1) << "a full datagram fits beside it";
    EXPECT_EQ(NET_SendUnreliable(server, extra.buffer), 0)
        << "an unreliable one that does not fit is dropped";
    // A reliable message must not vanish silently, so a full queue is an error with a printed
    // line, while the unreliable one above just returns 0.
    std::string printed = TestNet_Printed([&] { EXPECT_EQ(NET_SendMessage(server, extra.buffer), -1); });
    EXPECT_EQ(printed, "Loop_SendMessage: overflow\n");
    EXPECT_EQ(NET_SendMessage(client, too_long.buffer), -1);
    EXPECT_EQ(NET_SendUnreliable(client, too_long.buffer), -1);
    EXPECT_EQ(server->receive_length, 0) << "nothing too long reached the server";

    EXPECT_EQ(NET_GetMessage(client), kNetReliable);
    EXPECT_EQ(TestNet_Incoming(), signon.bytes);
    EXPECT_EQ(NET_GetMessage(client), kNetUnreliable);
    EXPECT_EQ(TestNet_Incoming(), datagram.bytes);
    EXPECT_EQ(NET_GetMessage(client), kNetNothing);
}

TEST_F(Loopback, DamagedQueueIsDroppedNotRead) {
    Pair();
    TestMessage message(10, 0);
    ASSERT_EQ(NET_SendMessage(client, message.buffer), 1);
    // This is the low byte of the length, so the record now claims 255 bytes in a queue of 16.
    server->receive_buffer[1] = 0xFF;  // a length past what the queue holds
    EXPECT_EQ(NET_GetMessage(server), kNetLost);
    EXPECT_EQ(server->receive_length, 0);
    // Builds a lone header by hand, with type 7 and length 0, so that the type is the one thing
    // wrong with it.
    server->receive_length = 4;
    server->receive_buffer[0] = 7;  // no such record type
    server->receive_buffer[1] = 0;
    EXPECT_EQ(NET_GetMessage(server), kNetLost);
}

TEST_F(Loopback, CloseAndReconnect) {
    const int free_before = TestNet_FreeRecords();
    Pair();
    TestMessage message("bye");
    // This message is never read. It waits at the client's end while the connection closes, for
    // the check after the second Pair.
    ASSERT_EQ(NET_SendMessage(server, message.buffer), 1);

    NET_CloseConnection(client);
    EXPECT_TRUE(client->disconnected);
    EXPECT_EQ(Loop_ClientEnd(), nullptr);
    // The server's record is still open after the client has gone, but without a peer each kind of
    // send fails and it is never ready.
    EXPECT_EQ(NET_SendMessage(server, message.buffer), -1) << "no peer";
    EXPECT_EQ(NET_SendUnreliable(server, message.buffer), -1);
    EXPECT_FALSE(NET_ReadyToSend(server));
    test_clock += 1000;
    EXPECT_EQ(NET_GetMessage(server), kNetNothing) << "a loopback connection never times out";
    NET_CloseConnection(server);
    EXPECT_EQ(Loop_ServerEnd(), nullptr);
    // Both records are back in the pool, so connecting again and again does not use it up.
    EXPECT_EQ(TestNet_FreeRecords(), free_before);

    Pair();
    EXPECT_EQ(NET_GetMessage(client), kNetNothing) << "nothing of the old connection is left";
    ASSERT_EQ(NET_SendMessage(client, message.buffer), 1);
    EXPECT_EQ(NET_GetMessage(server), kNetReliable);
    EXPECT_EQ(TestNet_Incoming(), message.bytes);
}

TEST_F(Loopback, ConnectWithoutFreeRecordsHoldsNone) {
    while (TestNet_FreeRecords() > 1) ASSERT_NE(NET_AllocKSocket(), nullptr);
    // With one record left, the client end gets it and the server end gets none, so the connect
    // fails halfway and has to undo its first step.
    std::string printed = TestNet_Printed([] { EXPECT_EQ(Loop_Connect("local"), nullptr); });
    EXPECT_EQ(printed, "Loop_Connect: no ksocket available\n");
    EXPECT_EQ(TestNet_FreeRecords(), 1) << "the client end made for it was given back";
    EXPECT_EQ(Loop_ClientEnd(), nullptr);
    EXPECT_EQ(NET_AcceptNewConnection(), nullptr) << "no connect is left pending";
}

TEST_F(Loopback, ListsTheLocalServer) {
    Loop_FindHosts(true);
    EXPECT_EQ(net.listing_count, 0) << "no server, no listing";

    test_server.active = true;
    test_server.max_clients = 4;
    test_server.level = "a_map_name_longer_than_sixteen";
    net.activeconnections = 1;
    Loop_FindHosts(false);
    ASSERT_EQ(net.listing_count, 1);
    EXPECT_STREQ(net.listings[0].name, "local") << "an unnamed host is listed as local";
    // The field holds 15 characters and a closing zero, so longer names are cut; the host name
    // below is cut at the same length.
    EXPECT_STREQ(net.listings[0].map, "a_map_name_long");
    EXPECT_STREQ(net.listings[0].connect_name, "local");
    // The number of users comes from net.activeconnections, set by hand above, and not from the
    // slots of the test server.
    EXPECT_EQ(net.listings[0].users, 1);
    EXPECT_EQ(net.listings[0].max_users, 4);

    Cvar_Set("hostname", "A very long host name");
    Loop_FindHosts(false);
    EXPECT_STREQ(net.listings[0].name, "A very long hos");
}

TEST(LoopbackDedicated, HasNoLoopbackDriver) {
    // The second argument starts the network as a dedicated server.
    TestNet_Start({}, true);
    EXPECT_FALSE(net_drivers[kLoopbackDriver].initialized);
    TestNet_Printed([] { EXPECT_EQ(NET_OpenConnection("local"), nullptr); });
    // The pool has one record for each client slot and no extra one, and the failed connect has
    // kept none.
    EXPECT_EQ(TestNet_FreeRecords(), test_server.slot_limit) << "no record for a local client";
}

}  // namespace
