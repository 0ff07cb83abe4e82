/*
 * Checks that SIGTERM and SIGINT raise the quit flag, and that the memory and processor reports
 * hold plausible values. The signal test works in child processes, so the handlers and the flag do
 * not reach the other tests.
 */
#include "os/signals.h"

#include "os/clock.h"
#include "os/sysinfo.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>

namespace {

TEST(Signals, TerminationAndInterruptSetTheQuitFlag) {
    for (const int signal : {SIGTERM, SIGINT}) {
        // The block runs in a child whose exit code tells the outcome: 2 if the flag was set
        // before the signal, 1 if the signal left it unset, 0 if it worked. A child killed by the
        // signal fails too.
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

#if defined(__x86_64__) || defined(__i386__)
// The vendor is twelve printable characters in register order (b, d, c), so a known vendor
// reads whole; the counter gives a plausible rate.
TEST(SystemInfo, ProcessorVendorAndClock) {
    const ProcessorInfo cpu = Sys_ProcessorInfo();
    const std::string vendor = cpu.vendor;
    ASSERT_EQ(vendor.size(), 12u);
    for (const char c : vendor) EXPECT_TRUE(c >= ' ' && c <= '~') << vendor;
    if (vendor == "GenuineIntel" || vendor == "AuthenticAMD") {
        EXPECT_GE(cpu.family, 4);
    }
    if (cpu.has_tsc) {
        ASSERT_TRUE(Sys_ClockSetup());
        EXPECT_GT(Sys_ProcessorMhz(5000000), 50);
    }
}
#endif

}  // namespace
