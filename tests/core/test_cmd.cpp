// The command buffer, line splitting, tokens, aliases, waits, scripts and forwarding.
#include "core/cmd.h"

#include "core/args.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/files.h"
#include "core/hooks.h"
#include "core/memory.h"
#include "core/message.h"
#include "os/error.h"
#include "os/terminal.h"
#include "support/core_env.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// What the console printed while `action` ran (the dedicated console writes to stdout), without
// the file system's "FindFile:" notes. Checks run outside the capture so that failures show.
template <typename Action>
std::string Printed(Action&& action) {
    // The flag stays set after the call, so later console output in the same test also goes to
    // stdout.
    sys_dedicated = true;
    testing::internal::CaptureStdout();
    action();
    const std::string text = testing::internal::GetCapturedStdout();
    std::string kept;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        // The line feed belongs to its line, so a dropped note leaves no empty line behind. A last
        // line without a feed runs to the end of the text.
        end = end == std::string::npos ? text.size() : end + 1;
        if (text.compare(at, 10, "FindFile: ") != 0) kept.append(text, at, end - at);
        at = end;
    }
    return kept;
}

// Lines that ran the "tick" command, so that a test can count runs without parsing output.
int ticks = 0;
// One entry for each run of "record", with the tokens joined by '|': "record a b" is kept as
// "record|a|b". The separator shows where one token ended and the next began.
std::vector<std::string> recorded;

void TickCmd() {
    ++ticks;
}
void RecordCmd() {
    std::string line = Cmd_ArgAt(0);
    for (int i = 1; i < Cmd_ArgCount(); ++i) line += std::string("|") + Cmd_ArgAt(i);
    recorded.push_back(line);
}

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Starts the core afresh for each test and adds two probe commands, "tick" to count runs and
// "record" to keep the tokens of a line. Tests feed text through Run, or call Cbuf_AddText and
// Cbuf_Run themselves when they need to see the state between two runs.
class Cmd : public testing::Test {
protected:
    void Start(const std::vector<std::string>& args = {}, const char* basedir = nullptr) {
        TestCore_Start(args, basedir);
        // The counters are globals and would otherwise carry over from the test before.
        ticks = 0;
        recorded.clear();
        Cmd_AddCommand("tick", TickCmd);
        Cmd_AddCommand("record", RecordCmd);
    }
    void SetUp() override { Start(); }
    // Runs text through the buffer in one frame and returns what it printed.
    std::string Run(const std::string& text) {
        return Printed([&] {
            Cbuf_AddText(text.c_str());
            Cbuf_Run();
        });
    }
};

// A text for the buffer and the console output expected from it. Echo puts a blank after each
// token, which is why the expected lines end in one.
struct LineCase {
    const char* text;
    const char* printed;
};

TEST_F(Cmd, SplitsLinesOutsideQuotes) {
    const LineCase cases[] = {
        {"echo a;echo b\n", "a \nb \n"},
        {"echo \"a;b\"\n", "a;b \n"},
        {"echo \"one\ntwo\"\n", "one two \n"},      // a quoted line feed becomes a blank
        {"echo it's;x\n", "it ' s;x \n"},           // an open single quote hides the ';'
        {"echo \"it's\";echo b\n", "it's \nb \n"},  // after a double quote, ' is plain text
        {"echo last line without feed", "last line without feed \n"},
    };
    for (const LineCase& c : cases) EXPECT_EQ(Run(c.text), c.printed) << c.text;
    EXPECT_EQ(Cbuf_PendingBytes(), 0);
}

TEST_F(Cmd, LongLineIsCutAndTheNextLineRuns) {
    const std::string word(3000, 'x');
    Run("record " + word + "\ntick\n");
    ASSERT_EQ(recorded.size(), 1u);
    // The line buffer keeps one byte for the terminator and "record " takes 7, which leaves
    // kCmdLineBuffer - 8 x's. The cut-off rest is thrown away and not run as a line of its own.
    EXPECT_EQ(recorded[0], "record|" + std::string(kCmdLineBuffer - 1 - 7, 'x'));
    EXPECT_EQ(ticks, 1);
}

// The args field is the raw text after the first token, with its quotes, inner spacing and
// trailing blanks kept, while the tokens have lost their double quotes.
struct TokenCase {
    const char* line;
    std::vector<std::string> tokens;
    const char* args;
};

