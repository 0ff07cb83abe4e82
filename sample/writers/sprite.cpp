/*
 * Serialises a sprite into one byte buffer, its header first and then the frames in order. The
 * header needs the largest image size, so all images are measured before anything is written. A
 * group puts its image count and its interval table ahead of its images.
 */
#include "writers/sprite.h"

#include <algorithm>
#include <cmath>

SpriteImage CentredSpriteImage(int width, int height, std::vector<std::uint8_t> pixels) {
    return {-(width / 2), height / 2, width, height, std::move(pixels)};
}

Bytes SpriteBytes(const Sprite& sprite) {
    int max_width = 0, max_height = 0;
    for (const SpriteFrame& f : sprite.frames) {
        for (const SpriteImage& image : f.images) {
            max_width = std::max(max_width, image.width);
            max_height = std::max(max_height, image.height);
        }
    }
    ByteWriter out;
    out.u32(kSpriteMagic);
    out.i32(sprite.version);
    out.i32(static_cast<std::int32_t>(sprite.type));
    // Half the diagonal of the largest width and height, which may come from different images; 64
    // and 48 give 40.
    out.f32(std::sqrt(static_cast<float>(max_width * max_width + max_height * max_height)) / 2);
    out.i32(max_width);
    out.i32(max_height);
    out.i32(static_cast<std::int32_t>(sprite.frames.size()));
    out.f32(sprite.beam_length);
    out.i32(static_cast<std::int32_t>(sprite.sync));
    auto put_image = [&](const SpriteImage& image) {
        out.i32(image.origin_x);
        out.i32(image.origin_y);
        out.i32(image.width);
        out.i32(image.height);
        out.append(image.pixels);
    };
    for (const SpriteFrame& f : sprite.frames) {
        out.i32(f.group ? 1 : 0);
        if (!f.group) {
            if (!f.images.empty()) put_image(f.images[0]);
            continue;
        }
        out.i32(static_cast<std::int32_t>(f.images.size()));
        float last = 0;
        for (std::size_t i = 0; i < f.images.size(); ++i) {
            // Missing intervals build on the last one written, so {0.2} with three images gives
            // 0.2, 0.3, 0.4.
            last = i < f.intervals.size() ? f.intervals[i] : last + 0.1f;
            out.f32(last);
        }
        for (const SpriteImage& image : f.images) put_image(image);
    }
    return out.bytes();
}
