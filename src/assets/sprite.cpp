/*
 * Builds a sprite on the hunk from file bytes already in memory, and later picks which of its
 * images shows at a given time. The loader checks the header, hangs the sprite on the slot, then
 * reads one descriptor after another; single frames and group members go through the same frame
 * reader, which also obtains the texture. They all share one Reader, so fields must be read in
 * file order. The picker works on the finished structures alone.
 */
#include "assets/sprite.h"

#include "assets/image.h"
#include "assets/model_effects.h"
#include "assets/scripts_model.h"
#include "assets/texture_manager.h"
#include "core/error.h"
#include "core/memory.h"
#include "core/reader.h"
#include "core/strings.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

sprite_hooks_t sprite_hooks;

namespace {

constexpr int kFrameHeaderSize = 16;  // origin x, y, width, height
// The extra bytes hold the underscore, the number and the terminator, so the number that tells
// frames apart is not cut off.
constexpr int kIdentifierSize = kModelNameSize + 32;

mspriteframe_t* Mod_ReadSpriteFrame(modelslot_t* mod, Reader& file, int number) {
    const std::int32_t origin_x = file.i32();
    const std::int32_t origin_y = file.i32();
    const std::int32_t width = file.i32();
    const std::int32_t height = file.i32();
    // Signs are checked before the product, because two negative sides would multiply to a
    // plausible positive count.
    if (width < 0 || height < 0) file.fail(Com_Format("frame %d is %d x %d", number, width, height));
    // The product needs 64 bits: 65536 x 65536 would overflow 32.
    const std::int64_t count = static_cast<std::int64_t>(width) * height;
    file.check(count <= static_cast<std::int64_t>(file.remaining()),
               Com_Format("frame %d runs past the end", number));
    // Taken even when an image file replaces the pixels below, so that the reader stands at the
    // next frame.
    const std::uint8_t* pixels = file.take(static_cast<std::size_t>(count));

    auto* frame = Hunk_AllocArray<mspriteframe_t>(1, mod_loadname);
    frame->width = width;
    frame->height = height;
    // Origin (-8, 24) with size 16 x 32 gives up 24, down -8, left -8 and right 8.
    frame->up = static_cast<float>(origin_y);
    frame->down = static_cast<float>(static_cast<std::int64_t>(origin_y) - height);
    frame->left = static_cast<float>(origin_x);
    frame->right = static_cast<float>(static_cast<std::int64_t>(origin_x) + width);

    char cut_name[kModelNameSize];
    Com_CutExtension(mod->name, cut_name, sizeof cut_name);
    char identifier[kIdentifierSize];
    std::snprintf(identifier, sizeof identifier, "%s_%i", cut_name, number);
    frame->gl_texturenum = GL_TextureFromImageFile(identifier, false, true);
    // The embedded pixels, one palette index each, serve when no image file gave a texture. A
    // frame without pixels keeps texture number 0.
    if (!frame->gl_texturenum && count > 0) {
        std::snprintf(identifier, sizeof identifier, "%s_%i", mod->name, number);
        frame->gl_texturenum = GL_LoadTexture(identifier, width, height, pixels, true, true, 1);
    }
    return frame;
}

mspritegroup_t* Mod_LoadSpriteGroup(modelslot_t* mod, Reader& file, int group_number) {
    const std::int32_t count = file.i32();
    // Each frame needs at least its four-byte interval, which bounds the count before it sizes two
    // allocations.
    if (count < 1 || static_cast<std::size_t>(count) > file.remaining() / 4)
        file.fail(Com_Format("frame group of %d frames", count));
    auto* group = Hunk_AllocArray<mspritegroup_t>(1, mod_loadname);
    group->numframes = count;
    group->intervals = Hunk_AllocArray<float>(count, mod_loadname);
    group->frames = Hunk_AllocArray<mspriteframe_t*>(count, mod_loadname);
    for (int i = 0; i < count; ++i) {
        const float interval = file.f32();
        // Not a number counts as no time at all: the frame could never be picked.
        if (!(interval > 0)) Host_Error("Mod_LoadSpriteGroup: interval<=0");
        group->intervals[i] = interval;
    }
    // The file holds all intervals of a group before its first image, hence a second loop. Image 3
    // of group 2 is numbered 203.
    for (int j = 0; j < count; ++j)
        group->frames[j] = Mod_ReadSpriteFrame(mod, file, group_number * kSpriteGroupFrameBase + j);
    return group;
}

}  // namespace

