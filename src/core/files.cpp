/*
 * Finds, loads and writes game files through a linked list of folders and archives, in which the
 * node added last is searched first. Com_SetupFileSystem builds the list from the command line,
 * and Com_OpenPack reads an archive's directory and keeps its slot open. Find walks the list for
 * COM_FindFile and COM_LoadFile, and its result tells whether the slot belongs to an archive. A
 * search also sets com_filesize and com_memfile, so these must be read before the next search. The
 * writing functions take complete paths and create the folders on the way.
 */
#include "core/files.h"

#include "core/args.h"
#include "core/console.h"
#include "core/hooks.h"
#include "core/reader.h"
#include "core/strings.h"
#include "os/error.h"
#include "os/files.h"
#include "os/terminal.h"

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

search_path* com_searchpaths = nullptr;
// Each Com_AddGameFolder call overwrites this, so it ends as the last folder added, the one
// FS_GamePath builds on. "-path" does not change it.
char com_gamedir[512] = "";
char com_modname[256] = "";
// Empty means that loose files are read where they are, without a cached copy.
char com_cachedir[512] = "";
char com_basedir[512] = "";
int com_filesize = -1;
// Set by COM_LoadFile once the file is found; a failed load leaves the previous size.
int com_loadsize = 0;
bool com_proghack = false;
// Set only when a search ends in an archive held in memory, and null after any other search.
const std::uint8_t* com_memfile = nullptr;

namespace {

// Four characters without a terminating zero, so it is compared with memcmp.
constexpr char kPackMagic[4] = {'P', 'A', 'C', 'K'};
constexpr int kCopyBlockSize = 4096;

struct file_system_state {
    // Nodes of archives that live inside a loaded map; zone memory, so that dropping them
    // never touches the level memory that their archives lived in.
    std::vector<search_path*> memory_nodes;
};

file_system_state fs;

// Where a search ended: a slot (0 for an archive inside a map), and whether the slot is an
// archive's own, which stays open.
struct found_file {
    // Stays -1 until a node serves the request; 0 means a found but empty file.
    int length = -1;
    int slot = -1;
    bool archive_slot = false;
};

bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}

bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// PushFolder sets no pack and so relies on a new node's pack being null, which is how Find tells a
// folder from an archive.
search_path* NewNode() {
    return Hunk_AllocArray<search_path>(1, "searchpath");
}

void PushFolder(const char* folder) {
    search_path* node = NewNode();
    Com_StrCopyTo(node->filename, folder);
    node->next = com_searchpaths;
    com_searchpaths = node;
}

void PushPack(pack_file* pack) {
    search_path* node = NewNode();
    node->pack = pack;
    node->next = com_searchpaths;
    com_searchpaths = node;
}

// The archives of one pattern in a game folder; the first that cannot be opened ends the scan.
void AddFolderPacks(const char* folder, const char* pattern) {
    for (const std::string& name : Sys_ListFiles(folder, pattern)) {
        const std::string path = FS_FormatPath("%s/%s", folder, name.c_str());
        pack_file* pack = Com_OpenPack(path.c_str());
        if (!pack) return;
        PushPack(pack);
    }
}

// The value after switch `text` when the switch is present and not the last argument.
const char* SwitchValue(const char* text) {
    const int index = Com_FindArg(text);
    // Com_FindArg gives 0 for an absent switch. With three arguments in all, a switch at index 1
    // has its value at 2, while one at index 2 has none.
    if (index == 0 || index >= com_argc - 1) return nullptr;
    return com_argv[index + 1];
}

// "-path": the search path becomes exactly the folders and archives that follow it.
void ApplyExplicitPath(int index) {
    // Everything pushed so far is dropped. The items that follow are pushed one by one, so the
    // last one named is searched first.
    com_searchpaths = nullptr;
    for (int i = index + 1; i < com_argc; ++i) {
        const char* arg = com_argv[i];
        // The list ends at the next switch or '+' command.
        if (arg[0] == '+' || arg[0] == '-') break;
        const char* dot = std::strchr(arg, '.');
        if (dot && std::strcmp(dot + 1, "pak") == 0) {
            pack_file* pack = Com_OpenPack(arg);
            if (!pack) Sys_Fatal("Couldn't load packfile: %s", arg);
            PushPack(pack);
        } else {
            PushFolder(arg);
        }
    }
}

