// The windowed game played as a player plays it, for the system tests: the real program on a
// virtual display, keys and mouse motion sent to its window, its console logs read back, its
// console driven, and its screenshots read as pictures.
//
// Keys reach the game in the frame that reads them, but the console key's binding runs from
// the command buffer a frame later, and a frame of a busy level under a software renderer can
// take a tenth of a second. So every step that moves the console waits for it to have moved
// (kConsoleSettleSeconds) before the next key, text is typed at a pace a slow frame keeps up
// with, and every line typed at the console is proved by its echo in the log and typed again
// when the echo is missing. Waits on the game are bounded, and long enough for a loaded
// machine: what a test checks is the log or the picture, never the time taken.
#pragma once

#include "support/display.h"
#include "support/process.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

// How long the game may take to show its window and enter a level: under the sanitizers and
// strace on a loaded machine a start has once taken over 30 s.
constexpr double kStartSeconds = 60;
// How long a command or a key's effect may take to show in the log.
constexpr double kCommandSeconds = 10;
// Printed when a client enters the sample's "start" and runs the level's own configuration.
constexpr const char* kLevelEntered = "ENV Environment loaded";
// Printed when a client is given its place in any level, at the end of its sign-on.
constexpr const char* kSpawned = "improved aim disabled";
// The folder under the base folder that the game writes its configuration, saves and demos in.
constexpr const char* kGameFolder = "brimvale";
// Printed by a dedicated server once it serves.
constexpr const char* kReady = "========Korva Initialized=========";
// The size of the window, and so of its screenshots, in the sample's default video mode.
constexpr int kShotWidth = 800, kShotHeight = 600;

// Skips the test on a machine without the virtual display or the input tool.
#define START_DISPLAY_OR_SKIP(display) \
    VirtualDisplay display;            \
    if (!display.ok()) GTEST_SKIP() << "no virtual display or input tool"

// Seconds on a steady clock.
double Now();
void Pause(double seconds);
// The whole file at `path`, or "" when it cannot be read.
std::string ReadText(const std::string& path);
// Whether nothing holds UDP `port` on the loopback address now.
bool UdpPortFree(int port);
// A UDP port on the loopback address that nothing holds now, other than `avoid`; 0 when none
// was found.
int FreeUdpPort(int avoid = 0);

// The player's view, as "viewpos" prints it.
struct ViewPos {
    float x = 0, y = 0, z = 0, pitch = 0, yaw = 0;
};
// The last "viewpos" answer in `text`; false when there is none.
bool ParseViewPos(const std::string& text, ViewPos& pos);
// The value in the last `"name" is "value"` answer of `text`, or "" when there is none.
std::string AnsweredValue(const std::string& text, const std::string& name);
// The screenshot names in every "Wrote brimvale_NNN.tga" line of `text`, in order.
std::vector<std::string> WrittenShots(const std::string& text);

// The fields of one entity of a served level as "edict" prints them, name to value; a field
// that is zero is not printed.
using EdictFields = std::map<std::string, std::string>;
// The entities that "edict" or "edicts" printed in `text`, by number; a later print of an
// entity replaces an earlier one.
std::map<int, EdictFields> ParseEdicts(const std::string& text);
// The number in field `name`: 0 when the field is not printed.
float EdictNumber(const EdictFields& fields, const std::string& name);
// The number of the first entity of `classname` in `edicts`, or -1.
int FindEdict(const std::map<int, EdictFields>& edicts, const std::string& classname);

// One windowed copy of the game on `display`, in a base folder of its own holding the sample
// game. The folder outlives a restart, so that what one run saves the next finds; the
// program is killed with the object if it is still running.
class GameWindow {
public:
    explicit GameWindow(const VirtualDisplay& display);
    ~GameWindow();
    GameWindow(const GameWindow&) = delete;
    GameWindow& operator=(const GameWindow&) = delete;

    // How Start runs the program, for tests that watch what it does to the file system: its
    // current folder, where its logs land (the base folder when empty), and words put before
    // the program on the command line: environment assignments ("NAME=value"), then a
    // program that runs it (a tracer) with that program's own switches.
    struct Launch {
        std::string folder;
        std::vector<std::string> prefix;
    };
    void SetLaunch(const Launch& launch) { launch_ = launch; }

    // Starts the program with `extra` after the base folder, the window and the logs, and
    // waits until it has its window and is ready: in the level when `extra` holds "+map",
    // else through its start-up script. Unless `extra` gives "-port", it takes a free port
    // (not `avoid_port`) on the loopback address.
    ::testing::AssertionResult Start(const std::vector<std::string>& extra = {}, int avoid_port = 0);
    // The exit status within `seconds`, or -1 (the program is then killed).
    int WaitExit(double seconds);
    // What the program wrote on its standard output and error.
    std::string Output() const;
    // Whether the program still runs; false before Start.
    bool Running();
    // The signal that ended the program, 0 while it runs or when it exited by itself.
    int ExitSignal() const;
    // The running program's process number (for what the system shows of it), -1 before Start.
    int Pid() const;

