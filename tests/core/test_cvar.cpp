// Console variables: registration, setting, announcements, "set", "cvarlist" and the saved lines.
#include "core/cvar.h"

#include "core/cmd.h"
#include "core/hooks.h"
#include "os/terminal.h"
#include "support/core_env.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// What the console printed while `action` ran (the dedicated console writes to stdout).
template <typename Action>
std::string Printed(Action&& action) {
    // The text is read back from stdout, so the dedicated flag is set first, and it stays set
    // afterwards. Fetching the captured text also ends the capture. Only one capture can run at a
    // time, so calls to this helper must not nest.
    sys_dedicated = true;
    testing::internal::CaptureStdout();
    action();
    return testing::internal::GetCapturedStdout();
}

// Queues the text in the command buffer, runs the buffer and returns what that printed. One call
// may carry several commands, as the saved lines show when they are passed back in a single
// string.
std::string RunText(const std::string& text) {
    return Printed([&] {
        Cbuf_AddText(text.c_str());
        Cbuf_Run();
    });
}

std::vector<std::string> announced;
bool server_running = false;

class Cvar : public testing::Test {
protected:
    void SetUp() override {
        TestCore_Start();
        // The hook reads the flag when it is called, so a test can start or stop the server
        // halfway through by changing the flag alone.
        core_hooks.server_active = [] { return server_running; };
        core_hooks.print_to_all = [](const char* text) { announced.emplace_back(text); };
    }
    // Puts a value-initialized hook table back, so the lambdas from SetUp don't stay installed
    // after the test.
    void TearDown() override { core_hooks = core_hooks_t{}; }
};

TEST_F(Cvar, RegistersOnceAndParsesTheDefault) {
    // The list holds the record itself and not a copy, as the lookup that returns &hex shows. The
    // records are static so that they outlive the test body.
    static cvar_rec hex("hex", "0x10");
    static cvar_rec again("hex", "5");
    static cvar_rec command("exec", "1");
    Cvar_RegisterVariable(&hex);
    // The default text is read as hexadecimal here: 0x10 gives 16.
    EXPECT_EQ(hex.value, 16);
    EXPECT_NE(hex.string, hex.default_text);  // the text is a copy of its own
    EXPECT_EQ(Printed([] { Cvar_RegisterVariable(&again); }),
              "Can't register variable hex, allready defined\n");
    EXPECT_EQ(Printed([] { Cvar_RegisterVariable(&command); }), "Cvar_RegisterVariable: exec is a command\n");
    // Refused records stay unlisted, yet their owners read their own defaults, never null.
    EXPECT_STREQ(again.string, "5");
    EXPECT_STREQ(command.string, "1");
    EXPECT_EQ(Cvar_Lookup("exec"), nullptr);
    EXPECT_EQ(Cvar_Lookup("hex"), &hex);
    EXPECT_EQ(Cvar_Lookup("HEX"), nullptr);
    EXPECT_EQ(Cvar_NumberOf("missing"), 0);
    EXPECT_STREQ(Cvar_TextOf("missing"), "");
    EXPECT_EQ(Printed([] { Cvar_Set("missing", "1"); }), "Cvar_Set: variable missing not found\n");
}

TEST_F(Cvar, SetNumberForms) {
    static cvar_rec number("number", "7");
    Cvar_RegisterVariable(&number);
    // In these rows 0 and 1 get a short integer text, while the other values are written with six
    // decimals even when they are whole: 2 becomes 2.000000 and -1 becomes -1.000000.
    const std::pair<float, const char*> cases[] = {
        {0.5f, "0.500000"}, {1, "1"}, {2, "2.000000"}, {0, "0"}, {-1, "-1.000000"},
    };
    for (const auto& [value, text] : cases) {
        Cvar_SetNumber("number", value);
        EXPECT_STREQ(number.string, text) << value;
        EXPECT_EQ(number.value, value);
    }
}

TEST_F(Cvar, DeathmatchAndCoopExcludeEachOther) {
    static cvar_rec deathmatch("deathmatch", "0", CVAR_SERVER);
    static cvar_rec coop("coop", "1", CVAR_SERVER);
    Cvar_RegisterVariable(&deathmatch);
    Cvar_RegisterVariable(&coop);
    server_running = true;
    // Coop starts at 1 and is cleared by this call. Its change is announced second, after the
    // variable that was asked for. The rule holds in both directions: setting coop to 2 further
    // down clears deathmatch.
    Cvar_Set("deathmatch", "1");
    EXPECT_STREQ(coop.string, "0");
    EXPECT_EQ(announced,
              (std::vector<std::string>{"\"deathmatch\" changed to \"1\"\n", "\"coop\" changed to \"0\"\n"}));
    Cvar_Set("coop", "2");
    EXPECT_STREQ(deathmatch.string, "0");
    Cvar_Set("deathmatch", "00");  // a zero leaves the other alone
    EXPECT_STREQ(coop.string, "2");
}

