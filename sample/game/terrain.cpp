#include "game/terrain.h"

#include "game/canvas.h"
#include "game/content.h"
#include "game/maps_parts.h"
#include "writers/tga.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Heights in bytes: the walls' rim, and the hills' middle and swing above it.
constexpr double kRimHeight = 8;
constexpr double kHillMiddle = 56;
constexpr double kHillSwing = 32;
// Grid points from the edge over which the hills sink to the rim.
constexpr double kEdgeFade = 72;

double Smooth(double t) {
    t = std::clamp(t, 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

// Texture pictures of the grass and of its detail layer, RGBA rows top first.
Bytes GrassPicture() {
    constexpr int kSize = 128;
    std::vector<std::uint8_t> rgba;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const int speck = static_cast<int>(Sample_Hash(x, y, 71) % 48);
            const int patch = static_cast<int>(Sample_Hash(x / 16, y / 16, 72) % 24);
            rgba.insert(rgba.end(), {static_cast<std::uint8_t>(40 + patch + speck / 3),
                                     static_cast<std::uint8_t>(110 + patch + speck),
                                     static_cast<std::uint8_t>(30 + speck / 4), 255});
        }
    return TgaBytes(kSize, kSize, rgba);
}
// Grey around the middle, so that the detail pass (which doubles the product) keeps the
// grass's colour on the whole and only adds grain.
Bytes DetailPicture() {
    constexpr int kSize = 64;
    std::vector<std::uint8_t> rgba;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const auto v = static_cast<std::uint8_t>(112 + Sample_Hash(x, y, 73) % 33);
            rgba.insert(rgba.end(), {v, v, v, 255});
        }
    return TgaBytes(kSize, kSize, rgba);
}

std::string Setting(const char* name, double value) {
    char line[64];
    std::snprintf(line, sizeof line, "%s %g\n", name, value);
    return line;
}

// Run when a client enters "start": places the grid over the meadow and loads it. No quote
// marks or ';' in the comments: the command buffer reads them before it sees a comment.
std::string StartConfig() {
    std::string text =
        "// Hills over the meadow: the terrain grid laid on its floor, two units a step.\n"
        "env_engine 1\n";
    text += Setting("env_x", kTerrainOrigin[0]);
    text += Setting("env_y", kTerrainOrigin[1]);
    text += Setting("env_z", kTerrainOrigin[2]);
    text += Setting("env_sx", kTerrainStep);
    text += Setting("env_sy", kTerrainStep);
    text += Setting("env_sz", kTerrainHeightScale);
    text += "env_stex 16\nenv_sdetail 96\nloadenv maps/start.raw\n";
    return text;
}

// "ashvault" has no terrain: it switches the grid off again.
constexpr const char* kVaultConfig = "// No terrain here.\nenv_engine 0\n";

void BuildTerrain(SampleOutput& out) {
    const std::vector<std::uint8_t> heights = Sample_TerrainHeights();
    out.pack("maps/" + std::string(kStartMapName) + ".raw", Bytes(heights.begin(), heights.end()));
    out.pack("maps/cfgs/" + std::string(kStartMapName) + ".cfg", TextBytes(StartConfig()));
    out.pack("maps/cfgs/" + std::string(kVaultMapName) + ".cfg", TextBytes(kVaultConfig));
    // The terrain's pictures are named after the map.
    out.pack("terra/terra_" + std::string(kStartMapName) + ".tga", GrassPicture());
    out.pack("terra/detail_" + std::string(kStartMapName) + ".tga", DetailPicture());
}

const SampleRegistration registered{52, "terrain", BuildTerrain};

}  // namespace

std::vector<std::uint8_t> Sample_TerrainHeights() {
    std::vector<std::uint8_t> out(static_cast<std::size_t>(kTerrainGridSize) * kTerrainGridSize);
    const double last = kTerrainGridSize - 1;
    for (int x = 0; x < kTerrainGridSize; ++x)
        for (int y = 0; y < kTerrainGridSize; ++y) {
            const double u = x / last, v = y / last;
            // Two long swells across each other and a shorter ripple, in -1..1.
            const double swell =
                0.5 * std::sin(2 * kPi * (1.3 * u + 0.15)) * std::cos(2 * kPi * (1.1 * v - 0.2)) +
                0.3 * std::sin(2 * kPi * (2.1 * v + 0.8 * u)) + 0.2 * std::cos(2 * kPi * (2.7 * u - 1.6 * v));
            const double edge = std::min({x, y, kTerrainGridSize - 1 - x, kTerrainGridSize - 1 - y});
            const double hill = kHillMiddle + kHillSwing * swell;
            const double h = kRimHeight + Smooth(edge / kEdgeFade) * (hill - kRimHeight);
            out[static_cast<std::size_t>(x) * kTerrainGridSize + static_cast<std::size_t>(y)] =
                static_cast<std::uint8_t>(std::lround(std::clamp(h, 0.0, 255.0)));
        }
    return out;
}
