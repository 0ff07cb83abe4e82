// Sprites ("OVSP", version 1): flat images facing the viewer or kept in a fixed orientation,
// with single frames and timed frame groups; and picture models, any model name under "pics/",
// which refer to a cached 2-D picture. Both live on the hunk of the level.
#pragma once

#include "assets/model.h"

#include <cstdint>

inline constexpr std::uint32_t kSpriteIdent = 'O' | 'V' << 8 | 'S' << 16 | 'P' << 24;
inline constexpr int kSpriteFileVersion = 1;
inline constexpr int kSpriteGroupFrameBase = 100;  // frame j of group g is numbered g x 100 + j

enum class SpriteOrientation : std::int32_t {
    Facing = 0,    // turns to face the viewer, as every type but Oriented does
    Oriented = 3,  // takes its orientation from the entity's angles
};
enum class SpriteFrameType : std::int32_t { Single = 0, Group = 1 };

// One image of a sprite; the edges are relative to the entity's origin.
struct mspriteframe_t {
    std::int32_t width, height;
    float up, down, left, right;
    std::int32_t gl_texturenum;
};

// A timed group: frame i shows until intervals[i] within a cycle of intervals[numframes - 1].
struct mspritegroup_t {
    std::int32_t numframes;
    float* intervals;
    mspriteframe_t** frames;
};

struct mspriteframedesc_t {
    SpriteFrameType type;
    mspriteframe_t* frame;  // single frames
    mspritegroup_t* group;  // groups
};

// The sprite model, reached through the slot's cache.data (hunk memory, no cache block).
struct msprite_t {
    std::int32_t type;  // SpriteOrientation
    std::int32_t maxwidth, maxheight;
    std::int32_t numframes;
    float beamlength;
    mspriteframedesc_t* frames;  // numframes descriptors
};

// The 2-D picture cache that picture models refer to; set by the 2-D code at start-up. Unset
// (a dedicated server, the tests), picture models have no picture.
struct sprite_hooks_t {
    picinfo_t* (*cache_pic)(const char* name) = nullptr;
};
extern sprite_hooks_t sprite_hooks;

// Loads a sprite file into `mod` (which is `loadmodel`). A bad file is a HostError naming it;
// the slot then stays unloaded and the hunk is as before.
void Mod_LoadSpriteModel(modelslot_t* mod, const std::uint8_t* data, int length);
// Makes `mod` a picture model of the picture named by the slot.
void Mod_LoadPictureModel(modelslot_t* mod);

// The image of sprite frame `frame` (taken modulo the frame count) at `time` (the entity's
// sync base plus the client's time): a group cycles through its frames by their intervals.
const mspriteframe_t* Mod_SpriteFrameAt(const msprite_t* sprite, int frame, double time);
