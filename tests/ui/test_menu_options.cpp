/*
 * Drives the options pages through their key handlers and checks the console variables, cursor
 * rows, page numbers, key bindings and drawn pixels that result. A test sets variables or bindings
 * first, puts the cursor on a row, sends a key straight to the page's handler and reads the
 * outcome back. A key bound from the keys page usually passes through the command buffer, as a
 * command row's line does, so those tests run the buffer before looking. The logic tests start
 * just the core, while the drawing tests also need a GL display and skip without one.
 */
#include "ui/menus/menu_options.h"

#include "client/client.h"
#include "client/keys.h"
#include "core/cmd.h"
#include "core/console.h"
#include "core/cvar.h"
#include "ui/menus/menu.h"
#include "ui/menus/menu_rows.h"
#include "ui_env.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Compared whole with the pixel that At returns, so a channel off by one fails the check.
constexpr std::array<int, 3> kRgbGreen{0, 255, 0};
constexpr std::array<int, 3> kRgbBlue{0, 0, 255};

// Every variable the pages under test change, created as another subsystem would register it.
void CreateSettingVariables() {
    // Everything starts at "0", so a test has to set whatever its starting point depends on. A
    // page row whose variable was not created would read as 0 and change nothing when stepped.
    for (const char* name : {"sensitivity", "cl_backspeed", "lookspring", "lookstrafe", "bgmvolume", "volume",
                             "viewsize", "brightness", "r_shadows", "gl_fogstart", "gl_fogend", "gl_fogred",
                             "gl_foggreen", "gl_fogblue", "crosshair", "r_wave", "sv_skydim"})
        Cvar_Create(name, "0", 0);
    // The two the page reads itself.
    TestCore_SetVariable(cl_forwardspeed, "0");
    TestCore_SetVariable(m_pitch, "0");
}

using Settings = std::vector<std::pair<const char*, float>>;

void Apply(const Settings& settings) {
    for (const auto& [name, value] : settings) Cvar_SetNumber(name, value);
}

class OptionsPages : public testing::Test {
protected:
    void SetUp() override {
        // The core comes first, since keys and variables are set up on top of it; OptionsDrawing
        // keeps the same order.
        TestCore_Start();
        Key_Startup();
        CreateSettingVariables();
    }

    // A key pressed on a page with its cursor on `row`.
    static void Press(int page, void (*handler)(int), int row, int key) {
        // Writing the cursor directly skips the movement keys. Nothing here opens the page either,
        // so menu.page keeps its old value unless the handler changes it.
        menu.cursor[page] = row;
        handler(key);
    }
};

