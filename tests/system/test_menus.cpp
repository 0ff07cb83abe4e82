// The built-in menus and the quick menu driven as a player drives them: the keyboard only, a
// virtual display of the test's own, and the game read back through its console log and the
// files it writes. Every page visited is photographed from the display; the pictures go to the
// folder named by BRIMVALE_MENU_SHOTS when it is set, for a person to look at.
#include "support/game_window.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The main page's entries, in order.
enum MainEntry { kSinglePlayer, kMultiplayer, kOptions, kHelp, kQuit, kMainEntries };

// The game with the main page's cursor, which the page keeps from one visit to the next.
class MenuGame : public GameWindow {
public:
    using GameWindow::GameWindow;

    // Starts the program, off the port of the server it is to join when one is set.
    ::testing::AssertionResult Start(const std::vector<std::string>& extra = {}) {
        main_cursor_ = 0;
        return GameWindow::Start(extra, avoid_port_);
    }
    void AvoidPort(int port) { avoid_port_ = port; }

    // Opens the main page with Escape (from the game, a demo or the start-up console) and moves
    // its cursor to `entry`.
    void EscapeToMainPage(int entry) {
        // Time for a console that was just put away to give the keys back, and for the page to
        // open before the cursor keys come.
        Pause(0.3);
        Key("Escape");
        Pause(0.3);
        MoveMainCursor(entry);
    }
    // Opens the main page from the console, which is proved open first: a level's sign-on may
    // bring the console down or put it away at any moment, so Escape alone is not sure to land
    // on the main page.
    ::testing::AssertionResult MainPage(int entry) {
        if (auto open = OpenConsole(); !open) return open;
        Type("menu_main");
        Key("Return");
        // The command runs in a later frame: keys before it would go to the console.
        Pause(0.4);
        MoveMainCursor(entry);
        return ::testing::AssertionSuccess();
    }
    // The main page's cursor as a page other than the main page left it.
    void SetMainCursor(int entry) { main_cursor_ = entry; }
    void MoveMainCursor(int entry) {
        Key("Down", (entry - main_cursor_ + kMainEntries) % kMainEntries);
        main_cursor_ = entry;
    }

private:
    int avoid_port_ = 0;
    int main_cursor_ = 0;
};

// Leaves through the quit page, answering 'y'.
::testing::AssertionResult QuitThroughMenu(MenuGame& game) {
    if (auto opened = game.MainPage(kQuit); !opened) return opened;
    game.Key("Return");
    game.Key("y");
    const int status = game.WaitExit(kCommandSeconds);
    if (status != 0)
        return ::testing::AssertionFailure() << "exit status " << status << "\n" << game.Output();
    return ::testing::AssertionSuccess();
}

// From the main page: a new game, a save to the first slot, a walk, and the load that brings
// the player back; the help pictures; and the quit page, which 'n' leaves for the main page and
// 'y' answers by ending the program.
TEST(GameSystem, MenusStartANewGameSaveLoadShowHelpAndQuit) {
    START_DISPLAY_OR_SKIP(display);
    MenuGame game(display);
    ASSERT_TRUE(game.Start());

    game.EscapeToMainPage(kSinglePlayer);
    ASSERT_TRUE(game.Photograph("01_main"));
    game.Key("Return");
    ASSERT_TRUE(game.Photograph("02_single_player"));
    GameWindow::Mark mark = game.Here();
    game.Key("Return");
    ASSERT_TRUE(game.WaitFor(kLevelEntered, mark, kStartSeconds)) << game.Since(mark);

    ASSERT_TRUE(game.OpenConsole());
    ViewPos saved, walked, loaded;
    ASSERT_TRUE(game.ViewPosition(saved));
    game.CloseConsole();

    // Single player, down twice to "Save", the first slot.
    game.EscapeToMainPage(kSinglePlayer);
    game.Key("Return");
    game.Key("Down", 2);
    game.Key("Return");
    ASSERT_TRUE(game.Photograph("03_save"));
    mark = game.Here();
    game.Key("Return");
    ASSERT_TRUE(game.WaitFor("done", mark, kCommandSeconds)) << game.Since(mark);
    EXPECT_TRUE(std::filesystem::exists(game.GameFile("s0.sav")));

    game.Hold("w", 0.6);
    ASSERT_TRUE(game.OpenConsole());
    ASSERT_TRUE(game.ViewPosition(walked));
    EXPECT_GT(walked.x, saved.x + 30);
    game.CloseConsole();

    // The single-player page kept its cursor on "Save": one up is "Load".
    game.EscapeToMainPage(kSinglePlayer);
    game.Key("Return");
    game.Key("Up");
    game.Key("Return");
    ASSERT_TRUE(game.Photograph("04_load"));
    mark = game.Here();
    game.Key("Return");
    ASSERT_TRUE(game.WaitFor(kLevelEntered, mark, kStartSeconds)) << game.Since(mark);
    ASSERT_TRUE(game.OpenConsole());
    ASSERT_TRUE(game.ViewPosition(loaded));
    EXPECT_NEAR(loaded.x, saved.x, 4);
    EXPECT_NEAR(loaded.y, saved.y, 4);
    game.CloseConsole();

    // Six help pictures, Right going forward; a seventh Right comes back to the first.
    game.EscapeToMainPage(kHelp);
    game.Key("Return");
    for (int page = 1; page <= 6; ++page) {
        ASSERT_TRUE(game.Photograph("05_help" + std::to_string(page)));
        game.Key("Right");
    }
    game.Key("Escape");

    // The main page is open again: "n" on the quit page returns to it, so Enter there opens
    // the quit page a second time, and "y" quits.
    game.Key("Down");
    game.Key("Return");
    ASSERT_TRUE(game.Photograph("06_quit"));
    game.Key("n");
    game.Key("Return");
    game.Key("y");
    EXPECT_EQ(game.WaitExit(kCommandSeconds), 0) << game.Output();
}

