// The menu framework and the entry pages: page state and dispatch, the slider text, the player
// colours, cursor timing, the save-slot listing and what each page queues or opens.
#include "client/client.h"
#include "client/keys.h"
#include "core/cmd.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/files.h"
#include "core/hooks.h"
#include "core/strings.h"
#include "server/host_lists.h"
#include "server/server.h"
#include "sound/sound.h"
#include "support/core_env.h"
#include "support/temp_folder.h"
#include "ui/menus/menu.h"
#include "ui/ui_env.h"
#include "writers/wav.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> ran;

void Record() {
    std::string line = Cmd_ArgAt(0);
    for (int i = 1; i < Cmd_ArgCount(); ++i) line += std::string(" ") + Cmd_ArgAt(i);
    ran.push_back(line);
}

// The core with the menu commands, and recorders for what the pages queue.
class MenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestCore_Start();
        M_RegisterCommands();
        for (const char* name : {"map", "maxplayers", "disconnect", "load", "save", "impulse", "after"})
            Cmd_AddCommand(name, Record);
        ran.clear();
        key_dest = KeyDest::Game;
        menu = menu_state_t{};
    }
    static void Exec(const char* line) {
        Cbuf_AddText(line);
        Cbuf_Run();
    }
    static void Keys(std::initializer_list<int> keys) {
        for (int key : keys) M_HandleKey(key);
    }
    static std::vector<std::string> Queued() {
        Cbuf_Run();
        return ran;
    }
};

TEST(MenuWidgets, SliderTextPutsTheKnobOnTheBarOrItsCaps) {
    const struct {
        float maximum, value;
        int knob;
    } cases[] = {
        {10, 0, 0}, {10, 5, 5}, {10, 9.9f, 9}, {10, 25, 9}, {10, -3, 0}, {1, 0.55f, 5}, {0, 3, 9}, {0, 0, 0},
    };
    for (const auto& c : cases) {
        const std::string text = M_SliderText(c.maximum, c.value);
        ASSERT_EQ(text.size(), 10u);
        for (int i = 0; i < 10; ++i) {
            int expected = i == 0 ? kGlyphSliderLeft : i == 9 ? kGlyphSliderRight : kGlyphSliderMiddle;
            if (i == c.knob) expected = kGlyphSliderKnob;
            EXPECT_EQ(static_cast<unsigned char>(text[i]), expected)
                << "max " << c.maximum << " value " << c.value << " cell " << i;
        }
    }
}

TEST(MenuWidgets, PlayerTranslationMapsShirtAndTrousersRuns) {
    M_BuildPlayerTranslation(32, 128 + 16);  // forward top run, reversed bottom run
    for (int i = 0; i < 256; ++i) {
        int expected = i;
        if (i >= 16 && i < 32) expected = 32 + (i - 16);
        if (i >= 96 && i < 112) expected = 144 + 15 - (i - 96);
        EXPECT_EQ(menu.translation[i], expected) << i;
    }
}

TEST(MenuWidgets, CursorsBlinkFourTimesASecondAndTheDotSpins) {
    const struct {
        double time;
        int cursor, text_cursor, dot;
    } cases[] = {
        {0.0, 12, 10, 1}, {0.24, 12, 10, 3}, {0.25, 13, 11, 3},
        {0.5, 12, 10, 6}, {0.8, 13, 11, 3},  {1.0, 12, 10, 5},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(M_CursorChar(c.time), c.cursor) << c.time;
        EXPECT_EQ(M_TextCursorChar(c.time), c.text_cursor) << c.time;
        EXPECT_EQ(M_SpinningDotFrame(c.time), c.dot) << c.time;
    }
}

TEST_F(MenuTest, ToggleOpensClosesAndReturnsToTheMainPage) {
    host_demoloop.next = 2;
    Exec("togglemenu\n");
    EXPECT_EQ(key_dest, KeyDest::Menu);
    EXPECT_EQ(menu.page, kMenuMain);
    EXPECT_EQ(host_demoloop.next, -1);  // the attract loop pauses while the menu is up
    EXPECT_EQ(menu.saved_demo_num, 2);

    Exec("help\n");
    EXPECT_EQ(menu.page, kMenuHelp);
    Exec("togglemenu\n");
    EXPECT_EQ(menu.page, kMenuMain);
    EXPECT_EQ(menu.saved_demo_num, 2);  // reopening from inside keeps the saved number

    Exec("togglemenu\n");
    EXPECT_EQ(key_dest, KeyDest::Game);
    EXPECT_EQ(menu.page, kMenuNone);

    // From the console the console toggle runs; without a connection it opens the main page.
    Key_Startup();
    key_hooks.open_main_menu = M_OpenMainPage;
    key_dest = KeyDest::Console;
    Exec("togglemenu\n");
    EXPECT_EQ(key_dest, KeyDest::Menu);
    EXPECT_EQ(menu.page, kMenuMain);
}

