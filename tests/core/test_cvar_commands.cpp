// The script commands over console variables.
#include "core/cvar_commands.h"

#include "core/cmd.h"
#include "core/cvar.h"
#include "os/terminal.h"
#include "support/core_env.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// What the console printed while `action` ran (the dedicated console writes to stdout).
template <typename Action>
std::string Printed(Action&& action) {
    sys_dedicated = true;
    testing::internal::CaptureStdout();
    action();
    return testing::internal::GetCapturedStdout();
}

// Runs a whole script in one go: commands may be separated by semicolons or newlines, and the
// output of all of them comes back as one string.
std::string RunText(const std::string& text) {
    return Printed([&] {
        Cbuf_AddText(text.c_str());
        Cbuf_Run();
    });
}

class CvarScript : public testing::Test {
protected:
    void SetUp() override { TestCore_Start(); }
};

// One command with its setup and expected outcome. A null text means that the variable must not
// exist afterwards.
struct StoreCase {
    const char* setup;  // "set" lines run first
    const char* line;
    const char* printed;
    const char* name;  // the variable to check afterwards
    const char* text;
    const char* result;  // "temp2" afterwards, or null when the command must leave it alone
};

TEST_F(CvarScript, StoresResults) {
    // inc and dec step first and then cut the fraction: 2.7 + 1 = 3.7 gives 3, and -0.5 + 1 = 0.5
    // gives 0. Too large a result stops at 2147483647. add, mul and bound keep the fraction and
    // write six decimals. accum sets one bit and reset clears it: 1 with bit 3 set is 9, and bit
    // 35 counts as bit 3. combobox picks an item by index from a list split at exclamation marks,
    // giving an empty text when the index is too high and the first item when there is none.
    const StoreCase cases[] = {
        {"set x 2.7", "inc x", "", "x", "3", "3"},
        {"set x 2.7", "dec x", "", "x", "1", "1"},
        {"set x 0", "dec x", "", "x", "-1", "-1"},
        {"set x -0.5", "inc x", "", "x", "0", "0"},
        {"set x 1e30", "inc x", "", "x", "2147483647", "2147483647"},
        {"set d 1;set s 7.9", "mov d s", "", "d", "7", "7"},
        {"set x 1", "add x 0.5", "", "x", "1.500000", "1.500000"},
        {"set x 1;set y 2", "add x y", "", "x", "3.000000", "3.000000"},
        {"set x 1", "add x words", "", "x", "1.000000", "1.000000"},
        {"set x 1.5", "mul x 3", "", "x", "4.500000", "4.500000"},
        {"set x 9000", "bound x", "", "x", "8192.000000", "8192.000000"},
        {"set x 5", "bound x 10", "", "x", "10.000000", "10.000000"},
        {"set x 50;set top 20", "bound x 0 top", "", "x", "20.000000", "20.000000"},
        {"set x 50", "bound x 0 100", "", "x", "50.000000", "50.000000"},
        {"set flags 1", "accum flags 3", "", "flags", "9", "9"},
        {"set flags 9", "reset flags 0", "", "flags", "8", "8"},
        {"set flags 8", "reset flags 1", "", "flags", "8", "8"},
        {"set flags 0", "accum flags 35", "", "flags", "8", "8"},  // the bit is taken mod 32
        {"set flags 0", "accum flags 31", "", "flags", "-2147483648", "-2147483648"},
        {"set x abc", "concat x tail", "", "x", "abctail", nullptr},  // no variable: the literal
        {"set x abc;set v Z", "concat x v", "", "x", "abcZ", nullptr},
        {"set d 0;set from 2.5", "showvar d from", "", "d", "from 2.5", nullptr},
        {"set d 0", "combobox d Off!Low!High 1", "", "d", "Low", nullptr},
        {"set d 0", "combobox d Off!Low!High 5", "", "d", "", nullptr},
        {"set d 0", "combobox d Off!Low!High", "", "d", "Off", nullptr},
        {"set d 0;set list A!Very_high;set i 1", "combobox d list i", "", "d", "Very high", nullptr},
        {"set x 1", "toggle x", "", "x", "0", nullptr},
        {"set x 0", "toggle x", "", "x", "1", nullptr},
        {"set x 2", "toggle x 2", "", "x", "0.000000", nullptr},
        {"set x 0;set top 1", "toggle x top", "", "x", "1.000000", nullptr},
        {"", "inc nothing", "'nothing' not found\n", "nothing", nullptr, nullptr},
        {"", "dec nothing", "'nothing' not found\n", "nothing", nullptr, nullptr},
        {"set d 1", "mov d nothing", "'nothing' or not found\n", "d", "1", nullptr},
        {"set s 1", "mov nothing s", "'nothing' or not found\n", "nothing", nullptr, nullptr},
        {"set d 1", "showvar d nothing", "'nothing' or not found\n", "d", "1", nullptr},
        {"", "add nothing 1", "'nothing' or not found\n", "nothing", nullptr, nullptr},
        {"", "combobox nothing a!b 1", "'nothing' or not found\n", "nothing", nullptr, nullptr},
        {"", "toggle nothing", "Cvar_Set: variable nothing not found\n", "nothing", nullptr, nullptr},
    };
    for (const StoreCase& c : cases) {
        // temp2 gets a known text after the setup and before the command, so a result left by an
        // earlier row can't pass for this one.
        RunText(std::string(c.setup) + "\nset temp2 before\n");
        EXPECT_EQ(RunText(std::string(c.line) + "\n"), c.printed) << c.line;
        // The variable is looked up again for each row, since the row's commands may have created
        // it. The name nothing must stay unused in the setups, because several rows rely on its
        // absence.
        const cvar_rec* variable = Cvar_Lookup(c.name);
        if (c.text) {
            ASSERT_NE(variable, nullptr) << c.line;
            EXPECT_STREQ(variable->string, c.text) << c.line;
        } else {
            EXPECT_EQ(variable, nullptr) << c.line;
        }
        // Commands that store a number also leave it in temp2. The rows with a null result check
        // the opposite, that temp2 still reads "before".
        EXPECT_STREQ(Cvar_TextOf("temp2"), c.result ? c.result : "before") << c.line;
    }
}

