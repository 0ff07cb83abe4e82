/*
 * Gathers the builders that registration objects add as they are constructed, and hands out a copy
 * ordered by rank, then by name.
 */
#include "game/content.h"

#include <algorithm>
#include <cstring>

namespace {
std::vector<SampleBuilderEntry>& Entries() {
    // Created on first use, so a registration in another file's static initialiser finds it ready.
    static std::vector<SampleBuilderEntry> entries;
    return entries;
}
}  // namespace

SampleRegistration::SampleRegistration(int rank, const char* name, SampleBuilder build) {
    Entries().push_back({rank, name, build});
}

std::vector<SampleBuilderEntry> Sample_Builders() {
    std::vector<SampleBuilderEntry> sorted = Entries();
    std::sort(sorted.begin(), sorted.end(), [](const SampleBuilderEntry& a, const SampleBuilderEntry& b) {
        return a.rank != b.rank ? a.rank < b.rank : std::strcmp(a.name, b.name) < 0;
    });
    return sorted;
}
