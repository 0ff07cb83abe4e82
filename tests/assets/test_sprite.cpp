/*
 * Builds sprite files in memory, writes them under a temporary base folder and loads them through
 * the model code, then checks bounds, frame edges, texture names, frame timing and refusals.
 * Flame() is the shared sample: tests load it whole, patch single fields of its bytes, or cut and
 * scramble them. The fixture starts the core on the temporary folder before the model and texture
 * managers, and Load() then goes from bytes to file to model slot. The damage test calls the
 * sprite loader directly and has to set up the loader's globals itself.
 */
#include "assets/model.h"
#include "assets/sprite.h"
#include "assets/texture_manager.h"
#include "core/error.h"
#include "core/memory.h"
#include "core/strings.h"
#include "support/core_env.h"
#include "support/temp_folder.h"
#include "writers/bytes.h"
#include "writers/sprite.h"
#include "writers/tga.h"

#include "support/errors.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

// Returns 0 when no entry has the name, so two missing textures would compare equal; a test that
// relies on a match also needs a check against 0.
int TextureNamed(const char* identifier) {
    for (int i = 0; i < textures.count; ++i)
        if (std::string(textures.list[i].identifier) == identifier) return textures.list[i].texnum;
    return 0;
}

SpriteImage Square(int size, std::uint8_t colour) {
    return CentredSpriteImage(size, size,
                              std::vector<std::uint8_t>(static_cast<std::size_t>(size * size), colour));
}

// Two single frames, then a group of four timed frames (frame 2).
Sprite Flame() {
    Sprite s;
    s.type = SpriteType::Oriented;
    s.beam_length = 3.5f;
    s.sync = K1Sync::Random;
    // Left edge -3, top edge 5, then 6 x 10 pixels, which is where the 60 bytes come from. The
    // opposite edges follow as -3 + 6 = 3 and 5 - 10 = -5.
    s.frames.push_back({{{-3, 5, 6, 10, std::vector<std::uint8_t>(60, 7)}}, false, {}});
    s.frames.push_back({{Square(4, 8)}, false, {}});
    // The times are cumulative ends, not durations: the second image shows from 0.1 to 0.2, and
    // the whole cycle lasts 0.4.
    s.frames.push_back(
        {{Square(2, 1), Square(2, 2), Square(2, 3), Square(2, 4)}, true, {0.1f, 0.2f, 0.3f, 0.4f}});
    return s;
}

class Sprites : public testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(base / "ov1/progs");
        std::filesystem::create_directories(base / "ov1/pics");
        TestCore_Start({}, base.path().c_str());
        Mod_Setup();
        GL_TextureManagerInit();
    }
    void Write(const std::string& name, const Bytes& bytes) {
        // A failed ASSERT leaves just this helper; the calling test carries on.
        ASSERT_TRUE(WriteFileBytes(base / ("ov1/" + name), bytes));
    }
    modelslot_t* Load(const std::string& name, const Bytes& bytes) {
        Write(name, bytes);
        return Mod_LoadByName(name.c_str(), true);
    }

    TempFolder base;
};

