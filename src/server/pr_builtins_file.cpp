// The file builtins: text files in the game folder that game logic opens, reads line by line and
// writes; the sectioned-text lookup; and the file dump with its search. Game logic reaches only
// files inside the game folder, only through handles that it opened itself, and never the
// helper program that the client runs.
#include "server/pr_builtins.h"

#include "core/console.h"
#include "core/files.h"
#include "core/memory.h"
#include "core/strings.h"
#include "os/files.h"
#include "server/vm/builtins.h"
#include "server/vm/interpreter.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kTempStringSize = 124;
constexpr int kDumpSize = 529152;
constexpr const char* kProtectedFile = "dzip.exe";

enum class FileMode : int { Read = 0, Append = 1, Write = 2 };

// Slots of the system's file table that game logic opened.
bool opened[kMaxFileSlots];

std::vector<char> dump;  // kDumpSize bytes once used
int dump_count = 0;

// The slot of a handle parameter, or 0 when game logic did not open it.
int OwnSlot(int parm) {
    const int slot = PF_IntParm(parm);
    if (slot <= 0 || slot >= kMaxFileSlots || !opened[slot]) {
        Con_Write("bad file handle %d\n", slot);
        return 0;
    }
    return slot;
}

bool IsProtected(const char* name) {
    return Com_StrCompareNoCase(Com_PathTail(name), kProtectedFile) == 0;
}

void PF_fopen() {
    const char* name = PR_ParmString(0);
    const int mode = PF_IntParm(1);
    PR_ReturnFloat(-1);
    const std::string path = FS_GamePath(name);
    if (path.empty()) return;
    if (mode != static_cast<int>(FileMode::Read) && IsProtected(name)) {
        Con_Write("%s may not be written\n", name);
        return;
    }
    int slot = -1;
    if (mode == static_cast<int>(FileMode::Read)) {
        if (Sys_OpenForRead(path.c_str(), slot) < 0) return;
    } else if (mode == static_cast<int>(FileMode::Append)) {
        // The file is read whole, made again and written back, so that writes go after it.
        std::vector<char> old;
        int read_slot = -1;
        const int length = Sys_OpenForRead(path.c_str(), read_slot);
        if (length > 0) {
            old.resize(static_cast<std::size_t>(length));
            const int got = Sys_ReadFile(read_slot, old.data(), length);
            old.resize(static_cast<std::size_t>(got > 0 ? got : 0));
        }
        if (read_slot > 0) Sys_CloseFile(read_slot);
        slot = Sys_OpenForWrite(path.c_str());
        if (!old.empty()) Sys_WriteFile(slot, old.data(), static_cast<int>(old.size()));
    } else {
        slot = Sys_OpenForWrite(path.c_str());
    }
    if (slot <= 0 || slot >= kMaxFileSlots) return;
    opened[slot] = true;
    PR_ReturnFloat(static_cast<float>(slot));
}

void PF_fclose() {
    const int slot = OwnSlot(0);
    if (!slot) return;
    opened[slot] = false;
    Sys_CloseFile(slot);
}

void PF_fgets() {
    const int slot = OwnSlot(0);
    char line[kTempStringSize];
    int used = 0;
    if (slot) {
        unsigned char c;
        int count = 0;
        while (Sys_ReadFile(slot, &c, 1) == 1) {
            // A carriage return inside a line stands for the byte after it (the line feed of a
            // two-byte line end).
            if (c == '\r' && count > 0 && Sys_ReadFile(slot, &c, 1) != 1) break;
            if (c == '\n') break;
            ++count;
            if (used < kTempStringSize - 1) line[used++] = static_cast<char>(c);
        }
    }
    line[used] = 0;
    PR_ReturnInt(PF_TempString(line));
}

void PF_fputs() {
    const int slot = OwnSlot(0);
    if (!slot) return;
    const char* text = PF_ConcatArgs(1);
    Sys_WriteFile(slot, text, Com_StrLen(text));
}

void PF_findkey() {
    const char* name = PR_ParmString(0);
    const std::string section = PR_ParmString(1);
    const std::string key = PR_ParmString(2);
    std::string text;
    if (!Com_ReadWhole(name, text)) {
        PR_ReturnInt(PF_TempString("error"));
        return;
    }
    std::string result, word;
    bool inside = false, take_next = false;
    std::size_t at = 0;
    for (;;) {
        while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
        if (at >= text.size()) break;
        const std::size_t start = at;
        while (at < text.size() && !std::isspace(static_cast<unsigned char>(text[at]))) ++at;
        word.assign(text, start, at - start);
        result = word;
        if (take_next) break;
        if (!inside) {
            inside = Com_StrCompareNoCase(word.c_str(), section.c_str()) == 0;
        } else if (word == key) {
            take_next = true;
        } else if (word == "[EndSection]") {
            result = "error";
            break;
        }
    }
    PR_ReturnInt(PF_TempString(result.c_str()));
}

void PF_dumpfile() {
    const char* name = PR_ParmString(0);
    std::string text;
    PR_ReturnFloat(0);
    if (!Com_ReadWhole(name, text, kDumpSize)) return;
    // The buffer keeps its place, so texts that the search handed out stay where they were.
    if (dump.empty()) dump.resize(kDumpSize + 1);
    std::fill(dump.begin(), dump.end(), 0);
    std::memcpy(dump.data(), text.data(), text.size());
    dump_count = static_cast<int>(text.size());
    Con_Write("%d : %s\n", dump_count, dump.data());
    PR_ReturnFloat(static_cast<float>(dump_count));
}

void PF_dumpsearch() {
    const char* text = PR_ParmString(0);
    const int length = Com_StrLen(text);
    Con_Write("%s, %d \n", text, length);
    PR_ReturnInt(0);
    if (dump.empty()) return;
    for (int offset = 0; offset + length <= kDumpSize; ++offset) {
        if (std::memcmp(dump.data() + offset, text, static_cast<std::size_t>(length)) != 0) continue;
        const int value = PR_SetPermanentString(dump.data() + offset);
        Con_Write("Lo he encontrado?.. %d - %d\n", offset, value);
        PR_ReturnInt(value);
        return;
    }
}

const builtin_row kFileRows[] = {
    {86, "fopen", PF_fopen},
    {87, "fclose", PF_fclose},
    {88, "fgets", PF_fgets},
    {89, "fputs", PF_fputs},
    {112, "findkey", PF_findkey},
    {114, "dumpfile", PF_dumpfile},
    {115, "dumpsearch", PF_dumpsearch},
};

}  // namespace

void PR_RegisterFileBuiltins() {
    PR_RegisterBuiltins(kFileRows);
}
