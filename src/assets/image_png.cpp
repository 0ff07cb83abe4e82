// PNG images through libpng, read from a copy in memory. The library reports errors through a
// callback that must not return; ours jumps back to the reader (no C++ exception crosses the
// library), and the reader returns null.
#include "assets/image.h"

#include "core/console.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <png.h>

namespace {

constexpr int kSignatureBytes = 4;
constexpr int kAcceptedDepth = 8;
constexpr int kRgbaBytes = 4;

// One read: the file in memory, the read position and what the decoder allocated.
struct png_read_state {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t position;
    std::uint8_t* pixels;
    png_bytep* rows;
    int width;
    int height;
    int depth;
    char message[256];
};

void ErrorFn(png_structp png, png_const_charp message) {
    auto* state = static_cast<png_read_state*>(png_get_error_ptr(png));
    std::snprintf(state->message, sizeof state->message, "%s", message ? message : "");
    png_longjmp(png, 1);
}

void WarningFn(png_structp, png_const_charp) {}

void ReadFn(png_structp png, png_bytep out, png_size_t length) {
    auto* state = static_cast<png_read_state*>(png_get_io_ptr(png));
    if (length > state->size - state->position) png_error(png, "the file ends early");
    std::memcpy(out, state->data + state->position, length);
    state->position += length;
}

enum class PngResult { Decoded, BadDepth, TooLarge, NoMemory, Failed };

// Everything between the jump target and a jump is plain data reached through `state`, and
// nothing here has a destructor, so a jump out of the library leaves nothing behind.
PngResult Decode(png_structp png, png_infop info, png_read_state* state) {
    if (setjmp(png_jmpbuf(png))) return PngResult::Failed;
    png_set_read_fn(png, state, ReadFn);
    png_set_user_limits(png, kMaxImageSide, kMaxImageSide);
    png_read_info(png, info);

    png_uint_32 width = 0, height = 0;
    int depth = 0, colour = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colour, nullptr, nullptr, nullptr);
    state->width = static_cast<int>(width);
    state->height = static_cast<int>(height);
    state->depth = depth;
    if (depth != kAcceptedDepth) return PngResult::BadDepth;
    if (width < 1 || height < 1 || width > kMaxImageSide || height > kMaxImageSide)
        return PngResult::TooLarge;

    // Every image that gets here has 8 bits a channel; each kind becomes R, G, B, A.
    if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (!(colour & PNG_COLOR_MASK_ALPHA)) png_set_filler(png, 255, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);

    const std::size_t row_bytes = png_get_rowbytes(png, info);
    if (row_bytes != static_cast<std::size_t>(width) * kRgbaBytes) png_error(png, "unexpected pixel layout");
    state->pixels = static_cast<std::uint8_t*>(std::malloc(row_bytes * height));
    state->rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * height));
    if (!state->pixels || !state->rows) return PngResult::NoMemory;
    for (png_uint_32 y = 0; y < height; ++y) state->rows[y] = state->pixels + y * row_bytes;
    png_read_image(png, state->rows);
    png_read_end(png, nullptr);
    return PngResult::Decoded;
}

}  // namespace

std::uint8_t* Png_LoadImage(const std::uint8_t* data, std::size_t size, const char* name) {
    if (size < kSignatureBytes || png_sig_cmp(data, 0, kSignatureBytes) != 0) {
        Con_Write("Png_LoadImage: %s is not a PNG file\n", name);
        return nullptr;
    }
    png_read_state state{};
    state.data = data;
    state.size = size;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, ErrorFn, WarningFn);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    PngResult result = PngResult::NoMemory;
    if (info) result = Decode(png, info, &state);
    png_destroy_read_struct(png ? &png : nullptr, info ? &info : nullptr, nullptr);
    std::free(state.rows);

    switch (result) {
        case PngResult::Decoded:
            image_width = state.width;
            image_height = state.height;
            return state.pixels;
        case PngResult::BadDepth:
            Con_Write("Bad png color depth: %s\n", name);
            break;
        case PngResult::TooLarge:
            Image_CheckSize(name, state.width, state.height);
            break;
        case PngResult::NoMemory:
            Con_Write("Not enough ram for PNG textures.\n");
            break;
        case PngResult::Failed:
            Con_Write("Png_LoadImage: %s: %s\n", name, state.message);
            break;
    }
    std::free(state.pixels);
    return nullptr;
}
