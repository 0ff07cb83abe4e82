// The pool of textured particles, their textures, the simulation step and the drawing.
#include "render/particles/fx_pool.h"

#include <GL/gl.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "assets/collision.h"
#include "assets/image.h"
#include "assets/model.h"
#include "assets/palette.h"
#include "assets/scripts_texture.h"
#include "assets/texture_manager.h"
#include "client/client.h"
#include "core/args.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/files.h"
#include "core/host_clock.h"
#include "core/memory.h"
#include "core/strings.h"
#include "render/batch.h"
#include "render/gl_state.h"
#include "render/particles/dust.h"
#include "render/particles/fx_ambient.h"
#include "render/particles/fx_impacts.h"
#include "render/particles/fx_trails.h"
#include "render/particles/fx_vocab.h"
#include "render/particles/sparks.h"
#include "render/r_flares.h"
#include "render/r_modelfx.h"
#include "render/r_setup.h"
#include "render/r_textures.h"
#include "render/render.h"
#include "server/server.h"
#include "ui/screen.h"

// Keeps a fixed pool of particle records on two linked lists, one free and one active, and moves,
// ages and draws the active ones. R_FxInit must run first: it allocates the records, fills the
// hooks and loads the textures. Emitters take a record and fill it in. R_FxRun then applies the
// rules of its type and flags and retires it when it is spent, while R_FxDraw turns the survivors
// into batched quads or lines. Textures come from image files where found and otherwise from alpha
// maps computed here. The pool, textures and hooks are globals shared with the emitters.
fxpool_t fx_pool;
fxtextures_t fx_textures;
fxassets_t fx_assets;
fx_hooks_t fx_hooks;

