// The datagram driver over the memory LAN driver: it loses, duplicates and
// reorders packets as the test says, and the clock moves only by hand.
#include "net/net_datagram.h"

#include "core/cmd.h"
#include "core/message.h"
#include "core/strings.h"
#include "net_env.h"
#include "support/memory_lan.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// The network with the memory LAN driver alone under the datagram driver, listening.
void Start(int max_clients = 4) {
    // These globals are shared by the tests of the process, so whatever an earlier test left in
    // them has to go, such as the clock step of 0.01 from the connect test.
    test_server = TestServer{};
    test_server.max_clients = max_clients;
    test_clock = 0;
    test_clock_step = 0;
    // The order matters: the memory driver goes in once the core is up, and before
    // TestNet_StartOnCore runs NET_Init over the drivers it finds.
    TestCore_Start({"+lan", "-listen"});
    MemoryLan_Install();
    TestNet_StartOnCore();
    ASSERT_TRUE(net_drivers[kDatagramDriver].initialized);
    // Some tests call Datagram_ functions directly, without the NET_ layer choosing a driver for
    // them, so the level is chosen here.
    net.driverlevel = kDatagramDriver;
}

// Two connected ends made by hand, one on each side of the memory network.
struct Pair {
    // Both ends come from the network's pool of records, so the pair owns neither.
    ksocket* a;
    ksocket* b;
};
// No handshake runs here. The addresses are crossed, so that each end holds the address of the
// other's socket. A packet injected with server->address as its sender therefore passes for one
// from the client. Both ends start with fresh sequence numbers, and the tests count on the first
// fragment having number 0.
Pair Connected() {
    net.driverlevel = kDatagramDriver;
    ksocket* a = NET_AllocKSocket();
    ksocket* b = NET_AllocKSocket();
    a->socket = memory_net.Open(kMemoryLanClientHost, 0);
    b->socket = memory_net.Open(kMemoryLanServerHost, 0);
    a->lan_driver = b->lan_driver = 0;
    a->address = memory_net.sockets[b->socket];
    b->address = memory_net.sockets[a->socket];
    return {a, b};
}

// Reads four bytes, highest first: {0, 1, 2, 3} gives 0x00010203. There is no bounds check, so p
// must hold at least at + 4 bytes.
std::uint32_t Word(const std::vector<std::uint8_t>& p, int at) {
    return (static_cast<std::uint32_t>(p[at]) << 24) | (p[at + 1] << 16) | (p[at + 2] << 8) | p[at + 3];
}

// Builds a packet with an 8-byte header: a word with the flags and the length, then the sequence
// number, both highest byte first. The length counts the header too, so "hello" gives 8 + 5 = 13.
// Flags and length share one word, so the length must stay below the flag bits.
std::vector<std::uint8_t> Packet(std::uint32_t flags, std::uint32_t sequence,
                                 const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> p(8);
    const std::uint32_t word = flags | static_cast<std::uint32_t>(8 + data.size());
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(word >> (24 - 8 * i));
    for (int i = 0; i < 4; ++i) p[4 + i] = static_cast<std::uint8_t>(sequence >> (24 - 8 * i));
    p.insert(p.end(), data.begin(), data.end());
    return p;
}

// A control packet: word 0 with the right length unless `length` says otherwise.
std::vector<std::uint8_t> Control(const std::vector<std::uint8_t>& body, int length = -1) {
    // Control packets carry no sequence number, so the header is 4 bytes and the code follows at
    // index 4. The length counts the header: the 8 bytes of ConnectBody give 12. A length of zero
    // or more is written as it stands, which lets a test make the packet lie about its size.
    std::vector<std::uint8_t> p(4);
    const std::uint32_t word =
        PacketFlag::Control | static_cast<std::uint32_t>(length < 0 ? 4 + body.size() : length);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(word >> (24 - 8 * i));
    p.insert(p.end(), body.begin(), body.end());
    return p;
}

