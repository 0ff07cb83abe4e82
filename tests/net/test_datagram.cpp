// The datagram driver over a LAN driver that lives in memory: it loses, duplicates and
// reorders packets as the test says, and the clock moves only by hand.
#include "net/net_datagram.h"

#include "core/cmd.h"
#include "core/message.h"
#include "core/strings.h"
#include "net_env.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kFakeFamily = 9;
constexpr int kServerHost = 1;
constexpr int kClientHost = 2;

struct FakePacket {
    net_address from;
    std::vector<std::uint8_t> bytes;
};

// An address: family, host, port (big-endian).
net_address FakeAddress(int host, int port) {
    net_address address = {};
    address.bytes[0] = kFakeFamily;
    address.bytes[4] = static_cast<std::uint8_t>(host);
    address.bytes[2] = static_cast<std::uint8_t>(port >> 8);
    address.bytes[3] = static_cast<std::uint8_t>(port);
    return address;
}

int FakePort(const net_address& a) {
    return (a.bytes[2] << 8) | a.bytes[3];
}

struct FakeNetwork {
    std::map<int, net_address> sockets;  // socket -> its own address
    std::map<int, std::deque<FakePacket>> queues;
    int next_socket = 100;
    int accept_socket = -1;
    int control_socket = -1;
    double loss = 0, duplicate = 0, reorder = 0;
    std::mt19937 random{1234};
    std::vector<FakePacket> sent;  // every packet handed to SendTo, as sent
    std::vector<FakePacket> broadcasts;
    bool (*pump)() = nullptr;  // runs the far end while a connect waits

    int Open(int host, int port) {
        const int socket = next_socket++;
        sockets[socket] = FakeAddress(host, port ? port : 5000 + socket);
        return socket;
    }
    int SocketAt(const net_address& to) {
        for (auto& [socket, address] : sockets) {
            if (std::memcmp(address.bytes, to.bytes, kNetAddressSize) == 0) return socket;
        }
        return -1;
    }
    bool Chance(double p) { return std::uniform_real_distribution<double>(0, 1)(random) < p; }
    void Deliver(int socket, const FakePacket& packet) {
        auto& queue = queues[socket];
        if (!queue.empty() && Chance(reorder))
            queue.insert(queue.begin() + static_cast<long>(random() % queue.size()), packet);
        else
            queue.push_back(packet);
    }
    int Send(int socket, const std::uint8_t* data, int length, const net_address& to) {
        FakePacket packet{sockets[socket], std::vector<std::uint8_t>(data, data + length)};
        sent.push_back(packet);
        const int target = SocketAt(to);
        if (target == -1 || Chance(loss)) return length;
        Deliver(target, packet);
        if (Chance(duplicate)) Deliver(target, packet);
        return length;
    }
    // Puts raw bytes in front of a socket, as if `from` had sent them.
    void Inject(int socket, const net_address& from, const std::vector<std::uint8_t>& bytes) {
        queues[socket].push_back({from, bytes});
    }
};

FakeNetwork fake;

