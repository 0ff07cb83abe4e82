// Image files (TGA, JPEG, PCX, PNG): the search for an image by base name through the theme,
// map and models folders, the readers and the writers. Every reader returns width x height RGBA pixels,
// top row first, in a buffer from std::malloc that the caller frees (Image_Free), or null with
// a message; the size is left in image_width and image_height.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The largest width and height any reader accepts.
inline constexpr int kMaxImageSide = 4096;
inline constexpr int kMaxPcxSide = 1024;

extern int image_width;  // of the last image read
extern int image_height;

struct image_hooks_t {
    // The name of the map that the local server runs ("" or null when none).
    const char* (*server_map_name)() = nullptr;
};
extern image_hooks_t image_hooks;

// Finds `name` (an extension and everything after the first '.' are dropped, '*' becomes '#')
// in the theme's "progs" and plain folders, first under the current map's folder, then the
// theme folder, then its models folder. Null (and "'%s' external texture not found" when
// `complain`) when no image is found. Never reads anything on a dedicated server.
std::uint8_t* SearchIMAGE(const char* name, bool complain);
// Tries "<path>.tga", ".jpg", ".pcx" and ".png" in that order; the first file that opens is
// decoded, and its result (even null) is returned.
std::uint8_t* LoadIMAGE(const char* path);
// SearchIMAGE and an upload through GL_LoadTexture (alpha when any pixel's alpha is below 255).
// The texture number, or 0 when not found or on a dedicated server.
int GL_TextureFromImageFile(const char* name, bool complain, bool mipmap);

// The readers, over a whole file in memory; `name` is for messages.
std::uint8_t* LoadTGA(const std::uint8_t* data, std::size_t size, const char* name);
std::uint8_t* Image_ReadJPG(const std::uint8_t* data, std::size_t size, const char* name);
std::uint8_t* Image_ReadPCX(const std::uint8_t* data, std::size_t size, const char* name);
std::uint8_t* Png_LoadImage(const std::uint8_t* data, std::size_t size, const char* name);

void Image_Free(std::uint8_t* pixels);

// The writers, over rows of 3 bytes a pixel given bottom row first (as GL reads them back);
// each appends the whole file to `out` and returns false (leaving `out` as it was) when the
// size is 0 or the library fails.
// TGA: uncompressed true colour from red-green-blue rows packed together.
bool Image_EncodeTga(const std::uint8_t* pixels, int width, int height, std::vector<std::uint8_t>& out);
// JPEG at `quality` (1..100) from rows `row_bytes` apart, red-green-blue or (`bgr`) blue-green-red.
bool Image_EncodeJpeg(const std::uint8_t* pixels, int width, int height, std::size_t row_bytes, bool bgr,
                      int quality, std::vector<std::uint8_t>& out);
// PNG from red-green-blue rows packed together.
bool Image_EncodePng(const std::uint8_t* pixels, int width, int height, std::vector<std::uint8_t>& out);

// For the readers: true when both sides are 1 to kMaxImageSide; else prints why, naming the file.
bool Image_CheckSize(const char* name, long long width, long long height);
