/*
 * Copies, compares and formats C strings and takes file paths apart. The routines with a size
 * parameter cut their result to fit and terminate it, while the plain copies and appends rely on
 * the caller for room. Formatting has two routes: a shared ring of static buffers for short-lived
 * text, and a std::string sized by a measuring pass for text that is kept.
 */
#include "core/strings.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kNoCaseLimit = 99999;
constexpr int kFormatBuffers = 8;
constexpr int kFormatBufferSize = 1024;
constexpr char kNoName[] = "?model?";

// One ring serves all callers, so calls made by nested functions use up slots too: the ninth call
// writes over the text of the first.
struct format_ring {
    char buffers[kFormatBuffers][kFormatBufferSize] = {};
    int next = 0;
};

format_ring format_ring_;

// Only a to z have a case here; every other byte compares as it is.
char FoldCase(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - ('a' - 'A')) : c;
}

}  // namespace

void Com_StrCopy(char* destination, const char* source) {
    std::strcpy(destination, source);
}

void Com_StrCopyN(char* destination, const char* source, int count) {
    // With count 3, "ab" and "abcd" end up terminated, but "abc" does not, which lets a caller
    // overwrite the start of a longer text in place.
    while (*source && count > 0) {
        *destination++ = *source++;
        --count;
    }
    // A source of exactly `count` characters gets no terminator (count is 0 and the source ended);
    // a longer one gets it at position `count`.
    if (count > 0 || *source) *destination = 0;
}

int Com_StrLen(const char* text) {
    return static_cast<int>(std::strlen(text));
}

char* Com_StrFindLast(const char* text, int character) {
    const char* last = nullptr;
    // The loop stops before the terminator, so searching for character 0 returns null, unlike
    // strrchr.
    for (const char* p = text; *p; ++p)
        if (*p == static_cast<char>(character)) last = p;
    return const_cast<char*>(last);
}

void Com_StrAppend(char* destination, const char* source) {
    std::strcat(destination, source);
}

int Com_StrCompare(const char* a, const char* b) {
    // The result carries no order, so it cannot serve as a sort comparison.
    return std::strcmp(a, b) == 0 ? 0 : -1;
}

int Com_StrCompareN(const char* a, const char* b, int count) {
    for (int i = 0; i < count; ++i) {
        // The difference is tested first, so a 0 found in `a` afterwards means that both texts
        // ended together.
        if (a[i] != b[i]) return -1;
        if (!a[i]) return 0;
    }
    return 0;
}

int Com_StrCompareNoCase(const char* a, const char* b) {
    return Com_StrCompareNoCaseN(a, b, kNoCaseLimit);
}

int Com_StrCompareNoCaseN(const char* a, const char* b, int count) {
    for (int i = 0; i < count; ++i) {
        if (FoldCase(a[i]) != FoldCase(b[i])) return -1;
        if (!a[i]) return 0;
    }
    return 0;
}

void Com_CopyBytes(void* destination, const void* source, int count) {
    // memmove: a block copied onto itself, or shifted within one buffer, stays whole.
    if (count > 0) std::memmove(destination, source, static_cast<std::size_t>(count));
}

void Com_StrCopyBounded(char* destination, const char* source, std::size_t size) {
    if (size == 0) return;
    if (!source) source = "";
    const std::size_t length = std::strlen(source);
    // One byte is held back for the terminator: with size 4, "abcdef" becomes "abc".
    const std::size_t kept = length < size ? length : size - 1;
    std::memcpy(destination, source, kept);
    destination[kept] = 0;
}

const char* Com_PathTail(const char* path) {
    const char* tail = path;
    // A path ending in a separator yields an empty string, not null.
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\') tail = p + 1;
    return tail;
}

void Com_CutExtension(const char* path, char* out, std::size_t out_size) {
    if (out_size == 0) return;
    std::size_t i = 0;
    // The first dot counts wherever it stands, even in a folder name: "a.b/c" gives "a".
    while (path[i] && path[i] != '.' && i < out_size - 1) {
        out[i] = path[i];
        ++i;
    }
    out[i] = 0;
}

void Com_BaseName(const char* path, char* out, std::size_t out_size) {
    if (out_size == 0) return;
    const char* dot = std::strrchr(path, '.');
    // Without a dot the range is empty, so a name that has no extension also comes out as kNoName.
    if (!dot) dot = path;
    const char* folder_end = path - 1;  // the position before the path when no '/' precedes the dot
    for (const char* p = path; p < dot; ++p)
        if (*p == '/') folder_end = p;
    if (dot <= folder_end + 1) {
        Com_StrCopyBounded(out, kNoName, out_size);
        return;
    }
    // For "progs/player.mdl" the dot is at 12 and the '/' at 5, so 6 characters are kept:
    // "player". Only '/' separates folders here, though Com_PathTail takes '\\' as well.
    const std::size_t length = static_cast<std::size_t>(dot - (folder_end + 1));
    const std::size_t kept = length < out_size ? length : out_size - 1;
    std::memcpy(out, folder_end + 1, kept);
    out[kept] = 0;
}

void Com_EnsureExtension(char* path, const char* extension, std::size_t size) {
    const std::size_t length = std::strlen(path);
    // Walks back to the last '/', never looking at the first character: ".cfg" has no extension.
    for (std::size_t i = length; i > 1;) {
        --i;
        if (path[i] == '/') break;
        if (path[i] == '.') return;
    }
    // With no room for even one more character the path stays unchanged.
    if (length + 1 >= size) return;
    Com_StrCopyBounded(path + length, extension, size - length);
}

std::string Com_VFormat(std::size_t limit, const char* format, va_list args) {
    va_list again;
    // The measuring pass uses up `args`, so the second pass needs its own copy.
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    std::string text;
    // A formatting error gives a negative length and, like empty output, returns an empty string.
    if (length > 0) {
        std::size_t kept = static_cast<std::size_t>(length);
        if (limit && kept > limit - 1) kept = limit - 1;
        text.resize(kept);
        std::vsnprintf(text.data(), kept + 1, format, again);
        // A %c argument of 0 leaves a NUL inside the text; the string is shortened to end there.
        text.resize(std::strlen(text.c_str()));
    }
    va_end(again);
    return text;
}

std::string Com_FormatText(std::size_t limit, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = Com_VFormat(limit, format, args);
    va_end(args);
    return text;
}

const char* Com_Format(const char* format, ...) {
    char* buffer = format_ring_.buffers[format_ring_.next];
    format_ring_.next = (format_ring_.next + 1) % kFormatBuffers;
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, kFormatBufferSize, format, args);
    va_end(args);
    return buffer;
}
