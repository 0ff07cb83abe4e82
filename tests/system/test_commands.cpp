// Every console command that "cmdlist" names, run with no arguments and with absurd ones, first
// before any level and then inside the sample's "start": none may fault, hang, end the
// program (but "quit", which must end it cleanly), or write outside the base folder.
//
// The commands run from generated scripts that the game executes one after another, each
// script one command's lines between two markers, so that a hang is a marker that does not
// come and a crash is a dead program with its signal. A script begins by asking the level's
// name, so that a command that left the level (or entered one) is seen, and its followers are
// run again once the test has put the game back where the phase wants it.
//
// The program runs with an empty current folder and an empty home folder, under the system
// call tracer when it is installed, so that every file made, replaced or removed anywhere is
// seen; without the tracer the folders around the base folder are compared instead.
#include "support/game_window.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr const char* kTracer = "/usr/bin/strace";
// Ends the program with the tracer, so that a killed tracer leaves no game running.
constexpr const char* kParentGuard = "/usr/bin/setpriv";
constexpr const char* kClientLogName = "brimvale_client.log";
constexpr const char* kServerLogName = "brimvale_server.log";
// Under the game folder, where the generated scripts are written.
constexpr const char* kScriptFolder = "cmdcheck";
// Commands meant to end the program: "quit", and "capturedemo" once the demo it films has
// played (a demo that an earlier "record" left). They run at the end of their part of the
// list, then "quit", and the program must have ended with status 0.
const std::set<std::string> kEnding = {"quit", "capturedemo"};
// Commands that take no arguments and hold the frame for seconds on end by design (a ten
// second turn around the player): each gets one absurd line besides its bare one.
const std::set<std::string> kSlow = {"matrix_effect", "timerefresh"};
// How long a chain of scripts may go without finishing one before the game counts as hung:
// one script's command can render many frames (timerefresh, cube screenshots) under the
// sanitizers and a software renderer.
constexpr double kStallSeconds = 60;
// Rounds of a phase: each re-enters the wanted place and runs what has not yet run there.
constexpr int kMaxRounds = 80;

const std::string kLongWord(1000, 'w');

// The arguments every command gets, one line each, after a line with none.
const std::vector<std::string>& AbsurdArguments() {
    static const std::vector<std::string> arguments = {
        "\"\"", "-1", "-2147483648", "99999999999", "1e30", kLongWord, "%n%n%s%s", "../x", "../../x",
        // Two at once. The first of each is small as a number, so that "wait" leaves the rest
        // of the buffer at its normal pace.
        "-1 ../x", "\"\" %n%n%s%s", kLongWord + " 99999999999"};
    return arguments;
}

struct Batch {
    std::string command;
    std::vector<std::string> lines;
};

// Orders "+forward" right before "-forward", so that a key held down by one is let go by
// the next instead of walking the player for the rest of the run.
std::string SortKey(const std::string& name) {
    if (name.size() > 1 && (name[0] == '+' || name[0] == '-')) return name.substr(1) + " " + name[0];
    return name + " ";
}

std::vector<Batch> MakeBatches(std::vector<std::string> commands) {
    std::sort(commands.begin(), commands.end(),
              [](const std::string& a, const std::string& b) { return SortKey(a) < SortKey(b); });
    std::vector<Batch> batches;
    for (const std::string& name : commands) {
        Batch batch{name, {name}};
        for (const std::string& argument : AbsurdArguments()) {
            if (!kSlow.count(name) || argument == AbsurdArguments().back())
                batch.lines.push_back(name + " " + argument);
        }
        // "condebug" turns the log that the test reads on and off: it runs an even number of times.
        if (name == "condebug" && batch.lines.size() % 2) batch.lines.push_back(name);
        batches.push_back(batch);
    }
    return batches;
}

std::string BeginMarker(std::size_t index) {
    return "<<begin " + std::to_string(index) + ">>";
}

std::string EndMarker(std::size_t index) {
    return "<<end " + std::to_string(index) + ">>";
}

std::string DoneMarker(int round) {
    return "<<round " + std::to_string(round) + " done>>";
}

