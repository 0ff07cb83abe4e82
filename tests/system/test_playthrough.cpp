// The real program played through on the sample as a player plays it: one single-player game
// from the menu to the quit page, and a dedicated server that takes two windowed players
// through a change of level. Each step is proved by the console log, the entities the server
// prints, or a screenshot read as pixels.
#include "support/game_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// The main page's entries, and the single-player page's first three.
enum MainEntry { kSinglePlayer = 0, kQuit = 4, kMainEntries = 5 };
enum SinglePlayerEntry { kNewGame = 0, kLoad = 1, kSave = 2 };

// The player's entity in a single-player level.
constexpr int kPlayer = 1;
constexpr float kFullHealth = 100;
// The med kit heals this much, and a change of level starts the player with at least half
// health.
constexpr float kMedkitHeal = 25;
constexpr float kLeastCarriedHealth = 50;

// Places of the sample's levels.
struct Point {
    float x, y, z;
};
// The trigger of the exit from "start" into "ashvault", on the ledge beyond the forge.
constexpr Point kExitGate{1240, 0, 184};
constexpr Point kVaultStart{64, 0, 24};
// The floor of the room around it, where a player's origin stands.
struct Room {
    float x0, y0, x1, y1, z;
    bool Holds(const ViewPos& pos) const {
        return pos.x >= x0 && pos.x <= x1 && pos.y >= y0 && pos.y <= y1 && std::fabs(pos.z - z) < 2;
    }
};
constexpr Room kArrivalRoom{16, -176, 368, 176, 24};
// The view from the forge's show spot (impulse 14) to where a crawler that has crossed the
// bridge stands to bite: its pitch and yaw.
constexpr ViewPos kBridgeEnd{0, 0, 0, 13, 35};
// Where the player's eye is above its origin, and a body's middle above a crawler's.
constexpr float kPlayerEye = 22, kCrawlerMiddle = 8;

// Pixels of a screenshot.
struct Area {
    int x, y, w, h;
};
// The status bar's health count.
constexpr Area kHealthCount{378, 566, 64, 28};
// The middle of the screen, where the menu pages draw their plaques and entries.
constexpr Area kMenuMiddle{200, 100, 400, 350};

// The pixels of `area` that differ clearly between two pictures.
int Changed(const Picture& a, const Picture& b, const Area& area) {
    int count = 0;
    for (int y = area.y; y < area.y + area.h; ++y)
        for (int x = area.x; x < area.x + area.w; ++x) {
            const Picture::Colour p = a.at(x, y), q = b.at(x, y);
            count += std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b) > 60;
        }
    return count;
}

// The angles from `eye` to `target`: pitch positive down, as "viewpos" gives it.
void AnglesTo(const Point& eye, const Point& target, float& pitch, float& yaw) {
    const float dx = target.x - eye.x, dy = target.y - eye.y, dz = target.z - eye.z;
    constexpr float kDegrees = 180.0f / 3.14159265f;
    yaw = std::atan2(dy, dx) * kDegrees;
    pitch = -std::atan2(dz, std::hypot(dx, dy)) * kDegrees;
}

Point Origin(const EdictFields& fields) {
    Point p{0, 0, 0};
    const auto found = fields.find("origin");
    if (found != fields.end()) std::sscanf(found->second.c_str(), "'%f %f %f'", &p.x, &p.y, &p.z);
    return p;
}

::testing::AssertionResult Entity(GameWindow& game, int number, EdictFields& fields) {
    std::map<int, EdictFields> edicts;
    if (auto printed = game.Edicts(edicts, number); !printed) return printed;
    fields = edicts[number];
    return ::testing::AssertionSuccess();
}

float PlayerField(GameWindow& game, const char* name) {
    EdictFields player;
    EXPECT_TRUE(Entity(game, kPlayer, player));
    return EdictNumber(player, name);
}

// Opens the main page with Escape from the game or the start-up console; the page opens on
// the entry it was left at.
void EscapeToMainPage(GameWindow& game) {
    // Time for a console that was just put away to give the keys back, and for the page to
    // open before the next key.
    Pause(0.3);
    game.Key("Escape");
    Pause(0.3);
}

// Opens the main page, then the single-player page, whose cursor was left on `from`, and
// there the page of `entry`.
void SinglePlayerPage(GameWindow& game, int from, int entry) {
    EscapeToMainPage(game);
    game.Key("Return");
    if (entry > from) game.Key("Down", entry - from);
    if (entry < from) game.Key("Up", from - entry);
    game.Key("Return");
}

