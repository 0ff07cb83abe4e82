/*
 * Checks how the screen code turns its variables into a view rectangle, a field of view and a
 * capture folder, and how shots reach the disk. The layout and folder cases need only the core:
 * StartCore, then SCR_InitScreen, then the variables. The picture cases draw two coloured squares
 * in a GL window, write shots and read the files back, and skip when no window opens. Screen,
 * client and console state is global, so steps within a test build on earlier ones.
 */
#include "ui/screen.h"

#include "assets/image.h"
#include "client/client.h"
#include "core/cmd.h"
#include "core/cvar.h"
#include "support/errors.h"
#include "ui/screenshot.h"
#include "ui_env.h"

#include <fstream>
#include <iterator>

namespace {

// A file that can't be opened gives no bytes rather than an error, so callers notice through the
// size check or the failed decode.
Bytes ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

class Screen : public UiTest {};

TEST_F(Screen, ViewSizeSetsTheViewAndTheStatusBar) {
    StartCore();
    SCR_InitScreen();
    SCR_SetScreenSize(320, 200);
    // The size is held to 30..120 and the view is that percentage of the screen, 100 at most,
    // centred: 25 is kept as 30, giving 96 x 60 at ((320 - 96) / 2, (200 - 60) / 2) = (112, 70).
    // The bar has 48 lines up to 100, 24 at 115 and none at 120.
    const struct {
        const char* viewsize;
        float kept;
        int sb_lines, x, y, width, height;
    } cases[] = {
        {"25", 30, 48, 112, 70, 96, 60},  {"130", 120, 0, 0, 0, 320, 200},  {"115", 115, 24, 0, 0, 320, 200},
        {"100", 100, 48, 0, 0, 320, 200}, {"50", 50, 48, 80, 50, 160, 100},
    };
    for (const auto& c : cases) {
        Cvar_Set("viewsize", c.viewsize);
        SCR_CalcViewRect();
        EXPECT_EQ(viewsize.value, c.kept) << c.viewsize;
        EXPECT_EQ(scr.sb_lines, c.sb_lines) << c.viewsize;
        EXPECT_EQ(scr.view_x, c.x) << c.viewsize;
        EXPECT_EQ(scr.view_y, c.y) << c.viewsize;
        EXPECT_EQ(scr.view_width, c.width) << c.viewsize;
        EXPECT_EQ(scr.view_height, c.height) << c.viewsize;
    }
    // viewsize is still 50 from the last case, so a width of 320 instead of 160 shows that
    // intermission overrides it.
    cl.intermission = INTERMISSION_SCORES;
    SCR_CalcViewRect();
    EXPECT_EQ(scr.sb_lines, 0);
    EXPECT_EQ(scr.view_width, 320);

    Cvar_Set("fov", "5");
    SCR_CalcViewRect();
    EXPECT_STREQ(fov.string, "10");
    // One step is 10, counted from the 50 that intermission left alone.
    Cmd_RunLine("sizedown", CmdSource::Command);
    EXPECT_EQ(viewsize.value, 40);
}

TEST(ScreenFov, VerticalFovFollowsTheAspect) {
    // The result is 2 * atan(tan(45 degrees) * 480 / 640), about 73.74 degrees; a square view
    // keeps its 90.
    EXPECT_NEAR(SCR_ComputeFovY(90, 640, 480), 73.7398f, 1e-3);
    EXPECT_NEAR(SCR_ComputeFovY(90, 100, 100), 90.0f, 1e-3);
    EXPECT_EQ(FatalOf([] { SCR_ComputeFovY(0.5f, 4, 3); }), "Bad fov: 0.500000");
    EXPECT_EQ(FatalOf([] { SCR_ComputeFovY(180, 4, 3); }), "Bad fov: 180.000000");
}

TEST_F(Screen, CaptureFolderStaysBelowTheBaseFolder) {
    StartCore();
    SCR_InitScreen();
    // A leading slash still means below the base folder, and dots matter only as a whole path
    // component, so "a..b" is fine. A path that climbs out gives an empty string, whereas an empty
    // setting gives the base folder itself.
    const struct {
        const char* dir;
        std::string folder;
    } cases[] = {
        {"/shots", base / "shots"},
        {"pics/mine", base / "pics/mine"},
        {"a..b", base / "a..b"},
        {"", base.path()},
        {"../up", ""},
        {"/shots/../../etc", ""},
        {"..", ""},
    };
    for (const auto& c : cases) {
        Cvar_Set("capture_dir", c.dir);
        EXPECT_EQ(SCR_CaptureFolder(), c.folder) << c.dir;
    }
    // Taken just before the refused shot, so that Since returns its message alone.
    const int mark = con.current;
    Cvar_Set("capture_dir", "../up");
    EXPECT_FALSE(SCR_WriteTGAShot());
    EXPECT_EQ(Since(mark), "capture_dir \"../up\" may not leave the base folder\n");
}

TEST_F(Screen, AThousandShotsFillTheNames) {
    StartCore();
    SCR_InitScreen();
    std::filesystem::create_directories(base / "shots");
    char name[32];
    // Every name the search may try is occupied; a single byte per file is enough, as the name is
    // what counts.
    for (int i = 0; i < kMaxScreenShots; ++i) {
        std::snprintf(name, sizeof name, "brimvale_%03d.tga", i);
        std::ofstream(base / ("shots/" + std::string(name))).put('x');
    }
    const int mark = con.current;
    EXPECT_FALSE(SCR_WriteTGAShot());
    EXPECT_EQ(Since(mark), "SCR_ScreenShot_f: Couldn't create a TGA file\n");
}

// A picture 161 pixels wide (rows of an odd length): red in the top-left corner, blue in the
// bottom-left one.
class ScreenShots : public UiTest {
protected:
    // A row of 161 * 3 = 483 bytes is no multiple of 4, so a read with GL's default pack alignment
    // would pad it to 484 and skew the picture.
    static constexpr int kW = 161, kH = 121;
    bool Start() {
        if (!StartDrawing(kW, kH)) return false;
        SCR_InitScreen();
        Draw_FillRect(0, 0, 10, 10, kRed);
        Draw_FillRect(0, kH - 10, 10, 10, kBlue);
        return true;
    }
    // Pixel (x, y) of top-first RGBA pixels.
    static std::array<int, 3> Pixel(const std::uint8_t* rgba, int x, int y) {
        // Four bytes a pixel, alpha left out of the result: (3, 3) starts at byte 4 * (3 * 161 +
        // 3) = 1944.
        const std::uint8_t* p = rgba + 4 * (static_cast<std::size_t>(y) * kW + x);
        return {p[0], p[1], p[2]};
    }
};

TEST_F(ScreenShots, AllThreeFormatsHoldTheWholeArea) {
    if (!Start()) GTEST_SKIP() << "no GL display";
    // Two in a row: the second has to move on to number 001 instead of overwriting 000.
    ASSERT_TRUE(SCR_WriteTGAShot());
    ASSERT_TRUE(SCR_WriteTGAShot());
    ASSERT_TRUE(SCR_WritePNGShot());
    ASSERT_TRUE(SCR_WriteJPGShot());

    EXPECT_TRUE(std::filesystem::exists(base / "shots/brimvale_001.tga"));
    const Bytes tga = ReadAll(base / "shots/brimvale_000.tga");
    // An 18-byte header and three bytes a pixel, with no padding: 161 * 121 * 3 + 18 = 58461. The
    // header stores sizes low byte first; type 2 is uncompressed true colour, and descriptor 0
    // puts the origin at the bottom left.
    ASSERT_EQ(tga.size(), static_cast<std::size_t>(kW * kH * 3 + 18));
    EXPECT_EQ(tga[2], 2);
    EXPECT_EQ(tga[12] | tga[13] << 8, kW);
    EXPECT_EQ(tga[14] | tga[15] << 8, kH);
    EXPECT_EQ(tga[16], 24);
    EXPECT_EQ(tga[17], 0);
    // Bottom row first, blue-green-red.
    EXPECT_EQ(std::vector<int>(tga.begin() + 18, tga.begin() + 21), (std::vector<int>{255, 0, 0}));
    // The top row comes last, at byte 18 + 120 * 483 = 57978. Byte 30 of it starts pixel 10, the
    // first one right of the red square.
    const std::size_t top = 18 + static_cast<std::size_t>(kH - 1) * kW * 3;
    EXPECT_EQ(std::vector<int>(tga.begin() + top, tga.begin() + top + 3), (std::vector<int>{0, 0, 255}));
    EXPECT_EQ(std::vector<int>(tga.begin() + top + 30, tga.begin() + top + 33), (std::vector<int>{0, 0, 0}));

    // PNG and JPG shots go below the game folder, unlike the TGA shots read from the base folder
    // above.
    const std::string shots = std::string(com_gamedir) + "/shots/";
    for (const char* name : {"brimvale_000.png", "brimvale_000.jpg"}) {
        const Bytes file = ReadAll(shots + name);
        // Index 13 is the first letter of the extension, after nine characters of prefix, three
        // digits and the dot.
        const bool png = name[13] == 'p';
        std::uint8_t* rgba = png ? Png_LoadImage(file.data(), file.size(), name)
                                 : Image_ReadJPG(file.data(), file.size(), name);
        ASSERT_NE(rgba, nullptr) << name;
        EXPECT_EQ(image_width, kW);
        EXPECT_EQ(image_height, kH);
        // PNG must match exactly; JPG is lossy and gets some tolerance. The sample points lie
        // inside the squares, away from their edges.
        const int slack = png ? 0 : 24;
        const std::array<int, 3> corners[] = {Pixel(rgba, 3, 3), Pixel(rgba, 3, kH - 4), Pixel(rgba, 40, 40)};
        const std::array<int, 3> expected[] = {kRgbRed, {0, 0, 255}, kRgbBlack};
        for (int i = 0; i < 3; ++i)
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(corners[i][c], expected[i][c], slack) << name << " " << i;
        Image_Free(rgba);
    }
}

// Lives outside the test because the hook is a lambda without captures.
int frames_shown = 0;

TEST_F(ScreenShots, FramesEndWithTheQueuedShotsAndACrosshairBeyondTheTableSkipsOne) {
    if (!Start()) GTEST_SKIP() << "no GL display";
    screen_hooks.finish_frame = [] { ++frames_shown; };
    // The refresh that meets this value resets it to 0 and doesn't reach finish_frame; the next
    // one runs to its end.
    TestCore_SetVariable(crosshair, "11");
    SCR_RefreshScreen();
    EXPECT_STREQ(Cvar_TextOf("crosshair"), "0");
    EXPECT_EQ(frames_shown, 0);

    // The shot command works every time it is given.
    Cmd_RunLine("screenshot", CmdSource::Command);
    Cmd_RunLine("screenshot", CmdSource::Command);
    // Both queued shots are written by this one refresh, as numbers 000 and 001.
    SCR_RefreshScreen();
    EXPECT_EQ(frames_shown, 1);
    EXPECT_TRUE(std::filesystem::exists(base / "shots/brimvale_001.tga"));
    Cmd_RunLine("screenshot_png", CmdSource::Command);
    SCR_RefreshScreen();
    EXPECT_TRUE(std::filesystem::exists(std::string(com_gamedir) + "/shots/brimvale_000.png"));
    // A third TGA file would mean that the earlier requests were still queued.
    EXPECT_FALSE(std::filesystem::exists(base / "shots/brimvale_002.tga"));
}

}  // namespace
