/*
 * Checks texture loading by recording what the manager asks of the renderer through three hooks:
 * binding a number, uploading a level and setting filters. The recorder remembers the last bound
 * number and stamps it on later uploads and filters, so the records also show whether binding came
 * first. The tests cover reuse and renaming of identifiers, scaling, mipmaps, palette conversion,
 * a full table and the filter command. The fixture resets the recorder and installs a grey palette
 * before the hooks; a test that drops the hooks gets numbers but no uploads.
 */
#include "assets/palette.h"
#include "assets/texture_manager.h"

#include "core/cmd.h"
#include "core/crc.h"
#include "core/error.h"
#include "core/strings.h"
#include "os/error.h"
#include "os/terminal.h"
#include "support/core_env.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// What the renderer would have been asked to do.
struct Upload {
    int texnum, level, width, height;
    bool alpha;
    std::vector<std::uint8_t> rgba;
};
struct Filters {
    int texnum, min, mag;
};

struct Recorder {
    // Neither the upload nor the filter hook is given a texture number, so it has to be carried
    // over from the most recent bind.
    int bound = 0;
    std::vector<int> binds;
    std::vector<Upload> uploads;
    std::vector<Filters> filters;
};
// Global because the hooks are plain functions with no object to write into.
Recorder recorder;

void RecordBind(int texnum) {
    recorder.bound = texnum;
    recorder.binds.push_back(texnum);
}
void RecordUpload(int level, int width, int height, const std::uint8_t* rgba, bool alpha) {
    recorder.uploads.push_back(
        {recorder.bound, level, width, height, alpha,
         std::vector<std::uint8_t>(rgba, rgba + static_cast<std::size_t>(width) * height * 4)});
}
void RecordFilters(int min, int mag) {
    recorder.filters.push_back({recorder.bound, min, mag});
}

template <typename F>
std::string Printed(F&& f) {
    // Console text is captured from standard output while sys_dedicated is on. The flag and the
    // capture are put back after f(), so f is expected to return normally.
    sys_dedicated = true;
    testing::internal::CaptureStdout();
    f();
    std::string text = testing::internal::GetCapturedStdout();
    sys_dedicated = false;
    return text;
}

// The bytes depend on the seed and the position but not on the shape, so 4 x 4 and 2 x 8 with the
// same seed give the same 64 bytes.
std::vector<std::uint8_t> Rgba(int width, int height, std::uint8_t seed) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(seed + i * 7);
    return pixels;
}

class TextureManager : public testing::Test {
protected:
    void SetUp() override {
        TestCore_Start();
        recorder = Recorder{};
        std::uint8_t palette[kPaletteBytes];
        // Index n becomes the grey (n, n, n), so an expected colour can be read straight from the
        // pixel index.
        for (int i = 0; i < kPaletteBytes; ++i) palette[i] = static_cast<std::uint8_t>(i / 3);
        VID_BuildPalette(palette);
        texture_hooks = {RecordBind, RecordUpload, RecordFilters};
    }

    int Load(const char* name, int width, int height, const std::vector<std::uint8_t>& data,
             bool mipmap = true, bool alpha = false, int bpp = 4) {
        // The manager may rewrite the identifier in place, so it gets a writable copy, and the
        // result is kept in last_identifier for the test to inspect.
        char identifier[kTextureIdentifierSize];
        Com_StrCopyTo(identifier, name);
        const int texnum = GL_LoadTexture(identifier, width, height, data.data(), mipmap, alpha, bpp);
        last_identifier = identifier;
        return texnum;
    }

    // A texture sends one level 0 when it is first uploaded, so this counts real uploads and
    // leaves out textures that were found again.
    std::vector<Upload> LevelZero() const {
        std::vector<Upload> out;
        for (const Upload& u : recorder.uploads)
            if (u.level == 0) out.push_back(u);
        return out;
    }

    std::string last_identifier;
};

