// The real program as a dedicated server on UDP and on IPX, played by clients that live in the
// test's own network layer: the sign-on through a reliable message of several fragments, moves,
// a full server, a flood of damaged packets, the query commands, and a server search between two
// network namespaces. All traffic stays on 127.0.0.1 or inside the test's own namespaces.
#include "core/cmd.h"
#include "core/cvar.h"
#include "core/message.h"
#include "net/net.h"
#include "net/net_datagram.h"
#include "net/net_ipx.h"
#include "net/net_udp.h"
#include "net/protocol.h"
#include "os/clock.h"
#include "os/terminal.h"
#include "server/loopback_client.h"
#include "server/sv_phys.h"
#include "server/vm/fields.h"
#include "server/world.h"
#include "support/core_env.h"
#include "support/game_window.h"
#include "support/process.h"
#include "support/temp_folder.h"
#include "writers/map.h"
#include "writers/progs_asm.h"
#include "writers/wad.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <thread>

namespace {

constexpr double kStartSeconds = 20;
constexpr double kPlaySeconds = 10;
constexpr const char* kReady = "========Korva Initialized=========";
constexpr const char* kMap = "crowd";
constexpr const char* kServerName = "crowdhost";
constexpr int kFullServer = 16;
// Connection records of the test's end: a full server's worth and a few more.
constexpr int kClientRecords = kFullServer + 4;
// Static entities enough to take the sign-on data well past one 8000-byte fragment (each is
// 14 bytes on the wire).
constexpr int kStatics = 900;
constexpr float kWalkSpeed = 200;
constexpr float kWalkedFar = 48;
constexpr const char* kIpxLoopbackNode = "00000000:00007f000001";

// ---- The game folder ----

// A program that puts each player, walking and passing through the others, at the start spot;
// and a room holding kStatics static models.
void WriteGame(const TempFolder& base) {
    ProgsAssembler as;
    as.system_globals();
    as.system_fields();
    as.field_at("netname", kTypeString, static_cast<int>(EntityField::NetName));
    as.field_at("items", kTypeFloat, static_cast<int>(EntityField::Items));
    as.builtin("setorigin", 2, {1, 3});
    as.builtin("setsize", 4, {1, 3, 3});
    as.builtin("precache_model", 20, {1});
    const int nothing = as.declare_function("nothing");
    for (const char* hook : {"client_disconnect", "frame_start", "player_pre_think", "player_post_think",
                             "client_connect", "new_parms", "change_parms", "suicide"})
        as.set_int(as.global_word(hook), nothing);
    as.function("nothing").ret();

    const int self = as.global_word("self");
    auto store = [&](ProgsFunction& f, const char* name, Opcode op, int value) {
        const int pointer = f.temp();
        f.op(OP_ADDRESS, self, as.field_named(name).global, pointer);
        f.op(op, value, pointer);
    };
    ProgsFunction& world = as.function("worldspawn");
    world.call(as.function_value("precache_model"), {{as.constant_string("progs/player.mdl")}});
    world.ret();
    as.function("info_player_start").ret();

    ProgsFunction& put = as.function("PutClientInServer");
    store(put, "classname", OP_STOREP_S, as.constant_string("player"));
    store(put, "health", OP_STOREP_F, as.constant(100));
    store(put, "solid", OP_STOREP_F, as.constant(static_cast<float>(SolidType::Not)));
    store(put, "movetype", OP_STOREP_F, as.constant(static_cast<float>(MoveType::Walk)));
    store(put, "flags", OP_STOREP_F, as.constant(static_cast<float>(EntityFlag::Client)));
    store(put, "view_ofs", OP_STOREP_V, as.constant_vector(0, 0, kDefaultViewHeight));
    put.call(as.function_value("setsize"),
             {{self}, {as.constant_vector(-16, -16, -24), 3}, {as.constant_vector(16, 16, 32), 3}});
    put.call(as.function_value("setorigin"), {{self}, {as.constant_vector(0, 0, 32), 3}});
    put.ret();
    as.end_function();
    as.set_int(as.global_word("put_in_server"), as.function_index("PutClientInServer"));
    ASSERT_TRUE(WriteFileBytes(base / "ov1/progs.dat", as.finish()));

    MapSource source;
    source.entities.push_back({{{"classname", "worldspawn"}, {"message", "Crowd"}},
                               {{{-512, -512, 0}, {512, 512, 256}, MapContents::Empty, "wall"}}});
    source.entities.push_back({{{"classname", "info_player_start"}, {"origin", "0 0 32"}}, {}});
    for (int i = 0; i < kStatics; ++i) {
        const std::string origin =
            std::to_string(-480 + (i % 30) * 32) + " " + std::to_string(-480 + (i / 30) * 32) + " 200";
        source.entities.push_back(
            {{{"classname", "misc_model"}, {"model", "progs/player.mdl"}, {"origin", origin}}, {}});
    }
    source.textures = {{"wall", 16, 16, std::vector<std::uint8_t>(256, 10)}};
    const MapPalette palette{};
    const Bytes map = Map_Build(source, palette).bsp;
    ASSERT_TRUE(WriteFileBytes(base / "ov1/maps/crowd.bsp", map));
    // Any model the loader accepts serves as the player's and the statics'; the map is at hand.
    ASSERT_TRUE(WriteFileBytes(base / "ov1/progs/player.mdl", map));
    WadWriter wad;
    wad.add_picture("disc", 8, 8, std::vector<std::uint8_t>(64, 15));
    ASSERT_TRUE(wad.write(base / "ov1/gfx.wad"));
    // The start-up script runs the commands of the command line.
    ASSERT_TRUE(WriteFileBytes(base / "ov1/korva.rc", TextBytes("stuffcmds\n")));
}

// ---- Ports and the server process ----

// A host port whose UDP port and whose IPX carrier port are both free on 127.0.0.1.
int FreeHostPort() {
    std::mt19937 random(static_cast<unsigned>(getpid()));
    for (int attempt = 0; attempt < 200; ++attempt) {
        const int port = 20000 + static_cast<int>(random() % 40000);
        if (UdpPortFree(port) && UdpPortFree(WIPX_CarrierPort(port))) return port;
    }
    return 0;
}

struct Server {
    TempFolder base;
    int port = 0;
    std::unique_ptr<ChildProcess> process;

