// The crosshair script and drawing, and the animated-sky cycle.
#include "ui/crosshair.h"

#include "support/console_capture.h"
#include "ui/ui_env.h"
#include "writers/tga.h"

#include <fstream>

namespace {

void WriteText(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << text;
}

class Crosshair : public UiTest {
protected:
    // Whether the console printed `text` since `mark`; blanks and the narrow screen's line
    // breaks do not count.
    static bool Mentions(int mark, std::string text) {
        std::string printed = Since(mark);
        for (std::string* s : {&printed, &text}) {
            std::erase(*s, '\n');
            std::erase(*s, ' ');
        }
        return printed.find(text) != std::string::npos;
    }
    // Draws crosshair `index` alone on a cleared 64 x 64 screen.
    void DrawAlone(int index) {
        Clear();
        Crosshair_Draw(index);
    }
};

constexpr std::array<int, 3> kRgbPlus{214, 214, 214};  // the built-in plus over black

TEST_F(Crosshair, WithoutAScriptTheBuiltInPlusIsDrawn) {
    UI_DRAWING_OR_SKIP(64, 64);
    const int mark = con.current;
    Crosshair_LoadScript();
    EXPECT_TRUE(Mentions(mark, " &f9000 *Failed to load crosshair script &r"));
    EXPECT_FALSE(crosshair_script.loaded);

    DrawAlone(0);
    // The 32 x 32 picture spans 16..47: its stem is screen columns 31 and 32, rows 27..36.
    EXPECT_EQ(At(31, 27), kRgbPlus);
    EXPECT_EQ(At(32, 36), kRgbPlus);
    EXPECT_EQ(At(27, 31), kRgbPlus);  // the bar
    EXPECT_EQ(At(31, 26), kRgbBlack);
    EXPECT_EQ(At(20, 20), kRgbBlack);
    DrawAlone(9);  // any number shows the plus without a script
    EXPECT_EQ(At(31, 31), kRgbPlus);
    DrawAlone(-1);
    DrawAlone(10);
    EXPECT_EQ(At(31, 31), kRgbBlack);
}

TEST_F(Crosshair, ScriptBlocksSetPictureSizeAndColour) {
    UI_DRAWING_OR_SKIP(64, 64);
    ASSERT_TRUE(WriteFileBytes(game() + "/gfx/dot.tga",
                               TgaBytes(16, 16, std::vector<std::uint8_t>(16 * 16 * 4, 255))));
    WriteText(
        game() + "/scripts/crosshair.txt",
        "0 {\n file gfx/dot\n set xsize 16 set ysize 16\n SET Alpha 1 set red 1 set green 0 set blue 0\n}\n"
        "x { set xsize 64 set ysize 64 set alpha 1 set red 1 set green 1 set blue 1 }\n"
        "2 { set xsize 32 Set YSIZE 32 set alpha 1 set green 1 set width 9 }\n");
    const int mark = con.current;
    Crosshair_LoadScript();
    EXPECT_TRUE(Mentions(mark, " *Loaded crosshair script"));

    DrawAlone(0);  // a red 16-pixel square spanning 24..39
    EXPECT_EQ(At(24, 24), kRgbRed);
    EXPECT_EQ(At(39, 39), kRgbRed);
    EXPECT_EQ(At(23, 31), kRgbBlack);
    EXPECT_EQ(At(40, 31), kRgbBlack);

    DrawAlone(1);  // block 1 is missing: the built-in picture at size 0
    for (int x : {16, 31, 32, 47}) EXPECT_EQ(At(x, 31), kRgbBlack);

    DrawAlone(2);  // no picture of its own: texture 0 stretched, green
    EXPECT_EQ(At(31, 31)[1] > 0, true);
    EXPECT_EQ(At(31, 31)[0], 0);
    EXPECT_EQ(At(10, 31), kRgbBlack);  // the ignored block "x" set no 64-pixel size anywhere
}

class SkyScript : public testing::Test {
protected:
    void Start(const char* script) {
        std::filesystem::create_directories(folder_ / "ov1");
        if (script) WriteText(folder_ / "ov1/scripts/skybox.txt", script);
        TestCore_Start({}, folder_.path().c_str());
    }
    int Advance(double time) {
        int faces[kSkyFaces] = {-1, -1, -1, -1, -1, -1};
        return Sky_AdvanceScriptCycle(time, faces) ? sky_script.current : -1;
    }
    TempFolder folder_;
};

TEST_F(SkyScript, EntriesFollowTheirDelaysAndAZeroDelayReturnsToTheFirst) {
    Start("0 { file day delay 2 }\n1 { file dusk delay 3 set red 0.5 }\n2 { file night }\n");
    EXPECT_EQ(Printed([] { Sky_LoadScript(); }), " *Loaded skybox script\n");
    EXPECT_EQ(sky_script.count, 3);
    EXPECT_STREQ(sky_script.entries[1].name, "dusk");
    EXPECT_EQ(sky_script.entries[1].red, 0.5f);
    EXPECT_EQ(sky_script.entries[0].green, 1);

    // Each step: the time of a sky frame and the entry it switches to (-1 none).
    const struct {
        double time;
        int entry;
    } steps[] = {{0.5, 1}, {3.4, -1}, {3.6, 0}, {5.5, -1}, {5.7, 1}, {8.8, 0}};
    for (const auto& step : steps) EXPECT_EQ(Advance(step.time), step.entry) << "at " << step.time;

    Sky_ResetScriptCycle();
    EXPECT_EQ(Advance(9), 1);
    sky_script.current = 150;
    EXPECT_EQ(Printed([&] { Advance(20); }), "Debug: bad rskybox number\n");
}

TEST_F(SkyScript, WithoutAScriptTheSkyNeverChanges) {
    Start(nullptr);
    EXPECT_EQ(Printed([] { Sky_LoadScript(); }), " &f9000 *Failed to load rskybox script.&r\n");
    EXPECT_EQ(Printed([&] {
                  EXPECT_EQ(Advance(1), -1);
                  EXPECT_EQ(Advance(100), -1);
              }),
              "");
}

}  // namespace