TEST_F(OptionsPages, RowsStepClampAndKeepTheirDistance) {
    struct Case {
        const char* what;
        int page;
        void (*handler)(int);
        int row;
        // Holds the stepped variable and, for the fog rows, the other fog distance too, because
        // the limit of one depends on the other.
        Settings before;
        int key;
        const char* variable;
        float expected;
    };
    // The two fog distances stay 500 apart. With the end at 1000 the start can reach 1000 - 500 =
    // 500, and with the start at 600 the end cannot come nearer than 1100. With the start at -1000
    // that distance alone would let the end fall to -500, so this case meets the end's own floor
    // of 500 instead. A toggle ignores the direction: Left turns it on and Right turns it off.
    const Case cases[] = {
        {"mouse speed steps by half",
         kMenuControls,
         M_ControlsKey,
         1,
         {{"sensitivity", 3}},
         Key::RightArrow,
         "sensitivity",
         3.5f},
        {"mouse speed stays at 11",
         kMenuControls,
         M_ControlsKey,
         1,
         {{"sensitivity", 11}},
         Key::RightArrow,
         "sensitivity",
         11},
        {"mouse speed stays at 1",
         kMenuControls,
         M_ControlsKey,
         1,
         {{"sensitivity", 1}},
         Key::LeftArrow,
         "sensitivity",
         1},
        {"a toggle turns on", kMenuVideo, M_VideoKey, 2, {{"r_shadows", 0}}, Key::LeftArrow, "r_shadows", 1},
        {"any non-zero toggles off",
         kMenuVideo,
         M_VideoKey,
         2,
         {{"r_shadows", 2}},
         Key::RightArrow,
         "r_shadows",
         0},
        {"screen size stops at 120",
         kMenuVideo,
         M_VideoKey,
         0,
         {{"viewsize", 120}},
         Key::RightArrow,
         "viewsize",
         120},
        {"Right brightens, lowering the number",
         kMenuVideo,
         M_VideoKey,
         1,
         {{"brightness", 1}},
         Key::RightArrow,
         "brightness",
         0.95f},
        {"brightness stops at 0.5",
         kMenuVideo,
         M_VideoKey,
         1,
         {{"brightness", 0.5f}},
         Key::RightArrow,
         "brightness",
         0.5f},
        {"fog start reaches 500 short of the end",
         kMenuVideo,
         M_VideoKey,
         12,
         {{"gl_fogend", 1000}, {"gl_fogstart", 450}},
         Key::RightArrow,
         "gl_fogstart",
         500},
        {"fog start goes no closer",
         kMenuVideo,
         M_VideoKey,
         12,
         {{"gl_fogend", 1000}, {"gl_fogstart", 500}},
         Key::RightArrow,
         "gl_fogstart",
         500},
        {"fog end pushed back from the start",
         kMenuVideo,
         M_VideoKey,
         13,
         {{"gl_fogstart", 600}, {"gl_fogend", 1100}},
         Key::LeftArrow,
         "gl_fogend",
         1100},
        {"fog end stops at 500",
         kMenuVideo,
         M_VideoKey,
         13,
         {{"gl_fogstart", -1000}, {"gl_fogend", 500}},
         Key::LeftArrow,
         "gl_fogend",
         500},
        {"crosshair stops at 10",
         kMenuVideo,
         M_VideoKey,
         17,
         {{"crosshair", 10}},
         Key::RightArrow,
         "crosshair",
         10},
        {"sky size steps by half",
         kMenuVideo,
         M_VideoKey,
         27,
         {{"sv_skydim", 2}},
         Key::LeftArrow,
         "sv_skydim",
         1.5f},
        {"volume steps by 0.05",
         kMenuSound,
         M_SoundKey,
         0,
         {{"bgmvolume", 0.5f}},
         Key::LeftArrow,
         "bgmvolume",
         0.45f},
        {"volume stops at 0", kMenuSound, M_SoundKey, 1, {{"volume", 0}}, Key::LeftArrow, "volume", 0},
        {"wave size stops at 20", kMenuMisc, M_MiscKey, 7, {{"r_wave", 20}}, Key::RightArrow, "r_wave", 20},
        {"Enter steps like Right",
         kMenuVideo,
         M_VideoKey,
         0,
         {{"viewsize", 100}},
         Key::Enter,
         "viewsize",
         110},
    };
    for (const Case& c : cases) {
        // Values left by earlier cases are not reset, so a case must set what its result depends
        // on before the key is sent.
        Apply(c.before);
        Press(c.page, c.handler, c.row, c.key);
        // A step of 0.05 has no exact float form, so 1 - 0.05 may miss 0.95 by a rounding error.
        // The margin is far below the smallest step in the table, so a missing or doubled step
        // still fails.
        EXPECT_NEAR(Cvar_NumberOf(c.variable), c.expected, 1e-4f) << c.what;
    }
    // Looked at once after the loop, so it does not tell which of the keys raised the flag.
    EXPECT_TRUE(menu.enter_sound);
}

TEST_F(OptionsPages, SliderBarsShowTheirScaledValues) {
    // The filled part of the bar works out as (value - bias) * scale. At 0.5 that is (0.5 - 1) *
    // -2 = 1, a full bar, and at 1 it is 0. The negative scale is what makes the bar grow while
    // the number falls.
    const menurow_t brightness{
        .caption = "", .kind = menurow_kind::slider, .name = "brightness", .bias = 1, .scale = -2};
    Cvar_SetNumber("brightness", 0.5f);
    EXPECT_FLOAT_EQ(MenuRows_Fraction(brightness), 1);
    Cvar_SetNumber("brightness", 1);
    EXPECT_FLOAT_EQ(MenuRows_Fraction(brightness), 0);

    // A variable nobody registered reads as 0 and is left missing by a change.
    const menurow_t missing{.caption = "", .kind = menurow_kind::toggle, .name = "no_such_setting"};
    // A toggle that reads 0 would turn on here, so a variable created by mistake would be found by
    // the lookup that follows.
    MenuRows_Change(missing, 1);
    EXPECT_EQ(Cvar_Lookup("no_such_setting"), nullptr);
    EXPECT_FALSE(MenuRows_IsOn(missing));
}

