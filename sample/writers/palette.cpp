/*
 * Writes the palette as plain bytes and derives the light-level table by matching each scaled
 * colour back to the palette.
 */
#include "writers/palette.h"

#include <algorithm>

Bytes PaletteBytes(const Palette& palette) {
    ByteWriter out;
    for (const Rgb& c : palette) {
        out.u8(c.r);
        out.u8(c.g);
        out.u8(c.b);
    }
    return out.bytes();
}

int NearestColour(const Palette& palette, int r, int g, int b, int first, int count) {
    int best = first;
    // -1 means no candidate yet; an empty range returns `first`.
    long best_distance = -1;
    for (int i = first; i < first + count; ++i) {
        const long dr = r - palette[i].r, dg = g - palette[i].g, db = b - palette[i].b;
        const long distance = dr * dr + dg * dg + db * db;
        if (best_distance < 0 || distance < best_distance) {
            best = i;
            best_distance = distance;
        }
    }
    return best;
}

Bytes ColormapBytes(const Palette& palette) {
    Bytes out(kColormapLevels * 256);
    for (int level = 0; level < kColormapLevels; ++level) {
        // Integer light in 1/32 steps so that the identity row is exact.
        const int light = kColormapLevels - level;
        for (int c = 0; c < 256; ++c) {
            int index = c;
            if (c < kFirstFullbright) {
                // Row 16 has light 48, so a channel of 100 becomes 150 and one of 200 is capped
                // from 300 to 255. In the identity row the channels are unchanged, though a
                // repeated colour still maps to its lowest index.
                auto lit = [&](int v) { return std::min(255, v * light / kColormapIdentityRow); };
                index = NearestColour(palette, lit(palette[c].r), lit(palette[c].g), lit(palette[c].b), 0,
                                      kFirstFullbright);
            }
            out[level * 256 + c] = static_cast<std::uint8_t>(index);
        }
    }
    return out;
}
