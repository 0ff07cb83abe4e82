/*
 * Keeps one table of textures, so that an image asked for again under the same identifier is found
 * instead of uploaded anew. GL_LoadTexture settles the identifier, searches the table by name,
 * checksum and size, and adds an entry if nothing matches; the pixels are then expanded to RGBA,
 * scaled and sent through the renderer's hooks, with or without mipmaps. Without an upload hook
 * the table still fills and hands out numbers. The work buffers and the table are shared globals,
 * so loads must run one at a time. The two console functions walk the same table to set filters
 * again.
 */
#include "assets/texture_manager.h"

#include "assets/palette.h"
#include "core/cmd.h"
#include "core/console.h"
#include "core/crc.h"
#include "core/cvar.h"
#include "core/error.h"
#include "core/memory.h"
#include "core/strings.h"
#include "os/error.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

texture_upload_hooks texture_hooks;
texture_state textures;

namespace {

constexpr int kBytesPerTexel = 4;
constexpr int kStaticRowTexels = 256;  // rows below this width scale in the static row buffers
constexpr int kFixedOne = 65536;       // 1.0 in the 16.16 positions of the scaler

struct texture_filter {
    const char* name;
    int minimize;
    int maximize;
};

// Enlarging has no mipmap variants, so the third column is plain nearest or linear. Each minimize
// value occurs once, which lets GL_SetTextureMode_f find the current name by that value alone.
constexpr texture_filter kFilters[] = {
    {"GL_NEAREST", kFilterNearest, kFilterNearest},
    {"GL_LINEAR", kFilterLinear, kFilterLinear},
    {"GL_NEAREST_MIPMAP_NEAREST", kFilterNearestMipmapNearest, kFilterNearest},
    {"GL_LINEAR_MIPMAP_NEAREST", kFilterLinearMipmapNearest, kFilterLinear},
    {"GL_NEAREST_MIPMAP_LINEAR", kFilterNearestMipmapLinear, kFilterNearest},
    {"GL_LINEAR_MIPMAP_LINEAR", kFilterLinearMipmapLinear, kFilterLinear},
};

struct texture_manager_state {
    int empty_names = 0;  // suffix of the next generated "argh_N"
    int renames = 0;      // suffix of the next clash "<identifier>_N"

    // Work buffers, so that uploads at level load do not allocate.
    std::uint8_t converted[kMaxConvertPixels * kBytesPerTexel];
    // GL_ScaledSize never returns more than kMaxScaledTextureSize, so an upload of any source size
    // fits this buffer and the next.
    std::uint8_t mipmapped[kMaxScaledTextureSize * kMaxScaledTextureSize * kBytesPerTexel];
    std::uint8_t flat[kMaxScaledTextureSize * kMaxScaledTextureSize * kBytesPerTexel];
    // The two input rows that ResampleTexture blends between, already scaled to the output width.
    std::uint8_t row_a[kStaticRowTexels * kBytesPerTexel];
    std::uint8_t row_b[kStaticRowTexels * kBytesPerTexel];
};

texture_manager_state texman;

// The blocks come from Mem_AllocOrDie and are given back with free, so the default delete[] must
// not be used on them.
struct free_deleter {
    void operator()(void* p) const { std::free(p); }
};
using heap_bytes = std::unique_ptr<std::uint8_t[], free_deleter>;

heap_bytes HeapBytes(std::size_t count) {
    return heap_bytes(static_cast<std::uint8_t*>(Mem_AllocOrDie(count)));
}

// Writes `text` back into the caller's identifier, within its size.
void WriteBack(char* identifier, std::size_t size, const char* text) {
    // Both a null identifier and a size of 0 are allowed and write nothing.
    if (identifier && size > 0) Com_StrCopyBounded(identifier, text, size);
}

// "<base>_<n>" cut from the base, so that the suffix survives in `room` bytes.
void Suffixed(char* out, std::size_t room, const char* base, int n) {
    // Sixteen bytes hold the underscore, the longest int with its sign, and the terminator.
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "_%i", n);
    const std::size_t suffix_length = std::strlen(suffix);
    std::size_t keep = std::strlen(base);
    if (room <= suffix_length) {
        keep = 0;
    } else if (keep > room - 1 - suffix_length) {
        // With room for 16 bytes, "textures/walls/brick" and 12 keep 16 - 1 - 3 = 12 characters,
        // giving "textures/wal_12". Cutting the end of the whole string instead would lose the
        // number that makes the name unique.
        keep = room - 1 - suffix_length;
    }
    // The base is cut above so that the suffix always fits; a short result is not an error.
    if (std::snprintf(out, room, "%.*s%s", static_cast<int>(keep), base, suffix) < 0) out[0] = '\0';
}

