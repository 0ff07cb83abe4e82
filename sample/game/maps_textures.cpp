// The maps' textures, painted in colour by small pattern functions and matched to the palette.
#include "game/maps_parts.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>

namespace {

// Palette indices from here up glow without light; the last index is transparent.
constexpr int kFirstGlow = 224;
constexpr int kLastGlow = 254;
// In the sky's upper layer index 0 lets the lower layer show through.
constexpr int kSkyClear = 0;

struct Colour {
    double r = 0, g = 0, b = 0;
};

Colour Mix(const Colour& a, const Colour& b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
Colour Scaled(const Colour& c, double s) {
    return {c.r * s, c.g * s, c.b * s};
}

// A pixel to paint: its colour, and whether it glows.
struct Paint {
    Colour colour;
    bool glow = false;
    bool clear = false;  // the sky's see-through index
};

std::uint32_t Hash(std::uint32_t x, std::uint32_t y, std::uint32_t seed) {
    std::uint32_t h = x * 0x8da6b343u ^ y * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return h;
}
double Random(int x, int y, int seed) {
    return (Hash(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y),
                 static_cast<std::uint32_t>(seed)) &
            0xffff) /
           65535.0;
}

// Smooth noise 0..1 over cells of `cell` pixels, repeating every `period` pixels.
double Noise(double x, double y, int cell, int period, int seed) {
    const int cells = std::max(1, period / cell);
    const double fx = x / cell, fy = y / cell;
    const int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
    const double tx = fx - x0, ty = fy - y0;
    auto at = [&](int cx, int cy) {
        return Random(((cx % cells) + cells) % cells, ((cy % cells) + cells) % cells, seed);
    };
    const double sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
    const double top = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * sx;
    const double bottom = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * sx;
    return top + (bottom - top) * sy;
}
// Noise summed over three scales, for stone, rust and clouds.
double Rough(double x, double y, int period, int seed) {
    return 0.5 * Noise(x, y, 16, period, seed) + 0.3 * Noise(x, y, 8, period, seed + 1) +
           0.2 * Noise(x, y, 4, period, seed + 2);
}

class Painter {
public:
    explicit Painter(const MapPalette& palette) : palette_(palette), cache_(2 * kCacheCells, kUnknown) {}

    MapTexture Make(const char* name, int width, int height, const std::function<Paint(int, int)>& paint) {
        MapTexture texture{name, width, height, {}};
        texture.pixels.reserve(static_cast<std::size_t>(width) * height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const Paint p = paint(x, y);
                texture.pixels.push_back(p.clear ? kSkyClear : Nearest(p.colour, p.glow));
            }
        return texture;
    }

private:
    // Colours are matched on a grid of 4 units per channel, each cell searched once.
    static constexpr int kCacheBits = 6;
    static constexpr int kCacheCells = 1 << (3 * kCacheBits);
    static constexpr int kUnknown = -1;

    static int Cell(double value) { return std::clamp(static_cast<int>(value), 0, 255) >> (8 - kCacheBits); }

    std::uint8_t Nearest(const Colour& c, bool glow) {
        const int key = (glow ? kCacheCells : 0) + (Cell(c.r) << (2 * kCacheBits)) +
                        (Cell(c.g) << kCacheBits) + Cell(c.b);
        if (cache_[key] == kUnknown) cache_[key] = Search(c, glow);
        return static_cast<std::uint8_t>(cache_[key]);
    }

    int Search(const Colour& c, bool glow) const {
        const int first = glow ? kFirstGlow : kSkyClear + 1, last = glow ? kLastGlow : kFirstGlow - 1;
        int best = first;
        double best_distance = 1e30;
        for (int i = first; i <= last; ++i) {
            const double dr = palette_[3 * i] - c.r, dg = palette_[3 * i + 1] - c.g,
                         db = palette_[3 * i + 2] - c.b;
            const double distance = dr * dr * 0.3 + dg * dg * 0.59 + db * db * 0.11;
            if (distance < best_distance) {
                best_distance = distance;
                best = i;
            }
        }
        return best;
    }

