// The game-logic interpreter against a yardstick: Lua 5.4 running the same work in the same
// process. Each benchmark times both, alternately, and reports the two and their ratio
// (interpreter time / Lua time) as counters.
#include "core/args.h"
#include "core/cmd.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/memory.h"
#include "server/vm/edict.h"
#include "server/vm/interpreter.h"
#include "server/vm/progs.h"
#include "writers/progs_asm.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Assembles two small programs for the game's interpreter, a float loop and a recursive Fibonacci,
// and times them against Lua versions of the same work. Machine starts the engine once, writes the
// assembled program to disk and loads it back; LuaChunk holds a compiled Lua function in a state
// of its own. Compare runs the pair in turn and checks both answers in each iteration, so a fast
// but wrong run is reported as an error. Arguments and results pass through the interpreter's
// global words, Parm0 going in and Return coming out.
constexpr int kHeapSize = 32 * 1024 * 1024;
// The Lua sources spell out both numbers as text, as 999999 (the last value, inclusive) and
// fib(22), and the expected 17711 belongs to 22. A change here has to be made there too.
constexpr int kLoopCount = 1000000;
constexpr int kFibArgument = 22;

// s = s + i * 0.5 for i from 0 below a million; returns s.
void FloatLoop(ProgsAssembler& as) {
    const int s = as.global("s");
    const int i = as.global("i");
    const int zero = as.constant(0), half = as.constant(0.5f), one = as.constant(1);
    const int count = as.constant(static_cast<float>(kLoopCount));
    ProgsFunction& f = as.function("float_loop");
    const int t = f.temp(), more = f.temp();
    ProgsLabel top = f.label();
    f.op(OP_STORE_F, zero, s);
    f.op(OP_STORE_F, zero, i);
    // The test sits at the end of the body, so the loop costs one branch a pass and runs at least
    // once. With a count of 2 it adds 0 and 0.5, then stops as i reaches 2. A float holds every
    // whole number up to a million exactly, so i never sticks short of the count.
    f.bind(top);
    f.op(OP_MUL_F, i, half, t);
    f.op(OP_ADD_F, s, t, s);
    f.op(OP_ADD_F, i, one, i);
    f.op(OP_LT, i, count, more);
    f.branch_if(more, top);
    f.ret(s);
    as.end_function();
}

// fib(n) = n below 2, else fib(n - 1) + fib(n - 2).
void Fibonacci(ProgsAssembler& as) {
    // The function's value is taken before its body exists, which is what lets the body call
    // itself.
    const int fib = as.function_value("fib");
    const int one = as.constant(1), two = as.constant(2);
    ProgsFunction& f = as.function("fib", {1});
    const int n = f.parm(0);
    const int small = f.temp(), first = f.temp(), sum = f.temp(), arg = f.temp();
    ProgsLabel recurse = f.label();
    f.op(OP_LT, n, two, small);
    f.branch_unless(small, recurse);
    f.ret(n);
    f.bind(recurse);
    f.op(OP_SUB_F, n, one, arg);
    f.call(fib, {{arg}});
    // The second call overwrites the Return word, so the first result has to be moved out before
    // it. Both n and this copy are read after a nested call, so the answer also depends on the
    // interpreter keeping a caller's locals through recursion. For n = 3: fib(2) gives 1, fib(1)
    // gives 1, and the sum is 2.
    f.op(OP_STORE_F, static_cast<int>(GlobalWord::Return), first);
    f.op(OP_SUB_F, n, two, arg);
    f.call(fib, {{arg}});
    f.op(OP_ADD_F, first, static_cast<int>(GlobalWord::Return), sum);
    f.ret(sum);
    as.end_function();
}

const char* const kLuaFloatLoop =
    "local s = 0\n"
    "for i = 0, 999999 do s = s + i * 0.5 end\n"
    "return s\n";
const char* const kLuaFibonacci =
    "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end\n"
    "return fib(22)\n";

