// Writes sprites ("OVSP", version 1): the header, then single frames and frame groups of
// 8-bit images (palette index 255 is transparent).
#pragma once

#include "writers/bytes.h"
#include "writers/model_format.h"

#include <cstdint>
#include <vector>

struct SpriteImage {
    int origin_x = 0;  // left edge, relative to the entity's origin
    int origin_y = 0;  // top edge, upwards from the origin
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
};
// An image whose centre sits at the entity's origin.
SpriteImage CentredSpriteImage(int width, int height, std::vector<std::uint8_t> pixels);

// One frame: a single image, or a group shown in turn (group set, with one interval per image:
// the time within the cycle at which it ends; missing intervals continue in steps of 0.1 s).
struct SpriteFrame {
    std::vector<SpriteImage> images;
    bool group = false;
    std::vector<float> intervals;
};

struct Sprite {
    SpriteType type = SpriteType::Facing;
    float beam_length = 0;
    K1Sync sync = K1Sync::Synchronised;
    std::vector<SpriteFrame> frames;
    int version = kSpriteVersion;
};

Bytes SpriteBytes(const Sprite& sprite);