    // Starts the dedicated server for kFullServer players on the crowded map; `extra` switches
    // and commands go before and after the standard ones.
    ::testing::AssertionResult Start(const std::vector<std::string>& switches = {},
                                     const std::vector<std::string>& commands = {}) {
        WriteGame(base);
        port = FreeHostPort();
        if (!port) return ::testing::AssertionFailure() << "no free port";
        std::vector<std::string> args = {"-dedicated", std::to_string(kFullServer), "-ip",      "127.0.0.1",
                                         "-port",      std::to_string(port),        "-basedir", base.path()};
        args.insert(args.end(), switches.begin(), switches.end());
        args.insert(args.end(), commands.begin(), commands.end());
        args.insert(args.end(), {"+hostname", kServerName, "+map", kMap});
        process = std::make_unique<ChildProcess>(BRIMVALE_PROGRAM, args);
        if (!process->wait_for_output(kReady, kStartSeconds))
            return ::testing::AssertionFailure() << process->output();
        return Console("status", "map:     crowd");
    }
    // Sends a console line and waits for `text` in the output that follows it.
    ::testing::AssertionResult Console(const std::string& line, const std::string& text) {
        const std::size_t from = process->output().size();
        process->write(line + "\n");
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            if (process->output().find(text, from) != std::string::npos) return ::testing::AssertionSuccess();
            process->wait_for_output(text, 0.1);
        }
        return ::testing::AssertionFailure() << "no \"" << text << "\" after \"" << line << "\":\n"
                                             << process->output();
    }
    std::string Since(std::size_t from) const { return process->output().substr(from); }
    std::string UdpName() const { return "127.0.0.1:" + std::to_string(port); }
    std::string IpxName() const { return std::string(kIpxLoopbackNode) + ":" + std::to_string(port); }
};