std::string ScriptName(int round, std::size_t position) {
    return std::string(kScriptFolder) + "/r" + std::to_string(round) + "_" + std::to_string(position) +
           ".cfg";
}

// The level's name as "mapname" printed it last before `at` in `text`; "?" when it did not.
std::string LevelBefore(const std::string& text, std::size_t at) {
    const std::string head = "\"mapname\" is \"";
    const std::size_t found = text.rfind(head, at);
    if (found == std::string::npos) return "?";
    const std::size_t start = found + head.size();
    const std::size_t end = text.find('"', start);
    return end == std::string::npos || end > at ? "?" : text.substr(start, end - start);
}

// Both console logs of a game whose logs land in `folder`, from the offsets of a mark on.
// The game writes one or the other, as it serves a level or not, so each is read on its own.
struct Logs {
    std::string folder;
    std::size_t client_from = 0, server_from = 0;

    std::string Client() const { return Tail(kClientLogName, client_from); }
    std::string Server() const { return Tail(kServerLogName, server_from); }
    std::string Both() const { return Client() + "\n" + Server(); }
    void MarkHere() {
        client_from = ReadText(folder + "/" + kClientLogName).size();
        server_from = ReadText(folder + "/" + kServerLogName).size();
    }

private:
    std::string Tail(const char* name, std::size_t from) const {
        const std::string text = ReadText(folder + "/" + name);
        return from < text.size() ? text.substr(from) : "";
    }
};

// The last `count` characters of `text`, for a failure's message.
std::string Last(const std::string& text, std::size_t count = 3000) {
    return text.size() > count ? "..." + text.substr(text.size() - count) : text;
}

// The command names of the "cmdlist" answer in `text`: the indented lines between the
// echoed line and the closing count.
std::vector<std::string> ListedCommands(const std::string& text) {
    std::vector<std::string> names;
    const std::size_t start = text.find("]cmdlist\n");
    if (start == std::string::npos) return names;
    std::istringstream lines(text.substr(start + 9));
    for (std::string line; std::getline(lines, line);) {
        if (line.size() > 3 && line.compare(0, 3, "   ") == 0) {
            names.push_back(line.substr(3));
        } else if (line.find(" commands") != std::string::npos) {
            break;
        }
    }
    return names;
}

// ---- The tracer's record ----

// One call of the record: its name, its arguments as written (strings decoded, a descriptor
// given as the folder it names), and whether it succeeded.
struct Call {
    std::string name;
    std::vector<std::string> args;
    bool ok = false;
};

// Reads one quoted argument at `at` (on the opening quote); leaves `at` past the closing one.
std::string Unquote(const std::string& text, std::size_t& at) {
    std::string value;
    for (++at; at < text.size() && text[at] != '"'; ++at) {
        if (text[at] != '\\' || at + 1 >= text.size()) {
            value += text[at];
            continue;
        }
        const char escape = text[++at];
        if (escape == 'x' && at + 2 < text.size()) {
            value += static_cast<char>(std::stoi(text.substr(at + 1, 2), nullptr, 16));
            at += 2;
        } else if (escape == 'n') {
            value += '\n';
        } else if (escape == 't') {
            value += '\t';
        } else {
            value += escape;
        }
    }
    ++at;
    return value;
}

// Parses "name(arg, arg, ...) = result" with the tracer's quoting; false when it is not a call.
bool ParseCall(const std::string& line, Call& call) {
    const std::size_t open = line.find('(');
    if (open == std::string::npos || open == 0) return false;
    call = Call{line.substr(0, open), {}, false};
    std::size_t at = open + 1;
    std::string arg;
    int depth = 0;
    for (; at < line.size(); ++at) {
        const char c = line[at];
        if (c == '"') {
            arg += Unquote(line, at);
            --at;
        } else if ((c == '{' || c == '[') && ++depth) {
            arg += c;
        } else if ((c == '}' || c == ']') && depth-- > 0) {
            arg += c;
        } else if (c == ')' && depth == 0) {
            break;
        } else if (c == ',' && depth == 0) {
            call.args.push_back(arg);
            arg.clear();
            if (at + 1 < line.size() && line[at + 1] == ' ') ++at;
        } else {
            arg += c;
        }
    }
    if (!arg.empty()) call.args.push_back(arg);
    const std::size_t equals = line.find(" = ", at);
    if (equals == std::string::npos) return false;
    call.ok = line.compare(equals + 3, 2, "-1") != 0 && line.compare(equals + 3, 1, "?") != 0;
    return true;
}