TEST_F(MenuTest, MainPageEscapeGivesBackTheDemoLoop) {
    host_demoloop.next = -1;
    Exec("menu_main\n");
    host_demoloop.next = 5;  // as if something else moved it: Escape restores the saved value
    Keys({Key::Escape});
    EXPECT_EQ(key_dest, KeyDest::Game);
    EXPECT_EQ(menu.page, kMenuNone);
    EXPECT_EQ(host_demoloop.next, -1);
}

TEST_F(MenuTest, MainPageEntriesOpenTheirPages) {
    const struct {
        std::vector<int> moves;
        int page;
    } cases[] = {
        {{}, kMenuSinglePlayer},
        {{Key::DownArrow, Key::DownArrow, Key::DownArrow}, kMenuHelp},
        {{Key::UpArrow}, kMenuQuit},  // wraps from the first entry to the last
        {{Key::DownArrow, Key::DownArrow, Key::DownArrow, Key::DownArrow, Key::DownArrow}, kMenuSinglePlayer},
    };
    for (const auto& c : cases) {
        key_dest = KeyDest::Game;
        menu = menu_state_t{};
        Exec("menu_main\n");
        for (int key : c.moves) M_HandleKey(key);
        menu.enter_sound = false;
        M_HandleKey(Key::Enter);
        EXPECT_EQ(menu.page, c.page);
        EXPECT_TRUE(menu.enter_sound);
    }
}

TEST_F(MenuTest, NewGameQueuesASinglePlayerStart) {
    sv.active = 0;
    Exec("menu_singleplayer\n");
    Keys({Key::Enter});
    EXPECT_EQ(key_dest, KeyDest::Game);
    EXPECT_EQ(menu.page, kMenuNone);
    EXPECT_EQ(Queued(), (std::vector<std::string>{"maxplayers 1", "map start"}));
}

TEST_F(MenuTest, SavePageOpensOnlyForALocalSinglePlayerGame) {
    const struct {
        int active, intermission, maxclients;
        bool opens;
    } cases[] = {
        {1, 0, 1, true},
        {0, 0, 1, false},
        {1, 1, 1, false},
        {1, 0, 4, false},
    };
    for (const auto& c : cases) {
        key_dest = KeyDest::Game;
        menu = menu_state_t{};
        sv.active = c.active;
        cl.intermission = c.intermission;
        svs.maxclients = c.maxclients;
        Exec("menu_save\n");
        EXPECT_EQ(menu.page == kMenuSave, c.opens) << c.active << c.intermission << c.maxclients;
        EXPECT_EQ(key_dest == KeyDest::Menu, c.opens);

        // The single-player page's save entry follows the same rule.
        Exec("menu_singleplayer\n");
        Keys({Key::UpArrow, Key::Enter});
        EXPECT_EQ(menu.page, c.opens ? kMenuSave : kMenuSinglePlayer);
    }
    sv.active = 0;
}

// A game folder with a good save, a damaged one and one with an over-long comment.
class SaveSlotTest : public MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        Com_StrCopyTo(com_gamedir, folder.path().c_str());
        Write("s0.sav", "5\nthe_long_hall_kills:3\n0.5\n");
        Write("s1.sav", "");  // cut off before its header
        Write("s2.sav", "5\n" + std::string(100, 'x') + "\n");
        Write("s3.sav", "garbage without a version\n");
    }
    void Write(const char* name, const std::string& text) { std::ofstream(folder / name) << text; }
    TempFolder folder;
};

