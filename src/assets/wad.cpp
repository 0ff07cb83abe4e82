#include "assets/wad.h"

#include "core/byteorder.h"
#include "core/error.h"
#include "core/files.h"
#include "core/memory.h"
#include "core/reader.h"
#include "os/error.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace {

constexpr char kWad2Id[4] = {'W', 'A', 'D', '2'};
constexpr int kPictureHeaderSize = 8;

struct wad_state {
    std::uint8_t* base = nullptr;
    int numlumps = 0;
    lumpinfo_t* lumps = nullptr;    // host order, names cleaned
    std::uint8_t** data = nullptr;  // each lump's data, 4-byte aligned
};

wad_state wad;

lumpinfo_t* FindLump(const char* name) {
    char clean[kWadNameSize];
    W_CleanupName(name, clean);
    for (int i = 0; i < wad.numlumps; ++i)
        if (std::strncmp(wad.lumps[i].name, clean, kWadNameSize) == 0) return &wad.lumps[i];
    return nullptr;
}

std::uint8_t* LumpData(const lumpinfo_t* lump) {
    return wad.data[lump - wad.lumps];
}

// Checks a directory entry against the file and makes its picture header host order.
void PrepareLump(const char* path, const Reader& file, lumpinfo_t& lump, std::uint8_t*& data) {
    const std::int64_t end = static_cast<std::int64_t>(file.size());
    const std::string name(lump.name, strnlen(lump.name, kWadNameSize));
    if (lump.filepos < 0 || lump.size < 0 || lump.disksize < 0 ||
        lump.filepos + std::int64_t{lump.size} > end || lump.filepos + std::int64_t{lump.disksize} > end)
        Sys_Fatal("W_LoadWadFile: %s: lump \"%s\" lies outside the file", path, name.c_str());

    data = wad.base + lump.filepos;
    if (lump.type != TYP_PICTURE) return;

    if (lump.size < kPictureHeaderSize)
        Sys_Fatal("W_LoadWadFile: %s: picture \"%s\" has no room for its size", path, name.c_str());
    Reader header = file.sub(lump.filepos, kPictureHeaderSize);
    const std::int32_t width = header.i32();
    const std::int32_t height = header.i32();
    if (width < 0 || height < 0 ||
        std::int64_t{width} * height > std::int64_t{lump.size} - kPictureHeaderSize)
        Sys_Fatal("W_LoadWadFile: %s: picture \"%s\" (%i x %i) is larger than its lump", path, name.c_str(),
                  width, height);
    // Callers read the picture header as integers, so a lump that the file leaves unaligned
    // is given an aligned copy of its own.
    if (reinterpret_cast<std::uintptr_t>(data) % alignof(qpic_t) != 0) {
        auto* copy = static_cast<std::uint8_t*>(Hunk_AllocName(lump.size, "wadlump"));
        std::memcpy(copy, data, static_cast<std::size_t>(lump.size));
        data = copy;
    }
    qpic_t picture{width, height};
    std::memcpy(data, &picture, sizeof picture);
}

}  // namespace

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
        if (numlumps < 0 || directory < 0 ||
            directory + std::int64_t{numlumps} * kWadEntrySize > std::int64_t{length})
            Sys_Fatal("W_LoadWadFile: %s: the directory of %i lumps at %i lies outside the file", path,
                      numlumps, directory);

        wad.base = base;
        wad.numlumps = 0;
        wad.lumps = Hunk_AllocArray<lumpinfo_t>(numlumps, "waddir");
        wad.data = Hunk_AllocArray<std::uint8_t*>(numlumps, "waddir");
        Reader entries = file.sub(directory, std::int64_t{numlumps} * kWadEntrySize);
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
            PrepareLump(path, file, lump, wad.data[i]);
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

void* W_GetLumpData(const char* name) {
    return LumpData(W_GetLumpinfo(name));
}

void* W_FindLumpData(const char* name) {
    const lumpinfo_t* lump = FindLump(name);
    return lump ? LumpData(lump) : nullptr;
}

void W_SwapPicHeader(qpic_t* picture) {
    unsigned char bytes[sizeof(qpic_t)];
    std::memcpy(bytes, picture, sizeof bytes);
    picture->width = Byte_ReadLE32(bytes);
    picture->height = Byte_ReadLE32(bytes + 4);
}
