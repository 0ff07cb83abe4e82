/*
 * Draws 8-bit palette pictures in memory and hands them to the sample game's output. Every shape,
 * letter and paste ends in set, which clips at the borders, so callers may draw partly or wholly
 * outside the picture. Nothing is blended: a later call overwrites an earlier one, so the order of
 * calls decides what shows. A finished canvas goes to the WAD as raw pixels or into the pack as
 * the bytes from lmp.
 */
#include "game/canvas.h"

#include "game/content.h"

#include <algorithm>
#include <cstdlib>

Canvas::Canvas(int w, int h, int fill)
    : width(w), height(h), pixels(static_cast<std::size_t>(w * h), static_cast<std::uint8_t>(fill)) {}

void Canvas::set(int x, int y, int c) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    pixels[static_cast<std::size_t>(y * width + x)] = static_cast<std::uint8_t>(c);
}

// A zero or negative width or height draws nothing.
void Canvas::fill(int x, int y, int w, int h, int c) {
    for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i) set(i, j, c);
}

void Canvas::outline(int x, int y, int w, int h, int c) {
    fill(x, y, w, 1, c);
    fill(x, y + h - 1, w, 1, c);
    fill(x, y, 1, h, c);
    fill(x + w - 1, y, 1, h, c);
}

void Canvas::panel(int x, int y, int w, int h, int row, int shade) {
    for (int j = y; j < y + h; ++j) {
        for (int i = x; i < x + w; ++i) {
            // The remainder 0..2 less 1 gives a grain of -1, 0 or 1. It depends on the canvas
            // position and not on the panel's corner, so adjoining panels of one row continue the
            // same pattern.
            const int grain = static_cast<int>(Sample_Hash(i, j, static_cast<std::uint32_t>(row)) % 3) - 1;
            set(i, j, Sample_Shade(row, std::clamp(shade + grain, 0, 15)));
        }
    }
    // The edges stay inside the ramp: shade 13 gives 15 for the light edge, not 17, and 9 for the
    // dark one.
    const int light = Sample_Shade(row, std::min(15, shade + 4));
    const int dark = Sample_Shade(row, std::max(0, shade - 4));
    fill(x, y, w, 1, light);
    fill(x, y, 1, h, light);
    // The dark edges come last and so own the top right and bottom left corners.
    fill(x, y + h - 1, w, 1, dark);
    fill(x + w - 1, y, 1, h, dark);
}

void Canvas::line(int x0, int y0, int x1, int y1, int c) {
    const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    // Integer line stepping, with dy held negative. From (0,0) to (3,1) the error starts at 2 and
    // the pixels are (0,0), (1,0), (2,1) and (3,1).
    int error = dx + dy;
    for (;;) {
        set(x0, y0, c);
        if (x0 == x1 && y0 == y1) return;
        // Taken once before both tests, since the first changes error. Both may pass in one round,
        // which makes a diagonal step.
        const int twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            x0 += sx;
        }
        if (twice <= dx) {
            error += dx;
            y0 += sy;
        }
    }
}

void Canvas::disc(int cx, int cy, int r, int c) {
    for (int j = -r; j <= r; ++j)
        for (int i = -r; i <= r; ++i)
            if (i * i + j * j <= r * r + r / 2) set(cx + i, cy + j, c);
}

void Canvas::glyph(int x, int y, int ch, int c, int scale) {
    const std::uint8_t* rows = Sample_Glyph(ch & 255);
    for (int ry = 0; ry < 8; ++ry)
        for (int rx = 0; rx < 8; ++rx)
            if (rows[ry] & (0x80 >> rx)) fill(x + rx * scale, y + ry * scale, scale, scale, c);
}

void Canvas::text(int x, int y, std::string_view s, int c, int scale, int shadow) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        const int cx = x + static_cast<int>(i) * 8 * scale;
        // Through unsigned char, so bytes from 128 up don't turn negative where char is signed.
        const int ch = static_cast<unsigned char>(s[i]);
        // Drawn before its letter, so the letter covers it. The offset is one font pixel, which is
        // scale canvas pixels.
        if (shadow >= 0) glyph(cx + scale, y + scale, ch, shadow, scale);
        glyph(cx, y, ch, c, scale);
    }
}

void Canvas::title(int x, int y, std::string_view s, int row, int scale) {
    const int tall = 7 * scale;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const int gx = x + static_cast<int>(i) * 8 * scale;
        const std::uint8_t* rows = Sample_Glyph(static_cast<unsigned char>(s[i]));
        // The shadow first, one step down and right, so the letters stand off any background.
        for (int ry = 0; ry < 8; ++ry)
            for (int rx = 0; rx < 8; ++rx)
                if (rows[ry] & (0x80 >> rx))
                    fill(gx + rx * scale + 1, y + ry * scale + 1, scale, scale, Sample_Shade(row, 1));
        for (int ry = 0; ry < 8; ++ry) {
            for (int rx = 0; rx < 8; ++rx) {
                if (!(rows[ry] & (0x80 >> rx))) continue;
                for (int j = 0; j < scale; ++j) {
                    // The ramp spans seven font rows and the eighth keeps the last shade. At scale
                    // 2, tall is 14: depth 0 gives shade 15 and depth 13 gives 15 - 117 / 14 = 7.
                    const int depth = std::min(tall - 1, ry * scale + j);
                    fill(gx + rx * scale, y + ry * scale + j, scale, 1,
                         Sample_Shade(row, 15 - depth * 9 / tall));
                }
            }
        }
    }
}

void Canvas::text_centred(int y, std::string_view s, int c, int scale, int shadow) {
    // Text wider than the canvas gets a negative start and is cut at both sides.
    text((width - TextWidth(s, scale)) / 2, y, s, c, scale, shadow);
}

void Canvas::paste(int x, int y, const Canvas& from) {
    for (int j = 0; j < from.height; ++j)
        for (int i = 0; i < from.width; ++i)
            if (from.at(i, j) != kTransparentIndex) set(x + i, y + j, from.at(i, j));
}

Bytes Canvas::lmp() const {
    return PictureBytes(width, height, pixels);
}

std::uint32_t Sample_Hash(std::uint32_t x, std::uint32_t y, std::uint32_t seed) {
    // Unsigned arithmetic wraps, so the result is the same everywhere. The amount added to y keeps
    // an all-zero input from hashing to zero, which the later steps would leave unchanged.
    std::uint32_t h = x * 0x9E3779B1u ^ (y + 0x7F4A7C15u) * 0x85EBCA77u ^ seed * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}

void Sample_AddWadPicture(SampleOutput& out, const char* name, const Canvas& picture) {
    out.gfx_wad.add_picture(name, picture.width, picture.height, picture.pixels);
}

void Sample_PackPicture(SampleOutput& out, const char* path, const Canvas& picture) {
    out.pack(path, picture.lmp());
}