// Closes the slot and doesn't return, so Com_OpenPack can rely on each check it has passed.
[[noreturn]] void NotAPack(const char* path, int slot) {
    Sys_CloseFile(slot);
    Sys_Fatal("%s is not a packfile", path);
}

// Copies a loose file into the cache folder, creating its folders. False when it cannot.
bool CopyToCache(const char* from, const char* to) {
    int in = -1;
    int remaining = Sys_OpenForRead(from, in);
    if (remaining < 0) return false;
    Com_MakeDirs(to);
    const int out = Sys_TryOpenForWrite(to);
    if (out < 0) {
        Sys_CloseFile(in);
        return false;
    }
    bool ok = true;
    std::uint8_t block[kCopyBlockSize];
    while (remaining > 0) {
        // A file of 10000 bytes goes in blocks of 4096, 4096 and 1808. A short read or write ends
        // the copy as failed.
        const int count = std::min(remaining, kCopyBlockSize);
        if (Sys_ReadFile(in, block, count) != count || Sys_WriteFile(out, block, count) != count) {
            ok = false;
            break;
        }
        remaining -= count;
    }
    Sys_CloseFile(in);
    Sys_CloseFile(out);
    return ok;
}

// The path a folder node reads the candidate from: the candidate itself, or its cached copy.
std::string CachedPath(const std::string& candidate) {
    if (!com_cachedir[0]) return candidate;
    const char* rest = candidate.c_str();
    // A drive prefix can't stand in the middle of a path, so it is skipped: "C:/ov1/a.wav" under
    // "D:/cache" becomes "D:/cache/ov1/a.wav".
    if (IsLetter(rest[0]) && rest[1] == ':') rest += 2;
    std::string cached = FS_FormatPath("%s%s", com_cachedir, rest);
    // Copies only when the cache has no such file yet. If the copy fails, the original path is
    // used, so a failing cache doesn't hide the file.
    if (Sys_FileExists(cached.c_str()) == -1 && !CopyToCache(candidate.c_str(), cached.c_str()))
        return candidate;
    return cached;
}

// Serves a search from an archive entry; false when this archive cannot serve the request.
bool ServeFromPack(const pack_file* pack, const pack_entry& entry, found_file& found, FileHandle* stream) {
    if (pack->membase) {
        // False sends Find on to the next node, where a folder or a disk archive may still have
        // the name.
        if (stream) return false;  // memory has no stream
        com_memfile = pack->membase + entry.filepos;
        found.slot = 0;
        found.archive_slot = true;
    } else if (stream) {
        // Opens the archive a second time, so reading the stream doesn't move the position of the
        // shared slot. The stream runs on past the entry, so a reader must stop after the returned
        // length.
        FileHandle file = Sys_OpenStream(pack->filename, "rb");
        if (!file || std::fseek(file.get(), entry.filepos, SEEK_SET) != 0) return false;
        *stream = std::move(file);
    } else {
        // The slot is shared by all entries of the archive, so the caller must read before another
        // search moves it.
        Sys_SeekFile(pack->handle, entry.filepos);
        found.slot = pack->handle;
        found.archive_slot = true;
    }
    found.length = entry.filelen;
    return true;
}

bool ServeFromFolder(const char* folder, const char* name, found_file& found, FileHandle* stream) {
    const std::string candidate = FS_FormatPath("%s/%s", folder, name);
    if (Sys_FileExists(candidate.c_str()) == -1) return false;
    const std::string path = CachedPath(candidate);
    Sys_ConsolePrint("FindFile: %s\n", path.c_str());
    int slot = -1;
    const int length = Sys_OpenForRead(path.c_str(), slot);
    if (length < 0) return false;
    if (stream) {
        // The slot served only to learn the length; the stream is opened separately.
        Sys_CloseFile(slot);
        *stream = Sys_OpenStream(path.c_str(), "rb");
        if (!*stream) return false;
    } else {
        found.slot = slot;
    }
    found.length = length;
    return true;
}

