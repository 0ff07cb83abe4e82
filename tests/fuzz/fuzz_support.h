// What every fuzz target shares: the engine's core started once for the process, a scratch
// base folder for the files that loaders find by name, console text kept out of the way, and
// the one place that tells a clean refusal of an input from a fault.
//
// A target is one file, fuzz_NAME.cpp, that defines
//
//     extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
//         static const bool started = (Fuzz_StartCore(), true);
//         return Fuzz_Run([&] { Mod_LoadFromBytes(data, size); });
//     }
//
// Under libFuzzer it becomes a fuzzing program; in the ordinary builds it becomes a replay
// program that runs the same entry on every file of its regression folder and seed corpus.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

struct FuzzCoreOptions {
    // Switches the engine sees on its command line ("-nolan" always comes first).
    std::vector<std::string> args;
    // Puts the built sample game under the scratch base folder as its base game ("ov1"), for
    // targets that need real content (a map to spawn, the palette, the game-logic program).
    bool with_sample = false;
};

// Starts memory (a heap of the process's own), the command buffer, commands, variables,
// `developer`, the console (its text goes nowhere, unless BRIMVALE_FUZZ_LOG is set in the
// environment: then it is appended to the console logs in the current folder) and the file system on the
// scratch base folder. Only the first call does anything.
void Fuzz_StartCore(const FuzzCoreOptions& options = {});

// Starts the loaders' shared state once (the model table's variables, the texture manager,
// the stand-in texture), after Fuzz_StartCore.
void Fuzz_StartAssets();
// Empties the model table, the texture manager's table and the archives that a map brought,
// so that every input loads into the same fresh state. Call before the input's work.
void Fuzz_ResetAssets();

// The scratch base folder, and its writable game folder ("<base>/brimvale", the last one
// searched first, so that a file written there hides one of the sample's).
const std::string& Fuzz_BaseFolder();
const std::string& Fuzz_GameFolder();
// Writes `size` bytes as `name` (a relative game path) under the game folder, making folders.
void Fuzz_WriteGameFile(std::string_view name, const std::uint8_t* data, std::size_t size);
void Fuzz_RemoveGameFile(std::string_view name);

// Takes the hunk marks that Fuzz_Run returns to. Fuzz_Run takes them itself before the work, so
// that whatever a target set up outside it (a level, the network's connection records, the
// sound table) outlives every input; work that sets up something to keep (a new level) calls
// this once it is set up.
void Fuzz_MarkSetUp();

// Runs one input's work. HostError and HostEndGame are the engine's clean refusals of bad
// input and end the work quietly; an exit request or any other exception is a fault, and so
// is a fatal error, unless its message holds one of `fatal_refusals`: the few fatal errors by
// design, where a bad file can only arrive at start-up (a pack, "gfx.wad") and ending the
// program with a message naming it is the refusal. A fault is reported on standard error
// before the process aborts, so that libFuzzer keeps the input. Afterwards the cache is
// flushed and both hunks go back to the marks (Fuzz_MarkSetUp). Returns 0.
int Fuzz_Run(const std::function<void()>& work, std::initializer_list<std::string_view> fatal_refusals = {});

// Splits an input into a little header of choices and the rest, so that one target can pick
// among the entry points that share a format without a second corpus. Each read past the end
// gives 0.
class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    const std::uint8_t* rest() const { return data_ + pos_; }
    std::size_t rest_size() const { return size_ - pos_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};
