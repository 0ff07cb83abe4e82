// PCX images of 8 bits per pixel with run-length coded rows and a 256-colour palette at the end.
#include "assets/image.h"

#include "core/console.h"
#include "core/error.h"
#include "core/reader.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

constexpr int kPcxHeaderSize = 128;
constexpr int kPcxPaletteSize = 768;
constexpr std::uint8_t kPcxManufacturer = 10;
constexpr std::uint8_t kPcxVersion = 5;
constexpr std::uint8_t kPcxRunLength = 1;
constexpr std::uint8_t kPcxBitsPerPixel = 8;
constexpr std::uint8_t kPcxRunMark = 0xC0;
constexpr std::uint8_t kPcxCountMask = 0x3F;
constexpr int kPcxXMaxOffset = 8;
constexpr int kPcxYMaxOffset = 10;

struct free_deleter {
    void operator()(std::uint8_t* p) const { std::free(p); }
};

std::uint8_t* BadPcx(const char* name) {
    Con_Write("%s Bad pcx file\n", name);
    return nullptr;
}

}  // namespace

std::uint8_t* Image_ReadPCX(const std::uint8_t* data, std::size_t size, const char* name) {
    if (size < static_cast<std::size_t>(kPcxHeaderSize + kPcxPaletteSize)) return BadPcx(name);
    try {
        Reader file(data, size, name);
        const std::uint8_t manufacturer = file.u8();
        const std::uint8_t version = file.u8();
        const std::uint8_t encoding = file.u8();
        const std::uint8_t bits_per_pixel = file.u8();
        file.seek(kPcxXMaxOffset);
        const int xmax = file.u16();
        file.seek(kPcxYMaxOffset);
        const int ymax = file.u16();
        if (manufacturer != kPcxManufacturer || version != kPcxVersion || encoding != kPcxRunLength ||
            bits_per_pixel != kPcxBitsPerPixel || xmax >= kMaxPcxSide || ymax >= kMaxPcxSide)
            return BadPcx(name);
        const int width = xmax + 1;
        const int height = ymax + 1;

        const std::uint8_t* palette = data + size - kPcxPaletteSize;
        std::unique_ptr<std::uint8_t, free_deleter> pixels(
            static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(width) * height * 4)));
        if (!pixels) {
            Con_Write("Not ram for pcx file\n");
            return nullptr;
        }

        // The coded rows lie between the header and the palette.
        Reader rows =
            file.sub(kPcxHeaderSize, static_cast<std::int64_t>(size) - kPcxHeaderSize - kPcxPaletteSize);
        const std::size_t total = static_cast<std::size_t>(width) * height;
        std::size_t written = 0;
        for (int y = 0; y < height; ++y) {
            // A run may pass the end of a row and go on into the next; past the last row it is cut.
            const std::size_t row_end = static_cast<std::size_t>(y + 1) * width;
            while (written < row_end) {
                std::uint8_t code = rows.u8();
                std::size_t count = 1;
                if ((code & kPcxRunMark) == kPcxRunMark) {
                    count = code & kPcxCountMask;
                    code = rows.u8();
                }
                const std::uint8_t* colour = palette + 3 * code;
                for (std::size_t p = written, end = std::min(written + count, total); p < end; ++p) {
                    std::uint8_t* out = pixels.get() + p * 4;
                    std::memcpy(out, colour, 3);
                    out[3] = 255;
                }
                written += count;
            }
        }
        image_width = width;
        image_height = height;
        return pixels.release();
    } catch (const HostError&) {
        return BadPcx(name);
    }
}
