// The datagram protocol's receive path over a LAN driver that lives in memory, so that no
// socket is opened: data packets on both ends of a connection while reliable and unreliable
// messages go each way, control requests on the accept socket, replies to a server search,
// and the answer to a connect.
//
// An input is a list of steps. Each step is a byte that chooses what happens, a byte of clock
// (the network clock moves on by that many tenths of a second), a little-endian 16-bit length
// and that many bytes (fewer when the input ends first):
//
//   step % 8   what the bytes are
//   0          a packet to the server end of the connection, then the server end reads
//   1          a packet to the client end of the connection, then the client end reads
//   2          a control packet to the accept socket, then the server looks for new connections
//   3          a reply on the control socket, then the server search lists what waits there
//   4          the answer to a connect, then Datagram_Connect runs (three tries at most)
//   5          a reliable message the server end sends when it may; both ends then read
//   6          a reliable message the client end sends when it may; both ends then read
//   7          an unreliable message the client end sends; both ends then read
//
// A step byte with bit 7 set sends its packet from an address nobody is connected to.
#include "fuzz_support.h"

#include "core/args.h"
#include "core/cvar.h"
#include "core/hooks.h"
#include "core/message.h"
#include "net/net.h"
#include "net/net_datagram.h"

#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <vector>

namespace {

constexpr int kFakeFamily = 9;
constexpr int kServerHost = 1;
constexpr int kClientHost = 2;
constexpr int kStrangerHost = 7;
constexpr int kStrangerPort = 777;
constexpr int kFirstPort = 5000;
constexpr int kMaxPlayers = 4;
constexpr int kStepKinds = 8;
constexpr int kFromStranger = 0x80;
constexpr double kClockUnit = 0.1;
// Each reading of the clock during a connect moves it past a try's wait, so that an answer
// that does not count costs one short sleep a try instead of the whole wait.
constexpr double kConnectClockStep = 3.0;
// Messages one end reads in a step at most (each read takes one packet).
constexpr int kMaxReads = 64;

enum Step : int {
    ToServerEnd,
    ToClientEnd,
    ToAcceptSocket,
    SearchReply,
    ConnectAnswer,
    ServerSends,
    ClientSends,
    ClientSendsUnreliable,
};

struct packet {
    net_address from;
    std::vector<std::uint8_t> bytes;
};

// An address: family, host, port (big-endian).
net_address Address(int host, int port) {
    net_address address = {};
    address.bytes[0] = kFakeFamily;
    address.bytes[4] = static_cast<std::uint8_t>(host);
    address.bytes[2] = static_cast<std::uint8_t>(port >> 8);
    address.bytes[3] = static_cast<std::uint8_t>(port);
    return address;
}

int PortOf(const net_address& a) {
    return (a.bytes[2] << 8) | a.bytes[3];
}

struct fake_network {
    std::map<int, net_address> sockets;  // socket -> its own address
    std::map<int, std::deque<packet>> queues;
    int next_socket = 100;
    int accept_socket = -1;
    // Packets for the next socket a connect opens, which does not exist yet.
    std::deque<packet> for_next_socket;
    double clock = 0;
    double clock_step = 0;

    int Open(int host, int port) {
        const int socket = next_socket++;
        sockets[socket] = Address(host, port ? port : kFirstPort + socket);
        if (!for_next_socket.empty()) {
            queues[socket] = for_next_socket;
            for_next_socket.clear();
        }
        return socket;
    }
    int SocketAt(const net_address& to) {
        for (auto& [socket, address] : sockets)
            if (std::memcmp(address.bytes, to.bytes, kNetAddressSize) == 0) return socket;
        return -1;
    }
};

fake_network fake;

landriver FakeLan() {
    landriver row = {};
    row.name = "Memory LAN";
    row.Init = [] { return fake.Open(kClientHost, 0); };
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
        if (queue.empty()) return 0;
        const packet p = queue.front();
        queue.pop_front();
        const int size =
            static_cast<int>(p.bytes.size()) < length ? static_cast<int>(p.bytes.size()) : length;
        if (size > 0) std::memcpy(buffer, p.bytes.data(), static_cast<std::size_t>(size));
        from = p.from;
        return size;
    };
    row.SendTo = [](int socket, const std::uint8_t* data, int length, const net_address& to) {
        const int target = fake.SocketAt(to);
        if (target != -1) fake.queues[target].push_back({fake.sockets[socket], {data, data + length}});
        return length;
    };
    row.SendBroadcast = [](int, const std::uint8_t*, int length) { return length; };
    row.FormatAddress = [](const net_address& a) {
        static char text[32];
        std::snprintf(text, sizeof text, "mem%d:%d", a.bytes[4], PortOf(a));
        return static_cast<const char*>(text);
    };
    row.ParseAddress = [](const char* text, net_address& a) {
        int host = 0, port = 0;
        if (std::sscanf(text, "mem%d:%d", &host, &port) != 2) return -1;
        a = Address(host, port);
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
        a = Address(kServerHost, net.hostport);
        return 0;
    };
    row.CompareAddresses = [](const net_address& a, const net_address& b) {
        if (a.bytes[0] != b.bytes[0] || a.bytes[4] != b.bytes[4]) return -1;
        return PortOf(a) == PortOf(b) ? 0 : 1;
    };
    row.PortOf = [](const net_address& a) { return PortOf(a); };
    row.SetPort = [](net_address& a, int port) {
        a.bytes[2] = static_cast<std::uint8_t>(port >> 8);
        a.bytes[3] = static_cast<std::uint8_t>(port);
        return 0;
    };
    return row;
}

