/*
 * Builds the colour tables from a raw palette and checks their entries, then checks the gamma ramp
 * by itself. VID_BuildPalette fills the globals vid_rgbapalette and vid_inversepal15, so a test
 * calls it before reading them, while VID_ApplyGamma changes the caller's bytes in place.
 */
#include "assets/palette.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// Packs a colour into an index of the inverse table: five bits a channel, red lowest. The low
// three bits are lost, so 152 to 159 all become step 19.
int Colour15(int r, int g, int b) {
    return (r >> 3) | ((g >> 3) << 5) | ((b >> 3) << 10);
}

TEST(Palette, RgbaTableMakesIndex255TransparentBlack) {
    std::vector<std::uint8_t> palette(kPaletteBytes);
    for (int i = 0; i < kPaletteBytes; ++i) palette[i] = static_cast<std::uint8_t>(i * 7 + 1);
    VID_BuildPalette(palette.data());
    for (int i = 0; i < 255; ++i) {
        EXPECT_EQ(vid_rgbapalette[i][0], palette[3 * i]);
        EXPECT_EQ(vid_rgbapalette[i][1], palette[3 * i + 1]);
        EXPECT_EQ(vid_rgbapalette[i][2], palette[3 * i + 2]);
        EXPECT_EQ(vid_rgbapalette[i][3], 255);
    }
    for (int c = 0; c < 4; ++c) EXPECT_EQ(vid_rgbapalette[255][c], 0);
}

TEST(Palette, InverseTableFindsTheNearestIndexFirstOnTies) {
    // Every index grey at 200 except a few marks; 255 counts as black once zeroed.
    std::vector<std::uint8_t> palette(kPaletteBytes, 200);
    auto set = [&](int index, int r, int g, int b) {
        palette[3 * index] = static_cast<std::uint8_t>(r);
        palette[3 * index + 1] = static_cast<std::uint8_t>(g);
        palette[3 * index + 2] = static_cast<std::uint8_t>(b);
    };
    set(10, 252, 4, 4);  // red
    set(20, 4, 252, 4);  // green
    set(30, 4, 4, 252);  // blue, twice: the first wins
    set(31, 4, 4, 252);
    set(255, 150, 150, 150);  // stored, but the table sees black
    // Index 255 has to count as black in the search: at its stored 150 it would be 6 from the 156
    // probe below and beat the greys, which are 44 away.
    VID_BuildPalette(palette.data());

    EXPECT_EQ(vid_inversepal15[Colour15(255, 0, 0)], 10);
    EXPECT_EQ(vid_inversepal15[Colour15(0, 255, 0)], 20);
    EXPECT_EQ(vid_inversepal15[Colour15(0, 0, 255)], 30);
    EXPECT_EQ(vid_inversepal15[Colour15(0, 0, 0)], 255);
    EXPECT_EQ(vid_inversepal15[Colour15(200, 200, 200)], 0);  // the first of the greys
    // Probes sit in the middle of their step: (156, 156, 156) is nearer 200 than black.
    EXPECT_EQ(vid_inversepal15[Colour15(152, 152, 152)], 0);
    // The middle of this step is 92, which is 92 from black and 108 from the greys.
    EXPECT_EQ(vid_inversepal15[Colour15(88, 88, 88)], 255);
}

TEST(Palette, GammaRampMapsEveryByte) {
    const struct {
        std::uint8_t in;
        float gamma;
        std::uint8_t out;
    } cases[] = {
        {255, 1.0f, 255}, {0, 1.0f, 5},   {127, 1.0f, 130},  {127, 2.0f, 67},
        {63, 0.5f, 130},  {0, 0.0f, 255}, {200, -1.0f, 255}, {100, NAN, 0},
    };
    // Gamma 1 is no identity here: 0 becomes 5 and 127 becomes 130.
    for (const auto& c : cases) {
        std::vector<std::uint8_t> palette(kPaletteBytes, c.in);
        VID_ApplyGamma(palette.data(), c.gamma);
        for (std::uint8_t b : palette) ASSERT_EQ(b, c.out) << int(c.in) << " at gamma " << c.gamma;
    }
}

}  // namespace