TEST_F(TextureManager, SamePixelsShareOneTextureAndClashesAreRenamed) {
    const auto a = Rgba(4, 4, 1);
    const auto b = Rgba(4, 4, 2);
    const int first = Load("wall", 4, 4, a);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(Load("wall", 4, 4, a, false, true, 4), first);  // other flags do not matter
    EXPECT_EQ(LevelZero().size(), 1u);

    // The same name with other pixels must not replace the first texture, which may still be in
    // use; it gets a number and a name of its own.
    const int clash = Load("wall", 4, 4, b);
    EXPECT_NE(clash, first);
    EXPECT_EQ(last_identifier, "wall_0");
    // Identical pixels are not shared across different names.
    EXPECT_EQ(Load("floor", 4, 4, a), clash + 1);
    EXPECT_EQ(Load("floor", 2, 8, a), clash + 2);  // same bytes, other size
    // The suffix does not restart for each name: this is the first clash for floor but the second
    // in the table.
    EXPECT_EQ(last_identifier, "floor_1");
    EXPECT_EQ(LevelZero().size(), 4u);

    // The next load of the same level finds the renamed texture again.
    EXPECT_EQ(Load("wall", 4, 4, b), clash);
    EXPECT_EQ(last_identifier, "wall_0");
    EXPECT_EQ(Load("wall", 4, 4, a), first);
    EXPECT_EQ(last_identifier, "wall");
    EXPECT_EQ(LevelZero().size(), 4u);
    // The four entries are wall, wall_0, floor and floor_1; the three later loads added none.
    EXPECT_EQ(textures.count, 4);
    EXPECT_STREQ(textures.list[1].identifier, "wall_0");
    EXPECT_EQ(textures.list[1].crc, Crc_BlockChecksum(b.data(), b.size()));
}

TEST_F(TextureManager, GeneratedIdentifiersFitTheCallersText) {
    const auto a = Rgba(2, 2, 1);
    char empty[kTextureIdentifierSize] = "";
    std::string printed = Printed([&] { GL_LoadTexture(empty, 2, 2, a.data(), false, false, 4); });
    EXPECT_EQ(printed, "GL_LoadTexture: no identifier\n");
    EXPECT_STREQ(empty, "argh_0");

    // A map texture's name holds 16 bytes: the renamed identifier is cut before its suffix.
    char short_name[16] = "abcdefghijklmno";
    GL_LoadTexture(short_name, 2, 2, a.data(), false, false, 4);
    const auto b = Rgba(2, 2, 9);
    const int clash = GL_LoadTexture(short_name, 2, 2, b.data(), false, false, 4);
    EXPECT_STREQ(short_name, "abcdefghijklm_0");
    EXPECT_EQ(GL_LoadTexture(short_name, 2, 2, b.data(), false, false, 4), clash);  // as renamed
    char again[16] = "abcdefghijklmno";
    EXPECT_EQ(GL_LoadTexture(again, 2, 2, b.data(), false, false, 4), clash);  // as first asked
    EXPECT_STREQ(again, "abcdefghijklm_0");

    // A name that fills its field without a terminator is read within the field.
    char unterminated[4] = {'r', 'o', 'c', 'k'};
    GL_LoadTexture(unterminated, sizeof unterminated, 2, 2, a.data(), false, false, 4);
    EXPECT_STREQ(textures.list[textures.count - 1].identifier, "rock");
}

TEST_F(TextureManager, ScaledSizes) {
    // Sides grow to the next power of two, at least 2, and are then limited: 100 x 60 becomes 128
    // x 64, and with a limit of 64 it becomes 64 x 64. A limit of 0 or below means 1024. The limit
    // itself is not rounded, so 100 yields 100 x 100.
    const struct {
        int width, height, max_size, scaled_width, scaled_height;
    } cases[] = {
        {100, 60, 0, 128, 64},  {100, 60, 64, 64, 64},       {2048, 2048, 0, 1024, 1024},
        {1, 1, 0, 2, 2},        {64, 32, 0, 64, 32},         {300, 5, 4096, 512, 8},
        {100, 60, -1, 128, 64}, {1024, 1024, 100, 100, 100},
    };
    // The test creates the variable itself so that it can vary the limit from case to case.
    cvar_rec* max_size = Cvar_Create("gl_max_size", "0", 0);
    for (const auto& c : cases) {
        Cvar_SetNumber("gl_max_size", static_cast<float>(c.max_size));
        ASSERT_EQ(max_size->value, c.max_size);
        recorder.uploads.clear();
        // The limit is part of the name because 100 x 60 appears three times with the same pixels;
        // under one name the later loads would be found again and upload nothing.
        Load(("t" + std::to_string(c.width) + "x" + std::to_string(c.max_size)).c_str(), c.width, c.height,
             Rgba(c.width, c.height, 3), false);
        ASSERT_EQ(recorder.uploads.size(), 1u);
        EXPECT_EQ(recorder.uploads[0].width, c.scaled_width) << c.width << " max " << c.max_size;
        EXPECT_EQ(recorder.uploads[0].height, c.scaled_height) << c.height << " max " << c.max_size;
    }
}