// ---- The test's own end of the network ----

// Data fragments received that were not the last of their message, on every LAN driver.
int continued_fragments = 0;
int (*real_receive[kMaxLanDrivers])(int, std::uint8_t*, int, net_address&) = {};

template <int Lan>
int CountingReceive(int socket, std::uint8_t* buffer, int length, net_address& from) {
    const int received = real_receive[Lan](socket, buffer, length, from);
    if (received >= kDatagramHeaderSize) {
        const std::uint32_t word = (static_cast<std::uint32_t>(buffer[0]) << 24) | (buffer[1] << 16);
        if ((word & PacketFlag::Data) && !(word & PacketFlag::EndOfMessage)) ++continued_fragments;
    }
    return received;
}

// UDP (and IPX) on 127.0.0.1, not listening, with room for many connections. The host port is
// the server's, so that a search (on loopback, to that address itself) reaches it.
void StartClientNet(const Server& server, bool ipx = false) {
    std::vector<std::string> args = {"-ip", "127.0.0.1", "-port", std::to_string(server.port)};
    if (ipx) args.push_back("-ipx");
    TestCore_Start(args);
    ASSERT_TRUE(Sys_ClockSetup());
    Cvar_Create("deathmatch", "0", 0);
    Cvar_Create("coop", "0", 0);
    net_hooks.client_slot_limit = [] { return kClientRecords; };
    NET_Init();
    ASSERT_TRUE(net_drivers[kDatagramDriver].initialized);
    continued_fragments = 0;
    // Once only: the driver table outlives a test when several run in one process.
    if (net_landrivers[0].ReceiveFrom != CountingReceive<0>) {
        real_receive[0] = net_landrivers[0].ReceiveFrom;
        net_landrivers[0].ReceiveFrom = CountingReceive<0>;
        real_receive[1] = net_landrivers[1].ReceiveFrom;
        net_landrivers[1].ReceiveFrom = CountingReceive<1>;
    }
    if (ipx) {
        ASSERT_TRUE(net_landrivers[1].initialized);
    }
    // Listed as a search from another host lists it (a search on one machine skips that
    // machine's servers), so that a connect by its name goes straight to it.
    server_listing& listing = net.listings[0];
    std::snprintf(listing.name, sizeof listing.name, "%s", kServerName);
    std::snprintf(listing.connect_name, sizeof listing.connect_name, "%s",
                  ipx ? server.IpxName().c_str() : server.UdpName().c_str());
    listing.driver = kDatagramDriver;
    listing.lan_driver = ipx ? 1 : 0;
    net.listing_count = 1;
}

// Client frames (send, polls, a short wait, read) until `done` holds or `seconds` pass.
bool Play(const std::vector<loop_client*>& clients, double seconds, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        for (loop_client* client : clients) LoopClient_Write(*client);
        NET_RunPolls();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        for (loop_client* client : clients) LoopClient_Read(*client);
        if (done()) return true;
    }
    return done();
}

bool SignedOn(const std::vector<loop_client*>& clients) {
    for (const loop_client* client : clients)
        if (client->signon != Signon::Done || !client->fault.empty()) return false;
    return true;
}

Vec3 OwnOrigin(const loop_client& client) {
    auto found = client.entities.find(client.view_entity);
    return found == client.entities.end() ? Vec3{} : found->second.origin;
}

