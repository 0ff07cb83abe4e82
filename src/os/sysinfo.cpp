/*
 * Reads the machine's memory figures from /proc/meminfo, with the sysinfo call filling in whatever
 * that file did not give, and the processor's identity from CPUID. The clock rate is measured
 * instead, by counting time-stamp ticks against Sys_Seconds over a busy loop. The processor parts
 * are compiled for x86 only; elsewhere they give empty or zero results. No state is kept between
 * calls.
 */
#include "os/sysinfo.h"

#include "os/clock.h"

#include <sys/sysinfo.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
#endif

#include <cstdio>
#include <cstring>

namespace {
constexpr std::uint64_t kKilobyte = 1024;
}

MemoryStatus Sys_MemoryStatus() {
    MemoryStatus status;
    bool have_total = false;
    bool have_available = false;

    if (std::FILE* meminfo = std::fopen("/proc/meminfo", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, meminfo)) {
            unsigned long long kilobytes = 0;
            // The literal text must match before the number is converted, so 1 comes back only for
            // the wanted line. The figure is in units of 1024 bytes: 2048 becomes 2097152.
            if (std::sscanf(line, "MemTotal: %llu", &kilobytes) == 1) {
                status.total_physical = kilobytes * kKilobyte;
                have_total = true;
            } else if (std::sscanf(line, "MemAvailable: %llu", &kilobytes) == 1) {
                status.available_physical = kilobytes * kKilobyte;
                have_available = true;
            }
        }
        std::fclose(meminfo);
    }

    if (!have_total || !have_available) {
        struct sysinfo info = {};
        if (sysinfo(&info) == 0) {
            // sysinfo counts in blocks of mem_unit bytes; a unit of 0 is taken as plain bytes.
            const std::uint64_t unit = info.mem_unit ? info.mem_unit : 1;
            if (!have_total) status.total_physical = static_cast<std::uint64_t>(info.totalram) * unit;
            // Without MemAvailable, free memory plus buffers is the closest measure.
            if (!have_available)
                status.available_physical =
                    (static_cast<std::uint64_t>(info.freeram) + static_cast<std::uint64_t>(info.bufferram)) *
                    unit;
        }
    }
    // The two figures may come from different sources, so available is held to total, unless total
    // is 0 and therefore unknown.
    if (status.available_physical > status.total_physical && status.total_physical != 0)
        status.available_physical = status.total_physical;
    return status;
}

ProcessorInfo Sys_ProcessorInfo() {
    ProcessorInfo info;
#if defined(__x86_64__) || defined(__i386__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(0, &a, &b, &c, &d)) return info;
    // CPUID spreads the vendor text over EBX, EDX and ECX in that order, hence b, d, c. The
    // thirteenth byte stays zero and ends the string.
    std::memcpy(info.vendor, &b, 4);
    std::memcpy(info.vendor + 4, &d, 4);
    std::memcpy(info.vendor + 8, &c, 4);
    if (__get_cpuid(1, &a, &b, &c, &d)) {
        // Bits 8 to 11 hold the base family: 0x306A9 shifted right by 8 is 0x306, whose low four
        // bits give 6. The extended family field is not added.
        info.family = static_cast<int>((a >> 8) & 15);
        info.mmx = (d >> 23) & 1;
        info.has_tsc = (d >> 4) & 1;
    }
    unsigned extended_max = 0;
    if (__get_cpuid(0x80000000u, &a, &b, &c, &d)) extended_max = a;
    // The feature leaf is read only when the reported maximum lies above 0x80000000; otherwise the
    // three flags stay false.
    if (extended_max > 0x80000000u && __get_cpuid(0x80000001u, &a, &b, &c, &d)) {
        info.mmx_ext = (d >> 22) & 1;
        info.has_3dnow = (d >> 31) & 1;
        info.has_3dnow_ext = (d >> 30) & 1;
    }
#endif
    return info;
}

int Sys_ProcessorMhz(int loop_steps) {
#if defined(__x86_64__) || defined(__i386__)
    const double start = Sys_Seconds();
    const unsigned long long tsc_start = __rdtsc();
    // volatile keeps the compiler from removing a loop that has no other effect.
    volatile int countdown = loop_steps;
    while (countdown > 0) countdown = countdown - 1;
    const unsigned long long tsc_end = __rdtsc();
    const double seconds = Sys_Seconds() - start;
    // Ticks per second divided by a million: 300000000 ticks in 0.1 seconds give 3000.
    if (seconds > 0) return static_cast<int>(static_cast<double>(tsc_end - tsc_start) / seconds / 1e6);
#else
    (void)loop_steps;
#endif
    return 0;
}