TEST_F(Cvar, AnnouncesOnlyRealChangesOfServerVariables) {
    static cvar_rec hostname("hostname", "box", CVAR_SERVER);
    static cvar_rec local("local", "a");
    Cvar_RegisterVariable(&hostname);
    Cvar_RegisterVariable(&local);
    // Of the five changes that follow, one is announced. The second repeats the text already
    // there, local lacks the server flag, the set command stays quiet, and the last one comes
    // after the server has stopped.
    server_running = true;
    Cvar_Set("hostname", "big box");
    Cvar_Set("hostname", "big box");
    Cvar_Set("local", "b");
    RunText("set hostname other\n");  // "set" replaces without announcing
    server_running = false;
    Cvar_Set("hostname", "quiet");
    EXPECT_EQ(announced, (std::vector<std::string>{"\"hostname\" changed to \"big box\"\n"}));
    EXPECT_STREQ(hostname.string, "quiet");
    Cvar_Set("hostname", "loud!");  // same length: the text is rewritten in place
    EXPECT_STREQ(hostname.string, "loud!");
}

// One row of the set table: the line to run, what it prints and the variable's state afterwards.
// The three flags are not looked at when text is null.
struct SetCase {
    const char* line;
    const char* printed;
    const char* name;
    const char* text;  // null: the variable must not exist
    int archive, server, user;
};

TEST_F(Cvar, SetCommand) {
    static cvar_rec arch("arch", "1", CVAR_ARCHIVE);
    static cvar_rec plain("plain", "1");
    Cvar_RegisterVariable(&arch);
    Cvar_RegisterVariable(&plain);
    // The rows share their variables, so their order matters. The archived arch first refuses the
    // semicolon and keeps 1. The same text with an s flag is then stored, and the server flag
    // joins the archive flag. The refused newserver row must not leave a new variable behind.
    const SetCase cases[] = {
        {"set fresh 5", "", "fresh", "5", 0, 0, 1},
        {"set sci 1e3", "", "sci", "1e3", 0, 0, 1},
        {"set arch \"a;b\"", "invalid info cvar value\n", "arch", "1", 1, 0, 0},
        {"set plain \"a;b\"", "", "plain", "a;b", 0, 0, 0},  // no user flag for an existing one
        {"set newserver \"a;b\" s", "invalid info cvar value\n", "newserver", nullptr, 0, 0, 0},
        {"set arch \"a;b\" s", "", "arch", "a;b", 1, 1, 0},
        {"set newa 3 a", "", "newa", "3", 1, 0, 0},
        {"set news 3 s", "", "news", "3", 0, 1, 0},
        {"set x 1 u", "flags can only be 'a' or 's'\n", "x", nullptr, 0, 0, 0},
        {"set x", "usage: set <variable> <value> [u / s]\n", "x", nullptr, 0, 0, 0},
    };
    for (const SetCase& c : cases) {
        EXPECT_EQ(RunText(std::string(c.line) + "\n"), c.printed) << c.line;
        const cvar_rec* variable = Cvar_Lookup(c.name);
        if (!c.text) {
            EXPECT_EQ(variable, nullptr) << c.line;
            continue;
        }
        ASSERT_NE(variable, nullptr) << c.line;
        EXPECT_STREQ(variable->string, c.text) << c.line;
        EXPECT_EQ(variable->archive, c.archive) << c.line;
        EXPECT_EQ(variable->server, c.server) << c.line;
        EXPECT_EQ(variable->user, c.user) << c.line;
    }
    EXPECT_EQ(Cvar_Lookup("sci")->value, 1000);  // the run time's conversion, not the engine's
}

TEST_F(Cvar, SetBreaksALinkAndFlagsOnlyGrow) {
    static cvar_rec a("a", "1", CVAR_SERVER);
    static cvar_rec b("b", "0");
    Cvar_RegisterVariable(&a);
    Cvar_RegisterVariable(&b);
    a.link = &b;
    a.spare = 3;
    // New flags are added to those already set: archive joins server, and server is not lost
    // although it isn't passed. The call also clears both link and spare, which were filled in by
    // hand above.
    Cvar_SetFlags(&a, CVAR_ARCHIVE | CVAR_INFO_ONLY);
    EXPECT_EQ(a.archive, 1);
    EXPECT_EQ(a.server, 1);
    EXPECT_EQ(a.user, 0);
    EXPECT_EQ(a.link, nullptr);
    EXPECT_EQ(a.spare, 0);
    a.link = &b;
    RunText("set a 2\n");
    EXPECT_EQ(a.link, nullptr);
    // Starts as a valid pointer, so the null check below proves that Cvar_Create returned null for
    // the value with a backslash.
    cvar_rec* made = &a;
    EXPECT_EQ(Printed([&] { made = Cvar_Create("info", "x\\y", CVAR_INFO_ONLY); }),
              "invalid info cvar value\n");
    EXPECT_EQ(made, nullptr);
}