// Connects every client to `host` and signs them all on.
::testing::AssertionResult ConnectAndSignOn(const std::vector<loop_client*>& clients,
                                            const std::string& host) {
    for (loop_client* client : clients) {
        if (!LoopClient_Connect(*client, host.c_str()))
            return ::testing::AssertionFailure()
                   << "no connection for " << client->name << ": " << dgram_return_reason;
        if (!Play(clients, kPlaySeconds,
                  [&] { return client->signon == Signon::Done || !client->fault.empty(); }))
            return ::testing::AssertionFailure() << client->name << " stopped at stage " << client->signon;
    }
    if (!SignedOn(clients)) {
        for (const loop_client* client : clients)
            if (!client->fault.empty())
                return ::testing::AssertionFailure() << client->name << ": " << client->fault;
    }
    return ::testing::AssertionSuccess();
}

// Every client walks along x until each has gone kWalkedFar from where it stood.
::testing::AssertionResult WalkAll(const std::vector<loop_client*>& clients) {
    std::vector<Vec3> before;
    for (loop_client* client : clients) {
        before.push_back(OwnOrigin(*client));
        client->viewangles = Vec3{0, 0, 0};
        client->forwardmove = kWalkSpeed;
    }
    const bool walked = Play(clients, kPlaySeconds, [&] {
        for (std::size_t i = 0; i < clients.size(); ++i)
            if (OwnOrigin(*clients[i]).x - before[i].x < kWalkedFar) return false;
        return true;
    });
    for (loop_client* client : clients) client->forwardmove = 0;
    if (walked) return ::testing::AssertionSuccess();
    auto failure = ::testing::AssertionFailure();
    for (std::size_t i = 0; i < clients.size(); ++i)
        failure << clients[i]->name << " from x " << before[i].x << " to " << OwnOrigin(*clients[i]).x << " ("
                << clients[i]->fault << ")\n";
    return failure;
}

// What the test's console printed while `action` ran (the dedicated console writes to stdout).
std::string Printed(const std::function<void()>& action) {
    sys_dedicated = true;
    testing::internal::CaptureStdout();
    action();
    std::string printed = testing::internal::GetCapturedStdout();
    sys_dedicated = false;
    return printed;
}

// ---- Sign-on and moves over each LAN driver ----

struct LanCase {
    const char* what;
    bool ipx;
};
// Names the case in test listings (the default prints the record's bytes).
void PrintTo(const LanCase& lan, std::ostream* out) {
    *out << lan.what;
}

class NetworkPlay : public ::testing::TestWithParam<LanCase> {};