void StartNetwork() {
    FuzzCoreOptions options;
    options.args = {"-listen", "4"};
    Fuzz_StartCore(options);
    // The LAN drivers start only without "-nolan"; the one LAN driver here opens no socket.
    static const char* args[] = {"", "-listen", "4"};
    Com_SetupArgs(3, args);
    Cvar_Create("deathmatch", "0", 0);
    Cvar_Create("coop", "0", 0);
    net_hooks.clock = [] { return fake.clock += fake.clock_step; };
    net_hooks.max_clients = [] { return kMaxPlayers; };
    net_hooks.client_slot_limit = [] { return kMaxPlayers; };
    net_hooks.level_name = [] { return "start"; };
    net_hooks.client_connection = [](int, bool* active) {
        *active = false;
        return static_cast<ksocket*>(nullptr);
    };
    core_hooks.server_active = [] { return true; };
    net_landrivers[0] = FakeLan();
    net_numlandrivers = 1;
    NET_Init();
    if (!net_drivers[kDatagramDriver].initialized) {
        std::fprintf(stderr, "the datagram driver did not start\n");
        std::abort();
    }
    // The connection records come from the hunk and stay for the process.
    Fuzz_MarkSetUp();
}

struct connection_pair {
    ksocket* client = nullptr;
    ksocket* server = nullptr;
};

// Two ends made by hand, one on each side of the network.
connection_pair Connect() {
    net.driverlevel = kDatagramDriver;
    connection_pair pair;
    pair.client = NET_AllocKSocket();
    pair.server = NET_AllocKSocket();
    pair.client->socket = fake.Open(kClientHost, 0);
    pair.server->socket = fake.Open(kServerHost, 0);
    pair.client->lan_driver = pair.server->lan_driver = 0;
    pair.client->address = fake.sockets[pair.server->socket];
    pair.server->address = fake.sockets[pair.client->socket];
    return pair;
}

// Reads what waits for one end; a lost end is forgotten (the network has closed it).
void Drain(ksocket*& end) {
    for (int reads = 0; end && reads < kMaxReads; ++reads) {
        const int result = NET_GetMessage(end);
        if (result == kNetLost) {
            NET_CloseConnection(end);
            end = nullptr;
        }
        if (result == kNetNothing) return;
    }
}

void Send(ksocket* end, const std::uint8_t* data, int length, bool reliable) {
    if (!end) return;
    sizebuf message;
    SZ_Attach(message, const_cast<std::uint8_t*>(data), length);
    message.cursize = length;
    if (!reliable)
        NET_SendUnreliable(end, message);
    else if (NET_ReadyToSend(end))
        NET_SendMessage(end, message);
}

void RunSteps(FuzzInput& input) {
    connection_pair pair = Connect();
    const net_address stranger = Address(kStrangerHost, kStrangerPort);
    while (input.rest_size() > 0) {
        const int step = input.byte();
        fake.clock += input.byte() * kClockUnit;
        const int length = input.byte() | (input.byte() << 8);
        const int taken =
            length < static_cast<int>(input.rest_size()) ? length : static_cast<int>(input.rest_size());
        const std::uint8_t* bytes = input.rest();
        for (int i = 0; i < taken; ++i) input.byte();

        const bool from_stranger = (step & kFromStranger) != 0;
        auto inject = [&](int socket, const net_address& from) {
            if (socket == -1) return;
            fake.queues[socket].push_back({from_stranger ? stranger : from, {bytes, bytes + taken}});
        };
        switch (step % kStepKinds) {
            case ToServerEnd:
                if (pair.server && pair.client) inject(pair.server->socket, pair.server->address);
                Drain(pair.server);
                break;
            case ToClientEnd:
                if (pair.server && pair.client) inject(pair.client->socket, pair.client->address);
                Drain(pair.client);
                break;
            case ToAcceptSocket:
                inject(fake.accept_socket, Address(kClientHost, kFirstPort));
                // New connections stay until the input ends, so that a repeated request finds one.
                while (NET_AcceptNewConnection()) {}
                break;
            case SearchReply:
                inject(net_landrivers[0].control_socket, Address(kServerHost, net.hostport));
                net.driverlevel = kDatagramDriver;
                Datagram_SearchForHosts(false);
                break;
            case ConnectAnswer: {
                const net_address server = Address(kServerHost, net.hostport);
                fake.for_next_socket.push_back({from_stranger ? stranger : server, {bytes, bytes + taken}});
                net.driverlevel = kDatagramDriver;
                fake.clock_step = kConnectClockStep;
                ksocket* connection = Datagram_Connect("server");
                fake.clock_step = 0;
                fake.for_next_socket.clear();
                if (connection) NET_CloseConnection(connection);
                break;
            }
            case ServerSends:
                Send(pair.server, bytes, taken, true);
                Drain(pair.client);
                Drain(pair.server);
                break;
            case ClientSends:
            case ClientSendsUnreliable:
                Send(pair.client, bytes, taken, step % kStepKinds == ClientSends);
                Drain(pair.server);
                Drain(pair.client);
                break;
        }
    }
}

// Every connection an input opened is closed, and the network forgets its packets.
void ResetNetwork() {
    while (net.active_sockets) NET_CloseConnection(net.active_sockets);
    for (auto& [socket, queue] : fake.queues) queue.clear();
    net.listing_count = 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool started = (StartNetwork(), true);
    (void)started;
    FuzzInput input(data, size);
    const int result = Fuzz_Run([&] { RunSteps(input); });
    ResetNetwork();
    return result;
}
