// Files on disk. Content is made on Windows, so paths are taken as Windows gives them:
// "\" separates like "/", and a loose file or folder is found whatever its letter case
// (the exact spelling is tried first). Handles are slots 1..255 of one table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

inline constexpr int kMaxFileSlots = 256;  // slot 0 is never handed out

// Opens for binary reading into the first free slot. Returns the file's length and sets `slot`;
// -1 and slot -1 when it cannot be opened. Fatal "out of handles" when no slot is free.
int Sys_OpenForRead(const char* path, int& slot);
// Opens for binary writing (truncating). Fatal "Error opening %s: %s" on failure.
int Sys_OpenForWrite(const char* path);
// Like Sys_OpenForWrite, but returns -1 when the file cannot be opened (no slot free is still fatal).
int Sys_TryOpenForWrite(const char* path);
void Sys_CloseFile(int slot);
void Sys_SeekFile(int slot, long offset);  // from the start of the file
int Sys_ReadFile(int slot, void* destination, int count);
int Sys_WriteFile(int slot, const void* data, int count);
std::FILE* Sys_SlotStream(int slot);  // the stream behind a slot, or null
int Sys_OpenSlotCount();              // slots in use, for tests and leak checks

// 1 when the file can be opened for reading, else -1 (a folder is not a file).
int Sys_FileExists(const char* path);
// Creates one folder; a failure (such as a folder that exists) is ignored by callers.
void Sys_MakeDirectory(const char* path);

// The path as it exists on disk: separators turned to '/', and each component matched
// without regard to case where the exact spelling is missing. Components that do not exist
// are kept as given, so the result also serves to create a new file.
std::string Sys_ResolvePath(std::string_view path);

// A stream that is closed when its handle goes out of scope. Code that must know whether the
// close succeeded (a written file) closes it itself: std::fclose(handle.release()).
struct FileCloser {
    void operator()(std::FILE* stream) const { std::fclose(stream); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// Opens a stream through the same case-insensitive lookup; empty when it cannot be opened.
FileHandle Sys_OpenStream(const char* path, const char* mode);
// Reads the file at `path` whole into `out`; false (and `out` empty) when it cannot be opened.
bool Sys_ReadWholeFile(const char* path, std::string& out);

// Names (not paths) of the files in `folder` that match `pattern` ("*" and "?", without
// regard to case), sorted by name without regard to case. Names beginning with '.' are skipped.
std::vector<std::string> Sys_ListFiles(const char* folder, const char* pattern);
// The same for sub-folders.
std::vector<std::string> Sys_ListFolders(const char* folder, const char* pattern);
// True when `name` matches `pattern` ("*" any run, "?" one character), ignoring case. As on the
// system the content comes from, a '.' at the end of the pattern (or before a final "*") also
// matches the end of a name without a dot: "*." gives the names without an extension and
// "*.*" gives every name.
bool Sys_MatchPattern(std::string_view pattern, std::string_view name);

// Replaces the file at `path` with `data`: written beside it (as `path` + ".tmp"), flushed to
// the disk, then renamed over it, so that a failure, a full disk or a kill at any moment leaves
// the old file whole. Every write, the flush and the close are checked; on failure the partial
// file is removed, the old file stays, false is returned and `error` holds the system's reason.
// `created` (may be null) tells whether the new file was created at all: a failure after that is
// one of writing, flushing, closing or renaming it.
bool Sys_ReplaceFile(const char* path, const void* data, std::size_t length, std::string* error = nullptr,
                     bool* created = nullptr);

// The process's current folder, or an empty string when it cannot be read.
std::string Sys_CurrentFolder();