// This and the next two wrappers do nothing while their hook is unset, so callers need not check
// for a renderer.
void Bind(int texnum) {
    if (texture_hooks.bind) texture_hooks.bind(texnum);
}

void SetFilters(int min, int mag) {
    if (texture_hooks.set_filters) texture_hooks.set_filters(min, mag);
}

void Upload(int level, int width, int height, const std::uint8_t* rgba, bool alpha) {
    if (texture_hooks.upload) texture_hooks.upload(level, width, height, rgba, alpha);
}

// One row of RGBA texels to `out_width`, bilinear in 16.16 fixed point.
void ResampleRow(const std::uint8_t* in, int in_width, std::uint8_t* out, int out_width) {
    // 64 bits, so that shrinking a very wide image to a small limit cannot overflow.
    const std::int64_t step =
        static_cast<std::int64_t>(in_width * static_cast<double>(kFixedOne) / out_width);
    // The upper bits are the input texel, the lower 16 the fraction toward the next. From 4 texels
    // to 8 the step is 32768, so output 3 stands at 98304: texel 1, half way to texel 2. The step
    // is rounded down, so the position stays inside the input row.
    std::int64_t position = 0;
    for (int x = 0; x < out_width; ++x, position += step) {
        const int i = static_cast<int>(position >> 16);
        const int f = static_cast<int>(position & 0xFFFF);
        const std::uint8_t* a = in + i * kBytesPerTexel;
        std::uint8_t* o = out + x * kBytesPerTexel;
        // The last texel has no right neighbour to blend with and is copied.
        if (i < in_width - 1) {
            const std::uint8_t* b = a + kBytesPerTexel;
            for (int c = 0; c < kBytesPerTexel; ++c)
                o[c] = static_cast<std::uint8_t>(a[c] + (((b[c] - a[c]) * f) >> 16));
        } else {
            std::memcpy(o, a, kBytesPerTexel);
        }
    }
}

// The whole image to out_width x out_height, bilinear in both directions.
void ResampleTexture(const std::uint8_t* in, int in_width, int in_height, std::uint8_t* out, int out_width,
                     int out_height) {
    const std::size_t in_row = static_cast<std::size_t>(in_width) * kBytesPerTexel;
    const std::size_t out_row = static_cast<std::size_t>(out_width) * kBytesPerTexel;
    // These own the wide rows until the function returns; first and second merely point at them,
    // so swapping the pointers below does not disturb ownership.
    heap_bytes wide_a, wide_b;
    std::uint8_t* first = texman.row_a;
    std::uint8_t* second = texman.row_b;
    if (out_width >= kStaticRowTexels) {
        wide_a = HeapBytes(out_row);
        wide_b = HeapBytes(out_row);
        first = wide_a.get();
        second = wide_b.get();
    }

    const std::int64_t step =
        static_cast<std::int64_t>(in_height * static_cast<double>(kFixedOne) / out_height);
    // From here on, first holds the scaled input row `previous` and second the row after it, if
    // there is one. A one-row image leaves second unfilled, and the blend below does not read it.
    int previous = 0;
    ResampleRow(in, in_width, first, out_width);
    if (in_height > 1) ResampleRow(in + in_row, in_width, second, out_width);

    std::int64_t position = 0;
    for (int y = 0; y < out_height; ++y, position += step) {
        const int i = static_cast<int>(position >> 16);
        const int f = static_cast<int>(position & 0xFFFF);
        // When enlarging, several output rows fall between the same two input rows and reuse them.
        // A step of one row turns second into first, so one new row is scaled; a longer step, as
        // from 8 rows to 4, scales first again as well.
        if (i != previous) {
            if (i == previous + 1)
                std::swap(first, second);
            else
                ResampleRow(in + static_cast<std::size_t>(i) * in_row, in_width, first, out_width);
            // Past the last input row second keeps old contents, which is harmless because the
            // same test guards the blend below.
            if (i < in_height - 1)
                ResampleRow(in + static_cast<std::size_t>(i + 1) * in_row, in_width, second, out_width);
            previous = i;
        }
        std::uint8_t* o = out + static_cast<std::size_t>(y) * out_row;
        if (i < in_height - 1) {
            for (std::size_t k = 0; k < out_row; ++k)
                o[k] = static_cast<std::uint8_t>(first[k] + (((second[k] - first[k]) * f) >> 16));
        } else {
            std::memcpy(o, first, out_row);
        }
    }
}