// The folder a descriptor argument names: the current one for AT_FDCWD, else the "N</path>"
// decoration the tracer gives it.
std::string FolderOf(const std::string& arg, const std::string& cwd) {
    if (arg == "AT_FDCWD") return cwd;
    const std::size_t open = arg.find('<');
    if (open == std::string::npos || arg.back() != '>') return "?";
    return arg.substr(open + 1, arg.size() - open - 2);
}

std::string Join(const std::string& folder, const std::string& name) {
    if (!name.empty() && name[0] == '/') return std::filesystem::path(name).lexically_normal().string();
    return (std::filesystem::path(folder) / name).lexically_normal().string();
}

bool Opens(const std::string& flags) {
    for (const char* flag : {"O_WRONLY", "O_RDWR", "O_CREAT", "O_TRUNC"})
        if (flags.find(flag) != std::string::npos) return true;
    return false;
}

// The paths that a successful call made, replaced or removed, with `cwd` kept up to date.
std::vector<std::string> ChangedPaths(const Call& call, std::string& cwd) {
    const auto& a = call.args;
    const auto arg = [&](std::size_t i) { return i < a.size() ? a[i] : std::string(); };
    const std::string& n = call.name;
    if (!call.ok) return {};
    if (n == "chdir") {
        cwd = Join(cwd, arg(0));
        return {};
    }
    if (n == "fchdir") {
        cwd = FolderOf(arg(0), cwd);
        return {};
    }
    if (n == "open")
        return Opens(arg(1)) ? std::vector<std::string>{Join(cwd, arg(0))} : std::vector<std::string>{};
    if (n == "openat" || n == "openat2")
        return Opens(arg(2)) ? std::vector<std::string>{Join(FolderOf(arg(0), cwd), arg(1))}
                             : std::vector<std::string>{};
    if (n == "creat" || n == "mkdir" || n == "rmdir" || n == "unlink" || n == "truncate")
        return {Join(cwd, arg(0))};
    if (n == "mkdirat" || n == "unlinkat") return {Join(FolderOf(arg(0), cwd), arg(1))};
    if (n == "rename") return {Join(cwd, arg(0)), Join(cwd, arg(1))};
    if (n == "link") return {Join(cwd, arg(1))};
    if (n == "symlink") return {Join(cwd, arg(1))};
    if (n == "renameat" || n == "renameat2")
        return {Join(FolderOf(arg(0), cwd), arg(1)), Join(FolderOf(arg(2), cwd), arg(3))};
    if (n == "linkat") return {Join(FolderOf(arg(2), cwd), arg(3))};
    if (n == "symlinkat") return {Join(FolderOf(arg(1), cwd), arg(2))};
    return {};
}

// Every call of the record at `path` that changed something outside `base`, other than the
// logs in `cwd` (the program's current folder) and devices. Calls that a thread switch split
// in two ("<unfinished ...>", "<... resumed>") are joined first.
std::vector<std::string> WritesOutside(const std::string& path, const std::string& base, std::string cwd) {
    std::vector<std::string> found;
    std::map<std::string, std::string> unfinished;
    const std::set<std::string> logs = {cwd + "/" + kClientLogName, cwd + "/" + kServerLogName};
    std::ifstream record(path);
    for (std::string line; std::getline(record, line);) {
        const std::size_t space = line.find(' ');
        if (space == std::string::npos) continue;
        const std::string pid = line.substr(0, space);
        std::string text = line.substr(space + 1);
        if (const std::size_t cut = text.find(" <unfinished ...>"); cut != std::string::npos) {
            unfinished[pid] = text.substr(0, cut);
            continue;
        }
        if (text.compare(0, 5, "<... ") == 0) {
            const std::size_t resumed = text.find("resumed>");
            if (resumed == std::string::npos || !unfinished.count(pid)) continue;
            text = unfinished[pid] + text.substr(resumed + 8);
            unfinished.erase(pid);
        }
        Call call;
        if (!ParseCall(text, call)) continue;
        for (const std::string& changed : ChangedPaths(call, cwd)) {
            const bool inside = changed.compare(0, base.size() + 1, base + "/") == 0;
            if (!inside && changed.compare(0, 5, "/dev/") != 0 && !logs.count(changed)) found.push_back(text);
        }
    }
    return found;
}

