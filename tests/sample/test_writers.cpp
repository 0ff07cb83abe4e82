// The format writers' own logic: nearest colours, run-length coding, packing of vertices and
// the offsets that the loaders follow.
#include "writers/k1_model.h"
#include "writers/k2_model.h"
#include "writers/k3_model.h"
#include "writers/normals.h"
#include "writers/palette.h"
#include "writers/pcx.h"
#include "writers/sprite.h"
#include "writers/tga.h"
#include "writers/wav.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Little-endian reads from a written file.
std::int32_t I32(const Bytes& b, std::size_t at) {
    // The bytes are gathered in an unsigned value because left-shifting into the sign bit of a
    // signed int is risky; the cast at the end restores the sign. Reading through at() makes an
    // offset past the end throw, so the test fails instead of reading stray memory.
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | b.at(at + static_cast<std::size_t>(i));
    return static_cast<std::int32_t>(v);
}
int U16(const Bytes& b, std::size_t at) {
    // Both bytes are promoted to int, so the result is 0..65535 and not negative. A signed 16-bit
    // field needs a cast at the call, as for the K3 vertex height.
    return b.at(at) | b.at(at + 1) << 8;
}
float F32(const Bytes& b, std::size_t at) {
    const std::int32_t v = I32(b, at);
    float f;
    // Copying the bits keeps the float exactly as stored and avoids reading an integer through a
    // float pointer.
    std::memcpy(&f, &v, 4);
    return f;
}
std::string Text(const Bytes& b, std::size_t at, std::size_t n) {
    // This read has no bounds check, so at + n must lie within the file. The explicit length keeps
    // embedded zeros, which lets callers check a name together with its terminator.
    return std::string(reinterpret_cast<const char*>(b.data() + at), n);
}

// Entry i has brightness i, so an expected palette index can be read directly as a light value.
Palette GreyPalette() {
    Palette p{};
    for (int i = 0; i < 256; ++i)
        p[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i)};
    return p;
}

TEST(ColormapWriter, ScalesLitColoursAndKeepsFullbrights) {
    Palette p = GreyPalette();
    p[3] = {200, 10, 10};  // a lone red among greys
    // The map is one row of 256 indices per light level, hence the level * 256 + colour indexing
    // below.
    const Bytes map = ColormapBytes(p);
    ASSERT_EQ(map.size(), static_cast<std::size_t>(kColormapLevels * 256));
    for (int c = 0; c < 256; ++c) EXPECT_EQ(map[kColormapIdentityRow * 256 + c], c) << c;
    // Row 0 doubles the light (cut at 255 and at the last lit index), the last row keeps 1/32.
    EXPECT_EQ(map[0 * 256 + 100], 200);
    // 200 doubled is 400, cut to 255. The closest grey would be index 255, but that is a
    // fullbright, so the search has to stop at the last lit index.
    EXPECT_EQ(map[0 * 256 + 200], kFirstFullbright - 1);
    // 160 / 32 = 5, and grey 5 is present in the palette; only entry 3 was replaced.
    EXPECT_EQ(map[63 * 256 + 160], 5);
    // Darkened red is nearer grey 0..4 than the red itself; it never lands on a fullbright.
    EXPECT_LT(map[48 * 256 + 3], kFirstFullbright);
    for (int level = 0; level < kColormapLevels; ++level)
        for (int c = kFirstFullbright; c < 256; ++c) EXPECT_EQ(map[level * 256 + c], c);
}

TEST(ColormapWriter, NearestColourTakesTheLowestIndexOfATie) {
    Palette p{};
    p[5] = {10, 10, 10};
    p[9] = {10, 10, 10};
    // Entries 5 and 9 are both one step of red away from (11, 10, 10), so only the search order
    // decides between them.
    EXPECT_EQ(NearestColour(p, 11, 10, 10, 1, 20), 5);
    // The last two arguments are a first index and a count. Entry 0 is just as black as entry 6,
    // so an answer of 0 would show that the start of the range was ignored.
    EXPECT_EQ(NearestColour(p, 0, 0, 0, 6, 3), 6);  // only [6, 9) is searched
    EXPECT_EQ(PaletteBytes(p).size(), 768u);
}