TEST_F(Cvar, ListShowsFlags) {
    static cvar_rec arch("arch", "on", CVAR_ARCHIVE | CVAR_SERVER);
    Cvar_RegisterVariable(&arch);
    RunText("set mine \"two words\"\n");
    int count = 0;
    // Walks the list itself, because the core start registers variables of its own, such as
    // developer. The walk comes after mine was created, so the number matches the total that
    // cvarlist prints.
    for (const cvar_rec* v = cvar_vars; v; v = v->next) ++count;
    const std::string listed = RunText("cvarlist\n");
    // rfind from position 0 tests for a prefix, so these must be the first two lines. The newest
    // variable comes first. The leading columns show * for archive, S for server and U for user.
    EXPECT_EQ(listed.rfind("  U mine \"two words\"\n*S  arch \"on\"\n", 0), 0u) << listed;
    EXPECT_NE(listed.find("    developer \"0\"\n"), std::string::npos);
    EXPECT_NE(listed.find("\n" + std::to_string(count) + " cvars\n"), std::string::npos);
}

TEST_F(Cvar, SavedLinesReadBack) {
    static cvar_rec sensitivity("sensitivity", "3", CVAR_ARCHIVE);
    static cvar_rec name("name", "player", CVAR_ARCHIVE);
    static cvar_rec unsaved("unsaved", "1");
    Cvar_RegisterVariable(&sensitivity);
    Cvar_RegisterVariable(&name);
    Cvar_RegisterVariable(&unsaved);
    RunText("set both 1 a\nset both 2\nset \"two words\" 5\n");
    // Gives both the user flag on top of its archive flag, so it is saved twice: as a bare line
    // for archive and as a "set" line for user. The variable "two words" has the user flag alone
    // and gets just the "set" line, while unsaved has neither flag and is left out. The lines run
    // from the newest variable to the oldest, and the quotes inside name are dropped.
    Cvar_SetFlags(Cvar_Lookup("both"), CVAR_USER);
    Cvar_Set("name", "a \"quoted\" name");

    std::string saved;
    Cvar_AppendArchived(saved);
    EXPECT_EQ(saved,
              "set \"two words\" \"5\"\n"
              "both \"2\"\n"
              "set both \"2\"\n"
              "name \"a quoted name\"\n"
              "sensitivity \"3\"\n");

    // Moves the values away from the saved ones, so the checks below can pass only if the saved
    // lines were really carried out.
    Cvar_Set("sensitivity", "9");
    Cvar_Set("both", "7");
    Cvar_Set("two words", "0");
    // No output means that no line was rejected. The bare lines work because their variables still
    // exist.
    EXPECT_EQ(RunText(saved), "");
    EXPECT_STREQ(Cvar_TextOf("sensitivity"), "3");
    EXPECT_STREQ(Cvar_TextOf("both"), "2");
    EXPECT_STREQ(Cvar_TextOf("two words"), "5");
    EXPECT_STREQ(Cvar_TextOf("name"), "a quoted name");
}

TEST_F(Cvar, Completion) {
    static cvar_rec alpha("zz_alpha", "1");
    static cvar_rec beta("zz_beta", "1");
    Cvar_RegisterVariable(&alpha);
    Cvar_RegisterVariable(&beta);
    // The newest registration is found first, so the shared prefix gives zz_beta although zz_alpha
    // was registered earlier. Matching is case-sensitive, and an empty prefix matches nothing.
    EXPECT_STREQ(Cvar_FirstMatch("zz_"), "zz_beta");
    EXPECT_STREQ(Cvar_FirstMatch("zz_a"), "zz_alpha");
    EXPECT_EQ(Cvar_FirstMatch("ZZ"), nullptr);
    EXPECT_EQ(Cvar_FirstMatch(""), nullptr);
    EXPECT_EQ(Cvar_CountMatches("zz_"), 2);
    EXPECT_EQ(Cvar_CountMatches(""), 0);
    // Each name is padded to 20 columns: 7 characters plus 13 spaces, then 8 plus 12.
    EXPECT_EQ(Printed([] { Cvar_ListMatches("zz_"); }),
              "zz_beta" + std::string(13, ' ') + "zz_alpha" + std::string(12, ' ') + "\n\n");
}

}  // namespace