TEST_P(NetworkPlay, ClientSignsOnThroughSeveralFragmentsAndWalks) {
    const bool ipx = GetParam().ipx;
    Server server;
    ASSERT_TRUE(server.Start(ipx ? std::vector<std::string>{"-ipx"} : std::vector<std::string>{}));
    StartClientNet(server, ipx);

    loop_client client;
    client.name = "walker";
    ASSERT_TRUE(ConnectAndSignOn({&client}, kServerName));
    EXPECT_EQ(client.stages, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(client.level_title, "Crowd");
    EXPECT_EQ(client.maxclients, kFullServer);
    EXPECT_EQ(client.view_entity, 1);
    EXPECT_GT(continued_fragments, 0) << "the sign-on data came in one fragment";
    if (ipx) {
        EXPECT_EQ(client.connection->address.bytes[0], kIpxFamily);
    }

    ASSERT_TRUE(WalkAll({&client}));
    // The server sees the same walk.
    ASSERT_TRUE(server.Console("status", "walker"));
    LoopClient_Disconnect(client);
    NET_Teardown();
}

INSTANTIATE_TEST_SUITE_P(Lan, NetworkPlay, ::testing::Values(LanCase{"Udp", false}, LanCase{"Ipx", true}),
                         [](const auto& info) { return std::string(info.param.what); });

// ---- A full server ----

TEST(NetworkServer, SixteenPlayAtOnceAndTheSeventeenthIsTurnedAway) {
    Server server;
    ASSERT_TRUE(server.Start());
    StartClientNet(server);

    std::vector<std::unique_ptr<loop_client>> owned;
    std::vector<loop_client*> clients;
    for (int i = 0; i < kFullServer; ++i) {
        owned.push_back(std::make_unique<loop_client>());
        owned.back()->name = "player" + std::to_string(i);
        clients.push_back(owned.back().get());
    }
    ASSERT_TRUE(ConnectAndSignOn(clients, kServerName));
    for (int i = 0; i < kFullServer; ++i) EXPECT_EQ(clients[i]->view_entity, i + 1);
    ASSERT_TRUE(WalkAll(clients));

    loop_client late;
    const std::string printed = Printed([&] { EXPECT_FALSE(LoopClient_Connect(late, kServerName)); });
    EXPECT_NE(printed.find("Server is full.\n"), std::string::npos) << printed;
    EXPECT_STREQ(dgram_return_reason, "Server is full.\n");
    // The sixteen still play.
    ASSERT_TRUE(WalkAll(clients));
    for (loop_client* client : clients) LoopClient_Disconnect(*client);
    NET_Teardown();
}

// ---- A flood of damaged packets ----

// A datagram-protocol packet: word 0 (flags and length), word 1 when `sequenced`, the payload.
std::vector<std::uint8_t> Packet(std::uint32_t flags, bool sequenced, std::uint32_t sequence,
                                 const std::vector<std::uint8_t>& payload) {
    std::vector<std::uint8_t> packet;
    const std::size_t length = (sequenced ? 8 : 4) + payload.size();
    const std::uint32_t word = flags | static_cast<std::uint32_t>(length);
    for (int shift = 24; shift >= 0; shift -= 8) packet.push_back(static_cast<std::uint8_t>(word >> shift));
    if (sequenced)
        for (int shift = 24; shift >= 0; shift -= 8)
            packet.push_back(static_cast<std::uint8_t>(sequence >> shift));
    packet.insert(packet.end(), payload.begin(), payload.end());
    return packet;
}

std::vector<std::uint8_t> Text(const std::string& text, bool nul = true) {
    std::vector<std::uint8_t> bytes(text.begin(), text.end());
    if (nul) bytes.push_back(0);
    return bytes;
}

// Well-formed packets of every kind, the seeds of the mutations.
std::vector<std::vector<std::uint8_t>> Seeds() {
    auto control = [](int code, std::vector<std::uint8_t> body) {
        body.insert(body.begin(), static_cast<std::uint8_t>(code));
        return Packet(PacketFlag::Control, false, 0, body);
    };
    std::vector<std::uint8_t> game = Text(kDatagramGameName);
    game.push_back(kDatagramProtocolVersion);
    std::vector<std::uint8_t> move = {
        static_cast<std::uint8_t>(Clc::Move), 0, 0, 0, 0, 0, 90, 0, 200, 0, 0, 0, 0, 0, 0, 0};
    std::vector<std::uint8_t> command = {static_cast<std::uint8_t>(Clc::StringCmd)};
    const std::vector<std::uint8_t> say = Text("say hello");
    command.insert(command.end(), say.begin(), say.end());
    return {
        control(ControlCode::ConnectRequest, game),
        control(ControlCode::ServerInfoRequest, game),
        control(ControlCode::PlayerInfoRequest, {0}),
        control(ControlCode::RuleInfoRequest, Text("sv_gravity")),
        control(ControlCode::Accept, {1, 2, 3, 4}),
        Packet(PacketFlag::Unreliable, true, 1, move),
        Packet(PacketFlag::Data | PacketFlag::EndOfMessage, true, 0, command),
        Packet(PacketFlag::Data, true, 0,
               std::vector<std::uint8_t>(600, static_cast<std::uint8_t>(Clc::Nop))),
        Packet(PacketFlag::Ack, true, 0, {}),
    };
}

std::vector<std::uint8_t> Mutant(std::mt19937& random, const std::vector<std::vector<std::uint8_t>>& seeds) {
    auto below = [&](std::size_t n) { return n ? static_cast<std::size_t>(random() % n) : 0; };
    if (below(8) == 0) {  // random bytes, sometimes far longer than a packet
        std::vector<std::uint8_t> bytes(below(8) == 0 ? below(kDatagramMaxPacket + 200) : below(64));
        for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(random());
        return bytes;
    }
    std::vector<std::uint8_t> bytes = seeds[below(seeds.size())];
    switch (below(5)) {
        case 0:  // flipped bytes; mostly in the header, as a damaged message ends the connection
            if (below(10) == 0) {
                bytes[below(bytes.size())] ^= static_cast<std::uint8_t>(1 + below(255));
                break;
            }
            for (std::size_t n = 1 + below(4); n--;)
                bytes[below(std::min<std::size_t>(bytes.size(), kDatagramHeaderSize))] ^=
                    static_cast<std::uint8_t>(1 + below(255));
            break;
        case 1:  // cut short, the length word unchanged
            bytes.resize(below(bytes.size() + 1));
            break;
        case 2:  // grown, the length word unchanged
            for (std::size_t n = 1 + below(40); n--;) bytes.push_back(static_cast<std::uint8_t>(random()));
            break;
        case 3:  // another length
            if (bytes.size() >= 4) {
                bytes[2] = static_cast<std::uint8_t>(random());
                bytes[3] = static_cast<std::uint8_t>(random());
            }
            break;
        default:  // other flags or sequence
            for (std::size_t at = 0; at < bytes.size() && at < 8; ++at)
                if (below(3) == 0) bytes[at] = static_cast<std::uint8_t>(random());
            break;
    }
    return bytes;
}

constexpr int kFuzzPackets = 100000;
constexpr int kFuzzVictimPackets = 2000;   // at most this many packets for one victim connection
constexpr int kFuzzControlPackets = 1000;  // of those, to the control port
constexpr int kFuzzBurst = 100;            // packets between short pauses, so that few are dropped

TEST(NetworkServer, SurvivesAFloodOfDamagedPacketsAndStillServes) {
    Server server;
    // A fast frame, so that the server reads the flood as it comes; victims that the flood
    // leaves connected time out soon and free their slots.
    ASSERT_TRUE(server.Start({}, {"+sys_ticrate", "0.002", "+net_messagetimeout", "2"}));
    StartClientNet(server);
    const landriver& udp = net_landrivers[0];
    net_address control = {};
    const std::uint8_t loopback[4] = {127, 0, 0, 1};
    control = WINS_MakeAddress(loopback, server.port);

    std::mt19937 random(20261229);
    const std::vector<std::vector<std::uint8_t>> seeds = Seeds();
    loop_client victim;
    int victims = 0;
    // A victim that the flood left connected holds its slot until it times out.
    auto fresh_victim = [&] {
        LoopClient_Disconnect(victim);
        bool connected = LoopClient_Connect(victim, kServerName);
        // Only a full server is worth waiting for; a silent one is a dead one.
        for (int retry = 0;
             !connected && retry < 100 && std::strcmp(dgram_return_reason, "Server is full.\n") == 0;
             ++retry) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            connected = LoopClient_Connect(victim, kServerName);
        }
        ++victims;
        return connected;
    };
    ASSERT_TRUE(fresh_victim());
    int sent = 0;
    // First the connections (the packets leave from the victim's own socket, so that the
    // server reads them as the peer's).
    for (int i = 0; i < kFuzzPackets - kFuzzControlPackets; ++i, ++sent) {
        const std::vector<std::uint8_t> bytes = Mutant(random, seeds);
        udp.SendTo(victim.connection->socket, bytes.data(), static_cast<int>(bytes.size()),
                   victim.connection->address);
        if (i % kFuzzBurst != kFuzzBurst - 1) continue;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        server.process->read_pending();
        // A victim that the server dropped hears of it here, and is replaced.
        LoopClient_Read(victim);
        if (!victim.connection || i % kFuzzVictimPackets == kFuzzVictimPackets - 1) {
            ASSERT_TRUE(fresh_victim()) << "victim " << victims << "\n" << server.process->output();
        }
    }
    LoopClient_Disconnect(victim);
    // Then the control port, which the server reads one packet a frame: paced to that.
    for (int i = 0; i < kFuzzControlPackets; ++i, ++sent) {
        const std::vector<std::uint8_t> bytes = Mutant(random, seeds);
        udp.SendTo(udp.control_socket, bytes.data(), static_cast<int>(bytes.size()), control);
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        server.process->read_pending();
    }
    EXPECT_EQ(sent, kFuzzPackets);

    const std::size_t from = server.process->output().size();
    ASSERT_TRUE(server.Console("net_stats", "droppedDatagrams"));
    const std::string stats = server.Since(from);
    int received = 0, shorts = 0;
    const std::size_t at = stats.find("packetsReceived            = ");
    ASSERT_NE(at, std::string::npos) << stats;
    received = std::atoi(stats.c_str() + at + std::strlen("packetsReceived            = "));
    const std::size_t short_at = stats.find("shortPacketCount           = ");
    ASSERT_NE(short_at, std::string::npos) << stats;
    shorts = std::atoi(stats.c_str() + short_at + std::strlen("shortPacketCount           = "));
    // Control-flagged packets on a connection are ignored uncounted, and the kernel drops some.
    EXPECT_GT(received + shorts, kFuzzPackets / 20)
        << "the flood hardly reached the connections (" << victims << " victims)\n"
        << stats;
    EXPECT_GT(shorts, 0);

    loop_client good;
    good.name = "survivor";
    ASSERT_TRUE(ConnectAndSignOn({&good}, kServerName)) << server.process->output();
    ASSERT_TRUE(WalkAll({&good}));
    LoopClient_Disconnect(good);
    NET_Teardown();
    server.process->write("quit\n");
    EXPECT_EQ(server.process->wait_exit(kStartSeconds), 0) << server.process->output();
}