// Start, menu, new game, a fight with the crawler, the med kit, a save and its load, the exit
// to the next level, death and a new life there, and the quit page.
TEST(GameSystem, PlaysThroughFromTheMenuToTheQuitPage) {
    START_DISPLAY_OR_SKIP(display);
    GameWindow game(display);
    // The direct mouse; the walking test turns with the pointer-position one.
    ASSERT_TRUE(game.Start({"-dinput"}));

    // No level on the command line: the start-up console, then Escape shows the main page.
    Picture console, menu;
    ASSERT_TRUE(game.Screenshot(console, "play01_console"));
    EscapeToMainPage(game);
    ASSERT_TRUE(game.Screenshot(menu, "play02_menu"));
    EXPECT_GT(Changed(console, menu, kMenuMiddle), 20000) << "the main page does not show";

    // Single Player, New Game.
    {
        const GameWindow::Mark mark = game.Here();
        game.Key("Return");
        game.Key("Return");
        ASSERT_TRUE(game.WaitFor(kLevelEntered, mark, kStartSeconds)) << game.Since(mark);
    }
    std::map<int, EdictFields> level;
    ASSERT_TRUE(game.Edicts(level));
    const int crawler = FindEdict(level, "critter_ashcrawler"), medkit = FindEdict(level, "pickup_medkit");
    ASSERT_GT(crawler, kPlayer);
    ASSERT_GT(medkit, kPlayer);
    EXPECT_EQ(EdictNumber(level[kPlayer], "health"), kFullHealth);
    const float first_shells = EdictNumber(level[kPlayer], "ammo_shells");
    EXPECT_GT(first_shells, 0);

    // The fight: from the forge's show spot the crawler is seen at once; it crosses the
    // bridge and bites. The player turns with the mouse to where it comes off the bridge,
    // and once bitten to the crawler itself, and shoots.
    ASSERT_TRUE(game.Command("impulse 14", "]impulse 14"));
    game.CloseConsole();
    ASSERT_TRUE(game.TurnTo(kBridgeEnd.pitch, kBridgeEnd.yaw, 4));
    game.CloseConsole();
    float health = kFullHealth;
    for (double end = Now() + 30; health >= kFullHealth && Now() < end;) {
        Pause(0.5);
        health = PlayerField(game, "health");
        game.CloseConsole();
    }
    ASSERT_LT(health, kFullHealth) << "the crawler never bit";
    EdictFields beast;
    for (int volley = 0; volley < 8; ++volley) {
        EdictFields player;
        ASSERT_TRUE(Entity(game, kPlayer, player));
        ASSERT_TRUE(Entity(game, crawler, beast));
        if (EdictNumber(beast, "health") <= 0) break;
        Point eye = Origin(player), body = Origin(beast);
        eye.z += kPlayerEye;
        body.z += kCrawlerMiddle;
        float pitch = 0, yaw = 0;
        AnglesTo(eye, body, pitch, yaw);
        ASSERT_TRUE(game.TurnTo(pitch, yaw, 4));
        game.CloseConsole();
        game.Hold("Control_L", 1.2);
    }
    EXPECT_LE(EdictNumber(beast, "health"), 0) << "the crawler lives";
    EXPECT_EQ(EdictNumber(beast, "solid"), 0) << "its body still blocks";
    health = PlayerField(game, "health");
    ASSERT_GT(health, 0);
    ASSERT_LT(health, kFullHealth);
    const float shells = PlayerField(game, "ammo_shells");
    EXPECT_LE(shells, first_shells - 3) << "three shots kill it";

    // The med kit stands at the courtyard's show spot: it heals the hurt player who arrives
    // there once; the status bar counts the health up and the kit is gone.
    {
        Picture hurt, healed;
        game.CloseConsole();
        ASSERT_TRUE(game.Screenshot(hurt, "play03_hurt"));
        const GameWindow::Mark mark = game.Here();
        ASSERT_TRUE(game.Command("impulse 11", "]impulse 11"));
        game.CloseConsole();
        ASSERT_TRUE(game.WaitFor("You receive 25 health", mark, kCommandSeconds)) << game.Since(mark);
        ASSERT_TRUE(game.Screenshot(healed, "play04_healed"));
        EXPECT_GT(Changed(hurt, healed, kHealthCount), 40);
        EXPECT_EQ(PlayerField(game, "health"), std::min(health + kMedkitHeal, kFullHealth));
        EdictFields kit;
        ASSERT_TRUE(Entity(game, medkit, kit));
        EXPECT_EQ(kit.count("model"), 0u) << "the med kit still shows";
        EXPECT_EQ(EdictNumber(kit, "solid"), 0);
    }
    health = PlayerField(game, "health");

    // Saved from the menu to the first slot; a shot and a step away; loaded from the menu.
    ViewPos saved, moved, loaded;
    ASSERT_TRUE(game.ViewPosition(saved));
    game.CloseConsole();
    {
        const GameWindow::Mark mark = game.Here();
        SinglePlayerPage(game, kNewGame, kSave);
        ASSERT_TRUE(game.Screenshot(menu, "play05_save"));
        game.Key("Return");
        ASSERT_TRUE(game.WaitFor("done", mark, kCommandSeconds)) << game.Since(mark);
        EXPECT_TRUE(std::filesystem::exists(game.GameFile("s0.sav")));
    }
    game.Hold("Control_L", 0.3);
    game.Hold("s", 0.5);
    ASSERT_TRUE(game.ViewPosition(moved));
    EXPECT_GT(std::hypot(moved.x - saved.x, moved.y - saved.y), 20);
    EXPECT_LT(PlayerField(game, "ammo_shells"), shells);
    game.CloseConsole();
    {
        const GameWindow::Mark mark = game.Here();
        SinglePlayerPage(game, kSave, kLoad);
        ASSERT_TRUE(game.Screenshot(menu, "play06_load"));
        game.Key("Return");
        ASSERT_TRUE(game.WaitFor(kLevelEntered, mark, kStartSeconds)) << game.Since(mark);
    }
    ASSERT_TRUE(game.ViewPosition(loaded));
    EXPECT_NEAR(loaded.x, saved.x, 2);
    EXPECT_NEAR(loaded.y, saved.y, 2);
    EXPECT_EQ(PlayerField(game, "health"), health);
    EXPECT_EQ(PlayerField(game, "ammo_shells"), shells);
    ASSERT_TRUE(Entity(game, crawler, beast));
    EXPECT_LE(EdictNumber(beast, "health"), 0) << "the crawler came back to life";

    // To the exit: from the forge's show spot the player flies through the walls (noclip), up
    // to the height of the exit's trigger on a key bound to rising, then straight into the
    // trigger with the mouse to aim and W to go.
    ASSERT_TRUE(game.Command("impulse 14", "]impulse 14"));
    game.CloseConsole();
    Pause(0.3);
    ASSERT_TRUE(game.Command("noclip", "noclip ON"));
    ASSERT_TRUE(game.Command("bind u +moveup", "]bind u +moveup"));
    {
        ViewPos pos;
        for (int rise = 0; rise < 12; ++rise) {
            ASSERT_TRUE(game.ViewPosition(pos));
            if (pos.z >= kExitGate.z - 50) break;
            game.CloseConsole();
            game.Hold("u", 0.3);
        }
        ASSERT_GE(pos.z, kExitGate.z - 50);
        ASSERT_LE(pos.z, kExitGate.z + 50);
        float pitch = 0, yaw = 0;
        AnglesTo({pos.x, pos.y, pos.z}, kExitGate, pitch, yaw);
        ASSERT_TRUE(game.TurnTo(0, yaw, 2));
        game.CloseConsole();
        const GameWindow::Mark mark = game.Here();
        for (double end = Now() + 20;
             Now() < end && game.Since(mark).find("left the level") == std::string::npos;)
            game.Hold("w", 0.25);
        ASSERT_TRUE(game.WaitFor("The Ash Vault", mark, kStartSeconds)) << game.Since(mark);
        ASSERT_TRUE(game.WaitFor(kSpawned, mark, kStartSeconds)) << game.Since(mark);
    }
    // The exit carries the health and the shells into the next level. The player stands on
    // the floor of its arrival room, which W, still held a moment, may have walked it into.
    ViewPos arrived;
    ASSERT_TRUE(game.ViewPosition(arrived));
    EXPECT_TRUE(kArrivalRoom.Holds(arrived)) << arrived.x << " " << arrived.y << " " << arrived.z;
    EXPECT_EQ(PlayerField(game, "health"), std::max(health, kLeastCarriedHealth));
    EXPECT_EQ(PlayerField(game, "ammo_shells"), shells);

    // Death, and a new life at the level's start with the fire button.
    Picture alive, dead, again;
    game.CloseConsole();
    ASSERT_TRUE(game.Screenshot(alive, "play07_arrived"));
    ASSERT_TRUE(game.Command("kill", "died"));
    EXPECT_LE(PlayerField(game, "health"), 0);
    EXPECT_EQ(PlayerField(game, "dead"), 1);
    game.CloseConsole();
    Pause(0.5);
    ASSERT_TRUE(game.Screenshot(dead, "play08_dead"));
    EXPECT_GT(Changed(alive, dead, kHealthCount), 40);
    health = 0;
    for (int press = 0; press < 10 && health <= 0; ++press) {
        game.Hold("Control_L", 0.5);
        health = PlayerField(game, "health");
        game.CloseConsole();
    }
    EXPECT_EQ(health, kFullHealth);
    EXPECT_EQ(PlayerField(game, "dead"), 0);
    ASSERT_TRUE(game.ViewPosition(arrived));
    EXPECT_NEAR(arrived.x, kVaultStart.x, 24);
    EXPECT_NEAR(arrived.y, kVaultStart.y, 24);
    game.CloseConsole();
    ASSERT_TRUE(game.Screenshot(again, "play09_respawned"));
    EXPECT_GT(Changed(dead, again, kHealthCount), 40);

    // The quit page, from the main page, answered 'y'; the configuration is written.
    EscapeToMainPage(game);
    game.Key("Down", (kQuit - kSinglePlayer + kMainEntries) % kMainEntries);
    game.Key("Return");
    Picture quit;
    ASSERT_TRUE(game.Screenshot(quit, "play10_quit"));
    EXPECT_GT(Changed(again, quit, kMenuMiddle), 20000) << "the quit page does not show";
    game.Key("y");
    EXPECT_EQ(game.WaitExit(kCommandSeconds), 0) << game.Output();
    const std::string config = ReadText(game.GameFile("config.cfg"));
    EXPECT_NE(config.find("bind w \"+forward\""), std::string::npos) << config;
}