namespace {

using namespace fx;

constexpr float kCornerScale = 0.75f;
constexpr float kLimiterFar = 600;
// Compared with the squared speed, so a bounced particle slower than about 0.17 units a second
// comes to rest.
constexpr float kRestSpeedSquared = 0.03f;
constexpr float kDeathFadeSeconds = 0.3f;
constexpr float kIdleThinkSeconds = 3;  // think delay of particles without flags
// A flickering particle's kick at each think: (r & mask) - bias on each axis, -25..35.
constexpr int kFlickerKickMask = 60, kFlickerKickBias = 25;
constexpr int kFogPuffFloor = -4000;

// ---- The built-in alpha maps, computed once from their shapes ----

std::uint8_t alpha_maps[kFxAlphaMaps][kFxAlphaMapBytes];
bool alpha_maps_made = false;

// The middle of the pixel grid, counted from the centre of pixel 0. For an even side it falls
// between two pixels.
constexpr float kCentre = (kFxAlphaMapSide - 1) * 0.5f;
constexpr float kDotCentre = kFxAlphaMapSide / 2;  // on a pixel, so that the middle is full

using field_t = float[kFxAlphaMapBytes];

// Scales a field so that its largest value becomes `peak` and stores it as bytes.
void StoreField(const field_t& field, int peak, std::uint8_t* out) {
    float high = 0;
    // The largest value is found first, because each byte depends on it.
    for (float v : field) high = std::max(high, v);
    for (int i = 0; i < kFxAlphaMapBytes; ++i) {
        // A field with nothing above 0 gives an empty map and not a division by zero. With a peak
        // of 203, a value of half the maximum is stored as 102 after rounding.
        const float v = high > 0 ? field[i] / high * peak : 0;
        out[i] = static_cast<std::uint8_t>(std::clamp(static_cast<int>(v + 0.5f), 0, peak));
    }
}

// A small fixed generator, so that the irregular shapes are the same on every run.
struct shape_random {
    unsigned state;
    float next() {
        // The unsigned arithmetic wraps at 32 bits by definition, which gives the same series on
        // each platform. The result below uses the 16 bits above the lowest 8, as the low bits of
        // such a generator repeat quickly, and covers 0 to 1 with both ends.
        state = state * 1664525u + 1013904223u;
        return static_cast<float>((state >> 8) & 0xFFFF) / 65535.0f;
    }
};

// A bell curve of height 1 at the centre with separate widths for the axes. Passing 0 for dy
// leaves a curve in dx alone, as the ring of the bubble and the arms of the star do.
float Gauss(float dx, float dy, float sx, float sy) {
    return std::exp(-(dx * dx) / (2 * sx * sx) - (dy * dy) / (2 * sy * sy));
}

// 255 in the middle, half at 5 pixels, nothing from 13 pixels out.
void MakeDot(std::uint8_t* out) {
    // Chosen so that (1 - 5/13) to this power is one half. It comes to about 1.43, and a pixel at
    // distance 5 gets about 128.
    const float power = std::log(0.5f) / std::log(1 - 5.0f / 13);
    for (int y = 0; y < kFxAlphaMapSide; ++y)
        for (int x = 0; x < kFxAlphaMapSide; ++x) {
            const float d = std::hypot(x - kDotCentre, y - kDotCentre);
            // The distance test also keeps the base of the power from going negative, which would
            // give NaN.
            const float v = d >= 13 ? 0 : 255 * std::pow(1 - d / 13, power);
            out[y * kFxAlphaMapSide + x] =
                static_cast<std::uint8_t>(std::clamp(static_cast<int>(v + 0.5f), 0, 255));
        }
}

// A cluster of soft blobs, different for each seed, faded out toward the borders.
void MakeSmoke(unsigned seed, std::uint8_t* out) {
    // Each blob takes four numbers from the series in a fixed order, so adding or moving a draw
    // changes the shape for each seed.
    shape_random random{seed};
    field_t field = {};
    for (int blob = 0; blob < 7; ++blob) {
        const float bx = kCentre + (random.next() - 0.5f) * 12;
        const float by = kCentre + (random.next() - 0.5f) * 12;
        const float sigma = 2.5f + random.next() * 3;
        const float weight = 0.5f + random.next() * 0.5f;
        for (int y = 0; y < kFxAlphaMapSide; ++y)
            for (int x = 0; x < kFxAlphaMapSide; ++x)
                field[y * kFxAlphaMapSide + x] += weight * Gauss(x - bx, y - by, sigma, sigma);
    }
    for (int y = 0; y < kFxAlphaMapSide; ++y)
        for (int x = 0; x < kFxAlphaMapSide; ++x) {
            const float d = std::hypot(x - kCentre, y - kCentre);
            // Brings the cluster down to nothing at 15.5 pixels, so blobs that reach past the
            // border don't end in a hard edge.
            field[y * kFxAlphaMapSide + x] *= std::max(0.0f, 1 - d / 15.5f);
        }
    StoreField(field, 203, out);
}

// A round middle with arms of uneven length.
void MakeSplat(std::uint8_t* out) {
    shape_random random{77};
    float reach[16];
    // Sixteen lengths between 6 and 14 pixels, one per arm.
    for (float& r : reach) r = 6 + random.next() * 8;
    field_t field = {};
    for (int y = 0; y < kFxAlphaMapSide; ++y)
        for (int x = 0; x < kFxAlphaMapSide; ++x) {
            const float dx = x - kCentre, dy = y - kCentre;
            const float d = std::hypot(dx, dy);
            // Maps the angle to 0..16. An angle of exactly pi gives 16, which the remainder below
            // turns into arm 0.
            const float turn = (std::atan2(dy, dx) + kPiF) / (2 * kPiF) * 16;
            const int arm = static_cast<int>(turn) % 16;
            const float blend = turn - std::floor(turn);
            // Blends the lengths of the two nearest arms. After arm 15 comes arm 0 again, which
            // closes the outline without a jump.
            const float limit = reach[arm] * (1 - blend) + reach[(arm + 1) % 16] * blend;
            field[y * kFxAlphaMapSide + x] = std::max(0.0f, 1 - d / limit);
        }
    StoreField(field, 165, out);
}

// A ring of radius 11 with two highlights toward the upper left.
void MakeBubble(std::uint8_t* out) {
    field_t field = {};
    for (int y = 0; y < kFxAlphaMapSide; ++y)
        for (int x = 0; x < kFxAlphaMapSide; ++x) {
            const float d = std::hypot(x - kCentre, y - kCentre);
            float v = 0.7f * Gauss(d - 11, 0, 1.5f, 1);
            v += Gauss(x - 10.5f, y - 10.5f, 1.6f, 1.6f);
            v += 0.6f * Gauss(x - 19.5f, y - 20.5f, 1.2f, 1.2f);
            field[y * kFxAlphaMapSide + x] = v;
        }
    StoreField(field, 246, out);
}

// Eight arms, one every 45 degrees, thinning and fading outward.
void MakeStar(std::uint8_t* out) {
    field_t field = {};
    for (int y = 0; y < kFxAlphaMapSide; ++y)
        for (int x = 0; x < kFxAlphaMapSide; ++x) {
            const float dx = x - kCentre, dy = y - kCentre;
            const float d = std::hypot(dx, dy);
            const float angle = std::atan2(dy, dx);
            // Rounds the angle to the nearest multiple of 45 degrees and keeps the distance from
            // it, at most 22.5 degrees.
            const float off = std::fabs(std::remainder(angle, kPiF / 4));  // to the nearest arm
            const float across = d * std::sin(off);
            const float along = std::max(0.0f, 1 - d / 15);
            field[y * kFxAlphaMapSide + x] = along * Gauss(across, 0, 1.2f, 1) + 0.6f * Gauss(dx, dy, 2, 2);
        }
    StoreField(field, 254, out);
}

// A vertical streak four pixels wide over the full height.
void MakeStreak(std::uint8_t* out) {
    // The loop writes just four columns, so the rest has to be cleared first.
    std::memset(out, 0, kFxAlphaMapBytes);
    for (int y = 0; y < kFxAlphaMapSide; ++y) {
        out[y * kFxAlphaMapSide + 14] = 65;
        out[y * kFxAlphaMapSide + 15] = 130;
        out[y * kFxAlphaMapSide + 16] = 130;
        out[y * kFxAlphaMapSide + 17] = 65;
    }
}

// A soft glow pushed out into four points.
void MakeGlow(std::uint8_t* out) {
    field_t field = {};
    for (int y = 0; y < kFxAlphaMapSide; ++y)
        for (int x = 0; x < kFxAlphaMapSide; ++x) {
            const float dx = x - kCentre, dy = y - kCentre;
            const float d = std::hypot(dx, dy);
            // The reach is 13 pixels along the horizontal and vertical and falls to 7 on the
            // diagonals; the fourth power makes the points narrow.
            const float reach = 7 + 6 * std::pow(std::fabs(std::cos(2 * std::atan2(dy, dx))), 4.0f);
            field[y * kFxAlphaMapSide + x] = std::max(0.0f, 1 - d / reach) * std::max(0.0f, 1 - d / 15.5f);
        }
    StoreField(field, 223, out);
}

// Distance from a point to the segment a..b.
float SegmentDistance(float px, float py, float ax, float ay, float bx, float by) {
    const float vx = bx - ax, vy = by - ay;
    // Clamping t to 0..1 makes points beyond an end measure to that end and not to the endless
    // line.
    const float t = std::clamp(((px - ax) * vx + (py - ay) * vy) / (vx * vx + vy * vy), 0.0f, 1.0f);
    return std::hypot(px - (ax + t * vx), py - (ay + t * vy));
}

// An S of two arcs crossed by a vertical bar.
void MakeDollar(std::uint8_t* out) {
    constexpr int kSteps = 48;
    // Each arc has 49 points, hence 98 in all. Both meet at the middle, (16, 16), so the list can
    // be walked as one continuous line.
    float path[2 * kSteps + 2][2];
    int points = 0;
    // Upper arc: from the right, over the top and down the left to the middle.
    for (int i = 0; i <= kSteps; ++i) {
        const float a = (-30 - 240.0f * i / kSteps) * kPiF / 180;
        path[points][0] = 16 + 6 * std::cos(a);
        path[points][1] = 11 + 5 * std::sin(a);
        ++points;
    }
    // Lower arc: from the middle, down the right side and back to the left.
    for (int i = 0; i <= kSteps; ++i) {
        const float a = (-90 + 240.0f * i / kSteps) * kPiF / 180;
        path[points][0] = 16 + 6 * std::cos(a);
        path[points][1] = 21 + 5 * std::sin(a);
        ++points;
    }
    for (int y = 0; y < kFxAlphaMapSide; ++y)
        for (int x = 0; x < kFxAlphaMapSide; ++x) {
            float d = SegmentDistance(x, y, 16, 2, 16, 30);
            for (int i = 0; i + 1 < points; ++i)
                d = std::min(d,
                             SegmentDistance(x, y, path[i][0], path[i][1], path[i + 1][0], path[i + 1][1]));
            // Pixels within 1.2 of the line are full, and the edge fades to nothing at 2.2.
            const float v = std::clamp(2.2f - d, 0.0f, 1.0f);
            out[y * kFxAlphaMapSide + x] = static_cast<std::uint8_t>(v * 255 + 0.5f);
        }
}

// A tongue of flame: a point at the top, widest low down, brightest at its heart.
void MakeFlame(std::uint8_t* out) {
    field_t field = {};
    for (int y = 0; y < kFxAlphaMapSide; ++y)
        for (int x = 0; x < kFxAlphaMapSide; ++x) {
            const float t = (y - 2) / 28.0f;  // 0 at the tip, 1 at the base
            // Rows outside the flame stay 0. The test also keeps the sine below positive, as the
            // fractional power needs.
            if (t <= 0 || t >= 1) continue;
            // Widest where the sine peaks, at t of about 0.59, which is near row 18.
            const float width = 9 * std::pow(std::sin(kPiF * t * 0.85f), 1.5f) + 0.5f;
            const float across = std::fabs(x - kCentre) / width;
            field[y * kFxAlphaMapSide + x] =
                std::max(0.0f, 1 - across * across) * (0.4f + 0.6f * t) * std::min(1.0f, (1 - t) * 6);
        }
    StoreField(field, 239, out);
}

// A thin ring whose outer edge touches the borders.
void MakeRing(std::uint8_t* out) {
    field_t field = {};
    for (int y = 0; y < kFxAlphaMapSide; ++y)
        for (int x = 0; x < kFxAlphaMapSide; ++x) {
            const float d = std::hypot(x - kCentre, y - kCentre);
            // Full at a radius of 14.5 and gone 1.5 pixels to either side.
            field[y * kFxAlphaMapSide + x] = std::max(0.0f, 1 - std::fabs(d - 14.5f) / 1.5f);
        }
    StoreField(field, 255, out);
}

// A bright blob near the top over a soft, wide base.
void MakeFocus(std::uint8_t* out) {
    field_t field = {};
    for (int y = 0; y < kFxAlphaMapSide; ++y)
        for (int x = 0; x < kFxAlphaMapSide; ++x)
            field[y * kFxAlphaMapSide + x] =
                std::max(Gauss(x - kCentre, y - 8, 3, 3), 0.45f * Gauss(x - kCentre, y - 21, 10, 6));
    StoreField(field, 255, out);
}

// The position in the array is the map number that LoadParticleTextures and R_FxAlphaMap use, so
// reordering these calls would change which shape a texture gets. The flag makes later calls
// return at once.
void MakeAlphaMaps() {
    if (alpha_maps_made) return;
    MakeDot(alpha_maps[0]);
    for (int i = 1; i <= 4; ++i) MakeSmoke(1000u * static_cast<unsigned>(i) + 17, alpha_maps[i]);
    MakeSplat(alpha_maps[5]);
    MakeBubble(alpha_maps[6]);
    MakeStar(alpha_maps[7]);
    MakeStreak(alpha_maps[8]);
    MakeDot(alpha_maps[9]);
    MakeGlow(alpha_maps[10]);
    MakeDollar(alpha_maps[11]);
    MakeFlame(alpha_maps[12]);
    MakeRing(alpha_maps[13]);
    MakeFocus(alpha_maps[14]);
    alpha_maps_made = true;
}

// ---- The texture set ----

constexpr int kTransformedFocus = -1;  // map 14 dimmed, for the focus and zing textures

// Uploads a built-in map as white pixels with the map's bytes as alpha.
int UploadAlphaMap(const char* name, int map) {
    MakeAlphaMaps();
    // One static buffer serves each upload and is overwritten by the next, which keeps it off the
    // stack.
    static std::uint8_t pixels[kFxAlphaMapBytes * 4];
    const std::uint8_t* source = alpha_maps[map == kTransformedFocus ? 14 : map];
    for (int i = 0; i < kFxAlphaMapBytes; ++i) {
        int a = source[i];
        // Dims the map and cuts off its faint parts: 255 becomes 137, and values under 59 become
        // 0.
        if (map == kTransformedFocus) a = std::max(0, static_cast<int>(0.7f * a - 41));
        pixels[i * 4 + 0] = pixels[i * 4 + 1] = pixels[i * 4 + 2] = 255;
        pixels[i * 4 + 3] = static_cast<std::uint8_t>(a);
    }
    char identifier[64];
    Com_StrCopyTo(identifier, name);
    return GL_LoadTexture(identifier, kFxAlphaMapSide, kFxAlphaMapSide, pixels, true, true, 4);
}

// "particle/<name>" when found, else 0.
int UploadExternal(const char* name) {
    char path[96];
    std::snprintf(path, sizeof path, "particle/%s", name);
    std::uint8_t* pixels = SearchIMAGE(path, false);
    if (!pixels) return 0;
    char identifier[64];
    Com_StrCopyTo(identifier, name);
    // The width and height are globals that go with the image just read, so no other image may be
    // loaded in between.
    return GL_LoadTexture(identifier, image_width, image_height, pixels, true, true, 4);
}

// Tries the image file first and computes the built-in shape only when there is none.
int ExternalOrMap(const char* external, const char* fallback, int map) {
    const int texture = UploadExternal(external);
    return texture ? texture : UploadAlphaMap(fallback, map);
}

void LoadParticleTextures() {
    fxtextures_t& t = fx_textures;
    // Loaded first because the fly textures fall back on it.
    t.particle = ExternalOrMap("particle", "particle", 0);
    // Uses the built-in map even when an image file replaces the plain particle texture.
    t.bparticle = UploadAlphaMap("bparticle", 0);
    for (int i = 0; i < 3; ++i) {
        char name[8];
        std::snprintf(name, sizeof name, "fly%d", i);
        const int texture = UploadExternal(name);
        t.fly[i] = texture ? texture : t.particle;
    }
    t.flareglow = ExternalOrMap("fglow", "flareglow", 0);
    for (int i = 0; i < 4; ++i) {
        char name[16], builtin[16];
        std::snprintf(name, sizeof name, "smoke%d", i + 1);
        std::snprintf(builtin, sizeof builtin, "b_smoke%d", i + 1);
        t.smoke[i] = ExternalOrMap(name, name, 1 + i);
        t.b_smoke[i] = UploadAlphaMap(builtin, 1 + i);
    }
    t.blood = ExternalOrMap("blood", "blood", 5);
    t.bubble = ExternalOrMap("bubble", "bubble", 6);
    const char* const snow[3] = {"snow", "snow1", "snow2"};
    for (int i = 0; i < 3; ++i) t.snow[i] = ExternalOrMap(snow[i], snow[i], 7);
    t.rain = ExternalOrMap("rain_tex", "rain", 8);
    // Three sources in turn: the image "fire", the image "flama" and then built-in map 9.
    t.fire = UploadExternal("fire");
    if (!t.fire) t.fire = ExternalOrMap("flama", "fire", 9);
    for (int i = 0; i < 6; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "fcycle%d", i);
        t.fcycle[i] = ExternalOrMap(name, "fire", 9);
    }
    t.flare = ExternalOrMap("flare", "flare", 10);
    t.bolt = ExternalOrMap("bolt", "bolt", 10);
    t.money = ExternalOrMap("money", "money", 11);
    t.flama = ExternalOrMap("flama", "flama", 12);
    t.circle = ExternalOrMap("circle", "circle", 13);
    t.focus = ExternalOrMap("focus", "focus", kTransformedFocus);
    for (int i = 0; i < 4; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "zing%d", i + 1);
        t.zing[i] = ExternalOrMap(name, name, kTransformedFocus);
    }
}