// The next mipmap level in place: a 2 x 2 box, or a pair where one side is down to 1.
void MipMap(std::uint8_t* data, int width, int height) {
    // Halving rounds down, so a width of 5 gives 2 and the fifth column is dropped. Odd sizes can
    // occur because gl_max_size need not be a power of two.
    const int next_width = width > 1 ? width / 2 : 1;
    const int next_height = height > 1 ? height / 2 : 1;
    // A zero offset marks a side that is already 1. The sum then takes two texels instead of four,
    // and the shift divides by 2 instead of 4.
    const int dx = width > 1 ? kBytesPerTexel : 0;
    const std::size_t dy = height > 1 ? static_cast<std::size_t>(width) * kBytesPerTexel : 0;
    const int shift = (dx && dy) ? 2 : 1;
    // Working in place is possible because the write position never runs ahead of the texels still
    // to be read.
    std::uint8_t* out = data;
    for (int y = 0; y < next_height; ++y) {
        const std::uint8_t* row =
            data + static_cast<std::size_t>(y) * (height > 1 ? 2 : 1) * width * kBytesPerTexel;
        for (int x = 0; x < next_width; ++x, out += kBytesPerTexel) {
            const std::uint8_t* p = row + static_cast<std::size_t>(x) * (width > 1 ? 2 : 1) * kBytesPerTexel;
            for (int c = 0; c < kBytesPerTexel; ++c) {
                // Four texels of 10, 20, 30 and 40 sum to 100 and give 25; the int sum cannot
                // overflow a byte on the way.
                const int sum =
                    (dx && dy) ? p[c] + p[c + dx] + p[c + dy] + p[c + dx + dy] : p[c] + p[c + dx + dy];
                out[c] = static_cast<std::uint8_t>(sum >> shift);
            }
        }
    }
}

// Copies or scales the image into `buffer` at its upload size; returns the pixels to upload.
const std::uint8_t* Prepare(const std::uint8_t* rgba, int width, int height, std::uint8_t* buffer,
                            int scaled_width, int scaled_height, bool copy) {
    if (scaled_width == width && scaled_height == height) {
        // The flat path only reads the pixels, so it can use the caller's. The mipmapped path asks
        // for a copy, because MipMap overwrites its input.
        if (!copy) return rgba;
        std::memcpy(buffer, rgba, static_cast<std::size_t>(width) * height * kBytesPerTexel);
        return buffer;
    }
    ResampleTexture(rgba, width, height, buffer, scaled_width, scaled_height);
    return buffer;
}

void UploadMipmapped(const std::uint8_t* rgba, int width, int height, bool alpha) {
    int w = GL_ScaledSize(width);
    int h = GL_ScaledSize(height);
    Prepare(rgba, width, height, texman.mipmapped, w, h, true);
    int level = 0;
    Upload(level, w, h, texman.mipmapped, alpha);
    // Each side stops at 1 on its own while the other goes on: 8 x 2 is followed by 4 x 1, 2 x 1
    // and 1 x 1 as levels 1 to 3. Each level is made from the one before, so it must be uploaded
    // before the next MipMap call.
    while (w > 1 || h > 1) {
        MipMap(texman.mipmapped, w, h);
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
        Upload(++level, w, h, texman.mipmapped, alpha);
    }
    SetFilters(textures.filter_min, textures.filter_max);
}

void UploadFlat(const std::uint8_t* rgba, int width, int height, bool alpha) {
    const int w = GL_ScaledSize(width);
    const int h = GL_ScaledSize(height);
    Upload(0, w, h, Prepare(rgba, width, height, texman.flat, w, h, false), alpha);
    // The enlarging filter is used for both directions, since a minimizing filter that reads
    // mipmaps needs levels this texture does not have.
    SetFilters(textures.filter_max, textures.filter_max);
}

