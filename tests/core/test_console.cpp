/*
 * Checks the console's text ring, its print routing, the dump command and the log file. Printed
 * text is wrapped into the ring, and Line reads it back counted from the newest line. On a
 * dedicated host the text goes to stdout instead, so Printed switches that mode on only while it
 * captures. Tests that touch files work in temporary folders, and hooks stand in for the clock,
 * the sound player and the server state.
 */
#include "core/console.h"

#include "core/cmd.h"
#include "core/files.h"
#include "core/hooks.h"
#include "core/strings.h"
#include "os/terminal.h"
#include "support/core_env.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A ring line `back` lines above the current one, without its trailing blanks.
std::string Line(int back) {
    // The remainder is negative when `back` reaches past the ring's start, so one more turn is
    // added: with current 2, back 5 and 840 lines, -3 becomes 837.
    const int row = ((con.current - back) % con.totallines + con.totallines) % con.totallines;
    std::string text(con.text + static_cast<std::size_t>(row) * con.linewidth, con.linewidth);
    // On a blank line the search finds nothing, and npos + 1 wraps to 0, which gives an empty
    // string.
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

std::string Highlighted(const std::string& text) {
    std::string out = text;
    for (char& c : out) c = static_cast<char>(c | 0x80);
    return out;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

template <typename F>
std::string Printed(F&& f) {
    sys_dedicated = true;
    testing::internal::CaptureStdout();
    f();
    std::string text = testing::internal::GetCapturedStdout();
    // Set back because text printed on a dedicated host does not reach the ring that Line reads.
    sys_dedicated = false;
    return text;
}

std::vector<std::string> sounds;
bool quiet_during_sound = false;
void RecordSound(const char* name) {
    sounds.push_back(name);
    // Noted while the sound is being played, the one moment a test can see whether a print holds
    // the flag up.
    quiet_during_sound = scr_disabled_for_loading;
}

TEST(Console, WordsThatDoNotFitStartANewLine) {
    TestCore_Start();
    Con_FitWidth(640);
    ASSERT_EQ(con.linewidth, 78);
    // 70 + 1 + 10 is 81 characters, over the 78 of a line, so the second word moves down whole.
    Con_Write("%s %s\n", std::string(70, 'a').c_str(), std::string(10, 'b').c_str());
    EXPECT_EQ(Line(1), std::string(70, 'a'));
    EXPECT_EQ(Line(0), std::string(10, 'b'));

    // A word longer than a whole line is broken at the line's end instead.
    Con_Write("%s\n", std::string(100, 'c').c_str());
    EXPECT_EQ(Line(1), std::string(78, 'c'));
    EXPECT_EQ(Line(0), std::string(22, 'c'));
}

TEST(Console, CarriageReturnStartsTheLineOver) {
    TestCore_Start();
    Con_Write("before\n");
    Con_Write("abc\rxy\n");
    // The old text is cleared and not just written over, or "xyc" would be left.
    EXPECT_EQ(Line(0), "xy");
    EXPECT_EQ(Line(1), "before");
}

TEST(Console, MarkedTextIsHighlightedAndByteOnePlaysTheTalkSound) {
    TestCore_Start();
    core_hooks.local_sound = RecordSound;
    Con_Write("\001say hi\n");
    EXPECT_EQ(Line(0), Highlighted("say hi"));
    EXPECT_EQ(sounds, std::vector<std::string>{"misc/talk.wav"});
    // Byte two highlights as byte one does but plays no sound. The mark lasts for one print, so
    // "plain" comes out normal.
    Con_Write("\002note\n");
    EXPECT_EQ(Line(0), Highlighted("note"));
    Con_Write("plain\n");
    EXPECT_EQ(Line(0), "plain");
    EXPECT_EQ(sounds.size(), 1u);
}

TEST(Console, NewLinesRecordTheirNotifyTime) {
    TestCore_Start();
    core_hooks.real_clock = [] { return 12.5; };
    Con_Write("one\n");
    EXPECT_FLOAT_EQ(con.notify_times[con.current % kConNotifyLines], 12.5f);
    Con_ClearNotifyTimes();
    for (float time : con.notify_times) EXPECT_EQ(time, 0.0f);
}

TEST(Console, FitWidthKeepsTheNewestLinesCutToTheNewWidth) {
    TestCore_Start();
    Con_FitWidth(640);
    const std::string wide = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWX";  // 60 characters
    Con_Write("older\n%s\n", wide.c_str());
    // A scrolled-back view, to show that a change of width returns it to the newest line.
    con.backscroll = 5;
    Con_FitWidth(320);
    EXPECT_EQ(con.linewidth, 38);
    EXPECT_EQ(con.totallines, kConTextSize / 38);
    EXPECT_EQ(con.current, con.totallines - 1);
    EXPECT_EQ(con.backscroll, 0);
    EXPECT_EQ(Line(0), wide.substr(0, 38));
    EXPECT_EQ(Line(1), "older");

    Con_FitWidth(640);
    EXPECT_EQ(Line(0), wide.substr(0, 38)) << "widening pads, the cut text stays cut";

    // A screen too narrow to wrap for falls back to 78 columns with an empty ring, once.
    Con_FitWidth(16);
    EXPECT_EQ(con.linewidth, 78);
    EXPECT_EQ(con.totallines, 840);
    EXPECT_EQ(Line(0), "");
    Con_Write("kept\n");
    // Already at 78 columns, so this second narrow width changes nothing and the text survives.
    Con_FitWidth(0);
    EXPECT_EQ(Line(0), "kept");

    // However wide the screen, the ring keeps whole lines.
    Con_FitWidth(1 << 20);
    EXPECT_GE(con.totallines, kConNotifyLines);
    EXPECT_LE(con.totallines * con.linewidth, kConTextSize);
    EXPECT_EQ(Line(0), "kept");
}

TEST(Console, DumpSkipsBlankLeadingLinesAndTrailingBlanks) {
    TempFolder base;
    TestCore_Start({}, base.path().c_str());
    // Drops the start-up lines so that the dump holds only what is written here.
    Con_Clear();
    Con_Write("first line   \n");
    Con_Write("\002high\n");
    const std::string first = std::string(com_gamedir) + "/condump00000.txt";
    const std::string printed = Printed([] { Cmd_RunLine("condump", CmdSource::Command); });
    EXPECT_EQ(printed, "Dumped console text to " + first + ".\n");
    // Highlighted text is written to the file as plain characters, and the blanks that pad a ring
    // line are left out.
    EXPECT_EQ(ReadAll(first), "first line\nhigh\n");

    // A number already in use is skipped, so an earlier dump is not overwritten.
    Cmd_RunLine("condump", CmdSource::Command);
    EXPECT_TRUE(std::filesystem::exists(std::string(com_gamedir) + "/condump00001.txt"));

    // A game folder that is a file cannot hold the dump.
    std::ofstream(base / "plainfile") << "x";
    Com_StrCopyTo(com_gamedir, (base / "plainfile").c_str());
    EXPECT_EQ(Printed([] { Cmd_RunLine("condump", CmdSource::Command); }), "ERROR: couldn't open file.\n");
}

TEST(Console, CondebugTogglesTheLogFile) {
    TempFolder folder;
    // The log's name has no folder, so it is created in the current one.
    std::filesystem::current_path(folder.path());
    TestCore_Start();
    const std::string client_log = folder / "brimvale_client.log";
    Con_Write("not logged\n");
    EXPECT_FALSE(std::filesystem::exists(client_log));

    Cmd_RunLine("condebug", CmdSource::Command);
    EXPECT_EQ(Line(0), "Debug log on.");
    Con_Write("logged %d\n", 1);
    Cmd_RunLine("condebug", CmdSource::Command);
    EXPECT_EQ(Line(0), "Debug log off.");
    // The log is open before the "on" message is printed and closed before the "off" message, so
    // only the first is in the file.
    EXPECT_EQ(ReadAll(client_log), "Debug log on.\nlogged 1\n");

    EXPECT_STREQ(Con_LogName(), "brimvale_client.log");
    core_hooks.server_active = [] { return true; };
    EXPECT_STREQ(Con_LogName(), "brimvale_server.log");
    // Logging is off at this point: Con_WriteLog writes whatever the switch says.
    Con_WriteLog("always\n");
    EXPECT_EQ(ReadAll(folder / "brimvale_server.log"), "always\n");
}

TEST(Console, CondebugSwitchLogsFromTheStart) {
    TempFolder folder;
    std::filesystem::current_path(folder.path());
    TestCore_Start({"-condebug"});
    EXPECT_TRUE(con.debuglog);
    EXPECT_EQ(ReadAll(folder / "brimvale_client.log"), "Console initialized.\n");
    EXPECT_EQ(Line(0), "") << "the ring is not yet open to the start-up line";
}

TEST(Console, PrintRouting) {
    TestCore_Start();
    Con_Write("ring\n");
    const std::string huge(70000, 'h');
    const std::string dedicated = Printed([&] {
        Con_Write("to the terminal %d\n", 7);
        // Con_WriteText does no formatting, so the percent signs come through unchanged.
        Con_WriteText("100% as is %s\n");
        Con_Write("%s", huge.c_str());
    });
    // Formatted output is cut to the print buffer less its terminator, so the 70000 characters do
    // not arrive whole.
    EXPECT_EQ(dedicated, "to the terminal 7\n100% as is %s\n" + std::string(kConPrintBuffer - 1, 'h'));
    EXPECT_EQ(Line(0), "ring") << "a dedicated host keeps its ring out of it";

    Con_DevWrite("hidden\n");
    EXPECT_EQ(Line(0), "ring");
    Cvar_Set("developer", "1");
    Con_DevWrite("shown %s\n", "now");
    EXPECT_EQ(Line(0), "shown now");

    core_hooks.local_sound = RecordSound;
    // Starts lowered, so the checks can tell that the quiet print raises the flag for its own
    // duration and then restores it.
    scr_disabled_for_loading = false;
    Con_QuietWrite("\001quiet\n");
    EXPECT_TRUE(quiet_during_sound);
    EXPECT_FALSE(scr_disabled_for_loading);
    EXPECT_EQ(Line(0), Highlighted("quiet"));
}

}  // namespace