// Accepts null, so the results of an optional load can be passed straight in.
void MarkDistanceFade(modelslot_t* model) {
    if (model) model->effect = ModelEffect::Grass;
}

modelslot_t* LoadOptionalModel(const char* name) {
    if (!name || !name[0]) return nullptr;
    return Mod_LoadByName(name, false);
}

template <class Hook>
void Fill(Hook& hook, Hook function) {
    if (!hook) hook = function;
}

// Points the calls of the simulation and the emitters at the effect parts they reach; a hook
// set beforehand (a test's) is kept.
void FillHooks() {
    fx_hooks_t& h = fx_hooks;
    Fill(h.fire_smoke, R_FxFireSmoke);
    Fill(h.green_glow2, R_FxGreenGlow2);
    Fill(h.blue_spark2, R_FxBlueSpark2);
    Fill(h.dot_puff, R_FxDotPuff);
    Fill(h.flame_jet, R_FxFlameJet);
    Fill(h.missile_flame, R_FxMissileFlame);
    Fill(h.trail_puff, R_FxTrailPuff);
    Fill(h.bubble, R_FxBubble);
    Fill(h.splash, R_FxSplash);
    Fill(h.fog_puff, R_FxFogPuff);
    // The plus sign turns the lambda into a plain function pointer. Without it the template
    // couldn't deduce one type from both arguments. The wrapper is there to convert the whole
    // numbers of the hook to the floats the flare call takes.
    Fill(
        h.flare_white, +[](const Vec3& origin, int size, int mode, int alpha) {
            Flare_AddWhite(origin, static_cast<float>(size), mode, static_cast<float>(alpha));
        });
    Fill(
        h.flare_coloured, +[](const Vec3& origin, int size, int mode, int alpha, int r, int g, int b) {
            Flare_AddColored(origin, static_cast<float>(size), mode, static_cast<float>(alpha),
                             static_cast<float>(r), static_cast<float>(g), static_cast<float>(b));
        });
    Fill(h.spark_explosion, R_SparkExplosion);
    Fill(h.debug_line, R_DebugLine);
    Fill(h.dust_move, Dust_Move);
    Fill(h.dust_draw, Dust_Draw);
}

