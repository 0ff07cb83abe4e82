// The windowed game played as a player plays it: each test has a virtual display of its own,
// real key and mouse events, and reads the game through its console log, its screenshots and
// the files it writes. The last test joins two windowed copies to a dedicated server.
#include "support/display.h"
#include "support/process.h"
#include "support/temp_folder.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr double kStartSeconds = 30;
constexpr double kCommandSeconds = 10;
constexpr const char* kWindowName = "Brimvale";
// Printed when a client enters "start" and runs the level's own configuration.
constexpr const char* kLevelEntered = "ENV Environment loaded";
// The folder under the base folder that the game writes its configuration, saves and demos in.
constexpr const char* kGameFolder = "brimvale";
constexpr const char* kReady = "========Korva Initialized=========";

// The size of the window, and so of its screenshots, in the sample's default video mode.
constexpr int kShotWidth = 800, kShotHeight = 600;

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string ReadText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

struct ViewPos {
    float x = 0, y = 0, z = 0, pitch = 0, yaw = 0;
};

// The last "viewpos" answer in `text`.
bool ParseViewPos(const std::string& text, ViewPos& pos) {
    bool found = false;
    for (std::size_t at = text.find("Viewpos: ("); at != std::string::npos;
         at = text.find("Viewpos: (", at + 1)) {
        ViewPos read;
        if (std::sscanf(text.c_str() + at, "Viewpos: (%f %f %f) %f %f", &read.x, &read.y, &read.z,
                        &read.pitch, &read.yaw) == 5) {
            pos = read;
            found = true;
        }
    }
    return found;
}

// The screenshot names in every "Wrote brimvale_NNN.tga" line of `text`, in order.
std::vector<std::string> WrittenShots(const std::string& text) {
    std::vector<std::string> names;
    const std::string prefix = "Wrote ";
    for (std::size_t at = text.find(prefix + "brimvale_"); at != std::string::npos;
         at = text.find(prefix + "brimvale_", at + 1)) {
        const std::size_t start = at + prefix.size();
        const std::size_t end = text.find(".tga", start);
        if (end == std::string::npos) break;
        const std::string name = text.substr(start, end + 4 - start);
        if (name.find_first_of(" \n") == std::string::npos) names.push_back(name);
    }
    return names;
}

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

bool UdpPortFree(int port) {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) return false;
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool free = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return free;
}

int FreePort(int avoid = 0) {
    std::mt19937 random(static_cast<unsigned>(getpid() + avoid));
    for (int attempt = 0; attempt < 200; ++attempt) {
        const int port = 20000 + static_cast<int>(random() % 40000);
        if (port != avoid && UdpPortFree(port)) return port;
    }
    return 0;
}

// One windowed copy of the game on its own display, in a base folder of its own holding the
// sample game, with its console logs in that folder.
class Game {
public:
    explicit Game(const VirtualDisplay& display) : display_(display) {}
    ~Game() {
        if (process_) process_->wait_exit(0);
    }

    ::testing::AssertionResult Start(const std::vector<std::string>& extra) {
        std::error_code error;
        std::filesystem::copy(std::string(BRIMVALE_SAMPLE_DIR) + "/ov1", base_ / "ov1",
                              std::filesystem::copy_options::recursive, error);
        if (error) return ::testing::AssertionFailure() << "copying the sample: " << error.message();
        std::vector<std::string> args = {"-basedir", base_.path(), "-window", "-condebug"};
        args.insert(args.end(), extra.begin(), extra.end());
        // The logs land in the current folder.
        process_ = display_.run(BRIMVALE_PROGRAM, args, base_.path());
        std::string out;
        if (!display_.xdo({"search", "--sync", "--name", kWindowName}, &out, kStartSeconds))
            return ::testing::AssertionFailure() << "no window: " << out << Output();
        window_ = out.substr(0, out.find('\n'));
        // Without a window manager the focus is given straight to the window.
        display_.xdo({"windowfocus", "--sync", window_});
        return ::testing::AssertionSuccess();
    }

    std::string Folder(const std::string& name) const { return base_ / name; }
    std::string GameFile(const std::string& name) const {
        return base_ / (std::string(kGameFolder) + "/" + name);
    }