TEST_F(TextureManager, ScalingIsBilinearInFixedPoint) {
    // 3 x 1 to 4 x 2: steps of 0.75 texel across, 0.5 texel down onto the single row.
    std::vector<std::uint8_t> rising = {0, 200, 10, 255, 100, 100, 10, 255, 200, 0, 10, 255};
    Load("ramp", 3, 1, rising, false);
    ASSERT_EQ(recorder.uploads.size(), 1u);
    const Upload& u = recorder.uploads[0];
    ASSERT_EQ(u.width, 4);
    ASSERT_EQ(u.height, 2);
    // The samples fall at 0, 0.75, 1.5 and 2.25. Red runs 0, 100, 200 and gives 0, 75, 150; the
    // last sample has no right-hand neighbour and takes 200 unchanged. Green runs the other way
    // and blue and alpha are constant, so mixed-up channels would show.
    const std::vector<std::uint8_t> row = {0,   200, 10, 255, 75,  125, 10, 255,
                                           150, 50,  10, 255, 200, 0,   10, 255};
    EXPECT_EQ(std::vector<std::uint8_t>(u.rgba.begin(), u.rgba.begin() + 16), row);
    EXPECT_EQ(std::vector<std::uint8_t>(u.rgba.begin() + 16, u.rgba.end()), row);

    // Downward: 2 rows to 4 blend between them, the last input row is copied.
    std::vector<std::uint8_t> column = {0, 0, 0, 0, 0, 0, 0, 0, 200, 200, 200, 200, 200, 200, 200, 200};
    recorder.uploads.clear();
    Load("column", 2, 2, column, false);  // 2 x 2 is not scaled
    EXPECT_EQ(recorder.uploads[0].rgba, column);
    recorder.uploads.clear();
    std::vector<std::uint8_t> tall(2 * 3 * 4);
    for (int y = 0; y < 3; ++y)
        for (int i = 0; i < 8; ++i) tall[y * 8 + i] = static_cast<std::uint8_t>(y * 100);
    Load("tall", 2, 3, tall, false);  // 3 rows to 4: at 0, 0.75, 1.5 and 2.25
    const Upload& t = recorder.uploads[0];
    ASSERT_EQ(t.height, 4);
    // The rows hold 0, 100 and 200, so 0.75 gives 75 and 1.5 gives 150. Position 2.25 lies past
    // the last row and repeats it rather than reading beyond the input.
    const int expected[] = {0, 75, 150, 200};
    for (int y = 0; y < 4; ++y) EXPECT_EQ(t.rgba[y * 8], expected[y]) << y;
}