landriver FakeLanRow() {
    landriver row = {};
    row.name = "Fake LAN";
    row.Init = [] { return fake.control_socket = fake.Open(kClientHost, 0); };
    row.Terminate = [] {};
    row.Listen = [](bool on) {
        if (on && fake.accept_socket == -1) fake.accept_socket = fake.Open(kServerHost, net.hostport);
    };
    row.OpenPort = [](int port) { return fake.Open(kServerHost, port); };
    row.ClosePort = [](int socket) {
        fake.sockets.erase(socket);
        fake.queues.erase(socket);
        return 0;
    };
    row.AttachPeer = [](int, const net_address&) { return 0; };
    row.PeekAccept = [] {
        return fake.accept_socket != -1 && !fake.queues[fake.accept_socket].empty() ? fake.accept_socket : -1;
    };
    row.ReceiveFrom = [](int socket, std::uint8_t* buffer, int length, net_address& from) {
        auto& queue = fake.queues[socket];
        if (queue.empty() && fake.pump && fake.pump()) return 0;
        if (queue.empty()) return 0;
        FakePacket packet = queue.front();
        queue.pop_front();
        const int size =
            static_cast<int>(packet.bytes.size()) < length ? static_cast<int>(packet.bytes.size()) : length;
        if (size > 0) std::memcpy(buffer, packet.bytes.data(), static_cast<std::size_t>(size));
        from = packet.from;
        return size;
    };
    row.SendTo = [](int socket, const std::uint8_t* data, int length, const net_address& to) {
        return fake.Send(socket, data, length, to);
    };
    row.SendBroadcast = [](int socket, const std::uint8_t* data, int length) {
        fake.broadcasts.push_back({fake.sockets[socket], std::vector<std::uint8_t>(data, data + length)});
        return length;
    };
    row.FormatAddress = [](const net_address& a) {
        static char text[32];
        std::snprintf(text, sizeof text, "fake%d:%d", a.bytes[4], FakePort(a));
        return static_cast<const char*>(text);
    };
    row.ParseAddress = [](const char* text, net_address& a) {
        int host = 0, port = 0;
        if (std::sscanf(text, "fake%d:%d", &host, &port) != 2) return -1;
        a = FakeAddress(host, port);
        return 0;
    };
    row.LocalAddressOf = [](int socket, net_address& a) {
        a = fake.sockets[socket];
        return 0;
    };
    row.NameOfAddress = [](const net_address& a, char* name, int size) {
        std::snprintf(name, static_cast<std::size_t>(size), "host%d", a.bytes[4]);
        return 0;
    };
    row.ResolveName = [](const char* name, net_address& a) {
        if (std::strcmp(name, "server") != 0) return -1;
        a = FakeAddress(kServerHost, net.hostport);
        return 0;
    };
    row.CompareAddresses = [](const net_address& a, const net_address& b) {
        if (a.bytes[0] != b.bytes[0] || a.bytes[4] != b.bytes[4]) return -1;
        return FakePort(a) == FakePort(b) ? 0 : 1;
    };
    row.PortOf = [](const net_address& a) { return FakePort(a); };
    row.SetPort = [](net_address& a, int port) {
        a.bytes[2] = static_cast<std::uint8_t>(port >> 8);
        a.bytes[3] = static_cast<std::uint8_t>(port);
        return 0;
    };
    return row;
}

// The network with the fake LAN driver alone under the datagram driver, listening.
void Start(int max_clients = 4) {
    fake = FakeNetwork{};
    net_landrivers[0] = FakeLanRow();
    net_numlandrivers = 1;
    test_server = TestServer{};
    test_server.max_clients = max_clients;
    test_clock = 0;
    test_clock_step = 0;
    TestNet_Start({"+lan", "-listen"});
    ASSERT_TRUE(net_drivers[kDatagramDriver].initialized);
    net.driverlevel = kDatagramDriver;
}

// Two connected ends made by hand, one on each side of the fake network.
struct Pair {
    ksocket* a;
    ksocket* b;
};
Pair Connected() {
    net.driverlevel = kDatagramDriver;
    ksocket* a = NET_AllocKSocket();
    ksocket* b = NET_AllocKSocket();
    a->socket = fake.Open(kClientHost, 0);
    b->socket = fake.Open(kServerHost, 0);
    a->lan_driver = b->lan_driver = 0;
    a->address = fake.sockets[b->socket];
    b->address = fake.sockets[a->socket];
    return {a, b};
}

std::uint32_t Word(const std::vector<std::uint8_t>& p, int at) {
    return (static_cast<std::uint32_t>(p[at]) << 24) | (p[at + 1] << 16) | (p[at + 2] << 8) | p[at + 3];
}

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

std::vector<std::uint8_t> ConnectBody(int version = 3) {
    std::vector<std::uint8_t> body = {ControlCode::ConnectRequest};
    for (char c : std::string("KORVA")) body.push_back(static_cast<std::uint8_t>(c));
    body.push_back(0);
    body.push_back(static_cast<std::uint8_t>(version));
    return body;
}

// The last control reply sent: its code and body.
std::vector<std::uint8_t> LastReply() {
    for (auto it = fake.sent.rbegin(); it != fake.sent.rend(); ++it) {
        if (it->bytes.size() >= 5 && (Word(it->bytes, 0) & PacketFlag::Control)) return it->bytes;
    }
    return {};
}