    const MapPalette& palette_;
    std::vector<int> cache_;
};

Paint Plain(const Colour& c) {
    return {c, false, false};
}

// Bricks 32 x 16 in courses offset by half a brick, with mortar between.
Paint Brick(int x, int y) {
    const int course = y / 16;
    const int bx = (x + (course % 2) * 16) % 64;
    const bool mortar = y % 16 < 2 || bx % 32 < 2;
    const double grain = Rough(x, y, 64, 11);
    if (mortar) return Plain(Scaled({150, 140, 125}, 0.7 + 0.3 * grain));
    const double tone = 0.75 + 0.35 * Random(bx / 32 + course * 7, course, 12);
    return Plain(Scaled(Mix({150, 62, 40}, {120, 80, 60}, grain), tone));
}

// Flagstones 32 x 32 with dark joints and a worn surface.
Paint Flagstone(int x, int y) {
    const bool joint = x % 32 < 1 || y % 32 < 1;
    const double wear = Rough(x, y, 64, 21);
    const double tone = 0.8 + 0.25 * Random(x / 32, y / 32, 22);
    if (joint) return Plain({50, 46, 40});
    return Plain(Scaled(Mix({120, 116, 104}, {160, 150, 128}, wear), tone));
}

// Steel plates with seams, rivets and a little rust.
Paint Metal(int x, int y) {
    const int px = x % 32, py = y % 32;
    const bool seam = px == 0 || py == 0;
    const bool rivet = (px == 4 || px == 28) && (py == 4 || py == 28);
    const double rust = Rough(x, y, 64, 31);
    Colour steel = Mix({90, 98, 108}, {130, 138, 150}, 0.5 + 0.5 * std::sin(y * 0.2));
    if (rust > 0.7) steel = Mix(steel, {120, 70, 40}, (rust - 0.7) * 2.5);
    if (seam) return Plain(Scaled(steel, 0.5));
    if (rivet) return Plain({180, 184, 190});
    return Plain(steel);
}

// Planks 16 high with wavy grain.
Paint Wood(int x, int y) {
    const int plank = y / 16;
    if (y % 16 == 0) return Plain({40, 26, 14});
    const double grain = 0.5 + 0.5 * std::sin((x + plank * 23) * 0.35 + 3 * Noise(x, y, 8, 64, 40 + plank));
    const double tone = 0.8 + 0.3 * Random(plank, 0, 41);
    return Plain(Scaled(Mix({110, 70, 36}, {150, 100, 56}, grain), tone));
}

Paint Plaster(int x, int y) {
    return Plain(Mix({170, 162, 140}, {200, 192, 170}, Rough(x, y, 64, 51)));
}

// An iron door: a frame, cross braces and bolts.
Paint Door(int x, int y) {
    const bool frame = x < 4 || x >= 60 || y < 4 || y >= 60;
    const bool brace = std::abs(x - y) < 3 || std::abs(x + y - 63) < 3;
    const bool bolt = (x % 16 == 8) && (y % 16 == 8);
    const double wear = Rough(x, y, 64, 61);
    if (bolt) return Plain({200, 190, 150});
    if (frame || brace) return Plain(Scaled({70, 60, 50}, 0.8 + 0.3 * wear));
    return Plain(Mix({96, 84, 70}, {120, 104, 86}, wear));
}

// A floor grating: bars with dark gaps.
Paint Grate(int x, int y) {
    const bool bar = x % 8 < 3 || y % 16 < 3;
    if (!bar) return Plain({20, 20, 22});
    return Plain(Mix({100, 104, 96}, {140, 144, 130}, Rough(x, y, 64, 71)));
}

// A lamp: a metal rim around a glowing pane.
Paint Lamp(int x, int y) {
    const double dx = x - 15.5, dy = y - 15.5;
    const double r = std::sqrt(dx * dx + dy * dy);
    if (r < 11) return {Mix({255, 250, 220}, {255, 200, 90}, r / 11), true, false};
    return Plain(Scaled({110, 110, 118}, r < 13 ? 0.6 : 1.0));
}

Paint Trigger(int x, int y) {
    return Plain(((x / 8 + y / 8) % 2) ? Colour{200, 60, 200} : Colour{60, 20, 60});
}

// A signal panel with three lamps; frame `lit` lights one of them.
Paint Signal(int x, int y, int lit) {
    for (int lamp = 0; lamp < 3; ++lamp) {
        const double dx = x - (6 + 10 * lamp), dy = y - 16;
        if (dx * dx + dy * dy < 12) {
            static const Colour kLampColours[3] = {{255, 40, 20}, {255, 210, 40}, {60, 255, 90}};
            if (lamp == lit) return {kLampColours[lamp], true, false};
            return Plain(Scaled(kLampColours[lamp], 0.25));
        }
    }
    return Plain(y < 2 || y >= 30 || x < 1 || x >= 31 ? Colour{60, 60, 64} : Colour{36, 38, 44});
}

// Still water, slime and lava: two ripple patterns and a colour ramp.
Paint Liquid(int x, int y, const Colour& deep, const Colour& light, int seed) {
    const double ripple = 0.5 + 0.25 * std::sin((x + 2 * Noise(x, y, 16, 64, seed) * 8) * 0.196) +
                          0.25 * std::sin((y + x * 0.5) * 0.294);
    return Plain(Mix(deep, light, std::clamp(ripple * 0.7 + 0.3 * Rough(x, y, 64, seed + 3), 0.0, 1.0)));
}

// A sky: the right half is the far layer (a gradient with haze), the left half the near
// layer of clouds, see-through between them.
Paint Sky(int x, int y, const Colour& high, const Colour& low, const Colour& cloud, int seed) {
    if (x >= 128) {
        const double haze = Rough(x, y, 128, seed);
        return Plain(Mix(Mix(high, low, y / 127.0), cloud, 0.25 * haze));
    }
    const double density = Rough(x * 2, y * 2, 256, seed + 5);
    if (density < 0.55) return {{}, false, true};
    return Plain(Scaled(cloud, 0.7 + 0.6 * (density - 0.55)));
}

}  // namespace

