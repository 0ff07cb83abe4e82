/*
 * Brings the engine's core up once per process on a scratch folder, then runs each input's work
 * and sorts how it ended. One static state object holds the heap, the argument strings, the folder
 * paths and the two hunk marks, and its destructor removes the folder at exit. The core must start
 * before the loaders, and both before an input's files are written and its work is run. A refusal
 * returns normally with the hunks rolled back, while a fault aborts the process.
 */
#include "fuzz_support.h"

#include "assets/model.h"
#include "assets/notexture.h"
#include "assets/texture_manager.h"
#include "core/args.h"
#include "core/cmd.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/cvar_commands.h"
#include "core/error.h"
#include "core/files.h"
#include "core/memory.h"
#include "os/error.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace {

// Enough for a sample map and its models; the program itself starts with 48 MB at most.
constexpr std::size_t kFuzzHeapSize = 40u * 1024 * 1024;

// The core is handed raw pointers into `heap` and the argument vectors, so neither may grow or be
// reassigned after start-up.
struct FuzzState {
    std::vector<unsigned char> heap;
    std::vector<std::string> arg_storage;
    std::vector<const char*> arg_pointers;
    std::string base;
    std::string game;
    int low_mark = 0;  // where Fuzz_Run returns the hunks to
    int high_mark = 0;
    bool started = false;

    // libFuzzer ends with exit(), so the scratch folder goes with the process's statics.
    ~FuzzState() {
        // With no folder made there is nothing to remove. The error_code overload keeps a failed
        // removal from throwing out of a destructor.
        if (base.empty()) return;
        std::error_code error;
        std::filesystem::remove_all(base, error);
    }
};

FuzzState fuzz;

// mkdtemp replaces the X's in place, so `pattern` holds the real folder name afterwards. The
// sample is linked, not copied, and remove_all deletes the link without following it, so the built
// sample survives the clean-up.
void MakeScratchFolder(bool with_sample) {
    std::string pattern = (std::filesystem::temp_directory_path() / "brimvale-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        std::perror("brimvale fuzz: cannot make a scratch folder");
        std::abort();
    }
    fuzz.base = pattern;
    fuzz.game = fuzz.base + "/brimvale";
    std::filesystem::create_directories(fuzz.game);
    if (with_sample) {
        const std::filesystem::path sample = std::filesystem::path(BRIMVALE_FUZZ_SAMPLE_DIR) / "ov1";
        if (!std::filesystem::exists(sample / "pak0.pak")) {
            std::fprintf(stderr, "brimvale fuzz: the sample game is missing from %s (build it first)\n",
                         sample.c_str());
            std::abort();
        }
        std::filesystem::create_directory_symlink(sample, fuzz.base + "/ov1");
    } else {
        std::filesystem::create_directories(fuzz.base + "/ov1");
    }
}

// abort() skips static destructors, so the scratch folder and the last file written there stay on
// disk after a fault.
[[noreturn]] void Fault(const char* kind, const char* what) {
    std::fprintf(stderr, "brimvale fuzz: %s: %s\n", kind, what);
    std::fflush(stderr);
    std::abort();
}

}  // namespace

void Fuzz_StartCore(const FuzzCoreOptions& options) {
    if (fuzz.started) return;
    fuzz.started = true;
    MakeScratchFolder(options.with_sample);

    fuzz.arg_storage = {"", "-nolan"};
    fuzz.arg_storage.insert(fuzz.arg_storage.end(), options.args.begin(), options.args.end());
    // Pointers are taken only once the storage has its final size: a later insertion could move
    // the strings and leave them dangling.
    for (const std::string& arg : fuzz.arg_storage) fuzz.arg_pointers.push_back(arg.c_str());
    Com_SetupArgs(static_cast<int>(fuzz.arg_pointers.size()), fuzz.arg_pointers.data());

    fuzz.heap.resize(kFuzzHeapSize);
    try {
        Memory_Init(fuzz.heap.data(), static_cast<int>(fuzz.heap.size()));
        Cbuf_Setup();
        Cmd_Setup();
        Com_Setup(fuzz.base.c_str());
        Cvar_RegisterVariable(&developer);
        Con_Setup();
        Script_Init();
    } catch (const std::exception& error) {
        Fault("the core did not start", error.what());
    }
    // Text printed for each of millions of inputs would cost more than the input's work; to
    // see why a case is refused, BRIMVALE_FUZZ_LOG appends it to the console logs instead.
    con.initialized = false;
    // Being set is enough: an empty value turns the log on too.
    con.debuglog = std::getenv("BRIMVALE_FUZZ_LOG") != nullptr;
}

void Fuzz_StartAssets() {
    static bool started = false;
    if (started) return;
    started = true;
    try {
        Mod_Setup();
        GL_TextureManagerInit();
        R_MakeNoTexture();
    } catch (const std::exception& error) {
        Fault("the loaders did not start", error.what());
    }
}

void Fuzz_ResetAssets() {
    Com_DropMemoryPacks();
    // The loop needs the old count, so the slots are cleared before it drops to zero.
    for (int i = 0; i < mod_numknown; ++i) mod_known[i] = modelslot_t{};
    mod_numknown = 0;
    loadmodel = nullptr;
    textures.count = 0;
    textures.extension_number = 1;
}

const std::string& Fuzz_BaseFolder() {
    return fuzz.base;
}

const std::string& Fuzz_GameFolder() {
    return fuzz.game;
}

void Fuzz_WriteGameFile(std::string_view name, const std::uint8_t* data, std::size_t size) {
    const std::filesystem::path path = std::filesystem::path(fuzz.game) / name;
    std::filesystem::create_directories(path.parent_path());
    // Truncation keeps the tail of a longer earlier input out of a shorter one.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    // Stream errors stick, so this one check also catches a failed open.
    if (!out) Fault("cannot write a scratch file", path.c_str());
}

void Fuzz_RemoveGameFile(std::string_view name) {
    std::error_code error;
    // A file that is already absent is no error here, so targets may call this for each input.
    std::filesystem::remove(std::filesystem::path(fuzz.game) / name, error);
}

void Fuzz_MarkSetUp() {
    fuzz.low_mark = Hunk_LowUsed();
    fuzz.high_mark = Hunk_HighUsed();
}

// Handlers are tried in order, so the engine's own types must stay ahead of std::exception.
int Fuzz_Run(const std::function<void()>& work, std::initializer_list<std::string_view> fatal_refusals) {
    Fuzz_MarkSetUp();
    try {
        work();
    } catch (const HostError&) {
    } catch (const HostEndGame&) {
    } catch (const FatalError& error) {
        const std::string_view message = error.what();
        bool refusal = false;
        // A substring match: "attenuation = " accepts a message with any number after it. With an
        // empty list, each fatal error is a fault.
        for (std::string_view text : fatal_refusals) refusal = refusal || message.find(text) != message.npos;
        if (!refusal) Fault("fatal error", error.what());
    } catch (const ExitRequest&) {
        Fault("exit request", "the engine asked to end the process");
    } catch (const std::exception& error) {
        Fault("unexpected exception", error.what());
    } catch (...) {
        Fault("unexpected exception", "not a std::exception");
    }
    Cache_FlushAll();
    // The marks are read after the work, so a call to Fuzz_MarkSetUp inside it counts. If the low
    // hunk goes from 1000 to 5000, it returns to 1000, but if the work marked at 3000, those 3000
    // are kept.
    Hunk_FreeToHighMark(fuzz.high_mark);
    Hunk_FreeToLowMark(fuzz.low_mark);
    return 0;
}
