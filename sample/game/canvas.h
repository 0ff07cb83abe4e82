// An 8-bit picture in the game's palette with the few drawing tools the content needs.
#pragma once

#include "writers/bytes.h"

#include <cstdint>
#include <string_view>
#include <vector>

struct Canvas {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;

    Canvas(int w, int h, int fill);
    // Writes outside the picture are dropped.
    void set(int x, int y, int c);
    int at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
    void fill(int x, int y, int w, int h, int c);
    void outline(int x, int y, int w, int h, int c);
    // A raised panel of ramp `row`: light top and left edges, dark bottom and right, a faintly
    // mottled face at `shade`.
    void panel(int x, int y, int w, int h, int row, int shade);
    void line(int x0, int y0, int x1, int y1, int c);
    void disc(int cx, int cy, int r, int c);
    // One character of the game's 8x8 font, each font pixel drawn as scale x scale.
    void glyph(int x, int y, int ch, int c, int scale = 1);
    // Text in the 8x8 font with a one-pixel drop shadow (when shadow >= 0).
    void text(int x, int y, std::string_view s, int c, int scale = 1, int shadow = -1);
    // Large text drawn with a ramp: each scaled font pixel is shaded from bright (top) to dark.
    void title(int x, int y, std::string_view s, int row, int scale);
    void text_centred(int y, std::string_view s, int c, int scale = 1, int shadow = -1);
    // Pastes another canvas, skipping its transparent pixels.
    void paste(int x, int y, const Canvas& from);

    // The ".lmp" / WAD2 picture bytes.
    Bytes lmp() const;
};

inline int TextWidth(std::string_view s, int scale = 1) {
    return static_cast<int>(s.size()) * 8 * scale;
}

// A small deterministic hash, for mottled textures that are the same every run.
std::uint32_t Sample_Hash(std::uint32_t x, std::uint32_t y, std::uint32_t seed);

// The 8 rows of a character (bit 7 is the leftmost pixel): ASCII 32..126 and the special
// characters that the console and menus use; all others are blank.
const std::uint8_t* Sample_Glyph(int ch);

struct SampleOutput;
// Adds a picture lump to "gfx.wad" and a ".lmp" file under the pack.
void Sample_AddWadPicture(SampleOutput& out, const char* name, const Canvas& picture);
void Sample_PackPicture(SampleOutput& out, const char* path, const Canvas& picture);
