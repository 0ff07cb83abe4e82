// The texture manager: every texture made from pixel data passes through GL_LoadTexture. It
// keeps the table of textures handed out (identifier, CRC-16 of the pixels and size), so that
// asking again for the same texture returns the same number without a second upload. It does
// the CPU work of an upload (8-bit to RGBA, power-of-two scaling, mipmap levels) and hands each
// finished level to the upload hooks, which the renderer sets; without them (a dedicated
// server, the tests) nothing is uploaded and numbers are still handed out.
#pragma once

#include "core/cvar.h"

#include <cstddef>
#include <cstdint>

inline constexpr int kMaxGLTextures = 2048;
inline constexpr int kTextureIdentifierSize = 64;  // 63 characters and the terminator
inline constexpr int kMaxConvertPixels = 262144;   // 8-bit pixels converted in the static buffer
inline constexpr int kMaxScaledTextureSize = 1024;
inline constexpr int kTransparentPaletteIndex = 255;

// The filter values of the graphics library, as the filter table and the hooks pass them.
enum TextureFilter : int {
    kFilterNearest = 9728,
    kFilterLinear = 9729,
    kFilterNearestMipmapNearest = 9984,
    kFilterLinearMipmapNearest = 9985,
    kFilterNearestMipmapLinear = 9986,
    kFilterLinearMipmapLinear = 9987,
};

// Internal formats of uploads: opaque textures and textures with alpha.
inline constexpr int kSolidTextureFormat = 3;
inline constexpr int kAlphaTextureFormat = 4;

// One texture handed out. Records are only appended.
struct texcache_t {
    std::int32_t width;  // of the data passed in, before scaling
    std::int32_t height;
    std::int32_t texnum;         // the texture number
    std::int32_t bytesperpixel;  // 1 (palette indices) or 4 (RGBA)
    char identifier[kTextureIdentifierSize];
    std::int32_t mipmap;  // 1 when uploaded with mipmap levels
    std::uint16_t crc;    // CRC-16 of width x height x bytesperpixel bytes of the data
    // The identifier that the caller asked for, before a clash renamed it; a later request
    // for that identifier with the same pixels finds this record again.
    char requested[kTextureIdentifierSize];
};

// What the renderer does with a finished texture. Each hook may be null.
struct texture_upload_hooks {
    void (*bind)(int texnum) = nullptr;
    // One level of RGBA pixels; `alpha` chooses kAlphaTextureFormat over kSolidTextureFormat.
    void (*upload)(int level, int width, int height, const std::uint8_t* rgba, bool alpha) = nullptr;
    // Minification and magnification filters of the bound texture.
    void (*set_filters)(int min, int mag) = nullptr;
};
extern texture_upload_hooks texture_hooks;

// The texture manager's state, read by other uploaders.
struct texture_state {
    texcache_t list[kMaxGLTextures] = {};
    int count = 0;  // records in use in `list`
    // The next texture number (starts at 1). Other uploaders take numbers from it too:
    // `int first = textures.extension_number; textures.extension_number += count;`
    int extension_number = 1;
    // The current filter pair (gl_texturemode).
    int filter_min = kFilterLinearMipmapLinear;
    int filter_max = kFilterLinear;
    // Internal formats that uploads use; others read them for their own uploads.
    int solid_format = kSolidTextureFormat;
    int alpha_format = kAlphaTextureFormat;
};
extern texture_state textures;

// Image-search diagnostics, read by the map loader and the image search. The host defines and
// registers them among its own variables, so that they keep their place in "config.cfg".
extern cvar_rec debug_textures_open;
extern cvar_rec debug_textures_fail;

// Registers debug_textures_open and debug_textures_fail where the host has not (tools and
// tests that run the loaders without the host).
void GL_TextureManagerInit();

// Returns the texture number for `identifier` with these pixels, uploading only a texture not
// seen before. `data` holds width x height x bytesperpixel bytes (1: palette indices through
// vid_rgbapalette, index 255 transparent; 4: RGBA). An empty identifier becomes "argh_N"; an
// identifier taken by other pixels becomes "<identifier>_N", which a later request for the
// same identifier and pixels finds again. Either way the identifier of the texture returned is
// written back into `identifier` (its base cut to fit `identifier_size` bytes). A texture
// without pixels (a side below 1) gets a number and nothing is uploaded. A full table is a
// Host_Error; a bytesperpixel other than 1 and 4 is fatal.
int GL_LoadTexture(char* identifier, std::size_t identifier_size, int width, int height,
                   const std::uint8_t* data, bool mipmap, bool alpha, int bytesperpixel);
template <std::size_t N>
int GL_LoadTexture(char (&identifier)[N], int width, int height, const std::uint8_t* data, bool mipmap,
                   bool alpha, int bytesperpixel) {
    return GL_LoadTexture(identifier, N, width, height, data, mipmap, alpha, bytesperpixel);
}

// The power-of-two size an upload scales `size` to: at least 2, at most gl_max_size (when that
// variable exists and is at least 1) and kMaxScaledTextureSize.
int GL_ScaledSize(int size);

// The "gl_texturemode" command: prints the current filter, or sets one for every mipmapped texture.
void GL_SetTextureMode_f();
// The "resetTextures" command: binds every texture and sets the current filters on mipmapped ones.
void GL_ResetTextures_f();