TEST_F(Cmd, Tokenizes) {
    const TokenCase cases[] = {
        {"say  hello  there ", {"say", "hello", "there"}, "hello  there "},
        {"bind x \"+attack; wait\"", {"bind", "x", "+attack; wait"}, "x \"+attack; wait\""},
        {"one", {"one"}, ""},
        {"a b\nc", {"a", "b"}, "b\nc"},                              // a line feed ends the command
        {"a 'b\nc' d", {"a", "'", "b", "c", "'", "d"}, "'b\nc' d"},  // ...except inside single quotes
        {"   ", {}, ""},
    };
    for (const TokenCase& c : cases) {
        Cmd_Tokenize(c.line);
        std::vector<std::string> tokens;
        for (int i = 0; i < Cmd_ArgCount(); ++i) tokens.emplace_back(Cmd_ArgAt(i));
        EXPECT_EQ(tokens, c.tokens) << c.line;
        EXPECT_STREQ(Cmd_ArgsText(), c.args) << c.line;
    }
}

TEST_F(Cmd, KeepsEightyTokens) {
    std::string line;
    for (int i = 0; i < 90; ++i) line += "w" + std::to_string(i) + " ";
    Cmd_Tokenize(line.c_str());
    EXPECT_EQ(Cmd_ArgCount(), kMaxArgTokens);
    EXPECT_STREQ(Cmd_ArgAt(79), "w79");
    // An index past the kept tokens or below zero gives an empty string, so commands can read a
    // missing argument without checking the count.
    EXPECT_STREQ(Cmd_ArgAt(85), "");
    EXPECT_STREQ(Cmd_ArgAt(-1), "");
    // The tokens are zone copies that the next line gives back.
    const int free_before = Z_FreeBytes();
    // Splitting the same line again must free the old copies and take the same amount, so the free
    // count does not move. A leak would lower it.
    Cmd_Tokenize(line.c_str());
    EXPECT_EQ(Z_FreeBytes(), free_before);
}

// Commands and aliases run whatever the case of the typed name, as ALIAS and Twice show, but a
// variable needs its exact name: FOV is an unknown command.
TEST_F(Cmd, DispatchesCommandsAliasesAndVariablesByTheirCaseRules) {
    static cvar_rec fov("fov", "90");
    Cvar_RegisterVariable(&fov);
    EXPECT_EQ(Run("ALIAS twice \"echo 1; echo 2\"\nTwice\n"), "1 \n2 \n");
    EXPECT_EQ(Run("fov\n"), "\"fov\" is \"90\"\n");
    EXPECT_EQ(Run("FOV\n"), "Unknown command \"FOV\"\n");
    Run("fov 100\n");
    EXPECT_STREQ(Cvar_TextOf("fov"), "100");
    EXPECT_EQ(Run("alias\n"), "Current alias commands:\ntwice : echo 1; echo 2 \n\n");
    EXPECT_EQ(Run("OnConnect\n"), "");
    // An unset OnConnect is silent at first and is reported only once "developer" is on, unlike
    // other unknown names, which are reported either way.
    Cvar_Set("developer", "1");
    EXPECT_EQ(Run("OnConnect\n"), "OnConnect alias not set\n");
}

TEST_F(Cmd, AliasRules) {
    // A name of exactly kMaxAliasName characters is already too long, so the longest accepted name
    // is shorter than the constant.
    EXPECT_EQ(Run("alias " + std::string(kMaxAliasName, 'n') + " tick\n"), "Alias name is too long\n");
    Run("alias empty;alias a tick;alias b tick;alias c tick\n");
    EXPECT_EQ(Run("unalias c\na;b\n"), "");  // the newest goes, the others stay reachable
    EXPECT_EQ(ticks, 2);
    EXPECT_EQ(Run("c\n"), "Unknown command \"c\"\n");
    EXPECT_EQ(Run("unalias\n"), "unalias <name> : delete alias\n");
    // The two ticks raise the count from 2 to 4. A second alias named "a" that left the old one in
    // front would give 3.
    Run("alias a \"tick;tick\"\na\n");  // redefined in place
    EXPECT_EQ(ticks, 4);
    EXPECT_STREQ(Cmd_MatchAlias("e"), "empty");
    // An empty prefix matches nothing rather than the whole list.
    EXPECT_EQ(Cmd_CountAliasMatches(""), 0);

    const int free_before = Z_FreeBytes();
    Run("unaliasall\n");
    EXPECT_GT(Z_FreeBytes(), free_before);
    EXPECT_EQ(Cmd_MatchAlias("a"), nullptr);
    EXPECT_EQ(Run("b\n"), "Unknown command \"b\"\n");
}

