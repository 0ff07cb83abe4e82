// Starts the core as the host does, on a heap of its own, for tests. What an earlier test in
// the same process left is forgotten first (support/fresh_state.h).
#pragma once

#include "core/args.h"
#include "core/cmd.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/cvar_commands.h"
#include "core/memory.h"
#include "support/fresh_state.h"

#include <string>
#include <vector>

inline constexpr int kTestHeapSize = 16 * 1024 * 1024;

// The argument list exactly as the program receives it: an empty argument 0, then `args`.
inline void TestCore_SetRawArgs(const std::vector<std::string>& args) {
    static std::vector<std::string> storage;
    static std::vector<const char*> pointers;
    storage = args;
    storage.insert(storage.begin(), "");
    pointers.clear();
    for (const std::string& arg : storage) pointers.push_back(arg.c_str());
    Com_SetupArgs(static_cast<int>(pointers.size()), pointers.data());
}

// The same for engine tests: real sockets stay out ("-nolan" goes first) unless the test asks
// for them with "+lan" or binds an address with "-ip", so that tests running side by side never
// fight over the default port.
inline void TestCore_SetArgs(const std::vector<std::string>& args) {
    std::vector<std::string> kept;
    bool lan = false;
    for (const std::string& arg : args) {
        if (arg == "+lan") {
            lan = true;
            continue;
        }
        if (arg == "-ip" || arg == "-nolan") lan = true;
        kept.push_back(arg);
    }
    if (!lan) kept.insert(kept.begin(), "-nolan");
    TestCore_SetRawArgs(kept);
}

// Gives an engine variable a text for a test: the record is listed first when its name is not
// (a test starts without the owners' registrations), then takes the text as "set" would.
inline void TestCore_SetVariable(cvar_rec& variable, const char* text) {
    if (Cvar_Lookup(variable.name) != &variable) Cvar_RegisterVariable(&variable);
    Cvar_Replace(&variable, text);
}

// Memory, command buffer, commands, the file system on `basedir` (when given), `developer`,
// the console and the script commands, in the host's order.
inline void TestCore_Start(const std::vector<std::string>& args = {}, const char* basedir = nullptr) {
    static std::vector<unsigned char> heap(kTestHeapSize);
    TestState_Forget();
    TestCore_SetArgs(args);
    Memory_Init(heap.data(), static_cast<int>(heap.size()));
    Cbuf_Setup();
    Cmd_Setup();
    if (basedir) Com_Setup(basedir);
    Cvar_RegisterVariable(&developer);
    Con_Setup();
    Script_Init();
}
