/*
 * Drives the quick menu through console commands and keys and checks the console variables that
 * hold its state: the captions, their commands, the entry count, the selection, the scale and
 * whether it is shown. Commands are run through the command buffer, and a command that queues more
 * text may need the buffer run again before its effect can be seen. Further tests write the menu
 * to a file and read it back, edit it on the built-in menu's editor page, and compare drawn pixels
 * when a GL display is available.
 */
#include "ui/quickmenu.h"

#include "client/keys.h"
#include "core/files.h"
#include "core/strings.h"
#include "support/console_capture.h"
#include "ui/menus/menu.h"
#include "ui_env.h"

#include <fstream>
#include <sstream>
#include <string>

namespace {

// The newline ends the command, so text added later cannot join onto it. The text may hold several
// commands separated by semicolons.
void Exec(const char* text) {
    Cbuf_AddText(text);
    Cbuf_AddText("\n");
    Cbuf_Run();
}

// Returned as std::string so that EXPECT_EQ compares the characters and not two pointers.
std::string Text(const char* name) {
    return Cvar_TextOf(name);
}

float Number(const char* name) {
    return Cvar_NumberOf(name);
}

// Binary mode keeps line ends as they were written, so files can be compared exactly. A file that
// cannot be opened gives an empty string, which then fails the caller's comparison.
std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class QuickMenu : public UiTest {
protected:
    void SetUp() override {
        // The core has to be up before the quick menu adds its commands and variables to it.
        StartCore();
        QuickMenu_Init();
    }
    // Built from com_gamedir at the time of the call, so it is meaningful once SetUp has run.
    std::string MenuFile() const { return std::string(com_gamedir) + "/new.menu.txt"; }
};

TEST_F(QuickMenu, SelectionWrapsOverTheEntries) {
    struct step {
        const char* command;
        float items, from, to;
    } steps[] = {
        {"menu_down", 3, 3, 1}, {"menu_down", 3, 1, 2}, {"menu_up", 3, 1, 3},
        {"menu_up", 3, 2, 1},   {"menu_up", 0, 1, 0},
    };
    // With three entries, Down from 3 goes to 1 and Up from 1 goes to 3. With no entries at all,
    // Up gives 0, which stands for no selection.
    for (const step& s : steps) {
        Cvar_SetNumber("menu_items", s.items);
        Cvar_SetNumber("menu_select", s.from);
        Exec(s.command);
        EXPECT_EQ(Number("menu_select"), s.to) << s.command << " from " << s.from;
    }

    Exec("menu_small;menu_small;menu_small");
    EXPECT_EQ(Number("menu_scale"), 1);
    Exec("menu_big");
    EXPECT_EQ(Number("menu_scale"), 2);
}

TEST_F(QuickMenu, AddItemFillsTheNextEntryAndPastNineTheTitlePair) {
    Exec("additem \"Go home\" \"map start\"");
    // Compared as text on purpose: additem writes the count as "1", unlike a preset, whose count
    // is saved as "3.000000" further down.
    EXPECT_EQ(Text("menu_items"), "1");
    EXPECT_EQ(Text("menu_1"), "Go home");
    EXPECT_EQ(Text("xmenu_1"), "map start");

    // With nine entries taken, the tenth goes to menu_0 and xmenu_0, the pair that otherwise holds
    // the title, and entry 9 must stay as it was.
    Cvar_Set("menu_items", "9");
    Cvar_Set("menu_9", "kept");
    Exec("additem Tenth tenth_command");
    EXPECT_EQ(Text("menu_items"), "10");
    EXPECT_EQ(Text("menu_9"), "kept");
    EXPECT_EQ(Text("menu_0"), "Tenth");
    EXPECT_EQ(Text("xmenu_0"), "tenth_command");
}

TEST_F(QuickMenu, ExecRunsOnlyAShownSelectionWithinTheEntries) {
    // Entry 2's command serves as a probe: a scale of 7 means it ran, and 2 means it did not.
    Cvar_Set("xmenu_2", "menu_scale 7");
    struct state {
        const char* mode;
        const char* select;
        const char* items;
        bool runs;
    } cases[] = {
        {"1", "2", "3", true},  {"0", "2", "3", false},   {"1", "0", "3", false},
        {"1", "4", "3", false}, {"1", "12", "15", false},
    };
    // The command runs when the menu is shown and the selection lies within the entries. The
    // refused cases are a hidden menu, selection 0, entry 4 of 3, and 12 of 15, which is inside
    // the count but past the numbered entries.
    for (const state& c : cases) {
        Cvar_Set("menu_scale", "2");
        Cvar_Set("menu_mode", c.mode);
        Cvar_Set("menu_select", c.select);
        Cvar_Set("menu_items", c.items);
        Exec("menu_exec");
        // menu_exec queues the entry's command, and this second run makes sure it is carried out
        // before the scale is read.
        Cbuf_Run();
        EXPECT_EQ(Number("menu_scale"), c.runs ? 7 : 2) << c.mode << " " << c.select << " " << c.items;
    }
}

TEST_F(QuickMenu, ListPresetReplacesEveryEntryAndShowsTheMenu) {
    // The preset fills entries 1 to 8, so these leftovers in entry 9 and the image show whether it
    // also clears what it does not fill.
    Cvar_Set("menu_9", "old caption");
    Cvar_Set("xmenu_9", "old command");
    Cvar_Set("menu_image", "gfx/menu.tga");
    Exec("qmenu hard");
    EXPECT_EQ(Text("menu_0"), "Dificult Setup");
    EXPECT_EQ(Text("xmenu_0"), ".");
    EXPECT_EQ(Text("menu_1"), "Lame Easy");
    EXPECT_EQ(Text("xmenu_8"),
              "skill 3;mod_turbo 0.4;slowmo 1.5;mod_handicap 0.5;mod_cityofangels 666;qclose;restart");
    EXPECT_EQ(Text("menu_9"), "");
    EXPECT_EQ(Text("xmenu_9"), "");
    EXPECT_EQ(Number("menu_mode"), 1);
    EXPECT_EQ(Number("menu_items"), 8);
    EXPECT_EQ(Number("menu_select"), 1);
    EXPECT_EQ(Text("menu_image"), "");

    // An entry that loads another preset does so when chosen.
    Exec("qmenu eyecandy");
    Cvar_Set("menu_select", "7");
    Exec("menu_exec");
    Cbuf_Run();
    EXPECT_EQ(Number("menu_mode"), 0);
}

TEST_F(QuickMenu, EffectPresetSetsItsColumnAndLeavesTheMenuAlone) {
    // Static because the registry works on these very records: the checks below read the new
    // values straight from them, and they must outlive the test body. The starting values differ
    // from the expected ones, so a variable that was not written shows up.
    static cvar_rec dynamic{"r_dynamic", "5"}, far{"gl_far", "1"}, snow{"r_autosnow", "4"},
        bob{"cl_bobk2", "9"};
    for (cvar_rec* v : {&dynamic, &far, &snow, &bob}) Cvar_RegisterVariable(v);
    // Loads a list preset first, so that there is a title, a count and a mode for the effect
    // preset to leave untouched.
    Exec("qmenu lux");

    Exec("qmenu fxfast");
    EXPECT_EQ(dynamic.value, 1);
    EXPECT_EQ(far.value, 4000);
    EXPECT_EQ(snow.value, 4);  // left alone by this preset
    EXPECT_EQ(bob.value, 2);
    EXPECT_EQ(Text("menu_0"), "Lux Settup");
    EXPECT_EQ(Number("menu_items"), 8);
    EXPECT_EQ(Number("menu_mode"), 1);

    Exec("qmenu fxOff");
    EXPECT_EQ(snow.value, 0);
    EXPECT_EQ(far.value, 2000);
}

TEST_F(QuickMenu, UnknownPresetListsTheNamesAndAnOverlongOneIsIgnored) {
    const std::string list = Printed([] { Exec("qmenu nothing"); });
    EXPECT_EQ(list, "Available QuickMenus:\n dmmaps\n velkbots\n eyecandy\n hard\n lux\n");

    // An unknown name prints the list, but a name of 255 letters prints nothing at all.
    const std::string overlong = "qmenu " + std::string(255, 'a');
    EXPECT_EQ(Printed([&] { Exec(overlong.c_str()); }), "");
}

TEST_F(QuickMenu, ModalModeAndKeys) {
    // qmodal switches back and forth, so the starting point has to be known.
    key_dest = KeyDest::Game;
    Exec("qmodal");
    EXPECT_EQ(key_dest, KeyDest::QuickMenu);
    Exec("qmodal");
    EXPECT_EQ(key_dest, KeyDest::Game);
    Exec("qmenumode single");
    EXPECT_EQ(key_dest, KeyDest::QuickMenu);
    EXPECT_EQ(Text("menu_0"), "Singleplayer");

    // Up and Right go up, Down and Left go down; other keys do nothing.
    struct press {
        int key;
        float select;
    } presses[] = {
        {Key::UpArrow, 3}, {Key::RightArrow, 2}, {Key::DownArrow, 3}, {Key::LeftArrow, 1}, {'a', 1}};
    // The presses build on each other, starting from entry 1 of three: Up wraps to 3, Right goes
    // to 2, Down to 3, and Left wraps to 1.
    for (const press& p : presses) {
        QuickMenu_HandleKey(p.key);
        EXPECT_EQ(Number("menu_select"), p.select) << p.key;
    }

    for (int key : {int(Key::Escape), int(Key::Space)}) {
        // Opened again in each round because the key before it closed the menu.
        Exec("qmenumode single");
        QuickMenu_HandleKey(key);
        EXPECT_EQ(key_dest, KeyDest::Game);
        EXPECT_EQ(Number("menu_mode"), 0);
    }

    Exec("qmenumode single");
    Exec("qclose");
    EXPECT_EQ(key_dest, KeyDest::Game);
    EXPECT_EQ(Number("menu_mode"), 0);
}

// Entry 10 shares xmenu_0 with the title, which matches where additem puts a tenth entry.
TEST_F(QuickMenu, ItemCommandVariables) {
    EXPECT_STREQ(QuickMenu_ItemCommandVar(1)->name, "xmenu_1");
    EXPECT_STREQ(QuickMenu_ItemCommandVar(9)->name, "xmenu_9");
    EXPECT_STREQ(QuickMenu_ItemCommandVar(0)->name, "xmenu_0");
    EXPECT_STREQ(QuickMenu_ItemCommandVar(10)->name, "xmenu_0");
}

TEST_F(QuickMenu, SavedFileReadsBackAsTheSameMenu) {
    Exec("qmenu velkbots");
    // Holds both a quote and a semicolon. The saved form drops the quotes, giving Say hi;quit, so
    // the semicolon stays inside the quoted value.
    Cvar_Set("menu_2", "Say \"hi\";quit");
    Cvar_Set("menu_image", "gfx/menu.tga");
    ASSERT_TRUE(QuickMenu_SaveNewFile());

    std::string expected =
        "// Autogenerated Menu\n\nmenu_mode 1;menu_clear\nmenu_0\t\t\"Velkbots Menu\"\n"
        "menu_image\t\t\"gfx/menu.tga\"\nmenu_1\t\t\"Spawn a bot\"\nxmenu_1\t\t\"i 100\"\n"
        "menu_2\t\t\"Say hi;quit\"\nxmenu_2\t\t\"i 102\"\nmenu_3\t\t\"Chase cam\"\n"
        "xmenu_3\t\t\"toggle chase_active\"\n";
    // Unused entries are written too, as empty strings.
    for (int n = 4; n <= 9; ++n)
        expected += "menu_" + std::to_string(n) + "\t\t\"\"\nxmenu_" + std::to_string(n) + "\t\t\"\"\n";
    // The preset counts its entries as a number, which is written as it stands.
    expected += "menu_items\t\t\"3.000000\"\nbindefault menu; menu_select 0 \n";
    EXPECT_EQ(FileText(MenuFile()), expected);

    // A quote in a value cannot end it early: reading the file back runs no "quit".
    Exec("menu_clear");
    // The menu was cleared just before, so the values checked next must have come from the file.
    Exec("menu new");
    EXPECT_EQ(Text("menu_2"), "Say hi;quit");
    EXPECT_EQ(Text("xmenu_3"), "toggle chase_active");
}

TEST_F(QuickMenu, SaveIntoAnUnwritableFolderFailsAndChangesNothing) {
    // An ordinary file in the middle of the path makes it impossible to create the folder whatever
    // rights the test runs with; a read-only folder would not stop a privileged user.
    const std::string blocker = base / "blocker";
    std::ofstream(blocker) << "a file where the game folder would be";
    Com_StrCopyTo(com_gamedir, (blocker + "/game").c_str());
    Cvar_Set("menu_0", "Title");

    const std::string printed = Printed([] { EXPECT_FALSE(QuickMenu_SaveNewFile()); });
    EXPECT_NE(printed.find("\nCouldn't save edit settings.\n"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("Saved edit settings"), std::string::npos);
    EXPECT_EQ(Text("menu_0"), "Title");
}

// The editor page of the built-in menus.
class MenuEditor : public QuickMenu {
protected:
    void SetUp() override {
        QuickMenu::SetUp();
        // Registers the menu commands, among them the one that opens the editor, so it has to come
        // before Exec.
        M_RegisterCommands();
        Exec("emenus");
    }
    // Goes through M_HandleKey, so the key reaches whichever page is open, and the editor must be
    // open first.
    static void Press(int key) { M_HandleKey(key); }
    static void Type(const char* text) {
        // The cast keeps bytes above 127 from turning into negative key numbers where char is
        // signed.
        for (const char* p = text; *p; ++p) Press(static_cast<unsigned char>(*p));
    }
    // Walks with real key presses because moving is what drops an unfinished edit. The row must be
    // one the cursor can reach, or the loop does not end.
    static void MoveTo(int row) {
        while (menu.cursor[kMenuEditor] != row) Press(Key::DownArrow);
    }
};

TEST_F(MenuEditor, OpeningShowsTheQuickMenu) {
    EXPECT_EQ(menu.page, kMenuEditor);
    EXPECT_EQ(key_dest, KeyDest::Menu);
    EXPECT_EQ(Number("menu_mode"), 1);
    Press(Key::Escape);
    EXPECT_EQ(menu.page, kMenuMain);
    EXPECT_EQ(Number("menu_mode"), 1);
}

TEST_F(MenuEditor, EditingARowWritesItsVariableAndCountsTheEntry) {
    Cvar_Set("menu_3", "Old");
    // Entry n has its caption on row 2n and its command on row 2n + 1, so entry 3 is on rows 6 and
    // 7.
    MoveTo(6);  // Menu3
    Press(Key::Enter);
    // Starting the edit is enough to raise the count to this entry and select it, before any text
    // is typed.
    EXPECT_EQ(Number("menu_items"), 3);
    EXPECT_EQ(Number("menu_select"), 3);
    Press(Key::Backspace);
    EXPECT_EQ(Text("menu_3"), "Ol");  // a backspace writes at once
    // Typing carries on from "Ol", and the quotes are left out of the stored text, which gives
    // "Old x".
    Type("d \"x\"");
    Press(Key::Enter);
    EXPECT_EQ(Text("menu_3"), "Old x");

    // Text is cut at forty characters.
    MoveTo(7);
    Press(Key::Enter);
    Type(std::string(50, 'k').c_str());
    Press(Key::Enter);
    EXPECT_EQ(Text("xmenu_3"), std::string(40, 'k'));
}

TEST_F(MenuEditor, MovingAwayDropsAnUnfinishedEdit) {
    Cvar_Set("menu_1", "First");
    Cvar_Set("menu_2", "Second");
    MoveTo(2);
    Press(Key::Enter);
    Type("zzz");
    // The typed text was not confirmed with Enter. The next Enter starts an edit on row 4, and
    // neither caption may pick up the "zzz".
    MoveTo(4);
    Press(Key::Enter);
    EXPECT_EQ(Text("menu_1"), "First");
    EXPECT_EQ(Text("menu_2"), "Second");
}

TEST_F(MenuEditor, ContinueAndSaveRowsCountTenEntriesAndClose) {
    MoveTo(20);
    Press(Key::Enter);
    EXPECT_EQ(Number("menu_items"), 10);
    EXPECT_EQ(Number("menu_select"), 10);
    EXPECT_EQ(menu.page, kMenuNone);
    EXPECT_EQ(key_dest, KeyDest::Game);

    Exec("emenus");
    // Lowered to 2 so that the 10 found in the file must come from the save row. Unlike row 20,
    // that row leaves the selection where it was.
    Cvar_Set("menu_items", "2");
    Cvar_Set("menu_select", "1");
    MoveTo(21);
    Press(Key::Enter);
    EXPECT_EQ(Number("menu_select"), 1);
    EXPECT_EQ(menu.page, kMenuNone);
    EXPECT_NE(FileText(MenuFile()).find("menu_items\t\t\"10\"\n"), std::string::npos);
}

// Drawing: every charset cell is a full white square, so each text shows as solid cells in its
// colour.
class QuickMenuDrawing : public QuickMenu {
protected:
    // Emptied so that the core is not started here; Start does the work and can report failure,
    // which lets the test skip.
    void SetUp() override {}
    bool Start() {
        if (!StartDrawing(320, 240)) return false;
        QuickMenu_Init();
        return true;
    }
};

TEST_F(QuickMenuDrawing, RowsFollowTheScale) {
    if (!Start()) GTEST_SKIP() << "no GL display";
    Cvar_Set("menu_0", "T");
    Cvar_Set("menu_1", "A");
    Cvar_Set("menu_2", "B");
    Cvar_Set("menu_mode", "1");

    Cvar_Set("menu_scale", "1");
    Cvar_Set("menu_items", "2");
    Cvar_Set("menu_select", "2");
    key_dest = KeyDest::Game;
    QuickMenu_Draw();
    const auto title = At(33, 21), first = At(33, 33), selected = At(33, 39), pointer = At(29, 39);
    EXPECT_GT(title[1], 240);
    // 128 is about half of 255 and 102 is 0.4 of it; the margin of 3 allows for rounding when
    // colours become bytes. The selected entry is pure white and can be compared exactly.
    EXPECT_NEAR(title[0], 128, 3);
    EXPECT_NEAR(first[0], 102, 3);
    EXPECT_EQ(selected, kRgbWhite);
    EXPECT_EQ(pointer, kRgbWhite);
    EXPECT_EQ(At(33, 47), kRgbBlack);  // entry 3 is empty (rows overlap: entry 2 reaches y 45)
    EXPECT_EQ(At(41, 21), kRgbBlack);  // one 8-pixel cell

    // Scale 3: column 97, 16-pixel cells, entries from y 56.
    Clear();
    Cvar_Set("menu_scale", "3");
    // With nothing selected, entry 1 is drawn in its ordinary colour.
    Cvar_Set("menu_select", "0");
    QuickMenu_Draw();
    EXPECT_GT(At(97 + 15, 20 + 15)[1], 240);
    EXPECT_EQ(At(97 + 16, 20 + 8), kRgbBlack);
    EXPECT_GT(At(98, 57)[1], 240);
    EXPECT_EQ(At(98, 55), kRgbBlack);
}

}  // namespace
