/*
 * Checks how the argument table, its lookups and the command-line text come out of a list of
 * words, and what start-up leaves behind. TestCore_SetRawArgs refills the global table, so the
 * lookups after it read the words of that call. Words start at index 1, because argument 0 is an
 * empty string. The last test goes through the core's start-up instead and looks at the byte order
 * table, the "path" command, the "cmdline" variable and the base folder.
 */
#include "core/args.h"

#include "core/byteorder.h"
#include "core/cmd.h"
#include "core/cvar.h"
#include "core/files.h"
#include "support/core_env.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

TEST(Args, SafeAddsItsSwitchesAfterTheArguments) {
    TestCore_SetRawArgs({"-game", "mod", "-safe"});
    EXPECT_EQ(com_argc, 4 + kSafeArgCount);
    // Indexes 0 to 3 hold the empty string, -game, mod and -safe, so the added switches begin at 4
    // and -nosound, third in the list, lands at 6.
    const char* expected[] = {"-stdvid", "-nolan",   "-nosound", "-nocdaudio",
                              "-nojoy",  "-nomouse", "-dibonly"};
    for (int i = 0; i < kSafeArgCount; ++i) EXPECT_STREQ(com_argv[4 + i], expected[i]);
    EXPECT_EQ(Com_FindArg("-nosound"), 6);
    EXPECT_STREQ(com_argv[com_argc], " ");
    // The command-line text holds what was typed, not the expansion.
    EXPECT_STREQ(com_cmdline, " -game mod -safe ");
}

TEST(Args, FindIsExactAndSkipsArgumentZero) {
    TestCore_SetRawArgs({"-GAME", "mod", "-heapsize"});
    EXPECT_EQ(Com_FindArg("-game"), 0);
    EXPECT_EQ(Com_FindArg("-GAME"), 1);
    EXPECT_EQ(Com_FindArg(""), 0);  // argument 0 is the empty string and is never matched
    EXPECT_STREQ(Com_ArgValue("-GAME"), "mod");
    EXPECT_EQ(Com_ArgValue("-heapsize"), nullptr);  // a switch in last place has no value
    EXPECT_EQ(Com_ArgValue("-zone"), nullptr);
    // Code that reads past a last switch finds the blank, which parses as 0.
    EXPECT_STREQ(com_argv[Com_FindArg("-heapsize") + 1], " ");
}

TEST(Args, KeepsFiftyArgumentsAsTheyCome) {
    std::vector<std::string> words = {"-basedir", "/srv/game dir/\xc3\xa9t\xc3\xa9"};
    for (int i = 0; words.size() < 60; ++i) words.push_back("w" + std::to_string(i));
    TestCore_SetRawArgs(words);
    EXPECT_EQ(com_argc, kMaxArgs);
    EXPECT_STREQ(Com_ArgValue("-basedir"), "/srv/game dir/\xc3\xa9t\xc3\xa9");
    // Argument 0 and the two -basedir words take indexes 0 to 2, so "wN" sits at N + 3: w46 fills
    // index 49 and w47 is the first word dropped.
    EXPECT_STREQ(com_argv[kMaxArgs - 1], "w46");
    EXPECT_EQ(Com_FindArg("w47"), 0);
    EXPECT_STREQ(com_argv[com_argc], " ");
}

TEST(Args, CommandLineTextIsCutAt1023) {
    const std::string long_word(2000, 'k');
    TestCore_SetRawArgs({"-a", long_word});
    EXPECT_EQ(std::strlen(com_cmdline), static_cast<std::size_t>(kCmdLineSize - 1));
    EXPECT_EQ(std::string(com_cmdline, 4), " -a ");
}

// Either add-on switch clears the standard flag, both add-ons can be set together, and a switch
// typed in another case has no effect.
TEST(Args, GameFlags) {
    const struct {
        std::vector<std::string> args;
        int standard, addon1, addon2;
    } cases[] = {
        {{}, 1, 0, 0},
        {{"-skarn"}, 0, 1, 0},
        {{"-tavrenic"}, 0, 0, 1},
        {{"-skarn", "-tavrenic"}, 0, 1, 1},
        {{"-Skarn"}, 1, 0, 0},
    };
    for (const auto& c : cases) {
        TestCore_SetRawArgs(c.args);
        EXPECT_EQ(com_standard_game, c.standard);
        EXPECT_EQ(com_addon1, c.addon1);
        EXPECT_EQ(com_addon2, c.addon2);
    }
}

TEST(Args, SetupRegistersCmdlineAndPathAndStartsTheFileSystem) {
    // mkdtemp writes the real name over the X's, so both templates must be writable arrays.
    char base[] = "/tmp/brimvale-args-XXXXXX";
    ASSERT_NE(mkdtemp(base), nullptr);
    char other[] = "/tmp/brimvale-args-XXXXXX";
    ASSERT_NE(mkdtemp(other), nullptr);
    TestCore_Start({"-nolan", "-basedir", other, "+map", "start"}, base);

    EXPECT_NE(byte_order.little_long, nullptr);
    EXPECT_TRUE(Cmd_IsCommand("path"));
    const cvar_rec* cmdline = Cvar_Lookup("cmdline");
    ASSERT_NE(cmdline, nullptr);
    EXPECT_EQ(cmdline->server, 1);
    EXPECT_EQ(cmdline->archive, 0);
    // The text opens with a blank because the empty argument 0 is joined in like the others.
    EXPECT_EQ(std::string(cmdline->string), std::string(" -nolan -basedir ") + other + " +map start ");
    EXPECT_STREQ(com_basedir, other);  // "-basedir" replaces the folder given
    std::filesystem::remove_all(base);
    std::filesystem::remove_all(other);
}

}  // namespace