TEST_F(OptionsPages, SetRowsWriteTheirTextAndCommandRowsQueueTheirLine) {
    const menurow_t set{.caption = "", .kind = menurow_kind::set, .name = "viewsize", .value = "80"};
    // Pushed left with -1, the row still writes its fixed text, as there is nothing to step.
    MenuRows_Change(set, -1);
    EXPECT_STREQ(Cvar_TextOf("viewsize"), "80");

    // This row names no variable. Its value is a console line, and a variable's name followed by a
    // value sets that variable, so viewsize shows when the line has run.
    const menurow_t command{.caption = "", .kind = menurow_kind::command, .value = "viewsize 90"};
    MenuRows_Change(command, 1);
    EXPECT_STREQ(Cvar_TextOf("viewsize"), "80");  // queued, not run
    Cbuf_Run();
    EXPECT_STREQ(Cvar_TextOf("viewsize"), "90");
}

TEST_F(OptionsPages, AlwaysRunAndInvertMouseChangeTheirVariables) {
    Apply({{"cl_forwardspeed", 200}, {"cl_backspeed", 200}, {"m_pitch", 0.022f}});
    // Both speeds have to move together, 200 to 400 and back again; checking the pair catches a
    // change that reaches just one of them.
    Press(kMenuControls, M_ControlsKey, 2, Key::RightArrow);
    EXPECT_EQ(Cvar_NumberOf("cl_forwardspeed"), 400);
    EXPECT_EQ(Cvar_NumberOf("cl_backspeed"), 400);
    Press(kMenuControls, M_ControlsKey, 2, Key::LeftArrow);
    EXPECT_EQ(Cvar_NumberOf("cl_forwardspeed"), 200);
    EXPECT_EQ(Cvar_NumberOf("cl_backspeed"), 200);

    // Flips the sign and keeps the size: two presses of Right give -0.022 and then 0.022 again.
    Press(kMenuControls, M_ControlsKey, 3, Key::RightArrow);
    EXPECT_FLOAT_EQ(Cvar_NumberOf("m_pitch"), -0.022f);
    Press(kMenuControls, M_ControlsKey, 3, Key::RightArrow);
    EXPECT_FLOAT_EQ(Cvar_NumberOf("m_pitch"), 0.022f);
}

TEST_F(OptionsPages, PagesMoveWithWrapAndLeadWhereTheySay) {
    M_OpenVideoPage();
    // Up from row 0 lands on the last row, 28, and Down from there returns to 0. A row added to or
    // taken from the video page changes this number and may shift the row numbers used in the
    // other tests.
    Press(kMenuVideo, M_VideoKey, 0, Key::UpArrow);
    EXPECT_EQ(menu.cursor[kMenuVideo], 28);
    M_VideoKey(Key::DownArrow);
    EXPECT_EQ(menu.cursor[kMenuVideo], 0);
    M_VideoKey(Key::Escape);
    EXPECT_EQ(menu.page, kMenuOptions);
    EXPECT_EQ(key_dest, KeyDest::Menu);

    // Pairs a row of the options page with the page that Enter opens from it.
    const std::pair<int, int> entries[] = {
        {0, kMenuControls}, {1, kMenuSound}, {2, kMenuVideo}, {3, kMenuMisc}};
    for (const auto& [row, page] : entries) {
        // The Enter of the previous round left for another page, so the options page is opened
        // again.
        M_OpenOptionsPage();
        Press(kMenuOptions, M_OptionsKey, row, Key::Enter);
        EXPECT_EQ(menu.page, page) << "options row " << row;
    }
    Press(kMenuOptions, M_OptionsKey, 0, Key::UpArrow);
    EXPECT_EQ(menu.cursor[kMenuOptions], 3);

    // Row 0 of the controls page is a link, and Left follows it just as Enter would on the options
    // page. Escape from the keys page then leads to the options page, not back to the controls
    // page.
    Press(kMenuControls, M_ControlsKey, 0, Key::LeftArrow);
    EXPECT_EQ(menu.page, kMenuKeys);
    M_KeysKey(Key::Escape);
    EXPECT_EQ(menu.page, kMenuOptions);
    M_OptionsKey(Key::Escape);
    EXPECT_EQ(menu.page, kMenuMain);
}

class KeysPage : public OptionsPages {
protected:
    // Runs what the page put in the command buffer.
    static void Run() { Cbuf_Run(); }
    static std::string Binding(int key) { return key_bind_table[key] ? key_bind_table[key] : "<none>"; }
};