TEST_F(TextureManager, MipmapLevelsAreBoxFilteredDownToOneTexel) {
    // 4 x 2: level 1 is 2 x 1 from 2 x 2 boxes, level 2 is 1 x 1 from a pair.
    std::vector<std::uint8_t> pixels(4 * 2 * 4, 0);
    const std::uint8_t red[8] = {10, 20, 30, 41, 100, 100, 200, 201};  // row 0 then row 1, x = 0..3
    for (int i = 0; i < 8; ++i) pixels[i * 4] = red[i];
    const int texnum = Load("mips", 4, 2, pixels, true);
    ASSERT_EQ(recorder.uploads.size(), 3u);
    EXPECT_EQ(recorder.uploads[1].width, 2);
    EXPECT_EQ(recorder.uploads[1].height, 1);
    // The sum 230 shifted by two is 57, not 57.5: averages are cut, not rounded.
    EXPECT_EQ(recorder.uploads[1].rgba[0], (10 + 20 + 100 + 100) >> 2);
    EXPECT_EQ(recorder.uploads[1].rgba[4], (30 + 41 + 200 + 201) >> 2);
    EXPECT_EQ(recorder.uploads[2].width, 1);
    EXPECT_EQ(recorder.uploads[2].height, 1);
    // The last level is made from the level before it, including its cut values: (57 + 118) >> 1 =
    // 87. With a height of 1 there is no second row, so a pair is averaged instead of a box.
    EXPECT_EQ(recorder.uploads[2].rgba[0], (57 + 118) >> 1);
    for (const Upload& u : recorder.uploads) EXPECT_EQ(u.texnum, texnum);
    // Filters belong to the texture and not to a level, so three uploads still set them once.
    ASSERT_EQ(recorder.filters.size(), 1u);
    EXPECT_EQ(recorder.filters[0].min, kFilterLinearMipmapLinear);
    EXPECT_EQ(recorder.filters[0].mag, kFilterLinear);

    // A flat texture uploads one level and magnifies and minifies alike.
    recorder = {};
    Load("flat", 8, 8, Rgba(8, 8, 5), false);
    ASSERT_EQ(recorder.uploads.size(), 1u);
    ASSERT_EQ(recorder.filters.size(), 1u);
    EXPECT_EQ(recorder.filters[0].min, kFilterLinear);
    EXPECT_EQ(recorder.filters[0].mag, kFilterLinear);

    // Halving starts from the scaled size 128 x 64, not from 100 x 60. The height reaches 1 first
    // and stays there while the width takes one more step.
    const int expected_levels[][2] = {{128, 64}, {64, 32}, {32, 16}, {16, 8}, {8, 4}, {4, 2}, {2, 1}, {1, 1}};
    recorder = {};
    Load("big", 100, 60, Rgba(100, 60, 1), true);
    ASSERT_EQ(recorder.uploads.size(), std::size(expected_levels));
    for (std::size_t i = 0; i < recorder.uploads.size(); ++i) {
        EXPECT_EQ(recorder.uploads[i].level, static_cast<int>(i));
        EXPECT_EQ(recorder.uploads[i].width, expected_levels[i][0]);
        EXPECT_EQ(recorder.uploads[i].height, expected_levels[i][1]);
    }
}

TEST_F(TextureManager, EightBitPixelsConvertThroughThePalette) {
    const std::vector<std::uint8_t> opaque = {1, 2, 3, 4};
    const std::vector<std::uint8_t> holed = {1, 255, 3, 4};
    Load("opaque", 2, 2, opaque, false, true, 1);
    Load("holed", 2, 2, holed, false, true, 1);
    Load("holed_no_alpha", 2, 2, holed, false, false, 1);
    ASSERT_EQ(recorder.uploads.size(), 3u);
    // Asking for alpha merely allows it; the pixels decide whether the texture is uploaded with
    // it.
    EXPECT_FALSE(recorder.uploads[0].alpha);  // alpha asked for, but no index 255
    EXPECT_TRUE(recorder.uploads[1].alpha);
    EXPECT_FALSE(recorder.uploads[2].alpha);
    // Index 255 turns into four zero bytes, colour included, while the other indices keep full
    // alpha.
    const std::vector<std::uint8_t> expected = {1, 1, 1, 255, 0, 0, 0, 0, 3, 3, 3, 255, 4, 4, 4, 255};
    EXPECT_EQ(recorder.uploads[1].rgba, expected);

    // Beyond the static conversion buffer every pixel is still converted.
    std::vector<std::uint8_t> wide(1024 * 512, 7);
    wide.back() = 9;
    recorder = {};
    Load("wide", 1024, 512, wide, false, false, 1);
    ASSERT_EQ(recorder.uploads.size(), 1u);
    const std::vector<std::uint8_t>& rgba = recorder.uploads[0].rgba;
    EXPECT_EQ(std::vector<std::uint8_t>(rgba.end() - 8, rgba.end()),
              (std::vector<std::uint8_t>{7, 7, 7, 255, 9, 9, 9, 255}));
}

TEST_F(TextureManager, WithoutHooksNumbersAreHandedOutAndNothingUploads) {
    texture_hooks = {};
    const auto a = Rgba(4, 4, 1);
    EXPECT_EQ(Load("a", 4, 4, a), 1);
    EXPECT_EQ(Load("b", 4, 4, a), 2);
    // Numbers come from a shared counter that other code may advance. After 1 and 2 the next would
    // be 3, so skipping 512 gives 515.
    textures.extension_number += 512;  // as the lightmap blocks reserve theirs
    EXPECT_EQ(Load("c", 4, 4, a), 515);
    EXPECT_EQ(Load("a", 4, 4, a), 1);
    EXPECT_TRUE(recorder.uploads.empty());
}

