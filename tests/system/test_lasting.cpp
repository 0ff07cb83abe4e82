// The game over a long run: two hundred level changes between the sample's two maps, then an
// hour of game time at a fixed frame length, in the default heap. After the first round the
// hunk, the zone, the texture table and the open files stay exactly level, and the resident
// memory within a margin.
//
// The windowed host runs inside this test, where its hunk, zone and texture table can be
// read directly; the real program goes through the same changes and play on a virtual
// display, driven by scripts at its console, where only what the system shows of a process
// (its resident memory and its descriptors) can be read.
#include "assets/texture_manager.h"
#include "client/client.h"
#include "core/cmd.h"
#include "core/cvar.h"
#include "core/mathlib.h"
#include "core/memory.h"
#include "host/host.h"
#include "net/protocol.h"
#include "os/clock.h"
#include "os/terminal.h"
#include "server/server.h"
#include "support/core_env.h"
#include "support/game_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The figures are the optimised build's: under the sanitizers every frame is several times
// slower and the allocator keeps freed memory aside, so neither the time nor the resident
// memory says anything there.
#ifdef __SANITIZE_ADDRESS__
#define SKIP_UNDER_SANITIZERS() GTEST_SKIP() << "measured in the optimised build"
#else
#define SKIP_UNDER_SANITIZERS() (void)0
#endif
// The real program's long runs take minutes each; they run when BRIMVALE_SOAK is set. The host
// in this process goes through the same changes and hour in every run.
#define SKIP_UNLESS_SOAKING()          \
    if (!std::getenv("BRIMVALE_SOAK")) \
    GTEST_SKIP() << "set BRIMVALE_SOAK=1 to run the real program's long runs"

// The heap the program takes when no switch asks for another size.
constexpr int kDefaultHeapBytes = 48 * 1024 * 1024;
constexpr int kLevelChanges = 200;
// An hour of game time in frames of a tenth of a second, read once a minute.
constexpr int kHourFrames = 36000;
constexpr int kMinuteFrames = 600;
constexpr const char* kFrameLength = "0.1";
// The 3-D view of one frame in this many is drawn during the hour: under a software renderer
// it takes ten times longer than all the rest of a frame.
constexpr int kDrawnFrameEvery = 20;
// Resident memory moves with the allocator's and the GL driver's own bookkeeping: what must
// not happen is that the smallest figure of the last stretch of the run lies above the
// largest of the first stretch after the first round. The GL driver's threads allocate from
// arenas of their own, so a run now and then settles once, a megabyte or two higher, and stays
// there (seen: 1.5 MB after 36 minutes of the hour, level for the rest), while the heap, zone,
// texture and file counts stay exact; a leak of 120 bytes a frame would pass 4 MB within
// the hour.
constexpr long kResidentMarginKb = 4 * 1024;
// Seen from outside, the program's resident memory under the software GL driver rises for a
// moment during each level load (by up to some 20 MB: texture uploads, in use until the load
// ends, still there when the allocator is told to trim at every free) and settles a few
// megabytes above its first level once the allocator's free lists have reached their working
// size, while the counts stay exact. A figure read at the end of a batch may fall into such a
// moment, so the real program is held only against growth beyond it; the small margin is
// held on the host in this process, next to the exact heap figures.
constexpr long kProgramResidentMarginKb = 40 * 1024;
constexpr int kResidentWindow = 10;
// Frames a level change may take on a loaded machine before the test gives up.
constexpr int kLevelFrames = 600;
// Frames run in a level before its figures are read, so that the first frames' work is done.
constexpr int kSettleFrames = 10;
// A small window (the height follows at 3:4), for speed.
constexpr const char* kWindowWidth = "320";

// The software renderer's worker threads, on a busy machine, spend more time waiting for each
// other than drawing; one thread draws these small frames fastest. A caller's choice stays.
void UseOneRenderThread() {
    setenv("LP_NUM_THREADS", "0", 0);
}