// Decodes as the engine's reader does: codes until a row holds at least its width.
std::vector<std::uint8_t> DecodePcx(const Bytes& file, int& width, int& height) {
    // The header holds the last column and row, not the size: a 5-pixel row is stored as 4.
    width = U16(file, 8) + 1;
    height = U16(file, 10) + 1;
    std::vector<std::uint8_t> out;
    std::size_t at = 128;
    for (int y = 0; y < height; ++y) {
        std::size_t row = 0;
        // No padding is skipped between rows. For a row of 5 pixels, an extra byte to make it even
        // would be taken as the start of the next row and spoil the comparison.
        while (row < static_cast<std::size_t>(width)) {
            std::uint8_t b = file.at(at++);
            int count = 1;
            // Two set top bits mark a run and the low six bits give its length, so a run holds at
            // most 63 pixels. A pixel of 0xC0 or more cannot stand as a literal: 0xC5 has to be
            // written as 0xC1 0xC5.
            if ((b & 0xC0) == 0xC0) {
                count = b & 0x3F;
                b = file.at(at++);
            }
            for (int k = 0; k < count; ++k) out.push_back(b);
            row += static_cast<std::size_t>(count);
        }
        EXPECT_EQ(row, static_cast<std::size_t>(width)) << "a run crossed the end of row " << y;
    }
    EXPECT_EQ(file.at(at), 12);  // the palette marker right after the pixels
    // One marker byte and 256 * 3 palette bytes must end the file, with nothing behind them.
    EXPECT_EQ(file.size() - at, 769u);
    return out;
}

TEST(PcxWriter, RunLengthCodingRoundTrips) {
    const Palette palette = GreyPalette();
    struct Case {
        int width, height;
        std::vector<std::uint8_t> pixels;
    };
    std::vector<Case> cases;
    cases.push_back({1, 1, {0xC5}});                                // a marker-like byte alone
    cases.push_back({5, 2, {1, 2, 2, 0xFF, 0xFF, 7, 7, 7, 7, 7}});  // odd width, runs at row ends
    std::vector<std::uint8_t> long_run(2 * 130, 0xC1);              // runs longer than 63
    // The 3 splits row one into 64 and 65 equal pixels, each just too long for one run. Row one
    // ends and row two begins with the same value, so a coder that ignores row ends would join
    // them and fail in the decoder.
    long_run[64] = 3;
    cases.push_back({130, 2, long_run});
    for (const Case& c : cases) {
        const Bytes file = PcxBytes(c.width, c.height, c.pixels, palette);
        // These four bytes are the PCX signature, format version, run-length flag and bits per
        // pixel.
        EXPECT_EQ(file[0], 10);
        EXPECT_EQ(file[1], 5);
        EXPECT_EQ(file[2], 1);
        EXPECT_EQ(file[3], 8);
        int w = 0, h = 0;
        EXPECT_EQ(DecodePcx(file, w, h), c.pixels) << c.width << " x " << c.height;
        EXPECT_EQ(w, c.width);
        // The palette fills the last 768 bytes, so entry 200 starts 600 bytes into it.
        EXPECT_EQ(file[file.size() - 768 + 3 * 200], 200);
    }
}

