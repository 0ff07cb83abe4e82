// The palette of the sample game, computed from a few hues.
#include "game/content.h"

#include <algorithm>
#include <cmath>

namespace {

// The brightest colour of each ramp row. Rows 1 and 6 are the player's shirt and trousers.
constexpr Rgb kRampHues[14] = {
    {255, 255, 255},  // grey
    {236, 196, 132},  // shirt: ochre
    {150, 176, 244},  // slate blue
    {150, 224, 104},  // moss green
    {244, 112, 92},   // brick red
    {252, 184, 64},   // amber
    {112, 208, 220},  // trousers: teal
    {208, 144, 244},  // violet
    {248, 164, 200},  // rose
    {212, 208, 112},  // olive
    {240, 220, 176},  // sand
    {196, 228, 255},  // ice
    {220, 136, 68},   // rust
    {124, 232, 168},  // jade
};

// Glowing colours: fire, lightning, green glow, then single bright colours.
constexpr Rgb kFullbrights[31] = {
    {120, 16, 0},    {160, 40, 0},    {200, 72, 0},    {232, 104, 8},   {250, 140, 24},  {255, 180, 44},
    {255, 216, 96},  {255, 244, 176}, {24, 40, 140},   {32, 72, 184},   {52, 104, 224},  {84, 140, 255},
    {116, 172, 255}, {152, 200, 255}, {192, 226, 255}, {232, 246, 255}, {0, 84, 24},     {0, 124, 36},
    {16, 164, 52},   {40, 200, 72},   {80, 232, 104},  {128, 250, 144}, {176, 255, 184}, {216, 255, 224},
    {255, 0, 0},     {255, 255, 0},   {0, 255, 255},   {255, 128, 0},   {128, 64, 255},  {255, 96, 160},
    {255, 255, 255},
};

// Shade 0..15 of a hue: a slightly curved ramp from near black, lifted towards white at the top
// so that lit surfaces keep some highlight.
Rgb ShadeOf(Rgb hue, int shade) {
    const double t = std::pow((shade + 1) / 16.0, 0.9);
    const double lift = shade >= 12 ? (shade - 11) * 0.06 : 0.0;
    auto channel = [&](int c) {
        const double v = c * t;
        return static_cast<std::uint8_t>(std::lround(std::clamp(v + (255 - v) * lift, 0.0, 255.0)));
    };
    return {channel(hue.r), channel(hue.g), channel(hue.b)};
}

Palette MakePalette() {
    Palette p{};
    for (int row = 0; row < 14; ++row) {
        for (int shade = 0; shade < 16; ++shade) {
            Rgb c = ShadeOf(kRampHues[row], shade);
            if (row == 0)
                c = {static_cast<std::uint8_t>(17 * shade), static_cast<std::uint8_t>(17 * shade),
                     static_cast<std::uint8_t>(17 * shade)};
            p[Sample_Shade(row, shade)] = c;
        }
    }
    for (int i = 0; i < 31; ++i) p[kFirstFullbright + i] = kFullbrights[i];
    p[kTransparentIndex] = {255, 0, 255};
    return p;
}

}  // namespace

int Sample_Shade(int row, int shade) {
    return row * 16 + (row < 8 ? shade : 15 - shade);
}

const Palette& Sample_Palette() {
    static const Palette palette = MakePalette();
    return palette;
}

namespace {
void BuildPalette(SampleOutput& out) {
    out.write_loose("gfx/palette.lmp", PaletteBytes(Sample_Palette()));
    out.write_loose("gfx/colormap.lmp", ColormapBytes(Sample_Palette()));
}
const SampleRegistration registered{10, "palette", BuildPalette};
}  // namespace