// The engine's core on a heap of its own and a game folder holding the benchmark program.
class Machine {
public:
    // The folder name carries the object's address, which keeps two live machines in one process
    // apart. Every step that can leave the program unusable throws, so no benchmark goes on to
    // time a program that was not loaded.
    Machine() : heap_(kHeapSize) {
        folder_ = std::filesystem::temp_directory_path() /
                  ("brimvale-bench-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)));
        std::filesystem::create_directories(folder_ / "ov1");
        static const char* argv[] = {""};
        Com_SetupArgs(1, argv);
        Memory_Init(heap_.data(), kHeapSize);
        Cbuf_Setup();
        Cmd_Setup();
        Com_Setup(folder_.c_str());
        Cvar_RegisterVariable(&developer);
        Con_Setup();

        ProgsAssembler as;
        FloatLoop(as);
        Fibonacci(as);
        if (!WriteFileBytes((folder_ / "ov1" / "progs.dat").string(), as.finish()))
            throw std::runtime_error("cannot write the benchmark program");
        if (!PR_LoadProgset("progs.dat", pr_progs, kProgsCrcStandard))
            throw std::runtime_error("cannot load the benchmark program");
        // Looked up once here, so that the search by name stays out of the timed runs.
        float_loop_ = ED_FunctionIndex(ED_FunctionByName("float_loop"));
        fib_ = ED_FunctionIndex(ED_FunctionByName("fib"));
    }
    ~Machine() {
        std::error_code error;
        std::filesystem::remove_all(folder_, error);
    }
    int float_loop() const { return float_loop_; }
    int fib() const { return fib_; }

private:
    std::vector<unsigned char> heap_;
    std::filesystem::path folder_;
    int float_loop_ = 0;
    int fib_ = 0;
};

// Built on first use and shared by both benchmarks, so the engine's global state is set up a
// single time.
Machine& TheMachine() {
    static Machine machine;
    return machine;
}

class LuaChunk {
public:
    explicit LuaChunk(const char* source) : state_(luaL_newstate()) {
        luaL_openlibs(state_);
        if (luaL_loadstring(state_, source) != LUA_OK) throw std::runtime_error(lua_tostring(state_, -1));
        // Loading compiles the source without running it. The reference takes the function off the
        // stack and keeps it in the registry, so run() measures execution without compilation.
        chunk_ = luaL_ref(state_, LUA_REGISTRYINDEX);
    }
    ~LuaChunk() { lua_close(state_); }
    // The call consumes the pushed function and leaves one result, which is popped after it is
    // read. The stack ends as it began, however many iterations follow.
    double run() {
        lua_rawgeti(state_, LUA_REGISTRYINDEX, chunk_);
        if (lua_pcall(state_, 0, 1, 0) != LUA_OK) throw std::runtime_error(lua_tostring(state_, -1));
        const double result = lua_tonumber(state_, -1);
        lua_pop(state_, 1);
        return result;
    }

private:
    lua_State* state_;
    int chunk_ = LUA_NOREF;
};

using Clock = std::chrono::steady_clock;

// Runs both once per iteration, checks each result, and reports their mean times and the ratio
// of their fastest iterations, which a loaded machine disturbs less than the means.
template <typename Vm>
void Compare(benchmark::State& state, LuaChunk& lua, double lua_expected, Vm&& vm, double vm_expected) {
    double lua_seconds = 0, vm_seconds = 0;
    double lua_fastest = 1e30, vm_fastest = 1e30;
    for (auto _ : state) {
        // The middle reading ends Lua's time and starts the interpreter's, so both run back to
        // back under much the same load.
        const auto t0 = Clock::now();
        const double lua_result = lua.run();
        const auto t1 = Clock::now();
        const double vm_result = vm();
        const auto t2 = Clock::now();
        const double lua_run = std::chrono::duration<double>(t1 - t0).count();
        const double vm_run = std::chrono::duration<double>(t2 - t1).count();
        lua_seconds += lua_run;
        vm_seconds += vm_run;
        lua_fastest = std::min(lua_fastest, lua_run);
        vm_fastest = std::min(vm_fastest, vm_run);
        // Exact comparison works because each expected value comes from the same arithmetic as the
        // run, or is a small whole number.
        if (lua_result != lua_expected || vm_result != vm_expected) {
            state.SkipWithError("wrong result");
            break;
        }
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["lua_ms"] = lua_seconds / runs * 1e3;
    state.counters["vm_ms"] = vm_seconds / runs * 1e3;
    // Below 1 the interpreter is the faster: fastest runs of 3 ms against Lua's 2 ms give 1.5.
    state.counters["ratio"] = vm_fastest / lua_fastest;
}

void BM_FloatLoopAgainstLua(benchmark::State& state) {
    Machine& machine = TheMachine();
    LuaChunk lua(kLuaFloatLoop);
    // Lua sums in doubles, the program in floats: each is checked against its own arithmetic.
    double lua_sum = 0;
    float vm_sum = 0;
    // The exact sum, 249,999,750,000, fits a double but needs more bits than a float has, so the
    // float total rounds on the way. Repeating the additions in the same order reproduces that
    // rounding, which a closed formula would not.
    for (int i = 0; i < kLoopCount; ++i) {
        lua_sum += i * 0.5;
        vm_sum += static_cast<float>(i) * 0.5f;
    }
    Compare(
        state, lua, lua_sum,
        [&] {
            PR_ExecuteProgram(machine.float_loop());
            return static_cast<double>(PR_GlobalFloat(GlobalWord::Return));
        },
        vm_sum);
}
BENCHMARK(BM_FloatLoopAgainstLua)->Unit(benchmark::kMillisecond);

void BM_Fibonacci22AgainstLua(benchmark::State& state) {
    Machine& machine = TheMachine();
    LuaChunk lua(kLuaFibonacci);
    Compare(
        state, lua, 17711.0,
        [&] {
            // Set again before each run, because the recursive calls pass their own arguments the
            // same way. One run makes 57,313 calls of fib, so this is chiefly a measure of call
            // and return cost.
            PR_GlobalFloat(GlobalWord::Parm0) = kFibArgument;
            PR_ExecuteProgram(machine.fib());
            return static_cast<double>(PR_GlobalFloat(GlobalWord::Return));
        },
        17711.0);
}
BENCHMARK(BM_Fibonacci22AgainstLua)->Unit(benchmark::kMillisecond);

}  // namespace