TEST_F(KeysPage, FindsTheFirstTwoKeysWhoseBindingBeginsWithTheCommand) {
    Key_Bind('z', "+forward");
    Key_Bind('c', "+forwardfast");
    // Keys are searched by key number, not in the order they were bound: 'c' and 'x' fill both
    // places and 'z', bound first, is left out. "+forwardfast" counts because it begins with the
    // command, and "+for" does not because it is shorter.
    Key_Bind('x', "+forward");
    Key_Bind('f', "+for");
    int found[2];
    M_FindKeysForCommand("+forward", found);
    EXPECT_EQ(found[0], 'c');
    EXPECT_EQ(found[1], 'x');
    M_FindKeysForCommand("+attack", found);
    EXPECT_EQ(found[0], -1);
    EXPECT_EQ(found[1], -1);
}

TEST_F(KeysPage, EnterThenAKeyBindsIt) {
    Key_Bind('a', "+attack");
    Press(kMenuKeys, M_KeysKey, 0, Key::Enter);
    EXPECT_TRUE(M_KeysPageWaiting());
    EXPECT_EQ(Binding('a'), "+attack");  // one key bound: kept
    M_KeysKey('k');
    // The wait ends with the key press itself, before the queued bind has run.
    EXPECT_FALSE(M_KeysPageWaiting());
    Run();
    EXPECT_EQ(Binding('k'), "+attack");
    EXPECT_EQ(Binding('a'), "+attack");

    // Keys with names bind under their names, arguments and all.
    Press(kMenuKeys, M_KeysKey, 1, Key::Enter);
    M_KeysKey(Key::F1);
    Run();
    EXPECT_EQ(Binding(Key::F1), M_BindRowCommand(1));

    // A double quote cannot end the quoted key name and run the rest as a command.
    Press(kMenuKeys, M_KeysKey, 3, Key::Enter);
    M_KeysKey('"');
    // Nothing is pending and Run is not called, so the binding checked next was made directly,
    // without passing through the command buffer.
    EXPECT_EQ(Cbuf_PendingBytes(), 0);
    EXPECT_EQ(Binding('"'), "+forward");
}

TEST_F(KeysPage, AThirdKeyReplacesBoth) {
    Key_Bind('a', "+attack");
    Key_Bind('b', "+attack");
    Press(kMenuKeys, M_KeysKey, 0, Key::Enter);
    // With two keys bound, both are cleared as soon as Enter starts the wait, not when the new key
    // arrives.
    EXPECT_EQ(Binding('a'), "");
    EXPECT_EQ(Binding('b'), "");
    M_KeysKey('n');
    Run();
    EXPECT_EQ(Binding('n'), "+attack");
}

TEST_F(KeysPage, EscapeOrTheConsoleKeyWhileWaitingBindsNothing) {
    for (int key : {static_cast<int>(Key::Escape), static_cast<int>('`')}) {
        // The page is opened properly here because menu.page is checked after the key.
        M_OpenKeysPage();
        Press(kMenuKeys, M_KeysKey, 3, Key::Enter);
        M_KeysKey(key);
        EXPECT_FALSE(M_KeysPageWaiting());
        EXPECT_EQ(menu.page, kMenuKeys);  // the Escape ended the wait, not the page
        EXPECT_EQ(Cbuf_PendingBytes(), 0);
        EXPECT_EQ(Binding(key), "<none>");
    }
}

TEST_F(KeysPage, BackspaceAndDeleteClearEveryMatchingKey) {
    for (int clear : {static_cast<int>(Key::Backspace), static_cast<int>(Key::Del)}) {
        // Bound anew in each round, since the round before cleared them. Four matching keys are
        // two more than M_FindKeysForCommand reports, so clearing just the pair it finds would
        // leave some behind.
        Key_Bind('a', "+jump");
        Key_Bind('b', "+jumpfar");
        Key_Bind('c', "+jump");
        Key_Bind('d', "+jump");
        Key_Bind('e', "+ju");
        Press(kMenuKeys, M_KeysKey, 2, clear);
        for (int key : {'a', 'b', 'c', 'd'}) EXPECT_EQ(Binding(key), "") << static_cast<char>(key);
        EXPECT_EQ(Binding('e'), "+ju");
    }
}