found_file Find(const char* name, FileHandle* stream) {
    found_file found;
    // Results of an earlier search are cleared first, so a failed one leaves no old pointer or
    // open stream behind.
    com_memfile = nullptr;
    if (stream) stream->reset();
    // A refused name skips the walk and ends as not found.
    if (FS_NameIsSafe(name)) {
        search_path* node = com_searchpaths;
        // With "-proghack" the first node is passed over for this one name, so the next node that
        // has it supplies it.
        if (com_proghack && node && std::strcmp(name, "progs.dat") == 0) node = node->next;
        for (; node; node = node->next) {
            if (const pack_file* pack = node->pack) {
                for (int i = 0; i < pack->numfiles; ++i) {
                    const pack_entry& entry = pack->files[i];
                    // Entry names are compared exactly, including upper and lower case.
                    if (std::strcmp(entry.name, name) != 0) continue;
                    if (ServeFromPack(pack, entry, found, stream)) {
                        Sys_ConsolePrint("PackFile: %s : %s\n", pack->filename, name);
                        com_filesize = found.length;
                        return found;
                    }
                    // Only the first entry of that name is tried; if it can't serve the request,
                    // the search goes on with the next node.
                    break;
                }
            } else if (ServeFromFolder(node->filename, name, found, stream)) {
                com_filesize = found.length;
                return found;
            }
        }
    }
    com_filesize = -1;
    return found_file{};
}

}  // namespace

std::string FS_FormatPath(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string path = Com_VFormat(0, format, args);
    va_end(args);
    return path;
}

bool FS_NameIsSafe(const char* name) {
    if (!name || !name[0]) return false;
    if (IsSeparator(name[0])) return false;
    if (IsLetter(name[0]) && name[1] == ':') return false;
    const char* part = name;
    for (const char* p = name;; ++p) {
        if (*p == '\0' || IsSeparator(*p)) {
            // Any part that is exactly ".." is refused, wherever it stands: "maps/../x" fails,
            // while "a..b" passes because its part is four characters long. The end of the text
            // closes a part too, so a trailing ".." is also caught.
            if (p - part == 2 && part[0] == '.' && part[1] == '.') return false;
            if (*p == '\0') return true;
            part = p + 1;
        }
    }
}

std::string FS_GamePath(const char* name) {
    if (!FS_NameIsSafe(name)) {
        Con_Write("ERROR: refused the file name \"%s\": it leaves the game folder\n", name ? name : "");
        // An empty string means the name was refused, so callers must test for it before opening
        // the path.
        return std::string();
    }
    return FS_FormatPath("%s/%s", com_gamedir, name);
}

void Com_SetupFileSystem() {
    if (const char* basedir = SwitchValue("-basedir")) Com_StrCopyTo(com_basedir, basedir);
    const std::size_t length = std::strlen(com_basedir);
    // One trailing separator is cut, because the paths below add their own.
    if (length > 0 && IsSeparator(com_basedir[length - 1])) com_basedir[length - 1] = '\0';

    com_cachedir[0] = '\0';
    if (const char* cachedir = SwitchValue("-cachedir")) {
        // A value that starts with '-' is taken as the next switch, and caching stays off.
        if (cachedir[0] != '-') Com_StrCopyTo(com_cachedir, cachedir);
    }

    // The order of these calls is the order of override: each later folder is searched before the
    // earlier ones, so "-game" wins over "-data", and "-data" over the built-in folders.
    Com_AddGameFolder(FS_FormatPath("%s/ov1", com_basedir).c_str());
    Com_AddGameFolder(FS_FormatPath("%s/brimvale", com_basedir).c_str());
    if (Com_FindArg("-skarn")) Com_AddGameFolder(FS_FormatPath("%s/skarn", com_basedir).c_str());
    if (Com_FindArg("-tavrenic")) Com_AddGameFolder(FS_FormatPath("%s/tavrenic", com_basedir).c_str());

    // Walks the arguments itself because "-data" may be given several times. Stopping one short of
    // the end guarantees a value after the switch.
    for (int i = 1; i < com_argc - 1; ++i) {
        if (std::strcmp(com_argv[i], "-data") == 0)
            Com_AddGameFolder(FS_FormatPath("%s/%s", com_basedir, com_argv[i + 1]).c_str());
    }

    com_modname[0] = '\0';
    if (const char* game = SwitchValue("-game")) {
        Com_StrCopyTo(com_modname, game);
        Com_AddGameFolder(FS_FormatPath("%s/%s", com_basedir, game).c_str());
    }

    // Must come after the folders above, since it replaces the list they built.
    if (const int index = Com_FindArg("-path")) ApplyExplicitPath(index);

    com_proghack = Com_FindArg("-proghack") != 0;
}

