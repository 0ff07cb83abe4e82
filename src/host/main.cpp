// The program's entry: the start-up record, the one heap, the clock, then the endless loop
// that paces host frames. The program ends through Sys_Exit (status 0) or Sys_Fatal (status 1),
// both of which arrive here as exceptions.
#include "client/client.h"
#include "core/args.h"
#include "core/console.h"
#include "core/error.h"
#include "core/host_clock.h"
#include "core/mathlib.h"
#include "core/token.h"
#include "host/host.h"
#include "os/clock.h"
#include "os/conhost.h"
#include "os/error.h"
#include "os/files.h"
#include "os/signals.h"
#include "os/sysinfo.h"
#include "os/terminal.h"
#include "os/window.h"
#include "platform/vid.h"
#include "platform/window_events.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr std::uint64_t kMinHeap = 8912896;   // 8.5 MB
constexpr std::uint64_t kMaxHeap = 50331648;  // 48 MB
constexpr int kBytesPerKilobyte = 1024;
constexpr int kMaxCommandWords = kMaxArgs - 1;  // the words after the empty argument 0
constexpr double kMinSleep = 0.001;
constexpr int kMinimisedWaitMs = 50;
constexpr int kBackgroundWaitMs = 20;

std::string basedir;
std::vector<const char*> arguments;
void* heap = nullptr;

// The number after a switch (decimal or "0x" hexadecimal), 0 when the switch is absent or last.
int SwitchNumber(const char* name) {
    const char* value = Com_ArgValue(name);
    return value ? Com_ParseInt(value) : 0;
}

// The start-up splash: a dark panel with a lit band, shown until the video starts.
void ShowSplash() {
    constexpr int kWidth = 320, kHeight = 96, kBand = 8;
    static std::uint8_t pixels[kWidth * kHeight * 4];
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            std::uint8_t* p = pixels + (y * kWidth + x) * 4;
            const bool band =
                y >= kHeight - 2 * kBand && y < kHeight - kBand && x >= kBand && x < kWidth - kBand;
            const int shade = 24 + y * 40 / kHeight;
            p[0] = static_cast<std::uint8_t>(band ? 200 : shade + 16);
            p[1] = static_cast<std::uint8_t>(band ? 120 : shade + 8);
            p[2] = static_cast<std::uint8_t>(band ? 40 : shade);
            p[3] = 255;
        }
    }
    if (Win_Start()) Win_OpenSplash(pixels, kWidth, kHeight);
}

// The heap size in bytes; 0 when "-heapsize" asks for none or for more than a size can hold.
int DecideHeapSize() {
    const MemoryStatus memory = Sys_MemoryStatus();
    std::uint64_t size = memory.available_physical;
    if (size < kMinHeap) size = kMinHeap;
    if (size < memory.total_physical / 2) size = memory.total_physical / 2;
    if (size > kMaxHeap) size = kMaxHeap;
    const int index = Com_FindArg("-heapsize");
    if (index && index + 1 < com_argc) {
        const std::int64_t bytes = std::int64_t{Com_ParseInt(com_argv[index + 1])} * kBytesPerKilobyte;
        return bytes > 0 && bytes <= std::numeric_limits<int>::max() ? static_cast<int>(bytes) : 0;
    }
    return static_cast<int>(size);
}

void Startup(int argc, char** argv) {
    basedir = Sys_CurrentFolder();
    if (basedir.empty()) Sys_Fatal("Couldn't determine current directory");
    if (basedir.size() > 1 && basedir.back() == '/') basedir.pop_back();

    // The words arrive split already: the first 49 are kept as they come.
    arguments.push_back("");
    for (int i = 1; i < argc && i <= kMaxCommandWords; ++i) arguments.push_back(argv[i]);
    Com_SetupArgs(static_cast<int>(arguments.size()), arguments.data());

    startparams params;
    params.basedir = basedir.c_str();
    params.cachedir = nullptr;
    params.argc = com_argc;
    params.argv = com_argv;

    sys_dedicated = Com_FindArg("-dedicated") != 0;
    if (!sys_dedicated) ShowSplash();

    const int heap_size = DecideHeapSize();
    heap = heap_size > 0 ? std::malloc(static_cast<std::size_t>(heap_size)) : nullptr;
    if (!heap) Sys_Fatal("Not enough memory free; check disk space\n");
    params.membase = heap;
    params.memsize = heap_size;

    Sys_InstallQuitSignals();
    if (sys_dedicated) {
        if (!Sys_ConsoleOpen()) Sys_Fatal("Couldn't create dedicated server console");
        const char* failure =
            ConHost_Start(SwitchNumber("-HFILE"), SwitchNumber("-HPARENT"), SwitchNumber("-HCHILD"));
        if (failure) Con_QuietWrite("%s", failure);
    }

    if (!Sys_ClockSetup()) Sys_Fatal("No hardware timer available");
    Sys_Seconds();
    const int start = Com_FindArg("-starttime");
    Sys_SetClock(start && start + 1 < com_argc ? Com_ParseFloat(com_argv[start + 1]) : 0.0);

    Math_SetupConstants();
    Sys_ConsolePrint("Host_Init\n");
    Host_Startup(params);
}

[[noreturn]] void MainLoop() {
    double oldtime = Sys_Seconds();
    for (;;) {
        double newtime = Sys_Seconds();
        if (sys_dedicated) {
            double elapsed = newtime - oldtime;
            // Sleep out the rest of the tick in one go (at least a millisecond a pass), so that an
            // idle server wakes about twenty times a second rather than a thousand.
            while (elapsed < sys_ticrate.value) {
                Sys_Sleep(std::max(kMinSleep, sys_ticrate.value - elapsed));
                newtime = Sys_Seconds();
                elapsed = newtime - oldtime;
            }
        } else {
            // In the background the game waits for input instead of spinning; paused or
            // minimised it waits longer and skips showing the frame unless input arrives.
            if ((cl.paused && !vid.active) || vid.minimised) {
                VID_WaitForInput(kMinimisedWaitMs);
                vid.skip_swap = true;
            } else if (!vid.active) {
                VID_WaitForInput(kBackgroundWaitMs);
            }
            newtime = Sys_Seconds();
        }
        Host_RunFrame(static_cast<float>(newtime - oldtime));
        oldtime = newtime;
        const std::string notice = ConHost_TakeNotice();
        if (!notice.empty()) Con_QuietWrite("%s", notice.c_str());
    }
}

int Shutdown() {
    Host_Teardown();
    Sys_ConsoleClose();
    ConHost_Stop();
    std::free(heap);
    heap = nullptr;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        Startup(argc, argv);
        MainLoop();
    } catch (const ExitRequest& exit) {
        try {
            const int status = Shutdown();
            return exit.status ? exit.status : status;
        } catch (const FatalError& error) {
            return Host_HandleFatal(error.what());
        }
    } catch (const FatalError& error) {
        return Host_HandleFatal(error.what());
    } catch (const HostError& error) {
        // Raised where no frame could catch it (before the host started).
        return Host_HandleFatal(error.what());
    }
}