TEST_F(Sprites, FramesAndGroupsLoadWithTheirEdgesAndNames) {
    // The image must be on disk before the sprite loads, because textures are chosen during the
    // load.
    ASSERT_TRUE(
        WriteFileBytes(base / "ov1/progs/flame_1.tga", TgaBytes(2, 2, std::vector<std::uint8_t>(16, 90))));
    modelslot_t* slot = Load("progs/flame.spr", SpriteBytes(Flame()));
    EXPECT_EQ(slot->type, ModelType::Sprite);
    EXPECT_EQ(slot->frame_count, 3);
    EXPECT_EQ(slot->sync_type, 1);
    // Integer halves of the largest frame, 6 x 10.
    EXPECT_EQ(slot->mins, (Vec3{-3, -3, -5}));
    EXPECT_EQ(slot->maxs, (Vec3{3, 3, 5}));

    const auto* sprite = static_cast<const msprite_t*>(Mod_Extradata(slot));
    ASSERT_EQ(sprite, slot->cache.data);
    EXPECT_EQ(sprite->type, static_cast<std::int32_t>(SpriteType::Oriented));
    EXPECT_EQ(sprite->maxwidth, 6);
    EXPECT_FLOAT_EQ(sprite->beamlength, 3.5f);
    const mspriteframe_t* first = sprite->frames[0].frame;
    EXPECT_EQ(first->width, 6);
    EXPECT_FLOAT_EQ(first->up, 5);
    EXPECT_FLOAT_EQ(first->down, -5);
    EXPECT_FLOAT_EQ(first->left, -3);
    EXPECT_FLOAT_EQ(first->right, 3);

    // Own pixels go up under the whole name; an image file named without the extension wins.
    EXPECT_EQ(first->gl_texturenum, TextureNamed("progs/flame.spr_0"));
    // Rules out the case where both sides of the comparison above are 0.
    EXPECT_NE(first->gl_texturenum, 0);
    EXPECT_EQ(sprite->frames[1].frame->gl_texturenum, TextureNamed("progs/flame_1"));
    EXPECT_EQ(TextureNamed("progs/flame.spr_1"), 0);
    ASSERT_EQ(sprite->frames[2].type, SpriteFrameType::Group);
    const mspritegroup_t* group = sprite->frames[2].group;
    EXPECT_EQ(group->numframes, 4);
    // Group images are numbered frame * 100 + position, so image 3 of frame 2 is 203 and its first
    // image is 200.
    EXPECT_EQ(group->frames[3]->gl_texturenum, TextureNamed("progs/flame.spr_203"));
    EXPECT_NE(TextureNamed("progs/flame.spr_200"), 0);
}

TEST_F(Sprites, GroupFramesFollowTheirIntervalsAndCycle) {
    modelslot_t* slot = Load("progs/flame.spr", SpriteBytes(Flame()));
    const auto* sprite = static_cast<const msprite_t*>(slot->cache.data);
    const mspritegroup_t* group = sprite->frames[2].group;
    struct at_time {
        double time;
        int frame;
    };
    // An image's end time already belongs to the next image, so 0.1 gives 1 and 0.4 starts over.
    // 0.1f is slightly above the double 0.1, so comparing the widened float with the raw time
    // would give 0 here. 0.95 is two cycles plus 0.15. A negative time is not wrapped to the end
    // of the cycle: -0.05 gives 0, not 3.
    const at_time cases[] = {
        {0, 0},    {0.05, 0}, {0.1, 1},  {0.15, 1}, {0.2, 2},   {0.3, 3},
        {0.39, 3}, {0.4, 0},  {0.45, 0}, {0.95, 1}, {-0.05, 0}, {1e30, 3}};  // beyond whole cycles: the last
    for (const at_time& c : cases)
        EXPECT_EQ(Mod_SpriteFrameAt(sprite, 2, c.time), group->frames[c.frame]) << c.time;
    // Single frames ignore the time; frame numbers wrap around the count.
    EXPECT_EQ(Mod_SpriteFrameAt(sprite, 0, 0.3), sprite->frames[0].frame);
    // With three frames, 4 wraps to 1 and -1 wraps to 2, the group, which at 0.1 shows its second
    // image.
    EXPECT_EQ(Mod_SpriteFrameAt(sprite, 4, 0.3), sprite->frames[1].frame);
    EXPECT_EQ(Mod_SpriteFrameAt(sprite, -1, 0.1), group->frames[1]);
}

