#include "assets/palette.h"

#include <cmath>

std::uint8_t vid_rgbapalette[kPaletteSize][4];
std::uint8_t vid_inversepal15[kInversePaletteSize];
std::uint8_t* host_palette = nullptr;
std::uint8_t* host_colormap = nullptr;

namespace {

constexpr int kTransparentIndex = 255;
constexpr int kFarthestDistance = 100000000;
// A 15-bit colour stands for the middle of its 8-value step.
constexpr int kProbeOffset = 4;

// The nearest palette index to (r, g, b); the first on ties.
std::uint8_t NearestIndex(int r, int g, int b) {
    int best = 0;
    int best_distance = kFarthestDistance;
    for (int j = 0; j < kPaletteSize; ++j) {
        const int dr = r - vid_rgbapalette[j][0];
        const int dg = g - vid_rgbapalette[j][1];
        const int db = b - vid_rgbapalette[j][2];
        const int distance = dr * dr + dg * dg + db * db;
        if (distance < best_distance) {
            best_distance = distance;
            best = j;
        }
    }
    return static_cast<std::uint8_t>(best);
}

}  // namespace

void VID_BuildPalette(const std::uint8_t* palette) {
    for (int i = 0; i < kPaletteSize; ++i) {
        vid_rgbapalette[i][0] = palette[3 * i];
        vid_rgbapalette[i][1] = palette[3 * i + 1];
        vid_rgbapalette[i][2] = palette[3 * i + 2];
        vid_rgbapalette[i][3] = 255;
    }
    for (std::uint8_t& channel : vid_rgbapalette[kTransparentIndex]) channel = 0;

    for (int c = 0; c < kInversePaletteSize; ++c) {
        const int r = ((c & 31) << 3) + kProbeOffset;
        const int g = (((c >> 5) & 31) << 3) + kProbeOffset;
        const int b = (((c >> 10) & 31) << 3) + kProbeOffset;
        vid_inversepal15[c] = NearestIndex(r, g, b);
    }
}

void VID_ApplyGamma(std::uint8_t* palette, float gamma) {
    for (int i = 0; i < kPaletteBytes; ++i) {
        const double level = std::pow((palette[i] + 1) / 256.0, static_cast<double>(gamma)) * 250.0 + 5.0;
        // A gamma that is not a number gives black rather than an undefined conversion.
        palette[i] = level >= 255.0 ? 255 : level > 0.0 ? static_cast<std::uint8_t>(level) : 0;
    }
}