// The settings each options page changes here, and what they become: read at the console
// after the change and again after a restart, from the configuration the quit wrote.
struct Setting {
    const char* name;
    const char* changed;
};
const Setting kControlsSetting{"lookspring", "1"};  // toggled on
const Setting kSoundSetting{"volume", "0.75"};      // one step up from 0.7
const Setting kVideoSetting{"viewsize", "90"};      // one step smaller
const Setting kMiscSetting{"r_bobbing", "0"};       // toggled off

::testing::AssertionResult SettingsAsChanged(MenuGame& game, const std::vector<Setting>& settings,
                                             const char* when) {
    auto result = ::testing::AssertionSuccess();
    bool all = true;
    for (const Setting& setting : settings) {
        const std::string value = game.Value(setting.name);
        if (value.empty() ||
            std::fabs(std::strtod(value.c_str(), nullptr) - std::strtod(setting.changed, nullptr)) > 1e-3) {
            if (all) result = ::testing::AssertionFailure() << when << ":";
            all = false;
            result << " " << setting.name << " is \"" << value << "\", not " << setting.changed;
        }
    }
    return result;
}

// Binding "attack" again through the key-bindings page, and one setting on each setting page,
// all by arrow keys; the binding and the settings are there again after a restart.
TEST(GameSystem, MenusRebindAKeyAndChangeSettingsThatSurviveARestart) {
    START_DISPLAY_OR_SKIP(display);
    MenuGame game(display);
    ASSERT_TRUE(game.Start({"+map", "start", "+volume", "0.7"}));
    ASSERT_TRUE(game.OpenConsole());
    ASSERT_EQ(game.Value("lookspring"), "0");
    ASSERT_EQ(game.Value("viewsize"), "100");
    ASSERT_EQ(game.Value("r_bobbing"), "1");
    ASSERT_TRUE(game.Command("bind k", "\"k\" is not bound"));
    std::vector<Setting> settings = {kControlsSetting, kVideoSetting, kMiscSetting};
    // The sound page's variables belong to the sound system, which a build may lack.
    if (game.Command(kSoundSetting.name, "\"volume\" is", 2))
        settings.push_back(kSoundSetting);
    else
        std::printf("no sound volume here: the sound page's change is not checked\n");
    game.CloseConsole();

    ASSERT_TRUE(game.MainPage(kOptions));
    game.Key("Return");
    ASSERT_TRUE(game.Photograph("10_options"));
    game.Key("Return");  // controls
    ASSERT_TRUE(game.Photograph("11_controls"));
    game.Key("Return");  // bind keys
    ASSERT_TRUE(game.Photograph("12_keys"));
    // "attack" has two keys already: Enter clears both and waits for the new one.
    game.Key("Return");
    ASSERT_TRUE(game.Photograph("13_keys_waiting"));
    game.Key("k");
    ASSERT_TRUE(game.Photograph("14_keys_bound"));
    game.Key("Escape");  // back to the options page

    game.Key("Return");  // controls, cursor kept on "Bind Keys"
    game.Key("Down", 4);
    game.Key("Right");  // lookspring
    game.Key("Escape");

    game.Key("Down");
    game.Key("Return");  // sound
    ASSERT_TRUE(game.Photograph("15_sound"));
    game.Key("Down");
    game.Key("Right");  // sound volume
    game.Key("Escape");

    game.Key("Down");
    game.Key("Return");  // video
    ASSERT_TRUE(game.Photograph("16_video"));
    game.Key("Left");  // screen size
    game.Key("Escape");

    game.Key("Down");
    game.Key("Return");  // miscellaneous
    ASSERT_TRUE(game.Photograph("17_misc"));
    game.Key("Down", 6);
    game.Key("Right");  // bobbing items
    game.Key("Escape");
    game.Key("Escape");  // the main page
    game.Key("Escape");  // the game
    game.SetMainCursor(kOptions);

    ASSERT_TRUE(game.OpenConsole());
    EXPECT_TRUE(SettingsAsChanged(game, settings, "after the pages"));
    EXPECT_TRUE(game.Command("bind k", "\"k\" = \"+attack\""));
    // The two keys "attack" had are cleared (bound to nothing, or to the empty text).
    const GameWindow::Mark asked = game.Here();
    EXPECT_TRUE(game.Command("bind MOUSE1", "\"MOUSE1\" "));
    EXPECT_EQ(game.Since(asked).find("+attack"), std::string::npos) << game.Since(asked);
    game.CloseConsole();
    ASSERT_TRUE(QuitThroughMenu(game));

    ASSERT_TRUE(game.Start({"+map", "start"}));
    ASSERT_TRUE(game.OpenConsole());
    EXPECT_TRUE(SettingsAsChanged(game, settings, "after a restart"));
    EXPECT_TRUE(game.Command("bind k", "\"k\" = \"+attack\""));
    game.CloseConsole();
    ASSERT_TRUE(QuitThroughMenu(game));
}

