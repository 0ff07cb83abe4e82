#include "os/sysinfo.h"

#include <sys/sysinfo.h>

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
            const std::uint64_t unit = info.mem_unit ? info.mem_unit : 1;
            if (!have_total) status.total_physical = static_cast<std::uint64_t>(info.totalram) * unit;
            // Without MemAvailable, free memory plus buffers is the closest measure.
            if (!have_available)
                status.available_physical =
                    (static_cast<std::uint64_t>(info.freeram) + static_cast<std::uint64_t>(info.bufferram)) *
                    unit;
        }
    }
    if (status.available_physical > status.total_physical && status.total_physical != 0)
        status.available_physical = status.total_physical;
    return status;
}