// ---- The query commands ----

TEST(NetworkCommands, TestTest2AndNetStatsReportTheServer) {
    Server server;
    ASSERT_TRUE(server.Start({}, {"+sv_gravity", "640"}));
    StartClientNet(server);
    loop_client client;
    client.name = "asker";
    client.color = 0x34;
    ASSERT_TRUE(ConnectAndSignOn({&client}, kServerName));

    // "test": one player-information reply for the one player, then 20 polls of 0.1 s.
    const std::string players = Printed([&] {
        Cmd_RunLine(("test " + server.UdpName()).c_str(), CmdSource::Command);
        Play({&client}, 2.3, [] { return false; });
    });
    EXPECT_NE(players.find("asker\n  frags:  0  colors:3 4  time:0\n  127.0.0.1:"), std::string::npos)
        << players;
    EXPECT_EQ(players.find("Unexpected"), std::string::npos) << players;

    // "test2": every server variable, one line each, until the server says there are no more.
    const std::string rules = Printed([&] {
        Cmd_RunLine(("test2 " + server.UdpName()).c_str(), CmdSource::Command);
        Play({&client}, 1, [] { return false; });
    });
    EXPECT_NE(rules.find("sv_gravity        640             \n"), std::string::npos) << rules;
    EXPECT_NE(rules.find("sv_friction       4               \n"), std::string::npos) << rules;
    EXPECT_EQ(rules.find("Unexpected"), std::string::npos) << rules;

    // "net_stats" on the server: the counters, then every connection record.
    std::size_t from = server.process->output().size();
    ASSERT_TRUE(server.Console("net_stats", "droppedDatagrams           = "));
    const std::string counters = server.Since(from);
    for (const char* line :
         {"unreliable messages sent   = ", "unreliable messages recv   = ", "reliable messages sent     = ",
          "reliable messages received = ", "packetsSent                = ", "packetsReSent              = ",
          "packetsReceived            = ", "receivedDuplicateCount     = ", "shortPacketCount           = "})
        EXPECT_NE(counters.find(line), std::string::npos) << line << "\n" << counters;
    EXPECT_EQ(counters.find("packetsReceived            = 0\n"), std::string::npos) << counters;
    from = server.process->output().size();
    ASSERT_TRUE(server.Console("net_stats *", "recvSeq = "));
    EXPECT_NE(server.Since(from).find("canSend = "), std::string::npos);
    LoopClient_Disconnect(client);
    NET_Teardown();
}

