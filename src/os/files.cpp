#include "os/files.h"

#include "os/error.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

struct file_slots {
    std::FILE* streams[kMaxFileSlots] = {};
};

file_slots slots;

bool ValidSlot(int slot) {
    return slot > 0 && slot < kMaxFileSlots && slots.streams[slot] != nullptr;
}

// The first empty slot; fatal when every slot is taken. Searched before the file is touched.
int FindFreeSlot() {
    for (int slot = 1; slot < kMaxFileSlots; ++slot)
        if (!slots.streams[slot]) return slot;
    Sys_Fatal("out of handles");
}

unsigned char FoldCase(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (FoldCase(static_cast<unsigned char>(a[i])) != FoldCase(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Order without regard to case; names that differ only in case fall back to the exact order,
// so that a listing is the same on every run.
bool LessNoCase(const std::string& a, const std::string& b) {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        const unsigned char ca = FoldCase(static_cast<unsigned char>(a[i]));
        const unsigned char cb = FoldCase(static_cast<unsigned char>(b[i]));
        if (ca != cb) return ca < cb;
    }
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b;
}

bool NameExists(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

// The entry of `folder` that equals `name` without regard to case (the exact order breaks ties
// between several such entries); empty when there is none.
std::string FindNoCase(const std::string& folder, std::string_view name) {
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return {};
    std::string best;
    while (dirent* entry = readdir(dir)) {
        const std::string_view candidate(entry->d_name);
        if (candidate == "." || candidate == "..") continue;
        if (EqualNoCase(candidate, name) && (best.empty() || candidate < best)) best = candidate;
    }
    closedir(dir);
    return best;
}

enum class EntryKind { File, Folder };

std::vector<std::string> ListEntries(const char* folder, const char* pattern, EntryKind kind) {
    std::vector<std::string> names;
    std::string resolved = Sys_ResolvePath(folder && *folder ? folder : ".");
    DIR* dir = opendir(resolved.c_str());
    if (!dir) return names;
    const int dir_fd = dirfd(dir);
    const std::string_view wanted = pattern ? pattern : "*";
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        struct stat info;
        // Follows links, so a linked folder or file counts as what it points at.
        if (fstatat(dir_fd, entry->d_name, &info, 0) != 0) continue;
        const bool is_folder = S_ISDIR(info.st_mode);
        if (kind == EntryKind::Folder ? !is_folder : !S_ISREG(info.st_mode)) continue;
        if (Sys_MatchPattern(wanted, entry->d_name)) names.emplace_back(entry->d_name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end(), LessNoCase);
    return names;
}

bool IsReadMode(const char* mode) {
    return mode[0] == 'r' && !std::strchr(mode, '+');
}

bool WriteAll(int fd, const void* data, std::size_t length) {
    const char* bytes = static_cast<const char*>(data);
    while (length > 0) {
        const ssize_t written = write(fd, bytes, length);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // A device that takes nothing and reports no error would have this loop spin forever.
        if (written == 0) {
            errno = ENOSPC;
            return false;
        }
        bytes += written;
        length -= static_cast<std::size_t>(written);
    }
    return true;
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

int OpenForWrite(const char* path, bool fatal) {
    const int slot = FindFreeSlot();
    FileHandle stream = Sys_OpenStream(path, "wb");
    if (!stream) {
        if (fatal) Sys_Fatal("Error opening %s: %s", path, std::strerror(errno));
        return -1;
    }
    slots.streams[slot] = stream.release();
    return slot;
}

}  // namespace

int Sys_OpenForRead(const char* path, int& slot) {
    const int free_slot = FindFreeSlot();
    FileHandle handle = Sys_OpenStream(path, "rb");
    if (!handle) {
        slot = -1;
        return -1;
    }
    std::FILE* stream = handle.release();
    slots.streams[free_slot] = stream;
    slot = free_slot;

    const long position = std::ftell(stream);
    std::fseek(stream, 0, SEEK_END);
    const long length = std::ftell(stream);
    std::fseek(stream, position, SEEK_SET);
    return static_cast<int>(length);
}

int Sys_OpenForWrite(const char* path) {
    return OpenForWrite(path, true);
}

int Sys_TryOpenForWrite(const char* path) {
    return OpenForWrite(path, false);
}

void Sys_CloseFile(int slot) {
    if (!ValidSlot(slot)) return;
    std::fclose(slots.streams[slot]);
    slots.streams[slot] = nullptr;
}

void Sys_SeekFile(int slot, long offset) {
    if (!ValidSlot(slot)) return;
    std::fseek(slots.streams[slot], offset, SEEK_SET);
}

int Sys_ReadFile(int slot, void* destination, int count) {
    if (!ValidSlot(slot) || count <= 0) return 0;
    return static_cast<int>(std::fread(destination, 1, static_cast<std::size_t>(count), slots.streams[slot]));
}

int Sys_WriteFile(int slot, const void* data, int count) {
    if (!ValidSlot(slot) || count <= 0) return 0;
    return static_cast<int>(std::fwrite(data, 1, static_cast<std::size_t>(count), slots.streams[slot]));
}

std::FILE* Sys_SlotStream(int slot) {
    return ValidSlot(slot) ? slots.streams[slot] : nullptr;
}

int Sys_OpenSlotCount() {
    int count = 0;
    for (int slot = 1; slot < kMaxFileSlots; ++slot)
        if (slots.streams[slot]) ++count;
    return count;
}

int Sys_FileExists(const char* path) {
    return Sys_OpenStream(path, "rb") ? 1 : -1;
}

void Sys_MakeDirectory(const char* path) {
    mkdir(Sys_ResolvePath(path).c_str(), 0777);
}

std::string Sys_ResolvePath(std::string_view path) {
    std::string given(path);
    std::replace(given.begin(), given.end(), '\\', '/');
    if (given.empty() || NameExists(given)) return given;

    std::string resolved;
    std::size_t start = 0;
    if (given[0] == '/') {
        resolved = "/";
        start = 1;
    }
    // Once a component is missing, nothing below it can exist: the rest is kept as given.
    bool missing = false;
    while (start <= given.size()) {
        std::size_t slash = given.find('/', start);
        if (slash == std::string::npos) slash = given.size();
        std::string component = given.substr(start, slash - start);
        if (!component.empty() && !missing && component != "." && component != "..") {
            if (!NameExists(resolved + component)) {
                std::string found = FindNoCase(resolved, component);
                if (found.empty())
                    missing = true;
                else
                    component = std::move(found);
            }
        }
        resolved += component;
        if (slash < given.size()) resolved += '/';
        start = slash + 1;
    }
    return resolved;
}

FileHandle Sys_OpenStream(const char* path, const char* mode) {
    if (!path || !mode) return nullptr;
    const std::string resolved = Sys_ResolvePath(path);
    // "e": the descriptor is not handed on to programs that the engine starts.
    const std::string mode_text = std::string(mode) + "e";
    FileHandle stream{std::fopen(resolved.c_str(), mode_text.c_str())};
    if (!stream) return nullptr;
    if (IsReadMode(mode)) {
        // A folder opens for reading here; it is not a file to the engine.
        struct stat info;
        if (fstat(fileno(stream.get()), &info) == 0 && S_ISDIR(info.st_mode)) {
            stream.reset();
            errno = EISDIR;
            return nullptr;
        }
    }
    return stream;
}

bool Sys_ReadWholeFile(const char* path, std::string& out) {
    out.clear();
    const FileHandle stream = Sys_OpenStream(path, "rb");
    if (!stream) return false;
    char chunk[8192];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, stream.get())) > 0) out.append(chunk, got);
    return true;
}

