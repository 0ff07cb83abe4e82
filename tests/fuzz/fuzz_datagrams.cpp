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
#include "support/memory_lan.h"

#include <cstdio>
#include <vector>

namespace {

constexpr int kStrangerHost = 7;
constexpr int kStrangerPort = 777;
constexpr int kMaxPlayers = 4;
constexpr int kStepKinds = 8;
constexpr int kFromStranger = 0x80;
constexpr double kClockUnit = 0.1;
// Each reading of the clock during a connect moves it past a try's wait, so that an answer
// that does not count costs one short sleep a try instead of the whole wait.
constexpr double kConnectClockStep = 3.0;
// Messages one end reads in a step at most (each read takes one packet).
constexpr int kMaxReads = 64;

// The network's clock, moved by the steps and, during a connect, by each reading.
double network_clock = 0;
double network_clock_step = 0;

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

void StartNetwork() {
    FuzzCoreOptions options;
    options.args = {"-listen", "4"};
    Fuzz_StartCore(options);
    // The LAN drivers start only without "-nolan"; the one LAN driver here opens no socket.
    static const char* args[] = {"", "-listen", "4"};
    Com_SetupArgs(3, args);
    Cvar_Create("deathmatch", "0", 0);
    Cvar_Create("coop", "0", 0);
    net_hooks.clock = [] { return network_clock += network_clock_step; };
    net_hooks.max_clients = [] { return kMaxPlayers; };
    net_hooks.client_slot_limit = [] { return kMaxPlayers; };
    net_hooks.level_name = [] { return "start"; };
    net_hooks.client_connection = [](int, bool* active) {
        *active = false;
        return static_cast<ksocket*>(nullptr);
    };
    core_hooks.server_active = [] { return true; };
    MemoryLan_Install();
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
    pair.client->socket = memory_net.Open(kMemoryLanClientHost, 0);
    pair.server->socket = memory_net.Open(kMemoryLanServerHost, 0);
    pair.client->lan_driver = pair.server->lan_driver = 0;
    pair.client->address = memory_net.sockets[pair.server->socket];
    pair.server->address = memory_net.sockets[pair.client->socket];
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
    const net_address stranger = MemoryLan_Address(kStrangerHost, kStrangerPort);
    while (input.rest_size() > 0) {
        const int step = input.byte();
        network_clock += input.byte() * kClockUnit;
        const int length = input.byte() | (input.byte() << 8);
        const int taken =
            length < static_cast<int>(input.rest_size()) ? length : static_cast<int>(input.rest_size());
        const std::uint8_t* bytes = input.rest();
        for (int i = 0; i < taken; ++i) input.byte();

        const bool from_stranger = (step & kFromStranger) != 0;
        auto inject = [&](int socket, const net_address& from) {
            if (socket == -1) return;
            memory_net.queues[socket].push_back({from_stranger ? stranger : from, {bytes, bytes + taken}});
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
                inject(memory_net.accept_socket,
                       MemoryLan_Address(kMemoryLanClientHost, kMemoryLanFirstPort));
                // New connections stay until the input ends, so that a repeated request finds one.
                while (NET_AcceptNewConnection()) {}
                break;
            case SearchReply:
                inject(net_landrivers[0].control_socket,
                       MemoryLan_Address(kMemoryLanServerHost, net.hostport));
                net.driverlevel = kDatagramDriver;
                Datagram_SearchForHosts(false);
                break;
            case ConnectAnswer: {
                const net_address server = MemoryLan_Address(kMemoryLanServerHost, net.hostport);
                memory_net.for_next_socket.push_back(
                    {from_stranger ? stranger : server, {bytes, bytes + taken}});
                net.driverlevel = kDatagramDriver;
                network_clock_step = kConnectClockStep;
                ksocket* connection = Datagram_Connect("server");
                network_clock_step = 0;
                memory_net.for_next_socket.clear();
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
    for (auto& [socket, queue] : memory_net.queues) queue.clear();
    memory_net.sent.clear();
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