    std::string Folder(const std::string& name) const;
    std::string GameFile(const std::string& name) const;

    // A place in both console logs (the game writes the server's while it serves a level).
    struct Mark {
        std::size_t client = 0, server = 0;
    };
    Mark Here() const;
    // What both logs gained since `mark`, the client's first. Since({}) is the whole of both.
    std::string Since(const Mark& mark) const;
    // Waits at most `seconds` for `text` after `mark`; true when it came.
    bool WaitFor(const std::string& text, const Mark& mark, double seconds) const;

    // Presses and releases `name` (an input tool key name) `times` times, each followed by
    // time for a frame to take it. These three may move the console, so the next OpenConsole
    // presses the console key rather than trusting it to be down.
    void Key(const std::string& name, int times = 1);
    // Types `text` at a pace that a slow frame keeps up with.
    void Type(const std::string& text);
    // Holds `name` down for `seconds`.
    void Hold(const std::string& name, double seconds);
    void MoveMouse(int dx, int dy) const;

    // Makes sure that the console is down and has the keys, proving it with a question whose
    // letters no key of the game is bound to. The console key is pressed when the console is
    // not known to be down (a level's start gives the keys to the game), and again whenever
    // no line of the question reached the console.
    ::testing::AssertionResult OpenConsole();
    // Puts the console away (the game must be in a level) and waits until the game has the keys.
    void CloseConsole();
    // Proves the console open, types `line`, and waits `seconds` for `expect` after it. A line
    // that lost letters or went to the game (its echo is missing) is typed again.
    ::testing::AssertionResult Command(const std::string& line, const std::string& expect,
                                       double seconds = kCommandSeconds);
    // Command without the question first, for an open console whose picture is checked; the
    // question is asked only when the line's echo is missing.
    ::testing::AssertionResult Enter(const std::string& line, const std::string& expect,
                                     double seconds = kCommandSeconds);
    // The value of a console variable, or "?" when no answer came.
    std::string Value(const std::string& name);
    // The view's place, asked at the console.
    ::testing::AssertionResult ViewPosition(ViewPos& pos);
    // Turns the view with the mouse until "viewpos" gives `pitch` (positive looks down) and
    // `yaw` within `tolerance` degrees; the console is down at the end. Each turn is measured,
    // since the game misses motion in the frames after the console goes away. A game started
    // with "-dinput" reads motion events and takes all the rest; without it the game polls the
    // pointer's place, which misses much of the input tool's motion.
    ::testing::AssertionResult TurnTo(float pitch, float yaw, float tolerance);
    // Prints entity `number` of the level this game serves, or every entity when it is -1,
    // and reads the print.
    ::testing::AssertionResult Edicts(std::map<int, EdictFields>& edicts, int number = -1);

    // Takes a screenshot with the key the sample binds to it (the console stays as it is) and
    // reads it; under SHOTS_DIR, when that is set and `keep` is given, it is kept as `keep`.png.
    ::testing::AssertionResult Screenshot(Picture& picture, const std::string& keep = "");
    // Reads the last screenshot written after `mark`.
    ::testing::AssertionResult LastShot(const Mark& mark, Picture& picture) const;
    // Every readable screenshot written after `mark`, in order.
    std::vector<Picture> ShotsSince(const Mark& mark) const;
    // Photographs the window from the display as `name`.png, into BRIMVALE_MENU_SHOTS or else
    // the base folder, for a person to look at. Without the grabber it takes none and succeeds.
    ::testing::AssertionResult Photograph(const std::string& name) const;

private:
    ::testing::AssertionResult FindWindow();
    ::testing::AssertionResult Submit(const std::string& line, const std::string& expect, double seconds,
                                      bool prove_first);
    void Press(const std::string& name) const;
    void TypeText(const std::string& text) const;
    std::string Log(const char* name) const;

    std::string LogFolder() const;

    const VirtualDisplay& display_;
    TempFolder base_;
    Launch launch_;
    bool copied_ = false;
    std::unique_ptr<ChildProcess> process_;
    std::string window_;
    // Whether the console was last seen down with the keys, and where in the logs.
    bool console_down_ = false;
    Mark console_proved_;
};

// A dedicated server on the loopback address and a free port, in a base folder of its own
// holding the sample, serving "start". It is told to quit with the object.
class LoopbackServer {
public:
    LoopbackServer();
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    // Starts the server and waits until it serves.
    ::testing::AssertionResult Start();
    // Tells the server to quit; its exit status, or -1 when it did not end within `seconds`.
    int Quit(double seconds);
    int port() const { return port_; }
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
    ChildProcess& process() { return *process_; }

private:
    TempFolder base_;
    int port_ = 0;
    bool quit_ = false;
    std::unique_ptr<ChildProcess> process_;
};