// Decodes types 2 and 10 into RGBA rows top first, following the origin bit.
std::vector<std::uint8_t> DecodeTga(const Bytes& file) {
    const int width = U16(file, 12), height = U16(file, 14), bpp = file.at(16) / 8;
    // The 0x20 bit of the descriptor byte says that the first stored row is the top one.
    const bool top_first = file.at(17) & 0x20;
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width * height * 4));
    // Byte 0 gives the length of an optional ID field that sits between the 18-byte header and the
    // pixels.
    std::size_t at = 18 + file.at(0);
    int n = 0;
    // Writes the pixel found at an offset to the next place in file order, flipping the row when
    // the bottom one is stored first. It leaves the read position alone, so a run can store the
    // same bytes repeatedly. Stored order is blue, green, red; without a fourth byte the alpha
    // becomes 255.
    auto store = [&](std::size_t from) {
        const int row = n / width, x = n % width, y = top_first ? row : height - 1 - row;
        std::uint8_t* p = &rgba[static_cast<std::size_t>((y * width + x) * 4)];
        p[0] = file.at(from + 2);
        p[1] = file.at(from + 1);
        p[2] = file.at(from);
        p[3] = bpp == 4 ? file.at(from + 3) : 255;
        ++n;
    };
    while (n < width * height) {
        if (file.at(2) == 2) {
            store(at);
            at += static_cast<std::size_t>(bpp);
            continue;
        }
        // The top bit marks a run and the low seven bits hold the count less one: 0x83 is one
        // pixel repeated 4 times, 0x02 is 3 separate pixels. Since n runs on over the whole
        // picture, a packet may cross a row end.
        const int h = file.at(at++), count = (h & 0x7F) + 1;
        for (int k = 0; k < count; ++k) {
            store(at);
            if (!(h & 0x80)) at += static_cast<std::size_t>(bpp);
        }
        // A run's single pixel is passed once, after its last copy; a raw packet has already
        // advanced inside the loop.
        if (h & 0x80) at += static_cast<std::size_t>(bpp);
    }
    // The data must end with the last pixel, so a trailing footer or leftover packet fails here.
    EXPECT_EQ(at, file.size());
    return rgba;
}

TEST(TgaWriter, EveryLayoutDecodesToTheSamePicture) {
    // 3 x 3 with a run of equal pixels across the first two rows (in either order).
    std::vector<std::uint8_t> rgba;
    const std::uint8_t colours[9][4] = {{9, 9, 9, 255}, {9, 9, 9, 255}, {9, 9, 9, 255},
                                        {9, 9, 9, 255}, {1, 2, 3, 40},  {4, 5, 6, 255},
                                        {9, 9, 9, 255}, {7, 8, 9, 255}, {7, 8, 9, 255}};
    for (const auto& c : colours) rgba.insert(rgba.end(), c, c + 4);
    for (int bits : {24, 32}) {
        for (bool top : {false, true}) {
            for (bool rle : {false, true}) {
                const Bytes file = TgaBytes(3, 3, rgba, {bits, top, rle});
                EXPECT_EQ(file[2], rle ? 10 : 2);
                EXPECT_EQ(file[16], bits);
                std::vector<std::uint8_t> expected = rgba;
                // 24-bit files drop alpha, so the one pixel with alpha 40 is expected back as
                // opaque.
                if (bits == 24)
                    for (std::size_t i = 3; i < expected.size(); i += 4) expected[i] = 255;
                EXPECT_EQ(DecodeTga(file), expected)
                    << bits << (top ? " top first" : "") << (rle ? " coded" : "");
            }
        }
    }
    // Without the origin bit the bottom row comes first.
    const Bytes plain = TgaBytes(3, 3, rgba, {32, false, false});
    EXPECT_EQ(plain[18 + 2], 9);  // red of pixel (0, 2)
    // The previous check alone would not tell the rows apart, as both left corners are 9. The
    // second pixel does: it is 7 in the bottom row and 9 in the top one.
    EXPECT_EQ(plain[18 + 4 + 2], 7);
}

TEST(AliasNormals, AreTheGeodesicSphereInTheLoadersOrder) {
    const auto& n = AliasNormals();
    // Model files store an index into this table, so its order matters as much as its values. A
    // shuffled table would still pass the unit-length and round-trip checks below.
    const float first[4][3] = {{-0.525731f, 0, 0.850651f},
                               {-0.442863f, 0.238856f, 0.864188f},
                               {-0.295242f, 0, 0.955423f},
                               {-0.309017f, 0.5f, 0.809017f}};
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(n[i][k], first[i][k], 1e-5) << i;
    for (int i = 0; i < 162; ++i) {
        EXPECT_NEAR(n[i][0] * n[i][0] + n[i][1] * n[i][1] + n[i][2] * n[i][2], 1.0f, 1e-5);
        EXPECT_EQ(AliasNormalIndex(n[i][0], n[i][1], n[i][2]), i);  // so every entry is distinct
    }
}

