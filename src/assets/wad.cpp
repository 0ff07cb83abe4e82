/*
 * Serves lumps from archives held in two ways. The WAD2 file stays whole in memory: its directory
 * is checked entry by entry at load, so later lookups hand out pointers straight into it. WAD3
 * files stay open on disk: loading merges their directories into texlumps, found through a map
 * from cleaned name to slot, and W_GetTexture reads and converts the bytes on each request. Stored
 * and requested names both pass through W_CleanupName, so lookups ignore the case of A-Z.
 */
#include "assets/wad.h"

#include "assets/image.h"
#include "core/console.h"
#include "core/error.h"
#include "core/files.h"
#include "core/memory.h"
#include "core/reader.h"
#include "core/strings.h"
#include "os/error.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

texlump_t texlumps[kMaxTextureLumps];

namespace {

constexpr char kWad2Id[4] = {'W', 'A', 'D', '2'};

// Both pointers refer to hunk memory that this code does not free. numlumps stays 0 until the
// whole directory has passed, so FindLump sees no unchecked lumps.
struct wad_state {
    const std::uint8_t* base = nullptr;
    int numlumps = 0;
    lumpinfo_t* lumps = nullptr;  // host order, names cleaned
};

wad_state wad;

constexpr char kWad3Id[4] = {'W', 'A', 'D', '3'};
constexpr int kMipLevels = 4;
constexpr int kMiptexPaletteBytes = 768;
constexpr int kMiptexColourCountSize = 2;
constexpr char kMaskedTexturePrefix = '{';
constexpr std::uint8_t kMaskedIndex = 255;

// A WAD3 stream and the number of table entries that refer to it; it is closed at 0.
struct open_wad {
    FileHandle file;
    int references;
};

// A slot belongs to its name until W_ClearTextureWads, so replacing an entry leaves the index
// alone. Each stream's reference count must equal the number of used slots that hold it, or
// CloseUnused would close a stream still in use.
struct texture_wad_state {
    int used = 0;                                // entries in use, from the front
    std::unordered_map<std::string, int> index;  // cleaned name -> entry
    std::vector<open_wad> files;
};

texture_wad_state texwads;

// A 16-character name fills the field without a terminator, so the key's length comes from strnlen
// instead of a NUL.
std::string CleanKey(const char* name) {
    char clean[kWadNameSize];
    W_CleanupName(name, clean);
    return std::string(clean, strnlen(clean, kWadNameSize));
}

// Searches by stream because positions in files shift when CloseUnused erases one. Callers
// dereference the result unchecked, so the stream must already be in files.
open_wad* OpenWad(std::FILE* file) {
    for (open_wad& wad3 : texwads.files)
        if (wad3.file.get() == file) return &wad3;
    return nullptr;
}

// Closes the streams that no entry refers to any more.
void CloseUnused() {
    // Going backwards keeps the indices still to be visited valid after an erase.
    for (std::size_t i = texwads.files.size(); i-- > 0;) {
        if (texwads.files[i].references > 0) continue;
        texwads.files.erase(texwads.files.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

// A directory entry of a WAD3 file, as read.
struct wad3_entry {
    char name[kWadNameSize];
    std::int32_t position;
    std::int32_t size;
};

// Reads the header and directory of a WAD3 file opened at `start`; false (printed) on failure.
bool ReadWad3Directory(std::FILE* file, long start, int length, const char* path,
                       std::vector<wad3_entry>& out) {
    std::uint8_t header_bytes[kWadHeaderSize];
    if (std::fread(header_bytes, 1, sizeof header_bytes, file) != sizeof header_bytes) {
        Con_Write("W_LoadTextureWadFile: unable to read wad header\n");
        return false;
    }
    Reader header(header_bytes, sizeof header_bytes, path);
    if (std::memcmp(header.take(4), kWad3Id, 4) != 0) {
        Con_Write("W_LoadTextureWadFile: Wad file %s doesn't have WAD3 id\n", path);
        return false;
    }
    const std::int32_t count = header.i32();
    const std::int32_t directory = header.i32();
    if (count < 1 || count > kMaxTextureLumps) {
        Con_Write("W_LoadTextureWadFile: invalid number of lumps (%i)\n", count);
        return false;
    }
    if (directory < 0 || directory > length || std::fseek(file, start + directory, SEEK_SET) != 0) {
        Con_Write("W_LoadTextureWadFile: unable to seek to lump table\n");
        return false;
    }
    std::vector<std::uint8_t> bytes;
    try {
        bytes.resize(static_cast<std::size_t>(count) * kWadEntrySize);
    } catch (const std::bad_alloc&) {
        Con_Write("W_LoadTextureWadFile: unable to allocate temporary memory for lump table\n");
        return false;
    }
    // Inside a pack the bytes after the WAD3 file belong to the next file, so the directory
    // must also end within the WAD3 file's own length.
    if (directory + std::int64_t{count} * kWadEntrySize > length ||
        std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
        Con_Write("W_LoadTextureWadFile: unable to read lump table\n");
        return false;
    }

    Reader entries(bytes.data(), bytes.size(), path);
    // Nothing here catches HostError, so each turn must consume exactly one entry: 4 + 4 + 8 + 16
    // = 32 bytes.
    for (int i = 0; i < count; ++i) {
        wad3_entry entry;
        entry.position = entries.i32();
        entry.size = entries.i32();  // on disk
        entries.skip(8);             // the unpacked size, type, compression and padding are not looked at
        char raw[kWadNameSize];
        entries.bytes(raw, sizeof raw);
        W_CleanupName(raw, entry.name);
        // The 64-bit sum cannot overflow. A bad entry is left out while the others still load, so
        // W_GetTexture can later seek and allocate without checking position and size again.
        if (entry.position < 0 || entry.size < 0 || entry.position + std::int64_t{entry.size} > length) {
            Con_Write("W_LoadTextureWadFile: %s: lump \"%.16s\" lies outside the file\n", path, entry.name);
            continue;
        }
        out.push_back(entry);
    }
    return true;
}

lumpinfo_t* FindLump(const char* name) {
    char clean[kWadNameSize];
    W_CleanupName(name, clean);
    // The first match is returned, so among duplicate names the earliest wins, unlike in the WAD3
    // table.
    for (int i = 0; i < wad.numlumps; ++i)
        if (std::strncmp(wad.lumps[i].name, clean, kWadNameSize) == 0) return &wad.lumps[i];
    return nullptr;
}

// Checks a directory entry against the file; a picture's pixels must fit in its lump, so that
// W_GetPicture can hand them out without a further check.
void CheckLump(const Reader& file, const lumpinfo_t& lump) {
    const std::string name(lump.name, strnlen(lump.name, kWadNameSize));
    // Spans the same bytes as file, but a range failure then names the lump. The first sub below
    // is called only for its check of disksize.
    const Reader named(file.data(), file.size(), file.name() + ": lump \"" + name + "\"");
    named.sub(lump.filepos, lump.disksize);
    Reader bytes = named.sub(lump.filepos, lump.size);
    if (lump.type != TYP_PICTURE) return;

    const std::int32_t width = bytes.i32();
    const std::int32_t height = bytes.i32();
    // remaining() is now the lump's size less the 8 header bytes: a 24 x 24 picture needs a size
    // of at least 8 + 576 = 584.
    bytes.check(width >= 0 && height >= 0 && std::int64_t{width} * height <= std::int64_t(bytes.remaining()),
                Com_Format("picture of %i x %i is larger than its lump", width, height));
}

const std::uint8_t* LumpData(const lumpinfo_t* lump) {
    return wad.base + lump->filepos;
}

}  // namespace

// A null name gives an all-NUL field; a name of 16 characters or more leaves out without a
// terminator.
void W_CleanupName(const char* in, char* out) {
    int i = 0;
    for (; in && i < kWadNameSize && in[i]; ++i) {
        const char c = in[i];
        out[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    for (; i < kWadNameSize; ++i) out[i] = '\0';
}

void W_LoadWadFile(const char* path) {
    std::uint8_t* base = Com_LoadToHunk(path);
    if (!base) Sys_Fatal("W_LoadWadFile: couldn't load %s. Its the workdir set?", path);
    const int length = com_loadsize;
    if (length < 4 || std::memcmp(base, kWad2Id, 4) != 0)
        Sys_Fatal("Wad file %s doesn't have WAD2 id\n", path);

    try {
        Reader file(base, static_cast<std::size_t>(length), path);
        file.skip(4);
        const std::int32_t numlumps = file.i32();
        const std::int32_t directory = file.i32();
        file.check(numlumps >= 0, Com_Format("negative lump count %i", numlumps));
        // Claiming the whole directory range before the allocation makes a lump count too large
        // for the file fail here. The 64-bit product keeps it from wrapping.
        Reader entries = file.sub(directory, std::int64_t{numlumps} * kWadEntrySize);

        wad.base = base;
        wad.numlumps = 0;
        wad.lumps = Hunk_AllocArray<lumpinfo_t>(numlumps, "waddir");
        for (int i = 0; i < numlumps; ++i) {
            lumpinfo_t& lump = wad.lumps[i];
            lump.filepos = entries.i32();
            entries.bytes(&lump.disksize, sizeof lump.disksize);  // kept as stored
            lump.size = entries.i32();
            lump.type = entries.u8();
            lump.compression = entries.u8();
            lump.pad1 = entries.u8();
            lump.pad2 = entries.u8();
            char raw[kWadNameSize];
            entries.bytes(raw, sizeof raw);
            W_CleanupName(raw, lump.name);  // reads at most the field's 16 bytes
            CheckLump(file, lump);
        }
        wad.numlumps = numlumps;
    } catch (const HostError& error) {
        Sys_Fatal("W_LoadWadFile: %s", error.what());
    }
}

lumpinfo_t* W_GetLumpinfo(const char* name) {
    lumpinfo_t* lump = FindLump(name);
    if (!lump) Sys_Fatal("W_GetLumpinfo: %s not found", name);
    return lump;
}

const std::uint8_t* W_GetLumpData(const char* name) {
    return LumpData(W_GetLumpinfo(name));
}

const std::uint8_t* W_FindLumpData(const char* name) {
    const lumpinfo_t* lump = FindLump(name);
    return lump ? LumpData(lump) : nullptr;
}

wad_picture W_GetPicture(const char* name) {
    const lumpinfo_t* lump = W_GetLumpinfo(name);
    if (lump->type != TYP_PICTURE) return {};
    Reader picture(LumpData(lump), static_cast<std::size_t>(lump->size), name);
    wad_picture out;
    out.width = picture.i32();
    out.height = picture.i32();
    // CheckLump has ruled out negative sizes, which the casts would turn into huge ones. The
    // pixels stay part of the loaded file, so the caller must not free them.
    out.pixels = picture.take(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height));
    return out;
}

void W_SwapPicHeader(qpic_t* picture) {
    unsigned char bytes[sizeof(qpic_t)];
    // The header is copied because the fields written below are the ones being decoded. On a
    // big-endian host a second call would undo the first.
    std::memcpy(bytes, picture, sizeof bytes);
    Reader header(bytes, sizeof bytes, "picture header");
    picture->width = header.i32();
    picture->height = header.i32();
}

void W_LoadTextureWadFile(const char* path, bool complain) {
    FileHandle stream;
    const int length = Com_OpenStream(path, stream);
    if (length < 0 || !stream) {
        if (complain) Con_Write("W_LoadTextureWadFile: couldn't find %s\n", path);
        return;
    }
    std::FILE* const file = stream.get();
    // Taken before anything moves the stream, since every later seek is relative to it.
    const long start = std::ftell(file);
    std::vector<wad3_entry> entries;
    if (start < 0 || !ReadWad3Directory(file, start, length, path, entries)) return;

    texwads.files.push_back({std::move(stream), 0});
    for (const wad3_entry& entry : entries) {
        const std::string key(entry.name, strnlen(entry.name, kWadNameSize));
        int slot;
        // A known name reuses its slot, so it still gets through when the table is full; the loop
        // stops at the first new name that finds no room.
        if (const auto found = texwads.index.find(key); found != texwads.index.end()) {
            slot = found->second;
        } else if (texwads.used < kMaxTextureLumps) {
            slot = texwads.used++;
            texwads.index.emplace(key, slot);
        } else {
            break;  // a full table drops the rest of the directory
        }
        texlump_t& lump = texlumps[slot];
        // The old reference is dropped before the new one is added, even when both are the same
        // stream because a name occurs twice in one file. A count may therefore touch 0 for a
        // moment, which is why closing waits until after the loop. If one file held only "sky" and
        // this one brings "sky" too, the old count falls from 1 to 0.
        if (lump.file) --OpenWad(lump.file)->references;
        ++OpenWad(file)->references;
        std::memcpy(lump.name, entry.name, kWadNameSize);
        lump.file = file;
        lump.start = start;
        lump.position = entry.position;
        lump.size = entry.size;
    }
    CloseUnused();
}

void W_ClearTextureWads() {
    for (int i = 0; i < texwads.used; ++i) texlumps[i] = texlump_t{};
    texwads.used = 0;
    texwads.index.clear();
    texwads.files.clear();
}

std::uint8_t* W_GetTexture(const char* name) {
    const auto found = texwads.index.find(CleanKey(name));
    if (found == texwads.index.end()) {
        image_width = image_height = 0;
        return nullptr;
    }
    const texlump_t& lump = texlumps[found->second];
    if (std::fseek(lump.file, lump.start + lump.position, SEEK_SET) != 0) {
        Con_Write("W_GetTexture: corrupt WAD3 file\n");
        return nullptr;
    }
    std::vector<std::uint8_t> bytes;
    try {
        bytes.resize(static_cast<std::size_t>(lump.size));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    if (std::fread(bytes.data(), 1, bytes.size(), lump.file) != bytes.size()) {
        Con_Write("W_GetTexture: corrupt WAD3 file\n");
        return nullptr;
    }
    const std::string where = Com_Format("%.16s", lump.name);
    return W_MiptexToRGBA(bytes.data(), bytes.size(), where.c_str());
}

std::uint8_t* W_MiptexToRGBA(const std::uint8_t* lump, std::size_t size, const char* where) {
    // Cleared first so that each failure below returns null with both sizes 0; they are set again
    // only once the pixels are complete.
    image_width = image_height = 0;
    try {
        Reader texture(lump, size, where);
        char name[kWadNameSize];
        texture.bytes(name, sizeof name);
        const std::uint32_t width = texture.u32();
        const std::uint32_t height = texture.u32();
        std::uint32_t offsets[kMipLevels];
        for (std::uint32_t& offset : offsets) offset = texture.u32();
        if (!Image_CheckSize(where, width, height)) return nullptr;

        const std::int64_t n = std::int64_t{width} * height;
        // With a first offset of 40 and 64 x 64 texels, n is 4096 and the levels take 4096 * 85 /
        // 64 = 5440 bytes, so the palette starts at 40 + 5440 + 2 = 5482 and ends at 6250. The
        // sums are 64-bit, so a large offset cannot wrap back into the lump. Both ranges are
        // checked before malloc, so a throw leaks nothing.
        const std::uint8_t* pixels = texture.sub(offsets[0], n).data();
        // The palette follows the four levels (n + n/4 + n/16 + n/64 bytes) and the colour count.
        const std::uint8_t* palette =
            texture.sub(offsets[0] + (n * 85) / 64 + kMiptexColourCountSize, kMiptexPaletteBytes).data();

        auto* out = static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(n) * 4));
        if (!out) return nullptr;
        const bool masked = name[0] == kMaskedTexturePrefix;
        for (std::int64_t i = 0; i < n; ++i) {
            const std::uint8_t index = pixels[i];
            std::uint8_t* texel = out + i * 4;
            if (masked && index == kMaskedIndex) {
                std::memset(texel, 0, 4);
            } else {
                std::memcpy(texel, palette + 3 * index, 3);
                texel[3] = 255;
            }
        }
        image_width = static_cast<int>(width);
        image_height = static_cast<int>(height);
        return out;
    } catch (const HostError& error) {
        Con_Write("W_MiptexToRGBA: %s\n", error.what());
        return nullptr;
    }
}
