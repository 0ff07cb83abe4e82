#include "support/game_window.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <thread>

namespace {

constexpr const char* kWindowName = "Brimvale";
constexpr const char* kConsoleKey = "grave";
constexpr const char* kScreenGrabber = "/usr/bin/import";
constexpr const char* kClientLog = "brimvale_client.log";
constexpr const char* kServerLog = "brimvale_server.log";
// Echoed by the start-up script when no level is named, as the sign that the game is ready.
constexpr const char* kStarted = "game_window_started";
// The question that proves the console down: none of its letters, nor Enter, is bound in the
// game, so asking it while the game has the keys does nothing there.
constexpr const char* kProbe = "fov";
constexpr const char* kProbeAnswer = "\"fov\" is";

// The console key's binding runs from the command buffer in the frame after the key, and a
// frame of a lit level under a software renderer takes up to a tenth of a second on a loaded
// machine: the console has moved after three such frames.
constexpr double kConsoleSettleSeconds = 0.35;
// Between the keys of typed text: several keys in one slow frame are taken in order, but the
// input tool remaps keys for characters off the keyboard map, which a late frame reads wrong.
constexpr const char* kTypeDelayMs = "40";
// After a key or a typed text, so that the frame that takes it has run before the next step.
constexpr double kKeyGapSeconds = 0.08;
constexpr double kTypedGapSeconds = 0.1;
// How long the answer to the question, or the echo of a typed line, may take.
constexpr double kProbeSeconds = 3;
constexpr double kEchoSeconds = 3;
constexpr int kConsoleAttempts = 8;
constexpr int kLineAttempts = 5;
constexpr double kPollSeconds = 0.05;

// True when `text` holds a line the console echoed, which it does only while it has the keys.
bool Echoed(const std::string& text) {
    return (!text.empty() && text[0] == ']') || text.find("\n]") != std::string::npos;
}

bool CopySample(const TempFolder& base) {
    std::error_code error;
    std::filesystem::copy(std::string(BRIMVALE_SAMPLE_DIR) + "/ov1", base / "ov1",
                          std::filesystem::copy_options::recursive, error);
    return !error;
}

}  // namespace

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void Pause(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

std::string ReadText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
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

int FreeUdpPort(int avoid) {
    std::mt19937 random(static_cast<unsigned>(getpid() * 7 + avoid) ^
                        static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
    for (int attempt = 0; attempt < 200; ++attempt) {
        const int port = 20000 + static_cast<int>(random() % 40000);
        if (port != avoid && UdpPortFree(port)) return port;
    }
    return 0;
}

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

std::string AnsweredValue(const std::string& text, const std::string& name) {
    const std::string head = "\"" + name + "\" is \"";
    const std::size_t at = text.rfind(head);
    if (at == std::string::npos) return "";
    const std::size_t start = at + head.size();
    const std::size_t end = text.find('"', start);
    return end == std::string::npos ? "" : text.substr(start, end - start);
}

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

std::map<int, EdictFields> ParseEdicts(const std::string& text) {
    std::map<int, EdictFields> edicts;
    EdictFields* current = nullptr;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        int number = 0;
        if (std::sscanf(line.c_str(), "EDICT %d:", &number) == 1) {
            current = &edicts[number];
            current->clear();
            continue;
        }
        // A blank line ends the entity; a line that is not "name value" is another answer.
        const std::size_t gap = line.find(' ');
        const std::size_t value = gap == std::string::npos ? gap : line.find_first_not_of(' ', gap);
        if (!current || value == std::string::npos || line[0] == ' ' || line[0] == ']') {
            current = nullptr;
            continue;
        }
        (*current)[line.substr(0, gap)] = line.substr(value);
    }
    return edicts;
}

float EdictNumber(const EdictFields& fields, const std::string& name) {
    const auto found = fields.find(name);
    return found == fields.end() ? 0.0f : std::strtof(found->second.c_str(), nullptr);
}

int FindEdict(const std::map<int, EdictFields>& edicts, const std::string& classname) {
    for (const auto& [number, fields] : edicts) {
        const auto found = fields.find("classname");
        if (found != fields.end() && found->second == classname) return number;
    }
    return -1;
}

GameWindow::GameWindow(const VirtualDisplay& display) : display_(display), copied_(CopySample(base_)) {}

GameWindow::~GameWindow() {
    if (process_) process_->wait_exit(0);
    if (!window_.empty()) display_.release(window_);
}

::testing::AssertionResult GameWindow::Start(const std::vector<std::string>& extra, int avoid_port) {
    if (!copied_) return ::testing::AssertionFailure() << "the sample could not be copied";
    if (process_) {
        // A restart: the ended program's window is gone, and its number may come back.
        process_->wait_exit(0);
        if (!window_.empty()) display_.release(window_);
        window_.clear();
    }
    const Mark mark = Here();
    // The logs land in the current folder.
    std::vector<std::string> args = {"-basedir", base_.path(), "-window", "-condebug"};
    // A port of its own keeps the game off another test's server, and off a server's port.
    if (std::find(extra.begin(), extra.end(), "-port") == extra.end())
        args.insert(args.end(), {"-ip", "127.0.0.1", "-port", std::to_string(FreeUdpPort(avoid_port))});
    args.insert(args.end(), extra.begin(), extra.end());
    const bool level = std::find(extra.begin(), extra.end(), "+map") != extra.end();
    if (!level) args.insert(args.end(), {"+echo", kStarted});
    if (launch_.prefix.empty()) {
        process_ = display_.run(BRIMVALE_PROGRAM, args, LogFolder());
    } else {
        std::vector<std::string> words(launch_.prefix.begin() + 1, launch_.prefix.end());
        words.push_back(BRIMVALE_PROGRAM);
        words.insert(words.end(), args.begin(), args.end());
        process_ = display_.run(launch_.prefix.front(), words, LogFolder());
    }
    if (auto found = FindWindow(); !found) return found;
    display_.focus(window_);
    // Entering a level gives the keys to the game; without one, the start-up console has them.
    console_down_ = !level;
    console_proved_ = Here();
    if (!WaitFor(level ? kLevelEntered : kStarted, mark, kStartSeconds))
        return ::testing::AssertionFailure() << "not ready\n" << Since(mark) << Output();
    if (!level) console_proved_ = Here();
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult GameWindow::FindWindow() {
    // Another program on the display may have a window of the same name: this program's is
    // the one that no other has claimed.
    std::string out;
    for (const double end = Now() + kStartSeconds; Now() < end; Pause(kPollSeconds)) {
        if (!display_.xdo({"search", "--name", kWindowName}, &out)) continue;
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);) {
            if (line.empty() || !display_.claim(line)) continue;
            window_ = line;
            return ::testing::AssertionSuccess();
        }
    }
    return ::testing::AssertionFailure() << "no window: " << out << Output();
}