// A process's resident memory in kilobytes, from its status file; -1 when unreadable.
long ResidentKb(const std::string& status_path) {
    std::ifstream status(status_path);
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

int OpenFiles(const std::string& fd_folder) {
    std::error_code error;
    int count = 0;
    for (auto it = std::filesystem::directory_iterator(fd_folder, error); !error && it != decltype(it)();
         it.increment(error))
        ++count;
    return count;
}

// What a long run must not let grow.
struct Figures {
    long resident_kb = 0;
    int open_files = 0;
    int low_hunk = 0;
    int zone_free = 0;
    int textures = 0;
};

// The counts of `now` equal those of `reference`; the heap's only where they were read.
void ExpectSameCounts(const Figures& reference, const Figures& now, bool with_heap, const std::string& when) {
    EXPECT_EQ(now.open_files, reference.open_files) << when;
    if (!with_heap) return;
    EXPECT_EQ(now.low_hunk, reference.low_hunk) << when;
    EXPECT_EQ(now.zone_free, reference.zone_free) << when;
    EXPECT_EQ(now.textures, reference.textures) << when;
}

// Resident memory read at comparable moments, the first round left out.
void ExpectResidentLevel(const std::vector<long>& samples, const std::string& what,
                         std::size_t window = kResidentWindow, long margin_kb = kResidentMarginKb) {
    ASSERT_GE(samples.size(), 2 * window) << what;
    long early_most = 0, late_least = samples.back();
    for (std::size_t i = 0; i < window; ++i) {
        early_most = std::max(early_most, samples[i]);
        late_least = std::min(late_least, samples[samples.size() - 1 - i]);
    }
    std::string series;
    for (long kb : samples) series += " " + std::to_string(kb);
    EXPECT_LE(late_least, early_most + margin_kb)
        << what << ": resident memory grew from at most " << early_most << " kB to at least " << late_least
        << " kB; in kB:" << series;
}

// ---- the host in this process

Figures HostFigures() {
    Figures figures;
    figures.resident_kb = ResidentKb("/proc/self/status");
    figures.open_files = OpenFiles("/proc/self/fd");
    figures.low_hunk = Hunk_LowUsed();
    figures.zone_free = Z_FreeBytes();
    figures.textures = textures.count;
    return figures;
}

bool InLevel(const char* name) {
    return sv.active && std::strcmp(sv.name, name) == 0 && cl_link.signon == Signon::Done;
}

// Runs frames of the game's own length until the client is in `name`, then a few more.
::testing::AssertionResult RunUntilIn(const char* name) {
    int frames = 0;
    while (!InLevel(name)) {
        if (++frames > kLevelFrames) return ::testing::AssertionFailure() << "never entered " << name;
        Host_RunFrame(0.1f);
    }
    for (int i = 0; i < kSettleFrames; ++i) Host_RunFrame(0.1f);
    if (!InLevel(name)) return ::testing::AssertionFailure() << "left " << name;
    return ::testing::AssertionSuccess();
}

void StartHostOnSample(const TempFolder& base) {
    std::filesystem::copy(std::string(BRIMVALE_SAMPLE_DIR) + "/ov1", base / "ov1",
                          std::filesystem::copy_options::recursive);
    // The logs and the screenshots land in the current folder.
    std::filesystem::current_path(base.path());
    TestCore_SetArgs({"-basedir", base.path(), "-window", "-width", kWindowWidth, "+map", "start"});
    static std::vector<unsigned char> heap(kDefaultHeapBytes);
    startparams params;
    params.basedir = base.path().c_str();
    params.argc = com_argc;
    params.argv = com_argv;
    params.membase = heap.data();
    params.memsize = static_cast<int>(heap.size());
    sys_dedicated = false;
    ASSERT_TRUE(Sys_ClockSetup());
    Math_SetupConstants();
    Host_Startup(params);
}

TEST(GameSystem, HostStaysLevelOverLevelChangesAndAnHour) {
    SKIP_UNDER_SANITIZERS();
    START_DISPLAY_OR_SKIP(display);
    setenv("DISPLAY", display.name().c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    UseOneRenderThread();
    const std::filesystem::path old_folder = std::filesystem::current_path();
    TempFolder base;
    StartHostOnSample(base);
    ASSERT_TRUE(RunUntilIn("start"));

    // Each map's figures against its own, after the first visit to both.
    const char* const maps[2] = {"ashvault", "start"};
    Figures reference[2];
    std::vector<long> resident[2];
    for (int change = 0; change < kLevelChanges; ++change) {
        const int which = change % 2;
        Cbuf_AddText((std::string("changelevel ") + maps[which] + "\n").c_str());
        ASSERT_TRUE(RunUntilIn(maps[which])) << "change " << change;
        const Figures now = HostFigures();
        if (change < 2) {
            reference[which] = now;
            continue;
        }
        resident[which].push_back(now.resident_kb);
        ExpectSameCounts(reference[which], now, true, "after level change " + std::to_string(change));
        if (::testing::Test::HasFailure()) break;
    }
    for (int which = 0; which < 2; ++which)
        ExpectResidentLevel(resident[which], std::string("level changes, in ") + maps[which]);

    Cvar_Set("host_framerate", kFrameLength);
    const double level_start = sv.time;
    Figures first_minute;
    std::vector<long> minutes;
    for (int frame = 1; frame <= kHourFrames; ++frame) {
        Cvar_Set("r_norefresh", frame % kDrawnFrameEvery ? "1" : "0");
        Host_RunFrame(0.1f);
        if (frame % kMinuteFrames) continue;
        ASSERT_TRUE(InLevel("start")) << "frame " << frame;
        const Figures now = HostFigures();
        minutes.push_back(now.resident_kb);
        if (frame == kMinuteFrames) first_minute = now;
        ExpectSameCounts(first_minute, now, true,
                         "after " + std::to_string(frame / kMinuteFrames) + " minutes");
        if (::testing::Test::HasFailure()) break;
    }
    ExpectResidentLevel(minutes, "an hour of play");
    EXPECT_GE(sv.time - level_start, 3599.0);
    std::filesystem::current_path(old_folder);
}

// ---- the real program

// Printed by the scripts below when a batch of level changes or a minute of play is over; a
// minute's number comes between the two parts, so that no minute's line begins another's.
constexpr const char* kBatchDone = "lasting_batch_done";
constexpr const char* kWarmDone = "lasting_warm_done";
constexpr const char* kMinuteDone = "lasting_minute_";
constexpr const char* kMinuteDoneEnd = "_over";
constexpr int kBatchChanges = 20;
constexpr std::size_t kBatchWindow = 3;
// Wall-clock bounds, generous for a loaded machine.
constexpr double kBatchSeconds = 120;
constexpr double kMinuteSeconds = 30;
// How long, and how often, the program's resident memory is read for one figure.
constexpr double kQuietSeconds = 1;
constexpr int kQuietReadings = 10;

// Level changes driven by the levels themselves: each entry runs "OnConnect", which the step
// of the chain redefines before it changes level, so the game changes level as soon as it can
// without waiting for the test. "stepN" runs the chain from step N to the end of the batch,
// which is back in "start". Each step first lets the sign-on finish ("settle"): a level
// changed in its middle would receive the old level's last sign-on reply.
std::string LevelChangeScript() {
    std::string text = "alias settle \"wait";
    for (int i = 1; i < kSettleFrames * 2; ++i) text += ";wait";
    text += "\"\n";
    for (int step = 1; step <= kBatchChanges; ++step) {
        const char* map = step % 2 ? "ashvault" : "start";
        const std::string next = step == kBatchChanges ? "batch_end" : "step" + std::to_string(step + 1);
        text += "alias step" + std::to_string(step) + " \"alias OnConnect " + next +
                "; settle; changelevel " + map + "\"\n";
    }
    text += std::string("alias batch_end \"alias OnConnect nothing; settle; echo ") + kBatchDone + "\"\n";
    text += "alias nothing \"\"\n";
    return text;
}

// An hour at a fixed frame length, counted in frames by chains of "wait" (each waits one
// frame), with the 3-D view drawn in the first frame of each "drawn" run and the console put
// away, so that the world runs. "hour" echoes the number of each minute as it ends.
std::string HourScript() {
    static_assert(kMinuteFrames % kDrawnFrameEvery == 0);
    std::string text = "alias drawn \"r_norefresh 0;wait;r_norefresh 1";
    for (int i = 1; i < kDrawnFrameEvery; ++i) text += ";wait";
    text += "\"\nalias minute \"drawn";
    for (int i = 1; i < kMinuteFrames / kDrawnFrameEvery; ++i) text += ";drawn";
    text += "\"\n";
    const int minutes = kHourFrames / kMinuteFrames;
    std::string hour = std::string("max_fps 10000; host_framerate ") + kFrameLength + "; toggleconsole";
    for (int ten = 0; ten < minutes / 10; ++ten) {
        text += "alias ten" + std::to_string(ten) + " \"minute";
        for (int minute = ten * 10 + 1; minute <= ten * 10 + 10; ++minute) {
            if (minute > ten * 10 + 1) text += ";minute";
            text += ";echo " + std::string(kMinuteDone) + std::to_string(minute) + kMinuteDoneEnd;
        }
        text += "\"\n";
        hour += "; ten" + std::to_string(ten);
    }
    text += "alias hour \"" + hour + "; host_framerate 0; r_norefresh 0\"\n";
    text += std::string("alias warm \"max_fps 10000; host_framerate ") + kFrameLength +
            "; toggleconsole; minute; minute; host_framerate 0; r_norefresh 0; echo " + kWarmDone + "\"\n";
    return text;
}

// The program's resident memory swings by several megabytes within a second, as the GL
// driver and the allocator take and give back memory; the least of a second's readings is
// what the program keeps.
Figures ProgramFigures(const GameWindow& game) {
    const std::string proc = "/proc/" + std::to_string(game.Pid());
    Figures figures;
    figures.resident_kb = ResidentKb(proc + "/status");
    for (int reading = 1; reading < kQuietReadings; ++reading) {
        Pause(kQuietSeconds / kQuietReadings);
        figures.resident_kb = std::min(figures.resident_kb, ResidentKb(proc + "/status"));
    }
    figures.open_files = OpenFiles(proc + "/fd");
    return figures;
}

// The sample in a window of its own with both scripts in its game folder.
::testing::AssertionResult StartWithScripts(GameWindow& game) {
    UseOneRenderThread();
    std::error_code error;
    std::filesystem::create_directories(game.GameFile(""), error);
    std::ofstream(game.GameFile("lasting.cfg"))
        << LevelChangeScript() << HourScript() << "echo lasting_ready\n";
    ::testing::AssertionResult started = game.Start({"-width", kWindowWidth, "+map", "start"});
    if (!started) return started;
    return game.Command("exec lasting.cfg", "lasting_ready");
}

void Quit(GameWindow& game) {
    ASSERT_TRUE(game.OpenConsole());
    game.Type("quit");
    game.Key("Return");
    EXPECT_EQ(game.WaitExit(kCommandSeconds), 0) << game.Output();
}

TEST(GameSystem, ProgramStaysLevelOverLevelChanges) {
    SKIP_UNDER_SANITIZERS();
    SKIP_UNLESS_SOAKING();
    START_DISPLAY_OR_SKIP(display);
    GameWindow game(display);
    ASSERT_TRUE(StartWithScripts(game));

    // Play fills the game's pools and the GL driver's caches up to their working size over
    // the first minutes, whether levels change or not: those minutes come first. Then the
    // first round, then the batches, each ending in "start".
    ASSERT_TRUE(game.Command("warm", kWarmDone, kBatchSeconds));
    ASSERT_TRUE(game.Command("step" + std::to_string(kBatchChanges - 1), kBatchDone, kBatchSeconds));
    const Figures reference = ProgramFigures(game);
    std::vector<long> resident = {reference.resident_kb};
    for (int changes = 2; changes < kLevelChanges + 2; changes += kBatchChanges) {
        ASSERT_TRUE(game.Command("step1", kBatchDone, kBatchSeconds)) << "after " << changes << " changes";
        const Figures now = ProgramFigures(game);
        resident.push_back(now.resident_kb);
        ExpectSameCounts(reference, now, false,
                         "after " + std::to_string(changes + kBatchChanges) + " changes");
    }
    ExpectResidentLevel(resident, "level changes", kBatchWindow, kProgramResidentMarginKb);
    Quit(game);
}

TEST(GameSystem, ProgramStaysLevelOverAnHour) {
    SKIP_UNDER_SANITIZERS();
    SKIP_UNLESS_SOAKING();
    START_DISPLAY_OR_SKIP(display);
    GameWindow game(display);
    ASSERT_TRUE(StartWithScripts(game));

    const GameWindow::Mark mark = game.Here();
    ASSERT_TRUE(game.Command("hour", "]hour"));
    Figures first_minute;
    std::vector<long> minutes;
    for (int minute = 1; minute <= kHourFrames / kMinuteFrames; ++minute) {
        ASSERT_TRUE(game.WaitFor(kMinuteDone + std::to_string(minute) + kMinuteDoneEnd, mark, kMinuteSeconds))
            << "minute " << minute << "\n"
            << game.Since(mark);
        const Figures now = ProgramFigures(game);
        minutes.push_back(now.resident_kb);
        if (minute == 1) first_minute = now;
        ExpectSameCounts(first_minute, now, false, "after " + std::to_string(minute) + " minutes");
    }
    ExpectResidentLevel(minutes, "an hour of play", kResidentWindow, kProgramResidentMarginKb);
    Quit(game);
}

}  // namespace