TEST_F(TextureManager, UnknownBytesPerPixelIsFatalAndAFullTableIsAnError) {
    const auto a = Rgba(2, 2, 1);
    // A try block instead of EXPECT_THROW, because the message is checked as well as the type.
    try {
        Load("three", 2, 2, a, false, false, 3);
        ADD_FAILURE() << "no fatal error";
    } catch (const FatalError& error) {
        EXPECT_STREQ(error.what(), "GL_LoadTexture: unknown bytesperpixel\n");
    }

    texture_hooks = {};
    // Names follow the table index and numbers start at 1, so t5 has number 6. Without hooks,
    // filling the table uploads nothing.
    for (int i = textures.count; i < kMaxGLTextures; ++i) Load(("t" + std::to_string(i)).c_str(), 2, 2, a);
    EXPECT_EQ(Load("t5", 2, 2, a), 6);  // known textures are still found
    // Unlike the unknown pixel size this is a HostError, and the refused texture must not be
    // counted.
    EXPECT_THROW(Load("one_more", 2, 2, a), HostError);
    EXPECT_EQ(textures.count, kMaxGLTextures);
}

TEST_F(TextureManager, TextureModeCommandSwitchesMipmappedTextures) {
    Cmd_AddCommand("gl_texturemode", GL_SetTextureMode_f);
    Cmd_AddCommand("resetTextures", GL_ResetTextures_f);
    const int mipmapped = Load("m", 4, 4, Rgba(4, 4, 1), true);
    const int flat = Load("f", 4, 4, Rgba(4, 4, 2), false);
    EXPECT_EQ(Printed([] { Cmd_RunLine("gl_texturemode", CmdSource::Command); }),
              "GL_LINEAR_MIPMAP_LINEAR\n");

    recorder = {};
    // The mode name is matched without regard to case, and a successful change prints nothing.
    EXPECT_EQ(Printed([] { Cmd_RunLine("gl_texturemode gl_NeArEsT", CmdSource::Command); }), "");
    EXPECT_EQ(textures.filter_min, kFilterNearest);
    EXPECT_EQ(textures.filter_max, kFilterNearest);
    // The flat texture has no mipmaps and keeps its filter, so just one of the two is touched.
    ASSERT_EQ(recorder.filters.size(), 1u);
    EXPECT_EQ(recorder.filters[0].texnum, mipmapped);
    EXPECT_EQ(recorder.filters[0].min, kFilterNearest);
    EXPECT_EQ(recorder.filters[0].mag, kFilterNearest);
    EXPECT_EQ(Printed([] { Cmd_RunLine("gl_texturemode", CmdSource::Command); }), "GL_NEAREST\n");

    Cmd_RunLine("gl_texturemode GL_LINEAR_MIPMAP_NEAREST", CmdSource::Command);
    EXPECT_EQ(textures.filter_min, kFilterLinearMipmapNearest);
    // The minifying filter uses mipmaps but magnifying never does, so the pair is set together and
    // differs here.
    EXPECT_EQ(textures.filter_max, kFilterLinear);
    EXPECT_EQ(Printed([] { Cmd_RunLine("gl_texturemode GL_CUBIC", CmdSource::Command); }),
              "bad filter name\n");
    EXPECT_EQ(textures.filter_min, kFilterLinearMipmapNearest);

    recorder = {};
    Cmd_RunLine("resetTextures", CmdSource::Command);
    // Both textures are bound again, yet filters are set just for the mipmapped one, using the
    // mode chosen last.
    EXPECT_EQ(recorder.binds, (std::vector<int>{mipmapped, flat}));
    ASSERT_EQ(recorder.filters.size(), 1u);
    EXPECT_EQ(recorder.filters[0].texnum, mipmapped);
    EXPECT_EQ(recorder.filters[0].min, kFilterLinearMipmapNearest);

    // A value that belongs to no known mode makes the lookup by filter fail, which must end in a
    // message.
    textures.filter_min = 1234;
    EXPECT_EQ(Printed([] { Cmd_RunLine("gl_texturemode", CmdSource::Command); }),
              "current filter is unknown???\n");
}

}  // namespace
