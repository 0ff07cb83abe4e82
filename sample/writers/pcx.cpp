#include "writers/pcx.h"

namespace {
constexpr std::uint8_t kManufacturer = 10;
constexpr std::uint8_t kVersion = 5;
constexpr std::uint8_t kRunLength = 1;
constexpr std::uint8_t kRunMarker = 0xC0;  // a byte with both top bits set starts a run
constexpr int kMaxRun = 63;
constexpr std::uint8_t kPaletteMarker = 12;
constexpr int kHeaderSize = 128;
}  // namespace

Bytes PcxBytes(int width, int height, const std::vector<std::uint8_t>& pixels, const Palette& palette) {
    ByteWriter out;
    out.u8(kManufacturer);
    out.u8(kVersion);
    out.u8(kRunLength);
    out.u8(8);  // bits per pixel
    out.u16(0);
    out.u16(0);
    out.u16(static_cast<std::uint16_t>(width - 1));
    out.u16(static_cast<std::uint16_t>(height - 1));
    out.u16(72);  // dots per inch
    out.u16(72);
    for (int i = 0; i < 48; ++i) out.u8(0);  // the 16-colour palette, unused
    out.u8(0);
    out.u8(1);  // planes
    out.u16(static_cast<std::uint16_t>(width));
    out.u16(1);  // colour palette
    while (out.size() < kHeaderSize) out.u8(0);

    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = pixels.data() + static_cast<std::size_t>(y * width);
        int x = 0;
        while (x < width) {
            int run = 1;
            while (x + run < width && run < kMaxRun && row[x + run] == row[x]) ++run;
            // A single byte that looks like a run marker must itself be coded as a run of one.
            if (run > 1 || (row[x] & kRunMarker) == kRunMarker)
                out.u8(static_cast<std::uint8_t>(kRunMarker | run));
            out.u8(row[x]);
            x += run;
        }
    }
    out.u8(kPaletteMarker);
    out.append(PaletteBytes(palette));
    return out.bytes();
}
