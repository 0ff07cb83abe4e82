// The windowed game played as a player plays it: each test has a virtual display of its own,
// real key and mouse events, and reads the game through its console log, its screenshots and
// the files it writes. The last test joins two windowed copies to a dedicated server.
#include "support/game_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

// The entity numbers of the "NNN:progs/player.mdl" lines of an "entities" listing.
std::set<std::string> ListedPlayers(const std::string& text) {
    std::set<std::string> numbers;
    const std::string model = ":progs/player.mdl";
    for (std::size_t at = text.find(model); at != std::string::npos; at = text.find(model, at + 1)) {
        std::size_t start = at;
        while (start > 0 && std::isdigit(static_cast<unsigned char>(text[start - 1]))) --start;
        if (start < at) numbers.insert(text.substr(start, at - start));
    }
    return numbers;
}

int Brightness(const Picture::Colour& c) {
    return (c.r + c.g + c.b) / 3;
}

int Difference(const Picture::Colour& a, const Picture::Colour& b) {
    return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}

std::string Describe(const Picture::Colour& c) {
    return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
}

// Starts the game on "start" and waits until the player is in the level with the console up.
::testing::AssertionResult EnterStart(GameWindow& game, std::vector<std::string> extra = {}) {
    extra.insert(extra.end(), {"+map", "start"});
    if (auto started = game.Start(extra); !started) return started;
    return game.OpenConsole();
}

TEST(GameSystem, WalksTurnsSavesLoadsRecordsPlaysBackAndQuits) {
    START_DISPLAY_OR_SKIP(display);
    GameWindow game(display);
    // The pointer-position mouse (the default); the playthrough turns with the direct one.
    ASSERT_TRUE(EnterStart(game));

    ViewPos start, walked, turned;
    ASSERT_TRUE(game.ViewPosition(start));
    EXPECT_NEAR(start.x, -448, 1);
    EXPECT_NEAR(start.y, 0, 1);

    // Holding W walks east along the hall, toward the door.
    game.CloseConsole();
    game.Hold("w", 0.6);
    ASSERT_TRUE(game.OpenConsole());
    ASSERT_TRUE(game.ViewPosition(walked));
    EXPECT_GT(walked.x, start.x + 40);
    EXPECT_NEAR(walked.y, start.y, 8);

    // Mouse motion to the right turns the view clockwise. The game takes the mouse a frame
    // after the console goes away (a slow frame on a loaded machine later), so motion is tried
    // again until it turns.
    for (int attempt = 0; attempt < 8; ++attempt) {
        game.CloseConsole();
        Pause(0.3);
        game.MoveMouse(150, 0);
        Pause(0.3);
        ASSERT_TRUE(game.OpenConsole());
        ASSERT_TRUE(game.ViewPosition(turned));
        if (turned.yaw != walked.yaw) break;
    }
    const float turn = std::fmod(turned.yaw - walked.yaw + 720.0f, 360.0f);
    EXPECT_GT(turn, 180.0f) << "yaw " << walked.yaw << " -> " << turned.yaw;
    EXPECT_LT(turn, 355.0f) << "yaw " << walked.yaw << " -> " << turned.yaw;

    // A saved game brings the player back to where it was saved.
    ASSERT_TRUE(game.Command("save s1", "done"));
    EXPECT_TRUE(std::filesystem::exists(game.GameFile("s1.sav")));
    game.CloseConsole();
    game.Hold("s", 0.5);
    ASSERT_TRUE(game.OpenConsole());
    ViewPos moved, loaded;
    ASSERT_TRUE(game.ViewPosition(moved));
    EXPECT_LT(moved.x, turned.x - 20);
    {
        const GameWindow::Mark mark = game.Here();
        ASSERT_TRUE(game.Command("load s1", kLevelEntered, kStartSeconds));
        ASSERT_TRUE(game.OpenConsole()) << game.Since(mark);
    }
    ASSERT_TRUE(game.ViewPosition(loaded));
    EXPECT_NEAR(loaded.x, turned.x, 2);
    EXPECT_NEAR(loaded.y, turned.y, 2);

    // A demo of a short walk; the map command it starts with puts the console away.
    ASSERT_TRUE(game.Command("record d1 start", kLevelEntered, kStartSeconds));
    ASSERT_TRUE(game.OpenConsole());
    game.CloseConsole();
    game.Hold("w", 0.4);
    ASSERT_TRUE(game.OpenConsole());
    ASSERT_TRUE(game.Command("stop", "Completed demo"));
    const auto demo_size = std::filesystem::file_size(game.GameFile("d1.dem"));
    EXPECT_GT(demo_size, 1000u);

    // Playback shows the level again; once it ends the console is full screen and takes the
    // keys. While it plays, keys go to the menu, so the test keeps asking until one echo lands.
    {
        const GameWindow::Mark mark = game.Here();
        game.Type("playdemo d1");
        game.Key("Return");
        ASSERT_TRUE(game.WaitFor("The Gatehouse", mark, kCommandSeconds)) << game.Since(mark);
        bool ended = false;
        for (double end = Now() + kStartSeconds; !ended && Now() < end;) {
            const GameWindow::Mark probe = game.Here();
            game.Type("echo played back");
            game.Key("Return");
            ended = game.WaitFor("played back", probe, 1);
        }
        ASSERT_TRUE(ended) << game.Since(mark);
    }

    // Quitting from the console needs no confirmation and leaves the configuration behind.
    game.Type("quit");
    game.Key("Return");
    EXPECT_EQ(game.WaitExit(kCommandSeconds), 0) << game.Output();
    const std::string config = ReadText(game.GameFile("config.cfg"));
    EXPECT_NE(config.find("bind w \"+forward\""), std::string::npos) << config;
}