// The server search, the player setup page, and a game hosted from the multiplayer pages: new game over
// TCP/IP, the LAN page's "OK", the game options' "begin game". The game then listens for players.
TEST(GameSystem, MenusHostANetworkGame) {
    START_DISPLAY_OR_SKIP(display);
    MenuGame game(display);
    ASSERT_TRUE(game.Start());

    ASSERT_TRUE(game.MainPage(kMultiplayer));
    game.Key("Return");
    ASSERT_TRUE(game.Photograph("20_multiplayer"));

    // A search with no server on the loopback address comes back to the LAN page.
    game.Key("Return");  // join a game
    game.Key("Return");  // TCP/IP
    game.Key("Up");      // the search
    game.Key("Return");
    ASSERT_TRUE(game.Photograph("27_search"));
    Pause(2);
    ASSERT_TRUE(game.Photograph("28_search_found_nothing"));
    Pause(3);
    game.Key("Escape");  // the network type
    game.Key("Escape");  // the multiplayer page

    game.Key("Down", 2);
    game.Key("Return");
    ASSERT_TRUE(game.Photograph("21_setup"));
    game.Key("Escape");

    // Back on the multiplayer page with its cursor on "Setup": one up is "New Game".
    game.Key("Up");
    game.Key("Return");
    ASSERT_TRUE(game.Photograph("22_network_type"));
    game.Key("Return");  // TCP/IP, the one transport here
    ASSERT_TRUE(game.Photograph("23_lan_new_game"));
    game.Key("Return");  // OK
    ASSERT_TRUE(game.Photograph("24_game_options"));
    game.Key("Right");  // the cursor rests on "begin game": Right there changes nothing
    game.Key("Down");
    game.Key("Right");  // one more player than the page offered
    ASSERT_TRUE(game.Photograph("25_game_options_changed"));
    game.Key("Up");
    const GameWindow::Mark mark = game.Here();
    game.Key("Return");
    ASSERT_TRUE(game.WaitFor(kLevelEntered, mark, kStartSeconds)) << game.Since(mark);

    ASSERT_TRUE(game.OpenConsole());
    EXPECT_EQ(game.Value("listen"), "1");
    const int players = std::atoi(game.Value("maxplayers").c_str());
    EXPECT_GE(players, 2);
    EXPECT_TRUE(game.Command("status", "(" + std::to_string(players) + " max)"));
    game.CloseConsole();
    ASSERT_TRUE(QuitThroughMenu(game));
}