// Names in `folder` and below, relative to it.
std::set<std::string> Tree(const std::string& folder) {
    std::set<std::string> names;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
        names.insert(std::filesystem::relative(it->path(), folder).string());
    return names;
}

// ---- Driving the game ----

// The windowed game in a base folder of its own, started with an empty current folder and an
// empty home folder (under the tracer when there is one), and the record of what it did.
class CommandRun {
public:
    explicit CommandRun(const VirtualDisplay& display) : game_(display) {
        std::filesystem::create_directories(here());
        std::filesystem::create_directories(home());
        std::filesystem::create_directories(game_.GameFile(kScriptFolder));
        logs_.folder = here();
        traced_ = access(kTracer, X_OK) == 0 && access(kParentGuard, X_OK) == 0;
        GameWindow::Launch launch{here(), {"HOME=" + home(), "MESA_SHADER_CACHE_DISABLE=true"}};
        if (traced_) {
            launch.prefix.insert(
                launch.prefix.end(),
                {kTracer, "-f", "-q", "-y", "-s", "4096", "--seccomp-bpf", "-o", record(), "-e",
                 "trace=open,openat,openat2,creat,mkdir,mkdirat,rename,renameat,renameat2,unlink,unlinkat,"
                 "rmdir,link,linkat,symlink,symlinkat,truncate,chdir,fchdir",
                 kParentGuard, "--pdeathsig", "KILL"});
        }
        game_.SetLaunch(launch);
        // "../x" and "../../x" from any of the program's folders land here or in the folder
        // above the base folder.
        above_base_ = std::filesystem::path(base()).parent_path().string();
        x_above_before_ = std::filesystem::exists(above_base_ + "/x");
    }

    GameWindow& game() { return game_; }
    std::string here() const { return outside_ / "here"; }
    std::string home() const { return outside_ / "home"; }
    std::string record() const { return records_ / "calls"; }
    std::string base() const {
        std::string folder = game_.Folder("");
        while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        return folder;
    }

    ::testing::AssertionResult Start() {
        if (auto started = game_.Start({"-nolan", "-width", "400"}); !started) return started;
        return game_.OpenConsole();
    }

    std::vector<std::string> Commands() {
        const GameWindow::Mark mark = game_.Here();
        if (!game_.Command("cmdlist", " commands\n")) return {};
        return ListedCommands(game_.Since(mark));
    }

    // Runs every batch not yet run at `level` ("" for none) and reports faults; false when the
    // game died or hung, which ends the test.
    bool RunAll(const std::vector<Batch>& batches, const std::string& level) {
        std::vector<std::size_t> pending;
        for (std::size_t i = 0; i < batches.size(); ++i) pending.push_back(i);
        for (int round = 0; !pending.empty(); ++round) {
            if (round == kMaxRounds) {
                ADD_FAILURE() << pending.size() << " commands never ran at \"" << level << "\", the first "
                              << batches[pending.front()].command;
                return true;
            }
            if (!Enter(level)) return false;
            std::set<std::size_t> covered;
            if (!RunRound(batches, pending, ++round_, level, covered)) return false;
            if (!covered.count(pending.front())) {
                ADD_FAILURE() << "\"" << batches[pending.front()].command << "\" did not run at \"" << level
                              << "\"\n"
                              << Last(logs_.Both());
                covered.insert(pending.front());
            }
            std::erase_if(pending, [&](std::size_t i) { return covered.count(i) != 0; });
        }
        return true;
    }

