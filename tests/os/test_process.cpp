// Outside programs started from an argument list: exit codes, the working folder, arguments
// that a shell would have split, and programs that cannot start.
#include "os/process.h"

#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

// Polls up to 500 times, 10 ms apart, so a program that hangs fails the test after about five
// seconds instead of blocking the run. -99 lies outside the exit codes and the 128-plus-signal
// results, so a time-out cannot pass for a real code.
int WaitByPolling(int process) {
    int code = -99;
    for (int i = 0; i < 500; ++i) {
        const ProcessState state = Sys_PollProcess(process, code);
        if (state == ProcessState::Exited) return code;
        EXPECT_EQ(state, ProcessState::Running);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -99;
}

TEST(Process, ExitCodesFolderAndArgumentsArriveUntouched) {
    TempFolder folder;
    // Both sides go through pwd -P, so a temporary folder reached through a symbolic link still
    // compares equal. The path stands in single quotes and therefore must not contain one.
    const std::string check_folder = "[ \"$(pwd -P)\" = \"$(cd '" + folder.path() + "' && pwd -P)\" ]";
    const struct {
        const char* script;
        const char* argument;
        const char* in_folder;
        int code;
    } cases[] = {
        {"exit 5", "", nullptr, 5},
        {"sleep 0.1; exit 0", "", nullptr, 0},
        // One argument with spaces and quotes, never split or read by a shell of ours.
        {"[ \"$1\" = 'a \"b\" ; c' ]", "a \"b\" ; c", nullptr, 0},
        {check_folder.c_str(), "", folder.path().c_str(), 0},
        {"kill -9 $$", "", nullptr, 128 + 9},
    };
    for (const auto& c : cases) {
        // After -c and its script, sh takes the next word as $0, so the second "sh" fills that
        // place and c.argument arrives as $1.
        const char* const argv[] = {"sh", "-c", c.script, "sh", c.argument, nullptr};
        const int process = Sys_StartProcess(argv, c.in_folder);
        ASSERT_GT(process, 0) << c.script;
        EXPECT_EQ(WaitByPolling(process), c.code) << c.script;
        int code = 0;
        EXPECT_EQ(Sys_PollProcess(process, code), ProcessState::Unknown) << "an ended process is forgotten";
    }
    const char* const exit_three[] = {"sh", "-c", "exit 3", nullptr};
    // The blocking way to collect a code, with no poll before it.
    EXPECT_EQ(Sys_WaitProcess(Sys_StartProcess(exit_three, nullptr)), 3);
}

TEST(Process, ProgramsThatCannotStartAreRefused) {
    const char* const missing[] = {"/nonexistent/program", nullptr};
    EXPECT_EQ(Sys_StartProcess(missing, nullptr), -1);
    const char* const sh[] = {"sh", "-c", "exit 0", nullptr};
    // The program exists here, so the refusal must come from the folder, and at the start rather
    // than as an exit code later.
    EXPECT_EQ(Sys_StartProcess(sh, "/nonexistent/folder"), -1);
    const char* const none[] = {nullptr};
    EXPECT_EQ(Sys_StartProcess(none, nullptr), -1);
    int code = 0;
    EXPECT_EQ(Sys_PollProcess(-1, code), ProcessState::Unknown);
}

}  // namespace
