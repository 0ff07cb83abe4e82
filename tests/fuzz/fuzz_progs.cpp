// Game-logic program files with their execution: the input is loaded as a second program beside
// the sample's "progs.dat" on its first map (as "clogic.dat" is), then each of its first
// functions runs with "self" the world, under a runaway limit low enough for thousands of
// programs a second, against the level's entities and the server's builtins.
#include "fuzz_support.h"
#include "net_session.h"

#include "core/cmd.h"
#include "core/memory.h"
#include "server/server.h"
#include "server/vm/builtins.h"
#include "server/vm/globals.h"
#include "server/vm/interpreter.h"
#include "server/vm/progs.h"

#include <cstdio>
#include <cstdlib>

namespace {

constexpr char kProgramName[] = "fuzz.dat";
constexpr int kFunctionsRun = 32;
constexpr int kFuzzRunawayLimit = 20000;
constexpr int kRunsPerLevel = 1000;

progset_t fuzz_program;

void StartLevel() {
    Cmd_RunLine("map start", CmdSource::Command);
    if (!sv.active) {
        std::fprintf(stderr, "fuzz_progs: the sample's first map did not start\n");
        std::abort();
    }
}

void Start() {
    FuzzCoreOptions options;
    options.with_sample = true;
    Fuzz_StartCore(options);
    Session_StartServer();
    StartLevel();
    pr_vm.runaway_limit = kFuzzRunawayLimit;
    fuzz_program.filename = kProgramName;
    fuzz_program.builtins = &PR_BuiltinTable;
}

// Notes, however the run ends, whether the level must start again: the program spawned
// entities or loaded something onto the level's memory, which the end of the input takes back.
struct level_watch {
    bool& changed;
    int hunk = Hunk_LowUsed();
    int entities = sv.num_edicts;
    ~level_watch() { changed = Hunk_LowUsed() != hunk || sv.num_edicts != entities; }
};

void LoadAndRun(bool& level_changed) {
    if (!PR_LoadProgset(kProgramName, fuzz_program, kProgsCrcStandard)) return;
    level_watch watch{level_changed};
    for (int fnum = 1; fnum < fuzz_program.numfunctions && fnum <= kFunctionsRun; ++fnum) {
        ProgsetScope scope(&fuzz_program);
        PR_GlobalInt(GlobalWord::Self) = 0;
        PR_GlobalInt(GlobalWord::Other) = 0;
        PR_ExecuteProgram(fnum);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool started = (Start(), true);
    (void)started;
    Fuzz_WriteGameFile(kProgramName, data, size);
    bool level_changed = false;
    // By design a wrong version, an unknown program, a saved field and a sound's attenuation out
    // of range end the game with a message naming them.
    Fuzz_Run([&] { LoadAndRun(level_changed); },
             {"has wrong version number", "Unknowm mod", "DEF_SAVEGLOBAL", "attenuation = "});
    PR_ClearProgset(fuzz_program);
    PR_SelectProgset(&pr_progs);
    // Entity fields that a program changed stay changed; a fresh level now and then keeps the
    // runs alike.
    static int runs = 0;
    if (level_changed || !sv.active || ++runs % kRunsPerLevel == 0) StartLevel();
    return 0;
}