// A dedicated server on the loopback address, joined from the LAN page by typing its address.
TEST(GameSystem, MenusJoinADedicatedServerByAddress) {
    START_DISPLAY_OR_SKIP(display);
    LoopbackServer server;
    ASSERT_TRUE(server.Start());

    MenuGame game(display);
    game.AvoidPort(server.port());
    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(game.MainPage(kMultiplayer));
    game.Key("Return");
    game.Key("Return");  // join a game
    game.Key("Return");  // TCP/IP: a join starts on the address line
    game.Type(server.address());
    ASSERT_TRUE(game.Photograph("26_lan_join"));
    const GameWindow::Mark mark = game.Here();
    game.Key("Return");
    ASSERT_TRUE(game.WaitFor(kLevelEntered, mark, kStartSeconds)) << game.Since(mark);
    EXPECT_TRUE(server.process().wait_for_output("entered the game", kCommandSeconds))
        << server.process().output();
    ASSERT_TRUE(QuitThroughMenu(game));
}

// The quick-menu editor: a title, one entry and its command typed in, saved as a menu file;
// the entry runs from the quick menu, and the file read back gives the same menu. A double
// quote typed into a field stays inside its value and runs nothing when the file is read.
TEST(GameSystem, MenusEditSaveAndRunAQuickMenu) {
    START_DISPLAY_OR_SKIP(display);
    MenuGame game(display);
    ASSERT_TRUE(game.Start({"+map", "start"}));
    ASSERT_TRUE(game.OpenConsole());
    game.Type("emenus");
    game.Key("Return");
    ASSERT_TRUE(game.Photograph("30_editor"));

    // Enter starts and ends an edit; the rows are title, picture, then caption and command
    // of each entry.
    game.Key("Return");
    game.Type("Tools");
    game.Key("Return");
    game.Key("Down", 2);
    game.Key("Return");
    game.Type("Say hello");
    game.Key("Return");
    game.Key("Down");
    game.Key("Return");
    game.Type("echo quick hello");
    game.Key("Return");
    game.Key("Down");
    game.Key("Return");
    game.Type("Sneaky");
    game.Key("Return");
    game.Key("Down");
    game.Key("Return");
    game.Type("echo a\";echo injected \"");
    game.Key("Return");
    ASSERT_TRUE(game.Photograph("31_editor_filled"));

    // Up from the second entry's command wraps to the save row.
    game.Key("Up", 6);
    GameWindow::Mark mark = game.Here();
    game.Key("Return");
    ASSERT_TRUE(game.WaitFor("Saved edit settings.", mark, kCommandSeconds)) << game.Since(mark);
    const std::string saved = ReadText(game.GameFile("new.menu.txt"));
    EXPECT_NE(saved.find("menu_0\t\t\"Tools\""), std::string::npos) << saved;
    EXPECT_NE(saved.find("menu_1\t\t\"Say hello\""), std::string::npos) << saved;
    EXPECT_NE(saved.find("xmenu_1\t\t\"echo quick hello\""), std::string::npos) << saved;

    // The quick menu is still shown; in its modal mode Enter runs the selected first entry.
    ASSERT_TRUE(game.OpenConsole());
    game.Type("qmodal");
    game.Key("Return");
    ASSERT_TRUE(game.Photograph("32_quick_menu"));
    mark = game.Here();
    game.Key("Return");
    EXPECT_TRUE(game.WaitFor("quick hello", mark, kCommandSeconds)) << game.Since(mark);
    game.Key("Escape");  // leaves the modal mode

    // Read back, the file rebuilds the entries and runs nothing of the quoted field.
    ASSERT_TRUE(game.OpenConsole());
    ASSERT_TRUE(game.Command("menu_clear", "]menu_clear"));
    mark = game.Here();
    ASSERT_TRUE(game.Command("menu new", "]menu new"));
    Pause(0.5);
    EXPECT_EQ(game.Value("menu_1"), "Say hello");
    EXPECT_EQ(game.Value("xmenu_1"), "echo quick hello");
    const std::string read = game.Since(mark);
    EXPECT_EQ(read.find("\ninjected"), std::string::npos) << read;
    game.CloseConsole();

    // The class-select page, opened from the console, for the pictures.
    ASSERT_TRUE(game.OpenConsole());
    game.Type("menu_misc2");
    game.Key("Return");
    ASSERT_TRUE(game.Photograph("33_class_select"));
    game.Key("Down");
    ASSERT_TRUE(game.Photograph("34_class_select_next"));
    game.Key("Escape");
    ASSERT_TRUE(QuitThroughMenu(game));
}

}  // namespace