void Com_PathCmd() {
    Con_Write("Current search path:\n");
    for (const search_path* node = com_searchpaths; node; node = node->next) {
        if (node->pack)
            Con_Write("%s (%i files)\n", node->pack->filename, node->pack->numfiles);
        else
            Con_Write("%s\n", node->filename);
    }
}

void Com_AddGameFolder(const char* folder) {
    Com_StrCopyTo(com_gamedir, folder);
    // The folder goes in before its archives, so they are searched ahead of its loose files, and a
    // *.bpak ahead of a *.pak.
    PushFolder(folder);
    AddFolderPacks(folder, "*.pak");
    AddFolderPacks(folder, "*.bpak");
}

pack_file* Com_OpenPack(const char* path) {
    int slot = -1;
    const int file_length = Sys_OpenForRead(path, slot);
    // Only a file that can't be opened gives null; one that opens but is malformed ends the
    // program.
    if (file_length < 0) return nullptr;

    std::uint8_t header_bytes[kPackHeaderSize];
    if (file_length < kPackHeaderSize || Sys_ReadFile(slot, header_bytes, kPackHeaderSize) != kPackHeaderSize)
        NotAPack(path, slot);
    Reader header(header_bytes, sizeof header_bytes, path);
    if (std::memcmp(header.take(4), kPackMagic, 4) != 0) NotAPack(path, slot);
    // Held in 64 bits so that the sums and products in the checks below can't overflow.
    const std::int64_t directory_offset = header.i32();
    const std::int64_t directory_length = header.i32();
    const std::int64_t count = directory_length / kPackEntrySize;
    if (count > kMaxPackFiles) {
        Sys_CloseFile(slot);
        Sys_Fatal("%s has %i files", path, static_cast<int>(count));
    }
    // A small negative length divides to a count of 0, so the length is tested as well as the end
    // of the directory.
    if (directory_offset < 0 || directory_length < 0 ||
        directory_offset + count * kPackEntrySize > file_length)
        NotAPack(path, slot);

    const int numfiles = static_cast<int>(count);
    std::vector<std::uint8_t> directory(static_cast<std::size_t>(numfiles) * kPackEntrySize);
    Sys_SeekFile(slot, static_cast<long>(directory_offset));
    if (Sys_ReadFile(slot, directory.data(), static_cast<int>(directory.size())) !=
        static_cast<int>(directory.size()))
        NotAPack(path, slot);

    pack_entry* files = Hunk_AllocArray<pack_entry>(numfiles, "packfile");
    Reader entries(directory.data(), directory.size(), path);
    for (int i = 0; i < numfiles; ++i) {
        pack_entry& entry = files[i];
        Com_StrCopyTo(entry.name, entries.text(kPackEntryNameSize).c_str());
        entry.filepos = entries.i32();
        entry.filelen = entries.i32();
        // Added in 64 bits: 2147483000 + 1000 would overflow an int. Once this passes, every entry
        // lies inside the file, so later seeks need no check of their own.
        if (entry.filepos < 0 || entry.filelen < 0 ||
            static_cast<std::int64_t>(entry.filepos) + entry.filelen > file_length)
            NotAPack(path, slot);
    }

    pack_file* pack = Hunk_AllocArray<pack_file>(1, "packfile");
    Com_StrCopyTo(pack->filename, path);
    // The slot stays open from here on, because ServeFromPack seeks and reads through it.
    pack->handle = slot;
    pack->numfiles = numfiles;
    pack->files = files;
    Con_Write("Added packfile %s (%i files)\n", path, numfiles);
    return pack;
}

void Com_AddMemoryPack(pack_file* pack) {
    auto* node = static_cast<search_path*>(Z_Malloc(sizeof(search_path)));
    node->pack = pack;
    node->next = com_searchpaths;
    com_searchpaths = node;
    // The node is also noted here, so that Com_DropMemoryPacks can pick it out of the list later.
    fs.memory_nodes.push_back(node);
}

void Com_DropMemoryPacks() {
    if (fs.memory_nodes.empty()) return;
    // Compares node addresses only and never looks into the archives, whose memory may already be
    // gone.
    auto is_memory = [](const search_path* node) {
        return std::find(fs.memory_nodes.begin(), fs.memory_nodes.end(), node) != fs.memory_nodes.end();
    };
    // Points at the link that leads to the current node, so removing the head needs no special
    // case. After a removal it stays put, because the next node has moved into that place.
    search_path** link = &com_searchpaths;
    while (*link) {
        if (is_memory(*link))
            *link = (*link)->next;
        else
            link = &(*link)->next;
    }
    // Freed only after all are unlinked, so the walk above never reads a freed node.
    for (search_path* node : fs.memory_nodes) Z_Free(node);
    fs.memory_nodes.clear();
    // It may point into one of the dropped archives.
    com_memfile = nullptr;
}