// A square pyramid standing on z = 0, its faces clockwise seen from outside.
std::vector<ModelVec> Pyramid(float height) {
    // Vertices 0..3 are the base corners and 4 is the apex, which is why the tests look for the
    // apex at four vertex strides into a frame.
    return {{-8, -8, 0}, {8, -8, 0}, {8, 8, 0}, {-8, 8, 0}, {0, 0, height}};
}
// The first four faces are the sides, each with the apex as its middle index; the last two split
// the base.
const std::vector<std::array<int, 3>> kPyramidFaces = {{0, 4, 1}, {1, 4, 2}, {2, 4, 3},
                                                       {3, 4, 0}, {0, 1, 2}, {0, 2, 3}};

K1Model PyramidModel() {
    K1Model m;
    m.skin_width = 8;
    m.skin_height = 4;
    // One byte per pixel: 8 * 4 = 32. Each image has its own fill value, so a misplaced one shows
    // up.
    m.skins.push_back({{std::vector<std::uint8_t>(32, 1)}});
    K1Skin group;
    group.group = true;
    group.images = {std::vector<std::uint8_t>(32, 2), std::vector<std::uint8_t>(32, 3)};
    group.intervals = {0.25f};  // the second continues 0.1 s later
    m.skins.push_back(group);
    // Only the apex is flagged as on the seam; i % 4 keeps the second coordinate inside the skin
    // height of 4.
    for (int i = 0; i < 5; ++i) m.texcoords.push_back({i == 4, i, i % 4});
    for (const auto& f : kPyramidFaces) m.triangles.push_back({true, f});
    m.frames.push_back(K1SingleFrame("low", Pyramid(8)));
    K1Frame grow;
    grow.group = true;
    grow.poses = {{"mid", Pyramid(16)}, {"high", Pyramid(24)}};
    grow.intervals = {0.1f, 0.3f};
    m.frames.push_back(grow);
    m.flags = kK1Rotate;
    return m;
}

TEST(K1Writer, LaysOutEverySectionAndPacksPositions) {
    const K1Model m = PyramidModel();
    const Bytes b = K1ModelBytes(m);
    EXPECT_EQ(Text(b, 0, 4), "OVPO");
    EXPECT_EQ(I32(b, 4), 6);
    // One scale and origin serve the whole model, so they must span the poses of both frames: z
    // runs from 0 to 24.
    const float scale[3] = {F32(b, 8), F32(b, 12), F32(b, 16)},
                origin[3] = {F32(b, 20), F32(b, 24), F32(b, 28)};
    EXPECT_FLOAT_EQ(origin[0], -8);
    EXPECT_FLOAT_EQ(origin[2], 0);
    EXPECT_FLOAT_EQ(scale[2], 24.0f / 255);
    EXPECT_FLOAT_EQ(F32(b, 32), 24);  // bounding radius: the highest apex of all poses
    // In order: skins, skin width, skin height, vertices, triangles, frames, a zero field and the
    // flags. A group counts as one skin or one frame, however many images or poses it holds.
    const int counts[8] = {2, 8, 4, 5, 6, 2, 0, kK1Rotate};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(I32(b, 48 + 4 * static_cast<std::size_t>(i)), counts[i]) << i;

    // From here a cursor steps over each section by its expected size, so a section of the wrong
    // length shifts the later reads and misses the final size check.
    std::size_t at = kK1HeaderSize;
    EXPECT_EQ(I32(b, at), 0);
    at += 4 + 32;
    EXPECT_EQ(I32(b, at), 1);  // the group skin
    EXPECT_EQ(I32(b, at + 4), 2);
    EXPECT_FLOAT_EQ(F32(b, at + 8), 0.25f);
    EXPECT_FLOAT_EQ(F32(b, at + 12), 0.35f);
    EXPECT_EQ(b[at + 16 + 32], 3);  // the second image
    // The group's type, count and two intervals take 16 bytes, then come two images of 32.
    at += 16 + 64;
    EXPECT_EQ(I32(b, at + 4 * 12), 1);  // vertex 4 is on the seam
    at += 5 * 12 + 6 * 16;
    // The single frame: bounds, name, then packed vertices; the apex's normal points up.
    EXPECT_EQ(I32(b, at), 0);
    EXPECT_EQ(Text(b, at + 12, 4), std::string("low") + '\0');
    const std::size_t apex = at + 28 + 4 * 4;
    // With the model-wide scale, a height of 8 packs to 8 * 255 / 24 = 85, not to 255.
    EXPECT_EQ(b[apex + 2], std::lround(8 / scale[2]));
    const auto& up = AliasNormals()[b[apex + 3]];
    EXPECT_GT(up[2], 0.9f);
    // The type (4), bounds (8) and name (16) make 28 bytes; a packed vertex is three position
    // bytes and a normal index.
    at += 28 + 5 * 4;
    // The group: count, its bounds over both poses, intervals, two bodies.
    EXPECT_EQ(I32(b, at), 1);
    EXPECT_EQ(I32(b, at + 4), 2);
    EXPECT_EQ(b[at + 12 + 2], 255);  // the highest apex
    EXPECT_FLOAT_EQ(F32(b, at + 20), 0.3f);
    // A pose inside a group has no type field of its own, so its head is 24 bytes where the single
    // frame has 28.
    at += 24 + 2 * (24 + 5 * 4);
    EXPECT_EQ(at, b.size());
}