// ---- The lists ----

void LinkFreeList() {
    fx_pool.free = nullptr;
    fx_pool.active = nullptr;
    fx_pool.active_count = 0;
    // Going backwards while pushing to the front leaves record 0 at the head, so particles are
    // first taken in array order.
    for (int i = fx_pool.size - 1; i >= 0; --i) {
        fxparticle_t& p = fx_pool.records[i];
        // Clears the record, which R_FxTakeParticle relies on: it hands records out without
        // clearing them.
        p = fxparticle_t{};
        p.next = fx_pool.free;
        if (fx_pool.free) fx_pool.free->prev = &p;
        fx_pool.free = &p;
    }
}

}  // namespace

// A missing, non-numeric, non-positive or oversized N keeps the default.
int R_FxPoolSizeFromArgs() {
    const int index = Com_FindArg("-particles");
    // The option may be absent or the last word on the line, with no number after it.
    if (!index || index + 1 >= com_argc) return kFxDefaultPoolSize;
    const char* text = com_argv[index + 1];
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    // The whole word must be a number, so "500x" is refused. The upper limit keeps the size of the
    // pool in bytes within an int.
    if (end == text || *end != '\0' || value < 1 || value > INT_MAX / static_cast<long>(sizeof(fxparticle_t)))
        return kFxDefaultPoolSize;
    return static_cast<int>(value);
}

