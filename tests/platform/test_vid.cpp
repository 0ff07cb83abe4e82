/*
 * Checks how the video layer lists display modes, picks one from switches and the startup file,
 * prints and saves it, and sizes the console. Most tests replace the display with three fake
 * callbacks that answer from fake_modes, so the lists and indexes are the same on any machine.
 * Entry 0 of vid.modelist is the window and fullscreen modes follow from 1, which is why expected
 * indexes are one higher than positions in fake_modes. The last test opens a real window instead,
 * and is skipped without a display.
 */
#include "platform/vid.h"

#include "assets/palette.h"
#include "core/files.h"
#include "support/console_capture.h"
#include "support/core_env.h"
#include "support/errors.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

// A display that offers exactly the modes of `modes`.
std::vector<WinDisplayMode> fake_modes;

// Answers one index at a time; false past the last entry is what ends the enumeration.
bool FakeMode(int index, WinDisplayMode* mode) {
    if (index < 0 || index >= static_cast<int>(fake_modes.size())) return false;
    *mode = fake_modes[static_cast<std::size_t>(index)];
    return true;
}
// Accepts a mode only on an exact match of width, height and depth, as a driver would when asked
// to try one that was not enumerated.
bool FakeTest(const WinDisplayMode& mode) {
    for (const WinDisplayMode& offered : fake_modes) {
        if (offered.width == mode.width && offered.height == mode.height && offered.bits == mode.bits)
            return true;
    }
    return false;
}
// The desktop size differs from the modes the tests list, so a mode taken from the desktop can be
// told apart.
void FakeScreen(int* width, int* height) {
    *width = 1600;
    *height = 1200;
}

// Fixture for the mode list tests. Start brings the core up once, and Rebuild then swaps switches,
// display and startup file, so a table of cases can run on one core.
class VidModes : public testing::Test {
protected:
    // Starts the core on a game folder holding `startup` as "scripts/startup.txt" (none when
    // empty), with a display of `modes`, and builds the mode list.
    void Start(const std::vector<std::string>& args, const std::vector<WinDisplayMode>& modes,
               const std::string& startup = "") {
        std::filesystem::create_directories(folder_ / "ov1/scripts");
        TestCore_Start(args, folder_.path().c_str());
        // Registration belongs to the core's start and is kept out of Rebuild, which may run many
        // times in a test.
        VID_RegisterVariables();
        Rebuild(args, modes, startup);
    }
    // The same with other switches, display or file, on the core already started.
    void Rebuild(const std::vector<std::string>& args, const std::vector<WinDisplayMode>& modes,
                 const std::string& startup = "") {
        // A file left by the previous case would otherwise still supply a width and depth to a
        // case that wants none.
        std::filesystem::remove(folder_ / "ov1/scripts/startup.txt");
        if (!startup.empty()) std::ofstream(folder_ / "ov1/scripts/startup.txt") << startup;
        TestCore_SetArgs(args);
        fake_modes = modes;
        vid_display = {FakeMode, FakeTest, FakeScreen};
        // Clears the old list, the chosen mode and the windowed flag before building, so nothing
        // carries over from an earlier case.
        vid = vid_state_t{};
        VID_BuildModeList();
    }
    TempFolder folder_;
};

}  // namespace

TEST_F(VidModes, ListKeepsDeepEnoughDistinctModesAndHalvesWideOnes) {
    Start(
        {},
        {{640, 480, 8}, {640, 480, 16}, {640, 480, 16}, {2560, 1024, 32}, {12000, 800, 32}, {320, 200, 16}});
    // The windowed entry, then 640x480x16 once, the wide display halved, and 320x200x16 from
    // the enumeration (so the low-resolution try adds no second copy).
    ASSERT_EQ(vid.nummodes, 4);
    EXPECT_STREQ(vid.modelist[0].modedesc, "800x600");
    EXPECT_EQ(vid.modelist[0].type, MODE_TYPE_WINDOWED);
    EXPECT_STREQ(vid.modelist[1].modedesc, "640x480x16");
    // The 2560 wide mode is stored at half width, with halfscreen set to mark it. The 8-bit mode
    // and the 12000 wide one are left out.
    const vidmoderec& wide = vid.modelist[2];
    EXPECT_EQ(wide.width, 1280);
    EXPECT_EQ(wide.halfscreen, 1);
    EXPECT_STREQ(wide.modedesc, "1280x1024x32");
    EXPECT_STREQ(vid.modelist[3].modedesc, "320x200x16");
}

