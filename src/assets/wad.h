// WAD files: archives of lumps with a directory of 32-byte entries. "gfx.wad" (WAD2) holds
// the 2-D pictures and is loaded whole at start-up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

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

// Loads the WAD2 file whole onto the hunk. Fatal when missing or not WAD2, or when a lump or
// a picture's pixels lie outside the file ("W_LoadWadFile: <path>: lump "<name>": <fault>").
void W_LoadWadFile(const char* path);
// The lump's directory entry / bytes as stored. Fatal "W_GetLumpinfo: %s not found" when missing.
lumpinfo_t* W_GetLumpinfo(const char* name);
const std::uint8_t* W_GetLumpData(const char* name);
// Null instead of failing (for tests).
const std::uint8_t* W_FindLumpData(const char* name);

// A picture lump read from its header: width x height palette indices at `pixels`, inside the
// loaded file (W_LoadWadFile has checked that they fit).
struct wad_picture {
    int width = 0;
    int height = 0;
    const std::uint8_t* pixels = nullptr;
};
// The picture lump `name`; all zero for a lump that is not a picture. Fatal as W_GetLumpinfo.
wad_picture W_GetPicture(const char* name);
// Width and height of a picture become their little-endian reading.
void W_SwapPicHeader(qpic_t* picture);

// WAD3 files hold the textures of version-30 maps. Their directories are merged into one
// table that lives for the whole run: a later file (or a later entry) with a name already in
// the table takes its place. The files stay open while the table refers to them.
inline constexpr int kMaxTextureLumps = 16384;

struct texlump_t {
    char name[kWadNameSize];  // cleaned; empty ends the used part of the table
    std::FILE* file;          // the WAD3 file it lies in
    long start;               // where the WAD3 file begins in that stream (inside a pack, not 0)
    std::int32_t position;    // of the lump, from the start of the WAD3 file
    std::int32_t size;        // on disk
};

extern texlump_t texlumps[kMaxTextureLumps];

// Adds one WAD3 file (through the search path) to the table. Every problem is printed and only
// ends the loading of that file, which then adds nothing; a missing file is printed only with
// `complain`.
void W_LoadTextureWadFile(const char* path, bool complain);
// Empties the table and closes its files, as though no WAD3 file had been added (for tests).
void W_ClearTextureWads();
// Reads and converts the texture `name` (see W_MiptexToRGBA). Null with image_width and
// image_height 0 when it is not in the table; null with "W_GetTexture: corrupt WAD3 file" when
// its file cannot be read.
std::uint8_t* W_GetTexture(const char* name);
// Converts a texture lump (name, size, four mip offsets from the lump's start, the levels, a
// colour count and 256 RGB triples) to RGBA of its level 0, from std::malloc (free with
// Image_Free), and sets image_width and image_height. In a texture whose name begins with '{'
// index 255 is transparent black. Null, with a message naming `where`, for a lump whose
// pixels or palette lie outside its `size` bytes or whose size is out of range.
std::uint8_t* W_MiptexToRGBA(const std::uint8_t* lump, std::size_t size, const char* where);
