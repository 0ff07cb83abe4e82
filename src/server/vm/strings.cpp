// String values: offsets into the active program's strings, and handles on engine text.
// A string value is 32 bits while a pointer is 64, so text outside the program's string area is
// reached through a table: handle -1 - i names entry i.
#include "server/vm/interpreter.h"
#include "server/vm/progs.h"

#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

namespace {

struct engine_strings {
    std::vector<const char*> entries;              // null for a free entry
    std::vector<bool> permanent;                   // kept across levels
    std::vector<int> free_entries;                 // entries to reuse
    std::unordered_map<const char*, int> handles;  // text -> entry, so one text has one handle
    std::vector<std::unique_ptr<char[]>> copies;   // the texts PR_NewString made
};

engine_strings table;

constexpr int HandleOf(int entry) {
    return -1 - entry;
}
constexpr int EntryOf(int handle) {
    return -1 - handle;
}

int Register(const char* text, bool permanent) {
    if (auto found = table.handles.find(text); found != table.handles.end()) {
        if (permanent) table.permanent[found->second] = true;
        return HandleOf(found->second);
    }
    int entry;
    if (!table.free_entries.empty()) {
        entry = table.free_entries.back();
        table.free_entries.pop_back();
        table.entries[entry] = text;
        table.permanent[entry] = permanent;
    } else {
        entry = static_cast<int>(table.entries.size());
        table.entries.push_back(text);
        table.permanent.push_back(permanent);
    }
    table.handles[text] = entry;
    return HandleOf(entry);
}

}  // namespace

const char* PR_StringOrNull(int value) {
    if (value >= 0) {
        const progset_t* set = pr_progset;
        if (!set->strings || value >= set->strings_size) return nullptr;
        return set->strings + value;
    }
    const int entry = EntryOf(value);
    if (entry >= static_cast<int>(table.entries.size())) return nullptr;
    return table.entries[entry];
}

const char* PR_GetString(int value) {
    const char* text = PR_StringOrNull(value);
    if (!text) PR_ProgramError("bad string value %d", value);
    return text;
}

int PR_SetString(const char* text) {
    if (!text) return 0;
    const progset_t* set = pr_progset;
    if (set->strings && text >= set->strings && text < set->strings + set->strings_size)
        return static_cast<int>(text - set->strings);
    return Register(text, false);
}

int PR_SetPermanentString(const char* text) {
    if (!text) return 0;
    return Register(text, true);
}

int PR_NewString(const char* text) {
    const std::size_t length = std::strlen(text);
    auto copy = std::make_unique<char[]>(length + 1);
    std::memcpy(copy.get(), text, length + 1);
    const int handle = Register(copy.get(), false);
    table.copies.push_back(std::move(copy));
    return handle;
}

void PR_DropString(int value) {
    if (value >= 0) return;
    const int entry = EntryOf(value);
    if (entry >= static_cast<int>(table.entries.size()) || !table.entries[entry]) return;
    table.handles.erase(table.entries[entry]);
    table.entries[entry] = nullptr;
    table.permanent[entry] = false;
    table.free_entries.push_back(entry);
}

void PR_ClearLevelStrings() {
    for (int entry = 0; entry < static_cast<int>(table.entries.size()); ++entry) {
        if (table.entries[entry] && !table.permanent[entry]) PR_DropString(HandleOf(entry));
    }
    table.copies.clear();
}
