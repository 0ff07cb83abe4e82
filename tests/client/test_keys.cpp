// Key names, bindings and their commands, event routing, the saved bindings, and the console
// line's editing, history and completion.
#include "client/keys.h"

#include "client/cl_main.h"
#include "client/console_line.h"
#include "core/cmd.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/hooks.h"
#include "support/console_capture.h"
#include "support/core_env.h"
#include "support/errors.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Shared by the whole file and emptied only by Start, so the entries pile up through a test and
// one list at its end covers every command run since Start, in order.
std::vector<std::string> recorded;
int menu_toggles = 0;

// Records its words, joined by '|', so that a test sees what a binding ran.
void RecordCmd() {
    std::string line = Cmd_ArgAt(0);
    for (int i = 1; i < Cmd_ArgCount(); ++i) line += std::string("|") + Cmd_ArgAt(i);
    recorded.push_back(line);
}

void CountToggle() {
    ++menu_toggles;
}

// Start comes before any key or command use. Core goes first, inside Printed so its startup
// messages stay out of the checks, then the key code, then the recorded commands. It ends with
// key_dest at Game, the state in which a bound key runs its binding; a test of the console, menu
// or chat changes it afterwards.
void Start(const char* basedir = nullptr) {
    recorded.clear();
    menu_toggles = 0;
    Printed([&] { TestCore_Start({}, basedir); });
    Key_Startup();
    // Both halves of +go and +alt are registered as separate commands, so a release is recorded
    // just like a press. say and say_team are recorded too, which shows what the chat line sends.
    for (const char* name : {"rec", "+go", "-go", "+alt", "-alt", "say", "say_team"})
        Cmd_AddCommand(name, RecordCmd);
    key_hooks.toggle_main_menu = CountToggle;
    key_dest = KeyDest::Game;
}

// Key events only queue the text of their bindings. Calling this with an empty string therefore
// adds nothing and just runs what earlier presses left in the buffer, which has to happen before
// recorded is checked.
std::string RunText(const std::string& text) {
    return Printed([&] {
        Cbuf_AddText(text.c_str());
        Cbuf_Run();
    });
}

// The release matters as much as the press: it sends the minus half of a plus binding, and without
// it a second press of the same key would count as a key still held.
void Press(int key) {
    Key_HandleEvent(key, true);
    Key_HandleEvent(key, false);
}

void Type(const std::string& text) {
    // Where char is signed, a byte such as 0x9d would reach the key code as -99; the cast keeps
    // key numbers at 0 to 255.
    for (char c : text) Press(static_cast<unsigned char>(c));
}

// The text includes the prompt as its first character, so an empty line reads "]" and cursor
// position 1 is the first place to type.
std::string Line() {
    return Key_EditLineText();
}

TEST(KeyNames, BothWays) {
    struct row {
        const char* name;
        int key;
    };
    // A one-character name stands for its own code, so "a" and "A" differ, while longer names
    // ignore case: "Enter" and "kp_numlock" are both found. Semicolon has two spellings for 59. An
    // empty or unknown name gives -1.
    const row to_number[] = {
        {"a", 97},         {"A", 65},         {"Enter", 13},       {"kp_numlock", 153}, {"KP_DOT", 169},
        {"SEMICOLON", 59}, {";", 59},         {"MWHEELDOWN", 240}, {"mouse10", 250},    {"AUX32", 238},
        {"", -1},          {"NOSUCHKEY", -1}, {"F12", 146},        {"PAUSE", 255},
    };
    for (const row& r : to_number) EXPECT_EQ(Key_StringToKeynum(r.name), r.key) << r.name;
    EXPECT_EQ(Key_StringToKeynum(nullptr), -1);

    // Two failures are told apart: -1 is outside the range of keys, while 0 and 241 are inside it
    // but have no name. For 59 the character itself is answered, not SEMICOLON.
    const row to_name[] = {
        {"<KEY NOT FOUND>", -1},
        {"<UNKNOWN KEYNUM>", 0},
        {"TAB", 9},
        {"SPACE", 32},
        {";", 59},
        {"~", 126},
        {"BACKSPACE", 127},
        {"NUMLOCK", 153},
        {"KP_SLASH", 154},
        {"KP_HOME", 157},
        {"KP_DEL", 169},
        {"MOUSE4", 244},
        {"JOY4", 206},
        {"<UNKNOWN KEYNUM>", 241},
        {"PRINTSCR", 253},
    };
    for (const row& r : to_name) EXPECT_STREQ(Key_NumberToName(r.key), r.name) << r.key;

    // Every named key reads back to its own number.
    for (int key = 0; key < kNumKeys; ++key) {
        const char* name = Key_NumberToName(key);
        // Many numbers share this text, so it can't be read back to one key.
        if (std::string(name) == "<UNKNOWN KEYNUM>") continue;
        EXPECT_EQ(Key_StringToKeynum(name), key) << name;
    }
}