// The share of green in a colour, against its red: light tinted red lowers it.
float GreenShare(const Picture::Colour& c) {
    return c.r ? static_cast<float>(c.g) / static_cast<float>(c.r) : 0.0f;
}

// Places in a screenshot from the start spot, facing east along the hall to the door.
struct Place {
    int x, y, w, h;
    Picture::Colour in(const Picture& picture) const { return picture.mean(x, y, w, h); }
    // The pixels of the place that differ clearly between two pictures.
    int changed(const Picture& a, const Picture& b) const {
        int count = 0;
        for (int row = y; row < y + h; ++row)
            for (int column = x; column < x + w; ++column)
                count += Difference(a.at(column, row), b.at(column, row)) > 60;
        return count;
    }
};
constexpr Place kArmour{239, 382, 8, 8}, kCrate{520, 368, 16, 16}, kPillar{194, 330, 8, 12};
constexpr Place kDoor{380, 270, 40, 50}, kNearFloor{60, 440, 300, 100};
constexpr Place kNorthWall{110, 150, 20, 20}, kSouthWall{670, 150, 20, 20}, kBackWall{290, 110, 20, 20};
// The status bar's health and shell counts.
constexpr Place kHealth{378, 566, 64, 28}, kShells{513, 566, 44, 28};

// The lamp by the south wall tints that wall red; the north wall keeps its bricks' colour.
void ExpectRedLampOnTheSouthWall(const Picture& hall, const char* how) {
    const Picture::Colour north = kNorthWall.in(hall), south = kSouthWall.in(hall);
    EXPECT_LT(GreenShare(south), GreenShare(north) - 0.2f)
        << how << ": north " << Describe(north) << " south " << Describe(south);
    EXPECT_GT(Brightness(south), 40) << how << ": the lit wall is dark";
}

TEST(GameSystem, ScreenshotsShowLightModelsDoorStatusBarAndText) {
    START_DISPLAY_OR_SKIP(display);
    GameWindow game(display);
    ASSERT_TRUE(EnterStart(game));
    game.CloseConsole();
    Picture hall;
    ASSERT_TRUE(game.Screenshot(hall));

    // The show pieces in their own colours: the green armour (K1), the orange crate (K2), the
    // pale stone pillar (K3).
    const Picture::Colour armour = kArmour.in(hall), crate = kCrate.in(hall), pillar = kPillar.in(hall);
    EXPECT_TRUE(armour.g > armour.r + 6 && armour.g > armour.b + 20) << "armour " << Describe(armour);
    EXPECT_TRUE(crate.r > crate.g + 30 && crate.g > crate.b + 20) << "crate " << Describe(crate);
    EXPECT_TRUE(pillar.b > 90 && pillar.r - pillar.b < 60) << "pillar " << Describe(pillar);
    ExpectRedLampOnTheSouthWall(hall, "multitexture");
    const Picture::Colour door = kDoor.in(hall);
    EXPECT_LT(Brightness(door), 80) << "door " << Describe(door);

    // A shot: the muzzle flash lights the floor in front of the player for a moment, and the
    // status bar counts one shell fewer while the health stays.
    {
        const GameWindow::Mark mark = game.Here();
        display.xdo({"keydown", "Control_L"});
        for (int i = 0; i < 8; ++i) game.Key("F12");
        display.xdo({"keyup", "Control_L"});
        ASSERT_TRUE(game.WaitFor("brimvale_008.tga", mark, kCommandSeconds)) << game.Since(mark);
        const std::vector<Picture> shots = game.ShotsSince(mark);
        ASSERT_EQ(shots.size(), 8u);
        int brightest = 0;
        for (const Picture& shot : shots) brightest = std::max(brightest, Brightness(kNearFloor.in(shot)));
        EXPECT_GT(brightest, Brightness(kNearFloor.in(hall)) + 12)
            << "floor " << Describe(kNearFloor.in(hall)) << " at most " << brightest;
        const Picture& after = shots.back();
        EXPECT_EQ(kHealth.changed(after, hall), 0);
        EXPECT_GT(kShells.changed(after, hall), 40);
        // The health count is drawn in the bar's amber digits.
        const Picture::Colour digits = kHealth.in(hall);
        EXPECT_TRUE(digits.r > digits.g && digits.g > digits.b) << Describe(digits);
    }

    // The door slides up as the player comes to it and stays open a while. Seen from one spot
    // away from it, it is open and then, once it has come down again, shut: the doorway
    // changes while the wall beside it stays.
    game.Hold("w", 2.3);
    game.Hold("s", 1.5);
    Pause(0.4);  // the player comes to rest
    Picture opened, shut;
    ASSERT_TRUE(game.Screenshot(opened));
    int doorway = 0;
    // Of the 2000 pixels where the door stands, most change; of the wall's 400 only brick edges
    // that the player's last creep shifts.
    for (double end = Now() + 8; doorway < 600 && Now() < end;) {
        Pause(0.5);
        ASSERT_TRUE(game.Screenshot(shut));
        doorway = kDoor.changed(opened, shut);
    }
    EXPECT_GE(doorway, 600) << "door " << Describe(kDoor.in(opened)) << " then " << Describe(kDoor.in(shut));
    EXPECT_LT(kBackWall.changed(opened, shut), 40);

    // Text: a console full of characters against one cleared.
    ASSERT_TRUE(game.OpenConsole());
    ASSERT_TRUE(game.Command("clear", "]"));
    Picture cleared, written;
    ASSERT_TRUE(game.Screenshot(cleared));
    // Entered without the console's question first, whose lines would show too.
    ASSERT_TRUE(game.Enter("echo MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM", "MMMM"));
    ASSERT_TRUE(game.Screenshot(written));
    int changed = 0, lit = 0;
    for (int y = 0; y < kShotHeight / 2; ++y) {
        for (int x = 0; x < kShotWidth / 2; ++x) {
            if (Difference(written.at(x, y), cleared.at(x, y)) > 90) ++changed;
            if (Brightness(written.at(x, y)) > 170) ++lit;
        }
    }
    // Forty 8x8 letters cover about 1500 pixels, most of them lit.
    EXPECT_GT(changed, 800);
    EXPECT_GT(lit, 800);
    EXPECT_LT(changed, 6000) << "more changed than one line of text";

    game.Type("quit");
    game.Key("Return");
    EXPECT_EQ(game.WaitExit(kCommandSeconds), 0);
}