// 8-bit indices through the RGBA palette; returns whether index 255 occurs.
bool Convert8(const std::uint8_t* data, std::size_t count, std::uint8_t* out) {
    bool transparent = false;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t index = data[i];
        if (index == kTransparentPaletteIndex) transparent = true;
        std::memcpy(out + i * kBytesPerTexel, vid_rgbapalette[index], kBytesPerTexel);
    }
    return transparent;
}

texcache_t* FindTexture(const char* identifier, std::uint16_t crc, int width, int height, bool& mismatch) {
    mismatch = false;
    // Searches by identifier first and stops at the first entry of that name. If its checksum or
    // size differs, mismatch is set, and it stays set even when the second search finds nothing;
    // the caller then has to rename.
    for (int i = 0; i < textures.count; ++i) {
        texcache_t& texture = textures.list[i];
        if (std::strcmp(texture.identifier, identifier) != 0) continue;
        if (texture.crc == crc && texture.width == width && texture.height == height) return &texture;
        mismatch = true;
        break;
    }
    if (!mismatch) return nullptr;
    // An earlier clash of the same identifier with these very pixels: the same texture again,
    // so that reloading a level does not upload its renamed textures anew each time.
    for (int i = 0; i < textures.count; ++i) {
        texcache_t& texture = textures.list[i];
        // If "wall" was loaded with one image and then with another, the second is stored as
        // "wall_0" with requested "wall". Asking for "wall" with the second image again ends here
        // and returns "wall_0".
        if (std::strcmp(texture.requested, identifier) == 0 &&
            std::strcmp(texture.identifier, identifier) != 0 && texture.crc == crc &&
            texture.width == width && texture.height == height)
            return &texture;
    }
    return nullptr;
}

}  // namespace

// Owned here; the host registers them in its own order (tools and tests call the init below).
cvar_rec debug_textures_open("debug_textures_open", "0");
cvar_rec debug_textures_fail("debug_textures_fail", "0");

void GL_TextureManagerInit() {
    // The lookup keeps a variable the host has already registered from being registered twice, and
    // makes repeated calls harmless.
    for (cvar_rec* variable : {&debug_textures_open, &debug_textures_fail})
        if (!Cvar_Lookup(variable->name)) Cvar_RegisterVariable(variable);
}

int GL_ScaledSize(int size) {
    // Rounds up to a power of two, at least 2: 100 becomes 128, and 0 or 1 becomes 2.
    int scaled = 2;
    while (scaled < size && scaled < kMaxScaledTextureSize) scaled *= 2;
    // gl_max_size belongs to the renderer; before it exists (or below 1) it sets no limit.
    if (const cvar_rec* max_size = Cvar_Lookup("gl_max_size")) {
        // The limit is applied as it stands, not rounded to a power of two: size 200 becomes 256,
        // and a limit of 100 makes it 100.
        const float limit = max_size->value;
        if (limit >= 1 && scaled > limit) scaled = static_cast<int>(limit);
    }
    // The work buffers are sized by this maximum, so no result may exceed it.
    return scaled > kMaxScaledTextureSize ? kMaxScaledTextureSize : scaled;
}