TEST_F(Cmd, AliasValueIsCutToOneLine) {
    // Run directly, because the buffer would cut the line itself and hide the limit on the alias
    // value.
    Cmd_RunLine(("alias long record " + std::string(2000, 'y') + " z").c_str(), CmdSource::Command);
    Run("long\ntick\n");
    ASSERT_EQ(recorded.size(), 1u);
    // The value holds at most kCmdLineBuffer - 2 characters, 7 of them "record ", so the rest are
    // y's and the final z is lost. The tick that follows still runs as its own line, so the cut
    // value does not swallow it.
    EXPECT_EQ(recorded[0].size(), std::string("record|").size() + (kCmdLineBuffer - 2 - 7));
    EXPECT_EQ(ticks, 1);
}

struct WaitCase {
    const char* text;
    std::vector<int> ticks_after_each_run;
};

// A wait ends the current run and leaves the rest pending. In the second case "wait 3" stops the
// first run at 0 ticks, the next two runs do one line each, and the fourth does the remaining two,
// giving 0, 1, 2, 4.
TEST_F(Cmd, WaitEndsTheRun) {
    const WaitCase cases[] = {
        {"tick;wait;tick;tick\n", {1, 3, 3}},
        {"wait 3;tick;tick;tick;tick\n", {0, 1, 2, 4}},  // two more runs of one line each
        {"wait 0;tick;tick\n", {0, 2, 2}},               // below 1 waits once
        {"wait -5;tick;tick;wait;tick\n", {0, 2, 3}},
    };
    for (const WaitCase& c : cases) {
        ticks = 0;
        Cbuf_AddText(c.text);
        std::vector<int> seen;
        for (std::size_t i = 0; i < c.ticks_after_each_run.size(); ++i) {
            Cbuf_Run();
            seen.push_back(ticks);
        }
        EXPECT_EQ(seen, c.ticks_after_each_run) << c.text;
        EXPECT_EQ(Cbuf_PendingBytes(), 0) << c.text;
    }
}

TEST_F(Cmd, SelfRunningAliasDoesNotHangAFrame) {
    Cmd_RunLine("alias loop \"tick;loop\"", CmdSource::Command);
    Run("loop\n");
    // The alias adds itself back each time, so lines alternate between "loop" and "tick" and half
    // of the lines allowed in a run are ticks. The rest stays pending and the next run goes on
    // from there.
    EXPECT_EQ(ticks, kCbufLinesPerRun / 2);
    EXPECT_GT(Cbuf_PendingBytes(), 0);
    Cbuf_Run();
    EXPECT_EQ(ticks, kCbufLinesPerRun);
}

TEST_F(Cmd, OverflowDropsTheNewTextAndKeepsThePending) {
    Cbuf_AddText("tick\n");
    // With the 5 pending bytes this makes kCbufSize in total, one more than the buffer takes. Text
    // that does not fit is refused whole, whether it is put in front or behind.
    const std::string big(kCbufSize - 5, 'x');
    EXPECT_EQ(Printed([&] { Cbuf_PrependText(big.c_str()); }), "Cbuf_AddText: overflow\n");
    EXPECT_EQ(Printed([&] { Cbuf_AddText(big.c_str()); }), "Cbuf_AddText: overflow\n");
    EXPECT_EQ(Cbuf_PendingBytes(), 5);
    // The two slashes, the x's and the line feed come to kCbufSize - 6 bytes, so with the 5
    // pending the total is kCbufSize - 1. The line is a comment, so only the old tick has an
    // effect.
    Cbuf_PrependText(("//" + std::string(kCbufSize - 9, 'x') + "\n").c_str());  // just fits

    EXPECT_EQ(Cbuf_PendingBytes(), kCbufSize - 1);
    Cbuf_Run();
    EXPECT_EQ(ticks, 1);

    // An alias that doubles itself runs into the limit without ending the program.
    EXPECT_NE(Run("alias grow \"grow;grow\"\ngrow\n").find("Cbuf_AddText: overflow\n"), std::string::npos);
}