TEST(K2Writer, OffsetsFollowTheSections) {
    K2Model m;
    m.skin_width = 16;
    m.skin_height = 8;
    m.skins = {"progs/a.pcx", "progs/b.pcx"};
    m.texcoords = {{0, 0}, {15, 0}, {15, 7}, {0, 7}, {8, 4}};
    // Positions and texture coordinates share the same indices, so vertex 4 uses texture
    // coordinate 4.
    for (const auto& f : kPyramidFaces) m.triangles.push_back({f, f});
    m.frames = {{"a", Pyramid(8)}, {"b", Pyramid(16)}};
    const Bytes b = K2ModelBytes(m);
    EXPECT_EQ(Text(b, 0, 4), "OVP2");
    EXPECT_EQ(I32(b, 4), 8);
    const int frame_size = I32(b, 16);
    EXPECT_EQ(frame_size, 40 + 5 * 4);
    // Each triangle takes 10 command words, a count and three vertices of three words; one final
    // zero makes 61.
    const int expected_counts[6] = {2, 5, 5, 6, 6 * 10 + 1, 2};  // skins .. frames
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(I32(b, 20 + 4 * static_cast<std::size_t>(i)), expected_counts[i]) << i;
    const int skins = I32(b, 44), st = I32(b, 48), tris = I32(b, 52), frames = I32(b, 56), cmds = I32(b, 60),
              end = I32(b, 64);
    EXPECT_EQ(skins, 68);
    EXPECT_EQ(Text(b, static_cast<std::size_t>(skins) + 64, 11), "progs/b.pcx");
    EXPECT_EQ(st, skins + 2 * 64);
    EXPECT_EQ(tris, st + 5 * 4);
    EXPECT_EQ(frames, tris + 6 * 12);
    EXPECT_EQ(cmds, frames + 2 * frame_size);
    EXPECT_EQ(end, static_cast<int>(b.size()));
    // Frame b: the apex packs to the top of its own scale.
    const std::size_t second = static_cast<std::size_t>(frames + frame_size);
    // Here each frame has its own scale and origin: 255 steps above the origin must reach this
    // frame's own height of 16, whatever the other frame needs.
    EXPECT_FLOAT_EQ(F32(b, second + 8) * 255 + F32(b, second + 20), 16.0f);
    EXPECT_EQ(b[second + 40 + 4 * 4 + 2], 255);
    // Commands: strips of three (s, t, vertex), ending in 0.
    EXPECT_EQ(I32(b, static_cast<std::size_t>(cmds)), 3);
    // Pixel 8 becomes (8 + 0.5) / 16, the centre of the texel. The apex is the middle index of the
    // first face, so it is second in the strip even if the winding is reversed.
    EXPECT_FLOAT_EQ(F32(b, static_cast<std::size_t>(cmds) + 4 + 12), 8.5f / 16);  // vertex 4's s
    EXPECT_EQ(I32(b, static_cast<std::size_t>(cmds) + 4 + 12 + 8), 4);
    EXPECT_EQ(I32(b, static_cast<std::size_t>(end) - 4), 0);
}

