// Drives the real program as a dedicated server: start-up, console lines on a pipe, idling,
// and the ways it ends.
#include "support/process.h"
#include "support/temp_folder.h"
#include "writers/pack.h"
#include "writers/wad.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <thread>

namespace {

constexpr double kStartSeconds = 20;
// Compared as a substring of the server's output, so it must match the program's own text. The
// missing-wad test also relies on its absence, and a stale copy here would let that check pass
// without proving anything.
constexpr const char* kReady = "========Korva Initialized=========";

// A failed ASSERT_TRUE returns from this helper only. The calling test carries on and starts the
// server without the wad.
void WriteWad(const std::string& path) {
    WadWriter wad;
    // One byte per pixel: 8 x 8 gives the 64 bytes, all of value 15.
    wad.add_picture("disc", 8, 8, std::vector<std::uint8_t>(64, 15));
    ASSERT_TRUE(wad.write(path));
}

std::vector<std::string> DedicatedArgs(const TempFolder& base) {
    return {"-dedicated", "-nolan", "-basedir", base.path()};
}

TEST(DedicatedServer, StartsRunsPipedLinesAndQuits) {
    TempFolder base;
    WriteWad(base / "ov1/gfx.wad");
    ASSERT_TRUE(WriteFileBytes(base / "ov1/korva.rc", TextBytes("echo script ran\n")));

    ChildProcess server(BRIMVALE_PROGRAM, DedicatedArgs(base));
    ASSERT_TRUE(server.wait_for_output(kReady, kStartSeconds)) << server.output();
    // Looked up without a wait, so the script must have run before the ready line was printed.
    EXPECT_NE(server.output().find("script ran"), std::string::npos);

    // Three commands arrive in one write, so the server has to split them at the line feeds.
    // Waiting for the last one's reply means the first one's output is already there to check.
    server.write("echo hello from the pipe\nset answer 42\nanswer\n");
    ASSERT_TRUE(server.wait_for_output("\"answer\" is \"42\"", kStartSeconds)) << server.output();
    EXPECT_NE(server.output().find("hello from the pipe"), std::string::npos);

    server.write("quit\n");
    EXPECT_EQ(server.wait_exit(kStartSeconds), 0) << server.output();
}

TEST(DedicatedServer, ScriptsInsideAPackAndIdleAfterTheInputEnds) {
    TempFolder base;
    PackWriter pack;
    WadWriter wad;
    wad.add_picture("disc", 8, 8, std::vector<std::uint8_t>(64, 15));
    pack.add("gfx.wad", wad.bytes());
    pack.add_text("korva.rc", "echo packed script");  // no final line feed
    ASSERT_TRUE(pack.write(base / "ov1/pak0.pak"));

    ChildProcess server(BRIMVALE_PROGRAM, DedicatedArgs(base));
    ASSERT_TRUE(server.wait_for_output(kReady, kStartSeconds)) << server.output();
    EXPECT_NE(server.output().find("packed script"), std::string::npos);

    // The end of the console's input leaves the server running, idle.
    server.close_input();
    // Lets work left over from start-up settle before the first processor reading.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const double before = server.cpu_seconds();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const double used = server.cpu_seconds() - before;
    // Over the 3 seconds this allows 0.06 s of processor time; a loop spinning on the closed input
    // would come out near 1.0.
    EXPECT_LT(used / 3.0, 0.02) << "processor share while idle";

    // With its input closed the server can't be sent "quit". Status 0 needs the signal to be
    // handled, as its default action would kill the process.
    server.signal(SIGTERM);
    EXPECT_EQ(server.wait_exit(kStartSeconds), 0) << server.output();
}

TEST(DedicatedServer, InterruptQuitsCleanly) {
    TempFolder base;
    WriteWad(base / "ov1/gfx.wad");
    ChildProcess server(BRIMVALE_PROGRAM, DedicatedArgs(base));
    ASSERT_TRUE(server.wait_for_output(kReady, kStartSeconds)) << server.output();
    server.signal(SIGINT);
    EXPECT_EQ(server.wait_exit(kStartSeconds), 0) << server.output();
}

TEST(DedicatedServer, MissingWadEndsAtOnceWithStatusOne) {
    TempFolder base;
    ChildProcess server(BRIMVALE_PROGRAM, DedicatedArgs(base));
    EXPECT_EQ(server.wait_exit(kStartSeconds), 1) << server.output();
    EXPECT_NE(server.output().find("W_LoadWadFile: couldn't load gfx.wad. Its the workdir set?"),
              std::string::npos)
        << server.output();
    EXPECT_EQ(server.output().find(kReady), std::string::npos);
}

// A heap size past what the program can count ends it with the memory message, never with a
// size that wrapped around (4194360 KB is 56 KB past 4 GB).
TEST(DedicatedServer, HeapSizeBeyondRangeEndsWithStatusOne) {
    TempFolder base;
    // With the wad in place, a missing wad can't be what causes status 1.
    WriteWad(base / "ov1/gfx.wad");
    // In 32 bits, 4194360 * 1024 would wrap to 57344 bytes, and 0x7fffffff * 1024 to -1024 if
    // signed.
    for (const char* size : {"4194360", "-8", "0x7fffffff"}) {
        std::vector<std::string> args = DedicatedArgs(base);
        args.insert(args.end(), {"-heapsize", size});
        ChildProcess server(BRIMVALE_PROGRAM, args);
        EXPECT_EQ(server.wait_exit(kStartSeconds), 1) << size << server.output();
        // Status 1 also ends a run without the wad, so the message is what tells the two failures
        // apart.
        EXPECT_NE(server.output().find("Not enough memory free; check disk space"), std::string::npos)
            << size << server.output();
    }
}

}  // namespace