TEST_F(CvarScript, UsageLines) {
    const std::pair<const char*, const char*> cases[] = {
        {"dec", "usage: dec <variable>\n"},
        {"inc a b", "usage: inc <variable>\n"},
        {"mov a", "usage: mov <dst> <src>\n"},
        {"add a", "usage: add <dst> <src>\n"},
        {"mul a", "usage: mul <dst> <src>\n       mul <dst> <value>\n will be <dst> = <dst> * <src> \n"},
        {"bound",
         "usage: bound <cvar> <min> <max>\n       bound <cvar> <min>\n       bound <cvar>\n"
         " Default <max> is 8192, default <min> is 0\n"},
        {"concat a", "usage: concat <cvar dst> <cvar value>\n       concat <cvar dst> <string literal>\n"},
        {"showvar a", "usage: showvar <cvar dst> <cvar from>\n"},
        {"link", "usage: link <cvar org> <cvar reflex>\n       link <cvar to actualize>\n'' or not found\n"},
        {"link temp2 b c", "usage: link <cvar org> <cvar reflex>\n       link <cvar to actualize>\n"},
        {"accum a", "usage: accum <dst> <bit>\n"},
        {"reset a", "usage: reset <dst> <bit>\n"},
        {"toggle", "toggle <cvar> : toggle cvar\n"},
        {"toggletext", "usage: toggletext <cvar>\n"},
        {"combobox a", "usage: combobox <cvar dst> <cvar string> <cvar index>\n"},
        {"bindefault",
         "usage: bindefault <default builtin profile>\n\tknow bindprofiles: menu, orn, impulses\n"},
        {"bindefault none", "unknow 'none' bindefault\n"},
        {"# any words", ""},
        {"eval 1 + 2", ""},
        {"decho quiet", ""},
    };
    // link goes on to look up its first argument even after printing its usage. With temp2
    // present, the row "link temp2 b c" prints the usage alone, while the bare link row also
    // reports that '' was not found.
    RunText("set temp2 0\n");
    for (const auto& [line, printed] : cases) EXPECT_EQ(RunText(std::string(line) + "\n"), printed) << line;
    // decho prints once developer is set; the table above expects no output from it. Its words are
    // joined again with one space after each, so the double space shrinks and a space stays at the
    // end.
    Cvar_Set("developer", "1");
    EXPECT_EQ(RunText("decho loud  words\n"), "loud words \n");
}