TEST(GameSystem, LightmapsWithoutMultitextureLookTheSame) {
    START_DISPLAY_OR_SKIP(display);
    Picture two_pass, single_pass;
    for (bool nomtex : {false, true}) {
        GameWindow game(display);
        ASSERT_TRUE(
            EnterStart(game, nomtex ? std::vector<std::string>{"-nomtex"} : std::vector<std::string>{}));
        game.CloseConsole();
        ASSERT_TRUE(game.Screenshot(nomtex ? two_pass : single_pass));
        ASSERT_TRUE(game.OpenConsole());
        game.Type("quit");
        game.Key("Return");
        ASSERT_EQ(game.WaitExit(kCommandSeconds), 0);
    }
    ExpectRedLampOnTheSouthWall(two_pass, "-nomtex");
    for (const Place& place : {kNorthWall, kSouthWall, kNearFloor, kDoor, kCrate})
        EXPECT_LT(Difference(place.in(two_pass), place.in(single_pass)), 24)
            << Describe(place.in(two_pass)) << " against " << Describe(place.in(single_pass));
}

// A dedicated server on 127.0.0.1 and two windowed players, each on a display of its own.
TEST(GameSystem, TwoPlayersOnADedicatedServerSeeEachOther) {
    START_DISPLAY_OR_SKIP(first_display);
    VirtualDisplay second_display;
    ASSERT_TRUE(second_display.ok());

    LoopbackServer server;
    ASSERT_TRUE(server.Start());
    GameWindow first(first_display), second(second_display);
    for (GameWindow* game : {&first, &second}) {
        ASSERT_TRUE(game->Start({}, server.port()));
        ASSERT_TRUE(game->OpenConsole());
        ASSERT_TRUE(game->Command("connect " + server.address(), kLevelEntered, kStartSeconds));
        ASSERT_TRUE(game->OpenConsole());
    }

    // Each client's entity list holds two players: itself and the other.
    for (GameWindow* game : {&first, &second}) {
        // The other player's arrival may have put the console away.
        ASSERT_TRUE(game->OpenConsole());
        std::set<std::string> players;
        std::string listed;
        for (double end = Now() + kCommandSeconds; players.size() < 2 && Now() < end;) {
            const GameWindow::Mark mark = game->Here();
            ASSERT_TRUE(game->Command("entities", "  0:"));
            Pause(0.2);
            listed = game->Since(mark);
            players = ListedPlayers(listed);
        }
        EXPECT_EQ(players.size(), 2u) << listed;
    }
    for (GameWindow* game : {&first, &second}) {
        game->Type("quit");
        game->Key("Return");
        EXPECT_EQ(game->WaitExit(kCommandSeconds), 0) << game->Output();
    }
    EXPECT_EQ(server.Quit(kCommandSeconds), 0) << server.process().output();
}

}  // namespace
