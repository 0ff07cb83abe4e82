#include "os/signals.h"

#include "os/sysinfo.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

TEST(Signals, TerminationAndInterruptSetTheQuitFlag) {
    for (const int signal : {SIGTERM, SIGINT}) {
        EXPECT_EXIT(
            {
                Sys_InstallQuitSignals();
                if (Sys_QuitSignalled()) std::_Exit(2);
                std::raise(signal);
                std::_Exit(Sys_QuitSignalled() ? 0 : 1);
            },
            testing::ExitedWithCode(0), "");
    }
}

TEST(SystemInfo, PhysicalMemory) {
    const MemoryStatus status = Sys_MemoryStatus();
    EXPECT_GT(status.total_physical, 16ull * 1024 * 1024);
    EXPECT_GT(status.available_physical, 0u);
    EXPECT_LE(status.available_physical, status.total_physical);
}

}  // namespace
