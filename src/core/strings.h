// String and path routines with the engine's conventions: comparisons return 0 for equal and
// -1 for different; nothing here allocates but the formatting into a std::string.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>

void Com_StrCopy(char* destination, const char* source);
// Copies until the source ends or `count` characters are copied; terminates unless the source
// had exactly `count` characters. The destination needs count + 1 bytes.
void Com_StrCopyN(char* destination, const char* source, int count);
int Com_StrLen(const char* text);
char* Com_StrFindLast(const char* text, int character);
void Com_StrAppend(char* destination, const char* source);
int Com_StrCompare(const char* a, const char* b);
int Com_StrCompareN(const char* a, const char* b, int count);
int Com_StrCompareNoCase(const char* a, const char* b);  // a-z only, at most 99,999 characters
int Com_StrCompareNoCaseN(const char* a, const char* b, int count);
void Com_CopyBytes(void* destination, const void* source, int count);

// Bounded copy into a fixed buffer: always terminated, cut to size - 1 characters.
void Com_StrCopyBounded(char* destination, const char* source, std::size_t size);
template <std::size_t N>
void Com_StrCopyTo(char (&destination)[N], const char* source) {
    Com_StrCopyBounded(destination, source, N);
}

// The part after the last '/' or '\\'; the whole path when it has neither.
const char* Com_PathTail(const char* path);
// Copies the path up to its first '.' into `out` (out_size bytes).
void Com_CutExtension(const char* path, char* out, std::size_t out_size);
// The file name without folders and extension, or "?model?" when there is none.
void Com_BaseName(const char* path, char* out, std::size_t out_size);
// Appends `extension` (with its dot) when the file name has none. `size` is the buffer's size.
void Com_EnsureExtension(char* path, const char* extension, std::size_t size);

// Formats into the next of 8 rotating 1024-byte buffers (cut to 1023 bytes); valid for 8 calls.
[[gnu::format(printf, 1, 2)]] const char* Com_Format(const char* format, ...);
// The one formatting of printf-likes that keep their text: the result is what a `limit`-byte
// buffer would hold (cut to limit - 1 bytes, and ending at a NUL an argument put in); a limit
// of 0 cuts nothing.
[[gnu::format(printf, 2, 0)]] std::string Com_VFormat(std::size_t limit, const char* format, va_list args);
[[gnu::format(printf, 2, 3)]] std::string Com_FormatText(std::size_t limit, const char* format, ...);