TEST(DatagramReliable, MessagesArriveWholeOnceAndInOrderThroughLossDuplicationAndReordering) {
    Start();
    auto [client, server] = Connected();
    fake.loss = 0.3;
    fake.duplicate = 0.2;
    fake.reorder = 0.3;

    std::vector<std::vector<std::uint8_t>> to_send, received_by_server, to_client, received_by_client;
    for (int i = 0; i < 12; ++i) {
        to_send.push_back(TestMessage(1 + (i * 5431) % 20000, i).bytes);
        to_client.push_back(TestMessage(1 + (i * 977) % 9000, 100 + i).bytes);
    }
    std::size_t sent = 0, sent_back = 0;
    for (int step = 0; step < 20000 && (received_by_server.size() < to_send.size() ||
                                        received_by_client.size() < to_client.size());
         ++step) {
        if (sent < to_send.size() && NET_ReadyToSend(client)) {
            TestMessage m(0, 0);
            m.bytes = to_send[sent++];
            m.Attach();
            ASSERT_EQ(NET_SendMessage(client, m.buffer), 1);
        }
        if (sent_back < to_client.size() && NET_ReadyToSend(server)) {
            TestMessage m(0, 0);
            m.bytes = to_client[sent_back++];
            m.Attach();
            ASSERT_EQ(NET_SendMessage(server, m.buffer), 1);
        }
        for (int r; (r = NET_GetMessage(server)) != kNetNothing;) {
            ASSERT_EQ(r, kNetReliable);
            received_by_server.push_back(TestNet_Incoming());
        }
        for (int r; (r = NET_GetMessage(client)) != kNetNothing;) {
            ASSERT_EQ(r, kNetReliable);
            received_by_client.push_back(TestNet_Incoming());
        }
        test_clock += 0.35;
    }
    EXPECT_EQ(received_by_server, to_send);
    EXPECT_EQ(received_by_client, to_client);
    EXPECT_GT(dgram_stats.packets_resent, 0);
    EXPECT_GT(dgram_stats.duplicates_received, 0);
}

TEST(DatagramReliable, FragmentsGoOneAtATimeAndALostAckBringsAResend) {
    Start();
    auto [client, server] = Connected();
    TestMessage message(12000, 3);
    ASSERT_EQ(NET_SendMessage(client, message.buffer), 1);
    ASSERT_EQ(fake.sent.size(), 1u);
    EXPECT_EQ(Word(fake.sent[0].bytes, 0), PacketFlag::Data | 8008u) << "8000 bytes, no end of message";
    EXPECT_FALSE(NET_ReadyToSend(client));
    EXPECT_EQ(fake.sent.size(), 1u) << "the second fragment waits for the acknowledgement";

    EXPECT_EQ(NET_GetMessage(server), kNetNothing);  // takes the first fragment, acknowledges it
    fake.queues[client->socket].clear();             // that acknowledgement is lost
    test_clock += 1.5;
    EXPECT_EQ(NET_GetMessage(client), kNetNothing);  // resends
    EXPECT_EQ(dgram_stats.packets_resent, 1);
    EXPECT_EQ(NET_GetMessage(server), kNetNothing);  // a duplicate: acknowledged again, dropped
    EXPECT_EQ(dgram_stats.duplicates_received, 1);

    EXPECT_EQ(NET_GetMessage(client), kNetNothing);  // the acknowledgement sends fragment two
    const FakePacket& second = fake.sent.back();
    EXPECT_EQ(Word(second.bytes, 0), PacketFlag::Data | PacketFlag::EndOfMessage | 4008u);
    EXPECT_EQ(Word(second.bytes, 4), 1u);
    ASSERT_EQ(NET_GetMessage(server), kNetReliable);
    EXPECT_EQ(TestNet_Incoming(), message.bytes);
    NET_GetMessage(client);
    EXPECT_TRUE(NET_ReadyToSend(client));
}

TEST(DatagramReliable, ALargestMessageGoesInEightFragmentsAndALongerOneIsRefused) {
    Start();
    auto [client, server] = Connected();
    TestMessage largest(NET_MAXMESSAGE, 9);
    ASSERT_EQ(NET_SendMessage(client, largest.buffer), 1);
    int reads = 0, result = kNetNothing;
    while (result == kNetNothing && reads++ < 100) {
        result = NET_GetMessage(server);
        NET_GetMessage(client);
    }
    ASSERT_EQ(result, kNetReliable);
    EXPECT_EQ(TestNet_Incoming(), largest.bytes);
    EXPECT_EQ(dgram_stats.packets_sent, 8);

    TestMessage longer(NET_MAXMESSAGE + 1, 9);
    EXPECT_EQ(Datagram_SendMessage(client, longer.buffer), -1);
}

TEST(DatagramReliable, APeerWhoseFragmentsOutgrowTheLargestMessageIsDropped) {
    Start();
    auto [client, server] = Connected();
    const std::vector<std::uint8_t> fragment(8000, 7);
    for (std::uint32_t sequence = 0; sequence < 9; ++sequence)
        fake.Inject(server->socket, server->address, Packet(PacketFlag::Data, sequence, fragment));
    EXPECT_EQ(NET_GetMessage(server), kNetLost);
    EXPECT_TRUE(client->disconnected == 0) << "the other end is untouched";
}