    // Both console logs: the game writes the server's while it serves a level.
    struct Mark {
        std::size_t client = 0, server = 0;
    };
    Mark Here() const { return {Log("brimvale_client.log").size(), Log("brimvale_server.log").size()}; }
    std::string Since(const Mark& mark) const {
        const std::string client = Log("brimvale_client.log");
        const std::string server = Log("brimvale_server.log");
        return (mark.client < client.size() ? client.substr(mark.client) : "") + "\n" +
               (mark.server < server.size() ? server.substr(mark.server) : "");
    }
    bool WaitFor(const std::string& text, const Mark& mark, double seconds) const {
        const double end = Now() + seconds;
        do {
            if (Since(mark).find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (process_) process_->read_pending();
        } while (Now() < end);
        return false;
    }

    void Key(const std::string& name) const { display_.xdo({"key", "--clearmodifiers", name}); }
    void Type(const std::string& text) const { display_.xdo({"type", "--delay", "8", text}); }
    // Holds `name` down for `seconds`.
    void Hold(const std::string& name, double seconds) const {
        display_.xdo({"keydown", name});
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        display_.xdo({"keyup", name});
    }
    void MoveMouse(int dx, int dy) const {
        display_.xdo({"mousemove_relative", "--", std::to_string(dx), std::to_string(dy)});
    }

    // Opens the console with the grave key and proves it open by asking for a variable whose
    // name holds no bound key, so that the letters do nothing while the game has the keys. A
    // first press may come before the game takes keys, or find the console already down: it
    // is tried again.
    ::testing::AssertionResult OpenConsole() {
        for (int attempt = 0; attempt < 5; ++attempt) {
            const Mark mark = Here();
            Key("grave");
            Type("fov");
            Key("Return");
            if (WaitFor("\"fov\" is", mark, 2)) return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "the console does not open\n" << Since({});
    }
    void CloseConsole() const { Key("grave"); }

    // Types `line` into the open console and waits for `expect` in what follows.
    ::testing::AssertionResult Command(const std::string& line, const std::string& expect,
                                       double seconds = kCommandSeconds) {
        const Mark mark = Here();
        Type(line);
        Key("Return");
        if (WaitFor(expect, mark, seconds)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "no \"" << expect << "\" after \"" << line << "\":\n"
                                             << Since(mark);
    }

    // Asks for the view's place; the console is opened again when the answer does not come
    // (a level's sign-on may put it away).
    ::testing::AssertionResult ViewPosition(ViewPos& pos) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            const Mark mark = Here();
            if (Command("viewpos", "Viewpos:", 2) && ParseViewPos(Since(mark), pos))
                return ::testing::AssertionSuccess();
            if (auto open = OpenConsole(); !open) return open;
        }
        return ::testing::AssertionFailure() << "no view position";
    }

    // A screenshot with the key the default bindings give it, so that the console stays up.
    ::testing::AssertionResult Screenshot(Picture& picture) {
        const Mark mark = Here();
        Key("F12");
        if (!WaitFor(".tga", mark, kCommandSeconds)) return ::testing::AssertionFailure() << "no screenshot";
        return LastShot(mark, picture);
    }
    ::testing::AssertionResult LastShot(const Mark& mark, Picture& picture) const {
        const std::string text = Since(mark);
        const std::vector<std::string> names = WrittenShots(text);
        if (names.empty()) return ::testing::AssertionFailure() << text;
        const std::string& name = names.back();
        if (!ReadTga(base_ / ("shots/" + name), picture))
            return ::testing::AssertionFailure() << "unreadable " << name;
        if (picture.width != kShotWidth || picture.height != kShotHeight)
            return ::testing::AssertionFailure() << "shot of " << picture.width << "x" << picture.height;
        return ::testing::AssertionSuccess();
    }
    // Every screenshot written after `mark`, in order.
    std::vector<Picture> ShotsSince(const Mark& mark) const {
        std::vector<Picture> pictures;
        for (const std::string& name : WrittenShots(Since(mark))) {
            Picture picture;
            if (ReadTga(base_ / ("shots/" + name), picture)) pictures.push_back(picture);
        }
        return pictures;
    }

    int WaitExit(double seconds) { return process_->wait_exit(seconds); }
    std::string Output() const { return process_ ? process_->output() : std::string(); }

private:
    std::string Log(const char* name) const { return ReadText(base_ / name); }

    const VirtualDisplay& display_;
    TempFolder base_;
    std::unique_ptr<ChildProcess> process_;
    std::string window_;
};

#define START_DISPLAY_OR_SKIP(display) \
    VirtualDisplay display;            \
    if (!display.ok()) GTEST_SKIP() << "no virtual display or input tool"

// Starts the game on "start" and waits until the player is in the level with the console up.
::testing::AssertionResult EnterStart(Game& game, std::vector<std::string> extra = {}) {
    const Game::Mark mark = game.Here();
    extra.insert(extra.end(), {"+map", "start"});
    auto started = game.Start(extra);
    if (!started) return started;
    if (!game.WaitFor(kLevelEntered, mark, kStartSeconds))
        return ::testing::AssertionFailure() << "never entered the level\n"
                                             << game.Since(mark) << game.Output();
    return game.OpenConsole();
}

TEST(GameSystem, WalksTurnsSavesLoadsRecordsPlaysBackAndQuits) {
    START_DISPLAY_OR_SKIP(display);
    Game game(display);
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
    // after the console goes up, so motion is tried again until it turns.
    for (int attempt = 0; attempt < 4; ++attempt) {
        game.CloseConsole();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        game.MoveMouse(150, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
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
        const Game::Mark mark = game.Here();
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
        const Game::Mark mark = game.Here();
        game.Type("playdemo d1");
        game.Key("Return");
        ASSERT_TRUE(game.WaitFor("The Gatehouse", mark, kCommandSeconds)) << game.Since(mark);
        bool ended = false;
        for (double end = Now() + kStartSeconds; !ended && Now() < end;) {
            const Game::Mark probe = game.Here();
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
    Game game(display);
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
        const Game::Mark mark = game.Here();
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
    std::this_thread::sleep_for(std::chrono::milliseconds(400));  // the player comes to rest
    Picture opened, shut;
    ASSERT_TRUE(game.Screenshot(opened));
    int doorway = 0;
    // Of the 2000 pixels where the door stands, most change; of the wall's 400 only brick edges
    // that the player's last creep shifts.
    for (double end = Now() + 8; doorway < 600 && Now() < end;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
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
    ASSERT_TRUE(game.Command("echo MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM", "MMMM"));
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
        Game game(display);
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

    TempFolder server_base;
    std::error_code error;
    std::filesystem::copy(std::string(BRIMVALE_SAMPLE_DIR) + "/ov1", server_base / "ov1",
                          std::filesystem::copy_options::recursive, error);
    ASSERT_FALSE(error) << error.message();
    const int port = FreePort();
    ASSERT_NE(port, 0);
    ChildProcess server(BRIMVALE_PROGRAM,
                        {"-dedicated", "4", "-ip", "127.0.0.1", "-port", std::to_string(port), "-basedir",
                         server_base.path(), "+map", "start"},
                        server_base.path());
    ASSERT_TRUE(server.wait_for_output(kReady, kStartSeconds)) << server.output();

    const std::string address = "127.0.0.1:" + std::to_string(port);
    Game first(first_display), second(second_display);
    for (Game* game : {&first, &second}) {
        const Game::Mark mark = game->Here();
        ASSERT_TRUE(
            game->Start({"-ip", "127.0.0.1", "-port", std::to_string(FreePort(port)), "+echo", "started"}));
        ASSERT_TRUE(game->WaitFor("started", mark, kStartSeconds)) << game->Since(mark);
        ASSERT_TRUE(game->OpenConsole());
        ASSERT_TRUE(game->Command("connect " + address, kLevelEntered, kStartSeconds));
        ASSERT_TRUE(game->OpenConsole());
    }

    // Each client's entity list holds two players: itself and the other.
    for (Game* game : {&first, &second}) {
        // The other player's arrival may have put the console away.
        ASSERT_TRUE(game->OpenConsole());
        std::set<std::string> players;
        std::string listed;
        for (double end = Now() + kCommandSeconds; players.size() < 2 && Now() < end;) {
            const Game::Mark mark = game->Here();
            ASSERT_TRUE(game->Command("entities", "  0:"));
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            listed = game->Since(mark);
            players = ListedPlayers(listed);
        }
        EXPECT_EQ(players.size(), 2u) << listed;
    }
    for (Game* game : {&first, &second}) {
        game->Type("quit");
        game->Key("Return");
        EXPECT_EQ(game->WaitExit(kCommandSeconds), 0) << game->Output();
    }
    server.write("quit\n");
    EXPECT_EQ(server.wait_exit(kCommandSeconds), 0) << server.output();
}

}  // namespace
