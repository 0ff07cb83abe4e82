// The sprites: the explosion, the bubble, the glow of a light and a flare. All but the bubble
// use fullbright colours, which glow whatever the light.
#include "game/canvas.h"
#include "game/content.h"
#include "game/ramps.h"
#include "writers/sprite.h"

#include <cmath>

namespace {

constexpr int T = kTransparentIndex;

// A round blob whose colour runs from `inner` at the centre to `outer` at radius r, ragged at
// its edge by a hash so that every frame looks torn differently.
Canvas Blob(int size, float r, int inner, int outer, int seed) {
    Canvas c(size, size, T);
    const float mid = (size - 1) / 2.0f;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const float d = std::hypot(x - mid, y - mid);
            const float edge =
                r * (0.8f + 0.2f * static_cast<float>(Sample_Hash(x / 3, y / 3, seed) % 100) / 100.0f);
            if (d > edge) continue;
            const int steps = outer - inner;
            c.set(x, y, inner + static_cast<int>(std::lround(steps * d / std::max(edge, 1.0f))));
        }
    }
    return c;
}

SpriteFrame Single(const Canvas& c) {
    SpriteFrame f;
    f.images.push_back(CentredSpriteImage(c.width, c.height, c.pixels));
    return f;
}

void BuildSprites(SampleOutput& out) {
    // The explosion swells and cools: white-hot yellow inside, dark red at the rim, then smoke.
    Sprite explosion;
    for (int i = 0; i < 6; ++i) {
        const float r = 8.0f + 4.5f * static_cast<float>(i);
        const int inner = std::min(kFireBright, kFireBright - i);
        explosion.frames.push_back(Single(Blob(48, r, inner, kFireDark, 40 + i)));
    }
    out.pack("progs/s_explod.spr", SpriteBytes(explosion));

    // The bubble: a pale ring with a highlight, not fullbright.
    Sprite bubble;
    for (int i = 0; i < 2; ++i) {
        Canvas c(8, 8, T);
        c.disc(3 + i % 2, 4, 3, Sample_Shade(kIce, 9));
        c.disc(3 + i % 2, 4, 2, T);
        c.set(2 + i % 2, 2, Sample_Shade(kIce, 15));
        bubble.frames.push_back(Single(c));
    }
    out.pack("progs/s_bubble.spr", SpriteBytes(bubble));

    // The glow of a light: a frame group that flickers.
    Sprite light;
    SpriteFrame flicker;
    flicker.group = true;
    for (int i = 0; i < 4; ++i) {
        const Canvas c = Blob(32, 13.0f + static_cast<float>(i % 2) * 2, kPureWhite - 1, 228, 60 + i);
        flicker.images.push_back(CentredSpriteImage(c.width, c.height, c.pixels));
        flicker.intervals.push_back(0.12f * static_cast<float>(i + 1));
    }
    light.frames.push_back(flicker);
    light.sync = K1Sync::Random;
    out.pack("progs/s_light.spr", SpriteBytes(light));

    // A flare: a bright point with four rays.
    Canvas flare(32, 32, T);
    for (int k = 0; k < 16; ++k) {
        const int c = kSparkWhite - k / 3;
        flare.set(16 + k, 16, c);
        flare.set(16 - k, 16, c);
        flare.set(16, 16 + k, c);
        flare.set(16, 16 - k, c);
    }
    flare.disc(16, 16, 3, kPureWhite);
    out.pack("progs/flare.spr",
             SpriteBytes(Sprite{SpriteType::Facing, 0, K1Sync::Synchronised, {Single(flare)}}));
}
const SampleRegistration registered{58, "sprites", BuildSprites};

}  // namespace