void Mod_LoadSpriteModel(modelslot_t* mod, const std::uint8_t* data, int length) {
    Reader file(data, static_cast<std::size_t>(std::max(length, 0)), mod->name);
    ModelLoadGuard guard{mod, true};

    file.check(file.u32() == kSpriteIdent, "not a sprite");
    const std::int32_t version = file.i32();
    if (version != kSpriteFileVersion)
        Host_Error("%s has wrong version number (%i should be %i)", mod->name, version, kSpriteFileVersion);
    const std::int32_t type = file.i32();
    file.f32();  // the bounding radius: the box below is used instead
    const std::int32_t maxwidth = file.i32();
    const std::int32_t maxheight = file.i32();
    const std::int32_t numframes = file.i32();
    const float beamlength = file.f32();
    const std::int32_t synctype = file.i32();
    // Refused before the cast below, which would turn a negative count into a huge one.
    if (numframes < 1) Host_Error("Mod_LoadSpriteModel: Invalid # of frames: %d\n", numframes);
    // Every frame takes at least its type and a frame header.
    if (static_cast<std::size_t>(numframes) > file.remaining() / (4 + kFrameHeaderSize))
        file.fail(Com_Format("%d frames do not fit", numframes));

    auto* sprite = Hunk_AllocArray<msprite_t>(1, mod_loadname);
    sprite->frames = Hunk_AllocArray<mspriteframedesc_t>(numframes, mod_loadname);
    mod->cache.data = sprite;
    sprite->type = type;
    sprite->maxwidth = maxwidth;
    sprite->maxheight = maxheight;
    sprite->beamlength = beamlength;
    sprite->numframes = numframes;
    mod->sync_type = synctype;
    // Integer halving comes first, so a width of 33 gives 16. The width serves for both x and y.
    const float half_width = static_cast<float>(maxwidth / 2);
    const float half_height = static_cast<float>(maxheight / 2);
    mod->mins = {-half_width, -half_width, -half_height};
    mod->maxs = {half_width, half_width, half_height};
    mod->frame_count = numframes;

    for (int i = 0; i < numframes; ++i) {
        mspriteframedesc_t& desc = sprite->frames[i];
        const std::int32_t frame_type = file.i32();
        // Any type other than Single is read as a group.
        if (frame_type == static_cast<std::int32_t>(SpriteFrameType::Single)) {
            desc.type = SpriteFrameType::Single;
            desc.frame = Mod_ReadSpriteFrame(mod, file, i);
        } else {
            desc.type = SpriteFrameType::Group;
            desc.group = Mod_LoadSpriteGroup(mod, file, i);
        }
    }

    mod->type = ModelType::Sprite;
    Mod_AssignEffects(mod);
    Mod_FinishMscript(mod->name, mod);
    // Set last, so that an error anywhere above leaves the guard undone and the slot unloaded.
    guard.done = true;
}

void Mod_LoadPictureModel(modelslot_t* mod) {
    mod->picture = sprite_hooks.cache_pic ? sprite_hooks.cache_pic(mod->name) : nullptr;
    mod->type = ModelType::Picture;
}

const mspriteframe_t* Mod_SpriteFrameAt(const msprite_t* sprite, int frame, double time) {
    if (!sprite || sprite->numframes < 1) return nullptr;
    // The second modulo brings negative frames into range: with 4 frames, -1 becomes 3 and 5
    // becomes 1.
    const int f = ((frame % sprite->numframes) + sprite->numframes) % sprite->numframes;
    const mspriteframedesc_t& desc = sprite->frames[f];
    if (desc.type == SpriteFrameType::Single) return desc.frame;
    const mspritegroup_t* group = desc.group;
    const float* intervals = group->intervals;
    const int last = group->numframes - 1;
    // In single precision, as the intervals are, so that a frame ends exactly at its interval.
    float t = static_cast<float>(time);
    // Interval ends are cumulative, so the last one is the cycle length. With ends 0.5, 1.0 and
    // 1.5, time 3.75 is 2.5 cycles; two whole ones are removed, leaving 0.75, which selects frame
    // 1.
    const float cycle = intervals[last];
    const float cycles = t / cycle;
    const bool fits = std::isfinite(cycles) && std::fabs(cycles) < 9.2e18f;
    t -= cycle * (fits ? std::trunc(cycles) : 0.0f);
    // The last frame is left out of the search and serves as the result when no earlier interval
    // matches.
    for (int i = 0; i < last; ++i)
        if (intervals[i] > t) return group->frames[i];
    return group->frames[last];
}