TEST(K3Writer, SurfacesPointAtTheirParts) {
    K3Model m;
    m.name = "cone";
    m.frame_names = {"one", "two"};
    // Both surfaces share the same geometry, so the loop below can expect the same counts and
    // values from each.
    for (int k = 0; k < 2; ++k) {
        K3Surface s;
        s.name = k ? "top" : "base";
        s.shader = "progs/cone.tga";
        s.triangles = kPyramidFaces;
        s.texcoords = std::vector<std::array<float, 2>>(5, {0.5f, 0.5f});
        s.frames = {Pyramid(8), Pyramid(10)};
        m.surfaces.push_back(s);
    }
    m.tags.push_back({"tip", {{0, 0, 8}, {0, 0, 10}}});
    const Bytes b = K3ModelBytes(m);
    EXPECT_EQ(Text(b, 0, 4), "OVP3");
    EXPECT_EQ(I32(b, 76), 2);  // frames
    EXPECT_EQ(I32(b, 80), 1);  // tags
    EXPECT_EQ(I32(b, 84), 2);  // surfaces
    const int frames = I32(b, 92), tags = I32(b, 96), surfaces = I32(b, 100);
    EXPECT_EQ(I32(b, 104), static_cast<int>(b.size()));
    // A frame record begins with its mins and maxs, three floats each, which puts the upper z at
    // byte 20.
    EXPECT_FLOAT_EQ(F32(b, static_cast<std::size_t>(frames) + kK3FrameSize + 20),
                    10.0f);  // frame two's maxs z
    // Tags are stored frame by frame; with one tag, the second record belongs to frame two.
    EXPECT_EQ(Text(b, static_cast<std::size_t>(tags) + kK3TagSize, 4), std::string("tip") + '\0');
    std::size_t s = static_cast<std::size_t>(surfaces);
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(Text(b, s, 4), "OVP3");
        EXPECT_EQ(I32(b, s + 72), 2);  // frames
        EXPECT_EQ(I32(b, s + 76), 1);  // shaders
        EXPECT_EQ(I32(b, s + 80), 5);  // vertices
        EXPECT_EQ(I32(b, s + 84), 6);  // triangles
        // Offsets inside a surface count from the start of that surface, while those in the file
        // header count from the start of the file.
        const std::size_t triangles = s + static_cast<std::size_t>(I32(b, s + 88));
        const std::size_t shaders = s + static_cast<std::size_t>(I32(b, s + 92));
        const std::size_t vertices = s + static_cast<std::size_t>(I32(b, s + 100));
        EXPECT_EQ(Text(b, shaders, 14), "progs/cone.tga");
        // Skips the first triangle and one index to reach the middle index of face {1, 4, 2}, the
        // apex.
        EXPECT_EQ(I32(b, triangles + 12 + 4), 4);
        // The apex of frame two: 10 units up, in 1/64 units, its normal straight up.
        const std::size_t apex = vertices + (5 + 4) * kK3VertexSize;
        // 10 * 64 = 640. The cast is needed because positions are signed and U16 does not return
        // negative values.
        EXPECT_EQ(static_cast<std::int16_t>(U16(b, apex + 4)), 640);
        EXPECT_EQ(U16(b, apex + 6) >> 8, 0);
        // The surface's end offset doubles as the step to the next one; after the last surface it
        // must land on the end of the file.
        s += static_cast<std::size_t>(I32(b, s + 104));
    }
    EXPECT_EQ(s, b.size());
}

