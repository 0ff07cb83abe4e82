// The 8-bit palette tables that the texture code and the 2-D drawing read.
#pragma once

#include <cstdint>

inline constexpr int kPaletteSize = 256;
inline constexpr int kPaletteBytes = 3 * kPaletteSize;
inline constexpr int kInversePaletteSize = 32768;  // one entry per 15-bit colour

// R, G, B, A of every index; A is 255 except for index 255, which is transparent black.
extern std::uint8_t vid_rgbapalette[kPaletteSize][4];
// The nearest palette index of each 15-bit colour (bits 0..4 red, 5..9 green, 10..14 blue).
extern std::uint8_t vid_inversepal15[kInversePaletteSize];

// The game's "gfx/palette.lmp" (kPaletteBytes) and "gfx/colormap.lmp" as the host loaded them at
// start-up, on the hunk; null before then (and in tests that draw without them).
extern std::uint8_t* host_palette;
extern std::uint8_t* host_colormap;

// Builds both tables from a palette of kPaletteBytes bytes (R, G, B per index).
void VID_BuildPalette(const std::uint8_t* palette);
// The gamma ramp of the video start-up, in place: every byte b becomes
// clamp(pow((b + 1) / 256, gamma) x 250 + 5, 0, 255), truncated.
void VID_ApplyGamma(std::uint8_t* palette, float gamma);
