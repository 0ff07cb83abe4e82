// Writes 8-bit PCX images: the 128-byte header (version 5, run-length coding, one plane), the
// coded rows, then the marker 12 and the 256-colour palette. Runs never cross a row, and each
// row holds exactly the image's width (odd widths get no padding byte).
#pragma once

#include "writers/bytes.h"
#include "writers/palette.h"

#include <cstdint>
#include <vector>

// `pixels` holds width x height palette indices, top row first.
Bytes PcxBytes(int width, int height, const std::vector<std::uint8_t>& pixels, const Palette& palette);