TEST(SpriteWriter, GroupsCarryCountIntervalsAndImages) {
    Sprite sprite;
    sprite.frames.push_back({{CentredSpriteImage(4, 2, std::vector<std::uint8_t>(8, 1))}});
    SpriteFrame group;
    group.group = true;
    group.images = {CentredSpriteImage(6, 6, std::vector<std::uint8_t>(36, 2)),
                    CentredSpriteImage(2, 2, std::vector<std::uint8_t>(4, 3))};
    group.intervals = {0.5f};
    sprite.frames.push_back(group);
    const Bytes b = SpriteBytes(sprite);
    EXPECT_EQ(Text(b, 0, 4), "OVSP");
    // The largest size comes from an image inside the group, so grouped images must be counted
    // too.
    EXPECT_EQ(I32(b, 16), 6);  // widest and tallest image
    EXPECT_EQ(I32(b, 20), 6);
    EXPECT_EQ(I32(b, 24), 2);
    std::size_t at = 36;
    // A 4 x 2 image centred on the origin has its left edge at -4 / 2 = -2 and its top edge at 2 /
    // 2 = 1, with up positive.
    EXPECT_EQ(I32(b, at + 4), -2);  // centred: left edge, top edge
    EXPECT_EQ(I32(b, at + 8), 1);
    at += 4 + 16 + 8;
    EXPECT_EQ(I32(b, at), 1);
    EXPECT_EQ(I32(b, at + 4), 2);
    // The second image was given no interval, so it follows the first by 0.1 s: 0.5 + 0.1.
    EXPECT_FLOAT_EQ(F32(b, at + 12), 0.6f);
    // The group's head with two intervals is 16 bytes; each image then adds 16 bytes of placement
    // and size before its pixels.
    at += 16 + 16 + 36 + 16 + 4;
    EXPECT_EQ(at, b.size());
}

// Finds a chunk inside the RIFF body as the engine's chunk walk does.
std::size_t FindChunk(const Bytes& b, const char* id) {
    // Starts after the 12-byte RIFF head. A chunk's size excludes its 8-byte head and any pad
    // byte, so the step rounds up to even: a size of 5 advances by 8 + 6. The result is the offset
    // of the chunk's head, and its contents start 8 bytes later.
    for (std::size_t at = 12; at + 8 <= b.size();
         at += 8 + ((static_cast<std::size_t>(I32(b, at + 4)) + 1) & ~1u))
        if (Text(b, at, 4) == id) return at;
    return std::string::npos;
}

TEST(WavWriter, LoopPointsLieWhereTheLoaderReadsThem) {
    WavSound s;
    s.rate = 22050;
    s.bits = 8;
    // The inputs are 16-bit while the file is 8-bit. They cover both extremes and the rounding
    // around zero: -256 gives -1 + 128 = 127, while 255 still gives 0 + 128 = 128.
    s.samples = {-32768, -256, 0, 255, 32767};
    s.loop_start = 1;
    s.loop_length = 3;
    const Bytes b = WavBytes(s);
    EXPECT_EQ(Text(b, 0, 4), "RIFF");
    EXPECT_EQ(I32(b, 4), static_cast<int>(b.size()) - 8);
    EXPECT_EQ(Text(b, 8, 4), "WAVE");
    const std::size_t fmt = FindChunk(b, "fmt "), data = FindChunk(b, "data"), cue = FindChunk(b, "cue "),
                      list = FindChunk(b, "LIST");
    ASSERT_NE(fmt, std::string::npos);
    EXPECT_EQ(U16(b, fmt + 8), 1);
    EXPECT_EQ(U16(b, fmt + 10), 1);
    EXPECT_EQ(I32(b, fmt + 12), 22050);
    EXPECT_EQ(U16(b, fmt + 22), 8);
    ASSERT_NE(data, std::string::npos);
    // The size field counts the 5 samples only, without the pad byte that follows them.
    EXPECT_EQ(I32(b, data + 4), 5);
    const std::uint8_t unsigned_samples[5] = {0, 127, 128, 128, 255};  // the high byte, offset by 128
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(b[data + 8 + static_cast<std::size_t>(i)], unsigned_samples[i]) << i;
    EXPECT_EQ(b[data + 8 + 5], 0);  // the odd length is padded
    ASSERT_NE(cue, std::string::npos);
    // Past the chunk head (8) and the point count (4), the sample position is the last field of
    // the 24-byte cue point.
    EXPECT_EQ(I32(b, cue + 32), 1);
    ASSERT_GT(list, cue);
    // The length of the marked stretch, in samples, matching loop_length.
    EXPECT_EQ(I32(b, list + 24), 3);
    EXPECT_EQ(Text(b, list + 28, 4), "mark");

    s.loop_length = -1;  // a loop to the end has a cue point and no mark
    EXPECT_EQ(FindChunk(WavBytes(s), "LIST"), std::string::npos);
    // A start of -1 means no loop, so the cue point goes as well.
    s.loop_start = -1;
    EXPECT_EQ(FindChunk(WavBytes(s), "cue "), std::string::npos);
}

}  // namespace