TEST(DatagramPackets, LengthFieldsThatClaimMoreThanArrivedAreIgnored) {
    Start();
    auto [client, server] = Connected();
    std::vector<std::uint8_t> lying = Packet(PacketFlag::Unreliable, 0, Bytes("hello"));
    lying[3] = static_cast<std::uint8_t>(lying[3] + 1);
    fake.Inject(server->socket, server->address, lying);
    fake.Inject(server->socket, server->address, {1, 2, 3});
    fake.Inject(server->socket, FakeAddress(7, 7), Packet(PacketFlag::Unreliable, 0, Bytes("stranger")));
    fake.Inject(server->socket, server->address, Packet(PacketFlag::Unreliable, 0, Bytes("real")));
    ASSERT_EQ(NET_GetMessage(server), kNetUnreliable);
    EXPECT_EQ(TestNet_Incoming(), Bytes("real"));
    EXPECT_EQ(dgram_stats.short_packets, 1);
}

TEST(DatagramPackets, UnreliableGapsCountAsDroppedAndLateOnesAsStale) {
    Start();
    auto [client, server] = Connected();
    server->unreliable_receive_sequence = 5;
    for (std::uint32_t sequence : {5u, 6u, 9u, 7u})
        fake.Inject(server->socket, server->address,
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

std::vector<ControlCase> MalformedCases() {
    std::vector<std::uint8_t> connect = ConnectBody();
    std::vector<std::uint8_t> no_version(connect.begin(), connect.end() - 1);
    std::vector<std::uint8_t> unterminated(connect.begin(), connect.begin() + 4);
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
    const net_address stranger = FakeAddress(9, 999);
    for (const ControlCase& c : MalformedCases()) {
        fake.Inject(fake.accept_socket, stranger, c.bytes);
        const std::size_t replies = fake.sent.size();
        EXPECT_EQ(NET_AcceptNewConnection(), nullptr) << c.what;
        EXPECT_EQ(fake.sent.size(), replies) << c.what << " got an answer";
    }

    std::mt19937 random(99);
    for (int i = 0; i < 3000; ++i) {
        std::vector<std::uint8_t> junk(random() % 40);
        for (auto& b : junk) b = static_cast<std::uint8_t>(random());
        if (junk.size() >= 5 && i % 2) {  // mostly well framed, so that the bodies get read
            junk[0] = 0x80;
            junk[1] = 0;
            junk[2] = 0;
            junk[3] = static_cast<std::uint8_t>(junk.size());
            junk[4] = static_cast<std::uint8_t>(1 + random() % 4);
        }
        fake.Inject(fake.accept_socket, FakeAddress(10 + i % 50, i), junk);
        ASSERT_NO_THROW(NET_AcceptNewConnection());
    }
    while (NET_AcceptNewConnection()) {}
    for (ksocket* s = net.active_sockets; s; s = s->next) NET_CloseConnection(s);
    net.activeconnections = 0;

    fake.Inject(fake.accept_socket, stranger, Control(ConnectBody()));
    ksocket* accepted = NET_AcceptNewConnection();
    ASSERT_NE(accepted, nullptr);
    EXPECT_EQ(LastReply()[4], ControlCode::Accept);
}

TEST(DatagramControl, ConnectRepliesVersionFullAndRepeatedAccept) {
    Start(1);
    const net_address client = FakeAddress(kClientHost, 4444);
    auto reply_text = [] {
        std::vector<std::uint8_t> r = LastReply();
        return std::string(r.begin() + 5, r.end() - 1);
    };

    fake.Inject(fake.accept_socket, client, Control(ConnectBody(2)));
    EXPECT_EQ(NET_AcceptNewConnection(), nullptr);
    EXPECT_EQ(LastReply()[4], ControlCode::Reject);
    EXPECT_EQ(reply_text(), "Incompatible version.\n");

    fake.Inject(fake.accept_socket, client, Control(ConnectBody()));
    ksocket* first = NET_AcceptNewConnection();
    ASSERT_NE(first, nullptr);
    const std::vector<std::uint8_t> accept = LastReply();
    EXPECT_EQ(accept[4], ControlCode::Accept);
    EXPECT_EQ(accept[5] | (accept[6] << 8), FakePort(fake.sockets[first->socket]));
    EXPECT_STREQ(first->address_text, "fake2:4444");
    net.activeconnections = 1;

    test_clock += 1.0;  // the accept was lost: the same answer again, no new connection
    fake.Inject(fake.accept_socket, client, Control(ConnectBody()));
    EXPECT_EQ(NET_AcceptNewConnection(), nullptr);
    EXPECT_EQ(LastReply(), accept);

    fake.Inject(fake.accept_socket, FakeAddress(5, 5), Control(ConnectBody()));
    EXPECT_EQ(NET_AcceptNewConnection(), nullptr);
    EXPECT_EQ(reply_text(), "Server is full.\n");
}

TEST(DatagramControl, ConnectFromTheClientSideGetsItsConnection) {
    Start();
    static ksocket* server_end;
    server_end = nullptr;
    fake.pump = [] {
        if (!server_end) server_end = Datagram_CheckNewConnections();
        return false;
    };
    test_clock_step = 0.01;
    std::string printed = TestNet_Printed([] {
        ksocket* client = NET_OpenConnection("server");
        ASSERT_NE(client, nullptr);
        EXPECT_STREQ(client->address_text, "host1");
        EXPECT_EQ(FakePort(client->address), FakePort(fake.sockets[server_end->socket]));
    });
    EXPECT_NE(printed.find("trying...\nConnection accepted\n"), std::string::npos) << printed;

    fake.pump = nullptr;
    printed = TestNet_Printed([] { EXPECT_EQ(Datagram_Connect("server"), nullptr); });
    EXPECT_NE(printed.find("still trying...\nstill trying...\nstill trying...\nNo Response\n"),
              std::string::npos)
        << printed;
    EXPECT_STREQ(dgram_return_reason, "No Response");
}

TEST(DatagramControl, ServerAndRuleInformation) {
    Start();
    Cvar_Set("hostname", "arena");
    Cvar_Create("fraglimit", "20", CVAR_SERVER);
    const net_address searcher = FakeAddress(3, 33);
    std::vector<std::uint8_t> request = {ControlCode::ServerInfoRequest, 'K', 'O', 'R', 'V', 'A', 0, 3};
    fake.Inject(fake.accept_socket, searcher, Control(request));
    NET_AcceptNewConnection();
    std::vector<std::uint8_t> reply = LastReply();
    const std::string expected = std::string("\x83", 1) + "fake1:26000" + '\0' + "arena" + '\0' + "start" +
                                 '\0' + std::string("\x00\x04\x03", 3);
    EXPECT_EQ(std::string(reply.begin() + 4, reply.end()), expected);

    fake.Inject(fake.accept_socket, searcher, Control({ControlCode::RuleInfoRequest, 0}));
    NET_AcceptNewConnection();
    reply = LastReply();
    EXPECT_EQ(std::string(reply.begin() + 5, reply.end()), std::string("fraglimit\0"
                                                                       "20\0",
                                                                       13));
    fake.Inject(fake.accept_socket, searcher,
                Control({ControlCode::RuleInfoRequest, 'f', 'r', 'a', 'g', 'l', 'i', 'm', 'i', 't', 0}));
    NET_AcceptNewConnection();
    EXPECT_EQ(LastReply().size(), 5u) << "no more rules";
}

// ---- The search ----

std::vector<std::uint8_t> ServerInfo(const std::string& address, const std::string& name, int protocol = 3) {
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
    Datagram_SearchForHosts(true);
    ASSERT_EQ(fake.broadcasts.size(), 1u);
    EXPECT_EQ(fake.broadcasts[0].bytes,
              Control({ControlCode::ServerInfoRequest, 'K', 'O', 'R', 'V', 'A', 0, 3}));

    const int control = fake.control_socket;
    fake.Inject(control, FakeAddress(5, 26000), ServerInfo("fake5:26000", "Hall"));
    fake.Inject(control, FakeAddress(5, 26000), ServerInfo("fake5:26000", "Hall"));  // answered twice
    fake.Inject(control, FakeAddress(6, 26000), ServerInfo("fake6:26000", "hall"));
    fake.Inject(control, FakeAddress(7, 26000), ServerInfo("fake7:26000", "box1"));
    fake.Inject(control, FakeAddress(8, 26000), ServerInfo("fake8:26000", "box1"));
    fake.Inject(control, FakeAddress(9, 26000), ServerInfo("fake9:26000", "old", 2));
    fake.Inject(control, fake.sockets[control], ServerInfo("fake2:1", "myself"));
    Datagram_SearchForHosts(false);
    ASSERT_EQ(net.listing_count, 5);
    EXPECT_STREQ(net.listings[0].name, "Hall");
    EXPECT_STREQ(net.listings[1].name, "hall0");
    EXPECT_STREQ(net.listings[2].name, "box1");
    EXPECT_STREQ(net.listings[3].name, "box2");
    EXPECT_STREQ(net.listings[4].name, "*old");
    EXPECT_STREQ(net.listings[0].connect_name, "fake5:26000");
    EXPECT_EQ(net.listings[0].users, 2);
    EXPECT_EQ(net.listings[0].max_users, 8);
}

}  // namespace
