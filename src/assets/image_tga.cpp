// TGA images: uncompressed (type 2) or run-length coded (type 10) true colour of 24 or 32 bits,
// rows stored bottom first.
#include "assets/image.h"

#include "core/console.h"
#include "core/error.h"
#include "core/reader.h"

#include <cstdlib>
#include <memory>

namespace {

// Decodes a TGA image from memory into a malloc'd buffer of R, G, B, A rows with the top row
// first, or returns null. LoadTGA reads the header field by field, refuses unsupported kinds and
// sizes, then has ReadPixel fetch and reorder one pixel at a time while RowFiller decides where it
// lands. Both image types share this path and stop once RowFiller is full, so bytes after the last
// pixel are ignored. The size goes to the caller through image_width and image_height.
enum TgaImageType : std::uint8_t { kTgaTrueColour = 2, kTgaRunLengthTrueColour = 10 };
constexpr std::uint8_t kTgaRunPacket = 0x80;
// The low seven bits store the pixel count less one, so a packet covers 1 to 128 pixels.
constexpr std::uint8_t kTgaCountMask = 0x7F;

struct tga_header {
    std::uint8_t id_length;
    std::uint8_t colormap_type;
    std::uint8_t image_type;
    std::uint16_t colormap_index;
    std::uint16_t colormap_length;
    std::uint8_t colormap_size;
    std::uint16_t x_origin;
    std::uint16_t y_origin;
    std::uint16_t width;
    std::uint16_t height;
    std::uint8_t pixel_size;
    std::uint8_t attributes;
};

// The order of these reads is the 18-byte file layout. The struct can't be copied from the file
// whole, because the compiler pads before its 16-bit fields.
tga_header ReadHeader(Reader& file) {
    tga_header h;
    h.id_length = file.u8();
    h.colormap_type = file.u8();
    h.image_type = file.u8();
    h.colormap_index = file.u16();
    h.colormap_length = file.u16();
    h.colormap_size = file.u8();
    h.x_origin = file.u16();
    h.y_origin = file.u16();
    h.width = file.u16();
    h.height = file.u16();
    h.pixel_size = file.u8();
    h.attributes = file.u8();
    return h;
}

// The pixels come from malloc, so the unique_ptr must release them with free and not delete.
struct free_deleter {
    void operator()(std::uint8_t* p) const { std::free(p); }
};

// Walks the output from the bottom row up, as the file stores it.
class RowFiller {
public:
    RowFiller(std::uint8_t* pixels, int width, int height)
        : pixels_(pixels), width_(width), row_(height - 1) {}
    bool full() const { return row_ < 0; }
    // Must not be called once full() is true, as row_ is then -1. With width 4 and height 3 the
    // first pixel goes to byte (2 * 4 + 0) * 4 = 32, and the fifth, one row up, to byte 16.
    void put(const std::uint8_t rgba[4]) {
        std::uint8_t* out = pixels_ + (static_cast<std::size_t>(row_) * width_ + column_) * 4;
        for (int c = 0; c < 4; ++c) out[c] = rgba[c];
        if (++column_ == width_) {
            column_ = 0;
            --row_;
        }
    }

private:
    std::uint8_t* pixels_;
    int width_;
    int row_;
    int column_ = 0;
};

// One stored pixel (B, G, R and, at 32 bits, A) as R, G, B, A.
void ReadPixel(Reader& file, int pixel_size, std::uint8_t rgba[4]) {
    rgba[2] = file.u8();
    rgba[1] = file.u8();
    rgba[0] = file.u8();
    // A 24-bit pixel stores no alpha, so it becomes opaque and only three bytes are consumed.
    rgba[3] = pixel_size == 32 ? file.u8() : 255;
}

}  // namespace

std::uint8_t* LoadTGA(const std::uint8_t* data, std::size_t size, const char* name) {
    try {
        Reader file(data, size, name);
        const tga_header header = ReadHeader(file);
        if (header.image_type != kTgaTrueColour && header.image_type != kTgaRunLengthTrueColour) {
            Con_DevWrite("LoadTGA: %s Only type 2 and 10 targa RGB images supported\n", name);
            return nullptr;
        }
        if (header.colormap_type != 0 || (header.pixel_size != 32 && header.pixel_size != 24)) {
            Con_DevWrite("LoadTGA: %s Only 32 or 24 bit images supported (no colormaps)\n", name);
            return nullptr;
        }
        const int width = header.width;
        const int height = header.height;
        if (!Image_CheckSize(name, width, height)) return nullptr;
        std::unique_ptr<std::uint8_t, free_deleter> pixels(
            static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(width) * height * 4)));
        if (!pixels) {
            Con_DevWrite("Not enough ram for textures warning\n");
            return nullptr;
        }

        // The optional id text lies between the header and the pixels. Colour-mapped files were
        // refused above, so nothing else has to be skipped.
        file.skip(header.id_length);
        RowFiller out(pixels.get(), width, height);
        std::uint8_t rgba[4];
        if (header.image_type == kTgaTrueColour) {
            while (!out.full()) {
                ReadPixel(file, header.pixel_size, rgba);
                out.put(rgba);
            }
        } else {
            // A packet may run on from the end of one row into the next row up.
            while (!out.full()) {
                const std::uint8_t packet = file.u8();
                // For example 0x83 is a run of 4 equal pixels, and 0x02 is followed by 3 separate
                // ones.
                const int count = (packet & kTgaCountMask) + 1;
                if (packet & kTgaRunPacket) {
                    ReadPixel(file, header.pixel_size, rgba);
                    // The full() test cuts a packet that claims more pixels than the image has
                    // left.
                    for (int i = 0; i < count && !out.full(); ++i) out.put(rgba);
                } else {
                    for (int i = 0; i < count && !out.full(); ++i) {
                        ReadPixel(file, header.pixel_size, rgba);
                        out.put(rgba);
                    }
                }
            }
        }
        // Set only after every pixel was read, so a file that ends early doesn't change them here.
        image_width = width;
        image_height = height;
        return pixels.release();
    } catch (const HostError& error) {
        // By now unwinding has freed the partly filled pixels.
        Con_Write("LoadTGA: %s\n", error.what());
        return nullptr;
    }
}