TEST_F(SaveSlotTest, SlotsListDescriptionsAndSkipDamagedFiles) {
    Exec("menu_load\n");
    EXPECT_EQ(menu.page, kMenuLoad);
    EXPECT_STREQ(menu_save_slots[0].description, "the long hall kills:3");
    EXPECT_TRUE(menu_save_slots[0].loadable);
    for (int slot : {1, 3, 4, 19}) {
        EXPECT_STREQ(menu_save_slots[slot].description, "--- UNUSED SLOT ---") << slot;
        EXPECT_FALSE(menu_save_slots[slot].loadable) << slot;
    }
    EXPECT_EQ(std::string(menu_save_slots[2].description), std::string(39, 'x'));
    EXPECT_TRUE(menu_save_slots[2].loadable);
}

TEST_F(SaveSlotTest, LoadTakesOnlyLoadableSlotsAndSaveTakesAny) {
    Exec("menu_load\n");
    Keys({Key::DownArrow, Key::Enter});  // slot 1 is damaged: nothing happens
    EXPECT_EQ(menu.page, kMenuLoad);
    EXPECT_TRUE(Queued().empty());
    Keys({Key::LeftArrow, Key::LeftArrow, Key::RightArrow, Key::Enter});  // wraps to 19 and back to 0
    EXPECT_EQ(menu.page, kMenuNone);
    EXPECT_EQ(key_dest, KeyDest::Game);
    EXPECT_EQ(Queued(), (std::vector<std::string>{"load s0"}));

    ran.clear();
    sv.active = 1;
    svs.maxclients = 1;
    cl.intermission = 0;
    Exec("menu_save\n");
    Keys({Key::UpArrow, Key::Enter});
    EXPECT_EQ(menu.page, kMenuNone);
    EXPECT_EQ(Queued(), (std::vector<std::string>{"save s19"}));
    sv.active = 0;
}

TEST_F(MenuTest, HelpPicturesWrapBothWays) {
    Exec("help\n");
    Keys({Key::LeftArrow});
    EXPECT_EQ(menu.cursor[kMenuHelp], 5);
    Keys({Key::UpArrow});
    EXPECT_EQ(menu.cursor[kMenuHelp], 0);
    Keys({Key::RightArrow, Key::RightArrow, Key::DownArrow});
    EXPECT_EQ(menu.cursor[kMenuHelp], 1);
    Keys({Key::Escape});
    EXPECT_EQ(menu.page, kMenuMain);
}

TEST_F(MenuTest, QuitPageReturnsWhereItWasOpened) {
    // Opened from the game: 'n' goes back to the game.
    Exec("menu_quit\n");
    EXPECT_EQ(key_dest, KeyDest::Menu);
    EXPECT_EQ(menu.page, kMenuQuit);
    Keys({'n'});
    EXPECT_EQ(key_dest, KeyDest::Game);
    EXPECT_EQ(menu.page, kMenuNone);

    // Opened from a page: Escape goes back to that page, even after a second open.
    Exec("help\n");
    Exec("menu_quit\n");
    Exec("menu_quit\n");
    Keys({'x'});  // other keys do nothing
    EXPECT_EQ(menu.page, kMenuQuit);
    Keys({Key::Escape});
    EXPECT_EQ(key_dest, KeyDest::Menu);
    EXPECT_EQ(menu.page, kMenuHelp);
}

TEST_F(MenuTest, ClassSelectSendsOneLineImpulse) {
    Exec("menu_misc2\n");
    Keys({Key::UpArrow, Key::LeftArrow, Key::Enter});  // wraps to the last class; Left only sounds
    EXPECT_EQ(key_dest, KeyDest::Game);
    // A command queued after the impulse stays a command of its own.
    Cbuf_AddText("after\n");
    EXPECT_EQ(Queued(), (std::vector<std::string>{"impulse 40", "after"}));

    ran.clear();
    Exec("menu_misc2\n");
    Keys({Key::DownArrow, Key::Enter});
    EXPECT_EQ(Queued(), (std::vector<std::string>{"impulse 33"}));  // the cursor wrapped back to 0
}

TEST_F(MenuTest, SliderCommandStoresTheTextOfAVariable) {
    Exec("set volume 0.5\nslider knob volume 1\n");
    EXPECT_STREQ(Cvar_TextOf("knob"), M_SliderText(1, 0.5f));
    Exec("set pos 3\nslider pos\n");  // its own value out of 10
    EXPECT_STREQ(Cvar_TextOf("pos"), M_SliderText(10, 3));
    Exec("slider other missing\n");
    EXPECT_EQ(Cvar_Lookup("other"), nullptr);
}