int GameWindow::WaitExit(double seconds) {
    return process_ ? process_->wait_exit(seconds) : -1;
}

std::string GameWindow::Output() const {
    return process_ ? process_->output() : std::string();
}

int GameWindow::Pid() const {
    return process_ ? process_->pid() : -1;
}

bool GameWindow::Running() {
    return process_ && process_->running();
}

int GameWindow::ExitSignal() const {
    return process_ ? process_->exit_signal() : 0;
}

std::string GameWindow::LogFolder() const {
    return launch_.folder.empty() ? base_.path() : launch_.folder;
}

std::string GameWindow::Folder(const std::string& name) const {
    return base_ / name;
}

std::string GameWindow::GameFile(const std::string& name) const {
    return base_ / (std::string(kGameFolder) + "/" + name);
}

std::string GameWindow::Log(const char* name) const {
    return ReadText(LogFolder() + "/" + name);
}

GameWindow::Mark GameWindow::Here() const {
    return {Log(kClientLog).size(), Log(kServerLog).size()};
}

std::string GameWindow::Since(const Mark& mark) const {
    const std::string client = Log(kClientLog);
    const std::string server = Log(kServerLog);
    return (mark.client < client.size() ? client.substr(mark.client) : "") + "\n" +
           (mark.server < server.size() ? server.substr(mark.server) : "");
}

bool GameWindow::WaitFor(const std::string& text, const Mark& mark, double seconds) const {
    const double end = Now() + seconds;
    do {
        if (Since(mark).find(text) != std::string::npos) return true;
        Pause(kPollSeconds);
        // A chatty program must not block on a full pipe.
        if (process_) process_->read_pending();
    } while (Now() < end);
    return false;
}

void GameWindow::Press(const std::string& name) const {
    display_.focus(window_);
    display_.xdo({"key", "--clearmodifiers", name});
    Pause(kKeyGapSeconds);
}

void GameWindow::TypeText(const std::string& text) const {
    display_.focus(window_);
    display_.xdo({"type", "--delay", kTypeDelayMs, text});
    Pause(kTypedGapSeconds);
}

void GameWindow::Key(const std::string& name, int times) {
    console_down_ = false;
    for (int i = 0; i < times; ++i) Press(name);
}

void GameWindow::Type(const std::string& text) {
    console_down_ = false;
    TypeText(text);
}

