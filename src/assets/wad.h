// WAD files: archives of lumps with a directory of 32-byte entries. "gfx.wad" (WAD2) holds
// the 2-D pictures and is loaded whole at start-up.
#pragma once

#include <cstdint>

inline constexpr int kWadHeaderSize = 12;
inline constexpr int kWadEntrySize = 32;
inline constexpr int kWadNameSize = 16;

enum WadLumpType : std::uint8_t { TYP_PICTURE = 'B' };

// A directory entry, in host order after W_LoadWadFile.
struct lumpinfo_t {
    std::int32_t filepos;
    std::int32_t disksize;
    std::int32_t size;
    std::uint8_t type;
    std::uint8_t compression;
    std::uint8_t pad1, pad2;
    char name[kWadNameSize];
};
static_assert(sizeof(lumpinfo_t) == kWadEntrySize);

// The header of a picture lump and of an ".lmp" picture file; pixels follow.
struct qpic_t {
    std::int32_t width;
    std::int32_t height;
};

// Copies `in` into a 16-byte field: at most 16 characters, A-Z lowered, NUL-filled.
void W_CleanupName(const char* in, char* out);

// Loads the WAD2 file whole onto the hunk. Fatal when missing or not WAD2.
void W_LoadWadFile(const char* path);
// The lump's directory entry / data. Fatal "W_GetLumpinfo: %s not found" when missing.
lumpinfo_t* W_GetLumpinfo(const char* name);
void* W_GetLumpData(const char* name);
// Null instead of failing.
void* W_FindLumpData(const char* name);
// Width and height of a picture become their little-endian reading.
void W_SwapPicHeader(qpic_t* picture);