TEST(KeyBindings, CommandsAndTheirMessages) {
    Start();
    struct row {
        const char* line;
        const char* printed;
    };
    // The rows run in order on one set of bindings, so moving or dropping one changes what later
    // rows print. bindlist goes by key number, not by the order of binding: ENTER is 13, A is 65
    // and a is 97, though a was bound first.
    const row rows[] = {
        {"bind\n", "bind <key> [command] : attach a command to a key\n"},
        {"bind a b c\n", "bind <key> [command] : attach a command to a key\n"},
        {"bind nosuch rec\n", "\"nosuch\" isn't a valid key\n"},
        {"bind \"\" rec\n", "\"\" isn't a valid key\n"},
        {"bind a\n", "\"a\" is not bound\n"},
        {"bind a \"rec one\"\n", ""},
        {"bind a\n", "\"a\" = \"rec one\"\n"},
        {"bind A \"rec two\"\n", ""},
        {"bind a\n", "\"a\" = \"rec one\"\n"},  // case picks another key
        {"bind Enter rec\n", ""},
        {"bindlist\n", "ENTER \"rec\"\nA \"rec two\"\na \"rec one\"\n"},
        {"unbind\n", "unbind <key> : remove commands from a key\n"},
        {"unbind nope\n", "\"nope\" isn't a valid key\n"},
        {"unbind a\n", ""},
        {"bind a\n", "\"a\" = \"\"\n"},  // cleared, not unbound
        {"unbindall\n", ""},
        {"bindlist\n", ""},
        {"bind A\n", "\"A\" = \"\"\n"},
        {"bind b\n", "\"b\" is not bound\n"},
    };
    for (const row& r : rows) EXPECT_EQ(RunText(r.line), r.printed) << r.line;
    // After unbindall a key that was once bound holds an empty string rather than null. That
    // difference is why bind prints A = "" but calls b, never bound, "not bound".
    EXPECT_STREQ(key_bind_table[65], "");
    // -1 is what an unknown name gives and 256 is one past PAUSE at 255. Nothing is checked
    // afterwards: the test passes if both calls return without harm.
    Key_Bind(-1, "x");  // ignored
    Key_Bind(256, "x");
}

TEST(KeyEvents, PlusBindingsLearnTheirKey) {
    Start();
    Key_Bind(Key::Mouse1, "+go");
    Key_Bind('1', "+go");
    // This key is never pressed here. '!' is the shifted '1', and its binding is there to show
    // what the release of '1' does.
    Key_Bind('!', "+alt");
    Key_Bind('x', "rec x");

    Key_HandleEvent(Key::Mouse1, true);
    Key_HandleEvent(Key::Mouse1, true);  // held: no second press
    Key_HandleEvent(Key::Mouse1, false);
    Press('1');  // the release lets go of the shifted key's button too
    Press('x');
    RunText("");
    // A plus binding gets the key number as its argument, 200 for Mouse1 and 49 for '1', so two
    // keys on one button can be told apart. -alt|33 appears without any +alt, because letting go
    // of '1' also releases '!'. The plain binding gets no number and does nothing on release.
    EXPECT_EQ(recorded,
              (std::vector<std::string>{"+go|200", "-go|200", "+go|49", "-go|49", "-alt|33", "rec|x"}));
}