void GameWindow::Hold(const std::string& name, double seconds) {
    console_down_ = false;
    display_.focus(window_);
    display_.xdo({"keydown", name});
    Pause(seconds);
    display_.xdo({"keyup", name});
}

void GameWindow::MoveMouse(int dx, int dy) const {
    display_.focus(window_);
    display_.xdo({"mousemove_relative", "--", std::to_string(dx), std::to_string(dy)});
}

::testing::AssertionResult GameWindow::OpenConsole() {
    const Mark start = Here();
    // Keys sent from outside the console's own steps may have moved it or opened a page, and a
    // level entered since the console was last proved down gave the keys to the game.
    const std::string since = Since(console_proved_);
    bool press = !console_down_ || since.find(kLevelEntered) != std::string::npos ||
                 since.find(kSpawned) != std::string::npos;
    for (int attempt = 0; attempt < kConsoleAttempts; ++attempt) {
        const Mark mark = Here();
        if (press) {
            Press(kConsoleKey);
            Pause(kConsoleSettleSeconds);
        }
        TypeText(kProbe);
        Press("Return");
        if (WaitFor(kProbeAnswer, mark, kProbeSeconds)) {
            console_down_ = true;
            console_proved_ = Here();
            return ::testing::AssertionSuccess();
        }
        // An echo shows that the console had the keys and the question only lost letters:
        // it is asked again without moving the console.
        press = !Echoed(Since(mark));
    }
    console_down_ = false;
    return ::testing::AssertionFailure() << "the console does not open\n" << Since(start);
}

void GameWindow::CloseConsole() {
    Press(kConsoleKey);
    Pause(kConsoleSettleSeconds);
    console_down_ = false;
}