// ---- A server search between two hosts ----

int Shell(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str());
}

// Two network namespaces joined by a veth pair, removed again whatever happens.
struct TwoHosts {
    std::string server_ns, searcher_ns;
    bool made = false;
    TwoHosts() {
        const std::string tag = std::to_string(getpid());
        server_ns = "bvsrv" + tag;
        searcher_ns = "bvsch" + tag;
        if (geteuid() != 0 || Shell("command -v ip") != 0) return;
        if (Shell("ip netns add " + server_ns) != 0) return;
        if (Shell("ip netns add " + searcher_ns) != 0) return;
        const std::string a = "ip -n " + server_ns + " ", b = "ip -n " + searcher_ns + " ";
        made = Shell(a + "link add bvs0 type veth peer name bvs1 netns " + searcher_ns) == 0 &&
               Shell(a + "addr add 10.213.77.1/24 dev bvs0") == 0 &&
               Shell(b + "addr add 10.213.77.2/24 dev bvs1") == 0 && Shell(a + "link set bvs0 up") == 0 &&
               Shell(b + "link set bvs1 up") == 0 && Shell(a + "link set lo up") == 0 &&
               Shell(b + "link set lo up") == 0 &&
               // The search's broadcast leaves through the pair (its only way out).
               Shell(b + "route add default dev bvs1") == 0 && Shell(a + "route add default dev bvs0") == 0;
    }
    ~TwoHosts() {
        Shell("ip netns del " + server_ns);
        Shell("ip netns del " + searcher_ns);
    }
};

