// The search path over game folders and pack archives, and loading and writing game files.
// Every name that comes from a script, a console line, game logic, a map or a server passes
// through FS_NameIsSafe here: ".." components, absolute paths and drive letters are refused.
#pragma once

#include "core/memory.h"
#include "os/files.h"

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

// Builds the search path once at start-up from "-basedir", "-cachedir", the base folders, the
// add-on pack switches, "-data", "-game", "-path" and "-proghack". Fatal when an archive named
// after "-path" cannot be opened.
void Com_SetupFileSystem();
void Com_PathCmd();  // the "path" command: prints the search path
// Makes `folder` the game folder and puts it at the head of the search path, then its "*.pak"
// and after them its "*.bpak" archives, each in front of the last; an archive that cannot be
// opened ends the scan of its pattern.
void Com_AddGameFolder(const char* folder);
// Opens an archive and reads its directory onto the hunk; its slot stays open for the run.
// Null when the file cannot be opened; fatal when it is no archive or holds over 2048 files.
pack_file* Com_OpenPack(const char* path);
// Puts an archive that lives inside a loaded map at the head of the search path; removed again
// by Com_DropMemoryPacks (which Host_FreeLevelMemory calls), since its memory is level memory.
void Com_AddMemoryPack(pack_file* pack);
void Com_DropMemoryPacks();

// Finds a file: exactly one of `slot` or `stream` is given (fatal otherwise). Returns the length
// or -1. A slot of an archive is shared and positioned at the member's data; slot 0 with
// com_memfile set is a member of an archive inside a map. A stream is the caller's own.
int COM_FindFile(const char* name, int* slot, FileHandle* stream);
// A stream positioned at the file's data (archives inside a map have none); -1 and an empty
// handle when the file is missing.
int Com_OpenStream(const char* name, FileHandle& stream);
// Reads a file of the search path whole, at most `limit` bytes, into `out`; false when missing
// (or, with a message, when there is no memory for it).
bool Com_ReadWhole(const char* name, std::string& out, std::size_t limit = SIZE_MAX);
// True when the search path holds the file (as a stream: archives inside a map do not count).
bool Com_FileExists(const char* name);
// Loads a whole file plus a terminating 0 byte. Null when missing.
std::uint8_t* COM_LoadFile(const char* name, LoadKind kind, cache_owner* owner = nullptr,
                           std::uint8_t* buffer = nullptr, int buffer_size = 0);
std::uint8_t* Com_LoadToHunk(const char* name);
std::uint8_t* Com_LoadToTemp(const char* name);
std::uint8_t* Com_LoadToBuffer(const char* name, std::uint8_t* buffer, int buffer_size);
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
// creating its folders first. Prints "ERROR: couldn't write %s (%s)\n" and returns false on failure;
// `created` (may be null) as for Sys_ReplaceFile.
bool Com_ReplaceFile(const char* path, const void* data, std::size_t length, bool* created = nullptr);