TEST_F(VidModes, ChoiceFromSwitchesAndStartupFile) {
    const std::vector<WinDisplayMode> modes = {
        {800, 600, 16}, {800, 600, 32}, {1024, 768, 24}, {1024, 640, 24}};
    // Expected results for one set of switches: the chosen index, whether the game is windowed,
    // and the size put into entry 0. An unstated height is three quarters of the width, so 1024
    // gives 768 and 500 gives 375.
    struct Case {
        std::vector<std::string> args;
        std::string startup;
        int mode;
        bool windowed;
        int window_width, window_height;
    };
    // Fullscreen indexes here are 1 for 800x600x16, 2 for 800x600x32, 3 for 1024x768x24 and 4 for
    // 1024x640x24. Width and depth alone pick 3; adding a height of 640 is what reaches 4.
    const Case cases[] = {
        {{}, "", 1, false, 800, 600},              // depths tried 15, then 16
        {{"-bpp", "32"}, "", 2, false, 800, 600},  //
        {{"-width", "1024", "-bpp", "24"}, "", 3, false, 1024, 768},
        {{"-width", "1024", "-bpp", "24", "-height", "640"}, "", 4, false, 1024, 640},
        {{"-mode", "3"}, "", 3, false, 800, 600},               //
        {{}, "1024\n24\n", 3, false, 1024, 768},                // the file's width and depth
        {{}, "640\n0\n", 0, true, 640, 480},                    // depth 0: a window
        {{"-window", "-width", "500"}, "", 0, true, 500, 375},  //
        {{"-current"}, "", 1, false, 800, 600},                 // mode 1 becomes the desktop
    };
    Start({}, modes);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args) + " " + c.startup);
        Rebuild(c.args, modes, c.startup);
        EXPECT_EQ(VID_ChooseMode(), c.mode);
        EXPECT_EQ(vid.windowed, c.windowed);
        EXPECT_EQ(vid.modelist[0].width, c.window_width);
        EXPECT_EQ(vid.modelist[0].height, c.window_height);
    }
    // These checks rely on the -current case being last in the table, since they read the state it
    // left behind.
    EXPECT_TRUE(vid.desktop_res);
    EXPECT_EQ(vid.modelist[1].width, 1600);
    EXPECT_STREQ(VID_ModeDescription(1), "Desktop resolution (1600x1200)");
}

TEST_F(VidModes, ChoiceFailures) {
    Start({}, {{1024, 768, 32}});
    // With no switches a width of 800 is wanted, and the display has just 1024. The next case
    // matches the width but not the depth.
    EXPECT_EQ(FatalOf([] { VID_ChooseMode(); }), "Specified video mode not available");
    Rebuild({"-bpp", "16", "-width", "1024"}, {{1024, 768, 32}});
    EXPECT_EQ(FatalOf([] { VID_ChooseMode(); }), "Specified video mode not available");
    Rebuild({}, {});
    EXPECT_EQ(FatalOf([] { VID_ChooseMode(); }), "No RGB fullscreen modes available");
    // Mode 0 in a fullscreen game, and any other in a windowed one.
    Rebuild({"-mode", "0"}, {{800, 600, 32}});
    // Asking for mode 0 returns it without making the game windowed, so VID_SetMode then refuses
    // the pair. No palette is needed because the refusal comes first.
    EXPECT_EQ(VID_ChooseMode(), 0);
    EXPECT_EQ(FatalOf([] { VID_SetMode(0, nullptr); }), "Bad video mode\n");
    vid.windowed = true;
    EXPECT_EQ(FatalOf([] { VID_SetMode(1, nullptr); }), "Bad video mode\n");
}

TEST_F(VidModes, ForceAddsTheAskedMode) {
    // The display doesn't offer 720 wide, yet -force appends it after the window and 800x600x16,
    // as index 2. Its height is 720 x 3 / 4 = 540.
    Start({"-force", "-width", "720", "-bpp", "16"}, {{800, 600, 16}});
    EXPECT_EQ(VID_ChooseMode(), 2);
    EXPECT_STREQ(vid.modelist[2].modedesc, "720x540x16");
}

TEST_F(VidModes, ModeCommandsPrintTheList) {
    Start({}, {{640, 480, 16}, {800, 600, 32}});
    vid.modestate = MS_FULLSCREEN;
    // The count includes the windowed entry, so two fullscreen modes make 3, while
    // vid_describemodes starts its listing at 1.
    EXPECT_EQ(Printed([] { Cmd_RunLine("vid_nummodes", CmdSource::Command); }),
              "3 video modes are available\n");
    EXPECT_EQ(Printed([] { Cmd_RunLine("vid_describemodes", CmdSource::Command); }),
              " 1: 640x480x16 fullscreen\n 2: 800x600x32 fullscreen\n");
    EXPECT_EQ(Printed([] { Cmd_RunLine("vid_describemode 0", CmdSource::Command); }), "windowed\n");
    // The window's size is printed only while the game is windowed; in fullscreen the same entry
    // is described by the bare word.
    vid.modestate = MS_WINDOWED;
    EXPECT_EQ(Printed([] { Cmd_RunLine("vid_describemode 0", CmdSource::Command); }), "800x600 windowed\n");
    EXPECT_EQ(Printed([] { Cmd_RunLine("vid_describemode 7", CmdSource::Command); }),
              "Video mode 7 is not in the list\n");
}