TEST(NetworkSearch, SlistFindsAServerOnAnotherHost) {
    TwoHosts hosts;
    if (!hosts.made) GTEST_SKIP() << "network namespaces cannot be made here (needs root and ip)";
    TempFolder base;
    WriteGame(base);
    const std::string port = "26123";  // each namespace has its own ports
    const std::string program = BRIMVALE_PROGRAM;
    ChildProcess server(
        "/bin/sh", {"-c", "exec ip netns exec " + hosts.server_ns + " " + program + " -dedicated 4 -port " +
                              port + " -basedir " + base.path() + " +hostname farhost +map crowd"});
    ASSERT_TRUE(server.wait_for_output(kReady, kStartSeconds)) << server.output();
    server.write("status\n");
    ASSERT_TRUE(server.wait_for_output("map:     crowd", kStartSeconds)) << server.output();

    ChildProcess searcher(
        "/bin/sh", {"-c", "exec ip netns exec " + hosts.searcher_ns + " " + program + " -dedicated -port " +
                              port + " -basedir " + base.path() + " +hostname nearhost +slist"});
    ASSERT_TRUE(searcher.wait_for_output("== end list ==", kStartSeconds)) << searcher.output();
    char line[80];
    std::snprintf(line, sizeof line, "%-15.15s %-15.15s %2u/%2u\n", "farhost", "crowd", 0u, 4u);
    EXPECT_NE(searcher.output().find(line), std::string::npos) << searcher.output();
    EXPECT_EQ(searcher.output().find("nearhost        "), std::string::npos) << "its own answer is skipped";
    searcher.write("quit\n");
    server.write("quit\n");
    EXPECT_EQ(searcher.wait_exit(kStartSeconds), 0) << searcher.output();
    EXPECT_EQ(server.wait_exit(kStartSeconds), 0) << server.output();
}

}  // namespace