std::vector<std::string> Sys_ListFiles(const char* folder, const char* pattern) {
    return ListEntries(folder, pattern, EntryKind::File);
}

std::vector<std::string> Sys_ListFolders(const char* folder, const char* pattern) {
    return ListEntries(folder, pattern, EntryKind::Folder);
}

bool Sys_MatchPattern(std::string_view pattern, std::string_view name) {
    const bool name_has_dot = name.find('.') != std::string_view::npos;
    std::size_t p = 0, n = 0;
    // Where to resume after the last '*': the pattern just past it and the name it stood at.
    std::size_t star_p = std::string_view::npos, star_n = 0;
    while (true) {
        if (n == name.size()) {
            // At the end of a name without a dot, a '.' of the pattern stands for the missing
            // extension: "*." lists names without one and "*.*" lists every name.
            while (p < pattern.size() && (pattern[p] == '*' || (pattern[p] == '.' && !name_has_dot))) ++p;
            if (p == pattern.size()) return true;
        } else if (p < pattern.size()) {
            const char pc = pattern[p];
            if (pc == '*') {
                star_p = ++p;
                star_n = n;
                continue;
            }
            if (pc == '?' ||
                FoldCase(static_cast<unsigned char>(pc)) == FoldCase(static_cast<unsigned char>(name[n]))) {
                ++p;
                ++n;
                continue;
            }
        }
        // A mismatch: let the last '*' take one more character, if there is one.
        if (star_p == std::string_view::npos || star_n >= name.size()) return false;
        p = star_p;
        n = ++star_n;
    }
}

bool Sys_ReplaceFile(const char* path, const void* data, std::size_t length, std::string* error,
                     bool* created) {
    if (created) *created = false;
    const std::string target = Sys_ResolvePath(path);
    const std::string temporary = target + ".tmp";
    auto fail = [&](int code, bool remove_temporary) {
        if (error) *error = std::strerror(code);
        if (remove_temporary) unlink(temporary.c_str());
        return false;
    };

    // The new file keeps the permissions of the one it replaces.
    mode_t permissions = 0666;
    struct stat old_info;
    const bool had_old = stat(target.c_str(), &old_info) == 0;
    if (had_old) permissions = old_info.st_mode & 07777;

    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return fail(errno, false);
    if (created) *created = true;
    if (had_old) fchmod(fd, permissions);
    if (!WriteAll(fd, data, length) || fsync(fd) != 0) {
        const int code = errno;
        close(fd);
        return fail(code, true);
    }
    if (close(fd) != 0) return fail(errno, true);
    if (rename(temporary.c_str(), target.c_str()) != 0) return fail(errno, true);

    // Makes the rename itself durable; a failure here no longer endangers either file.
    const int folder_fd = open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_fd >= 0) {
        fsync(folder_fd);
        close(folder_fd);
    }
    return true;
}

std::string Sys_CurrentFolder() {
    std::vector<char> buffer(1024);
    while (true) {
        if (getcwd(buffer.data(), buffer.size())) return buffer.data();
        if (errno != ERANGE) return {};
        buffer.resize(buffer.size() * 2);
    }
}