std::vector<MapTexture> Sample_MapTextures(const MapPalette& palette) {
    Painter painter(palette);
    std::vector<MapTexture> out;
    out.push_back(painter.Make(kTexBrick, 64, 64, Brick));
    out.push_back(painter.Make(kTexFlagstone, 64, 64, Flagstone));
    out.push_back(painter.Make(kTexMetal, 64, 64, Metal));
    out.push_back(painter.Make(kTexWood, 64, 64, Wood));
    out.push_back(painter.Make(kTexPlaster, 64, 64, Plaster));
    out.push_back(painter.Make(kTexDoor, 64, 64, Door));
    out.push_back(painter.Make(kTexGrate, 64, 64, Grate));
    out.push_back(painter.Make(kTexLamp, 32, 32, Lamp));
    out.push_back(painter.Make(kTexTrigger, 32, 32, Trigger));
    out.push_back(painter.Make(kTexSkyDusk, 256, 128, [](int x, int y) {
        return Sky(x, y, {60, 40, 110}, {230, 120, 70}, {250, 200, 170}, 80);
    }));
    out.push_back(painter.Make(kTexSkyStorm, 256, 128, [](int x, int y) {
        return Sky(x, y, {40, 44, 56}, {90, 96, 104}, {150, 150, 156}, 90);
    }));
    out.push_back(painter.Make(kTexWater, 64, 64, [](int x, int y) {
        return Liquid(x, y, {20, 50, 90}, {70, 130, 170}, 100);
    }));
    out.push_back(painter.Make(kTexSlime, 64, 64, [](int x, int y) {
        return Liquid(x, y, {30, 70, 10}, {120, 190, 40}, 110);
    }));
    out.push_back(painter.Make(kTexLava, 64, 64, [](int x, int y) {
        return Liquid(x, y, {130, 20, 0}, {255, 170, 30}, 120);
    }));
    out.push_back(painter.Make(kTexMirror, 64, 64, [](int x, int y) {
        return Plain(Mix({150, 170, 190}, {210, 225, 240}, 0.5 + 0.5 * std::sin((x + y) * 0.1)));
    }));
    for (int frame = 0; frame < 3; ++frame) {
        static const char* kFrames[3] = {"+0signal", "+1signal", "+2signal"};
        out.push_back(
            painter.Make(kFrames[frame], 32, 32, [frame](int x, int y) { return Signal(x, y, frame); }));
    }
    return out;
}
