// The search path over game folders and pack archives, and loading and writing game files.
// Every name that comes from a script, a console line, game logic, a map or a server passes
// through FS_NameIsSafe here: ".." components, absolute paths and drive letters are refused.
#pragma once

#include "core/memory.h"

#include <cstdint>
#include <cstdio>
#include <string>

inline constexpr int kMaxPackFiles = 2048;
inline constexpr int kPackHeaderSize = 12;
inline constexpr int kPackEntrySize = 64;
inline constexpr int kPackEntryNameSize = 56;

struct pack_entry {
    char name[256];
    int filepos;
    int filelen;
};

struct pack_file {
    char filename[512];
    int handle;  // file slot, open for the whole run (0 for an archive inside a map)
    int numfiles;
    pack_entry* files;
    const std::uint8_t* membase;  // data of an archive that lives inside a loaded map, else null
};

struct search_path {
    char filename[512];  // folder name (empty for an archive node)
    pack_file* pack;     // null for a folder node
    search_path* next;
};

extern search_path* com_searchpaths;
extern char com_gamedir[512];   // the last folder added by Com_AddGameFolder
extern char com_modname[256];   // the value given to "-game", else empty
extern char com_cachedir[512];  // empty when there is none
extern char com_basedir[512];
extern int com_filesize;   // length of the last file found, -1 after a failed search
extern int com_loadsize;   // loaded length of the last COM_LoadFile
extern bool com_proghack;  // "-proghack": "progs.dat" skips the first search node

// Destination kinds of COM_LoadFile.
enum class LoadKind { Zone = 0, Hunk = 1, Temp = 2, Cache = 3, Buffer = 4 };

// True when `name` is a relative name that stays inside a game folder.
bool FS_NameIsSafe(const char* name);
// "<game folder>/<name>" when the name is safe; prints an error naming it and returns "" otherwise.
std::string FS_GamePath(const char* name);
// Formats a path of any length.
[[gnu::format(printf, 1, 2)]] std::string FS_FormatPath(const char* format, ...);

void Com_SetupFileSystem();
void Com_PathCmd();  // the "path" command: prints the search path
void Com_AddGameFolder(const char* folder);
pack_file* Com_OpenPack(const char* path);
// Puts an archive that lives inside a loaded map at the head of the search path; removed again
// by Com_DropMemoryPacks (which Host_FreeLevelMemory calls), since its memory is level memory.
void Com_AddMemoryPack(pack_file* pack);
void Com_DropMemoryPacks();

// Finds a file: exactly one of `slot` or `stream` is given. Returns the length or -1.
int COM_FindFile(const char* name, int* slot, std::FILE** stream);
int Com_OpenStream(const char* name, std::FILE** stream);
// Loads a whole file plus a terminating 0 byte. Null when missing.
std::uint8_t* COM_LoadFile(const char* name, LoadKind kind, cache_owner* owner = nullptr,
                           std::uint8_t* buffer = nullptr, int buffer_size = 0);
std::uint8_t* Com_LoadToHunk(const char* name);
std::uint8_t* Com_LoadToTemp(const char* name);
std::uint8_t* Com_LoadToBuffer(const char* name, std::uint8_t* buffer, int buffer_size);
void Com_LoadToCache(const char* name, cache_owner* owner);
// The memory address of the last file found inside a map archive (null for disk files).
extern const std::uint8_t* com_memfile;

// Lists the files that match `pattern` ("folder/name*.ext": wildcards in the last component),
// newest search-path entry first, at most `max_count`, without repeating a name. Each name is
// a zone copy that the caller frees with Z_Free: the pattern's folder part and the file name,
// or with `full_path` "<search folder>/<folder part><name>" (then archives are not searched,
// since their files have no path on disk). Returns the count.
int Com_ListFiles(const char* pattern, char** names, int max_count, bool full_path);

// Creates the folders and writes the file (fatal when it cannot be opened).
void Com_WriteFullPath(const char* path, const void* data, int length);
// Creates every folder named in the path; errors are ignored.
void Com_MakeDirs(const char* path);
// The one way in which the engine replaces a file: written beside it and renamed over it,
// creating its folders first. Prints "ERROR: couldn't write %s (%s)\n" and returns false on failure.
bool Com_ReplaceFile(const char* path, const void* data, std::size_t length);