std::vector<std::uint8_t> Bytes(const std::string& text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

// The body is the request code, the game name with its closing zero, and one version byte: 1 + 5 +
// 1 + 1 = 8 bytes. Version 3 is the one the server accepts.
std::vector<std::uint8_t> ConnectBody(int version = 3) {
    std::vector<std::uint8_t> body = {ControlCode::ConnectRequest};
    for (char c : std::string("KORVA")) body.push_back(static_cast<std::uint8_t>(c));
    body.push_back(0);
    body.push_back(static_cast<std::uint8_t>(version));
    return body;
}

// The last control reply sent: its code and body.
std::vector<std::uint8_t> LastReply() {
    // The list also holds data packets and acknowledgements, so the walk goes from the newest back
    // to the first packet with the control flag and room for a code. With no such packet the
    // result is empty, so callers index it after a reply is known to exist.
    for (auto it = memory_net.sent.rbegin(); it != memory_net.sent.rend(); ++it) {
        if (it->bytes.size() >= 5 && (Word(it->bytes, 0) & PacketFlag::Control)) return it->bytes;
    }
    return {};
}

TEST(DatagramReliable, MessagesArriveWholeOnceAndInOrderThroughLossDuplicationAndReordering) {
    Start();
    auto [client, server] = Connected();
    // The rates apply to both directions, so acknowledgements get lost, doubled and delayed as
    // well as fragments.
    memory_net.loss = 0.3;
    memory_net.duplicate = 0.2;
    memory_net.reorder = 0.3;

    std::vector<std::vector<std::uint8_t>> to_send, received_by_server, to_client, received_by_client;
    for (int i = 0; i < 12; ++i) {
        // The sizes mix short and split messages. For i = 0, 1, 3 and 4 they are 1, 5432, 16294
        // and 1725 bytes, and 16294 needs three fragments (8000 + 8000 + 294). The way back stays
        // below 9000 bytes, so at most two fragments.
        to_send.push_back(TestMessage(1 + (i * 5431) % 20000, i).bytes);
        to_client.push_back(TestMessage(1 + (i * 977) % 9000, 100 + i).bytes);
    }
    std::size_t sent = 0, sent_back = 0;
    // The limit on steps turns a stalled exchange into a failed comparison below instead of an
    // endless loop.
    for (int step = 0; step < 20000 && (received_by_server.size() < to_send.size() ||
                                        received_by_client.size() < to_client.size());
         ++step) {
        // A new message may start once the one before it is fully acknowledged, so the sender asks
        // first and otherwise tries again in a later step.
        if (sent < to_send.size() && NET_ReadyToSend(client)) {
            TestMessage m(0, 0);
            m.bytes = to_send[sent++];
            // Replacing the bytes leaves the buffer pointing at the old storage, so it has to be
            // attached again before sending.
            m.Attach();
            ASSERT_EQ(NET_SendMessage(client, m.buffer), 1);
        }
        if (sent_back < to_client.size() && NET_ReadyToSend(server)) {
            TestMessage m(0, 0);
            m.bytes = to_client[sent_back++];
            m.Attach();
            ASSERT_EQ(NET_SendMessage(server, m.buffer), 1);
        }
        // Reading does more than deliver: the same call takes in acknowledgements, sends the next
        // fragment and resends overdue ones. Both ends must therefore be read in every step, even
        // when no message is expected.
        for (int r; (r = NET_GetMessage(server)) != kNetNothing;) {
            ASSERT_EQ(r, kNetReliable);
            received_by_server.push_back(TestNet_Incoming());
        }
        for (int r; (r = NET_GetMessage(client)) != kNetNothing;) {
            ASSERT_EQ(r, kNetReliable);
            received_by_client.push_back(TestNet_Incoming());
        }
        // Time moves nowhere else in this test. Without it no resend would fall due, and the first
        // lost packet would stop the exchange for good.
        test_clock += 0.35;
    }
    EXPECT_EQ(received_by_server, to_send);
    EXPECT_EQ(received_by_client, to_client);
    // These two counts show that the network really did lose and double packets; a run without
    // trouble would prove nothing about recovery.
    EXPECT_GT(dgram_stats.packets_resent, 0);
    EXPECT_GT(dgram_stats.duplicates_received, 0);
}

TEST(DatagramReliable, FragmentsGoOneAtATimeAndALostAckBringsAResend) {
    Start();
    auto [client, server] = Connected();
    // 12000 bytes split into 8000 and 4000. With the 8-byte header the lengths on the wire are
    // 8008 and 4008.
    TestMessage message(12000, 3);
    ASSERT_EQ(NET_SendMessage(client, message.buffer), 1);
    ASSERT_EQ(memory_net.sent.size(), 1u);
    EXPECT_EQ(Word(memory_net.sent[0].bytes, 0), PacketFlag::Data | 8008u) << "8000 bytes, no end of message";
    EXPECT_FALSE(NET_ReadyToSend(client));
    EXPECT_EQ(memory_net.sent.size(), 1u) << "the second fragment waits for the acknowledgement";

    EXPECT_EQ(NET_GetMessage(server), kNetNothing);  // takes the first fragment, acknowledges it
    // Emptying the client's queue removes what has been delivered but not yet read, here the
    // acknowledgement alone.
    memory_net.queues[client->socket].clear();       // that acknowledgement is lost
    // Long enough for the resend to fall due. The clock does nothing by itself: the resend happens
    // inside the client's next read.
    test_clock += 1.5;
    EXPECT_EQ(NET_GetMessage(client), kNetNothing);  // resends
    EXPECT_EQ(dgram_stats.packets_resent, 1);
    EXPECT_EQ(NET_GetMessage(server), kNetNothing);  // a duplicate: acknowledged again, dropped
    EXPECT_EQ(dgram_stats.duplicates_received, 1);

    EXPECT_EQ(NET_GetMessage(client), kNetNothing);  // the acknowledgement sends fragment two
    const memory_packet& second = memory_net.sent.back();
    EXPECT_EQ(Word(second.bytes, 0), PacketFlag::Data | PacketFlag::EndOfMessage | 4008u);
    // The resend kept number 0, which is how the server knew it as a duplicate, so the second
    // fragment is number 1.
    EXPECT_EQ(Word(second.bytes, 4), 1u);
    // The server has held the first 8000 bytes since its first read and now returns them joined
    // with the last 4000.
    ASSERT_EQ(NET_GetMessage(server), kNetReliable);
    EXPECT_EQ(TestNet_Incoming(), message.bytes);
    // This read takes the acknowledgement of the last fragment; until then the client may not send
    // another message.
    NET_GetMessage(client);
    EXPECT_TRUE(NET_ReadyToSend(client));
}

TEST(DatagramReliable, ALargestMessageGoesInEightFragmentsAndALongerOneIsRefused) {
    Start();
    auto [client, server] = Connected();
    TestMessage largest(NET_MAXMESSAGE, 9);
    ASSERT_EQ(NET_SendMessage(client, largest.buffer), 1);
    int reads = 0, result = kNetNothing;
    // The two ends take turns: the server's read acknowledges a fragment and the client's read
    // sends the next. The limit of 100 ends the loop if they get stuck.
    while (result == kNetNothing && reads++ < 100) {
        result = NET_GetMessage(server);
        NET_GetMessage(client);
    }
    ASSERT_EQ(result, kNetReliable);
    EXPECT_EQ(TestNet_Incoming(), largest.bytes);
    // The server's acknowledgements are not part of this count, which holds the data fragments
    // alone.
    EXPECT_EQ(dgram_stats.packets_sent, 8);

    TestMessage longer(NET_MAXMESSAGE + 1, 9);
    // Calling the driver itself shows that the refusal is its own and not that of the NET_ layer
    // above it.
    EXPECT_EQ(Datagram_SendMessage(client, longer.buffer), -1);
}

TEST(DatagramReliable, APeerWhoseFragmentsOutgrowTheLargestMessageIsDropped) {
    Start();
    auto [client, server] = Connected();
    const std::vector<std::uint8_t> fragment(8000, 7);
    // The numbers run in order, so the fragments are taken as new ones, and none carries the end
    // flag, so the message keeps growing. A largest message fits in eight fragments of 8000, so
    // the ninth, at 72000 bytes, is too much.
    for (std::uint32_t sequence = 0; sequence < 9; ++sequence)
        memory_net.Inject(server->socket, server->address, Packet(PacketFlag::Data, sequence, fragment));
    // All nine packets are already queued, so a single read goes through them until the limit is
    // passed.
    EXPECT_EQ(NET_GetMessage(server), kNetLost);
    EXPECT_TRUE(client->disconnected == 0) << "the other end is untouched";
}

TEST(DatagramPackets, LengthFieldsThatClaimMoreThanArrivedAreIgnored) {
    Start();
    auto [client, server] = Connected();
    std::vector<std::uint8_t> lying = Packet(PacketFlag::Unreliable, 0, Bytes("hello"));
    // The true length is 8 + 5 = 13, and the low byte now claims 14.
    lying[3] = static_cast<std::uint8_t>(lying[3] + 1);
    memory_net.Inject(server->socket, server->address, lying);
    memory_net.Inject(server->socket, server->address, {1, 2, 3});
    // This one is well formed, but its sender is not the address the connection belongs to.
    memory_net.Inject(server->socket, MemoryLan_Address(7, 7),
                      Packet(PacketFlag::Unreliable, 0, Bytes("stranger")));
    // The real packet comes last and has number 0 like the others, so one read must get past the
    // three before it. Had one of them been accepted, this one would look stale.
    memory_net.Inject(server->socket, server->address, Packet(PacketFlag::Unreliable, 0, Bytes("real")));
    ASSERT_EQ(NET_GetMessage(server), kNetUnreliable);
    EXPECT_EQ(TestNet_Incoming(), Bytes("real"));
    EXPECT_EQ(dgram_stats.short_packets, 1);
}

TEST(DatagramPackets, UnreliableGapsCountAsDroppedAndLateOnesAsStale) {
    Start();
    auto [client, server] = Connected();
    // Makes 5 the next number expected, so that the first packet does not count as a gap.
    server->unreliable_receive_sequence = 5;
    // After 5 and 6, the jump to 9 skips 7 and 8, which makes two dropped. When 7 turns up late it
    // is thrown away and does not lower that count.
    for (std::uint32_t sequence : {5u, 6u, 9u, 7u})
        memory_net.Inject(server->socket, server->address,
                          Packet(PacketFlag::Unreliable, sequence, Bytes(std::to_string(sequence))));
    for (const char* expected : {"5", "6", "9"}) {
        ASSERT_EQ(NET_GetMessage(server), kNetUnreliable);
        EXPECT_EQ(TestNet_Incoming(), Bytes(expected));
    }
    EXPECT_EQ(dgram_stats.dropped_datagrams, 2);
    EXPECT_EQ(NET_GetMessage(server), kNetNothing) << "7 came after 9";
}

// ---- Control messages on the server ----

struct ControlCase {
    const char* what;
    std::vector<std::uint8_t> bytes;
};

// Requests that must get no answer. Most break one thing in an otherwise sound packet, so that a
// failure points at the check concerned; a few are well formed but ask for something the server
// does not have.
std::vector<ControlCase> MalformedCases() {
    std::vector<std::uint8_t> connect = ConnectBody();
    // Dropping the last byte leaves the name with its closing zero and nothing after it.
    std::vector<std::uint8_t> no_version(connect.begin(), connect.end() - 1);
    // Four bytes keep the code and three letters, with no closing zero, so a reader of the name
    // has to stop at the end of the packet.
    std::vector<std::uint8_t> unterminated(connect.begin(), connect.begin() + 4);
    // The two wrong lengths sit on either side of the true one: the connect packet has 12 bytes
    // and claims 13 or 11.
    return {
        {"empty", {}},
        {"three bytes", {0x80, 0, 0}},
        {"all ones", {0xff, 0xff, 0xff, 0xff, 1}},
        {"data flags", Packet(PacketFlag::Data, 0, connect)},
        {"length too long", Control(connect, 4 + static_cast<int>(connect.size()) + 1)},
        {"length too short", Control(connect, 4 + static_cast<int>(connect.size()) - 1)},
        {"no code", Control({})},
        {"connect without version", Control(no_version)},
        {"connect with unterminated name", Control(unterminated)},
        {"connect for another game", Control({ControlCode::ConnectRequest, 'X', 0, 3})},
        {"player request without number", Control({ControlCode::PlayerInfoRequest})},
        {"rule request unterminated", Control({ControlCode::RuleInfoRequest, 'a', 'b'})},
        {"rule request for no variable", Control({ControlCode::RuleInfoRequest, 'z', 'q', 0})},
        {"server request unterminated", Control({ControlCode::ServerInfoRequest, 'K', 'O'})},
        {"unknown code", Control({0x42, 0})},
        {"a reply code", Control({ControlCode::Accept, 1, 2, 3, 4})},
    };
}

TEST(DatagramControl, MalformedRequestsAreIgnoredAndTheServerGoesOnServing) {
    Start();
    const net_address stranger = MemoryLan_Address(9, 999);
    for (const ControlCase& c : MalformedCases()) {
        memory_net.Inject(memory_net.accept_socket, stranger, c.bytes);
        // The count is taken just before the server reads the packet, so any answer to it shows as
        // a difference.
        const std::size_t replies = memory_net.sent.size();
        EXPECT_EQ(NET_AcceptNewConnection(), nullptr) << c.what;
        EXPECT_EQ(memory_net.sent.size(), replies) << c.what << " got an answer";
    }

    // The fixed seed gives the same junk on every run, so a failure can be repeated.
    std::mt19937 random(99);
    for (int i = 0; i < 3000; ++i) {
        std::vector<std::uint8_t> junk(random() % 40);
        for (auto& b : junk) b = static_cast<std::uint8_t>(random());
        if (junk.size() >= 5 && i % 2) {  // mostly well framed, so that the bodies get read
            // Writes a control header whose length matches. Junk has at most 39 bytes, so the last
            // length byte can hold its size.
            junk[0] = 0x80;
            junk[1] = 0;
            junk[2] = 0;
            junk[3] = static_cast<std::uint8_t>(junk.size());
            junk[4] = static_cast<std::uint8_t>(1 + random() % 4);
        }
        memory_net.Inject(memory_net.accept_socket, MemoryLan_Address(10 + i % 50, i), junk);
        ASSERT_NO_THROW(NET_AcceptNewConnection());
    }
    while (NET_AcceptNewConnection()) {}
    for (ksocket* s = net.active_sockets; s; s = s->next) NET_CloseConnection(s);
    net.activeconnections = 0;

    // The same sender whose malformed packets were ignored now sends a sound request, and it must
    // be accepted: earlier bad packets do not count against an address.
    memory_net.Inject(memory_net.accept_socket, stranger, Control(ConnectBody()));
    ksocket* accepted = NET_AcceptNewConnection();
    ASSERT_NE(accepted, nullptr);
    EXPECT_EQ(LastReply()[4], ControlCode::Accept);
}

TEST(DatagramControl, ConnectRepliesVersionFullAndRepeatedAccept) {
    // One place on the server, so that the first accepted client fills it.
    Start(1);
    const net_address client = MemoryLan_Address(kMemoryLanClientHost, 4444);
    // Skips the 4-byte header and the code, and leaves out the closing zero. It needs a reply that
    // carries a text.
    auto reply_text = [] {
        std::vector<std::uint8_t> r = LastReply();
        return std::string(r.begin() + 5, r.end() - 1);
    };

    memory_net.Inject(memory_net.accept_socket, client, Control(ConnectBody(2)));
    EXPECT_EQ(NET_AcceptNewConnection(), nullptr);
    EXPECT_EQ(LastReply()[4], ControlCode::Reject);
    EXPECT_EQ(reply_text(), "Incompatible version.\n");

    memory_net.Inject(memory_net.accept_socket, client, Control(ConnectBody()));
    ksocket* first = NET_AcceptNewConnection();
    ASSERT_NE(first, nullptr);
    const std::vector<std::uint8_t> accept = LastReply();
    EXPECT_EQ(accept[4], ControlCode::Accept);
    // The accept reply carries a port in bytes 5 and 6, low byte first, so 26000 would be 0x90,
    // 0x65. It is the port of the socket opened for this client, not the one that listens for
    // requests.
    EXPECT_EQ(accept[5] | (accept[6] << 8), MemoryLan_PortOf(memory_net.sockets[first->socket]));
    EXPECT_STREQ(first->address_text, "mem2:4444");
    net.activeconnections = 1;

    test_clock += 1.0;  // the accept was lost: the same answer again, no new connection
    memory_net.Inject(memory_net.accept_socket, client, Control(ConnectBody()));
    EXPECT_EQ(NET_AcceptNewConnection(), nullptr);
    // The reply is the same byte for byte, so it names the same port, and the client can still
    // reach the socket opened for it the first time.
    EXPECT_EQ(LastReply(), accept);

    memory_net.Inject(memory_net.accept_socket, MemoryLan_Address(5, 5), Control(ConnectBody()));
    EXPECT_EQ(NET_AcceptNewConnection(), nullptr);
    EXPECT_EQ(reply_text(), "Server is full.\n");
}

TEST(DatagramControl, ConnectFromTheClientSideGetsItsConnection) {
    Start();
    // Static, so that the pump can use it without capturing anything. It keeps its value between
    // runs of the test, hence the reset on the next line.
    static ksocket* server_end;
    server_end = nullptr;
    // Client and server share one thread and the client waits inside NET_OpenConnection, so the
    // server's part has to run from within that wait. Once a connection is accepted the pump
    // leaves the server alone.
    memory_net.pump = [] {
        if (!server_end) server_end = Datagram_CheckNewConnections();
        return false;
    };
    // The driver's waiting loops watch the clock, which otherwise stands still; a step at every
    // reading lets them time out.
    test_clock_step = 0.01;
    std::string printed = TestNet_Printed([] {
        ksocket* client = NET_OpenConnection("server");
        // A failed ASSERT leaves the lambda alone, so TestNet_Printed still ends its capture.
        ASSERT_NE(client, nullptr);
        EXPECT_STREQ(client->address_text, "host1");
        // The client has moved from the listening port to the one named in the accept reply.
        EXPECT_EQ(MemoryLan_PortOf(client->address),
                  MemoryLan_PortOf(memory_net.sockets[server_end->socket]));
    });
    EXPECT_NE(printed.find("trying...\nConnection accepted\n"), std::string::npos) << printed;

    // With no pump nobody answers, so the connect runs through its tries and gives up.
    memory_net.pump = nullptr;
    printed = TestNet_Printed([] { EXPECT_EQ(Datagram_Connect("server"), nullptr); });
    EXPECT_NE(printed.find("still trying...\nstill trying...\nstill trying...\nNo Response\n"),
              std::string::npos)
        << printed;
    EXPECT_STREQ(dgram_return_reason, "No Response");
}

TEST(DatagramControl, ServerAndRuleInformation) {
    Start();
    Cvar_Set("hostname", "arena");
    // The CVAR_SERVER flag is what makes a variable a rule; those created with 0, such as
    // "deathmatch", do not appear in the replies below.
    Cvar_Create("fraglimit", "20", CVAR_SERVER);
    const net_address searcher = MemoryLan_Address(3, 33);
    std::vector<std::uint8_t> request = {ControlCode::ServerInfoRequest, 'K', 'O', 'R', 'V', 'A', 0, 3};
    memory_net.Inject(memory_net.accept_socket, searcher, Control(request));
    NET_AcceptNewConnection();
    std::vector<std::uint8_t> reply = LastReply();
    // After the code come address, host name and level, each closed by a zero, then users 0,
    // places 4 and version 3. The explicit sizes keep the zero bytes, which would otherwise end
    // the literals.
    const std::string expected = std::string("\x83", 1) + "mem1:26000" + '\0' + "arena" + '\0' + "start" +
                                 '\0' + std::string("\x00\x04\x03", 3);
    EXPECT_EQ(std::string(reply.begin() + 4, reply.end()), expected);

    // An empty name asks for the first rule; a name asks for the rule after it.
    memory_net.Inject(memory_net.accept_socket, searcher, Control({ControlCode::RuleInfoRequest, 0}));
    NET_AcceptNewConnection();
    reply = LastReply();
    // The literal is in two parts because "\020" would be read as a single octal escape. The size
    // is 9 + 1 + 2 + 1 = 13, both closing zeros included.
    EXPECT_EQ(std::string(reply.begin() + 5, reply.end()), std::string("fraglimit\0"
                                                                       "20\0",
                                                                       13));
    memory_net.Inject(
        memory_net.accept_socket, searcher,
        Control({ControlCode::RuleInfoRequest, 'f', 'r', 'a', 'g', 'l', 'i', 'm', 'i', 't', 0}));
    NET_AcceptNewConnection();
    // Past the last rule the reply is just the 4-byte header and the code.
    EXPECT_EQ(LastReply().size(), 5u) << "no more rules";
}

// ---- The search ----

std::vector<std::uint8_t> ServerInfo(const std::string& address, const std::string& name, int protocol = 3) {
    // Builds a server's answer as the search expects it: code, address, name and level, each text
    // closed by a zero, then 2 users, 8 places and the protocol. The address in the text is what
    // the listing offers for connecting.
    std::vector<std::uint8_t> body = {ControlCode::ServerInfoReply};
    for (const std::string& s : {address, name, std::string("e1m1")}) {
        body.insert(body.end(), s.begin(), s.end());
        body.push_back(0);
    }
    body.push_back(2);
    body.push_back(8);
    body.push_back(static_cast<std::uint8_t>(protocol));
    return Control(body);
}

TEST(DatagramSearch, ListsAnswersOnceAndSeparatesSameNames) {
    Start();
    net.listing_count = 0;
    // With true the search sends its broadcast; the later call with false reads the answers
    // without asking again.
    Datagram_SearchForHosts(true);
    ASSERT_EQ(memory_net.broadcasts.size(), 1u);
    EXPECT_EQ(memory_net.broadcasts[0].bytes,
              Control({ControlCode::ServerInfoRequest, 'K', 'O', 'R', 'V', 'A', 0, 3}));

    const int control = memory_net.control_socket;
    memory_net.Inject(control, MemoryLan_Address(5, 26000), ServerInfo("mem5:26000", "Hall"));
    memory_net.Inject(control, MemoryLan_Address(5, 26000),
                      ServerInfo("mem5:26000", "Hall"));  // answered twice
    // Names are compared without regard to case, so "hall" clashes with "Hall" and gets a 0 at its
    // end. A clashing name that ends in a digit has the digit raised instead: the second "box1"
    // becomes "box2".
    memory_net.Inject(control, MemoryLan_Address(6, 26000), ServerInfo("mem6:26000", "hall"));
    memory_net.Inject(control, MemoryLan_Address(7, 26000), ServerInfo("mem7:26000", "box1"));
    memory_net.Inject(control, MemoryLan_Address(8, 26000), ServerInfo("mem8:26000", "box1"));
    // A server with another protocol version is still listed, marked with a star.
    memory_net.Inject(control, MemoryLan_Address(9, 26000), ServerInfo("mem9:26000", "old", 2));
    // This answer comes from the searcher's own address and is left out.
    memory_net.Inject(control, memory_net.sockets[control], ServerInfo("mem2:1", "myself"));
    Datagram_SearchForHosts(false);
    // Seven answers less the repeated one and the searcher's own make five.
    ASSERT_EQ(net.listing_count, 5);
    EXPECT_STREQ(net.listings[0].name, "Hall");
    EXPECT_STREQ(net.listings[1].name, "hall0");
    EXPECT_STREQ(net.listings[2].name, "box1");
    EXPECT_STREQ(net.listings[3].name, "box2");
    EXPECT_STREQ(net.listings[4].name, "*old");
    EXPECT_STREQ(net.listings[0].connect_name, "mem5:26000");
    EXPECT_EQ(net.listings[0].users, 2);
    EXPECT_EQ(net.listings[0].max_users, 8);
}

}  // namespace