TEST_F(VidModes, NoFullscreenModeListsNothing) {
    // An 8-bit mode is too shallow to be listed, which leaves the windowed entry alone and also
    // exercises the singular wording.
    Start({}, {{640, 480, 8}});
    EXPECT_EQ(vid.nummodes, 1);
    EXPECT_EQ(Printed([] { Cmd_RunLine("vid_describemodes", CmdSource::Command); }), "");
    EXPECT_EQ(Printed([] { Cmd_RunLine("vid_nummodes", CmdSource::Command); }),
              "1 video mode is available\n");
}

TEST_F(VidModes, SaveCurrentModeWritesWhatStartUpReads) {
    Start({}, {{1024, 768, 32}});
    // The command takes its width and depth from the current mode's entry, so setting the index is
    // enough and no window is opened.
    vid.modenum = 1;
    Cmd_RunLine("vid_savecurrentmode", CmdSource::Command);
    std::ifstream file(std::string(com_gamedir) + "/scripts/startup.txt");
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_EQ(text.str(), "1024\n32\n// file generated by Korva, do not modify");
    // Starting values that differ from the file's make sure both numbers really come from the
    // text. The trailing comment line must not disturb the parse.
    int width = 0, bpp = -1;
    VID_ParseStartupText(text.str().c_str(), width, bpp);
    EXPECT_EQ(width, 1024);
    EXPECT_EQ(bpp, 32);
    VID_ParseStartupText("", width, bpp);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(bpp, 0);
}

TEST(VidConsole, SizeFromModeAndSwitches) {
    struct Case {
        std::vector<std::string> args;
        int mode_width;
        int width, height;
    };
    // Height follows width at 3 to 4 unless -conheight is given. 645 is rounded down to 640, a
    // height of 100 is raised to 200, and 65856 - 65536 leaves 320.
    const Case cases[] = {
        {{}, 800, 800, 600},
        {{}, 203, 320, 240},  // raised to the least
        {{"-conwidth", "645"}, 800, 640, 480},
        {{"-conwidth", "640", "-conheight", "100"}, 800, 640, 200},
        {{"-conwidth", "65856"}, 800, 320, 240},  // only the low 16 bits count
    };
    TestCore_Start();
    for (const Case& c : cases) {
        TestCore_SetArgs(c.args);
        // Only the width of entry 1 matters to the sizing, so no mode list is built.
        vid.modelist[1].width = c.mode_width;
        VID_SetConsoleSize(1);
        EXPECT_EQ(vid.conwidth, c.width) << testing::PrintToString(c.args);
        EXPECT_EQ(vid.conheight, c.height) << testing::PrintToString(c.args);
    }
}

TEST(VidStart, WindowedStartUnderTheDisplay) {
    if (!Win_Start()) GTEST_SKIP() << "no display";
    TempFolder folder;
    // -window selects entry 0, -width 320 gives a height of 240, and -nomtex keeps multitexture
    // off even where the driver has it.
    TestCore_Start({"-window", "-width", "320", "-nomtex"}, folder.path().c_str());
    std::vector<std::uint8_t> palette(kPaletteBytes, 0);
    VID_StartVideo(palette.data());
    EXPECT_TRUE(vid.gl_active);
    EXPECT_EQ(vid.modestate, MS_WINDOWED);
    EXPECT_EQ(vid.modenum, 0);
    EXPECT_EQ(vid_mode.value, 0);
    int x = 0, y = 0, width = 0, height = 0;
    Win_WindowRect(&x, &y, &width, &height);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 240);
    EXPECT_FALSE(vid.mtexon);
    EXPECT_NE(vid.bind_texture, nullptr);
    // The palette is changed in place by the start, so the caller's zeros come back adjusted:
    // about 5.98 is cut to 5.
    EXPECT_EQ(palette[0], 5);  // the gamma ramp: (1 / 256) x 250 + 5
    VID_StopVideo();
    EXPECT_FALSE(vid.gl_active);
    EXPECT_FALSE(Win_WindowOpen());
}