TEST_F(KeysPage, CursorWrapsOverTheTable) {
    // Left and Up go back a row, Right and Down go forward. From 0 the cursor runs to the last
    // row, 0, the last row, 0 and then 1.
    Press(kMenuKeys, M_KeysKey, 0, Key::LeftArrow);
    EXPECT_EQ(menu.cursor[kMenuKeys], kBindRowCount - 1);
    M_KeysKey(Key::RightArrow);
    EXPECT_EQ(menu.cursor[kMenuKeys], 0);
    M_KeysKey(Key::UpArrow);
    M_KeysKey(Key::DownArrow);
    M_KeysKey(Key::DownArrow);
    EXPECT_EQ(menu.cursor[kMenuKeys], 1);
    EXPECT_STREQ(M_BindRowCommand(27), "screenshot");
    // An empty string is expected, not a null pointer; EXPECT_STREQ tells the two apart.
    EXPECT_STREQ(M_BindRowCommand(28), "");
}

class OptionsDrawing : public UiTest {
protected:
    // Has to be a test's first step. When it returns false, neither the keys nor the variables
    // have been set up, so the test must skip before it uses them.
    bool Start() {
        // The window is kMenuWidth wide, and the tests read pixels at the page's own columns
        // without adding an offset.
        if (!StartDrawing(kMenuWidth, 280)) return false;
        Key_Startup();
        CreateSettingVariables();
        return true;
    }
};

TEST_F(OptionsDrawing, FogColourSlidersAreTintedAndTogglesShowTheirState) {
    if (!Start()) GTEST_SKIP() << "no GL display";
    Apply({{"gl_fogred", 1}, {"gl_foggreen", 1}, {"gl_fogblue", 1}, {"r_shadows", 1}});
    menu.cursor[kMenuVideo] = 0;
    M_DrawVideoPage();
    // Rows are 8 pixels apart and start at y 32; the extra 4 puts the sample in the middle of a
    // cell. Row 14, for example, is read at y 36 + 112 = 148.
    const int slider_x = 220 + 4, row_y = 32 + 4;
    EXPECT_EQ(At(slider_x, row_y + 8 * 14), kRgbRed);
    EXPECT_EQ(At(slider_x, row_y + 8 * 15), kRgbGreen);
    EXPECT_EQ(At(slider_x, row_y + 8 * 16), kRgbBlue);
    EXPECT_EQ(At(slider_x, row_y + 8 * 17), kRgbWhite);        // untinted, and white again after
    EXPECT_EQ(At(slider_x, row_y + 8 * 2), kRgbGreen);         // "on"
    EXPECT_EQ(At(16 + 8 * 21 + 4, row_y + 8 * 2), kRgbWhite);  // the caption's last letter
    EXPECT_EQ(At(200 + 4, row_y), kRgbWhite);                  // the cursor on row 0
    EXPECT_EQ(At(200 + 4, row_y + 8), kRgbBlack);
}

TEST_F(OptionsDrawing, KeysPageShowsNoneOneOrTwoKeys) {
    if (!Start()) GTEST_SKIP() << "no GL display";
    // Gives row 0 two keys and row 1 one key, and leaves row 2 with none.
    Key_Bind('a', "+attack");
    Key_Bind('b', "+attack");
    Key_Bind(Key::F1, "impulse 10");
    menu.cursor[kMenuKeys] = 5;
    M_DrawKeysPage();
    const int row0 = 48 + 4;
    // Row 0: "a or b"; "or" follows the one-letter name after a gap.
    EXPECT_EQ(At(156 + 4, row0), kRgbWhite);
    // The cells run on from x 156: the name "a", a gap at 164, "or" from 172 to 187, a gap at 188
    // and "b" at 196.
    EXPECT_EQ(At(164 + 4, row0), kRgbBlack);
    EXPECT_EQ(At(172 + 4, row0), kRgbWhite);
    EXPECT_EQ(At(188 + 4, row0), kRgbBlack);
    EXPECT_EQ(At(196 + 4, row0), kRgbWhite);
    // Row 1: "F1" alone; row 2: "???".
    EXPECT_EQ(At(156 + 8 + 4, row0 + 8), kRgbWhite);
    // After a two-letter name, "or" would begin at 156 + 16 + 8 = 180, so black at 184 shows that
    // no second key was drawn.
    EXPECT_EQ(At(156 + 24 + 4, row0 + 8), kRgbBlack);
    EXPECT_EQ(At(156 + 16 + 4, row0 + 16), kRgbWhite);
    EXPECT_EQ(At(146 + 4, row0 + 8 * 5), kRgbWhite);  // the cursor
    EXPECT_EQ(At(146 + 4, row0), kRgbBlack);
}

}  // namespace
