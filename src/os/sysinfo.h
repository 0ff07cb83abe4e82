// What the machine has: physical memory.
#pragma once

#include <cstdint>

struct MemoryStatus {
    std::uint64_t total_physical = 0;
    std::uint64_t available_physical = 0;
};

MemoryStatus Sys_MemoryStatus();
