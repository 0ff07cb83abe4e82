// Writes the 8-bit palette ("gfx/palette.lmp") and the light-level colour map derived from it.
#pragma once

#include "writers/bytes.h"

#include <array>
#include <cstdint>

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
};
using Palette = std::array<Rgb, 256>;

// Indices from here up glow without light; the last one is the transparent index.
inline constexpr int kFirstFullbright = 224;
inline constexpr int kTransparentIndex = 255;
// Rows of the colour map: row kColormapIdentityRow keeps every colour, rows above it
// brighten (row 0 doubles), rows below it darken towards black.
inline constexpr int kColormapLevels = 64;
inline constexpr int kColormapIdentityRow = 32;

// 768 bytes: red, green, blue for each index.
Bytes PaletteBytes(const Palette& palette);
// The index in [first, first + count) nearest to (r, g, b) by squared distance; the lowest
// index wins a tie.
int NearestColour(const Palette& palette, int r, int g, int b, int first, int count);
// kColormapLevels rows of 256 indices. Each lit colour is matched against the colours that
// take light (0 .. kFirstFullbright - 1); fullbright colours and the transparent index map to
// themselves in every row.
Bytes ColormapBytes(const Palette& palette);