TEST_F(Sprites, BadHeadersAndIntervalsAreRefused) {
    const Bytes good = SpriteBytes(Flame());
    Bytes version = good;
    PutI32(version, 4, 2);
    Bytes frames = good;
    PutI32(frames, 24, 0);
    Bytes interval = good;
    // The group's first interval: after the header, two single frames and the group's type and count.
    PutI32(interval, 36 + (4 + 16 + 60) + (4 + 16 + 16) + 8, 0);
    Bytes not_a_number = good;
    // These bits are a NaN, for which a plain interval <= 0 is false, so the loader's check has to
    // catch it in another way.
    PutI32(not_a_number, 36 + (4 + 16 + 60) + (4 + 16 + 16) + 8, 0x7FC00000);
    const std::pair<Bytes, const char*> cases[] = {
        {version, "progs/bad.spr has wrong version number (2 should be 1)"},
        {frames, "Mod_LoadSpriteModel: Invalid # of frames: 0\n"},
        {interval, "Mod_LoadSpriteGroup: interval<=0"},
        {not_a_number, "Mod_LoadSpriteGroup: interval<=0"},
    };
    for (const auto& [bytes, message] : cases) {
        Write("progs/bad.spr", bytes);
        // A refused file must give back the hunk memory taken so far, and the slot must stay
        // marked for loading so that a later request tries again.
        const int hunk = Hunk_LowUsed();
        EXPECT_EQ(HostErrorOf([] { Mod_LoadByName("progs/bad.spr", true); }), message);
        EXPECT_EQ(Hunk_LowUsed(), hunk);
        modelslot_t* slot = Mod_FindName("progs/bad.spr");
        EXPECT_EQ(slot->needs_load, 1);
        EXPECT_EQ(slot->cache.data, nullptr);
    }
}

// Just a recognisable address to compare with; it is not dereferenced here.
picinfo_t* const kPicture = reinterpret_cast<picinfo_t*>(0x1000);
// At file scope because the hook is a lambda without captures and could not write to a local.
std::string asked_for;

TEST_F(Sprites, PicturesComeFromThePictureCache) {
    // Even a file that looks like a model is a picture under "pics/".
    Write("pics/logo.lmp", SpriteBytes(Flame()));
    modelslot_t* slot = Mod_LoadByName("pics/logo.lmp", true);
    EXPECT_EQ(slot->type, ModelType::Picture);
    EXPECT_EQ(slot->picture, nullptr);  // no picture cache on this host

    sprite_hooks.cache_pic = [](const char* name) {
        asked_for = name;
        return kPicture;
    };
    slot = Mod_LoadByName("pics/other.lmp", false);
    EXPECT_EQ(slot, nullptr);  // no such file
    Write("pics/other.lmp", Bytes{1, 2, 3});
    slot = Mod_LoadByName("pics/other.lmp", true);
    EXPECT_EQ(slot->type, ModelType::Picture);
    EXPECT_EQ(slot->picture, kPicture);
    EXPECT_EQ(asked_for, "pics/other.lmp");
    // The hooks are global and would otherwise still be set for the tests that follow.
    sprite_hooks = {};
}

TEST_F(Sprites, DamagedFilesFailCleanly) {
    const Bytes good = SpriteBytes(Flame());
    modelslot_t* slot = Mod_FindName("progs/damaged.spr");
    // Does the setup that a load by name would do. needs_load starts at 0 so that finding 1
    // afterwards proves the failure path set it. Only HostError counts as a refusal; another
    // exception fails the test.
    auto load = [&](const Bytes& bytes) {
        loadmodel = slot;
        Com_BaseName(slot->name, mod_loadname, sizeof mod_loadname);
        slot->needs_load = 0;
        const int hunk = Hunk_LowUsed();
        try {
            Mod_LoadSpriteModel(slot, bytes.data(), static_cast<int>(bytes.size()));
        } catch (const HostError&) {
            ASSERT_EQ(Hunk_LowUsed(), hunk);
            ASSERT_EQ(slot->needs_load, 1);
            return;
        }
        // A clean load can pick a frame of every index at any time.
        const auto* sprite = static_cast<const msprite_t*>(slot->cache.data);
        for (int f = 0; f < sprite->numframes; ++f)
            for (double t : {0.0, 0.25, 7.5}) ASSERT_NE(Mod_SpriteFrameAt(sprite, f, t), nullptr);
    };
    // A fixed seed gives the same damage on each run, so a failure can be repeated.
    std::mt19937 random(7);
    for (int i = 0; i < 64; ++i)
        load(Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() * i / 64)));
    for (int i = 0; i < 64; ++i) {
        Bytes bytes = good;
        // Positions may repeat and may hit harmless bytes such as pixels, so a scrambled file can
        // still load; load() accepts either outcome.
        for (int k = 0; k < 3; ++k) bytes[random() % bytes.size()] = static_cast<std::uint8_t>(random());
        load(bytes);
    }
}

}  // namespace
