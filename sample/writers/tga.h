// Writes TGA images of 24 or 32 bits per pixel, uncompressed (type 2) or run-length coded
// (type 10), with rows stored bottom first (the usual order) or top first (origin bit set).
#pragma once

#include "writers/bytes.h"

#include <cstdint>
#include <vector>

struct TgaOptions {
    int bits = 32;           // 24 drops the alpha
    bool top_first = false;  // store the top row first and set the origin bit
    bool run_length = false;
};

// `rgba` holds width x height pixels of R, G, B, A, top row first.
Bytes TgaBytes(int width, int height, const std::vector<std::uint8_t>& rgba, const TgaOptions& options = {});