int COM_FindFile(const char* name, int* slot, FileHandle* stream) {
    if (slot && stream) Sys_Fatal("COM_FindFile: both handle and file set");
    if (!slot && !stream) Sys_Fatal("COM_FindFile: neither handle or file set");
    const found_file found = Find(name, stream);
    // 0 means the data is at com_memfile, and -1 means nothing was found.
    if (slot) *slot = found.slot;
    return found.length;
}

int Com_OpenStream(const char* name, FileHandle& stream) {
    return COM_FindFile(name, nullptr, &stream);
}

bool Com_ReadWhole(const char* name, std::string& out, std::size_t limit) {
    out.clear();
    FileHandle stream;
    const int length = Com_OpenStream(name, stream);
    if (length < 0 || !stream) return false;
    try {
        // Reads at most limit bytes; a longer file is cut there and still counts as success.
        out.resize(std::min(static_cast<std::size_t>(length), limit));
    } catch (const std::bad_alloc&) {
        Con_Write("Com_ReadWhole: not enough memory to read %s\n", name);
        return false;
    }
    // A file that is shorter than its directory entry says reads as what is there.
    out.resize(out.empty() ? 0 : std::fread(out.data(), 1, out.size(), stream.get()));
    return true;
}

bool Com_FileExists(const char* name) {
    FileHandle stream;
    // Asks for a stream, so an entry that exists only in a memory archive doesn't count.
    return Com_OpenStream(name, stream) >= 0;
}

std::uint8_t* COM_LoadFile(const char* name, LoadKind kind, cache_owner* owner, std::uint8_t* buffer,
                           int buffer_size) {
    const found_file found = Find(name, nullptr);
    if (found.length < 0) return nullptr;
    const int length = found.length;
    // Taken now, because com_memfile changes with the next search.
    const std::uint8_t* memory = found.slot == 0 ? com_memfile : nullptr;
    // A loose file's slot is ours to close on every way out; an archive's stays open.
    struct slot_guard {
        int slot;
        ~slot_guard() {
            if (slot > 0) Sys_CloseFile(slot);
        }
    } guard{found.archive_slot ? 0 : found.slot};

    // The file's own length, without the zero that is added below.
    com_loadsize = length;
    char base[64];
    Com_BaseName(name, base, sizeof base);

    // Keeps length + 1 from overflowing.
    if (length >= INT_MAX - 64) Sys_Fatal("COM_LoadFile: not enough space for %s", name);
    const int size = length + 1;
    std::uint8_t* data = nullptr;
    switch (kind) {
        case LoadKind::Zone:
            data = static_cast<std::uint8_t*>(Z_Malloc(size));
            break;
        case LoadKind::Hunk:
            data = static_cast<std::uint8_t*>(Hunk_AllocName(size, base));
            break;
        case LoadKind::Temp:
            data = static_cast<std::uint8_t*>(Hunk_TempHigh(size));
            break;
        case LoadKind::Cache:
            if (!owner) Sys_Fatal("COM_LoadFile: bad usehunk");
            data = static_cast<std::uint8_t*>(Cache_Alloc(owner, size, base));
            break;
        case LoadKind::Buffer:
            // The buffer is used only if the file and its zero fit: 1024 bytes take a file of up
            // to 1023. Otherwise the data goes to temporary memory, so callers must use the
            // returned pointer and not assume their buffer was filled.
            if (buffer && size <= buffer_size)
                data = buffer;
            else
                data = static_cast<std::uint8_t*>(Hunk_TempHigh(size));
            break;
        default:
            Sys_Fatal("COM_LoadFile: bad usehunk");
    }
    if (!data) Sys_Fatal("COM_LoadFile: not enough space for %s", name);

    // The extra zero lets callers read a text file as a string.
    data[length] = 0;
    if (memory) {
        std::memcpy(data, memory, static_cast<std::size_t>(length));
    } else {
        if (core_hooks.disc_icon) core_hooks.disc_icon();
        // A failed read that reports a negative count is treated as 0 bytes, so the whole block is
        // then zeroed.
        const int got = std::max(0, Sys_ReadFile(found.slot, data, length));
        // A file cut short since it was found reads as zeros rather than stale memory.
        if (got < length) std::memset(data + got, 0, static_cast<std::size_t>(length - got));
    }
    return data;
}