TEST_F(MenuTest, KeysWithNoPageOpenAreIgnored) {
    for (int page : {0, -1, static_cast<int>(kMenuPageCount), 99}) {
        menu.page = page;
        M_HandleKey(Key::Enter);
        EXPECT_EQ(menu.page, page);
    }
}

class MenuGL : public UiTest {};

// Each box piece a colour of its own, so that every cell shows which piece landed there.
TEST_F(MenuGL, FrameBoxPiecesLandInTheirCellsInsideTheMenuArea) {
    UI_DRAWING_OR_SKIP(480, 64);  // the menu area starts at x 80
    const char* pieces[] = {"tl", "ml", "bl", "tm", "mm", "mm2", "bm", "tr", "mr", "br"};
    for (int i = 0; i < 10; ++i) {
        const std::string path = game() + "/gfx/box_" + pieces[i] + ".lmp";
        ASSERT_TRUE(WriteFileBytes(path, PictureBytes(8, 8, Solid(8, 8, static_cast<std::uint8_t>(10 + i)))));
    }
    auto piece = [&](const char* name) {
        for (int i = 0; i < 10; ++i)
            if (std::string(name) == pieces[i]) return Colour(static_cast<std::uint8_t>(10 + i));
        return kRgbBlack;
    };
    M_DrawFrameBox(0, 8, 3, 2);  // three cells round up to two 16-pixel middle columns
    const struct {
        int column_x;
        const char* top;
        const char* line0;
        const char* line1;
        const char* bottom;
    } columns[] = {
        {80, "tl", "ml", "ml", "bl"},
        {88, "tm", "mm", "mm2", "bm"},
        {104, "tm", "mm", "mm2", "bm"},
        {120, "tr", "mr", "mr", "br"},
    };
    for (const auto& c : columns) {
        EXPECT_EQ(At(c.column_x + 4, 12), piece(c.top)) << c.column_x;
        EXPECT_EQ(At(c.column_x + 4, 20), piece(c.line0)) << c.column_x;
        EXPECT_EQ(At(c.column_x + 4, 28), piece(c.line1)) << c.column_x;
        EXPECT_EQ(At(c.column_x + 4, 36), piece(c.bottom)) << c.column_x;
    }
    EXPECT_EQ(At(132, 20), kRgbBlack);  // nothing past the right column
    EXPECT_EQ(At(84, 44), kRgbBlack);   // nor below the bottom row
}

TEST_F(MenuGL, OnOffIsColouredAndLeavesTheColourWhite) {
    UI_DRAWING_OR_SKIP(480, 32);
    M_DrawOnOff(0, 0, true);
    M_DrawOnOff(0, 8, false);
    M_DrawAltText(0, 16, "x");
    EXPECT_EQ(At(83, 3), (std::array<int, 3>{0, 255, 0}));
    EXPECT_EQ(At(83, 11), kRgbRed);
    EXPECT_EQ(At(83, 19), kRgbWhite);
}

// The enter sound waits for the page's first draw, and plays once.
TEST_F(MenuGL, FirstDrawOfAPagePlaysTheEnterSoundOnce) {
    WavSound enter;
    enter.samples.assign(4 * 11025, 1000);  // outlasts the mixing the draw does
    std::filesystem::create_directories(game() + "/sound/misc");
    ASSERT_TRUE(WriteFileBytes(game() + "/sound/misc/menu2.wav", WavBytes(enter)));
    UI_DRAWING_OR_SKIP(480, 240, {}, {"-simsound"});
    cl.viewentity = 1;
    S_SoundInit(0);  // a small heap: 8-bit sounds
    auto playing = [] {
        int count = 0;
        for (int i = 0; i < snd.total_channels; ++i)
            if (snd.channels[i].sfx && std::string(snd.channels[i].sfx->name) == "misc/menu2.wav") ++count;
        return count;
    };
    M_OpenSoundPage();
    EXPECT_EQ(playing(), 0);
    M_DrawActivePage();
    EXPECT_EQ(playing(), 1);
    EXPECT_FALSE(menu.enter_sound);
    M_DrawActivePage();
    EXPECT_EQ(playing(), 1);
}

}  // namespace
