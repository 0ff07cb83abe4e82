/*
 * Checks the picture cache first and then the pixels that drawing leaves on the screen. Each test
 * writes its own picture files into the game folder and asks for them by path through
 * Draw_CachePic. The cache tests compare the returned entries and the console text since a mark,
 * so the mark must be taken just before the call under test. The drawing tests hand the cached
 * entry to a draw call and read single pixels back.
 */
#include "ui/draw.h"

#include "ui/screen.h"
#include "ui_env.h"
#include "writers/tga.h"

#include <cstdio>

namespace {

class DrawCache : public UiTest {};

TEST_F(DrawCache, FindsLoadsAndRemembersFailures) {
    StartCore();
    ASSERT_TRUE(WriteFileBytes(game() + "/gfx/box.lmp", PictureBytes(6, 4, Solid(6, 4, kRed))));
    picinfo_t* box = Draw_CachePic("gfx/box.lmp");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->width, 6);
    EXPECT_EQ(box->height, 4);
    EXPECT_NE(box->texnum, 0);
    EXPECT_EQ(box->s1, 1);
    EXPECT_EQ(Draw_CachePic("gfx/box.lmp"), box);

    int mark = con.current;
    EXPECT_EQ(Draw_CachePic("gfx/nothing.lmp"), nullptr);
    // Ends the line of the message, so that the next mark starts on a fresh one.
    Con_Write("\n");
    EXPECT_EQ(Since(mark), "Draw_CachePic: failed to load 'gfx/nothing.lmp'\n");
    // The failed path keeps its entry: asked again it is found, empty, without a message.
    mark = con.current;
    // A second request gives a non-null entry even though nothing was loaded; only the zero width
    // and texnum tell it from a real picture.
    picinfo_t* again = Draw_CachePic("gfx/nothing.lmp");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->width, 0);
    EXPECT_EQ(again->texnum, 0);
    EXPECT_EQ(con.current, mark);
}

TEST_F(DrawCache, PicturesUnderPicsNeedAnImageAndOtherFilesCarryTheirs) {
    StartCore();
    std::filesystem::create_directories(game() + "/pics");
    // The file exists and holds a valid picture, so the refusal below comes from its folder, not
    // from a missing file.
    ASSERT_TRUE(WriteFileBytes(game() + "/pics/icon.lmp", PictureBytes(2, 2, Solid(2, 2, kRed))));
    const int mark = con.current;
    EXPECT_EQ(Draw_CachePic("pics/icon.lmp"), nullptr);
    EXPECT_EQ(Since(mark), "Cant load the image you request...\n");

    // Unequal sides, 3 by 5, would expose swapped dimensions.
    std::vector<std::uint8_t> rgba(3 * 5 * 4, 255);
    ASSERT_TRUE(WriteFileBytes(game() + "/gfx/photo.tga", TgaBytes(3, 5, rgba, {.bits = 32})));
    const picinfo_t* photo = Draw_CachePic("gfx/photo.tga");
    ASSERT_NE(photo, nullptr);
    EXPECT_EQ(photo->width, 3);
    EXPECT_EQ(photo->height, 5);
    EXPECT_NE(photo->texnum, 0);
}

TEST_F(DrawCache, AFullCacheRefusesNewPathsOnly) {
    StartCore();
    ASSERT_TRUE(WriteFileBytes(game() + "/gfx/first.lmp", PictureBytes(2, 2, Solid(2, 2, kRed))));
    const picinfo_t* first = Draw_CachePic("gfx/first.lmp");
    char path[64];
    // Starts at 1 because first.lmp already holds an entry; the failures fill the rest, as each
    // keeps its own.
    for (int i = 1; i < kMaxCachedPics; ++i) {
        std::snprintf(path, sizeof path, "gfx/missing%d.lmp", i);
        Draw_CachePic(path);
    }
    Con_Write("\n");
    const int mark = con.current;
    EXPECT_EQ(Draw_CachePic("gfx/one_more.lmp"), nullptr);
    EXPECT_EQ(Since(mark), "menu_numcachepics == MAX_CACHED_PICS\n");
    EXPECT_EQ(Draw_CachePic("gfx/first.lmp"), first);
    // Non-null in a full cache means the failed path was found, not added.
    EXPECT_NE(Draw_CachePic("gfx/missing511.lmp"), nullptr);
}

class DrawGL : public UiTest {};

TEST_F(DrawGL, PicturesAndRectanglesLandWhereAsked) {
    UI_DRAWING_OR_SKIP(64, 48);
    ASSERT_TRUE(WriteFileBytes(game() + "/gfx/box.lmp", PictureBytes(16, 8, Solid(16, 8, kRed))));
    Draw_PicAt(10, 20, Draw_CachePic("gfx/box.lmp"));
    Draw_FillRect(40, 2, 4, 3, kGreen);
    // 16 x 8 at (10, 20) covers columns 10..25 and rows 20..27, so 26 and 28 are the first
    // outside.
    EXPECT_EQ(At(10, 20), kRgbRed);
    EXPECT_EQ(At(25, 27), kRgbRed);
    EXPECT_EQ(At(9, 20), kRgbBlack);
    EXPECT_EQ(At(26, 20), kRgbBlack);
    EXPECT_EQ(At(10, 28), kRgbBlack);
    EXPECT_EQ(At(41, 3), Colour(kGreen));
    EXPECT_EQ(At(44, 3), kRgbBlack);
}

TEST_F(DrawGL, PlayerPictureIsTranslatedAndKeepsItsHoles) {
    UI_DRAWING_OR_SKIP(64, 64);
    std::vector<std::uint8_t> pixels(64 * 64, kTransparentPaletteIndex);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 32; ++x) pixels[static_cast<std::size_t>(y) * 64 + x] = 5;
    ASSERT_TRUE(WriteFileBytes(game() + "/gfx/menuplyr.lmp", PictureBytes(64, 64, pixels)));
    const picinfo_t* player = Draw_CachePic("gfx/menuplyr.lmp");
    ASSERT_NE(player, nullptr);
    std::uint8_t translation[256];
    for (int i = 0; i < 256; ++i) translation[i] = static_cast<std::uint8_t>(i);
    // The table is otherwise the identity, so red on screen proves that index 5 went through it.
    translation[5] = kRed;
    // A green ground tells a hole from a pixel drawn black.
    Draw_FillRect(0, 0, 64, 64, kGreen);
    Draw_PlayerPicTranslated(0, 0, player, translation);
    EXPECT_EQ(At(8, 30), kRgbRed);
    EXPECT_EQ(At(56, 30), Colour(kGreen));
}

}  // namespace