TEST(KeyEvents, UnboundMouseButtonTellsTheDeveloper) {
    Start();
    Cvar_Set("developer", "1");
    EXPECT_EQ(Printed([] { Key_HandleEvent(Key::Mouse4, true); }), "MOUSE4 is unbound, hit F4 to set.\n");
    // q has no binding either, yet prints nothing even with developer on: the hint comes for the
    // mouse button, not for a letter.
    EXPECT_EQ(Printed([] { Key_HandleEvent('q', true); }), "");
}

TEST(KeyEvents, RoutingByKeyDestination) {
    Start();
    Key_Bind('x', "rec x");
    Key_Bind(Key::F1, "rec help");

    // Both keys are bound, but x is taken by the edit line and its binding stays silent, while F1
    // is no editing key and still runs.
    key_dest = KeyDest::Console;  // console keys edit the line, others run their binding
    Press('x');
    Press(Key::F1);
    RunText("");
    EXPECT_EQ(Line(), "]x");
    EXPECT_EQ(recorded, (std::vector<std::string>{"rec|help"}));

    // Static, so that the lambda can reach it without a capture; the flags further down are static
    // for the same reason.
    static std::vector<int> menu_keys;
    key_hooks.menu_key = [](int key) { menu_keys.push_back(key); };
    key_dest = KeyDest::Menu;
    Key_HandleEvent(Key::Shift, true);
    Press('a');  // shifted for the menu
    Press(Key::Escape);
    Key_HandleEvent(Key::Shift, false);
    // Three entries for three presses: the menu hears of presses only. With Shift held, 'a'
    // arrives as 'A'.
    EXPECT_EQ(menu_keys, (std::vector<int>{Key::Shift, 'A', Key::Escape}));

    key_dest = KeyDest::Game;
    Press(Key::Escape);
    EXPECT_EQ(menu_toggles, 1);
    static bool demo = true;
    core_hooks.demo_playback = [] { return demo; };
    Press('x');  // during a demo a console key opens the menu
    EXPECT_EQ(menu_toggles, 2);
    demo = false;
    // With the console filling the screen, a letter goes to the edit line although key_dest is
    // still Game. The x before the y is from the first step; the x pressed during the demo never
    // got there.
    static bool full_screen = true;
    key_hooks.console_full_screen = [] { return full_screen; };
    Press('y');
    EXPECT_EQ(Line(), "]xy");

    key_count = -1;  // captured: swallowed
    Press('z');
    EXPECT_EQ(Line(), "]xy");
    // The swallowed key is still remembered, so whoever asked for the capture can read which key
    // it was.
    EXPECT_EQ(Key_LastPressed(), 'z');

    key_dest = static_cast<KeyDest>(9);
    EXPECT_EQ(FatalOf([] { Key_HandleEvent('q', true); }), "Bad key_dest");
}

TEST(KeyEvents, ChatLine) {
    Start();
    key_dest = KeyDest::Message;
    // Backspace takes the last letter, which is why the command sent is "hi ther". Enter sends the
    // line and gives the keys back to the game.
    Type("hi there");
    Press(Key::Backspace);
    Press(Key::Enter);
    EXPECT_EQ(key_dest, KeyDest::Game);
    con.chat_team = true;
    key_dest = KeyDest::Message;
    // The chat line stops at 255 characters. Escape then drops it unsent, so no row of w's shows
    // up in the recorded commands.
    Type(std::string(300, 'w'));
    EXPECT_EQ(std::string(Key_ChatText()).size(), 255u);
    Press(Key::Escape);
    EXPECT_STREQ(Key_ChatText(), "");
    EXPECT_EQ(key_dest, KeyDest::Game);

    // One Enter does two things here: it sends the chat line, as say_team because chat_team is
    // still set from above, and it runs the same text as a console command.
    key_dest = KeyDest::ConsoleChat;  // the keys reach the console line too
    Type("rec yo");
    Press(Key::Enter);
    RunText("");
    EXPECT_EQ(recorded, (std::vector<std::string>{"say|hi ther", "say_team|rec yo", "rec|yo"}));
}

