// Image files beside the 8-bit pictures: the crosshairs and their script, the map-shot
// placeholders, the shiny environment texture, and the K2 and K3 sample models whose skins
// are image files.
#include "game/canvas.h"
#include "game/content.h"
#include "game/model_kit.h"
#include "game/ramps.h"
#include "writers/k2_model.h"
#include "writers/k3_model.h"
#include "writers/pcx.h"
#include "writers/tga.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace {

// An RGBA image, top row first.
struct Rgba {
    // Four bytes per pixel in the order red, green, blue, alpha, with no padding between rows. A
    // new image is all zeros, so pixels never set are fully transparent.
    int width, height;
    std::vector<std::uint8_t> pixels;
    Rgba(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w * h * 4), 0) {}
    void set(int x, int y, Rgb c, int alpha) {
        // Points outside the image are ignored, so the index below stays within the buffer.
        if (x < 0 || y < 0 || x >= width || y >= height) return;
        // In an image 32 wide, pixel (2, 1) starts at byte (32 + 2) * 4 = 136.
        std::uint8_t* p = &pixels[static_cast<std::size_t>((y * width + x) * 4)];
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
        p[3] = static_cast<std::uint8_t>(alpha);
    }
};

// Looks each index up in the sample palette. The transparent index keeps its palette colour but
// gets alpha 0; the others become fully opaque.
Rgba FromCanvas(const Canvas& c) {
    Rgba out(c.width, c.height);
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
            const int i = c.at(x, y);
            out.set(x, y, Sample_Palette()[static_cast<std::size_t>(i)], i == kTransparentIndex ? 0 : 255);
        }
    return out;
}

// Ten crosshairs, white so that the script's colour tints them, soft at the edges.
Rgba Crosshair(int n) {
    Rgba img(32, 32);
    const Rgb white{255, 255, 255};
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            // The centre lies between pixels 15 and 16, so the shapes are symmetrical. The nearest
            // offsets are -0.5 and 0.5, which makes a test such as |dx| < 1 select a line two
            // pixels wide.
            const float dx = static_cast<float>(x) - 15.5f, dy = static_cast<float>(y) - 15.5f;
            const float r = std::hypot(dx, dy);
            float a = 0;
            switch (n % 5) {
                case 0:
                    a = (std::abs(dx) < 1 || std::abs(dy) < 1) && r > 3 && r < 11 ? 1.0f : 0.0f;
                    break;  // open plus
                case 1:
                    // Full strength at radius 9, fading evenly to nothing 1.2 pixels to either
                    // side: a radius of 9.6 gives 0.5.
                    a = std::max(0.0f, 1.0f - std::abs(r - 9) / 1.2f);
                    break;  // ring
                case 2:
                    a = r < 2.5f ? 1.0f : 0.0f;
                    break;  // dot
                case 3:
                    a = std::abs(std::abs(dx) - std::abs(dy)) < 1.2f && r > 3 && r < 11 ? 1.0f : 0.0f;
                    break;  // cross
                default:
                    // Rows run downwards, so a positive dy is below the centre: the arms point
                    // down, left and right, and the top stays open.
                    a = (std::abs(dx) < 1 && dy > 2 && dy < 11) ||
                                (std::abs(dy) < 1 && std::abs(dx) > 2 && std::abs(dx) < 11)
                            ? 1.0f
                            : 0.0f;  // three arms
            }
            // Only the four middle pixels, at radius about 0.71, pass this test; the next ones out
            // are at about 1.58.
            if (n >= 5 && r < 1.5f) a = 1;  // the second five add a centre point
            img.set(x, y, white, static_cast<int>(a * 230));
        }
    }
    return img;
}

std::string CrosshairScript() {
    const float colours[10][3] = {{1, 1, 1},       {1, 1, 1},   {0.3f, 1, 0.3f}, {1, 0.8f, 0.2f},
                                  {1, 0.3f, 0.3f}, {1, 1, 1},   {0.5f, 0.8f, 1}, {0.3f, 1, 0.3f},
                                  {1, 0.8f, 0.2f}, {1, 0.5f, 1}};
    std::string s;
    for (int n = 0; n < 10; ++n) {
        const double r = colours[n][0], g = colours[n][1], b = colours[n][2];
        char block[256];
        // Script entries count from 0 but the image files from 1, so entry 0 names cross1.
        // BuildImages uses the same n + 1 when it packs the images, and the two must agree.
        std::snprintf(block, sizeof block,
                      "%d\n{\n file gfx/crosshairs/cross%d\n set xsize 24\n set ysize 24\n set alpha 0.8\n"
                      " set red %g\n set green %g\n set blue %g\n}\n",
                      n, n + 1, r, g, b);
        s += block;
    }
    return s;
}

// Shown while a map loads when map shots are on: a dark picture and a label.
void BuildMapShots(SampleOutput& out) {
    Canvas pic(256, 256, 0);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) pic.set(x, y, Sample_Shade(kBlue, 1 + (x / 32 + y / 32) % 2));
    pic.title((256 - TextWidth("LOADING", 3)) / 2, 116, "LOADING", kAmber, 3);
    out.pack("gfx/mapshots/blankpic.tga", TgaBytes(256, 256, FromCanvas(pic).pixels, {24, false, false}));
    // Starts transparent, unlike the picture above, so FromCanvas gives the area around the
    // letters alpha 0.
    Canvas name(256, 64, kTransparentIndex);
    name.title((256 - TextWidth("Brimvale", 2)) / 2, 24, "Brimvale", kAmber, 2);
    out.pack("gfx/mapshots/blankname.tga", TgaBytes(256, 64, FromCanvas(name).pixels, {32, true, true}));
}