TEST_F(CvarScript, LinkCopiesUntilAScriptCommandBreaksIt) {
    // The first link names the pair, a as the source and b as the reflex. The form with one
    // argument brings the reflex up to date, so b ends with a's 5.
    RunText("set a 5;set b 0;link a b;link a\n");
    EXPECT_STREQ(Cvar_TextOf("b"), "5");
    EXPECT_EQ(RunText("link a nothing\n"), "'nothing' or not found\n");
    // b is reset to 0 first, so a copy would be visible. inc takes a from 5 to 6, and the later
    // link a has no partner left to write to.
    RunText("set b 0;inc a;link a\n");  // inc replaced a's text, which breaks the link
    EXPECT_STREQ(Cvar_TextOf("a"), "6");
    EXPECT_STREQ(Cvar_TextOf("b"), "0");
    RunText("link a a;link a\n");  // a variable linked to itself stays as it is
    EXPECT_STREQ(Cvar_TextOf("a"), "6");
}

TEST_F(CvarScript, ToggleCyclesUpToTheMaximum) {
    RunText("set x 0\n");
    std::string seen;
    // With a maximum of 2 the variable has three states, so four rounds show the full cycle and
    // its restart: 2 + 1 would pass the maximum and gives 0.
    for (int i = 0; i < 4; ++i) {
        RunText("toggle x 2\n");
        seen += std::string(Cvar_TextOf("x")) + " ";
    }
    EXPECT_EQ(seen, "1.000000 2.000000 0.000000 1.000000 ");
}

TEST_F(CvarScript, ToggleTextSwitchesCharacterHalves) {
    RunText("set label \"Hi there\"\n");
    RunText("toggletext label\n");
    // Letters move up by 0x80, so H (0x48) becomes 0xC8, while the space stays as it is. The
    // second toggle takes the same amount off and restores the text.
    EXPECT_STREQ(Cvar_TextOf("label"), "\xC8\xE9 \xF4\xE8\xE5\xF2\xE5");
    RunText("toggletext label\n");
    EXPECT_STREQ(Cvar_TextOf("label"), "Hi there");
    RunText("set digits 12ab;toggletext digits\n");  // a first byte below 'A' turns nothing on
    EXPECT_STREQ(Cvar_TextOf("digits"), "12ab");

    // Of 1500 characters 999 remain, each moved from 0x4C to 0xCC.
    cvar_rec* long_text = Cvar_Create("long", std::string(1500, 'L').c_str(), 0);
    RunText("toggletext long\n");
    EXPECT_EQ(std::string(long_text->string), std::string(999, '\xCC'));
}

TEST_F(CvarScript, ConcatIsCutAtItsBuffer) {
    Cvar_Create("grow", std::string(990, 'g').c_str(), 0);
    // 990 characters are there already, and the result ends at 999, so just the first nine of the
    // sixteen new ones fit.
    RunText("concat grow 0123456789abcdef\n");
    EXPECT_EQ(std::string(Cvar_TextOf("grow")), std::string(990, 'g') + "012345678");
}

TEST_F(CvarScript, BindDefaultAppendsAfterThePendingLines) {
    // The profile's lines go behind what is already pending, so echo runs before the three binds.
    // No bind command is registered in this test, and each bind line therefore shows up as an
    // error that can be counted.
    const std::string printed = RunText("bindefault menu;echo first\n");
    EXPECT_EQ(printed,
              "first \nUnknown command \"bind\"\nUnknown command \"bind\"\nUnknown command \"bind\"\n");
    // Counts the places where the word starts, moving on by one character after each hit.
    const auto count = [](const std::string& text, const std::string& word) {
        int found = 0;
        for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++found;
        return found;
    };
    EXPECT_EQ(count(RunText("bindefault impulses\n"), "Unknown command \"bind\"\n"), 10);
    const std::string orn = RunText("bindefault orn\n");  // with the menu profile appended after it
    // Nine binds belong to the orn profile itself and three come from the menu profile.
    EXPECT_EQ(count(orn, "Unknown command \"bind\"\n"), 9 + 3);
    EXPECT_EQ(count(orn, "Unknown command \"sensitivity\"\n"), 1);
    // Nothing may be left waiting in the buffer after the profiles have run.
    EXPECT_EQ(Cbuf_PendingBytes(), 0);
}

}  // namespace