::testing::AssertionResult GameWindow::Submit(const std::string& line, const std::string& expect,
                                              double seconds, bool prove_first) {
    const Mark start = Here();
    for (int attempt = 0; attempt < kLineAttempts; ++attempt) {
        if (prove_first || attempt > 0) {
            if (auto open = OpenConsole(); !open) return open;
        }
        const Mark mark = Here();
        TypeText(line);
        Press("Return");
        if (!WaitFor("]" + line, mark, kEchoSeconds)) continue;
        if (WaitFor(expect, mark, seconds)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "no \"" << expect << "\" after \"" << line << "\":\n"
                                             << Since(mark);
    }
    return ::testing::AssertionFailure() << "\"" << line << "\" never reached the console\n" << Since(start);
}

::testing::AssertionResult GameWindow::Command(const std::string& line, const std::string& expect,
                                               double seconds) {
    return Submit(line, expect, seconds, true);
}

::testing::AssertionResult GameWindow::Enter(const std::string& line, const std::string& expect,
                                             double seconds) {
    return Submit(line, expect, seconds, false);
}

std::string GameWindow::Value(const std::string& name) {
    const Mark mark = Here();
    if (!Command(name, "\"" + name + "\" is")) return "?";
    return AnsweredValue(Since(mark), name);
}

::testing::AssertionResult GameWindow::ViewPosition(ViewPos& pos) {
    const Mark mark = Here();
    if (auto asked = Command("viewpos", "Viewpos: ("); !asked) return asked;
    // The answer's line may still be on its way when its first words are in the log.
    for (double end = Now() + kEchoSeconds; Now() < end; Pause(kPollSeconds))
        if (ParseViewPos(Since(mark), pos)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "no view position\n" << Since(mark);
}

::testing::AssertionResult GameWindow::TurnTo(float pitch, float yaw, float tolerance) {
    const float sensitivity = std::strtof(Value("sensitivity").c_str(), nullptr);
    const float yaw_per_pixel = sensitivity * std::strtof(Value("m_yaw").c_str(), nullptr);
    const float pitch_per_pixel = sensitivity * std::strtof(Value("m_pitch").c_str(), nullptr);
    if (yaw_per_pixel <= 0 || pitch_per_pixel <= 0)
        return ::testing::AssertionFailure() << "no mouse scale at the console";
    // A motion that leaves the screen is cut at its edge.
    constexpr int kLongestMotion = 300;
    constexpr int kTurns = 12;
    constexpr int kTurnParts = 3;
    ViewPos pos;
    for (int turn = 0; turn < kTurns; ++turn) {
        if (auto asked = ViewPosition(pos); !asked) return asked;
        const float yaw_off = std::remainder(yaw - pos.yaw, 360.0f), pitch_off = pitch - pos.pitch;
        if (std::fabs(yaw_off) <= tolerance && std::fabs(pitch_off) <= tolerance)
            return ::testing::AssertionSuccess();
        // Motion to the right turns clockwise, which lowers the yaw; motion down looks down.
        const int dx = std::clamp(static_cast<int>(std::lround(-yaw_off / yaw_per_pixel)), -kLongestMotion,
                                  kLongestMotion);
        const int dy = std::clamp(static_cast<int>(std::lround(pitch_off / pitch_per_pixel)), -kLongestMotion,
                                  kLongestMotion);
        CloseConsole();
        // The game takes the mouse back some frames after the console has gone and drops the
        // motion that came before: the turn comes in parts, and what they made of it is
        // measured.
        for (int part = 0; part < kTurnParts; ++part) {
            Pause(kConsoleSettleSeconds);
            MoveMouse(dx / kTurnParts, dy / kTurnParts);
        }
        Pause(kConsoleSettleSeconds);
    }
    return ::testing::AssertionFailure() << "the view stays at pitch " << pos.pitch << " yaw " << pos.yaw
                                         << ", not " << pitch << " " << yaw;
}

::testing::AssertionResult GameWindow::Edicts(std::map<int, EdictFields>& edicts, int number) {
    // The echo after the print shows that all of it is in the log.
    constexpr const char* kPrinted = "edicts_printed";
    const Mark mark = Here();
    const std::string ask = number < 0 ? std::string("edicts") : "edict " + std::to_string(number);
    if (auto asked = Command(ask + "; echo " + kPrinted, std::string("\n") + kPrinted); !asked) return asked;
    edicts = ParseEdicts(Since(mark));
    if (number >= 0 && !edicts.count(number))
        return ::testing::AssertionFailure() << "no entity " << number << "\n" << Since(mark);
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult GameWindow::Screenshot(Picture& picture, const std::string& keep) {
    const Mark mark = Here();
    Press("F12");
    if (!WaitFor(".tga", mark, kCommandSeconds)) return ::testing::AssertionFailure() << "no screenshot";
    if (auto read = LastShot(mark, picture); !read) return read;
    const char* folder = std::getenv("SHOTS_DIR");
    if (folder && folder[0] && !keep.empty()) {
        const std::vector<std::string> names = WrittenShots(Since(mark));
        const std::string command = "convert '" + base_ / ("shots/" + names.back()) + "' -flip '" +
                                    std::string(folder) + "/" + keep + ".png' 2>/dev/null";
        if (std::system(command.c_str()) != 0) std::fprintf(stderr, "could not keep %s\n", keep.c_str());
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult GameWindow::LastShot(const Mark& mark, Picture& picture) const {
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

std::vector<Picture> GameWindow::ShotsSince(const Mark& mark) const {
    std::vector<Picture> pictures;
    for (const std::string& name : WrittenShots(Since(mark))) {
        Picture picture;
        if (ReadTga(base_ / ("shots/" + name), picture)) pictures.push_back(picture);
    }
    return pictures;
}

::testing::AssertionResult GameWindow::Photograph(const std::string& name) const {
    // The page drawn after the last key.
    Pause(0.3);
    const char* folder = std::getenv("BRIMVALE_MENU_SHOTS");
    const std::string dir = folder && folder[0] ? std::string(folder) : base_ / "menushots";
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    const std::string path = dir + "/" + name + ".png";
    if (!std::filesystem::exists(kScreenGrabber)) return ::testing::AssertionSuccess();
    auto grab = display_.run(kScreenGrabber, {"-window", window_, path});
    if (grab->wait_exit(kCommandSeconds) != 0 || !std::filesystem::exists(path))
        return ::testing::AssertionFailure() << "no picture of " << name << ": " << grab->output();
    return ::testing::AssertionSuccess();
}

LoopbackServer::LoopbackServer() {
    port_ = CopySample(base_) ? FreeUdpPort() : 0;
}

LoopbackServer::~LoopbackServer() {
    Quit(kCommandSeconds);
}

::testing::AssertionResult LoopbackServer::Start() {
    if (port_ == 0) return ::testing::AssertionFailure() << "no sample or no free port";
    process_ = std::make_unique<ChildProcess>(
        BRIMVALE_PROGRAM,
        std::vector<std::string>{"-dedicated", "4", "-ip", "127.0.0.1", "-port", std::to_string(port_),
                                 "-basedir", base_.path(), "+map", "start"},
        base_.path());
    if (!process_->wait_for_output(kReady, kStartSeconds))
        return ::testing::AssertionFailure() << process_->output();
    return ::testing::AssertionSuccess();
}

int LoopbackServer::Quit(double seconds) {
    if (!process_ || quit_) return -1;
    quit_ = true;
    process_->write("quit\n");
    return process_->wait_exit(seconds);
}