TEST_F(Cmd, StuffcmdsRunsThePlusCommandsFirst) {
    // Words before the first '+' are not commands, and a '-' ends a command just as the next '+'
    // does, so "2-b" passes on only the 2.
    TestCore_SetArgs({"-game", "x", "+record", "start", "+record", "2-b"});
    Run("stuffcmds\nrecord after\n");
    EXPECT_EQ(recorded, (std::vector<std::string>{"record|start", "record|2", "record|after"}));
    EXPECT_EQ(Run("stuffcmds now\n"), "stuffcmds : execute command line parameters\n");
}

TEST_F(Cmd, RegistrationRules) {
    static cvar_rec taken("taken", "1");
    static cvar_rec blank("blank", "");
    Cvar_RegisterVariable(&taken);
    Cvar_RegisterVariable(&blank);
    // A variable with a non-empty value keeps its name from being used for a command.
    EXPECT_EQ(Printed([] { Cmd_AddCommand("taken", TickCmd); }),
              "Cmd_AddCommand: taken already defined as a var\n");
    Cmd_AddCommand("blank", TickCmd);  // an empty variable does not hold the name
    EXPECT_EQ(Cmd_IsCommand("blank"), 1);
    EXPECT_EQ(Printed([] { Cmd_AddCommand("tick", RecordCmd); }), "Cmd_AddCommand: tick already defined\n");
    EXPECT_EQ(Cmd_IsCommand("TICK"), 0);
    // Cmd_IsCommand compares case, but running a line does not. The count also shows that the
    // refused second registration left TickCmd in place.
    Run("TICK\n");
    EXPECT_EQ(ticks, 1);
    // Once registration is closed, adding a command is a fatal error and no longer just a printed
    // refusal.
    cmd_registration_closed = true;
    EXPECT_THROW(Cmd_AddCommand("late", TickCmd), FatalError);
}

TEST_F(Cmd, CmdlistAndCompletion) {
    EXPECT_EQ(Run("cmdlist unali\n"), "   unaliasall\n   unalias\n2 commands beginning with \"unali\"\n");
    EXPECT_FALSE(scr_disabled_for_loading);
    const std::string all = Run("cmdlist\n");
    EXPECT_NE(all.find("   printtxt\n"), std::string::npos);
    EXPECT_NE(all.find(" commands\n"), std::string::npos);

    EXPECT_STREQ(Cmd_MatchCommand("unali"), "unaliasall");
    EXPECT_EQ(Cmd_CountMatches("unali"), 2);
    EXPECT_EQ(Cmd_MatchCommand(""), nullptr);
    EXPECT_EQ(Cmd_MatchCommand("Unali"), nullptr);
    // Each name is padded to a 20-character cell: 10 + 10 for the first and 7 + 13 for the second.
    EXPECT_EQ(Printed([] { Cmd_PrintMatches("unali"); }),
              "unaliasall" + std::string(10, ' ') + "unalias" + std::string(13, ' ') + "\n\n");
}

TEST_F(Cmd, CompletionListFillsLinesAndIsCut) {
    core_hooks.screen_width = [] { return 320; };  // 40 characters: one 20-character cell fits
    const char* names[] = {"alpha", "beta"};
    // With one cell to a line, blanks rather than line feeds fill the line to 37 characters: 5 +
    // 32 and 4 + 33.
    EXPECT_EQ(Printed([&] { Cmd_PrintColumns(names, 2); }),
              "alpha" + std::string(32, ' ') + "beta" + std::string(33, ' ') + "\n\n");
    std::vector<std::string> many(200, std::string(30, 'n'));
    std::vector<const char*> pointers;
    for (const std::string& name : many) pointers.push_back(name.c_str());
    const std::string cut =
        Printed([&] { Cmd_PrintColumns(pointers.data(), static_cast<int>(pointers.size())); });
    EXPECT_EQ(cut.size(), static_cast<std::size_t>(kMatchTextSize - 1));
    // The cut falls inside the names, and the two closing line feeds still fit after it.
    EXPECT_EQ(cut.substr(cut.size() - 3), "n\n\n");
    core_hooks.screen_width = nullptr;
}

TEST_F(Cmd, EchoExpandsMacrosWhenAsked) {
    static cvar_rec parsesay("cl_parsesay", "0");
    Cvar_RegisterVariable(&parsesay);
    core_hooks.expand_macros = [](const char* text) { return text[0] == '%' ? "[health]" : text; };
    EXPECT_EQ(Run("echo %h ok\n"), "%h ok \n");
    Cvar_Set("cl_parsesay", "1");
    EXPECT_EQ(Run("echo %h ok\n"), "[health] ok \n");
    core_hooks.expand_macros = nullptr;
}