// The console-mode commands: the console closes into the game only when connected (else the
// main menu opens), the chat modes need a connection except the console's team chat.
TEST(KeyEvents, KeyDestinationCommands) {
    Start();
    static int menus_opened = 0, plaques_hidden = 0;
    key_hooks.open_main_menu = [] { ++menus_opened; };
    cl_hooks.hide_loading_plaque = [] { ++plaques_hidden; };
    // Each row gives the state before a command and the state after it. In the fourth, the console
    // can't close into a game that isn't there: it stays open, the main menu opens and the typed
    // text is kept.
    const struct {
        const char* command;
        bool connected;
        KeyDest before, after;
        bool team_before, team_after;
        int menus;
        bool cleared;
    } cases[] = {
        {"toggleconsole", false, KeyDest::Game, KeyDest::Console, false, false, 0, false},
        {"toggleconsole", true, KeyDest::Menu, KeyDest::Console, false, false, 0, false},
        {"toggleconsole", true, KeyDest::Console, KeyDest::Game, false, false, 0, true},
        {"toggleconsole", false, KeyDest::Console, KeyDest::Console, false, false, 1, false},
        {"messagemode", true, KeyDest::Game, KeyDest::Message, true, false, 0, false},
        {"messagemode", false, KeyDest::Game, KeyDest::Game, true, true, 0, false},
        {"messagemode2", true, KeyDest::Game, KeyDest::Message, false, true, 0, false},
        {"messagemode2", false, KeyDest::Game, KeyDest::Game, false, false, 0, false},
        {"messagemode3", false, KeyDest::Game, KeyDest::ConsoleChat, false, true, 0, false},
    };
    for (const auto& c : cases) {
        cl_link.state = c.connected ? ca_connected : ca_disconnected;
        // Letters reach the edit line only with the console in focus, so "ab" is typed first and
        // the row's own starting destination is set after it.
        key_dest = KeyDest::Console;
        Type("ab");
        key_dest = c.before;
        con.chat_team = c.team_before;
        menus_opened = plaques_hidden = 0;
        // A marker value: toggleconsole must wipe it to 0, and the message modes must leave it at
        // 1.
        con.notify_times[3] = 1.0f;
        Cmd_RunLine(c.command, CmdSource::Command);
        SCOPED_TRACE(std::string(c.command) + (c.connected ? " connected" : " alone"));
        EXPECT_EQ(key_dest, c.after);
        EXPECT_EQ(con.chat_team, c.team_after);
        EXPECT_EQ(menus_opened, c.menus);
        EXPECT_EQ(Line(), c.cleared ? "]" : "]ab");
        const bool toggle = c.command == std::string("toggleconsole");
        EXPECT_EQ(plaques_hidden, toggle ? 1 : 0);
        EXPECT_EQ(con.notify_times[3], toggle ? 0.0f : 1.0f);
        // Without this the next row would type onto the old text and find "]abab".
        Key_ClearEditLine();
    }
}

TEST(KeyBindings, SavedBindingsReadBack) {
    TempFolder base;
    std::filesystem::create_directories(base / "ov1");
    Start(base.path().c_str());
    // Every key, with the separators and quotes that could break a line of the file.
    auto binding = [](int key) { return "rec " + std::to_string(key) + "; rec 'it's' {x}"; };
    for (int key = 0; key < kNumKeys; ++key) Key_Bind(key, binding(key).c_str());
    // Inner double quotes don't survive saving and reading: this one comes back as "rec quoted".
    Key_Bind('q', "rec \"quoted\"");
    Key_Bind('r', "");  // empty bindings are not written

    std::string text;
    Key_SaveBindings(text);
    EXPECT_NE(text.find("bind \";\" \"rec 59; rec 'it's' {x}\"\n"), std::string::npos);
    EXPECT_NE(text.find("bind \"'\" \"rec 39;"), std::string::npos);
    EXPECT_NE(text.find("bind ENTER \"rec 13;"), std::string::npos);
    EXPECT_EQ(text.find("bind r "), std::string::npos);
    // The closing command is the proof that the lines stayed apart. Had a semicolon or quote split
    // a binding, pieces such as "rec it's" would have run and been recorded before it.
    std::ofstream(base / "ov1/config.cfg", std::ios::binary) << text << "rec end\n";

    // The table owns its strings as new[] arrays. Each is freed and set to null, so that whatever
    // is found below can only have come from the file.
    for (int key = 0; key < kNumKeys; ++key) {
        delete[] key_bind_table[key];
        key_bind_table[key] = nullptr;
    }
    RunText("exec config.cfg\n");
    EXPECT_EQ(recorded, std::vector<std::string>{"rec|end"});  // no line ran into another

    for (int key = 0; key < kNumKeys; ++key) {
        const bool named = std::string(Key_NumberToName(key)) != "<UNKNOWN KEYNUM>";
        if (key == 'q') {
            EXPECT_STREQ(key_bind_table[key], "rec quoted");
        } else if (key == 'r' || key == '"' || !named) {
            EXPECT_EQ(key_bind_table[key], nullptr) << key;
        } else {
            // The ASSERT must stay ahead of the comparison, which would otherwise build on a null
            // pointer.
            ASSERT_NE(key_bind_table[key], nullptr) << key;
            EXPECT_EQ(key_bind_table[key], binding(key)) << key;
        }
    }
}