// The players listed by "status" in `text`.
std::set<std::string> StatusNames(const std::string& text, const std::vector<std::string>& names) {
    std::set<std::string> listed;
    for (const std::string& name : names)
        if (text.find(" " + name + " ") != std::string::npos) listed.insert(name);
    return listed;
}

// A dedicated server on 127.0.0.1 and two windowed players on one display; the server's
// console changes the level and both follow, still listed together.
TEST(GameSystem, TwoPlayersFollowTheDedicatedServerToTheNextLevel) {
    START_DISPLAY_OR_SKIP(display);
    LoopbackServer server;
    ASSERT_TRUE(server.Start());
    const std::vector<std::string> names = {"alder", "birch"};
    GameWindow first(display), second(display);
    GameWindow* const games[] = {&first, &second};
    for (int i = 0; i < 2; ++i) {
        GameWindow& game = *games[i];
        ASSERT_TRUE(game.Start({"+name", names[i]}, server.port()));
        ASSERT_TRUE(game.OpenConsole());
        ASSERT_TRUE(game.Command("connect " + server.address(), kLevelEntered, kStartSeconds));
    }

    // Each player asks the server who plays, until both are listed on `map`.
    auto both_listed = [&](GameWindow& game, const std::string& map) {
        std::string answer;
        for (double end = Now() + kStartSeconds; Now() < end;) {
            const GameWindow::Mark mark = game.Here();
            if (auto asked = game.Command("status", "players:"); !asked) return asked;
            Pause(0.3);
            answer = game.Since(mark);
            if (answer.find("map:     " + map) != std::string::npos && StatusNames(answer, names).size() == 2)
                return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "not both on " << map << ":\n" << answer;
    };
    for (GameWindow* game : games) EXPECT_TRUE(both_listed(*game, "start"));

    const GameWindow::Mark marks[] = {first.Here(), second.Here()};
    server.process().write("changelevel ashvault\n");
    for (int i = 0; i < 2; ++i) {
        GameWindow& game = *games[i];
        ASSERT_TRUE(game.WaitFor("The Ash Vault", marks[i], kStartSeconds)) << game.Since(marks[i]);
        ASSERT_TRUE(game.WaitFor(kSpawned, marks[i], kStartSeconds)) << game.Since(marks[i]);
    }
    for (GameWindow* game : games) {
        EXPECT_TRUE(both_listed(*game, "ashvault"));
        ViewPos pos;
        ASSERT_TRUE(game->ViewPosition(pos));
        EXPECT_LT(std::hypot(pos.x - kVaultStart.x, pos.y - kVaultStart.y), 200) << pos.x << " " << pos.y;
    }

    for (GameWindow* game : games) {
        ASSERT_TRUE(game->OpenConsole());
        game->Type("quit");
        game->Key("Return");
        EXPECT_EQ(game->WaitExit(kCommandSeconds), 0) << game->Output();
    }
    EXPECT_EQ(server.Quit(kCommandSeconds), 0) << server.process().output();
}

}  // namespace