    // Runs the commands meant to end the program, each one's most absurd line first, then
    // "quit", and expects a clean exit.
    void RunEnding(const std::vector<Batch>& batches) {
        std::string text;
        for (const Batch& batch : batches)
            for (auto line = batch.lines.rbegin(); line != batch.lines.rend(); ++line) text += *line + "\n";
        const std::string name = std::string(kScriptFolder) + "/ending.cfg";
        std::ofstream(game_.GameFile(name)) << text << "quit\n";
        EXPECT_TRUE(Type("exec " + name, "]exec"));
        EXPECT_EQ(game_.WaitExit(kStartSeconds), 0) << "the game did not end cleanly\n"
                                                    << Last(logs_.Both()) << Last(game_.Output());
    }

    // Nothing outside the base folder changed: the tracer's record (when there is one) and
    // the folders the program was given.
    void CheckFiles() {
        const std::set<std::string> logs = {kClientLogName, kServerLogName};
        for (const std::string& name : Tree(here()))
            EXPECT_TRUE(logs.count(name)) << "made in the current folder: " << name;
        for (const std::string& name : Tree(home())) ADD_FAILURE() << "made in the home folder: " << name;
        for (const std::string& name : Tree(outside_.path())) {
            const std::string top = name.substr(0, name.find('/'));
            if (top != "here" && top != "home") ADD_FAILURE() << "made beside the current folder: " << name;
        }
        if (!x_above_before_) {
            EXPECT_FALSE(std::filesystem::exists(above_base_ + "/x")) << "made " << above_base_ << "/x";
        }
        if (!traced_) return;
        const std::string canonical = std::filesystem::weakly_canonical(base()).string();
        const std::vector<std::string> outside = WritesOutside(record(), canonical, here());
        EXPECT_TRUE(outside.empty()) << outside.size() << " changes outside " << canonical
                                     << ", the first: " << (outside.empty() ? "" : outside.front());
        EXPECT_TRUE(std::filesystem::file_size(record()) > 0) << "the tracer recorded nothing";
    }

private:
    // Puts the game at `level`: in it, or out of any.
    bool Enter(const std::string& level) {
        if (level.empty()) {
            if (auto out = Type("disconnect", "]disconnect"); !out) return Fail(out);
            return true;
        }
        if (auto in = Type("map " + level, kLevelEntered, kStartSeconds); !in) return Fail(in);
        return true;
    }

    // Types a line, proving the console first; a console that lost the keys to a menu or a
    // chat line is given them back with Escape.
    ::testing::AssertionResult Type(const std::string& line, const std::string& expect,
                                    double seconds = kCommandSeconds) {
        ::testing::AssertionResult typed = game_.Command(line, expect, seconds);
        for (int attempt = 0; !typed && attempt < 2 && game_.Running(); ++attempt) {
            game_.Key("Escape", 2);
            typed = game_.Command(line, expect, seconds);
        }
        return typed;
    }

    bool Fail(const ::testing::AssertionResult& result) {
        if (!game_.Running()) return Died("");
        ADD_FAILURE() << result;
        return false;
    }

    bool Died(const std::string& during) {
        const int signal = game_.ExitSignal();
        ADD_FAILURE() << "the game ended " << (signal ? "by signal " + std::to_string(signal) : "by itself")
                      << (during.empty() ? "" : " during \"" + during + "\"") << "\n"
                      << Last(logs_.Both()) << "\n"
                      << Last(game_.Output());
        return false;
    }

    void WriteScripts(const std::vector<Batch>& batches, const std::vector<std::size_t>& order, int round) {
        for (std::size_t k = 0; k < order.size(); ++k) {
            const std::size_t index = order[k];
            std::ofstream script(game_.GameFile(ScriptName(round, k)));
            script << "mapname\necho " << BeginMarker(index) << "\n";
            for (const std::string& line : batches[index].lines) script << line << "\n";
            // Gives the console back its key and the keys, whatever the command did to them.
            script << "echo " << EndMarker(index) << "\nbind ` toggleconsole\nmenu_main\ntoggleconsole\n";
            if (k + 1 < order.size()) {
                script << "exec " << ScriptName(round, k + 1) << "\n";
            } else {
                script << "echo " << DoneMarker(round) << "\n";
            }
        }
    }