std::uint8_t* Com_LoadToHunk(const char* name) {
    return COM_LoadFile(name, LoadKind::Hunk);
}

std::uint8_t* Com_LoadToTemp(const char* name) {
    return COM_LoadFile(name, LoadKind::Temp);
}

std::uint8_t* Com_LoadToBuffer(const char* name, std::uint8_t* buffer, int buffer_size) {
    return COM_LoadFile(name, LoadKind::Buffer, nullptr, buffer, buffer_size);
}

void Com_WriteFullPath(const char* path, const void* data, int length) {
    Com_MakeDirs(path);
    const int slot = Sys_OpenForWrite(path);
    Sys_ConsolePrint("COM_WriteFile: %s\n", path);
    Sys_WriteFile(slot, data, length);
    Sys_CloseFile(slot);
}

void Com_MakeDirs(const char* path) {
    if (!path || !path[0]) return;
    std::string prefix(path);
    // Starting at 1 skips a leading separator, which would give an empty name. For "a/b/c.txt"
    // this makes "a" and then "a/b"; the last part is left as the file name.
    for (std::size_t i = 1; i < prefix.size(); ++i) {
        if (!IsSeparator(prefix[i])) continue;
        Sys_MakeDirectory(prefix.substr(0, i).c_str());
    }
}

bool Com_ReplaceFile(const char* path, const void* data, std::size_t length, bool* created) {
    Com_MakeDirs(path);
    std::string error;
    if (!Sys_ReplaceFile(path, data, length, &error, created)) {
        Con_Write("ERROR: couldn't write %s (%s)\n", path, error.c_str());
        return false;
    }
    return true;
}

int Com_ListFiles(const char* pattern, char** names, int max_count, bool full_path) {
    const std::string whole(pattern ? pattern : "");
    const std::size_t cut = whole.find_last_of("/\\");
    const std::string folder = cut == std::string::npos ? std::string() : whole.substr(0, cut + 1);
    const std::string wanted = cut == std::string::npos ? whole : whole.substr(cut + 1);
    std::vector<std::string> listed;
    auto keep = [&](const std::string& name) {
        // Names that differ only in case count as one, and the first found stays. With full paths
        // the node's folder is part of the name, so the same file in two folders is listed twice.
        for (const std::string& seen : listed)
            if (Com_StrCompareNoCase(seen.c_str(), name.c_str()) == 0) return;
        listed.push_back(name);
    };
    // The limit is tested between nodes only, so one node may go past it; the count is cut back
    // after the loop.
    for (search_path* node = com_searchpaths; node && static_cast<int>(listed.size()) < max_count;
         node = node->next) {
        if (node->pack) {
            // An archive entry has no path of its own on disk.
            if (full_path) continue;
            for (int i = 0; i < node->pack->numfiles; ++i) {
                const char* entry = node->pack->files[i].name;
                if (Com_StrCompareNoCaseN(entry, folder.c_str(), static_cast<int>(folder.size())) != 0)
                    continue;
                const char* rest = entry + folder.size();
                // A separator in the rest means the entry lies in a deeper folder, which the
                // pattern doesn't cover.
                if (std::strpbrk(rest, "/\\") || rest[0] == '.' || !Sys_MatchPattern(wanted, rest)) continue;
                keep(folder + rest);
            }
            continue;
        }
        const std::string where = FS_FormatPath("%s/%s", node->filename, folder.c_str());
        for (const std::string& name : Sys_ListFiles(where.c_str(), wanted.c_str()))
            keep(full_path ? FS_FormatPath("%s/%s%s", node->filename, folder.c_str(), name.c_str())
                           : folder + name);
    }
    // A negative limit gives 0 names.
    const int count = std::min(static_cast<int>(listed.size()), std::max(max_count, 0));
    for (int i = 0; i < count; ++i) {
        // Each name is a zone block of its own, which the caller must release with Z_Free.
        names[i] =
            static_cast<char*>(Z_Malloc(static_cast<int>(listed[static_cast<std::size_t>(i)].size()) + 1));
        Com_StrCopy(names[i], listed[static_cast<std::size_t>(i)].c_str());
    }
    return count;
}
