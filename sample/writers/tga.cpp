/*
 * Encodes RGBA pixels as a TGA image, either plain or run-length coded. The pixels are first
 * reordered into file row order and B, G, R, A bytes, so both encodings work on one flat list. The
 * alpha byte stays in that list even at 24 bits, where the write and the comparison both stop
 * after three bytes.
 */
#include "writers/tga.h"

#include <array>

namespace {
constexpr std::uint8_t kTypeTrueColour = 2;
constexpr std::uint8_t kTypeRunLength = 10;
constexpr std::uint8_t kOriginTop = 0x20;
// A packet's header byte keeps seven bits for the length less one, hence at most 128 pixels.
constexpr int kMaxRun = 128;
}  // namespace

Bytes TgaBytes(int width, int height, const std::vector<std::uint8_t>& rgba, const TgaOptions& options) {
    const int bytes_per_pixel = options.bits / 8;
    ByteWriter out;
    out.u8(0);  // no identification field
    out.u8(0);  // no colour map
    out.u8(options.run_length ? kTypeRunLength : kTypeTrueColour);
    out.u16(0);
    out.u16(0);
    out.u8(0);
    out.u16(0);  // x origin
    out.u16(0);  // y origin
    out.u16(static_cast<std::uint16_t>(width));
    out.u16(static_cast<std::uint16_t>(height));
    out.u8(static_cast<std::uint8_t>(options.bits));
    // The low bits give the number of alpha bits per pixel, 8 or 0.
    out.u8(static_cast<std::uint8_t>((options.top_first ? kOriginTop : 0) | (options.bits == 32 ? 8 : 0)));

    // The pixels in file order, each as stored: B, G, R (, A).
    std::vector<std::array<std::uint8_t, 4>> pixels;
    for (int row = 0; row < height; ++row) {
        const int y = options.top_first ? row : height - 1 - row;
        for (int x = 0; x < width; ++x) {
            const std::size_t i = static_cast<std::size_t>(y * width + x) * 4;
            pixels.push_back({rgba[i + 2], rgba[i + 1], rgba[i], rgba[i + 3]});
        }
    }
    auto put = [&](const std::array<std::uint8_t, 4>& p) {
        out.append(p.data(), static_cast<std::size_t>(bytes_per_pixel));
    };
    // Compares stored bytes only, so at 24 bits pixels that differ just in alpha still form a run.
    auto same = [&](std::size_t a, std::size_t b) {
        for (int k = 0; k < bytes_per_pixel; ++k)
            if (pixels[a][k] != pixels[b][k]) return false;
        return true;
    };
    if (!options.run_length) {
        for (const auto& p : pixels) put(p);
        return out.bytes();
    }
    // Packets may run across rows, as the format allows.
    std::size_t i = 0;
    while (i < pixels.size()) {
        std::size_t run = 1;
        while (i + run < pixels.size() && run < kMaxRun && same(i, i + run)) ++run;
        if (run > 1) {
            out.u8(static_cast<std::uint8_t>(0x80 | (run - 1)));
            put(pixels[i]);
            i += run;
            continue;
        }
        std::size_t raw = 1;
        // A raw packet stops before a pixel that equals its successor, leaving that pair to a run
        // packet. For A B C C the raw packet takes A and B (header 1), then the run takes both Cs
        // (header 0x81).
        while (i + raw < pixels.size() && raw < kMaxRun &&
               !(i + raw + 1 < pixels.size() && same(i + raw, i + raw + 1)))
            ++raw;
        out.u8(static_cast<std::uint8_t>(raw - 1));
        for (std::size_t k = 0; k < raw; ++k) put(pixels[i + k]);
        i += raw;
    }
    return out.bytes();
}