class ConsoleLine : public testing::Test {
protected:
    void SetUp() override {
        Start();
        key_dest = KeyDest::Console;
    }
};

TEST_F(ConsoleLine, Editing) {
    // Typing starts in overwrite mode. Left puts the cursor on the o, so the inserted l lands
    // before it. At the end the cursor stands at 1, where Backspace does nothing and x replaces
    // the h, leaving the cursor at 2.
    Type("helo");
    Press(Key::LeftArrow);
    Press(Key::Ins);  // insert mode shifts the rest right
    Type("l");
    EXPECT_EQ(Line(), "]hello");
    Press(Key::Ins);
    Press(Key::LeftArrow);
    Type("L");  // overwrite mode replaces
    EXPECT_EQ(Line(), "]helLo");
    Press(Key::Backspace);
    EXPECT_EQ(Line(), "]helo");
    Press(Key::LeftArrow);
    Press(Key::Del);
    EXPECT_EQ(Line(), "]heo");
    for (int i = 0; i < 5; ++i) Press(Key::LeftArrow);  // not onto the prompt
    Press(Key::Backspace);
    Type("x");
    EXPECT_EQ(Line(), "]xeo");
    EXPECT_EQ(key_edit.cursor, 2);

    Key_ClearEditLine();
    Type(std::string(300, 'a'));  // typing stops at the line's end
    EXPECT_EQ(Line().size(), 255u);
    Press(Key::Home);
    Press(Key::Ins);
    // The prompt and 254 letters fill the line with the cursor at 255. Home leaves it there, so
    // 253 steps left bring it to 2, and the b lands after the first a.
    for (int i = 0; i < 253; ++i) Press(Key::LeftArrow);
    Type("b");  // a full line loses its last character to an insert
    EXPECT_EQ(Line().size(), 255u);
    EXPECT_EQ(Line().substr(0, 3), "]ab");
}

TEST_F(ConsoleLine, EnterAndHistory) {
    Type("rec one");
    EXPECT_EQ(Printed([] { Press(Key::Enter); }), "]rec one\n");
    Type("rec two");
    Press(Key::Enter);
    RunText("");
    EXPECT_EQ(recorded, (std::vector<std::string>{"rec|one", "rec|two"}));
    EXPECT_EQ(Line(), "]");

    Press(Key::RightArrow);  // retypes the line before, one character a press
    Press(Key::RightArrow);
    EXPECT_EQ(Line(), "]re");
    Key_ClearEditLine();

    Press(Key::UpArrow);
    EXPECT_EQ(Line(), "]rec two");
    Press(Key::UpArrow);
    EXPECT_EQ(Line(), "]rec one");
    Press(Key::UpArrow);  // past the first line: the oldest slot of the ring, still empty
    EXPECT_EQ(Line(), "]");
    Press(Key::UpArrow);  // and stays there
    EXPECT_EQ(Line(), "]");
    Press(Key::DownArrow);
    EXPECT_EQ(Line(), "]rec one");
    Press(Key::DownArrow);
    EXPECT_EQ(Line(), "]rec two");
    Press(Key::DownArrow);  // back at the edit line: the prompt, the cursor after it
    EXPECT_EQ(key_edit.cursor, 1);
    EXPECT_EQ(key_edit.history_line, key_edit.edit_line);
    Press(Key::DownArrow);
    EXPECT_EQ(key_edit.cursor, 1);

    Key_ClearEditLine();
    for (int i = 0; i < 33; ++i) {
        Type("line" + std::to_string(i));
        Printed([] { Press(Key::Enter); });
    }
    // The 40 presses are more than the lines kept, so the walk must stop at the oldest and not
    // wrap round. line2 to line32 remain, 31 lines beside the one being edited.
    for (int i = 0; i < 40; ++i) Press(Key::UpArrow);
    EXPECT_EQ(Line(), "]line2");  // the 33rd line took the oldest slot
}

