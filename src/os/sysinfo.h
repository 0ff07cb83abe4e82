// What the machine has: physical memory and the processor.
#pragma once

#include <cstdint>

struct MemoryStatus {
    std::uint64_t total_physical = 0;
    std::uint64_t available_physical = 0;
};

MemoryStatus Sys_MemoryStatus();

// The processor as its identification instruction reports it; all zero on a machine without
// one (or another architecture).
struct ProcessorInfo {
    char vendor[13] = {};  // 12 characters and the terminator
    int family = 0;
    bool mmx = false, mmx_ext = false, has_3dnow = false, has_3dnow_ext = false;
    bool has_tsc = false;  // a time-stamp counter, which Sys_ProcessorMhz needs
};

ProcessorInfo Sys_ProcessorInfo();
// The clock rate in MHz, from the time-stamp counter across a busy loop of `loop_steps` steps
// (a fraction of a second); 0 without a counter or when no time passed.
int Sys_ProcessorMhz(int loop_steps);