int GL_LoadTexture(char* identifier, std::size_t identifier_size, int width, int height,
                   const std::uint8_t* data, bool mipmap, bool alpha, int bytesperpixel) {
    if (bytesperpixel != 1 && bytesperpixel != 4) Sys_Fatal("GL_LoadTexture: unknown bytesperpixel\n");

    // The caller's text may fill its field without a terminator.
    char id[kTextureIdentifierSize] = "";
    if (identifier) {
        // The scan is bounded by both the caller's field and the local one, less a byte for the
        // terminator.
        const std::size_t length = strnlen(identifier, std::min(identifier_size, sizeof id - 1));
        std::memcpy(id, identifier, length);
        id[length] = '\0';
    }
    // Generated names are cut to the caller's field when it is the smaller one, so the name
    // written back equals the name in the table.
    const std::size_t room =
        identifier && identifier_size > 0 && identifier_size < sizeof id ? identifier_size : sizeof id;
    if (!id[0]) {
        Con_Write("GL_LoadTexture: no identifier\n");
        Suffixed(id, room, "argh", texman.empty_names++);
        WriteBack(identifier, identifier_size, id);
    }
    // Kept apart from id, which a clash may rename below; later searches need the name as it was
    // asked for.
    char requested[kTextureIdentifierSize];
    Com_StrCopyTo(requested, id);

    const bool has_pixels = width > 0 && height > 0 && data;
    // Without usable pixels the checksum covers 0 bytes. Such a texture still gets an entry and a
    // number, but no upload.
    const std::size_t pixels =
        has_pixels ? static_cast<std::size_t>(width) * static_cast<std::size_t>(height) : 0;
    const std::uint16_t crc = Crc_BlockChecksum(data, pixels * static_cast<std::size_t>(bytesperpixel));

    bool mismatch = false;
    if (const texcache_t* found = FindTexture(id, crc, width, height, mismatch)) {
        // The stored name may differ from the one asked for, as after a clash, so the caller is
        // told which it got.
        WriteBack(identifier, identifier_size, found->identifier);
        return found->texnum;
    }
    // Checked after the search, so a full table still serves the textures it holds, and before the
    // entry is taken, so the list is not overrun.
    if (textures.count >= kMaxGLTextures)
        Host_Error("GL_LoadTexture: no room for \"%s\": all %i textures are in use", id, kMaxGLTextures);
    if (mismatch) {
        Con_DevWrite("GL_LoadTexture: cache mismatch\n");
        Suffixed(id, room, requested, texman.renames++);
        WriteBack(identifier, identifier_size, id);
    }

    texcache_t& texture = textures.list[textures.count++];
    Com_StrCopyTo(texture.identifier, id);
    Com_StrCopyTo(texture.requested, requested);
    // Numbers are handed out in sequence and do not depend on the entry's index.
    texture.texnum = textures.extension_number++;
    texture.crc = crc;
    texture.width = width;
    texture.height = height;
    texture.mipmap = mipmap ? 1 : 0;
    texture.bytesperpixel = bytesperpixel;

    if (!texture_hooks.upload || !has_pixels) return texture.texnum;

    // Upload and filter calls carry no texture number and act on the bound texture, so binding
    // comes first.
    Bind(texture.texnum);
    const std::uint8_t* rgba = data;
    // Declared outside the block below because rgba may point into it until the upload is
    // finished.
    heap_bytes large;
    if (bytesperpixel == 1) {
        // Images beyond the static buffer convert into one of their own rather than being cut.
        std::uint8_t* out = texman.converted;
        if (pixels > static_cast<std::size_t>(kMaxConvertPixels)) {
            large = HeapBytes(pixels * kBytesPerTexel);
            out = large.get();
        }
        const bool transparent = Convert8(data, pixels, out);
        // A palette image that never uses the transparent index is uploaded without alpha even if
        // the caller asked for it. For four-byte pixels the caller's flag stands.
        alpha = alpha && transparent;
        rgba = out;
    }
    if (mipmap)
        UploadMipmapped(rgba, width, height, alpha);
    else
        UploadFlat(rgba, width, height, alpha);
    return texture.texnum;
}

void GL_SetTextureMode_f() {
    if (Cmd_ArgCount() == 1) {
        for (const texture_filter& filter : kFilters) {
            if (filter.minimize == textures.filter_min) {
                Con_Write("%s\n", filter.name);
                return;
            }
        }
        Con_Write("current filter is unknown???\n");
        return;
    }

    // The name is matched without regard to case, and nothing changes until a match is found, so a
    // bad name leaves the current filters in force.
    const texture_filter* chosen = nullptr;
    for (const texture_filter& filter : kFilters) {
        if (Com_StrCompareNoCase(filter.name, Cmd_ArgAt(1)) == 0) {
            chosen = &filter;
            break;
        }
    }
    if (!chosen) {
        Con_Write("bad filter name\n");
        return;
    }
    // Stored as well as applied, because later uploads take their filters from here.
    textures.filter_min = chosen->minimize;
    textures.filter_max = chosen->maximize;
    for (int i = 0; i < textures.count; ++i) {
        // Textures without mipmaps are passed over and keep the filters set at their upload.
        if (!textures.list[i].mipmap) continue;
        Bind(textures.list[i].texnum);
        SetFilters(textures.filter_min, textures.filter_max);
    }
}

void GL_ResetTextures_f() {
    for (int i = 0; i < textures.count; ++i) {
        // Every texture is bound once, but filters are set again just for those with mipmaps.
        Bind(textures.list[i].texnum);
        if (textures.list[i].mipmap) SetFilters(textures.filter_min, textures.filter_max);
    }
}