TEST_F(ConsoleLine, Completion) {
    // Registration takes their addresses, so they are static and outlive the test.
    static cvar_rec alpha("zzkey_alpha", "1"), beta("zzkey_beta", "2");
    Cvar_RegisterVariable(&alpha);
    Cvar_RegisterVariable(&beta);
    RunText("alias zzkey_alias rec\n");

    Type("zzkey_a");
    Press(Key::Tab);  // an alias and a variable: the alias wins
    EXPECT_EQ(Line(), "]zzkey_alias ");
    // The prompt, the 11 letters of zzkey_alias and the added space put the cursor at 13, ready
    // for an argument.
    EXPECT_EQ(key_edit.cursor, 13);
    Key_ClearEditLine();
    Type("zzkey_b");
    Press(Key::Tab);
    EXPECT_EQ(Line(), "]zzkey_beta ");

    Key_ClearEditLine();
    Type("zzkey_");
    const std::string listed = Printed([] { Press(Key::Tab); });
    // The 39 characters are a newline, a bar of 1 + 35 + 1 characters and another newline. With
    // several matches the line stays as typed, and a kind without matches gets no heading.
    EXPECT_EQ(listed.substr(0, 39), "\n\x1d" + std::string(35, '\x1e') + "\x1f\n");
    EXPECT_NE(listed.find("2 possible variables:\n"), std::string::npos);
    EXPECT_NE(listed.find("1 possible alias:\nzzkey_alias"), std::string::npos);
    EXPECT_EQ(listed.find("possible command"), std::string::npos);
    EXPECT_EQ(Line(), "]zzkey_");

    Key_ClearEditLine();
    Type("qqqnothing");
    EXPECT_EQ(Printed([] { Press(Key::Tab); }), "");
}

TEST_F(ConsoleLine, PasteIsCutAtTheLineEnd) {
    key_hooks.clipboard_text = [](std::string& out) {
        out = std::string(300, 'p');
        return true;
    };
    Type("ab");
    Key_HandleEvent(Key::Ctrl, true);
    Press('v');
    Key_HandleEvent(Key::Ctrl, false);
    // The line holds 255 characters: the prompt and "ab" take 3, leaving room for 252 of the 300
    // pasted.
    EXPECT_EQ(Line(), "]ab" + std::string(252, 'p'));
    EXPECT_EQ(key_edit.cursor, 255);
    Key_ClearEditLine();
    Press('v');  // without Control it is a letter
    EXPECT_EQ(Line(), "]v");
}

TEST_F(ConsoleLine, ScrollBack) {
    key_hooks.screen_height = [] { return 200; };
    con.visible_height = 160;
    Press(Key::PgUp);
    EXPECT_EQ(con.backscroll, 10);
    Press(Key::MWheelDown);
    Press(Key::PgDn);
    EXPECT_EQ(con.backscroll, 0);
    Press(Key::Home);
    EXPECT_EQ(con.backscroll, con.totallines - 25 - 1);
    Press(Key::PgUp);
    // The same limit as after Home: PgUp can't scroll past the oldest line.
    EXPECT_EQ(con.backscroll, con.totallines - 26);
    Press(Key::End);
    EXPECT_EQ(con.backscroll, 0);
}

}  // namespace