namespace {

// ---- The simulation ----

// The frame multiples of dt and gravity, worked out once per step.
struct step_t {
    float time;
    float dt;
    float gdt;  // sv_gravity x dt
};

// True when at least one of the bits is set, not only when all of them are.
bool AnyOf(int flags, int bits) {
    return (flags & bits) != 0;
}

// The product is cut to a whole number, so with a factor of 0.999 each nonzero channel loses
// exactly 1 per call: 255 becomes 254 and 1 becomes 0. The loss is per step and doesn't depend on
// the frame time.
void DimColour(fxparticle_t& p, float factor) {
    for (std::uint8_t& c : p.color)
        if (c) c = static_cast<std::uint8_t>(c * factor);
}

void BrightenColour(fxparticle_t& p) {
    for (std::uint8_t& c : p.color)
        if (c < 255) ++c;
}

int TruncAlpha(float value) {
    // Converting a float outside the range of int is undefined in C++. The negated test also
    // catches NaN, which fails both comparisons.
    if (!(value > static_cast<float>(INT_MIN) && value < static_cast<float>(INT_MAX))) return 0;
    return static_cast<int>(value);
}

// Runs the rule of the particle's type, before the flag rules. Types that leave a trail make new
// particles through the hooks at each step, and these join the front of the active list, behind
// the walk in R_FxRun. Unset hooks just leave the trail out.
void TypeStep(fxparticle_t& p, const step_t& s) {
    switch (p.type) {
        case FX_TYPE_DARKEN:
            for (std::uint8_t& c : p.color)
                if (c) --c;
            break;
        case FX_TYPE_DIM_SOMETIMES:
            if (r() & 1) DimColour(p, 0.999f);
            break;
        case FX_TYPE_GROW_FADE_SLOW:
            // Together with the case it falls into, this takes 160 alpha and adds 10 to the size
            // per second, and raises each colour channel by up to 2 per step.
            p.alpha -= 32 * s.dt;
            p.size += 8 * s.dt;
            BrightenColour(p);
            [[fallthrough]];
        case FX_TYPE_GROW_FADE:
            p.alpha -= 128 * s.dt;
            p.size += 2 * s.dt;
            BrightenColour(p);
            break;
        case FX_TYPE_SMOKING:
            p.alpha -= 128 * s.dt;
            p.size += 2 * s.dt;
            if (fx_hooks.fire_smoke) fx_hooks.fire_smoke(p.origin, TruncAlpha(p.alpha * 0.3f));
            break;
        case FX_TYPE_BLEEDING:
            R_FxBloodSpatter(p.origin, p.velocity, TruncAlpha(p.alpha * 0.3f));
            break;
        case FX_TYPE_GREEN_GLOW:
            if (fx_hooks.green_glow2) fx_hooks.green_glow2(p.origin);
            break;
        case FX_TYPE_BLUE_SPARK:
            if (fx_hooks.blue_spark2) fx_hooks.blue_spark2(p.origin);
            break;
        case FX_TYPE_DIM:
            DimColour(p, 0.999f);
            break;
        case FX_TYPE_FLICKER:
            if (s.time > p.think) {
                p.alpha -= 256 * s.dt;
                // The next kick comes after 0 or 0.2 seconds, since the mask keeps a single bit.
                p.think = s.time + 0.1f * static_cast<float>(r() & 2);
                for (int i = 0; i < 3; ++i)
                    p.velocity[i] += static_cast<float>((r() & kFlickerKickMask) - kFlickerKickBias);
                // A time in the past makes the next step start the dying fade.
                if (p.alpha < 1) p.die = -1;
            }
            break;
        case FX_TYPE_DOT_PUFFS:
            p.alpha -= 8 * s.dt;
            p.size += 8 * s.dt;
            if (fx_hooks.dot_puff) fx_hooks.dot_puff(p.origin, (r() & 1) ? 100 : TruncAlpha(p.alpha));
            break;
        case FX_TYPE_RISING_POINT:
            // Keeps the far end 63 units above the particle however point2 was moved earlier in
            // the step.
            p.point2.z = p.origin.z + 63;
            break;
        case FX_TYPE_FLAME_JET:
            p.size += 2 * s.dt;
            // Drops the texture the emitter chose, so that one shows only until the first step.
            p.texture = fx_textures.particle;
            p.alpha -= 32 * s.dt;
            if (fx_hooks.flame_jet) fx_hooks.flame_jet(p.origin, 3, 6);
            if (fx_hooks.flare_coloured) fx_hooks.flare_coloured(p.origin, 18, 0, 90, 250, 0, 0);
            break;
        case FX_TYPE_ZING:
            p.texture = R_FxTextureOfKind(FX_TEX_ZING);
            break;
        case FX_TYPE_DRIFT:
            // Here point2 is a velocity to aim for. Each step halves the gap to it, and the next
            // line lets the aim itself wander, which gives a smooth, aimless drift.
            p.velocity = (p.velocity + p.point2) * 0.5f;
            p.point2 += jitter(10);
            break;
        case FX_TYPE_MISSILE_FLAME:
            if (fx_hooks.missile_flame)
                for (int i = 0; i < 3; ++i) fx_hooks.missile_flame(p.origin);
            if (fx_hooks.trail_puff) fx_hooks.trail_puff(p.origin);
            break;
        default:
            break;
    }
}

// Moves on by one picture of the cycle and stops at the last, fcycle[5].
void NextFlameTexture(fxparticle_t& p) {
    for (int i = 1; i <= 4; ++i)
        if (p.texture == fx_textures.fcycle[i]) {
            p.texture = fx_textures.fcycle[i + 1];
            // Without this return the changed texture could match at the next i as well and run
            // through to the last picture in one call.
            return;
        }
    if (p.texture == fx_textures.particle)
        p.texture = R_FxTextureOfKind(FX_TEX_FIRE);
    else if (p.texture == fx_textures.flama && (r() & 1))
        p.texture = fx_textures.particle;
}

// Tests single bits, so one flags value can set off several of these rules and their losses add
// up. ValueRule, in contrast, acts on the whole value.
void BitRules(fxparticle_t& p, const step_t& s) {
    const int flags = p.flags;
    if (AnyOf(flags, FxFlag::kLightGravityFade)) {
        p.velocity.z -= 0.05f * s.gdt;
        p.alpha -= 128 * s.dt;
    }
    if (AnyOf(flags, FxFlag::kHeavyGravity)) p.velocity.z -= 0.5f * s.gdt;
    if (AnyOf(flags, FxFlag::kFastFade)) p.alpha -= (p.type == FX_TYPE_DRIFT ? 128 : 256) * s.dt;
    if (AnyOf(flags, FxFlag::kHeavyGravity)) p.alpha -= 128 * s.dt;
    if (AnyOf(flags, FxFlag::kFlameCycle)) {
        p.alpha -= 64 * s.dt;
        // Passes in about one step out of twenty, so the pictures change faster at a higher frame
        // rate.
        if (uniform(0, 100) < 5) NextFlameTexture(p);
    }
    if (AnyOf(flags, FxFlag::kGrowing)) p.size += 16 * s.dt;
}

// The closing rule of motes and mist.
void MaybeFadeNearDeath(fxparticle_t& p, const step_t& s) {
    // In the last three seconds each step has an even chance of starting the fade. Spreading the
    // starts keeps a field of particles from vanishing together.
    if (s.time + 3 > p.die && (r() & 1)) p.flags = FxFlag::kFade;
}

void Wander(fxparticle_t& p, const step_t& s) {
    // Holds the new direction for 0 to 0.3 seconds.
    p.think = s.time + 0.1f * static_cast<float>(r() & 3);
    p.velocity.x = static_cast<float>((r() & 31) - 16);
    p.velocity.y = static_cast<float>((r() & 31) - 16);
}

void Bubble(fxparticle_t& p) {
    // The bubble gets a fresh velocity at each step, with a rise of 64 to 95 and a small sideways
    // wobble, so the velocity an emitter gave it lasts for one move.
    p.velocity = {static_cast<float>((r() & 15) - 8), static_cast<float>((r() & 15) - 8),
                  static_cast<float>(64 + (r() & 31))};
    // Only a bubble that no other bubble left behind leaves a trail: in water deeper
    // than a bubble rises in its life, trails of trails would fill the pool.
    if (!p.trail && uniform(0, 50) < 2 && fx_hooks.bubble) {
        const fxparticle_t* before = fx_pool.active;
        fx_hooks.bubble(p.origin);
        // New particles go to the front of the active list, so a changed head means that the hook
        // made one. The test matters when the pool is empty: the head would then be some unrelated
        // particle.
        if (fx_pool.active != before) fx_pool.active->trail = 1;
    }
}

// A column keeps half of its sideways drift at each turn, so it sways rather than wanders.
void Column(fxparticle_t& p, const step_t& s) {
    if (s.time > p.think) {
        p.think = s.time + 0.1f * static_cast<float>(r() & 3);
        // Halving the old value bounds the drift: repeated turns keep it between -6 and 8.
        p.velocity.x = static_cast<float>(r() & 7) + p.velocity.x * 0.5f - 3;
        p.velocity.y = static_cast<float>(r() & 7) + p.velocity.y * 0.5f - 3;
    }
    p.velocity.z += 0.005f * s.gdt;
    p.alpha -= 128 * s.dt;
    p.size += 128 * s.dt;
}

void Cloud(fxparticle_t& p, const step_t& s) {
    if (s.time > p.think) {
        p.think = s.time + 0.1f * static_cast<float>(r() & 3);
        p.velocity.x = static_cast<float>((r() & 31) - 16);
        p.velocity.y = static_cast<float>((r() & 31) - 16 + (r() & 7));
    }
    p.size += 16 * s.dt;
    // Stops at exactly 0. Retire then passes the cloud to R_FxFreeParticle, which turns it into a
    // fading particle first and frees it on a later step.
    if (p.alpha <= 32 * s.dt)
        p.alpha = 0;
    else
        p.alpha -= 32 * s.dt;
}

// Fades on its way to point2 and dies once it is within a few units of it.
void Homing(fxparticle_t& p, const step_t& s) {
    p.alpha -= 16 * s.dt;
    const Vec3 d = p.origin - p.point2;
    // Adds up the three axis distances, which avoids a square root. Entering the dying fade lets
    // the particle dim out at the target.
    if (std::fabs(d.x) + std::fabs(d.y) + std::fabs(d.z) < 5) p.flags = FxFlag::kDying;
}

// Picks one rule by the exact flags value, so a combination of bits that isn't listed gets none. A
// rule may change the flags, and the new value takes effect at the next step.
void ValueRule(fxparticle_t& p, const step_t& s) {
    switch (p.flags) {
        case FxFlag::kNone:
            p.think = s.time + kIdleThinkSeconds;
            break;
        case FxFlag::kBubble:
            Bubble(p);
            break;
        case FxFlag::kFalling:
            p.size -= 2 * s.dt;
            break;
        case FxFlag::kWander:
            if (s.time > p.think) Wander(p, s);
            break;
        case FxFlag::kRain:
            p.velocity.x = p.velocity.y = 0;
            // Makes sure that rain falls and gains 10 units per second of speed at each step: from
            // rest it goes to -10, then -20.
            p.velocity.z = -std::fabs(p.velocity.z) - 10;
            break;
        case FxFlag::kFlame:
            p.velocity.z += 0.02f * s.gdt;
            p.size -= 2 * s.dt;
            break;
        case FxFlag::kHotFlame:
            p.velocity.z += 0.05f * s.gdt;
            p.size -= 4 * s.dt;
            break;
        case FxFlag::kRisingSmoke:
            if (s.time > p.think) Wander(p, s);
            p.velocity.z += 0.05f * s.gdt;
            p.alpha -= 256 * s.dt;
            break;
        case FxFlag::kFade:
            p.alpha -= 128 * s.dt;
            p.size += 4 * s.dt;
            break;
        case FxFlag::kPuff:
            p.alpha -= 64 * s.dt;
            p.size += 128 * s.dt;
            break;
        case FxFlag::kColumn:
            Column(p, s);
            break;
        case FxFlag::kCloud:
            Cloud(p, s);
            break;
        case FxFlag::kDying:
            // Works per step: an alpha of 200 becomes 80, then 32, then 12.8. It never reaches 0
            // this way; the subtraction in R_FxRun finishes it.
            p.alpha *= 0.4f;
            break;
        case FxFlag::kMote:
            p.alpha += 2 * s.dt;
            p.size += 4 * s.dt;
            MaybeFadeNearDeath(p, s);
            break;
        case FxFlag::kMist:
            p.alpha += 2 * s.dt;
            p.size += 2 * s.dt;
            if (uniform(0, 512) < 2) p.flags = FxFlag::kFade;
            MaybeFadeNearDeath(p, s);
            break;
        case FxFlag::kHoming:
            Homing(p, s);
            break;
        default:
            break;
    }
}

// The retirement step; returns the particle that follows p in the active list.
fxparticle_t* Retire(fxparticle_t* p, const Vec3& old_origin) {
    // Comes first, so spent particles cost no lookup in the map.
    if (p->alpha <= 0 || p->size <= 0) return R_FxFreeParticle(p);
    p->contents = leaf_contents(p->origin);
    if (p->contents == CONTENTS_SKY) return R_FxFreeParticle(p);
    if (p->bounce != 0) {
        Vec3 impact, normal;
        // Traces the whole path of this step, so a fast particle can't jump through a thin wall.
        if (R_FxTraceLine(0, old_origin, p->origin, &impact, &normal)) {
            p->origin = impact;
            // The bounce says how much of the speed into the surface is undone. A particle falling
            // at 100 onto a floor stops with a bounce of 1, since k = 100, and leaves upward at 50
            // with 1.5, since k = 150.
            const float k = -Dot(normal, p->velocity) * p->bounce;
            p->velocity = p->velocity + normal * k;
            if (Dot(p->velocity, p->velocity) < kRestSpeedSquared) {
                p->velocity = {};
                // With its bounce gone, a resting particle needs no more traces.
                p->bounce = 0;
            }
        }
    }
    // Solid ground ends only particles without a bounce; the others are put back by the trace
    // above. A raindrop leaves its splash before its record is cleared.
    if (p->contents == CONTENTS_SOLID && p->bounce == 0) {
        if (p->flags == FxFlag::kRain && fx_hooks.splash) fx_hooks.splash(p->origin);
        return R_FxFreeParticle(p);
    }
    // Bubbles end in air, and particles with the kDiesInLiquid bit end in a liquid.
    if ((AnyOf(p->flags, FxFlag::kBubble) && p->contents == CONTENTS_EMPTY) ||
        (AnyOf(p->flags, FxFlag::kDiesInLiquid) && liquid(p->contents)))
        return R_FxFreeParticle(p);
    return p->next;
}

// ---- The trace ----

const hull_t* WorldHull() {
    modelslot_t* world = cl.worldmodel;
    // There may be no map loaded, or one without collision data; traces then report no hit.
    if (!world || !world->hulls[0].clipnodes || !world->hulls[0].planes) return nullptr;
    return &world->hulls[0];
}

// ---- Drawing ----

struct draw_state_t {
    Vec3 corner_ru, corner_rd, corner_ld, corner_lu;  // right+up, right-up, -right-up, up-right
    // -1 matches no real texture or blend mode, so the first particle sets both.
    int bound = -1;
    int additive = -1;
    GlState gl;  // the pass's changes, given back when the drawing ends
};

void SetBlend(draw_state_t& st, int additive) {
    if (st.additive == additive) return;
    // Additive particles brighten what is behind them, and the others cover it according to their
    // alpha.
    st.gl.BlendFunc(GL_SRC_ALPHA, additive ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
    st.additive = additive;
}

void BindTexture(draw_state_t& st, int texture) {
    if (st.bound == texture) return;
    GL_Bind(texture);
    st.bound = texture;
}

// Rotates v about the unit axis k by `degrees`, counter-clockwise looking down the axis.
Vec3 RotateAbout(const Vec3& v, const Vec3& k, float degrees) {
    const float a = degrees * kPiF / 180;
    const float c = std::cos(a), s = std::sin(a);
    // Rodrigues' rotation formula, which needs k to have length 1. For a v at right angles to k, a
    // turn of 90 degrees leaves just Cross(k, v).
    return v * c + Cross(k, v) * s + k * (Dot(k, v) * (1 - c));
}

void EmitQuadVertex(const Vec3& origin, const Vec3& corner, const Vec3& scale, float s, float t) {
    Batch_TexCoord(s, t);
    Batch_Vertex(origin.x + corner.x * scale.x, origin.y + corner.y * scale.y, origin.z + corner.z * scale.z);
}

// Draws a square that faces the view, built from the corner vectors of this pass. It also changes
// the particle: the angle of a spinning one advances at each draw.
void DrawQuad(fxparticle_t& p, const draw_state_t& st) {
    Vec3 scale{p.size, p.size, p.size};
    // A scale of zero on all axes means that none was set. The factors act along the world axes
    // and not along the sides of the quad.
    if (p.scale.x != 0 || p.scale.y != 0 || p.scale.z != 0)
        scale = {p.size * p.scale.x, p.size * p.scale.y, p.size * p.scale.z};
    Vec3 ru = st.corner_ru, rd = st.corner_rd, ld = st.corner_ld, lu = st.corner_lu;
    if (p.spin) {
        // The angle is used as degrees per second: 200 at a frame time of 0.02 seconds turns the
        // corners by 4 degrees.
        const float degrees = static_cast<float>(cl.time - cl.oldtime) * static_cast<float>(p.angle);
        ru = RotateAbout(ru, r_frame.forward, degrees);
        rd = RotateAbout(rd, r_frame.forward, degrees);
        ld = RotateAbout(ld, r_frame.forward, degrees);
        lu = RotateAbout(lu, r_frame.forward, degrees);
        p.angle += p.spin;
    }
    Batch_Begin(BatchPrimitive::Quads, BATCH_TEXCOORD | BATCH_COLOUR);
    EmitQuadVertex(p.origin, ru, scale, 0, 1);
    EmitQuadVertex(p.origin, rd, scale, 0, 0);
    EmitQuadVertex(p.origin, ld, scale, 1, 0);
    EmitQuadVertex(p.origin, lu, scale, 1, 1);
    Batch_End();
}

int DrawnAlpha(const fxparticle_t& p) {
    // Keeps the low eight bits, so an alpha above 255 wraps around: 300 is drawn as 44.
    int a = TruncAlpha(p.alpha) & 0xFF;
    if (p.alphaMax != 0 && a > p.alphaMax) a = TruncAlpha(p.alphaMax);
    return a;
}

bool PassesLimiter(const fxparticle_t& p) {
    const float limiter = gl_particle_limiter.value;
    if (limiter == 0 || p.drawKind == FX_DRAW_LINE) return true;
    if (!(p.size > 0)) return false;
    // Compares distance with size. With a limiter of 10, a particle of size 2 is drawn from 20
    // units away up to 1200. The size test above keeps the division valid.
    const float q = Math_Length(p.origin - r_refdef.vieworg) / p.size;
    return limiter <= q && q <= kLimiterFar;
}

}  // namespace

// ---- Start-up and the lists ----

void R_FxInit() {
    // The size must be known before the allocation, and the records must exist before they are
    // linked.
    fx_pool.size = R_FxPoolSizeFromArgs();
    fx_pool.records = Hunk_AllocArray<fxparticle_t>(fx_pool.size, "particles");
    LinkFreeList();
    if (!render_setup_hooks.read_pointfile) render_setup_hooks.read_pointfile = R_PointFileCmd;
    FillHooks();
    R_FxLoadTextures();
}

void R_FxLoadTextures() {
    fx_assets.grass = Mod_LoadByName("textures/grass.mdl", false);
    MarkDistanceFade(fx_assets.grass);
    fx_assets.cloud_texture =
        GL_TextureFromImageFile(r_cloudimage.string ? r_cloudimage.string : "", false, true);
    // A missing cloud image is only noted in the developer output; the texture number stays 0.
    if (fx_assets.cloud_texture)
        Con_DevWrite("Cloud image ok\n");
    else
        Con_DevWrite("Cant find cloud texture '%s'\n", r_cloudimage.string ? r_cloudimage.string : "");
    for (rscript_t& entry : rscripts) {
        entry.grassslot = LoadOptionalModel(entry.grassmodel);
        entry.grass2slot = LoadOptionalModel(entry.grass2model);
        MarkDistanceFade(entry.grassslot);
        MarkDistanceFade(entry.grass2slot);
        if (entry.detailname[0]) entry.detailtexture = GL_TextureFromImageFile(entry.detailname, false, true);
    }
    fx_assets.detail_texture = 0;
    for (const char* name : {"textures/brimvale_detail.pcx", "textures/detail.pcx", "textures/detail"}) {
        fx_assets.detail_texture = GL_TextureFromImageFile(name, false, true);
        // The first image found wins, so the order of the names is their order of preference.
        if (fx_assets.detail_texture) break;
    }
    fx_assets.geo_detail_texture = GL_TextureFromImageFile("textures/brimvale_geodetail.tga", false, true);
    LoadParticleTextures();
}

void R_FxClear() {
    // Before R_FxInit there are no records to link. Afterwards this takes back the whole pool at
    // once, so a pointer to a particle kept from before no longer refers to a live one.
    if (fx_pool.records) LinkFreeList();
}

// Returns null when the pool is used up. The caller must set at least the life, size and alpha: a
// particle left at zero would be retired or start dying at its first step.
fxparticle_t* R_FxTakeParticle() {
    fxparticle_t* p = fx_pool.free;
    if (!p) return nullptr;
    fx_pool.free = p->next;
    if (fx_pool.free) fx_pool.free->prev = nullptr;
    // Records on the free list are already zero apart from their links.
    p->prev = nullptr;
    // New particles go to the front. R_FxRun and the bubble trail both depend on this.
    p->next = fx_pool.active;
    if (fx_pool.active) fx_pool.active->prev = p;
    fx_pool.active = p;
    ++fx_pool.active_count;
    return p;
}

fxparticle_t* R_FxFreeParticle(fxparticle_t* p) {
    // Read before anything else, because p->next is reused for the free list below.
    fxparticle_t* following = p->next;
    // A particle without flags stays on the list, whatever the reason for freeing it, until
    // R_FxRun marks it as dying when its time is up.
    if (p->flags == FxFlag::kNone) return following;
    if (p->flags == FxFlag::kCloud) {
        // A cloud survives its first release and fades instead. The next call finds the new flag
        // and frees it.
        p->flags = FxFlag::kFade;
        return following;
    }
    if (p->prev)
        p->prev->next = p->next;
    else
        fx_pool.active = p->next;
    if (p->next) p->next->prev = p->prev;
    *p = fxparticle_t{};
    p->next = fx_pool.free;
    if (fx_pool.free) fx_pool.free->prev = p;
    fx_pool.free = p;
    --fx_pool.active_count;
    return following;
}

int R_FxTextureOfKind(int kind) {
    const fxtextures_t& t = fx_textures;
    // Alternates between the loadable and the built-in smoke, two pictures of each, with equal
    // chances.
    auto smoke_set = [&] {
        const int pick = r() & 3;
        const int table[4] = {t.smoke[0], t.b_smoke[0], t.smoke[1], t.b_smoke[1]};
        return table[pick];
    };
    switch (kind) {
        case FX_TEX_FIRE: {
            const int n = rnd(8);
            if (n <= 4) return t.fcycle[n];
            if (n == 6) return smoke_set();
            if (n == 7) return t.flama;
            // Covers the picks that none of the tests above names, such as 5.
            return t.particle;
        }
        case FX_TEX_FIRE_OR_SMOKE:
            if (r() & 1) return t.particle;
            return (r() & 1) ? t.smoke[1] : t.smoke[0];
        case FX_TEX_SNOW: {
            const int n = rnd(3);
            return n < 3 ? t.snow[n] : t.rain;
        }
        case FX_TEX_ZING:
            return t.zing[rnd(3)];
        case FX_TEX_SMOKE:
            return smoke_set();
        case FX_TEX_BUILTIN_SMOKE:
            return t.b_smoke[rnd(3)];
        case FX_TEX_FLIES:
            return t.fly[rnd(2)];
        default:
            return t.particle;
    }
}

// ---- The step ----

void R_FxRun() {
    // The scene is drawn again for a mirror, and the particles must not move a second time in the
    // same frame.
    if (r_frame.in_mirror_pass) return;
    // host_delayer scales the particles' time step, so they can run slower or faster than the game
    // clock.
    const float dt = static_cast<float>(cl.time - cl.oldtime) * host_delayer.value;
    if (cl.time == cl.oldtime || cl.paused) return;
    const step_t s{now(), dt, sv_gravity.value * dt};
    if (fx_hooks.dust_move) fx_hooks.dust_move();
    if (r_autofogfog.value != 0 && fx_hooks.fog_puff) {
        // One puff of fog per step at a random spot of the map's plane, on the fixed floor height
        // or, with a setting of 2, between -1060 and -800.
        Vec3 at{static_cast<float>(r()) * 0.24414808f - 4000, static_cast<float>(r()) * 0.24414808f - 4000,
                static_cast<float>(kFogPuffFloor)};
        if (r_autofogfog.value == 2) at.z = uniform(-1060, -800);
        fx_hooks.fog_puff(at);
    }
    const bool wind = r_autowindx.value != 0 || r_autowindy.value != 0 || r_autowindz.value != 0;
    // The wind is a distance per step and is added to the origin as it stands.
    const Vec3 wind_step{r_autowindx.value, r_autowindy.value, r_autowindz.value};

    // Particles that emitters make during the step go to the front and wait for the next one.
    for (fxparticle_t* p = fx_pool.active; p;) {
        // Time running out doesn't remove a particle; it starts a fade that is renewed every 0.3
        // seconds. At 0.01 seconds per step, an alpha of 200 shrinks to almost nothing within 30
        // steps, and the next pass takes 0.08 more. That brings it below 0, and Retire frees the
        // record.
        if (p->die < s.time) {
            p->alpha -= 8 * s.dt;
            p->flags = FxFlag::kDying;
            p->die = s.time + kDeathFadeSeconds;
            if (p->texture == fx_textures.smoke[0])
                p->texture = fx_textures.smoke[1];
            else if (p->texture == fx_textures.smoke[1])
                p->texture = fx_textures.smoke[0];
        }
        // Saved before the move, as Retire needs both ends of the path to trace a bounce.
        const Vec3 old_origin = p->origin;
        p->origin = p->origin + p->velocity * s.dt;
        p->point2 = p->point2 + p->point2Velocity * s.dt;
        if (wind) p->origin = p->origin + wind_step;
        TypeStep(*p, s);
        BitRules(*p, s);
        ValueRule(*p, s);
        // The loop must take its next particle from here, since the links of a freed record
        // already belong to the free list.
        p = Retire(p, old_origin);
    }
}

// Returns 1 and fills both outputs when the line hits something. On 0 they are left untouched, so
// the caller must not read them.
int R_FxTraceLine(int node, const Vec3& start, const Vec3& end, Vec3* impact, Vec3* normal) {
    const hull_t* hull = WorldHull();
    if (!hull || node < hull->firstclipnode || node > hull->lastclipnode) return 0;
    tracehit trace = Trace_Fresh(end);
    // A clear path counts as no hit, and so does a line that lies wholly inside solid, which has
    // no surface to report.
    if (SV_RecursiveHullCheck(hull, node, 0, 1, start, end, trace) || trace.allsolid) return 0;
    *impact = trace.endpos;
    *normal = trace.plane.normal;
    return 1;
}

// ---- Drawing ----

void R_FxDrawStretched(fxparticle_t* p) {
    // About one draw in 25 adds a flare. The batch is flushed first so that the quads collected so
    // far are drawn before it.
    if ((p->drawKind == FX_DRAW_STRETCHED_FLARES || p->drawKind == FX_DRAW_STRETCHED_FLARES2) &&
        uniform(0, 100) < 4 && fx_hooks.flare_white) {
        Batch_Flush();
        fx_hooks.flare_white(
            p->origin, static_cast<int>(static_cast<long long>(r()) * p->flareSize / kRandMask), 0, rnd(100));
    }
    Vec3 a = p->origin - p->point2;
    Math_MakeUnit(a);
    const Vec3 e = r_refdef.vieworg - p->point2;
    // At right angles to both the strip and the line to the viewer, so the strip turns its flat
    // side to the view. Seen exactly end on, the product is zero and isn't normalised; the quad
    // then has no width.
    Vec3 c = Cross(a, e);
    if (c.x != 0 || c.y != 0 || c.z != 0) Math_MakeUnit(c);
    // The size is half the width, since c is added on one side and subtracted on the other.
    c = c * p->size;
    Batch_Begin(BatchPrimitive::Quads, BATCH_TEXCOORD | BATCH_COLOUR);
    Batch_TexCoord(0, 1);
    Batch_Vertex(p->origin.x + c.x, p->origin.y + c.y, p->origin.z + c.z);
    Batch_TexCoord(0, 0);
    Batch_Vertex(p->point2.x + c.x, p->point2.y + c.y, p->point2.z + c.z);
    Batch_TexCoord(1, 0);
    Batch_Vertex(p->point2.x - c.x, p->point2.y - c.y, p->point2.z - c.z);
    Batch_TexCoord(1, 1);
    Batch_Vertex(p->origin.x - c.x, p->origin.y - c.y, p->origin.z - c.z);
    Batch_End();
}

// Draws half of the particles' world per call: with underLiquid set those that aren't in air,
// otherwise those that are. The test uses the contents that Retire stored at the last step.
void R_FxDraw(int underLiquid) {
    if (fx_hooks.dust_draw) fx_hooks.dust_draw();
    // The line that binds the first texture reads the head of the list, so an empty list must
    // leave here.
    if (!fx_pool.active) return;
    draw_state_t st;
    const Vec3 right = r_frame.right * kCornerScale, up = r_frame.up * kCornerScale;
    st.corner_ru = right + up;
    st.corner_rd = right - up;
    st.corner_ld = -right - up;
    st.corner_lu = up - right;
    // Particles are not fogged by the level's fog (liquid fog still tints them).
    if (gl_fogenable.value) st.gl.Disable(GL_FOG);
    BindTexture(st, fx_pool.active->texture);
    // Depth writes are off so that overlapping transparent quads don't hide each other.
    st.gl.TexEnv(GL_MODULATE).DepthWrite(false);

    for (fxparticle_t* p = fx_pool.active; p; p = p->next) {
        const bool in_air = p->contents == CONTENTS_EMPTY;
        if (underLiquid ? in_air : !in_air) continue;
        if (!PassesLimiter(*p)) continue;
        if (p->drawKind < FX_DRAW_QUAD || p->drawKind > FX_DRAW_LINE) {
            Con_Write("Unknow haze particle\n");
            continue;
        }
        if (p->drawKind == FX_DRAW_LINE) {
            // Draws what has been collected before the hook issues a line of its own.
            Batch_Flush();
            if (fx_hooks.debug_line)
                fx_hooks.debug_line(p->origin, p->point2, p->color[0], p->color[1], p->color[2]);
            st.bound = -1;  // the line may change the binding and blending
            st.additive = -1;
            continue;
        }
        BindTexture(st, p->texture);
        SetBlend(st, p->additive);
        Batch_Colour(p->color[0] / 255.0f, p->color[1] / 255.0f, p->color[2] / 255.0f,
                     DrawnAlpha(*p) / 255.0f);
        if (p->drawKind == FX_DRAW_QUAD)
            DrawQuad(*p, st);
        else
            R_FxDrawStretched(p);
    }
    // The last quads are still in the batch and need the blend and texture of this pass, which st
    // gives back when it goes out of scope.
    Batch_Flush();
    glColor4f(1, 1, 1, 1);
}

// ---- The point file ----

void R_PointFileCmd() {
    if (!sv.active) return;
    // Leaves 16 bytes beyond the level name for "maps/", ".pts" and the closing zero, which take
    // 10.
    char path[kLevelNameSize + 16];
    std::snprintf(path, sizeof path, "maps/%s.pts", sv.name);
    FileHandle stream;
    Com_OpenStream(path, stream);
    if (!stream) {
        Con_Write("couldn't open %s\n", path);
        return;
    }
    Con_Write("Reading %s...\n", path);
    int count = 0;
    float x, y, z;
    while (std::fscanf(stream.get(), "%f %f %f\n", &x, &y, &z) == 3) {
        fxparticle_t* p = R_FxTakeParticle();
        // A point file may hold more points than the pool has room for; the rest are then ignored
        // and the closing count isn't printed.
        if (!p) return;
        p->texture = fx_textures.particle;
        p->die = 99;
        p->alpha = 200;
        p->size = 2;
        p->additive = 1;
        p->origin = {x, y, z};
        // Cycles down through the palette entries 15 to 0, so the order of the points along the
        // path can be seen.
        palette(*p, 15 - (count & 15));
        ++count;
    }
    Con_Write("%i points read\n", count);
}

const std::uint8_t* R_FxAlphaMap(int index) {
    // Makes the maps on the first request, so this works before any texture has been loaded. An
    // index out of range is brought to the nearest map.
    MakeAlphaMaps();
    return alpha_maps[std::clamp(index, 0, kFxAlphaMaps - 1)];
}