// Adds a temporary base folder with the game folders the file commands read from. The core starts
// a second time, on that folder, and does so under Printed to keep the start-up text out of the
// test's output.
class CmdFiles : public Cmd {
protected:
    void SetUp() override {
        std::filesystem::create_directories(base / "ov1/menu");
        std::filesystem::create_directories(base / "brimvale");
        Printed([&] { Start({}, base.path().c_str()); });
    }
    TempFolder base;
};

TEST_F(CmdFiles, ExecRunsScriptsBeforeThePendingText) {
    WriteFile(base / "ov1/autoexec.cfg", "tick\nrecord a\n");
    WriteFile(base / "ov1/nolf.cfg", "record last");
    WriteFile(base / "ov1/waits.rc", "tick\nwait\n");
    // Compared after two scripts have run: the memory a script is loaded into must be given back.
    const int hunk_before = Hunk_LowUsed();

    Run("exec autoexec;record after\n");  // ".cfg" added to a name without a dot
    EXPECT_EQ(recorded, (std::vector<std::string>{"record|a", "record|after"}));
    recorded.clear();
    Run("exec nolf.cfg\nrecord next\n");  // the last line does not run into "record next"
    EXPECT_EQ(recorded, (std::vector<std::string>{"record|last", "record|next"}));
    EXPECT_EQ(Hunk_LowUsed(), hunk_before);

    ticks = 0;
    Cbuf_AddText("exec waits.rc\ntick\n");  // a last-line wait stops the run
    Cbuf_Run();
    EXPECT_EQ(ticks, 1);
    Cbuf_Run();
    EXPECT_EQ(ticks, 2);

    EXPECT_EQ(Run("exec missing\n"), "couldn't exec missing.cfg\n");
    // A name that already has a dot is used as it stands, so the existing waits.rc is not tried in
    // its place.
    EXPECT_EQ(Run("exec waits.cfg\n"), "couldn't exec waits.cfg\n");
    EXPECT_EQ(Run("exec\n"), "exec <filename> : execute a script file\n1 ,exec <>\n");
}

TEST_F(CmdFiles, ExecOfTooLargeAScriptIsDropped) {
    // The semicolons alone fill the buffer. The script is refused whole, so its own tick never
    // runs and the single tick counted comes from the pending text.
    WriteFile(base / "ov1/huge.cfg", std::string(kCbufSize, ';') + "tick\n");
    EXPECT_EQ(Run("exec huge\ntick\n"), "Cbuf_AddText: overflow\n");
    EXPECT_EQ(ticks, 1);
}

TEST_F(CmdFiles, MenuLoadsTheMenuFile) {
    static cvar_rec menu_mode("menu_mode", "0");
    Cvar_RegisterVariable(&menu_mode);
    WriteFile(base / "ov1/quick.menu.txt", "record q");
    // The file has no final line feed, yet its line must stay apart from the pending "record
    // after" and run before it.
    Run("menu quick;record after\n");
    EXPECT_EQ(recorded, (std::vector<std::string>{"record|q", "record|after"}));
    EXPECT_STREQ(Cvar_TextOf("menu_mode"), "1");
    EXPECT_EQ(Run("menu none\n"), "no.. " + std::string(com_gamedir) + "/menu/none.menu.txt file\n");
}

TEST_F(CmdFiles, PrintTxtExpandsTabs) {
    WriteFile(base / "brimvale/notes.txt", "a\tb\n\tc\n" + std::string(300, 'z') + "\td\n");
    // Tabs advance to the next multiple of 8 columns: "a" gets 7 blanks, a leading tab 8, and 300
    // z's get 4 to reach 304.
    EXPECT_EQ(Run("printtxt notes\n"), "\na       b\n        c\n" + std::string(300, 'z') + "    d\n\n\n");
    EXPECT_EQ(Run("printtxt gone\n"), "ERROR: couldn't open gone.txt\n");
    EXPECT_EQ(Run("printtxt\n"), "printtxt <txtfile> : prints a text file\n");
    EXPECT_EQ(Printed([] { Cmd_RunLine("printtxt notes", CmdSource::Client); }), "");  // not for a client
}