    // Runs the batches of `order` as one chain of scripts; `covered` gains those that began at
    // `level`. False when the game died or hung.
    bool RunRound(const std::vector<Batch>& batches, const std::vector<std::size_t>& order, int round,
                  const std::string& level, std::set<std::size_t>& covered) {
        WriteScripts(batches, order, round);
        logs_.MarkHere();
        if (auto started = Type("exec " + ScriptName(round, 0), BeginMarker(order.front())); !started)
            return Fail(started);
        std::size_t seen = 0;
        double last_progress = Now();
        for (;;) {
            const std::string both = logs_.Both();
            // Markers come in order, so counting how far they got is enough.
            std::size_t reached = seen;
            while (reached < 2 * order.size()) {
                const std::size_t index = order[reached / 2];
                const std::string marker = reached % 2 ? EndMarker(index) : BeginMarker(index);
                if (both.find(marker) == std::string::npos) break;
                ++reached;
            }
            if (reached != seen) {
                seen = reached;
                last_progress = Now();
            }
            if (both.find(DoneMarker(round)) != std::string::npos) break;
            const std::string current = batches[order[std::min(seen / 2, order.size() - 1)]].command;
            if (!game_.Running()) return Died(current);
            if (Now() - last_progress > kStallSeconds) {
                // The chain stopped: a game that still answers lost the rest of its buffer
                // (a command may clear it), one that does not is hung.
                if (auto alive = Type("echo still_here", "still_here"); !alive) {
                    if (!game_.Running()) return Died(current);
                    ADD_FAILURE() << "the game hangs in \"" << current << "\"\n" << Last(logs_.Both());
                    return false;
                }
                break;
            }
            Pause(0.2);
            game_.Running();
        }
        // Which batches began where they should have. Each log is read apart: the markers and
        // the level's name before them are written to the same one.
        for (const std::string& text : {logs_.Client(), logs_.Server()}) {
            for (std::size_t index : order) {
                const std::size_t at = text.find(BeginMarker(index));
                if (at != std::string::npos && LevelBefore(text, at) == level) covered.insert(index);
            }
        }
        return true;
    }

    GameWindow game_;
    TempFolder outside_;
    TempFolder records_;
    Logs logs_;
    bool traced_ = false;
    std::string above_base_;
    bool x_above_before_ = false;
    int round_ = 0;
};

// Runs the listed commands whose place in the sorted list falls in slice `slice` of `slices`,
// before a level and inside "start", and then those of them meant to end the program.
void RunCommandSlice(int slice, int slices) {
    START_DISPLAY_OR_SKIP(display);
    CommandRun run(display);
    ASSERT_TRUE(run.Start());
    std::vector<std::string> all = run.Commands();
    ASSERT_GT(all.size(), 100u) << "no full command list";
    std::sort(all.begin(), all.end(),
              [](const std::string& a, const std::string& b) { return SortKey(a) < SortKey(b); });
    std::vector<std::string> mine, ending;
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (static_cast<int>(i * slices / all.size()) == slice)
            (kEnding.count(all[i]) ? ending : mine).push_back(all[i]);
    }
    const std::vector<Batch> batches = MakeBatches(mine);
    if (run.RunAll(batches, "") && run.RunAll(batches, "start")) run.RunEnding(MakeBatches(ending));
    run.game().WaitExit(kCommandSeconds);
    run.CheckFiles();
}

}  // namespace

// Four quarters of the sorted list, each in a program of its own, so that each stays within
// the time a test may take under the sanitizers.
TEST(GameSystem, EveryCommandTakesAbsurdArgumentsFirstQuarter) {
    RunCommandSlice(0, 4);
}

TEST(GameSystem, EveryCommandTakesAbsurdArgumentsSecondQuarter) {
    RunCommandSlice(1, 4);
}

TEST(GameSystem, EveryCommandTakesAbsurdArgumentsThirdQuarter) {
    RunCommandSlice(2, 4);
}

TEST(GameSystem, EveryCommandTakesAbsurdArgumentsLastQuarter) {
    RunCommandSlice(3, 4);
}