// The environment texture: a soft sky-and-ground gradient with a bright band.
void BuildShiny(SampleOutput& out) {
    Rgba img(64, 64);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            const float t = static_cast<float>(y) / 63.0f;
            // A bell curve centred at t = 0.45, near row 28, that drops to about a third of its
            // height seven rows away.
            const float band = std::exp(-std::pow((t - 0.45f) * 9.0f, 2.0f));
            auto ch = [&](float sky, float ground) {
                // The clamp is needed where the band adds its 120: near t = 0.45 blue is about 143
                // + 120 = 263, which does not fit in a byte.
                return static_cast<std::uint8_t>(std::min(255.0f, (sky * (1 - t) + ground * t) + band * 120));
            };
            img.set(x, y, {ch(150, 70), ch(170, 60), ch(220, 50)}, 255);
        }
    }
    out.pack("textures/shiny.tga", TgaBytes(64, 64, img.pixels, {24, false, true}));
}

// A crate as a K2 model with a PCX skin.
void BuildCrate(SampleOutput& out) {
    ModelKit kit;
    kit.skin_width = 64;
    kit.texels_per_unit = 1;
    kit.add_part({0, 0, 0});
    auto planks = [](Canvas& c, int x, int y, int w, int h) {
        // Multiplying before dividing spaces the seams evenly: a face 24 high gets them 6, 12 and
        // 18 rows down.
        for (int k = 1; k < 4; ++k) c.fill(x, y + k * h / 4, w, 1, Sample_Shade(kRust, 3));
    };
    kit.box(0, {0, 0, 12}, {12, 12, 12}, Paint{kRust, 9, 0, planks});
    KitPose rest = RestPose("base");
    KitPose tilted = RestPose("tilt");
    tilted.parts = {PartPose{0, 4, {}, 1}};
    // The kit produces a K1 model, whose geometry and skin are then copied into the K2 structure.
    const K1Model k1 = BuildKitModel(kit, {rest, tilted});

    K2Model m;
    m.skin_width = k1.skin_width;
    m.skin_height = k1.skin_height;
    m.skins = {"progs/crate.pcx"};
    for (const K1TexVertex& tv : k1.texcoords) m.texcoords.push_back({tv.s, tv.t});
    // One index triple serves for both positions and texture coordinates, so the coordinates above
    // must be copied in order with none merged or left out.
    for (const K1Triangle& t : k1.triangles) m.triangles.push_back({t.vertex, t.vertex});
    for (const K1Frame& f : k1.frames) m.frames.push_back({f.poses[0].name, f.poses[0].positions});
    out.pack("progs/crate.md2", K2ModelBytes(m));
    // This path must equal the one stored in m.skins, as that is how the model names its skin.
    out.pack("progs/crate.pcx",
             PcxBytes(k1.skin_width, k1.skin_height, k1.skins[0].images[0], Sample_Palette()));
}

// A pillar as a K3 mesh of two surfaces (column and capital), each with a TGA skin.
void BuildPillar(SampleOutput& out) {
    K3Model m;
    m.name = "pillar";
    m.frame_names = {"base"};
    // Each call builds a separate one-box kit, appends its surface to the shared model and packs
    // the matching skin, so a surface's name also decides its skin's file name.
    auto surface = [&](const std::string& name, float radius, float z0, float z1, int row) {
        ModelKit kit;
        kit.skin_width = 64;
        kit.texels_per_unit = 1;
        kit.add_part({0, 0, 0});
        // Turns the height range into a centre and half size: 0 to 56 gives 28 and 28, 56 to 64
        // gives 60 and 4, so the two boxes meet exactly at 56.
        kit.box(0, {0, 0, (z0 + z1) / 2}, {radius, radius, (z1 - z0) / 2}, Paint{row, 9});
        const K1Model k1 = BuildKitModel(kit, {RestPose("base")});
        K3Surface s;
        s.name = name;
        s.shader = "progs/pillar_" + name + ".tga";
        for (const K1Triangle& t : k1.triangles) s.triangles.push_back(t.vertex);
        // Texel positions become fractions of the skin, with half a texel added to aim at its
        // centre: texel 31 of 64 becomes 31.5 / 64, about 0.492.
        for (const K1TexVertex& tv : k1.texcoords)
            s.texcoords.push_back({(static_cast<float>(tv.s) + 0.5f) / static_cast<float>(k1.skin_width),
                                   (static_cast<float>(tv.t) + 0.5f) / static_cast<float>(k1.skin_height)});
        s.frames.push_back(k1.frames[0].poses[0].positions);
        m.surfaces.push_back(s);
        Canvas skin(k1.skin_width, k1.skin_height, 0);
        // The canvas only wraps the finished skin so that FromCanvas can convert it; the image
        // must have exactly the width and height given above.
        skin.pixels = k1.skins[0].images[0];
        out.pack(s.shader, TgaBytes(skin.width, skin.height, FromCanvas(skin).pixels));
    };
    surface("column", 6, 0, 56, kSand);
    surface("capital", 9, 56, 64, kGrey);
    // Placed at z 64, the top of the capital, so it has to move if the pillar's height changes.
    m.tags.push_back({"tag_top", {{0, 0, 64}}});
    out.pack("progs/pillar.md3", K3ModelBytes(m));
}

void BuildImages(SampleOutput& out) {
    for (int n = 0; n < 10; ++n) {
        const Rgba c = Crosshair(n);
        out.pack("gfx/crosshairs/cross" + std::to_string(n + 1) + ".tga",
                 TgaBytes(c.width, c.height, c.pixels));
    }
    out.pack("scripts/crosshair.txt", TextBytes(CrosshairScript()));
    BuildMapShots(out);
    BuildShiny(out);
    BuildCrate(out);
    BuildPillar(out);
}
const SampleRegistration registered{62, "images", BuildImages};

}  // namespace