// The client's side of forwarding, through the core hooks.
struct Client {
    // Static members, so that the hooks below can reach this state without capturing anything.
    static inline bool connected = true;
    static inline bool demo = false;
    static inline sizebuf message;
    static inline std::uint8_t storage[256];
};

std::string Sent() {
    // Built from the stored length, because the message contains zero bytes that would end a C
    // string early.
    return std::string(reinterpret_cast<const char*>(Client::message.data),
                       static_cast<std::size_t>(Client::message.cursize));
}

TEST_F(Cmd, ForwardsLinesToTheServer) {
    // A command registered without a function is one that gets forwarded to the server.
    Cmd_AddCommand("kick", nullptr);
    EXPECT_EQ(Run("kick bob\n"), "Can't \"kick\", not connected\n");

    core_hooks.client_connected = [] { return Client::connected; };
    core_hooks.demo_playback = [] { return Client::demo; };
    core_hooks.client_message = [] { return &Client::message; };
    core_hooks.expand_macros = [](const char* text) { return text[0] == '%' ? "\x01team" : text; };
    struct SendCase {
        const char* line;
        std::string sent;
    };
    // What is sent is a code byte, the line and a zero byte. The gap after the name shrinks to one
    // blank, "cmd" removes its own name and sends nothing when alone, and an expanded say_team
    // text is put in quotes. The zero is added as a character, since a literal's own terminator
    // would not count in a std::string.
    const SendCase cases[] = {
        {"kick  bob smith\n", std::string("\x04kick bob smith") + '\0'},
        {"kick\n", std::string("\x04kick") + '\0'},
        {"cmd say hi\n", std::string("\x04say hi") + '\0'},
        {"cmd\n", ""},
        {"say hello there\n", std::string("\x04say hello there") + '\0'},
        {"say_team %h\n", std::string("\x04say_team \"\x01team\"") + '\0'},
    };
    Cmd_AddCommand("say", nullptr);
    Cmd_AddCommand("say_team", nullptr);
    for (const SendCase& c : cases) {
        SZ_Attach(Client::message, Client::storage, sizeof(Client::storage));
        Run(c.line);
        EXPECT_EQ(Sent(), c.sent) << c.line;
    }
    Cvar_Set("developer", "1");
    // During demo playback the notice still prints but nothing is queued.
    Client::demo = true;
    SZ_Attach(Client::message, Client::storage, sizeof(Client::storage));
    EXPECT_EQ(Run("kick bob\n"), "Sending cmd 'kick' to server...\n");
    EXPECT_EQ(Client::message.cursize, 0);
    // The hooks are global, so they are cleared here to keep them out of the next test.
    core_hooks = core_hooks_t{};
}

TEST_F(Cmd, RefusesALineThatTheClientsMessageCannotHold) {
    // With "developer" on, the "Sending cmd" notice would print and break the empty output
    // expected below.
    Cvar_Set("developer", "0");
    core_hooks.client_connected = [] { return true; };
    core_hooks.client_message = [] { return &Client::message; };
    Cmd_AddCommand("kick", nullptr);
    Cmd_AddCommand("say", nullptr);
    // The code byte, the line and its terminator: 254 characters fill the 256 bytes.
    const std::string fits = "kick " + std::string(249, 'b');
    const std::string too_long = "kick " + std::string(250, 'b');
    SZ_Attach(Client::message, Client::storage, sizeof(Client::storage));
    EXPECT_EQ(Run((fits + "\n").c_str()), "");
    EXPECT_EQ(Client::message.cursize, 256);
    const struct {
        std::string before, line;
    } refused[] = {
        {"", too_long},
        {"", "say " + std::string(1000, 'w')},
        {"cmd " + std::string(200, 'c'), "kick " + std::string(60, 'b')},  // the message already holds one
    };
    for (const auto& c : refused) {
        SZ_Attach(Client::message, Client::storage, sizeof(Client::storage));
        // Queues 1 + 200 + 1 = 202 bytes first. The kick then needs 1 + 65 + 1 = 67 more, and 269
        // is over 256 although the line alone would fit.
        if (!c.before.empty()) Run((c.before + "\n").c_str());
        const std::string held = Sent();
        EXPECT_NE(Run((c.line + "\n").c_str()).find("is too long to send to the server"), std::string::npos)
            << c.line.size();
        EXPECT_EQ(Sent(), held) << "what was queued stays whole";
    }
    core_hooks = core_hooks_t{};
}

}  // namespace
