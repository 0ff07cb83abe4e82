// The network started as the host starts it, over a stand-in server (its client slots and
// level) and a clock that the tests move by hand.
#pragma once

#include "core/hooks.h"
#include "core/message.h"
#include "net/net.h"
#include "os/terminal.h"
#include "support/core_env.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

struct TestServer {
    int max_clients = 1;
    int slot_limit = 8;
    bool active = false;
    std::string level = "start";
    struct Slot {
        ksocket* connection = nullptr;
        bool active = false;
    };
    std::vector<Slot> slots = std::vector<Slot>(16);
    std::vector<int> selected;  // every slot made the current client, in order
};

inline TestServer test_server;
inline double test_clock = 0;
inline double test_clock_step = 0;  // added at every reading, for the loops that wait on time

inline void TestNet_InstallHooks() {
    net_hooks.clock = [] { return test_clock += test_clock_step; };
    net_hooks.max_clients = [] { return test_server.max_clients; };
    net_hooks.set_max_clients = [](int count) { test_server.max_clients = count; };
    net_hooks.client_slot_limit = [] { return test_server.slot_limit; };
    net_hooks.level_name = [] { return test_server.level.c_str(); };
    net_hooks.client_connection = [](int slot, bool* active) {
        *active = test_server.slots[slot].active;
        return test_server.slots[slot].connection;
    };
    net_hooks.select_client = [](int slot) { test_server.selected.push_back(slot); };
    core_hooks.server_active = [] { return test_server.active; };
}

// The core, the game variables the network sets, the hooks, then NET_Init.
// "-nolan" keeps the LAN drivers (real sockets) out unless a test asks for them with "+lan".
// TestNet_StartOnCore is the part after the core, for a test that puts drivers of its own in
// between.
inline void TestNet_StartOnCore(bool dedicated = false) {
    Cvar_Create("deathmatch", "0", 0);
    Cvar_Create("coop", "0", 0);
    sys_dedicated = dedicated;
    TestNet_InstallHooks();
    NET_Init();
}

inline void TestNet_Start(const std::vector<std::string>& args = {}, bool dedicated = false) {
    TestCore_Start(args);  // "+lan" lets the real sockets in
    TestNet_StartOnCore(dedicated);
}

// What the console printed while `action` ran (the dedicated console writes to stdout).
template <typename Action>
std::string TestNet_Printed(Action&& action) {
    const bool was_dedicated = sys_dedicated;
    sys_dedicated = true;
    testing::internal::CaptureStdout();
    action();
    std::string printed = testing::internal::GetCapturedStdout();
    sys_dedicated = was_dedicated;
    return printed;
}

// A message holding `text` (or `size` bytes counting up from `seed`).
struct TestMessage {
    std::vector<std::uint8_t> bytes;
    sizebuf buffer;
    explicit TestMessage(const std::string& text) : bytes(text.begin(), text.end()) { Attach(); }
    TestMessage(int size, int seed) : bytes(static_cast<std::size_t>(size)) {
        for (int i = 0; i < size; ++i)
            bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(seed + i * 7);
        Attach();
    }
    void Attach() {
        SZ_Attach(buffer, bytes.data(), static_cast<int>(bytes.size()));
        buffer.cursize = static_cast<int>(bytes.size());
    }
};

// The incoming message as bytes.
inline std::vector<std::uint8_t> TestNet_Incoming() {
    return std::vector<std::uint8_t>(net_message.data, net_message.data + net_message.cursize);
}

inline int TestNet_FreeRecords() {
    int count = 0;
    for (ksocket* sock = net.free_sockets; sock; sock = sock->next) ++count;
    return count;
}
